/*
 * pt_fu.cpp: a point of a face's plane against the face, one of its loops,
 * one edge and one corner, and the crack test of an edgeuse.
 *
 * A loop's answer comes from its edge (or corner) nearest to the point:
 * the side of that edge, or the quadrant rule at the corner; a face's from
 * the parity of its loops' answers.  The distances measured during one
 * query are kept in the query's cache (fu_pt_info.ve_dh) and freed before
 * it returns.  Invariant: the model is only read.
 */
#include <math.h>
#include <stdio.h>

#include "kn/line.h"
#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

// Bit of nmg_debug that switches on the trace lines here and the decision plots made by
// pt_fu_compute_loop_class.
#define PT_FU_DEBUG 0x2000000U

#define PT_FU_VE_DIST_MAGIC   0x102938U
#define PT_FU_EDGE_INFO_MAGIC 57600U

/* One measured distance of the query's point to an edge or a vertex. */
struct ve_dist {
    // Must stay the first member: list links are cast straight to the record, and pt_fu_free_list
    // frees a link's address as the record itself.
    struct ku_list l;
    // Identity key, the address of the magic word inside the measured edge or vertex;
    // pt_fu_class_pt_vu finds a vertex's record by comparing it.
    const uint32_t *magic_p;
    // Squared distance, so it is compared with tol->dist_sq and not tol->dist. It is 0 for a
    // touch, and 1e73 marks an edge whose corner gave no verdict.
    double dist;
    // Ends of the measured edge; a vertex record holds the same vertex in both.
    const struct vertex *v1, *v2;
    // Edge records hold a code 0 to 5 from pt_fu_seg_status; vertex records made by
    // pt_fu_class_pt_vu hold NMG_FPI_TOUCHED or NMG_FPI_MISSED.
    int status;
};

/* One edge's verdict, kept in ascending dist. */
struct edge_info {
    // First member for the same reason as in ve_dist: list heads and links are cast to edge_info.
    struct ku_list l;
    // Borrowed from the query's ve_dh list, which owns it. Freeing an edge_info leaves this record
    // alive, and it must not be freed before the verdicts are done with.
    struct ve_dist *ved_p;
    const struct edgeuse *eu_p;
    // Class of the point as seen from this edge alone; it becomes the loop's class if this entry
    // ends up first in the near list.
    int nmg_class;
};

static int pt_fu_trace(void)
{
    return (nmg_debug & PT_FU_DEBUG) != 0;
}

/* pt outside [min, max] by more than dist on some axis. */
static int pt_fu_outside(const point_t pt, const point_t min, const point_t max,
                         const struct kn_tol *tol)
{
    // The box is widened by the tolerance on both sides. With min 0 and dist 0.005, a coordinate
    // of -0.004 still counts as inside while -0.006 is outside.
    for (int i = 0; i < 3; i++)
        if (pt[i] < min[i] - tol->dist || pt[i] > max[i] + tol->dist)
            return 1;
    return 0;
}

/* The outward plane of lu's faceuse: the stored plane (reversed for a
 * flipped face), else lu's Newell plane. */
static void pt_fu_face_plane(plane_t pl, const struct faceuse *fu, const struct loopuse *lu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        KN_HMOVE(pl, f->g.plane_p->N);
        if (f->flip) {
            // Normal and distance must change sign together, or the equation would describe
            // another plane. The plane z = 2, stored as (0 0 1 2), becomes (0 0 -1 -2).
            KN_VREVERSE(pl, pl);
            pl[3] = -pl[3];
        }
        return;
    }
    // Without a stored plane the loop's own vertices supply one. With no loop given the plane is
    // all zero, so the callers' offset comes out as 0 and the off-plane message stays silent.
    if (lu)
        nmg_loop_plane_newell(lu, pl);
    else
        pl[0] = pl[1] = pl[2] = pl[3] = 0.0;
}

// Empties the list and frees its records, but not the head, which the callers keep on the stack or
// inside fu_pt_info. The list is left empty and valid, so a second call does nothing.
static void pt_fu_free_list(struct ku_list *hd, const char *label)
{
    while (!ku_list_is_empty(hd)) {
        // The link is taken out before it is freed, so the head never points at released memory.
        struct ku_list *lp = hd->forw;
        ku_list_dequeue(lp);
        nmg_free(lp, label);
    }
}

// Allocates one measurement and hands it to the query's ve_dh list. The returned pointer is
// borrowed and stays valid until that list is freed at the end of the query.
static struct ve_dist *pt_fu_new_ved(struct fu_pt_info *fpi, const uint32_t *mp, double dist,
                                     const struct vertex *v1, const struct vertex *v2, int status)
{
    struct ve_dist *ved = (struct ve_dist *)nmg_calloc(1, sizeof(struct ve_dist),
                                                       "struct ve_dist (NMG_ALLOC) " __FILE__);
    ved->l.magic = PT_FU_VE_DIST_MAGIC;
    ved->magic_p = mp;
    ved->dist = dist;
    ved->v1 = v1;
    ved->v2 = v2;
    ved->status = status;
    ku_list_insert(&fpi->ve_dh, &ved->l);
    return ved;
}

