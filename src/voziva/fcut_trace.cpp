/*
 * fcut_trace.cpp: trace printing of the face cutter's lists and state.
 *
 * Invariant: nothing here writes to the model or the lists; every line is
 * logged by the caller's decision under the cutter's trace bit.
 */
#include <math.h>

#include "ku/log.h"
#include "fcut_internal.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"

static void fcut_trace_vec(const char *title, const fastf_t *v)
{
    ku_log("%s (%g, %g, %g)\n", title, v[0], v[1], v[2]);
}

void fcut_trace_list(const struct ku_ptbl *tbl, const fastf_t *mag)
{
    ku_log("Ray vu intersection list:\n");
    for (size_t i = 0; i < (size_t)tbl->end; i++) {
        // With a null mag each distance prints as 0; otherwise mag must hold at least tbl->end
        // values, in the same order as the table.
        ku_log(" %zu %e ", i, mag ? mag[i] : 0.0);
        nmg_pr_vu_brief((const struct vertexuse *)tbl->buffer[i], "");
    }
}

void fcut_trace_check(const struct ku_ptbl *tbl, const struct faceuse *fu, int which)
{
    // An empty list has no first entry to test, so buffer[0] below is read only when end is at
    // least 1.
    if (tbl->end <= 0)
        return;
    if (nmg_find_fu_of_vu((const struct vertexuse *)tbl->buffer[0]) != fu)
        ku_log("nmg_face_cutjoin: intersection list for face %d doesn't contain vertexuses "
               "from face %d!!!\n",
               which, which);
    // Starts again at 0, so a foreign first entry logs both messages, while one further on logs
    // only the second.
    for (size_t i = 0; i < (size_t)tbl->end; i++) {
        if (nmg_find_fu_of_vu((const struct vertexuse *)tbl->buffer[i]) != fu) {
            ku_log("nmg_face_cutjoin: Intersection list is screwy for face %d\n", which);
            return;
        }
    }
}

/* One loop of the face: each edge's direction and length. */
static void fcut_trace_loop(const struct loopuse *lu)
{
    nmg_pr_lu_brief(lu, "\t\t");
    // A vertex loop's child is a vertexuse, which the walk below would misread as an edgeuse.
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        return;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
        // An edgeuse holds only its start vertex; its end is the start of its mate.
        const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        vect_t d;
        KN_VSUB2(d, b, a);
        // The direction is not normalized: an edge from (0,0,0) to (3,4,0) prints (3, 4, 0) with
        // length 5.
        ku_log("\t\t\teu_dir = (%g, %g, %g), length = %g\n", d[0], d[1], d[2], KN_MAGNITUDE(d));
    }
}

void fcut_trace_state(const struct nmg_ray_state *rs)
{
    const struct faceuse *fu = rs->fu1;
    ku_log("\tfu->orientation=%s\n", nmg_orientation(fu->orientation));
    const fastf_t *N = fu->f_p->g.plane_p->N;
    // The plane is printed as stored, not turned by orientation or flip, so N may point opposite
    // to fu's outward normal.
    ku_log("\tfg N (%g, %g, %g, %g)\n", N[0], N[1], N[2], N[3]);
    fcut_trace_vec("\t  pt", rs->pt);
    fcut_trace_vec("\t dir", rs->dir);
    fcut_trace_vec("\tleft", rs->left);
    for (int i = 0; i < rs->nvu; i++) {
        ku_log("\t%d ", i);
        nmg_pr_vu_brief(rs->vu[i], "");
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) fcut_trace_loop(lu);
}
