/*
 * isect_faces.cpp: two planar faces that are neither parallel nor
 * coplanar: their line of intersection, the crossings of each face's edges
 * with the other face made into shared vertices, and the on-line uses
 * handed to the face cutter.
 *
 * Invariant: every vertex made lies at a model vertex within tolerance
 * when one exists; an edge crossing the other face is broken at every
 * crossing from its far end back to its start.
 */
#include <math.h>

#include "isect_internal.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/unwind.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

/* Running state of the one-distance test of a face against a plane. */
struct isect_faces_par {
    // above and below count the vertices farther than tolerance on either side of the plane, while
    // sum and count give the running mean of the unsigned distances. One instance serves a whole
    // face, so it must start at zero and not be reset between loops.
    int above, below, count;
    fastf_t sum;
};

/* One vertex at signed distance d: 0 once the face is shown not parallel. */
static int isect_faces_par_step(struct isect_faces_par *p, fastf_t d, fastf_t dist)
{
    // A vertex within dist of the plane counts for neither side, so a face that merely touches the
    // plane is not yet taken for one that crosses it.
    if (d > dist)
        p->above++;
    else if (d < -dist)
        p->below++;
    if (p->above && p->below)
        return 0;
    p->sum += fabs(d);
    p->count++;
    // The mean already includes this vertex, so the first one has offset 0 and passes. With dist
    // 0.005, distances 1.0 and then 1.02 give a mean of 1.01 and an offset of 0.01, which shows
    // the face is not parallel.
    fastf_t off = fabs(d) - p->sum / p->count;
    return !(off <= -dist || off >= dist);
}

/* 1 while every vertex of fu's edge loops lies at one distance from pl. */
static int isect_faces_parallel(const struct faceuse *fu, const plane_t pl,
                                const struct kn_tol *tol)
{
    struct isect_faces_par p = { 0, 0, 0, 0.0 };
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        // A loop whose first child is a vertexuse is a lone vertex and has no edges to walk.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        if (!isect_faces_par_step(&p, isect_pl_dist(pl, eu->vu_p->v_p->vg_p->coord), tol->dist))
            return 0;
    }
    // A face without edge loops also ends here and counts as parallel, since no vertex has spoken
    // against it.
    return 1;
}

/* The smallest coordinates over the edge-loop vertices of fu into min. */
static void isect_faces_min(point_t min, const struct faceuse *fu)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            // min is lowered but never set afresh, so the caller must seed it with large values;
            // calls for two faces then add up to one common minimum.
            for (int i = 0; i < 3; i++)
                if (p[i] < min[i])
                    min[i] = p[i];
        }
    }
}

/* The axis the line runs most along; near-integer magnitudes are rounded
 * first so that ties go to X, then Y. */
static int isect_faces_axis(const vect_t dir)
{
    fastf_t a[3];
    for (int i = 0; i < 3; i++) {
        a[i] = fabs(dir[i]);
        // Rounding happens on the magnitudes, before they are compared. A component of 1 - 1e-9
        // becomes exactly 1, so noise from the cross product cannot decide which axis wins.
        fastf_t r = nearbyint(a[i]);
        if (fabs(a[i] - r) <= 0x1p-23)
            a[i] = r;
    }
    if (a[2] > a[0] && a[2] > a[1])
        return 2;
    // The mixed comparisons settle the ties: (0.7, 0.7, 0.1) falls through to X, while (0.1, 0.7,
    // 0.7) gives Y because Z must be strictly larger to win above.
    if (a[1] > a[0] && a[1] >= a[2])
        return 1;
    return 0;
}

/* 1 when the two planes hold each other's vertices and their offsets
 * agree; faces back to back compare d1 with -d2. */
static int isect_faces_coplanar(struct faceuse *fu1, struct faceuse *fu2, const plane_t pl1,
                                const plane_t pl2, const struct kn_tol *tol)
{
    // The test runs both ways because a small face can lie within tolerance of the other's plane
    // while the large face strays far from the small one's plane.
    if (nmg_ck_fu_verts(fu2, fu1->f_p, tol) || nmg_ck_fu_verts(fu1, fu2->f_p, tol))
        return 0;
    // A plane holds the points with N·P = d, so turning the normal round negates d. Normal (0,0,1)
    // with d 5 and normal (0,0,-1) with d -5 are one plane, and the negation makes both offsets 5.
    fastf_t d2 = KN_VDOT(pl1, pl2) < 0.0 ? -pl2[3] : pl2[3];
    return fabs(pl1[3] - d2) < tol->dist;
}

