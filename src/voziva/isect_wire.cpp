/*
 * isect_wire.cpp: wire loops, wire edges and lone vertices of one shell
 * against a face of the other: an edge crossing the face's plane is broken
 * there and the crossing gets a use in the face, an edge in the plane goes
 * to the 2-D routine, and a vertex on the face is placed into it.
 *
 * Invariant: loops are walked backwards, so pieces made by breaking an
 * edge (which follow it) are not visited again; every crossing vertex
 * ends with a use on both sides.
 */
#include <math.h>

#include "isect_internal.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_mod.h"

/* cos 45 degrees: a crossing may bend the edge no more than this */
#define WIRE_COS_45 0.7071067811865476

// The tests run from cheapest evidence to placement: a vertex fu already uses is only enlisted,
// one off the plane is left alone, and the rest go to the 2-D placement. Callers that need the
// resulting use must look it up in fu afterwards, since nothing is returned.
void nmg_isect_3vertex_3face(struct nmg_inter_struct *is, struct vertexuse *vu,
                             struct faceuse *fu)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_FACEUSE(fu);
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_isect_3vertex_3face(, vu=%p, fu=%p) v=%p\n", (void *)vu, (void *)fu,
               (void *)vu->v_p);
    // Shared topology is asked before geometry, so a vertex that already has a use in fu is
    // accepted whatever its distance from the plane and is not placed a second time.
    struct vertexuse *vu2 = nmg_find_v_in_face(vu->v_p, fu);
    if (vu2) {
        // Both lists must be present, because the entries belong together: the use on the wire
        // side goes in l1 and its counterpart in fu in l2. Unique insertion keeps a repeated visit
        // from adding duplicates.
        if (is->l1 && is->l2) {
            ku_ptbl_ins_unique(is->l1, vu);
            ku_ptbl_ins_unique(is->l2, vu2);
        }
        if (trace)
            ku_log("\tvu lies in face (topology 1)\n");
        return;
    }
    plane_t pl;
    isect_fu_plane(pl, fu);
    // A distance equal to the tolerance already counts as off the face: with tol.dist 0.0005, a
    // vertex 0.0004 away is placed and one 0.0005 away is not.
    if (fabs(isect_pl_dist(pl, vu->v_p->vg_p->coord)) >= is->tol.dist) {
        if (trace)
            ku_log("\tvu not on face (geometry)\n");
        return;
    }
    // The first word of the parent structure is its magic number, so it tells a shell's lone
    // vertexuse from one held by a loop or an edge. The latter two can use the caller's state
    // directly.
    if (*vu->up.magic_p != NMG_SHELL_MAGIC) {
        nmg_isect_vert2p_face2p(is, vu, fu);
        return;
    }
    /* A shell's lone vertexuse has no loop or edge to find its shell by,
     * so it cannot be enlisted: it is placed on a list-less copy (the
     * driver never reads these lists). */
    struct nmg_inter_struct cp = *is;
    cp.l1 = cp.l2 = NULL;
    // The copy starts without 2-D data of its own, so the cleanup below works on what the
    // placement built and not on the caller's table through copied pointers.
    cp.vert2d = NULL;
    cp.twod = NULL;
    cp.maxindex = 0;
    cp.n2d = 0;
    nmg_isect_vert2p_face2p(&cp, vu, fu);
    nmg_isect2d_cleanup(&cp);
}

/* 1 when p lies on an edge of fu's edge loops within tolerance. */
static int wire_on_boundary(const struct faceuse *fu, const point_t p, const struct kn_tol *tol)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        // A loop made of a single vertex has a vertexuse as first child and no edges to measure
        // against.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            fastf_t d;
            point_t pca;
            // Codes up to KN_PNT_LSEG_AT_B count as touching, end points included. The distance
            // and nearest point are outputs the call needs and are not read here.
            if (kn_dist_pnt3_lseg3(&d, pca, eu->vu_p->v_p->vg_p->coord,
                                   isect_end_v(eu)->vg_p->coord, p, tol) <= KN_PNT_LSEG_AT_B)
                return 1;
        }
    }
    return 0;
}

/* hit against fu2: in, out, or on its boundary (the point classifier folds
 * the boundary into "in", so the edges are asked here). */
static int wire_class(const point_t hit, const struct faceuse *fu2, struct ku_list *vlfree,
                      const struct kn_tol *tol)
{
    int c = nmg_class_pnt_fu_except(hit, fu2, NULL, NULL, NULL, NULL, 0, 0, vlfree, tol);
    // Only an "in" answer is ambiguous, so only then are the edges searched; "out" and other
    // results pass through unchanged.
    if (c == NMG_CLASS_AinB && wire_on_boundary(fu2, hit, tol))
        return NMG_CLASS_AonBshared;
    return c;
}

