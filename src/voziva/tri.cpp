/*
 * tri.cpp: triangulating one planar faceuse in place.
 *
 * The face's loops are cleaned (touching loops split, loops reoriented,
 * degenerate loops killed), the face is flattened into the 2-D table with
 * its normal onto +Z, every hole is joined to an outer loop and every loop
 * of more than three edgeuses is cut into triangles from its top entry.
 * When the cutter ends in a fatal error (its step limit, a cut meeting two
 * loops, a hole that cannot be joined) the ear clipper finishes the face
 * from where the cutter left it, with a log line.
 *
 * Invariant: afterwards every loop of the faceuse is an OT_SAME triangle
 * that does not wind clockwise about the outward normal.  The guarded cut
 * runs in frames holding no object with a destructor; its table lives in
 * the caller's record, so the caller frees it on both paths.
 */
#include <setjmp.h>

#include "kn/mat.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_tri.h"
#include "voziva/nmg_tri2d.h"

static int tri_dbg(void)
{
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

static int tri_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

static size_t tri_len(const struct loopuse *lu)
{
    return tri_has_edges(lu) ? ku_list_len(&lu->down_hd) : 0;
}

/* The outward normal of fu. */
static void tri_normal(vect_t n, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0))
        KN_VREVERSE(n, n);
}

/* 1 when some loop needs cutting; an edge loop neither OT_SAME nor
 * OT_OPPOSITE is fatal. */
static int tri_needs_work(const struct faceuse *fu)
{
    int work = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (!tri_has_edges(lu))
            continue;
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE)
            ku_bomb("nmg_triangulate_fu(): loopuse orientation must be OT_SAME or OT_OPPOSITE\n");
        if (lu->orientation == OT_OPPOSITE || tri_len(lu) != 3)
            work = 1;
    }
    return work;
}

/* The three clean-up passes over fu's loops. */
static void tri_cleanup(struct faceuse *fu, const struct kn_tol *tol)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_loop_split_at_touching_jaunt(lu, tol);
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_split_touchingloops(lu, tol);
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_lu_reorient(lu);
}

/* Kills the loops whose area lies within dist_sq (a face collapsed onto
 * a line gives no triangles); 1 when fu has no loop left. */
static int tri_rm_flat(struct faceuse *fu, const vect_t n, const struct kn_tol *tol)
{
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = p->forw;
        if (tri_len(lu) >= 3 && nmg_loop_is_ccw(lu, n, tol) != 0)
            continue;
        if (tri_dbg())
            ku_log("nmg_triangulate_fu(): killing degenerate loopuse %p\n", (void *)lu);
        if (nmg_klu(lu))
            return 1;
    }
    return 0;
}

/* Kills the holes of a face that has no OT_SAME edge loop left: they
 * bound no area of it (degenerate tessellations leave such faces); 1 when
 * that empties the face. */
static int tri_rm_lone_holes(struct faceuse *fu)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    if (tri_has_edges(lu) && lu->orientation == OT_SAME)
        return 0;
    ku_log("nmg_triangulate_fu(): faceuse %p has holes only, killed\n", (void *)fu);
    while (!ku_list_is_empty(&fu->lu_hd))
        if (nmg_klu((struct loopuse *)fu->lu_hd.forw))
            return 1;
    return 1;
}

/* Step 8's refusal of a clockwise loop: its vertices, then fatal. */
__attribute__((noreturn)) static void tri_problem_loop(const struct loopuse *lu)
{
    ku_log("nmg_triangulate_fu(): lu = 0x%lx ccw_result = %d\n", (unsigned long)(uintptr_t)lu, -1);
    int k = 1;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
        ku_log("nmg_triangulate_fu(): %d ccw_result = %d lu = %p coord = %g %g %g\n", k++, -1,
               (void *)lu, c[0], c[1], c[2]);
    }
    ku_bomb("nmg_triangulate_fu(): attempted to cut problem loopuse\n");
}

/* What the guarded cut leaves to its caller. */
struct tri_cut_state {
    struct faceuse *fu;
    const fastf_t *n;
    struct ku_list *vlfree;
    const struct kn_tol *tol;
    struct tbl2d *tbl;
};

/* Flattens the face, joins its holes and cuts every loop of more than
 * three edgeuses. */