// Classifies the pair of faces and, for NMG_ISECT_LINE, gives a point and direction of their
// common line. Both planes are intersected with a third one, square to the line's main axis. dir
// keeps the length of the cross product and is not made a unit vector.
int nmg_isect_2faceuse(point_t pt, vect_t dir, struct faceuse *fu1, struct faceuse *fu2,
                       const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KN_CK_TOL(tol);
    // Cleared first so that the coplanar and parallel results leave zeros in pt and dir, not the
    // caller's old values.
    KN_VSETALL(pt, 0.0);
    KN_VSETALL(dir, 0.0);
    if (fu1->orientation != OT_SAME && fu1->orientation != OT_OPPOSITE)
        ku_bomb("nmg_isect_2faceuse(): invalid fu1 orientation\n");
    if (fu2->orientation != OT_SAME && fu2->orientation != OT_OPPOSITE)
        ku_bomb("nmg_isect_2faceuse(): invalid fu2 orientation\n");
    // Faces sharing one plane structure are coplanar by topology, so no geometry needs to be
    // compared.
    if (fu1->f_p->g.plane_p == fu2->f_p->g.plane_p)
        return NMG_ISECT_COPLANAR;
    plane_t pl1, pl2;
    isect_fu_plane(pl1, fu1);
    isect_fu_plane(pl2, fu2);
    int parallel = isect_faces_parallel(fu1, pl2, tol);
    // Both directions must agree: a face that is very narrow across the slope can keep one
    // distance to the other plane within tolerance although the planes do meet.
    if (parallel)
        parallel = isect_faces_parallel(fu2, pl1, tol);
    // Coplanarity is tested before the parallel result is returned, because coplanar faces pass
    // the parallel test as well and would otherwise be reported as merely parallel.
    if (isect_faces_coplanar(fu1, fu2, pl1, pl2, tol)) {
        if (parallel)
            return NMG_ISECT_COPLANAR;
        ku_bomb("nmg_isect_2faceuse(): logic error, coplanar but not parallel\n");
    }
    if (parallel)
        return NMG_ISECT_PARALLEL;
    // The seed lies above any sensible model coordinate, so the first vertex visited replaces it
    // on all three axes.
    point_t min = { 1.0e73, 1.0e73, 1.0e73 };
    isect_faces_min(min, fu1);
    isect_faces_min(min, fu2);
    KN_VCROSS(dir, pl1, pl2);
    int axis = isect_faces_axis(dir);
    // Pointing dir towards the positive main axis makes it independent of the order of the faces:
    // normals (0,0,1) and (1,0,0) give (0,1,0), and swapped they give (0,-1,0), which is reversed
    // to the same vector.
    if (dir[axis] < -ISECT_ZERO)
        KN_VREVERSE(dir, dir);
    // The third plane passes through the lowest coordinate of either face on the main axis, so pt
    // lies at or before every edge-loop vertex along dir. With main axis Y, lowest y -2, and
    // planes z = 3 and x = 4, pt becomes (4,-2,3). isect_faces_gather measures unsigned distances
    // and needs such a start.
    plane_t pl3 = { 0.0, 0.0, 0.0, min[axis] };
    pl3[axis] = 1.0;
    if (kn_make_pnt_3planes(pt, pl3, pl1, pl2) < 0)
        return NMG_ISECT_NO_POINT;
    return NMG_ISECT_LINE;
}

/* ---- One edge against the other face ---- */

void nmg_verts_on_eu(const struct edgeuse *eu, const struct vertex_g *vg1a,
                     const struct vertex_g *vg1b, const struct ku_ptbl *verts,
                     struct ku_ptbl *inters, const struct kn_tol *tol)
{
    // Picks from verts, the vertices known in the other face, those lying on eu. An end vertex of
    // eu is accepted by identity, without a distance test, so topology already shared by the two
    // faces is found first.
    NMG_CK_EDGEUSE(eu);
    KU_CK_PTBL(verts);
    KU_CK_PTBL(inters);
    const struct vertex *va = eu->vu_p->v_p, *vb = isect_end_v(eu);
    for (int64_t i = 0; i < verts->end; i++) {
        const struct vertex *v = (const struct vertex *)verts->buffer[i];
        NMG_CK_VERTEX(v);
        fastf_t dist;
        point_t pca;
        if (v == va || v == vb ||
            kn_dist_pnt3_lseg3(&dist, pca, vg1a->coord, vg1b->coord, v->vg_p->coord, tol) ==
                KN_PNT_LSEG_ON)
            ku_ptbl_ins_unique(inters, v);
    }
}

static int isect_faces_near(fastf_t x, fastf_t at)
{
    // The values compared are fractions of a segment's length, not model distances, which is why
    // ISECT_ZERO is used here and not tol->dist.
    return fabs(x - at) < ISECT_ZERO;
}

/* 1 when eu1 and eu2 have an end vertex in common. */
static int isect_faces_share_v(const struct edgeuse *eu1, const struct edgeuse *eu2)
{
    const struct vertex *a1 = eu1->vu_p->v_p, *b1 = isect_end_v(eu1);
    const struct vertex *a2 = eu2->vu_p->v_p, *b2 = isect_end_v(eu2);
    return a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2;
}

