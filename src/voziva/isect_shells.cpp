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
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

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
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            fastf_t d = isect_pl_dist(pl, eu->vu_p->v_p->vg_p->coord);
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
        if (!fp)
            continue;
        nmg_pl_s(fp, s[k], vlfree);
        fclose(fp);
    }
}

static void isect_shells_verify_pair(struct faceuse *fu1, struct faceuse *fu2,
                                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    nmg_region_v_unique(fu1->s_p->r_p, vlfree, tol);
    nmg_region_v_unique(fu2->s_p->r_p, vlfree, tol);
    nmg_fu_touchingloops(fu1);
    nmg_fu_touchingloops(fu2);
    nmg_ck_face_worthless_edges(fu1);
    nmg_ck_face_worthless_edges(fu2);
}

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
    int shared = f1->g.plane_p == f2->g.plane_p;
    int status = NMG_ISECT_COPLANAR;
    if (shared && trace)
        ku_log("co-planar faces (shared fg)\n");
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
        return;
    case NMG_ISECT_NO_POINT:
        ku_bomb("nmg_isect_two_generic_faces(): faceuse should have intersection but could not "
                "find it\n");
    default:
        ku_bomb("nmg_isect_two_generic_faces(): invalid return code from function "
                "nmg_isect_2faceuse\n");
    }
    nmg_isect2d_cleanup(&is);
    nmg_unbreak_region_edges(&fu1->l.magic, vlfree);
    nmg_unbreak_region_edges(&fu2->l.magic, vlfree);
    if ((nmg_debug & ISECT_DEBUG_PLOT) && (nmg_debug & ISECT_DEBUG_PLOTANY))
        isect_shells_plot(fu1, fu2, vlfree);
    if (nmg_debug & ISECT_DEBUG_VERIFY)
        isect_shells_verify_pair(fu1, fu2, vlfree, tol);
}