// An edgeuse is part of a crack when its own loop also runs back between the same two vertices.
// The search goes through the uses of the end vertex and compares vertices, not edges, so two
// distinct edges joining the same vertices count too.
int nmg_eu_is_part_of_crack(const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return 0;
    const struct loopuse *lu = eu->up.lu_p;
    const struct vertex *start = eu->vu_p->v_p;
    const struct vertex *end = eu->eumate_p->vu_p->v_p;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &end->vu_hd)
    {
        // A vertex is also used by things other than edgeuses, and for those up.eu_p would not be
        // an edgeuse.
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *o = vu->up.eu_p;
        // The test o != eu matters for an edge that starts and ends at one vertex, which would
        // otherwise match itself. The parent pointer is only compared here, so a use outside any
        // loop does no harm.
        if (o != eu && o->up.lu_p == lu && o->eumate_p->vu_p->v_p == start)
            return 1;
    }
    return 0;
}

/* The edgeuse after (dir > 0) or before eu in its loop, skipping the head. */
static const struct edgeuse *pt_fu_step(const struct edgeuse *eu, int dir)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct ku_list *p = dir > 0 ? eu->l.forw : eu->l.back;
    // The edgeuses form a ring through the list head in the loopuse, and the head is no edgeuse.
    // In a loop e0 e1 e2, stepping forward from e2 meets the head and goes on to e0; stepping back
    // from e0 gives e2.
    if (p == hd)
        p = dir > 0 ? p->forw : p->back;
    return (const struct edgeuse *)p;
}

/* Quadrant of (x, y), 1 to 4 counter-clockwise from +x. */
static int pt_fu_quadrant(double x, double y)
{
    // The tiny negative limit puts zero on the positive side, so the axes have fixed homes: +x, +y
    // and the origin are in quadrant 1, -x in 2 and -y in 4.
    if (x > -1e-77)
        return y > -1e-77 ? 1 : 4;
    return y > -1e-77 ? 2 : 3;
}

/* Replaces a crack edgeuse of the corner at C by the nearest non-crack
 * one; 0 when only cracks meet there. */
static int pt_fu_uncrack(const struct edgeuse **eup, const struct edgeuse **prevp)
{
    const struct edgeuse *eu = *eup, *prev = *prevp;
    // The edgeuse in *eup leaves C and the one in *prevp arrives there. At most one of them is
    // replaced, and both stay untouched when the result is 0.
    int ec = nmg_eu_is_part_of_crack(eu), pc = nmg_eu_is_part_of_crack(prev);
    if (ec && pc)
        return 0;
    const struct vertex *C = eu->vu_p->v_p;
    if (ec) {
        // Walks forward for another edgeuse that leaves C and is no crack. Coming back to the
        // start means a full lap without a find.
        const struct edgeuse *e = pt_fu_step(eu, 1);
        for (; e != eu; e = pt_fu_step(e, 1))
            if (e->vu_p->v_p == C && !nmg_eu_is_part_of_crack(e))
                break;
        if (e == eu)
            return 0;
        if (pt_fu_trace())
            ku_log("\tUsing eu %p instead\n", (const void *)e);
        *eup = e;
    } else if (pc) {
        // The mirror case walks backward and tests the far end, because the replacement must
        // arrive at C rather than leave it.
        const struct edgeuse *e = pt_fu_step(prev, -1);
        for (; e != prev; e = pt_fu_step(e, -1))
            if (e->eumate_p->vu_p->v_p == C && !nmg_eu_is_part_of_crack(e))
                break;
        if (e == prev)
            return 0;
        if (pt_fu_trace())
            ku_log("\tUsing prev_eu %p instead\n", (const void *)e);
        *prevp = e;
    }
    return 1;
}

// Judges a point whose nearest place on the loop is the start vertex of eu. The corner is seen in
// a flat frame, x along eu and y along its left vector, and the face fills the sweep
// counter-clockwise from eu to the previous edge. The point is inside when its angle does not
// exceed that of the previous edge. Vertices at the corner must have coordinates.
int nmg_class_pt_euvu(const point_t pt, const struct edgeuse *eu, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    (void)tol;
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) {
        ku_log("nmg_class_pt_euvu() called with eu (%p) that isn't part of a loop\n",
               (const void *)eu);
        ku_bomb("nmg_class_pt_euvu() called with eu that isn't part of a loop");
    }
    if (pt_fu_trace())
        ku_log("nmg_class_pt_euvu((%g %g %g), eu=%p)\n", pt[0], pt[1], pt[2], (const void *)eu);
    const struct edgeuse *prev = pt_fu_step(eu, -1);
    // Must run before the frame is built, since it may swap either edge. A corner where just
    // cracks meet bounds no area, so it gives no verdict.
    if (!pt_fu_uncrack(&eu, &prev))
        return NMG_CLASS_Unknown;
    vect_t left;
    if (nmg_find_eu_leftvec(left, eu) < 0) {
        ku_log("nmg_class_pt_euvu: nmg_find_eu_leftvec() for eu=%p failed!\n", (const void *)eu);
        ku_bomb("nmg_class_pt_euvu: nmg_find_eu_leftvec() failed!");
    }
    const fastf_t *C = eu->vu_p->v_p->vg_p->coord;
    vect_t eu_dir, other, vp;
    KN_VSUB2(eu_dir, eu->eumate_p->vu_p->v_p->vg_p->coord, C);
    KN_VSUB2(other, prev->vu_p->v_p->vg_p->coord, C);
    KN_VSUB2(vp, pt, C);
    // eu_dir is not scaled to unit length, so x is stretched by the length of the edge. Both
    // points are stretched alike, and a positive stretch of one axis keeps the order of the
    // angles.
    double xo = KN_VDOT(other, eu_dir), yo = KN_VDOT(other, left);
    double xpt = KN_VDOT(vp, eu_dir), ypt = KN_VDOT(vp, left);
    // Quadrants settle most of it without trigonometry. With eu along +x, left +y and the previous
    // edge towards +y (quadrant 1), a point at (-1 -1) is in 3 and so outside. With the previous
    // edge towards -y (quadrant 4), a point at (-1 1) is in 2 and so inside.
    int qo = pt_fu_quadrant(xo, yo), qp = pt_fu_quadrant(xpt, ypt);
    if (pt_fu_trace())
        ku_log("\tother (%g %g) q%d, pt (%g %g) q%d\n", xo, yo, qo, xpt, ypt, qp);
    if (qp < qo)
        return NMG_CLASS_AinB;
    if (qp > qo)
        return NMG_CLASS_AoutB;
    double lo = sqrt(xo * xo + yo * yo), lp = sqrt(xpt * xpt + ypt * ypt);
    // Scaling to unit length makes coordinates within one quadrant comparable as angles. A zero
    // length is left alone to avoid dividing by zero.
    if (lo > 0) {
        xo /= lo;
        yo /= lo;
    }
    if (lp > 0) {
        xpt /= lp;
        ypt /= lp;
    }
    // On the unit circle a growing angle moves x and y in a fixed direction per quadrant: x falls
    // in 1 and 2 and rises in 3 and 4, y rises in 1 and 4 and falls in 2 and 3. The point is
    // outside when it lies further along than the previous edge; an equal angle counts as inside.
    switch (qp) {
    case 1:
        return (xpt < xo || ypt > yo) ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    case 2:
        return (xpt < xo || ypt < yo) ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    case 3:
        return (xpt > xo || ypt < yo) ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    default:
        return (xpt > xo || ypt > yo) ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    }
}