/* An end of the collinear eu2 strictly inside eu1's span goes to inters. */
static void isect_faces_end_inside(const struct vertex *v, const struct vertex_g *vg1a,
                                   const struct vertex_g *vg1b, const vect_t dir1,
                                   struct ku_ptbl *inters)
{
    vect_t a, b;
    KN_VSUB2(a, v->vg_p->coord, vg1a->coord);
    KN_VSUB2(b, vg1b->coord, v->vg_p->coord);
    // Both products must be positive, so a vertex at either end of eu1 is left out. For eu1 from x
    // = 0 to 10, a vertex at x = 4 gives 40 and 60 and is taken; one at x = 12 gives 120 and -20
    // and is not.
    if (KN_VDOT(a, dir1) > ISECT_ZERO && KN_VDOT(b, dir1) > ISECT_ZERO)
        ku_ptbl_ins_unique(inters, v);
}

/* The crossing inside both segments: eu2 split at a model vertex there or
 * at a new one. */
static void isect_faces_split_eu2(struct edgeuse *eu2, const point_t p, struct ku_ptbl *verts,
                                  struct ku_ptbl *inters, const struct kn_tol *tol)
{
    // The search covers the whole model, not just these two faces, so a vertex already made at
    // this place by another pair is reused and no second one appears within tolerance.
    struct vertex *v = isect_find_pnt(nmg_find_model(&eu2->l.magic), p, tol);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_eu_eu: intersection at (%g %g %g)\nsplitting eu %p at v=%p\n", p[0],
               p[1], p[2], (void *)eu2, (void *)v);
    struct edgeuse *neu = nmg_esplit(v, eu2, 1);
    if (!v) {
        // With a null v the split makes a vertex that has no geometry yet. The new edgeuse starts
        // at it, and its coordinates must be set before anything measures against it.
        v = neu->vu_p->v_p;
        nmg_vertex_gv(v, p);
        isect_new_vertex(v);
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tcreated new vertex %p\n", (void *)v);
    }
    ku_ptbl_ins_unique(inters, v);
    // Adding the vertex to verts as well lets nmg_verts_on_eu find it for the remaining edges of
    // the same pass.
    ku_ptbl_ins_unique(verts, v);
}

// Tests one edge against one boundary edge of the other face and records in inters where eu1 must
// be broken. eu1 itself is not changed here; eu2 is split at once when the crossing lies inside
// both. dir1 must be the full vector from vg1a to vg1b, since the distances are read as fractions
// of it.
void nmg_isect_eu_eu(struct edgeuse *eu1, const struct vertex_g *vg1a,
                     const struct vertex_g *vg1b, const vect_t dir1, struct edgeuse *eu2,
                     struct ku_ptbl *verts, struct ku_ptbl *inters, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_eu_eu(eu1=%p, eu2=%p)\n", (void *)eu1, (void *)eu2);
    const fastf_t *s2 = eu2->vu_p->v_p->vg_p->coord;
    const fastf_t *e2 = isect_end_v(eu2)->vg_p->coord;
    // Bounding boxes padded by tolerance reject most pairs cheaply. With dist 0.005, x ranges 0 to
    // 1 and 1.01 to 2 are apart, as 1.01 exceeds 1.005.
    for (int i = 0; i < 3; i++) {
        fastf_t lo1 = fmin(vg1a->coord[i], vg1b->coord[i]);
        fastf_t hi1 = fmax(vg1a->coord[i], vg1b->coord[i]);
        fastf_t lo2 = fmin(s2[i], e2[i]), hi2 = fmax(s2[i], e2[i]);
        if (lo1 > hi2 + tol->dist || lo2 > hi1 + tol->dist)
            return;
    }
    vect_t dir2;
    KN_VSUB2(dir2, e2, s2);
    fastf_t dist[2] = { 0.0, 0.0 };
    int status = kn_isect_lseg3_lseg3(dist, vg1a->coord, dir1, s2, dir2, tol);
    if (status < 0) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tnmg_isect_eu_eu: No intersection\n");
        return;
    }
    // For collinear edges dist is not used; eu2's ends inside eu1 are the break points. Ends of
    // eu1 inside eu2 are found when nmg_isect_fu_fu runs the faces the other way round.
    if (status == KN_LSEGS_OVERLAP) {
        isect_faces_end_inside(eu2->vu_p->v_p, vg1a, vg1b, dir1, inters);
        isect_faces_end_inside(isect_end_v(eu2), vg1a, vg1b, dir1, inters);
        return;
    }
    // Edges that are not collinear meet at one point at most, so a shared vertex is already their
    // crossing, and nmg_verts_on_eu has picked it up.
    if (isect_faces_share_v(eu1, eu2))
        return;
    // At its own end eu1 needs no break. If no other crossing turns up, isect_faces_no_inters
    // deals with an end that lies on the plane.
    if (isect_faces_near(dist[0], 0.0) || isect_faces_near(dist[0], 1.0))
        return;
    // The crossing is an existing end of eu2, so that vertex is recorded and no split is made,
    // which would leave an edge of no length.
    if (isect_faces_near(dist[1], 0.0)) {
        ku_ptbl_ins_unique(inters, eu2->vu_p->v_p);
        return;
    }
    if (isect_faces_near(dist[1], 1.0)) {
        ku_ptbl_ins_unique(inters, isect_end_v(eu2));
        return;
    }
    // Within tolerance the two segments need not touch, so the midpoint of their nearest points is
    // used. Points (1,0,0) and (1,0,0.004) give (1,0,0.002), equally far from both edges.
    point_t p1, p2, p;
    KN_VJOIN1(p1, vg1a->coord, dist[0], dir1);
    KN_VJOIN1(p2, s2, dist[1], dir2);
    KN_VADD2(p, p1, p2);
    KN_VSCALE(p, p, 0.5);
    isect_faces_split_eu2(eu2, p, verts, inters, tol);
}

