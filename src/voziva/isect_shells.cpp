/*
 * isect_shells.cpp: the driver that cracks two shells against each other
 * and the dispatch of one face pair to the coplanar or non-coplanar case.
 *
 * Invariant: face pairs are visited as (face of s1, face of s2), s1's face
 * the outer loop, so results never depend on the candidate search; each
 * pair works on a fresh state of its own.
 */
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "isect_internal.h"
#include "isect_sweep.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/unwind.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

// Cracks two shells by running each overlapping face pair through quick rejection tests and then
// the coplanar or the crossing case, followed by the wire edges and lone vertices. Control goes
// from nmg_crackshells to the face tables and their candidate sweep, on to the pair routine, and
// last to the first shell's wires. What a stage allocates is registered on the unwind chain, so a
// bomb in a deeper call still frees it. The plane test here returns 1 when the edge vertices of
// fu2 all lie beyond tolerance on one side of fu1's plane.
int nmg_plane_misses_fu(const struct faceuse *fu1, const struct faceuse *fu2,
                        const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    plane_t pl;
    isect_fu_plane(pl, fu1);
    int above = 0, below = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu2->lu_hd)
    {
        // A loop that is a lone vertex has no edgeuses to walk and takes no part in the test.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            fastf_t d = isect_pl_dist(pl, eu->vu_p->v_p->vg_p->coord);
            // With a tolerance of 0.005, distances of 0.2 and 0.3 leave only above set and the
            // plane is missed; 0.2 and -0.1 set both marks, and 0.003 counts as touching at once.
            if (d < -tol->dist)
                below = 1;
            else if (d > tol->dist)
                above = 1;
            else
                return 0;
            if (above && below)
                return 0;
        }
    }
    return 1;
}

static void isect_shells_trace_pair(const struct faceuse *fu1, const struct faceuse *fu2)
{
    // These are the stored planes, not turned outward for the faceuses, so the logged cosine
    // ignores orientation and flip. It is a true cosine only for unit normals.
    const fastf_t *a = fu1->f_p->g.plane_p->N, *b = fu2->f_p->g.plane_p->N;
    ku_log("\nnmg_isect_two_generic_faces(fu1=%p, fu2=%p)\n", (const void *)fu1,
           (const void *)fu2);
    ku_log("Planes\t%gx + %gy + %gz = %g\n\t%gx + %gy + %gz = %g\n", a[0], a[1], a[2], a[3], b[0],
           b[1], b[2], b[3]);
    ku_log("Cosine of angle between planes = %g\n", KN_VDOT(a, b));
    nmg_pr_fu_brief(fu1, "");
    nmg_pr_fu_brief(fu2, "");
    nmg_fu_touchingloops(fu1);
    nmg_fu_touchingloops(fu2);
}

/* The shell drawings of one plotting call, numbered like its face file. */
static void isect_shells_plot(const struct faceuse *fu1, const struct faceuse *fu2,
                              struct ku_list *vlfree)
{
    // The counter is shared by all calls and atomic, so each call draws a number of its own even
    // when cracks run in several threads.
    static std::atomic<int> counter{ 1 };
    int n = counter.fetch_add(1);
    nmg_pl_2fu("Iface%d.plot3", fu1, fu2, 0, vlfree);
    nmg_face_plot(fu1, vlfree);
    nmg_face_plot(fu2, vlfree);
    const struct shell *s[2] = { fu1->s_p, fu2->s_p };
    const char *fmt[2] = { "shellA%d.plot3", "shellB%d.plot3" };
    for (int k = 0; k < 2; k++) {
        char lit[64], name[NMG_PLOT_NAME_MAX];
        snprintf(lit, sizeof lit, fmt[k], n);
        FILE *fp = nmg_plot_open(name, sizeof name, lit, NULL, NULL);
        // A file that cannot be opened is passed over, so the other shell is still drawn.
        if (!fp)
            continue;
        nmg_pl_s(fp, s[k], vlfree);
        fclose(fp);
    }
}