/* Status of P against segment A-B with squared tolerance q (see the
 * edge status table), its squared distance into *dist. */
static int pt_fu_seg_status(const point_t P, const point_t A, const point_t B, double q,
                            double *dist)
{
    // Result codes: 0 on the edge between its ends, 1 at A, 2 at B, 3 nearest to A, 4 nearest to
    // B, 5 nearest to a place between them. For 0, 1 and 2 the distance is 0.
    vect_t ab, ap, bp;
    KN_VSUB2(ab, B, A);
    KN_VSUB2(ap, P, A);
    KN_VSUB2(bp, P, B);
    double pa = KN_MAGSQ(ap), pb = KN_MAGSQ(bp);
    *dist = 0;
    // The ends are tested first, so a point within tolerance of both an end and the edge counts as
    // touching the vertex. With q = 0 neither end test can succeed, and a point exactly on A comes
    // out as 5 with distance 0.
    if (pa < q)
        return 1;
    if (pb < q)
        return 2;
    double f = KN_VDOT(ab, ap), m = KN_MAGSQ(ab);
    // u is the squared length of AP's projection on AB. For A (0 0 0), B (10 0 0), P (4 3 0): f =
    // 40, m = 100, u = 16 and pa = 25, which leaves 25 - 16 = 9 as the squared distance, status 5.
    double u = f * f / m;
    // Squaring f loses its sign, so a foot behind A needs the separate test on f. P (-3 4 0)
    // against the same edge has f = -30 and u = 9, and gets status 3 with distance 25.
    if (q > u || (f < -1e-77 && q < u)) {
        *dist = pa;
        return 3;
    }
    // The foot lies before B. Otherwise B is nearest: P (12 1 0) has u = 144 against m = 100, and
    // gets status 4 with pb = 5.
    if (u < m - q) {
        double g = pa - u;
        if (g < q)
            return 0;
        *dist = g;
        return 5;
    }
    *dist = pb;
    return 4;
}

/* Inserts ei into the edge list by ascending dist (before an equal entry
 * of the same edge). */
static void pt_fu_insert_ei(struct ku_list *edge_list, struct edge_info *ei)
{
    struct edge_info *o;
    // Stops at the first larger entry, or at an equal one of the same edge so that both uses of an
    // edge sit side by side. An equal entry of another edge is passed over. When nothing stops the
    // walk, o stands for the head and the insertion lands at the end.
    KU_LIST_FOR(o, struct edge_info, edge_list)
    {
        double dd = o->ved_p->dist - ei->ved_p->dist;
        if (dd > 1e-77)
            break;
        if (fabs(dd) <= 1e-77 && o->eu_p->e_p == ei->eu_p->e_p)
            break;
    }
    ku_list_insert(&o->l, &ei->l);
}