/* 1 when p classifies inside (or on) fu. */
static int isect_faces_in(const point_t p, const struct faceuse *fu, struct ku_list *vlfree,
                          const struct kn_tol *tol)
{
    return nmg_class_pnt_fu_except(p, fu, NULL, NULL, NULL, NULL, 0, 0, vlfree, tol) ==
           NMG_CLASS_AinB;
}

/* v gets its use in fu, made when missing; the vertex joins verts. */
static void isect_faces_dual(struct vertex *v, struct faceuse *fu, struct ku_ptbl *verts,
                             const struct kn_tol *tol)
{
    if (nmg_find_v_in_face(v, fu))
        return;
    // The vertex of the new use goes into verts so that later edges of the pass can meet it.
    ku_ptbl_ins(verts, nmg_make_dualvu(v, fu, tol)->v_p);
}

/* An end v of an edge, within dist of fu's plane: its use in fu when it
 * lies inside fu.  1 when that settles the edge; 0 when v lies outside fu
 * and the edge's own crossing, farther than dist from v (an edge at a
 * shallow angle to the plane), is still to be tried: that crossing may
 * lie inside fu, and dropping it leaves the face uncut there. */
static int isect_faces_end_on_plane(struct vertex *v, const point_t hit, int other_near,
                                    struct faceuse *fu, struct ku_ptbl *verts,
                                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    const fastf_t *p = v->vg_p->coord;
    if (isect_faces_in(p, fu, vlfree, tol)) {
        if (!nmg_find_v_in_face(v, fu))
            ku_ptbl_ins(verts, nmg_make_dualvu(v, fu, tol)->v_p);
        return 1;
    }
    // When both ends are near the plane, or the crossing coincides with this end, there is no
    // separate crossing left to try.
    return other_near || kn_pnt3_pnt3_equal(hit, p, tol);
}

/* No crossing with fu's edges: an end on the plane inside fu, or the plane
 * crossing inside fu, gets its use in fu. */
static void isect_faces_no_inters(struct edgeuse *eu, struct faceuse *fu, const plane_t pl,
                                  point_t hit, fastf_t dist, fastf_t len, struct ku_ptbl *verts,
                                  struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct vertex *va = eu->vu_p->v_p, *vb = isect_end_v(eu);
    const fastf_t *a = va->vg_p->coord, *b = vb->vg_p->coord;
    int near_a = fabs(isect_pl_dist(pl, a)) < tol->dist;
    int near_b = fabs(isect_pl_dist(pl, b)) < tol->dist;
    if (near_a && isect_faces_end_on_plane(va, hit, near_b, fu, verts, vlfree, tol))
        return;
    // The second end is looked at when the first is off the plane, hence the 0 for other_near.
    if (!near_a && near_b && isect_faces_end_on_plane(vb, hit, 0, fu, verts, vlfree, tol))
        return;
    // dist is a length along the unit direction from the start. For an edge of length 10 and
    // tolerance 0.005, -0.003 is still accepted as the start, while 10.2 is beyond the end.
    if (dist < -tol->dist || dist > len + tol->dist) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tnmg_isec_eu_fu: intersection beyond ends of EU\n");
        return;
    }
    struct vertex *v = NULL;
    // A crossing within tolerance of an end becomes that end, coordinates included. This avoids
    // splitting off a piece shorter than tolerance, and the inside test below then judges the
    // vertex's real position.
    if (kn_pnt3_pnt3_equal(hit, a, tol)) {
        v = va;
        KN_VMOVE(hit, a);
    } else if (kn_pnt3_pnt3_equal(hit, b, tol)) {
        v = vb;
        KN_VMOVE(hit, b);
    }
    if (!isect_faces_in(hit, fu, vlfree, tol))
        return;
    // The model is searched after the inside test, so a crossing outside the face costs no search
    // and makes no vertex.
    if (!v)
        v = isect_find_pnt(nmg_find_model(&fu->l.magic), hit, tol);
    // An end of eu needs no split. Otherwise eu is broken at the vertex found, or at a new one
    // when v is null, before the vertex gets its use in fu.
    if (v != va && v != vb) {
        struct edgeuse *neu = nmg_esplit(v, eu, 1);
        if (!v) {
            v = neu->vu_p->v_p;
            nmg_vertex_gv(v, hit);
            isect_new_vertex(v);
        }
    }
    isect_faces_dual(v, fu, verts, tol);
}