static void isect_shells_verify_pair(struct faceuse *fu1, struct faceuse *fu2,
                                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    // The faces may belong to different regions, so each one's region is handled; when they share
    // a region it is simply done twice.
    nmg_region_v_unique(fu1->s_p->r_p, vlfree, tol);
    nmg_region_v_unique(fu2->s_p->r_p, vlfree, tol);
    nmg_fu_touchingloops(fu1);
    nmg_fu_touchingloops(fu2);
    nmg_ck_face_worthless_edges(fu1);
    nmg_ck_face_worthless_edges(fu2);
}

/* Unwind routine of an intersection state: what a case cut short left in
 * it (its lists, which live in frames being left, the distance arrays and
 * the 2-D cache). */
static void isect_shells_unwind_state(void *arg)
{
    struct nmg_inter_struct *is = (struct nmg_inter_struct *)arg;
    isect_free_live_table(is->l1);
    isect_free_live_table(is->l2);
    // The lists belong to frames that are being left, so the state must not keep pointers to them
    // once they are freed.
    is->l1 = is->l2 = NULL;
    nmg_free(is->mag1, "is->mag1");
    nmg_free(is->mag2, "is->mag2");
    is->mag1 = is->mag2 = NULL;
    nmg_isect2d_cleanup(is);
}

// Works on a zeroed state of its own, so nothing carries over from one pair to the next except the
// changed topology. Pairs that cannot meet return before anything is registered or allocated.
void nmg_isect_two_generic_faces(struct faceuse *fu1, struct faceuse *fu2,
                                 struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct nmg_inter_struct is;
    memset(&is, 0, sizeof is);
    is.magic = NMG_INTER_STRUCT_MAGIC;
    KN_CK_TOL(tol);
    is.tol = *tol;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    struct face *f1 = fu1->f_p, *f2 = fu2->f_p;
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    NMG_CK_FACE_G_PLANE(f1->g.plane_p);
    NMG_CK_FACE_G_PLANE(f2->g.plane_p);
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        isect_shells_trace_pair(fu1, fu2);
    // Two faces using one plane record are coplanar by identity, so status starts as coplanar and
    // the plane intersection is skipped for them.
    int shared = f1->g.plane_p == f2->g.plane_p;
    int status = NMG_ISECT_COPLANAR;
    if (shared && trace)
        ku_log("co-planar faces (shared fg)\n");
    // The plane test is run both ways, because fu2 can cross the plane of fu1 while fu1 lies
    // wholly on one side of fu2's plane. One miss is enough to rule out a meeting.
    if (isect_boxes_apart(f1->min_pt, f1->max_pt, f2->min_pt, f2->max_pt, tol->dist) ||
        nmg_plane_misses_fu(fu1, fu2, tol) || nmg_plane_misses_fu(fu2, fu1, tol))
        return;
    if (!shared) {
        status = nmg_isect_2faceuse(is.pt, is.dir, fu1, fu2, tol);
        if (trace)
            ku_log("\tnmg_isect_two_generic_faces: intersect ray start (%f, %f, %f)\n\t\tin "
                   "direction (%f, %f, %f)\n",
                   is.pt[0], is.pt[1], is.pt[2], is.dir[0], is.dir[1], is.dir[2]);
    }
    struct ku_unwind unwind;
    // From here the cases hang lists, arrays and cache on the state, so it must be registered
    // before either is called.
    ku_unwind_push(&unwind, isect_shells_unwind_state, &is);
    switch (status) {
    case NMG_ISECT_LINE:
        is.coplanar = 0;
        nmg_isect_two_face3p(&is, fu1, fu2, vlfree);
        break;
    case NMG_ISECT_COPLANAR:
        is.coplanar = 1;
        nmg_isect_two_face2p(&is, fu1, fu2, vlfree);
        break;
    case NMG_ISECT_PARALLEL:
        // The record and the state live in this frame, so it has to come off the chain before the
        // early return too.
        ku_unwind_pop(&unwind);
        return;
    case NMG_ISECT_NO_POINT:
        // The record is still on the chain here, so the bomb also releases the state.
        ku_bomb("nmg_isect_two_generic_faces(): faceuse should have intersection but could not "
                "find it\n");
    default:
        ku_bomb("nmg_isect_two_generic_faces(): invalid return code from function "
                "nmg_isect_2faceuse\n");
    }
    nmg_isect2d_cleanup(&is);
    ku_unwind_pop(&unwind);
    // The scope is each face alone; nmg_crackshells repeats this for the whole shells once all
    // pairs are done.
    nmg_unbreak_region_edges(&fu1->l.magic, vlfree);
    nmg_unbreak_region_edges(&fu2->l.magic, vlfree);
    // The plot bit alone draws nothing: a debug value of 0x10 fails the second test, while 0x30
    // passes it because 0x20 is among the bits of ISECT_DEBUG_PLOTANY.
    if ((nmg_debug & ISECT_DEBUG_PLOT) && (nmg_debug & ISECT_DEBUG_PLOTANY))
        isect_shells_plot(fu1, fu2, vlfree);
    if (nmg_debug & ISECT_DEBUG_VERIFY)
        isect_shells_verify_pair(fu1, fu2, vlfree, tol);
}