/* The verdict of fpi's point against eu, inserted into edge_list. */
static struct edge_info *pt_fu_class_pt_eu(struct fu_pt_info *fpi, const struct edgeuse *eu,
                                           struct ku_list *edge_list, int in_or_out_only)
{
    // A private copy, so that zeroing it for in_or_out_only affects this measurement and not
    // fpi->tol, which the corner test and the near list still use.
    struct kn_tol tol = *fpi->tol;
    if (in_or_out_only)
        tol.dist = tol.dist_sq = 0;
    const struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    const fastf_t *A = va->vg_p->coord, *B = vb->vg_p->coord;
    double dist;
    int status = pt_fu_seg_status(fpi->pt, A, B, tol.dist_sq, &dist);
    struct ve_dist *ved = pt_fu_new_ved(fpi, &eu->e_p->magic, dist, va, vb, status);
    if (pt_fu_trace())
        ku_log("nmg_class_pt_eu: status for eu %p (%g %g %g)<->(%g %g %g) vs pt (%g %g %g) is "
               "%d\n\tdist = %g\n",
               (const void *)eu, A[0], A[1], A[2], B[0], B[1], B[2], fpi->pt[0], fpi->pt[1],
               fpi->pt[2], status, dist);
    struct edge_info *ei = (struct edge_info *)nmg_calloc(
        1, sizeof(struct edge_info), "struct edge_info (NMG_ALLOC) " __FILE__);
    ei->l.magic = PT_FU_EDGE_INFO_MAGIC;
    ei->ved_p = ved;
    ei->eu_p = eu;
    // With hits at 1 or 2 the caller's functions are told of touched edges and vertices; any other
    // value measures without reporting.
    int call = fpi->hits == 1 || fpi->hits == 2;
    switch (status) {
    case 0:
        ei->nmg_class = NMG_CLASS_AonBshared;
        if (fpi->eu_func && call)
            fpi->eu_func(eu, fpi->pt, fpi->priv, NULL);
        break;
    case 1:
    case 2: {
        ei->nmg_class = NMG_CLASS_AonBshared;
        // The end vertex has no use of its own in eu, so for status 2 the mate's vertexuse is the
        // one reported.
        const struct vertexuse *vu = status == 1 ? eu->vu_p : eu->eumate_p->vu_p;
        // The touched vertex gets its own record under its own key; the verdict keeps pointing at
        // the edge's record.
        pt_fu_new_ved(fpi, &vu->v_p->magic, 0, vu->v_p, vu->v_p, status);
        if (fpi->vu_func && call)
            fpi->vu_func(vu, fpi->pt, fpi->priv);
        break;
    }
    case 3:
    case 4:
        // The corner test works at the start of an edgeuse, so a point nearest to the end of eu is
        // judged at the next edgeuse, which starts there.
        ei->nmg_class =
            nmg_class_pt_euvu(fpi->pt, status == 3 ? eu : pt_fu_step(eu, 1), fpi->tol);
        // An undecided corner must not decide the loop. The huge distance sends it behind the real
        // neighbours, which works because the insertion below comes afterwards.
        if (ei->nmg_class == NMG_CLASS_Unknown)
            ved->dist = 1e73;
        break;
    default: {
        vect_t left, ap;
        if (nmg_find_eu_left_raw(left, eu) < 0)
            ku_bomb("can't find left vector\n");
        KN_VSUB2(ap, fpi->pt, A);
        // Nearest to the inner part of the edge, the side decides: the left vector points into the
        // face, so a non-negative component along it means inside.
        ei->nmg_class = KN_VDOT(ap, left) > -1e-77 ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
        break;
    }
    }
    if (pt_fu_trace())
        ku_log("pt @ dist %g from edge classed %s vs edge\n", ved->dist,
               nmg_class_code_name(ei->nmg_class));
    pt_fu_insert_ei(edge_list, ei);
    return ei;
}

/* Drops the two verdicts of a crack's two sides, then moves the nearest
 * verdicts (within dist_sq of the first) to the front of near_list. */
static void pt_fu_make_near_list(struct ku_list *edge_list, struct ku_list *near_list,
                                 const struct kn_tol *tol)
{
    struct edge_info *a = (struct edge_info *)edge_list->forw;
    while (&a->l != edge_list) {
        // Read before anything is freed, as a may be gone by the time the loop advances.
        struct edge_info *next = (struct edge_info *)a->l.forw, *b;
        KU_LIST_FOR(b, struct edge_info, edge_list)
        {
            // Matches the same edge walked the other way. The loop then lies on both sides of it,
            // so the two verdicts say nothing about inside or outside.
            if (b != a && b->eu_p->e_p == a->eu_p->e_p &&
                b->eu_p->vu_p->v_p == a->eu_p->eumate_p->vu_p->v_p)
                break;
        }
        if (&b->l != edge_list) {
            if (pt_fu_trace())
                ku_log("tossing edgeuse pair:\n");
            // The partner is freed as well, so when it is the next entry the walk has to step past
            // it first.
            if (next == b)
                next = (struct edge_info *)b->l.forw;
            ku_list_dequeue(&a->l);
            ku_list_dequeue(&b->l);
            nmg_free(a, "edge_info struct");
            nmg_free(b, "edge_info struct");
        }
        a = next;
    }
    if (ku_list_is_empty(edge_list))
        return;
    // The list is ascending, so after the cracks are gone its first entry is the nearest edge that
    // bounds area.
    struct edge_info *first = (struct edge_info *)edge_list->forw;
    double d0 = first->ved_p->dist;
    a = first;
    while (&a->l != edge_list) {
        struct edge_info *next = (struct edge_info *)a->l.forw;
        // Taking the first entry unconditionally ensures that a non-empty list yields at least one
        // near verdict, even with a zero tolerance; the loop in pt_fu_compute_loop_class relies on
        // this to end.
        if (a == first || fabs(a->ved_p->dist - d0) < tol->dist_sq) {
            ku_list_dequeue(&a->l);
            // Each entry goes in right behind the head, so the last one moved comes first and
            // decides the loop. With dist_sq 0.000025 and distances 9, 9.00001 and 16, the first
            // two move, 9.00001 leads and 16 stays in edge_list.
            ku_list_append(near_list, &a->l);
            if (pt_fu_trace())
                ku_log("dist %g near list\n", a->ved_p->dist);
        }
        a = next;
    }
}