/* 1 when eu, running from va to vb before it was broken at v, met fu's
 * boundary at v by the segment test only: v lies too far from eu for the
 * edge breaker, so eu still runs va to vb, and its own crossing of the
 * plane lies farther than dist from v.  That crossing has not been made,
 * and it may lie inside fu. */
static int isect_faces_missed(const struct edgeuse *eu, const struct vertex *va,
                              const struct vertex *vb, const struct vertex *v,
                              const point_t hit, const struct kn_tol *tol)
{
    // If v was an end, or eu no longer runs from va to vb, the crossing has been dealt with and
    // there is nothing left to make.
    if (v == va || v == vb || eu->vu_p->v_p != va || isect_end_v(eu) != vb)
        return 0;
    return !kn_pnt3_pnt3_equal(hit, v->vg_p->coord, tol);
}

/* Breaks fu's edges, then the edges under eu, at v (unless v ends eu). */
static void isect_faces_break_at(struct edgeuse *eu, struct faceuse *fu, struct vertex *v,
                                 struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (v == eu->vu_p->v_p || v == isect_end_v(eu))
        return;
    nmg_break_all_es_on_v(&fu->l.magic, v, vlfree, tol);
    nmg_break_all_es_on_v(&eu->l.magic, v, vlfree, tol);
}

/* Several crossings: handled from the one farthest from the start back. */
static void isect_faces_many(struct edgeuse *eu, struct faceuse *fu, const struct vertex_g *vg1a,
                             const vect_t udir, struct ku_ptbl *inters, struct ku_list *vlfree,
                             const struct kn_tol *tol)
{
    // The number is fixed before any edge is broken, so d2 and inters keep matching slots
    // throughout.
    int64_t n = inters->end;
    fastf_t *d2 = (fastf_t *)nmg_malloc((size_t)n * sizeof(fastf_t), "isect_faces d2");
    for (int64_t i = 0; i < n; i++) {
        const struct vertex *v = (const struct vertex *)inters->buffer[i];
        vect_t off;
        KN_VSUB2(off, v->vg_p->coord, vg1a->coord);
        // The product with the unit direction is the signed distance along eu; a negative one
        // means a point behind the start. d2 is not on the unwind chain, so it is released by hand
        // before ku_bomb.
        if (KN_VDOT(off, udir) < -ISECT_ZERO) {
            nmg_free(d2, "isect_faces d2");
            ku_bomb("nmg_isect_eu_fu: intersection point not on eu\n");
        }
        d2[i] = KN_MAGSQ(off);
    }
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("%ld intersect vertices along eu (%p)\n", (long)n, (void *)eu);
    // Repeated search for the largest value: points at distances 1, 3 and 2 have squares 1, 9 and
    // 4 and are taken as 3, 2, 1. Working backwards keeps eu the piece at the start, so the nearer
    // crossings still lie on it.
    for (;;) {
        int64_t far = -1;
        for (int64_t i = 0; i < n; i++)
            if (d2[i] > -5.0 && (far < 0 || d2[i] > d2[far]))
                far = i;
        if (far < 0)
            break;
        isect_faces_break_at(eu, fu, (struct vertex *)inters->buffer[far], vlfree, tol);
        // Squared distances cannot be negative, so -10 marks a slot as done, and the test against
        // -5 above passes over it.
        d2[far] = -10.0;
    }
    nmg_free(d2, "isect_faces d2");
}