/* The notices and refusals of a break at hit. */
static void wire_ck_break(const point_t hit, const fastf_t *a, const fastf_t *b,
                          const struct kn_tol *tol)
{
    // These two tests come first because a break at an end would leave a piece shorter than the
    // tolerance. They also keep the vectors unitized below from being practically zero.
    if (kn_pnt3_pnt3_equal(hit, a, tol))
        ku_bomb("nmg_break_3edge_at_plane() hit_pt equal to v1\n");
    if (kn_pnt3_pnt3_equal(hit, b, tol))
        ku_bomb("nmg_break_3edge_at_plane() hit_pt equal to v1mate\n");
    vect_t d1, d2;
    KN_VSUB2(d1, hit, a);
    KN_VSUB2(d2, b, hit);
    kn_vec_unitize(d1);
    kn_vec_unitize(d2);
    // The dot product of the two unit directions is the cosine of the bend. For an edge from
    // (0,0,0) to (10,0,0), a hit at (5,1,0) gives 24/26, about 0.92, and passes; (5,5,0) gives 0
    // and (12,0,0) gives -1, and both stop the run.
    if (KN_VDOT(d1, d2) < WIRE_COS_45)
        ku_bomb("nmg_break_3edge_at_plane() eu1 changes direction?\n");
    // The widened tolerance serves the notices only and refuses nothing. dist_sq must be kept in
    // step with dist: 0.0005 becomes 0.002, and its square 0.000004.
    struct kn_tol t4 = *tol;
    t4.dist = 4.0 * tol->dist;
    t4.dist_sq = t4.dist * t4.dist;
    vect_t off;
    if (kn_pnt3_pnt3_equal(hit, a, &t4)) {
        KN_VSUB2(off, hit, a);
        ku_log("NOTICE: nmg_break_3edge_at_plane() hit_pt nearly equal to v1 %g*tol\n",
               KN_MAGNITUDE(off) / tol->dist);
    }
    if (kn_pnt3_pnt3_equal(hit, b, &t4)) {
        KN_VSUB2(off, hit, b);
        ku_log("NOTICE: nmg_break_3edge_at_plane() hit_pt nearly equal to v1mate %g*tol\n",
               KN_MAGNITUDE(off) / tol->dist);
    }
}

// Breaks eu1 at hit_pt and returns the use of the crossing vertex in fu2. Afterwards eu1 ends at
// the crossing and the following edgeuse starts there, which wire_cross relies on to find the
// matching use on the wire.
struct vertexuse *nmg_break_3edge_at_plane(const point_t hit_pt, struct faceuse *fu2,
                                           struct nmg_inter_struct *is, struct edgeuse *eu1,
                                           struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_EDGEUSE(eu1);
    const struct kn_tol *tol = &is->tol;
    const fastf_t *a = eu1->vu_p->v_p->vg_p->coord, *b = isect_end_v(eu1)->vg_p->coord;
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_break_3edge_at_plane() Splitting %g, %g, %g <-> %g, %g, %g\n\tAt point of "
               "intersection (%g, %g, %g)\n",
               a[0], a[1], a[2], b[0], b[1], b[2], hit_pt[0], hit_pt[1], hit_pt[2]);
    // All refusals happen here, before the model is changed.
    wire_ck_break(hit_pt, a, b, tol);
    // The whole model is searched so that a vertex already at this point is shared; a second one
    // at the same place would leave the two shells unconnected there.
    struct vertex *v = isect_find_pnt(nmg_find_model(&fu2->l.magic), hit_pt, tol);
    struct vertexuse *dual = NULL;
    struct edgeuse *neu;
    if (v) {
        if (trace)
            ku_log("re-using vertex v=%p from other shell\n", (void *)v);
        // dual stays NULL on this path, so nmg_enlist_vu at the end is given no use in the other
        // face and its result is taken as that use.
        neu = nmg_ebreaker(v, eu1, tol);
    } else {
        // The hit is classified before the edge is broken, so the answer depends on fu2 as it
        // stood and not on the new vertex.
        int cls = wire_class(hit_pt, fu2, vlfree, tol);
        neu = nmg_ebreaker(NULL, eu1, tol);
        v = neu->vu_p->v_p;
        // The broken-in vertex has no coordinates until this call, and the loop geometry computed
        // below needs them.
        nmg_vertex_gv(v, hit_pt);
        isect_new_vertex(v);
        if (trace)
            ku_log("Made new vertex vu=%p, v=%p\n", (void *)neu->vu_p, (void *)v);
        // Inside and outside are treated alike: even a hit outside fu2 gets a single-vertex loop
        // there, so that the crossing has a use on both sides.
        if (cls == NMG_CLASS_AinB || cls == NMG_CLASS_AoutB) {
            struct loopuse *lu = nmg_mlv(&fu2->l.magic, v, OT_BOOLPLACE);
            nmg_loop_g(lu->l_p, tol);
            dual = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
            if (trace)
                ku_log("Made vertexloop in other face. lu=%p vu=%p on v=%p\n", (void *)lu,
                       (void *)dual, (void *)v);
        } else if (cls == NMG_CLASS_AonBshared) {
            if (trace)
                ku_log("%%%%%% point is on loop boundary.  Break fu2 loop too?\n");
            // A boundary hit is handed to the vertex routine instead of getting its own loop. The
            // lookup after it must then find a use of v in fu2, or the run stops.
            nmg_isect_3vertex_3face(is, neu->vu_p, fu2);
            struct vertexuse *in = nmg_find_v_in_face(v, fu2);
            if (!in)
                ku_bomb("%%% missed!\n");
            nmg_enlist_vu(is, neu->vu_p, in, NMG_INTER_NO_DIST);
            // This pair has just been enlisted, so the shared enlisting at the end is skipped.
            return in;
        } else {
            ku_bomb("nmg_break_3edge_at_plane() bad classification return from "
                    "nmg_class_pnt_f()\n");
        }
    }
    return nmg_enlist_vu(is, neu->vu_p, dual, NMG_INTER_NO_DIST);
}