/* ---- The driver ---- */

/* The OT_SAME use of f (its own use when that is not OT_OPPOSITE). */
static struct faceuse *isect_shells_same(const struct face *f)
{
    struct faceuse *fu = f->fu_p;
    // A face points to just one of its two uses, which may be the opposite one; the mate is then
    // the use wanted.
    return fu->orientation == OT_OPPOSITE ? fu->fumate_p : fu;
}

/* One face of s1 against the candidate faces of s2 (cand, count n, in
 * table order; all of them when cand is null), then s2's wire elements. */
static void isect_shells_face(struct nmg_inter_struct *is, struct faceuse *fu1,
                              const struct ku_ptbl *faces2, const int64_t *cand, int64_t n,
                              const point_t omin, const point_t omax, struct ku_list *vlfree,
                              const struct kn_tol *tol)
{
    for (int64_t k = 0; k < n; k++) {
        // With cand holding 2 and 5 and n = 2, entries 2 and 5 of faces2 are visited; without
        // cand, k itself is the index.
        const struct face *f2 = (const struct face *)faces2->buffer[cand ? cand[k] : k];
        struct faceuse *fu2 = isect_shells_same(f2);
        // A face of s2 outside the box common to both shells cannot meet any face of s1, whatever
        // the sweep proposed.
        if (isect_boxes_apart(f2->min_pt, f2->max_pt, omin, omax, tol->dist))
            continue;
        isect_count_pair();
        nmg_isect_two_generic_faces(fu1, fu2, vlfree, tol);
    }
    struct shell *s2 = is->s2;
    is->fu1 = fu1;
    // The wire cases below have no second face, so the state must say so.
    is->fu2 = NULL;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s2->lu_hd)
    nmg_isect_wireloop3p_face3p(is, lu, fu1, vlfree);
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &s2->eu_hd)
    nmg_isect_wireedge3p_face3p(is, eu, fu1, vlfree);
    if (s2->vu_p)
        nmg_isect_3vertex_3face(is, s2->vu_p, fu1);
    if (nmg_debug & ISECT_DEBUG_VERIFY) {
        nmg_vshell(&is->s1->r_p->s_hd, is->s1->r_p);
        nmg_vshell(&s2->r_p->s_hd, s2->r_p);
    }
}

/* The face tables and the sweep of one crack. */
struct isect_shells_held {
    struct ku_ptbl faces1, faces2;
    struct isect_sweep sw; /* zero when not built */
};

// Frees both tables without testing them, so it may be registered only when both are filled; the
// sweep may still be all zero.
static void isect_shells_unwind_faces(void *arg)
{
    struct isect_shells_held *h = (struct isect_shells_held *)arg;
    isect_sweep_free(&h->sw);
    ku_ptbl_free(&h->faces1);
    ku_ptbl_free(&h->faces2);
}