static void tri_cut_loops(struct tri_cut_state *st)
{
    struct faceuse *fu = st->fu;
    const struct kn_tol *tol = st->tol;
    st->tbl = nmg_tbl2d_new();
    mat_t mat;
    const vect_t z = { 0, 0, 1 };
    kn_mat_fromto(mat, st->n, z, tol);
    if (tri_dbg())
        kn_mat_print("TformMat", mat);
    nmg_tbl2d_fill(st->tbl, fu, mat);
    if (tri_dbg())
        validate_tbl2d("before nmg_triangulate_rm_holes", st->tbl, fu);
    nmg_triangulate_rm_holes(fu, st->tbl, st->vlfree, tol);
    if (tri_dbg())
        validate_tbl2d("after nmg_triangulate_rm_holes", st->tbl, fu);
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        if (tri_len(lu) <= 3) {
            p = p->forw;
            continue;
        }
        switch (nmg_loop_is_ccw(lu, st->n, tol)) {
        case 1:
        case 0:
            if (lu->orientation != OT_SAME)
                nmg_set_lu_orientation(lu, 0);
            cut_unimonotone(st->tbl, lu, st->vlfree, tol);
            p = fu->lu_hd.forw;
            break;
        case -1: tri_problem_loop(lu);
        default:
            ku_bomb("nmg_triangulate_fu(): function nmg_loop_is_ccw returned invalid result\n");
        }
    }
}

/* tri_cut_loops under a recovery point: 1 when it finished, 0 when it
 * ended in a fatal error (st->tbl then holds what it had made). */
static int tri_cut_guarded(struct tri_cut_state *st)
{
    struct ku_recovery_point rp;
    rp.magic = KU_RECOVERY_POINT_MAGIC;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        tri_cut_loops(st);
        ku_recovery_disarm(&rp);
        return 1;
    }
    return 0;
}

/* Every loop a triangle not winding clockwise, else fatal. */
static void tri_check_result(const struct faceuse *fu, const vect_t n, const struct kn_tol *tol)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (tri_len(lu) > 3)
            ku_bomb("nmg_triangulate_fu(): after ear-clipping found loopuse with > 3 vertices\n");
        if (tri_len(lu) == 3 && nmg_loop_is_ccw(lu, n, tol) == -1)
            ku_bomb("nmg_triangulate_fu(): after ear-clipping found loopuse with cw rotation\n");
    }
}

static void tri_plot_loops(const char *prefix, const struct faceuse *fu, const struct kn_tol *tol)
{
    if (tri_dbg())
        nmg_plot_loop_files(prefix, fu, tol);
}

int nmg_triangulate_fu(struct faceuse *fu, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);
    vect_t n;
    tri_normal(n, fu);
    if (tri_dbg())
        ku_log("---------------- Triangulate face fu_p = 0x%lx fu Normal = %g %g %g\n",
               (unsigned long)(uintptr_t)fu, n[0], n[1], n[2]);
    tri_plot_loops("nmg_triangulate_fu_unprocessed_faceuse", fu, tol);
    if (!tri_needs_work(fu))
        return 0;
    tri_cleanup(fu, tol);
    if (nmg_triangulate_rm_degen_loopuse(fu, tol) || tri_rm_flat(fu, n, tol) ||
        tri_rm_lone_holes(fu))
        return 1;
    tri_plot_loops("nmg_triangulate_fu_after_cleanup_after_degen_loopuse_killed", fu, tol);
    if (tri_dbg())
        ku_log("nmg_triangulate_fu(): proceeding to triangulate face %g %g %g\n", n[0], n[1], n[2]);
    struct tri_cut_state st = { fu, n, vlfree, tol, NULL };
    int cut = tri_cut_guarded(&st);
    int result = 0;
    if (cut) {
        tri_check_result(fu, n, tol);
        if (tri_dbg())
            validate_tbl2d("nmg_triangulate_fu() after triangulation, before lu_reorient", st.tbl,
                           fu);
        result = nmg_triangulate_rm_degen_loopuse(fu, tol);
    } else {
        ku_log("nmg_triangulate_fu(): loop cutting failed, the ear clipper finishes the face\n");
        nmg_tbl2d_free(st.tbl);
        st.tbl = NULL;
        nmg_tri_ear_clip_face(fu, vlfree, tol);
        result = ku_list_is_empty(&fu->lu_hd) || tri_rm_flat(fu, n, tol);
        if (!result)
            tri_check_result(fu, n, tol);
    }
    if (!result) {
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_set_lu_orientation(lu, 0);
        if (tri_dbg() && st.tbl)
            validate_tbl2d("nmg_triangulate_fu() after triangulation, after lu_reorient", st.tbl,
                           fu);
    }
    nmg_tbl2d_free(st.tbl);
    return result;
}