static void wire_pr_line(const char *what, const struct nmg_inter_struct *is)
{
    ku_log("%s is->pt (%g, %g, %g)\n", what, is->pt[0], is->pt[1], is->pt[2]);
    ku_log("%s is->dir (%g, %g, %g)\n", what, is->dir[0], is->dir[1], is->dir[2]);
}

/* The state's line made to run along the edge when it does not: another
 * direction, or a parallel line through other points (two parallel wire
 * edges in a row would otherwise find their crossings "off the line"). */
static void wire_reset_line(struct nmg_inter_struct *is, const fastf_t *start, const vect_t e,
                            fastf_t len)
{
    // e is not a unit vector, hence the division by len. The inner fabs accepts either sense: e =
    // (0,0,4) against dir (0,0,-1) gives -1 and passes. The 0.01 margin allows about 8 degrees of
    // difference.
    if (fabs(fabs(KN_VDOT(e, is->dir) / len) - 1.0) < 0.01 &&
        kn_dist_line3_pnt3(is->pt, is->dir, start) <= is->tol.dist)
        return;
    ku_log("HACK HACK cough cough.  Resetting is->pt, is->dir\n");
    wire_pr_line("old", is);
    // This changes the caller's state, not a copy, so the new line also holds for the edges
    // handled after this one.
    KN_VMOVE(is->pt, start);
    KN_VMOVE(is->dir, e);
    kn_vec_unitize(is->dir);
    wire_pr_line("new", is);
}

/* The edge lies in fu2's plane: the 2-D routine on a copy of the state. */
static int wire_in_plane(struct nmg_inter_struct *is, struct edgeuse *eu1, struct faceuse *fu2,
                         struct faceuse *fu1, struct ku_list *vlfree)
{
    struct nmg_inter_struct cp = *is;
    // Only the 2-D data is detached. The copied l1 and l2 still point at the caller's lists, so
    // pairs enlisted through the copy arrive there.
    cp.vert2d = NULL;
    cp.twod = NULL;
    cp.maxindex = 0;
    cp.n2d = 0;
    int ret = nmg_isect_edge2p_face2p(&cp, eu1, fu2, fu1, vlfree);
    nmg_isect2d_cleanup(&cp);
    // The lookup waits until the 2-D routine has run, since that may have given the start vertex a
    // use in fu2. Unique insertion covers a pair already enlisted.
    struct vertexuse *vu2 = nmg_find_v_in_face(eu1->vu_p->v_p, fu2);
    if (vu2) {
        ku_ptbl_ins_unique(is->l1, eu1->vu_p);
        ku_ptbl_ins_unique(is->l2, vu2);
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tEdge start vertex lies on other face (2d topology).\n");
    }
    return ret;
}