/* Under the point-in-face trace bit, the deciding edge of a loop's class:
 * the loop in white, the point's line to its nearest point on the edge and
 * a cross at the point, in "pt_lu%02d.plot3".  A file that cannot be made
 * is logged and skipped. */
static void pt_fu_plot_decision(const struct fu_pt_info *fpi, const struct loopuse *lu,
                                const struct edgeuse *eu)
{
    // Kept between calls so that successive plots get successive numbers.
    static int pt_fu_plot_count = 0;
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof name, "pt_lu%02d.plot3", &pt_fu_plot_count, NULL);
    if (!fp)
        return;
    ku_log("\toverlay %s\n", name);
    const fastf_t *lo_in = fpi->fu->f_p->min_pt, *hi_in = fpi->fu->f_p->max_pt;
    point_t lo, hi;
    for (int i = 0; i < 3; i++) {
        lo[i] = lo_in[i] - 1;
        hi[i] = hi_in[i] + 1;
    }
    kn_plot3_vspace(fp, lo, hi);
    const struct model *m = nmg_find_model(&lu->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex, 1, "pl_pt_lu tab");
    nmg_pl_lu(fp, lu, tab, 255, 255, 255, NULL);
    nmg_free(tab, "pl_pt_lu tab");
    // Fixed tolerances for the drawing alone: they serve to find the nearest point on the edge and
    // have no part in the class. dist_sq has to be the square of dist, 0.0005 * 0.0005 = 2.5e-7.
    struct kn_tol tol;
    tol.magic = KN_TOL_MAGIC;
    tol.dist = 0.0005;
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-6;
    tol.para = 0.999999;
    fastf_t d;
    point_t pca;
    kn_dist_pnt3_lseg3(&d, pca, eu->vu_p->v_p->vg_p->coord, eu->eumate_p->vu_p->v_p->vg_p->coord,
                       fpi->pt, &tol);
    kn_plot_color(fp, 255, 255, 50);
    kn_plot3_vline(fp, fpi->pt, pca);
    kn_plot_color(fp, 255, 64, 255);
    for (int i = 0; i < 3; i++) {
        point_t a, b;
        KN_VMOVE(a, fpi->pt);
        KN_VMOVE(b, fpi->pt);
        a[i] -= 1;
        b[i] += 1;
        kn_plot3_vline(fp, a, b);
    }
    fclose(fp);
}

/* The loop's class from the verdicts in edge_list (consumed up to the
 * near entries, which are freed). */
static int pt_fu_compute_loop_class(struct fu_pt_info *fpi, const struct loopuse *lu,
                                    struct ku_list *edge_list)
{
    struct ku_list near_list;
    ku_list_init(&near_list);
    if (pt_fu_trace())
        ku_log("compute_loop_class()\n");
    int c;
    // One pass either fills near_list or leaves edge_list empty, so the loop ends by its condition
    // or by the return inside.
    while (ku_list_is_empty(&near_list)) {
        // No edge is left to bound anything, as when all of them cancelled in crack pairs. An
        // outer loop then contains nothing, and a hole removes nothing.
        if (ku_list_is_empty(edge_list)) {
            if (lu->orientation == OT_SAME)
                c = NMG_CLASS_AoutB;
            else if (lu->orientation == OT_OPPOSITE)
                c = NMG_CLASS_AinB;
            else
                ku_bomb("bad lu orientation\n");
            if (pt_fu_trace())
                ku_log("list was empty, so class is %s\n", nmg_class_code_name(c));
            return c;
        }
        pt_fu_make_near_list(edge_list, &near_list, fpi->tol);
    }
    // Just the head of the near list counts; the other near entries are not consulted.
    const struct edge_info *ei = (const struct edge_info *)near_list.forw;
    switch (ei->ved_p->status) {
    case 0:
    case 1:
    case 2:
        c = NMG_CLASS_AonBshared;
        break;
    case 3:
    case 4:
    case 5:
        c = ei->nmg_class;
        if (pt_fu_trace())
            ku_log("found status 5 edge, loop class is %s\n", nmg_class_code_name(c));
        break;
    default:
        ku_log("%s:%d status = %d\n", __FILE__, __LINE__, ei->ved_p->status);
        ku_bomb("Why did this happen?");
    }
    // Has to come before the list is freed, since ei lives in it.
    if (pt_fu_trace())
        pt_fu_plot_decision(fpi, lu, ei->eu_p);
    pt_fu_free_list(&near_list, "edge_info struct");
    if (pt_fu_trace())
        ku_log("compute_loop_class() returns %s\n", nmg_class_code_name(c));
    return c;
}

/* nmg_class_pt_vu: the cached or new status of fpi's point against vu's
 * vertex (touching when the squared distance is below dist_sq). */