// Cuts one edge against one face. It first finds where the edge's line meets fu's plane, then
// collects in inters the crossings with fu's boundary, and lets their number choose the handling.
// verts must hold the vertices of fu and grows as new ones are made, so a caller passes the same
// table for successive edges.
void nmg_isect_eu_fu(struct nmg_inter_struct *is, struct ku_ptbl *verts, struct edgeuse *eu,
                     struct faceuse *fu, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    KU_CK_PTBL(verts);
    NMG_CK_EDGEUSE(eu);
    NMG_CK_FACEUSE(fu);
    const struct kn_tol *tol = &is->tol;
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_eu_fu: eu=%p, fu=%p START\n", (void *)eu, (void *)fu);
    if (nmg_find_fu_of_eu(eu) == fu) {
        ku_log("nmg_isect_eu_fu() called with eu (%p) from its own fu (%p)\n", (void *)eu,
               (void *)fu);
        ku_bomb("nmg_isect_eu_fu() called with eu from its own fu");
    }
    struct model *me = nmg_find_model(&eu->l.magic), *mf = nmg_find_model(&fu->l.magic);
    if (me != mf) {
        ku_log("nmg_isect_eu_fu() called with EU (%p) from model (%p)\n", (void *)eu, (void *)me);
        ku_log("\tand FU (%p) from model (%p)\n", (void *)fu, (void *)mf);
        ku_bomb("nmg_isect_eu_fu() called with EU and FU from different models");
    }
    // The end geometry is taken before any split, so later steps measure along the whole original
    // edge.
    const struct vertex_g *vg1a = eu->vu_p->v_p->vg_p, *vg1b = isect_end_v(eu)->vg_p;
    NMG_CK_VERTEX_G(vg1a);
    NMG_CK_VERTEX_G(vg1b);
    vect_t dir, udir;
    KN_VSUB2(dir, vg1b->coord, vg1a->coord);
    fastf_t len = KN_MAGNITUDE(dir);
    // An edge shorter than tolerance has no usable direction, and leaving here also keeps the
    // division by len away from zero.
    if (len < tol->dist) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tnmg_isec_eu_fu: 0 length edge\n");
        return;
    }
    // udir gives distances in model units, whereas the full dir handed to nmg_isect_eu_eu gives
    // fractions. On an edge of length 4 a crossing halfway is 2 here and 0.5 there.
    KN_VSCALE(udir, dir, 1.0 / len);
    plane_t pl;
    isect_fu_plane(pl, fu);
    fastf_t dist = 0.0;
    if (kn_isect_line3_plane(&dist, vg1a->coord, udir, pl, tol) < 1) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tnmg_isec_eu_fu: no intersection\n");
        return;
    }
    point_t hit;
    KN_VJOIN1(hit, vg1a->coord, dist, udir);
    struct ku_ptbl inters;
    ku_ptbl_init(&inters, 64, "inters");
    // Known vertices are collected before the edge tests, so that existing topology is on the list
    // before any boundary edge of fu is split.
    nmg_verts_on_eu(eu, vg1a, vg1b, verts, &inters, tol);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu2;
        KU_LIST_FOR(eu2, struct edgeuse, &lu->down_hd)
        nmg_isect_eu_eu(eu, vg1a, vg1b, dir, eu2, verts, &inters, tol);
    }
    if (inters.end == 0) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tNo intersection points found\n");
        // With no boundary crossing, the plane crossing is either wholly inside a loop or outside
        // the face, so one classification of a point settles it.
        isect_faces_no_inters(eu, fu, pl, hit, dist, len, verts, vlfree, tol);
    } else if (inters.end == 1) {
        struct vertex *v = (struct vertex *)inters.buffer[0];
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("Only one intersect vertex (%p), just split all EU's at (%p)\n", (void *)v,
                   (void *)eu);
        // The ends are remembered before the break because breaking may give eu a new end;
        // isect_faces_missed compares against them to see whether eu was broken.
        struct vertex *va = eu->vu_p->v_p, *vb = isect_end_v(eu);
        isect_faces_break_at(eu, fu, v, vlfree, tol);
        if (isect_faces_missed(eu, va, vb, v, hit, tol))
            isect_faces_no_inters(eu, fu, pl, hit, dist, len, verts, vlfree, tol);
    } else {
        isect_faces_many(eu, fu, vg1a, udir, &inters, vlfree, tol);
    }
    ku_ptbl_free(&inters);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_eu_fu: eu=%p, fu=%p END\n", (void *)eu, (void *)fu);
}

/* ---- Both faces ---- */

int nmg_vertex_on_isect_line(struct vertex *v, struct faceuse *fu1, struct faceuse *fu2,
                             struct nmg_inter_struct *is, struct ku_list *vlfree)
{
    NMG_CK_VERTEX(v);
    NMG_CK_INTER_STRUCT(is);
    // A vertex used in both faces is accepted on topology alone. The geometric tests after it run
    // from cheap to costly, with classification against the faces last.
    if (nmg_find_v_in_face(v, fu1) && nmg_find_v_in_face(v, fu2))
        return 1;
    const fastf_t *p = v->vg_p->coord;
    plane_t pl1, pl2;
    isect_fu_plane(pl1, fu1);
    isect_fu_plane(pl2, fu2);
    if (fabs(isect_pl_dist(pl1, p)) > is->tol.dist || fabs(isect_pl_dist(pl2, p)) > is->tol.dist)
        return 0;
    // Nearness to both planes is not enough when they meet at a small angle. At 0.001 radian, a
    // point on one plane 3 units from the line is just 0.003 from the other, within a tolerance of
    // 0.005 but far off the line.
    if (kn_distsq_line3_pnt3(is->pt, is->dir, p) > is->tol.dist_sq)
        return 0;
    if (!isect_faces_in(p, fu1, vlfree, &is->tol) || !isect_faces_in(p, fu2, vlfree, &is->tol))
        return 0;
    return 1;
}