/* The use on eu1 and its dual where eu1 meets the plane at parameter t;
 * 0 when it meets it nowhere on the edge. */
static int wire_cross(struct nmg_inter_struct *is, struct edgeuse *eu1, struct faceuse *fu2,
                      int status, fastf_t t, const plane_t pl, const fastf_t *start,
                      const vect_t e, fastf_t len, struct vertexuse **vu1, struct vertexuse **vu2,
                      struct ku_list *vlfree)
{
    const struct kn_tol *tol = &is->tol;
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (status < 0) {
        // A negative status means no intersection, so a start point within tolerance of the plane
        // contradicts it and is fatal.
        if (fabs(isect_pl_dist(pl, start)) >= tol->dist)
            return 0;
        ku_bomb("nmg_isect_wireedge3p_face3p: Edge start vertex lies on other face (geometry)\n");
    }
    // t is a fraction of the edge, because e runs its full length. On an edge 10 long, t = 0.3
    // gives d = 3; only d can be compared with the distance tolerance.
    fastf_t d = t * len;
    if (d < -tol->dist || d > len + tol->dist) {
        if (trace)
            ku_log(d < 0 ? "\tplane behind first point\n" : "\tplane beyond second point\n");
        return 0;
    }
    point_t hit;
    KN_VJOIN1(hit, start, t, e);
    fastf_t off = kn_dist_line3_pnt3(is->pt, is->dir, hit);
    if (off > tol->dist)
        ku_log("WARNING nmg_isect_wireedge3p_face3p() hit_pt off f/f line %g*tol (%e, tol=%e)\n",
               off / tol->dist, off, tol->dist);
    // A hit within tolerance of an end reuses the vertex there, as breaking so close would be
    // refused by wire_ck_break.
    if (d < tol->dist) {
        *vu1 = eu1->vu_p;
        *vu2 = nmg_enlist_vu(is, *vu1, NULL, NMG_INTER_NO_DIST);
        return 1;
    }
    if (d >= len - tol->dist) {
        // The end vertex's use on the wire belongs to the following edgeuse, so that one must
        // really start where eu1 ends.
        struct edgeuse *next = isect_next_eu(eu1);
        if (next->vu_p->v_p != isect_end_v(eu1))
            ku_bomb("nmg_isect_wireedge3p_face3p: discontinuous eu loop\n");
        *vu1 = next->vu_p;
        *vu2 = nmg_enlist_vu(is, *vu1, NULL, NMG_INTER_NO_DIST);
        return 1;
    }
    *vu2 = nmg_break_3edge_at_plane(hit, fu2, is, eu1, vlfree);
    if (!*vu2)
        return 0;
    *vu1 = isect_next_eu(eu1)->vu_p;
    return 1;
}

/* The found pair names one vertex on the state's line. */
static void wire_ck_pair(const struct nmg_inter_struct *is, const struct vertexuse *vu1,
                         const struct vertexuse *vu2)
{
    if (vu1->v_p != vu2->v_p)
        ku_bomb("nmg_isect_wireedge3p_face3p() vertex mis-match\n");
    const fastf_t *p = vu1->v_p->vg_p->coord;
    fastf_t off = kn_dist_line3_pnt3(is->pt, is->dir, p);
    // Drift is judged in two steps: with tol.dist 0.0005, 0.01 off the line only logs a warning of
    // 20 times the tolerance, while 0.06 exceeds the limit of 0.05 and stops the run.
    if (off > 100.0 * is->tol.dist) {
        ku_log("ERROR nmg_isect_wireedge3p_face3p() vu1=%p point off line by %g > 100*dist_tol "
               "(%g)\n",
               (const void *)vu1, off, 100.0 * is->tol.dist);
        wire_pr_line("is->pt|", is);
        ku_log(" coord (%g, %g, %g)\n", p[0], p[1], p[2]);
        ku_bomb("nmg_isect_wireedge3p_face3p()\n");
    }
    if (off > is->tol.dist)
        ku_log("WARNING nmg_isect_wireedge3p_face3p() vu1=%p pt off line %g*tol (%e, tol=%e)\n",
               (const void *)vu1, off / is->tol.dist, off, is->tol.dist);
}