static int pt_fu_class_pt_vu(struct fu_pt_info *fpi, const struct vertexuse *vu)
{
    const struct vertex *v = vu->v_p;
    struct ve_dist *ved;
    // A vertex can be met through several loops of the face, so its distance is measured once per
    // query and looked up after that.
    KU_LIST_FOR(ved, struct ve_dist, &fpi->ve_dh)
    {
        if (ved->magic_p == &v->magic)
            break;
    }
    // Having reached the head means no record was found.
    if (&ved->l == &fpi->ve_dh) {
        vect_t d;
        KN_VSUB2(d, v->vg_p->coord, fpi->pt);
        double dsq = KN_MAGSQ(d);
        int st = dsq < fpi->tol->dist_sq ? NMG_FPI_TOUCHED : NMG_FPI_MISSED;
        ved = pt_fu_new_ved(fpi, &v->magic, dsq, v, v, st);
        // With hits at 1 a touched vertex is reported when its distance is first measured here;
        // with hits at 2 the test below reports it on every visit.
        if (fpi->hits == 1 && st == NMG_FPI_TOUCHED && fpi->vu_func)
            fpi->vu_func(vu, fpi->pt, fpi->priv);
    }
    if (fpi->hits == 2 && ved->status == NMG_FPI_TOUCHED && fpi->vu_func)
        fpi->vu_func(vu, fpi->pt, fpi->priv);
    return ved->status;
}

/* Answer for a point outside lu's box: by orientation, -2 to go on. */
static int pt_fu_out_of_box(const struct loopuse *lu)
{
    switch (lu->orientation) {
    case OT_SAME:
        return NMG_CLASS_AoutB;
    // The class of a hole tells whether the face material is there, so a point far away from the
    // hole counts as in.
    case OT_OPPOSITE:
        return NMG_CLASS_AinB;
    case OT_UNSPEC:
        return NMG_CLASS_Unknown;
    default:
        return -2;
    }
}

/* An edge loop against fpi's point. */
static int pt_fu_edge_loop(const struct loopuse *lu, struct fu_pt_info *fpi, int in_or_out_only)
{
    // A crack loop encloses no area. As a hole it takes nothing away and every point is in; as any
    // other loop it can hold a point just by touching, which the edge walk below finds out.
    int crack = nmg_loop_is_a_crack(lu);
    if (crack && lu->orientation == OT_OPPOSITE) {
        if (pt_fu_trace())
            ku_log("nmg_class_pnt_lu() ignoring OT_OPPOSITE crack loop\n");
        return NMG_CLASS_AinB;
    }
    struct ku_list edge_list;
    ku_list_init(&edge_list);
    // -2 stands for undecided until an edge is touched or the list has been evaluated.
    int c = -2;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        struct edge_info *ei = pt_fu_class_pt_eu(fpi, eu, &edge_list, in_or_out_only);
        // A touch settles the loop as in, and the remaining edges are neither measured nor
        // reported. With in_or_out_only set the shortcut is off and the side of the nearest edge
        // decides.
        if (!in_or_out_only && ei->ved_p->dist < fpi->tol->dist_sq) {
            if (pt_fu_trace())
                ku_log("loop class already known (pt must touch edge)\n");
            c = NMG_CLASS_AinB;
            break;
        }
    }
    if (c == -2)
        c = crack ? NMG_CLASS_AoutB : pt_fu_compute_loop_class(fpi, lu, &edge_list);
    // Frees what the early exit or pt_fu_compute_loop_class left behind; the distances stay in fpi
    // for the face's other loops.
    pt_fu_free_list(&edge_list, "edge info struct");
    return c;
}

int nmg_class_pnt_lu(const struct loopuse *lu, struct fu_pt_info *fpi, int in_or_out_only,
                     struct ku_list *vlfree)
{
    (void)vlfree;
    NMG_CK_LOOPUSE(lu);
    KU_CK_MAGIC(fpi, NMG_FPI_MAGIC, "fu_pt_info");
    const struct loop_g *lg = lu->l_p->lg_p;
    // The box is a shortcut and needs loop geometry; without it the loop is examined in full.
    if (lg && pt_fu_outside(fpi->pt, lg->min_pt, lg->max_pt, fpi->tol)) {
        int c = pt_fu_out_of_box(lu);
        if (pt_fu_trace())
            ku_log("nmg_class_pnt_lu(pt(%g %g %g) outside loop RPP\n   lu RPP: (%g %g %g) <-> "
                   "(%g %g %g)\n",
                   fpi->pt[0], fpi->pt[1], fpi->pt[2], lg->min_pt[0], lg->min_pt[1],
                   lg->min_pt[2], lg->max_pt[0], lg->max_pt[1], lg->max_pt[2]);
        if (c != -2)
            return c;
    }
    // A loop holds either a ring of edgeuses or a single vertexuse, and the first child's magic
    // tells which.
    uint32_t m = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    int c;
    if (m == NMG_EDGEUSE_MAGIC) {
        c = pt_fu_edge_loop(lu, fpi, in_or_out_only);
    } else if (m == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd);
        int st = pt_fu_class_pt_vu(fpi, vu);
        switch (lu->orientation) {
        case OT_SAME:
        // A lone vertex contains just the points that touch it.
        case OT_BOOLPLACE:
            c = st == NMG_FPI_TOUCHED ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
            break;
        case OT_OPPOSITE:
            // A hole of a single point takes no area away, so even a touching point stays in.
            c = NMG_CLASS_AinB;
            break;
        case OT_UNSPEC:
            c = NMG_CLASS_Unknown;
            break;
        default:
            ku_log("nmg_class_pnt_lu() hit %s loop at vu=%p\n", nmg_orientation(lu->orientation),
                   (const void *)vu);
            ku_bomb("nmg_class_pnt_lu() Loop orientation error\n");
        }
    } else {
        ku_log("%s:%d bad child of loopuse\n", __FILE__, __LINE__);
        ku_bomb("nmg_class_pnt_lu() crash and burn\n");
    }
    if (pt_fu_trace())
        ku_log("nmg_class_pnt_lu() pt classed %s vs loop\n", nmg_class_code_name(c));
    return c;
}