/* Every non-curved edgeuse of from, as it is now, against onto. */
static void isect_faces_edges(struct nmg_inter_struct *is, struct faceuse *from,
                              struct faceuse *onto, struct ku_list *vlfree)
{
    struct ku_ptbl verts, eus;
    // The vertices come from the face being met and the edgeuses from the face being cut. The
    // edgeuse table is a snapshot, so pieces made during the loop do not disturb the walk.
    nmg_vertex_tabulate(&verts, &onto->l.magic, vlfree);
    nmg_edgeuse_tabulate(&eus, &from->l.magic, vlfree);
    for (int64_t i = 0; i < eus.end; i++) {
        struct edgeuse *eu = (struct edgeuse *)eus.buffer[i];
        NMG_CK_EDGEUSE(eu);
        if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
            continue;
        nmg_isect_eu_fu(is, &verts, eu, onto, vlfree);
    }
    ku_ptbl_free(&eus);
    ku_ptbl_free(&verts);
}

/* The uses in fu1 or fu2 of every vertex of either face on the line. */
static void isect_faces_gather(struct nmg_inter_struct *is, struct faceuse *fu1,
                               struct faceuse *fu2, struct ku_list *vlfree)
{
    struct ku_ptbl vs, v2;
    nmg_vertex_tabulate(&vs, &fu1->l.magic, vlfree);
    nmg_vertex_tabulate(&v2, &fu2->l.magic, vlfree);
    // The faces may share vertices, now more so after the cutting. Merging without duplicates
    // keeps a shared vertex from having its uses enlisted twice.
    ku_ptbl_cat_uniq(&vs, &v2);
    ku_ptbl_free(&v2);
    for (int64_t i = 0; i < vs.end; i++) {
        struct vertex *v = (struct vertex *)vs.buffer[i];
        if (!nmg_vertex_on_isect_line(v, fu1, fu2, is, vlfree))
            continue;
        vect_t off;
        KN_VSUB2(off, v->vg_p->coord, is->pt);
        // The distance has no sign, so it orders the uses along the line only if is->pt lies
        // before all of them, as the low start point chosen in nmg_isect_2faceuse does.
        fastf_t dist = KN_MAGNITUDE(off);
        struct vertexuse *vu;
        KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
        {
            struct faceuse *fu = nmg_find_fu_of_vu(vu);
            // A vertex can also be used by faces outside this pair; those uses must stay off the
            // lists, since just fu1 and fu2 are cut.
            if (fu != fu1 && fu != fu2)
                continue;
            if (nmg_debug & ISECT_DEBUG_TRACE)
                ku_log("\tenlisting vu %p (%p) from fu (%p)\n", (void *)vu, (void *)v, (void *)fu);
            nmg_enlist_one_vu(is, vu, dist);
        }
    }
    ku_ptbl_free(&vs);
}

void nmg_isect_fu_fu(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                     struct ku_ptbl *eus1, struct ku_ptbl *eus2, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KU_CK_PTBL(eus1);
    KU_CK_PTBL(eus2);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_fu_fu(fu1=%p, fu2=%p) START\n", (void *)fu1, (void *)fu2);
    NMG_CK_MODEL(nmg_find_model(&fu1->l.magic));
    // The order matters: the second pass tabulates afresh and so meets the vertices and broken
    // edges of the first, and gathering comes last so that it sees the vertices made by both.
    isect_faces_edges(is, fu1, fu2, vlfree);
    isect_faces_edges(is, fu2, fu1, vlfree);
    isect_faces_gather(is, fu1, fu2, vlfree);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_fu_fu(fu1=%p, fu2=%p) END\n", (void *)fu1, (void *)fu2);
}

/* Verify-bit checks of both faces. */
static void isect_faces_verify(const struct faceuse *fu1, const struct faceuse *fu2)
{
    if (!(nmg_debug & ISECT_DEBUG_VERIFY))
        return;
    // The check covers the whole list of faces in each shell, not just the two being cut.
    nmg_vfu(&fu1->s_p->fu_hd, fu1->s_p);
    nmg_vfu(&fu2->s_p->fu_hd, fu2->s_p);
    nmg_fu_touchingloops(fu1);
    nmg_fu_touchingloops(fu2);
}

static void isect_faces_pr_line(const struct nmg_inter_struct *is)
{
    ku_log("isect ray is->pt (%g, %g, %g)\n", is->pt[0], is->pt[1], is->pt[2]);
    ku_log("isect ray is->dir (%g, %g, %g)\n", is->dir[0], is->dir[1], is->dir[2]);
}

/* A distance array of n slots, every one "no distance". */
static fastf_t *isect_faces_mag(size_t n, const char *label)
{
    fastf_t *m = (fastf_t *)nmg_malloc(n * sizeof(fastf_t), label);
    for (size_t i = 0; i < n; i++)
        m[i] = NMG_INTER_NO_DIST;
    return m;
}

/* What one call of nmg_isect_two_face3p holds, for the unwind chain. */
struct isect_faces_held {
    // The tables are locals of nmg_isect_two_face3p, so this record is valid only while that call
    // is active.
    struct ku_ptbl *tbl[4];
    struct nmg_inter_struct *is;
};