// Handles one edge by the first case that fits: lying in the plane, starting at a vertex fu2
// already uses, or crossing the plane. The result comes from the in-plane routine alone; the other
// cases return 0 even when they enlist a pair.
int nmg_isect_wireedge3p_face3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                struct faceuse *fu2, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_FACEUSE(fu2);
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_isect_wireedge3p_face3p(, eu1=%p, fu2=%p) START\n", (void *)eu1, (void *)fu2);
    NMG_CK_VERTEX_G(eu1->vu_p->v_p->vg_p);
    NMG_CK_VERTEX_G(isect_end_v(eu1)->vg_p);
    if (fu2->orientation != OT_SAME)
        ku_bomb("nmg_isect_wireedge3p_face3p() fu2 not OT_SAME\n");
    struct faceuse *fu1 = nmg_find_fu_of_eu(eu1);
    const fastf_t *start = eu1->vu_p->v_p->vg_p->coord;
    vect_t e;
    KN_VSUB2(e, isect_end_v(eu1)->vg_p->coord, start);
    fastf_t len = KN_MAGNITUDE(e);
    // The line must be aligned before any crossing is sought, since wire_cross and wire_ck_pair
    // both measure against is->pt and is->dir.
    wire_reset_line(is, start, e, len);
    plane_t pl;
    isect_fu_plane(pl, fu2);
    fastf_t t = 0.0;
    int status = kn_isect_line3_plane(&t, start, e, pl, &is->tol);
    if (trace)
        ku_log(status >= 0 ? "\tHit. kn_isect_line3_plane=%d, dist=%g (%e)\n"
                           : "\tMiss. Boring status of kn_isect_line3_plane: %d\n",
               status, t, t);
    int ret = 0;
    struct vertexuse *vu1 = NULL, *vu2 = NULL;
    if (status == KN_LINE_PLANE_IN) {
        ret = wire_in_plane(is, eu1, fu2, fu1, vlfree);
    } else if ((vu2 = nmg_find_v_in_face(eu1->vu_p->v_p, fu2)) != NULL) {
        // An edge outside the plane meets it at one point at most, and here that is its start, so
        // no crossing is computed.
        vu1 = eu1->vu_p;
        ku_ptbl_ins_unique(is->l1, vu1);
        ku_ptbl_ins_unique(is->l2, vu2);
        if (trace)
            ku_log("\tEdge start vertex lies on other face (topology).\n");
        wire_ck_pair(is, vu1, vu2);
    } else if (wire_cross(is, eu1, fu2, status, t, pl, start, e, len, &vu1, &vu2, vlfree)) {
        wire_ck_pair(is, vu1, vu2);
    }
    if (trace)
        ku_log("nmg_isect_wireedge3p_face3p(, eu1=%p, fu2=%p) ret=%d END\n", (void *)eu1,
               (void *)fu2, ret);
    return ret;
}

// Returns the sum of the edge results; a loop of one vertex goes to the vertex routine and counts
// 0.
int nmg_isect_wireloop3p_face3p(struct nmg_inter_struct *is, struct loopuse *lu,
                                struct faceuse *fu, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_LOOPUSE(lu);
    NMG_CK_FACEUSE(fu);
    if (nmg_debug & ISECT_DEBUG_TRACE) {
        const fastf_t *N = fu->f_p->g.plane_p->N;
        ku_log("nmg_isect_wireloop3p_face3p(, lu=%p, fu=%p) START\n fg N (%g, %g, %g, %g)\n",
               (void *)lu, (void *)fu, N[0], N[1], N[2], N[3]);
    }
    NMG_CK_LOOP_G(lu->l_p->lg_p);
    uint32_t first = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (first == NMG_VERTEXUSE_MAGIC) {
        nmg_isect_3vertex_3face(is, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd), fu);
        return 0;
    }
    if (first != NMG_EDGEUSE_MAGIC)
        ku_bomb("nmg_isect_wireloop3p_face3p() Unknown type of NMG loopuse\n");
    int sum = 0;
    struct ku_list *at = lu->down_hd.back;
    while (at != &lu->down_hd) {
        // The predecessor is saved before the call can insert pieces after eu. With edges A, B, C,
        // breaking B gives A, B, B2, C, and the walk goes on to A.
        struct ku_list *prev = at->back;
        struct edgeuse *eu = (struct edgeuse *)at;
        NMG_CK_EDGEUSE(eu);
        if (eu->up.lu_p != lu)
            ku_bomb("nmg_isect_wireloop3p_face3p: edge does not share loop\n");
        sum += nmg_isect_wireedge3p_face3p(is, eu, fu, vlfree);
        // The loop is checked after each edge, because any of these calls may have changed it.
        nmg_ck_lueu(lu, "nmg_isect_wireloop3p_face3p");
        at = prev;
    }
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_wireloop3p_face3p(, lu=%p, fu=%p) END, discards=%d\n", (void *)lu,
               (void *)fu, sum);
    return sum;
}