/* Every face pair, shell 1's faces outer, candidates from the sweep. */
static void isect_shells_faces(struct nmg_inter_struct *is, struct ku_list *vlfree,
                               const struct kn_tol *tol)
{
    struct isect_shells_held held;
    // Zeroing marks the sweep as not built, the state in which it is freed when plain loops are
    // asked for.
    memset(&held, 0, sizeof held);
    nmg_face_tabulate(&held.faces1, &is->s1->l.magic, vlfree);
    nmg_face_tabulate(&held.faces2, &is->s2->l.magic, vlfree);
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, isect_shells_unwind_faces, &held);
    struct ku_ptbl *faces1 = &held.faces1, *faces2 = &held.faces2;
    struct isect_sweep *sw = &held.sw;
    const struct shell_a *a1 = is->s1->sa_p, *a2 = is->s2->sa_p;
    point_t omin, omax;
    for (int i = 0; i < 3; i++) {
        // The overlap box takes the larger minimum and the smaller maximum on each axis: shells
        // spanning 0 to 10 and 6 to 20 in x share 6 to 10.
        omin[i] = a1->min_pt[i] > a2->min_pt[i] ? a1->min_pt[i] : a2->min_pt[i];
        omax[i] = a1->max_pt[i] < a2->max_pt[i] ? a1->max_pt[i] : a2->max_pt[i];
    }
    // With plain loops set there is no sweep, and each face of s1 is tried against the whole of
    // faces2.
    int sweep = !nmg_isect_plain_loops;
    if (sweep)
        isect_sweep_build(sw, faces2, omin, omax, tol->dist);
    for (int64_t i = 0; i < faces1->end; i++) {
        const struct face *f1 = (const struct face *)faces1->buffer[i];
        struct faceuse *fu1 = isect_shells_same(f1);
        if (isect_boxes_apart(f1->min_pt, f1->max_pt, omin, omax, tol->dist))
            continue;
        if (sweep) {
            // The query leaves n indices into faces2 in sw->out, which the pair loop reads as its
            // candidates.
            int64_t n = isect_sweep_query(sw, i, f1->min_pt, f1->max_pt);
            isect_shells_face(is, fu1, faces2, sw->out, n, omin, omax, vlfree, tol);
        } else {
            isect_shells_face(is, fu1, faces2, NULL, faces2->end, omin, omax, vlfree, tol);
        }
    }
    // The record comes off before the frees below; left on the chain, it would let a later bomb
    // free the same tables again.
    ku_unwind_pop(&unwind);
    isect_sweep_free(sw);
    ku_ptbl_free(faces1);
    ku_ptbl_free(faces2);
    // The state lives on into the wire cases, which must not find the last face still entered in
    // it.
    is->fu1 = is->fu2 = NULL;
}

/* Shell 1's wire edges against shell 2, then its lone vertex. */
static void isect_shells_wires(struct nmg_inter_struct *is, struct ku_list *vlfree)
{
    struct shell *s1 = is->s1, *s2 = is->s2;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s1->lu_hd)
    {
        // Wire loops made of a lone vertex have no edges to intersect.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        nmg_isect_edge3p_shell(is, eu, s2, vlfree);
    }
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &s1->eu_hd)
    nmg_isect_edge3p_shell(is, eu, s2, vlfree);
    // The lone vertex is tested against the faces, wire loops and wire edges of shell 2 in turn;
    // most of this is skipped when the shell has none.
    struct vertexuse *vu1 = s1->vu_p;
    if (!vu1)
        return;
    struct faceuse *fu;
    // The list holds both uses of a face, so taking only OT_SAME tests the vertex against each
    // face once.
    KU_LIST_FOR(fu, struct faceuse, &s2->fu_hd)
    if (fu->orientation == OT_SAME)
        nmg_isect_3vertex_3face(is, vu1, fu);
    KU_LIST_FOR(lu, struct loopuse, &s2->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        nmg_isect_vertex3_edge3p(is, vu1, eu);
    }
    KU_LIST_FOR(eu, struct edgeuse, &s2->eu_hd)
    nmg_isect_vertex3_edge3p(is, vu1, eu);
}

// The index is not held in the caller's frame, so the record carries no argument.
static void isect_shells_unwind_index(void *arg)
{
    (void)arg;
    isect_vindex_end();
}

/* What the crack itself holds: its lists and its state (whose lists may
 * be a wire case's by then). */