static void isect_faces_unwind(void *arg)
{
    struct isect_faces_held *h = (struct isect_faces_held *)arg;
    for (int i = 0; i < 4; i++)
        ku_ptbl_free(h->tbl[i]);
    nmg_free(h->is->mag1, "is->mag1");
    nmg_free(h->is->mag2, "is->mag2");
    // is outlives the failed call, so its pointers to the freed arrays and to tables on the
    // abandoned stack frame are cleared.
    h->is->mag1 = h->is->mag2 = NULL;
    h->is->l1 = h->is->l2 = NULL;
}

// Runs the whole cut of one face pair: sets up the lists in is, lets nmg_isect_fu_fu make the
// shared vertices and fill the lists, then cuts and meshes both faces along the line. The caller
// must have put the line into is->pt and is->dir.
void nmg_isect_two_face3p(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                          struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    if (nmg_debug & ISECT_DEBUG_TRACE) {
        ku_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) START12\n", (void *)fu1, (void *)fu2);
        isect_faces_pr_line(is);
    }
    isect_faces_verify(fu1, fu2);
    if ((nmg_debug & ISECT_DEBUG_PLOT) && (nmg_debug & ISECT_DEBUG_PLOTANY))
        nmg_pl_2fu("Iface%d.plot3", fu1, fu2, 0, vlfree);
    struct ku_ptbl vert_list1, vert_list2, eus1, eus2;
    ku_ptbl_init(&vert_list1, 64, "vert_list1");
    ku_ptbl_init(&vert_list2, 64, "vert_list2");
    nmg_edgeuse_tabulate(&eus1, &fu1->l.magic, vlfree);
    nmg_edgeuse_tabulate(&eus2, &fu2->l.magic, vlfree);
    // Room for two entries per edgeuse of both faces: 8 and 6 edgeuses give 28 slots. The minimum
    // of 2 avoids an empty allocation.
    is->mag_len = 2 * (size_t)(eus1.end + eus2.end);
    if (!is->mag_len)
        is->mag_len = 2;
    is->mag1 = isect_faces_mag(is->mag_len, "is->mag1");
    is->mag2 = isect_faces_mag(is->mag_len, "is->mag2");
    struct isect_faces_held held = { { &vert_list1, &vert_list2, &eus1, &eus2 }, is };
    struct ku_unwind unwind;
    // Pushed once all four tables and both arrays exist, because the handler frees every one of
    // them without checking.
    ku_unwind_push(&unwind, isect_faces_unwind, &held);
    is->l1 = &vert_list1;
    is->l2 = &vert_list2;
    is->s1 = fu1->s_p;
    is->s2 = fu2->s_p;
    is->fu1 = fu1;
    is->fu2 = fu2;
    is->on_eg = NULL;
    nmg_isect_fu_fu(is, fu1, fu2, &eus1, &eus2, vlfree);
    isect_faces_verify(fu1, fu2);
    if (nmg_debug & ISECT_DEBUG_VULIST) {
        nmg_pr_ptbl_vert_list("vert_lists B", &vert_list1, is->mag1);
        nmg_pr_ptbl_vert_list("vert_lists B", &vert_list2, is->mag2);
    }
    // Two empty lists mean no vertex lies on the line inside both faces, so there is nothing to
    // cut. A use in either list is enough to go on.
    if (vert_list1.end || vert_list2.end) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) MIDDLE\n", (void *)fu1, (void *)fu2);
        // Each distance array runs parallel to its vertex list, so the two must be handed over as
        // pairs.
        is->on_eg = nmg_face_cutjoin(&vert_list1, &vert_list2, is->mag1, is->mag2, fu1, fu2,
                                     is->pt, is->dir, is->on_eg, vlfree, &is->tol);
        isect_faces_verify(fu1, fu2);
        if (nmg_debug & ISECT_DEBUG_VERIFY) {
            nmg_region_v_unique(fu1->s_p->r_p, vlfree, &is->tol);
            nmg_region_v_unique(fu2->s_p->r_p, vlfree, &is->tol);
        }
        // Meshing follows the cut because the edges along the line exist in both faces by then and
        // can be joined.
        nmg_mesh_faces(fu1, fu2, vlfree, &is->tol);
    }
    // The handler comes off the chain before the manual release; otherwise a later bomb would free
    // the same memory again through a record on a dead stack frame.
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&vert_list1);
    ku_ptbl_free(&vert_list2);
    ku_ptbl_free(&eus1);
    ku_ptbl_free(&eus2);
    nmg_free(is->mag1, "is->mag1");
    nmg_free(is->mag2, "is->mag2");
    // The arrays are gone and the lists were locals, so is must not carry pointers to them into
    // the next face pair.
    is->mag1 = is->mag2 = NULL;
    is->mag_len = 0;
    is->l1 = is->l2 = NULL;
    isect_faces_verify(fu1, fu2);
    if (nmg_debug & ISECT_DEBUG_TRACE) {
        ku_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) END\n", (void *)fu1, (void *)fu2);
        isect_faces_pr_line(is);
    }
}