// Starts a query with an empty distance cache and no callbacks; a caller that wants reports sets
// them afterwards. tol and fu are kept as pointers and must outlive the query.
static void pt_fu_init_fpi(struct fu_pt_info *fpi, const point_t pt, const struct faceuse *fu,
                           const plane_t pl, const struct kn_tol *tol)
{
    fpi->magic = NMG_FPI_MAGIC;
    fpi->tol = tol;
    fpi->fu = fu;
    ku_list_init(&fpi->ve_dh);
    KN_HMOVE(fpi->norm, pl);
    KN_VMOVE(fpi->pt, pt);
    fpi->eu_func = NULL;
    fpi->vu_func = NULL;
    fpi->priv = NULL;
    fpi->hits = 0;
}

/* Under the loop-plot debug bit: the face in grey and a cross at the
 * point, in "pt_fu_parity_error.plot3". */
static void pt_fu_plot_parity_error(const struct fu_pt_info *fpi, struct ku_list *vlfree)
{
    if (!(nmg_debug & NMG_DEBUG_PL_LOOP))
        return;
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof name, "pt_fu_parity_error.plot3", NULL, NULL);
    if (!fp)
        return;
    const struct face *f = fpi->fu->f_p;
    point_t lo, hi;
    for (int i = 0; i < 3; i++) {
        lo[i] = f->min_pt[i] - 1;
        hi[i] = f->max_pt[i] + 1;
    }
    kn_plot3_vspace(fp, lo, hi);
    const struct model *m = nmg_find_model(&fpi->fu->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex, 1, "pt_fu_parity_error tab");
    nmg_pl_fu(fp, fpi->fu, tab, 200, 200, 200, vlfree);
    nmg_free(tab, "pt_fu_parity_error tab");
    for (int i = 0; i < 3; i++) {
        point_t a, b;
        KN_VMOVE(a, fpi->pt);
        KN_VMOVE(b, fpi->pt);
        a[i] -= 1;
        b[i] += 1;
        kn_plot3_vline(fp, a, b);
    }
    fclose(fp);
}

/* The loops' verdicts combined by parity; fatal on a parity error. */
static int pt_fu_loops(struct fu_pt_info *fpi, const struct loopuse *ignore_lu,
                       int in_or_out_only, struct ku_list *vlfree)
{
    // Rows are OT_SAME and OT_OPPOSITE, columns the class codes 0 to 3: in, on shared, on
    // anti-shared, out.
    int count[2][4] = { { 0 } };
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fpi->fu->lu_hd)
    {
        // A face's list holds one use of each loop, so the caller may name either mate.
        if (ignore_lu && (lu == ignore_lu || lu == ignore_lu->lumate_p))
            continue;
        if (lu->orientation == OT_BOOLPLACE)
            continue;
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE)
            ku_bomb("nmg_class_pnt_fu_except() lu orientation is not OT_SAME, OT_OPPOSITE or "
                    "OT_BOOLPLACE\n");
        int c = nmg_class_pnt_lu(lu, fpi, in_or_out_only, vlfree);
        if (pt_fu_trace())
            ku_log("loop %s says pt is %s\n", nmg_orientation(lu->orientation),
                   nmg_class_code_name(c));
        // The class is used as a column index below, so anything outside 0 to 3 has to stop here.
        if (c < 0 || c > 3) {
            ku_log("nmg_class_pnt_fu_except() lu_class=%s %d\n", nmg_class_code_name(c), c);
            ku_bomb("nmg_class_pnt_fu_except() bad lu_class\n");
        }
        count[lu->orientation == OT_SAME ? 0 : 1][c]++;
    }
    // Counts outer loops that hold or touch the point against holes that contain it. In a plate
    // with one hole, a point in the material gives 1 and 0, so in; one inside the hole gives 1 and
    // 1, so out. An island in that hole gives 2 and 1, in again. More holes than outer loops is
    // the parity error.
    int same_in = count[0][0] + count[0][1] + count[0][2];
    int opp_out = count[1][3];
    if (pt_fu_trace())
        ku_log("loops ot_same_in:%d ot_opposite_out:%d\n", same_in, opp_out);
    if (same_in == opp_out)
        return NMG_CLASS_AoutB;
    if (same_in > opp_out)
        return NMG_CLASS_AinB;
    ku_log("loops in/onS/onA/out ot_same=%d/%d/%d/%d ot_opp=%d/%d/%d/%d\n", count[0][0],
           count[0][1], count[0][2], count[0][3], count[1][0], count[1][1], count[1][2],
           count[1][3]);
    ku_log("nmg_class_pnt_fu_except(%g %g %g)\nParity error @ %s:%d ot_same_in:%d "
           "ot_opposite_out:%d\n",
           fpi->pt[0], fpi->pt[1], fpi->pt[2], __FILE__, __LINE__, same_in, opp_out);
    ku_log("fu=%p\n", (const void *)fpi->fu);
    nmg_pr_fu_brief(fpi->fu, "");
    pt_fu_plot_parity_error(fpi, vlfree);
    // The cache is released here because the caller's own release comes after this function
    // returns.
    pt_fu_free_list(&fpi->ve_dh, "ve_dist struct");
    ku_bomb("nmg_class_pnt_fu_except() loop classification parity error\n");
    return NMG_CLASS_Unknown;
}