struct isect_shells_crack {
    struct ku_ptbl *l1, *l2;
    struct nmg_inter_struct *is;
};

// The state goes first and may free l1 and l2 itself; a freed table has lost its magic, so the two
// calls after it then do nothing.
static void isect_shells_unwind_crack(void *arg)
{
    struct isect_shells_crack *c = (struct isect_shells_crack *)arg;
    isect_shells_unwind_state(c->is);
    isect_free_live_table(c->l1);
    isect_free_live_table(c->l2);
}

// Both shells must belong to one model and carry bounding boxes in their attributes, since the
// boxes decide what is compared at all. The topology of both is changed in place.
void nmg_crackshells(struct shell *s1, struct shell *s2, struct ku_list *vlfree,
                     const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    NMG_CK_SHELL_A(s1->sa_p);
    NMG_CK_SHELL_A(s2->sa_p);
    if (s1->r_p->m_p != s2->r_p->m_p)
        ku_bomb("nmg_crackshells(): shells are not in the same model");
    int verify = (nmg_debug & ISECT_DEBUG_VERIFY) != 0;
    if (verify) {
        nmg_ck_vs_in_region(s1->r_p, vlfree, tol);
        nmg_ck_vs_in_region(s2->r_p, vlfree, tol);
    }
    const struct shell_a *a1 = s1->sa_p, *a2 = s2->sa_p;
    if (isect_boxes_apart(a1->min_pt, a1->max_pt, a2->min_pt, a2->max_pt, tol->dist)) {
        // Even when the shells cannot meet, a leftover index is dropped and the counters restart,
        // so figures from an earlier crack do not linger.
        isect_vindex_begin(NULL, vlfree, tol);
        return;
    }
    isect_vindex_begin(s1->r_p->m_p, vlfree, tol);
    struct ku_unwind unwind_index;
    // Registered first and popped last, so the index outlives the lists and the state in both the
    // normal and the unwound exit.
    ku_unwind_push(&unwind_index, isect_shells_unwind_index, NULL);
    struct ku_ptbl l1, l2;
    ku_ptbl_init(&l1, 64, "nmg_crackshells l1");
    ku_ptbl_init(&l2, 64, "nmg_crackshells l2");
    struct nmg_inter_struct is;
    memset(&is, 0, sizeof is);
    is.magic = NMG_INTER_STRUCT_MAGIC;
    is.l1 = &l1;
    is.l2 = &l2;
    // The lists are recorded apart from the state because the wire cases may swap in lists of
    // their own, and these two would then be out of its reach.
    struct isect_shells_crack crack = { &l1, &l2, &is };
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, isect_shells_unwind_crack, &crack);
    is.s1 = s1;
    is.s2 = s2;
    is.tol = *tol;
    isect_shells_faces(&is, vlfree, tol);
    isect_shells_wires(&is, vlfree);
    // The crack record is still on the chain here; a bomb in the steps below passes over these
    // tables because freeing clears their magic.
    ku_ptbl_free(&l1);
    ku_ptbl_free(&l2);
    is.l1 = is.l2 = NULL;
    /* the wire cases' enlisting made these arrays on demand */
    nmg_free(is.mag1, "is->mag1");
    nmg_free(is.mag2, "is->mag2");
    is.mag1 = is.mag2 = NULL;
    // This waits until all faces and wires are done, as edges of either shell may be broken up to
    // that point.
    nmg_unbreak_region_edges(&s1->l.magic, vlfree);
    nmg_unbreak_region_edges(&s2->l.magic, vlfree);
    nmg_isect2d_cleanup(&is);
    ku_unwind_pop(&unwind);
    ku_unwind_pop(&unwind_index);
    // The index record has just been popped, so the index must be ended by hand on the normal
    // path.
    isect_vindex_end();
    if (verify) {
        nmg_vshell(&s1->r_p->s_hd, s1->r_p);
        nmg_vshell(&s2->r_p->s_hd, s2->r_p);
        nmg_ck_vs_in_region(s1->r_p, vlfree, tol);
        nmg_ck_vs_in_region(s2->r_p, vlfree, tol);
    }
}