int nmg_class_pnt_fu_except(const point_t pt, const struct faceuse *fu,
                            const struct loopuse *ignore_lu, nmg_pt_eu_func eu_func,
                            nmg_pt_vu_func vu_func, void *priv, int hits, int in_or_out_only,
                            struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    KN_CK_TOL(tol);
    if (pt_fu_trace())
        ku_log("nmg_class_pnt_fu_except(pt=(%g %g %g), fu=%p)\n", pt[0], pt[1], pt[2],
               (const void *)fu);
    if (fu->orientation != OT_SAME)
        ku_bomb("nmg_class_pnt_fu_except() not OT_SAME\n");
    plane_t pl;
    pt_fu_face_plane(pl, fu, NULL);
    double off = KN_VDOT(pl, pt) - pl[3];
    // An off-plane point is logged and then classified as it stands; nothing is moved or refused.
    if (fabs(off) > tol->dist)
        ku_log("nmg_class_pnt_fu_except() ERROR, point (%g, %g, %g)\nnot on face %g %g %g %g, "
               "\ndist=%g\n",
               pt[0], pt[1], pt[2], pl[0], pl[1], pl[2], pl[3], off);
    // Leaves before the query is set up, so there is no cache to free.
    if (pt_fu_outside(pt, fu->f_p->min_pt, fu->f_p->max_pt, tol)) {
        if (pt_fu_trace())
            ku_log("nmg_class_pnt_fu_except((%g %g %g) outside face RPP\n", pt[0], pt[1], pt[2]);
        return NMG_CLASS_AoutB;
    }
    struct fu_pt_info fpi;
    pt_fu_init_fpi(&fpi, pt, fu, pl, tol);
    fpi.eu_func = eu_func;
    fpi.vu_func = vu_func;
    fpi.priv = priv;
    fpi.hits = hits;
    int c = pt_fu_loops(&fpi, ignore_lu, in_or_out_only, vlfree);
    // One cache serves all loops of the face, so it can go just after the last of them is done.
    pt_fu_free_list(&fpi.ve_dh, "ve_dist struct");
    if (pt_fu_trace())
        ku_log("nmg_class_pnt_fu_except() returns %s\n", nmg_class_code_name(c));
    return c;
}

// Classifies a point against one loop as though edge e_p were not there. Uses of that edge are
// skipped, the other edges are measured with the full tolerance, and no callbacks run.
int nmg_class_pnt_lu_except(const point_t pt_in, const struct loopuse *lu, const struct edge *e_p,
                            struct ku_list *vlfree, const struct kn_tol *tol)
{
    const fastf_t *pt = pt_in;
    (void)vlfree;
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_class_pnt_lu_except() loopuse is not in a face\n");
    const struct faceuse *fu = lu->up.fu_p;
    plane_t pl;
    pt_fu_face_plane(pl, fu, lu);
    double off = KN_VDOT(pl, pt) - pl[3];
    if (fabs(off) > tol->dist)
        ku_log("nmg_class_pnt_lu_except() ERROR, point (%g, %g, %g)\nnot on face %g %g %g %g, "
               "\ndist=%g\n",
               pt[0], pt[1], pt[2], pl[0], pl[1], pl[2], pl[3], off);
    /* an off-plane point is judged by its foot in the plane */
    point_t p;
    // Moves the point back along the normal by its signed offset. For the plane (0 0 1 2), a point
    // (1 1 2.5) has offset 0.5 and becomes (1 1 2); the box and edge tests below use the moved
    // point.
    KN_VJOIN1(p, pt, -off, pl);
    pt = p;
    const struct loop_g *lg = lu->l_p->lg_p;
    if (lg && pt_fu_outside(pt, lg->min_pt, lg->max_pt, tol)) {
        if (lu->orientation == OT_SAME)
            return NMG_CLASS_AoutB;
        if (lu->orientation == OT_OPPOSITE)
            return NMG_CLASS_AinB;
        ku_log("What kind of loop is this anyway? %s?\n", nmg_orientation(lu->orientation));
        ku_bomb("");
    }
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC) {
        ku_log("%s:%d Improper use of nmg_class_pnt_lu_except(pt(%g %g %g), vu)\n", __FILE__,
               __LINE__, pt[0], pt[1], pt[2]);
        ku_bomb("giving up\n");
    }
    struct fu_pt_info fpi;
    pt_fu_init_fpi(&fpi, pt, fu, pl, tol);
    struct ku_list edge_list;
    ku_list_init(&edge_list);
    int c = -2;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        // Compares the edge and not the edgeuse, so both sides of a crack along e_p are left out.
        // If no other edge remains, the empty list is decided by the loop's orientation.
        if (eu->e_p == e_p)
            continue;
        struct edge_info *ei = pt_fu_class_pt_eu(&fpi, eu, &edge_list, 0);
        if (ei->ved_p->dist < tol->dist_sq) {
            // A touch is reported as on the boundary here, whereas pt_fu_edge_loop reports it as
            // in.
            c = NMG_CLASS_AonBshared;
            break;
        }
    }
    if (c == -2)
        c = pt_fu_compute_loop_class(&fpi, lu, &edge_list);
    // Both lists are released on either path, after a touch as well as after a full evaluation.
    pt_fu_free_list(&edge_list, "edge info struct");
    pt_fu_free_list(&fpi.ve_dh, "ve_dist struct");
    if (pt_fu_trace())
        ku_log("nmg_class_pnt_lu_except() returns %s\n", nmg_class_code_name(c));
    return c;
}
