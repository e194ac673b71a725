/*
 * isect_edge_plane.cpp: an edge lying in the plane of a face of the other
 * shell: its line crossed with the face's edge lines in the face's 2-D
 * frame, the face's edges broken at the crossings, the uses on the line
 * enlisted and both faces cut along it.
 *
 * Invariant: a use enlisted without a computed position carries 1e73, so
 * the face cutter places it from its coordinates; a repair of two near
 * vertices restarts the walk over the face's line geometries.
 */
#include <math.h>
#include <stdio.h>

#include "isect_internal.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/unwind.h"
#include "virer/rt_ray.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_rt.h"

/* Collinearity range of two 3-D lines. */
#define EDGE_PLANE_COLINEAR_RANGE 100000.0

// Builds the line of intersection from is->on_eg and clips it against fu2's bounding box. Returns
// 1 when the line misses the box, leaving is->pt and is->dir as they were, and 0 when both have
// been set. Callers must treat 1 as "nothing to do", because the rest of the pass reads is->pt and
// is->dir.
int nmg_isect_construct_nice_ray(struct nmg_inter_struct *is, struct faceuse *fu2)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_EDGE_G_LSEG(is->on_eg);
    struct xray line;
    line.magic = RT_RAY_MAGIC;
    line.index = 0;
    KN_VMOVE(line.r_pt, is->on_eg->e_pt);
    KN_VMOVE(line.r_dir, is->on_eg->e_dir);
    // With a unit direction, parameters along the line are lengths in model units, which is what
    // the tolerance comparisons and the enlisted distances are measured in.
    kn_vec_unitize(line.r_dir);
    line.r_min = line.r_max = 0.0;
    vect_t inv;
    for (int i = 0; i < 3; i++) {
        // A component too small to invert is set to exactly 0 and its inverse to infinity, so the
        // box test sees a line parallel to that pair of box sides rather than one with a huge
        // finite slope. For direction (1, 0, 0) the inverse becomes (1, inf, inf).
        if (fabs(line.r_dir[i]) > 1.0e-39) {
            inv[i] = 1.0 / line.r_dir[i];
        } else {
            line.r_dir[i] = 0.0;
            inv[i] = INFINITY;
        }
    }
    const struct face *f = fu2->f_p;
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (!nmg_ray_in_rpp(&line, inv, f->min_pt, f->max_pt)) {
        if (trace)
            ku_log("r_min=%g, r_max=%g\nnmg_isect_construct_nice_ray() edge ray missed face "
                   "bounding RPP, ret=1\n",
                   line.r_min, line.r_max);
        return 1;
    }
    // The base point moves along the line to parameter r_min, the near limit found by the box
    // test, so distances start near the face and not at the edge geometry's own point, which may
    // be far away. Example: r_pt (0,0,0), direction (1,0,0) and r_min 7 give is->pt (7,0,0).
    KN_VJOIN1(is->pt, line.r_pt, line.r_min, line.r_dir);
    KN_VMOVE(is->dir, line.r_dir);
    if (trace)
        ku_log("nmg_isect_construct_nice_ray() ret=0\n");
    return 0;
}

/* p on a segment of one of side's edgeuses: the side of a wire edge. */
static int edge_plane_on_wire(const struct ku_ptbl *side, const point_t p,
                              const struct kn_tol *tol)
{
    // The comparison with KN_PNT_LSEG_AT_B relies on the order of the return codes: those up to it
    // count as on the segment, those above it as off. One matching segment is enough, and an empty
    // table gives 0.
    for (int64_t i = 0; i < side->end; i++) {
        const struct edgeuse *eu = (const struct edgeuse *)side->buffer[i];
        fastf_t d;
        point_t pca;
        if (kn_dist_pnt3_lseg3(&d, pca, eu->vu_p->v_p->vg_p->coord,
                               isect_end_v(eu)->vg_p->coord, p, tol) <= KN_PNT_LSEG_AT_B)
            return 1;
    }
    return 0;
}

/* p not outside fu; for a missing face (a wire) on the wire's segments. */
static int edge_plane_not_out(const struct faceuse *fu, const struct ku_ptbl *side,
                              const point_t p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    // The side table is read only when fu is null, so a caller that knows its face is present may
    // pass NULL for it. With a face, a point on the boundary passes as well as one inside, since
    // only NMG_CLASS_AoutB is refused.
    if (!fu)
        return edge_plane_on_wire(side, p, tol);
    return nmg_class_pnt_fu_except(p, fu, NULL, NULL, NULL, NULL, 0, 0, vlfree, tol) !=
           NMG_CLASS_AoutB;
}

/* |signed distance| of p from fu's plane within dist (no face: yes). */
static int edge_plane_on_plane(const struct faceuse *fu, const point_t p, fastf_t dist,
                               int strict)
{
    if (!fu)
        return 1;
    plane_t pl;
    isect_fu_plane(pl, fu);
    fastf_t d = fabs(isect_pl_dist(pl, p));
    // The two forms differ only at the limit itself: with dist 0.005, a point exactly 0.005 off
    // the plane passes when strict is 0 and fails when it is 1. Enlisting uses the loose form,
    // accepting a shared vertex as a hit uses the strict one.
    return strict ? d < dist : d <= dist;
}

/* The two ends of every edgeuse of list on on_eg that lie on the line, on
 * plane_fu's plane and not outside other: enlisted with their distance. */
static void edge_plane_enlist_list(struct nmg_inter_struct *is, const struct ku_ptbl *list,
                                   const struct faceuse *plane_fu, const struct faceuse *other,
                                   const struct ku_ptbl *other_side, struct ku_list *vlfree)
{
    for (int64_t i = 0; i < list->end; i++) {
        const struct edgeuse *e = (const struct edgeuse *)list->buffer[i];
        // Edges are picked by sharing the on_eg pointer, not by geometry, so an edge that is
        // merely collinear must have had its geometry joined to on_eg before this runs.
        if (e->g.lseg_p != is->on_eg)
            continue;
        const struct vertexuse *ends[2] = { e->vu_p, isect_next_eu(e)->vu_p };
        for (int k = 0; k < 2; k++) {
            const fastf_t *p = ends[k]->v_p->vg_p->coord;
            fastf_t d;
            point_t pca;
            // Both conditions must hold to drop the end: a point classed as off the line is still
            // kept if its distance does not exceed the tolerance. The cheaper line and plane tests
            // come before the face classification.
            if (kn_dist_pnt3_line3(&d, pca, is->pt, is->dir, p, &is->tol) == KN_PNT_LINE_OFF &&
                d > is->tol.dist)
                continue;
            if (!edge_plane_on_plane(plane_fu, p, is->tol.dist, 0))
                continue;
            if (!edge_plane_not_out(other, other_side, p, vlfree, &is->tol))
                continue;
            vect_t off;
            KN_VSUB2(off, is->pt, p);
            nmg_enlist_vu(is, ends[k], NULL, KN_MAGNITUDE(off));
        }
    }
}

/* The uses of both lists on the line of intersection. */
static void edge_plane_enlist_on_line(struct nmg_inter_struct *is, struct faceuse *F,
                                      struct faceuse *G, struct ku_ptbl *EF, struct ku_ptbl *EG,
                                      struct ku_list *vlfree)
{
    // The roles cross over: ends from F's table are classified against G, and ends from G's table
    // against F. When one face is missing, its edge table stands in for it in the classification,
    // and the plane test passes for a null face.
    edge_plane_enlist_list(is, EF, is->fu2, G, EG, vlfree);
    edge_plane_enlist_list(is, EG, is->fu1, F, EF, vlfree);
}

/* The line's point and direction in the frame. */
static void edge_plane_project(const struct nmg_inter_struct *is, const point_t p,
                               const vect_t d, point_t p2, vect_t d2)
{
    KN_MAT4X3PNT(p2, is->proj, p);
    KN_MAT4X3VEC(d2, is->proj, d);
    // The crossing parameter found in 2-D is later applied to the 3-D line as well, so direction
    // and point have to be projected at the same scale; proj[15] holds the matrix's overall scale
    // divisor.
    KN_VSCALE(d2, d2, 1.0 / is->proj[15]);
}

/* The trace drawing of a topological crossing. */
static void edge_plane_plot_topo(const struct nmg_inter_struct *is, const struct edge_g_lseg *eg,
                                 const struct vertex *hit_v)
{
    static int counter = 0;
    char name[NMG_PLOT_NAME_MAX];
    // The static counter is handed over by address so that it can number successive drawings. If
    // no file can be opened, the drawing and its log line are dropped and the intersection carries
    // on.
    FILE *fp = nmg_plot_open(name, sizeof name, "Itopo%d.plot3", &counter, NULL);
    if (!fp)
        return;
    kn_plot_color(fp, 255, 0, 0);
    kn_plot3_vline(fp, is->on_eg->e_pt, hit_v->vg_p->coord);
    kn_plot_color(fp, 255, 255, 0);
    kn_plot3_vline(fp, eg->e_pt, hit_v->vg_p->coord);
    fclose(fp);
    ku_log("red is on_eg, yellow is eg1\n");
}

// A cheap rejection made before the costly face classification. The limits are inclusive and no
// tolerance is added here: with a box from 0 to 10 on an axis, 10 is still inside and anything
// above it is outside.
static int edge_plane_outside_box(const struct faceuse *fu, const fastf_t *p)
{
    const struct face *f = fu->f_p;
    for (int i = 0; i < 3; i++)
        if (p[i] < f->min_pt[i] || p[i] > f->max_pt[i])
            return 1;
    return 0;
}

/* Where the line meets eg: the crossing of the two lines. */
struct edge_plane_hit {
    // Null when the crossing was found by geometry alone. The walk fills it in with the first
    // vertex it finds or makes, and edges visited after that are matched against this vertex.
    struct vertex *hit_v;
    point_t hit3d;
    // The same place as hit3d, in the 2-D frame of the face whose edges are being walked. It must
    // be computed with the frame that is current in is.
    point_t hit2d;
    fastf_t dist; /* enlisting distance: the line parameter, 1e73 unknown */
};

/* Lists use (and, after vu1a, vu1b when it sits at hit_v). */
static void edge_plane_list(struct nmg_inter_struct *is, struct vertexuse *use,
                            struct vertexuse *then, const struct edge_plane_hit *h)
{
    nmg_enlist_vu(is, use, NULL, h->dist);
    // The second use is passed only along with an edge's start use. It matters for an edge that
    // begins and ends at hit_v, where both uses have to be enlisted.
    if (then && then->v_p == h->hit_v)
        nmg_enlist_vu(is, then, NULL, h->dist);
}

/* Results of one walk of F's edges on eg. */
#define EDGE_PLANE_WALK_DONE    0
#define EDGE_PLANE_WALK_REPAIRS 1

/* The edge walk over EF's edges on eg at the hit; REPAIRS when two near
 * vertices were fused (the caller restarts). */
static int edge_plane_walk(struct nmg_inter_struct *is, struct faceuse *F,
                           struct edge_g_lseg *eg, struct ku_ptbl *EF, struct edge_plane_hit *h)
{
    const struct kn_tol *tol = &is->tol;
    // EF grows when an edge is split, so its end is read afresh on each turn. The tests run from
    // the surest to the loosest: a shared vertex, then an end near the line while no vertex is
    // known, then the position of the 2-D hit along the edge.
    for (int64_t k = 0; k < EF->end; k++) {
        struct edgeuse *e = (struct edgeuse *)EF->buffer[k];
        if (e->g.lseg_p != eg)
            continue;
        struct vertexuse *vu1a = e->vu_p, *vu1b = isect_next_eu(e)->vu_p;
        if (vu1a->v_p == h->hit_v) {
            edge_plane_list(is, vu1a, vu1b, h);
            continue;
        }
        if (vu1b->v_p == h->hit_v) {
            edge_plane_list(is, vu1b, NULL, h);
            continue;
        }
        // This test adopts an existing end as the hit vertex instead of making a new one beside
        // it. It compares squares, so no root is needed: with a tolerance of 0.005, an end 0.004
        // off the line gives 0.000016 against 0.000025 and is taken.
        if (!h->hit_v && kn_distsq_line3_pnt3(is->pt, is->dir, vu1a->v_p->vg_p->coord) <=
                             tol->dist_sq) {
            h->hit_v = vu1a->v_p;
            edge_plane_list(is, vu1a, vu1b, h);
            continue;
        }
        if (!h->hit_v && kn_distsq_line3_pnt3(is->pt, is->dir, vu1b->v_p->vg_p->coord) <=
                             tol->dist_sq) {
            h->hit_v = vu1b->v_p;
            edge_plane_list(is, vu1b, NULL, h);
            continue;
        }
        point_t a2, b2;
        nmg_get_2d_vertex(a2, vu1a->v_p, is, &F->l.magic);
        nmg_get_2d_vertex(b2, vu1b->v_p, is, &F->l.magic);
        fastf_t d = 0.0;
        // Reached when neither end was matched above. The hit is now placed along the edge in the
        // face's frame: at an end, strictly inside, or elsewhere, and in the last case the edge is
        // left alone.
        int st = kn_isect_pnt2_lseg2(&d, a2, b2, h->hit2d, tol);
        if (st == KN_PNT_ISECT_AT_A || st == KN_PNT_ISECT_AT_B) {
            struct vertexuse *at = st == KN_PNT_ISECT_AT_A ? vu1a : vu1b;
            // Two different vertices claim the same spot, so they are fused. The fusion can change
            // the geometries and vertices that the caller's table and h refer to, so the walk
            // stops here and the caller tabulates again.
            if (h->hit_v && h->hit_v != at->v_p) {
                nmg_repair_v_near_v(h->hit_v, at->v_p, is->on_eg, eg, 1, tol);
                return EDGE_PLANE_WALK_REPAIRS;
            }
            h->hit_v = at->v_p;
            edge_plane_list(is, at, st == KN_PNT_ISECT_AT_A ? vu1b : NULL, h);
            continue;
        }
        if (st != KN_PNT_ISECT_INSIDE)
            continue;
        int made = 0;
        if (!h->hit_v) {
            // The whole model is searched, not just this face, so that a vertex already at the
            // crossing is reused. Finding one of the edge's own ends contradicts the test that put
            // the hit strictly inside, and splitting there would give an edge of no length.
            h->hit_v = isect_find_pnt(nmg_find_model(&F->l.magic), h->hit3d, tol);
            if (h->hit_v == vu1a->v_p || h->hit_v == vu1b->v_p)
                ku_bomb("About to make 0-length edge!\n");
            // Set only when no vertex exists at the hit. The breaker is then given null, and the
            // vertex it makes still needs its coordinates and its registration below.
            made = h->hit_v == NULL;
        }
        // The edge is cut in two at the hit, with the new edgeuse starting at the hit vertex.
        // Example: an edge from 0 to 10 hit at 4 leaves e as 0 to 4 and neu as 4 to 10. Adding neu
        // to EF lets this walk and later passes see the second piece.
        struct edgeuse *neu = nmg_ebreaker(h->hit_v, e, tol);
        ku_ptbl_ins(EF, neu);
        if (made) {
            h->hit_v = neu->vu_p->v_p;
            nmg_vertex_gv(h->hit_v, h->hit3d);
            isect_new_vertex(h->hit_v);
            if (nmg_debug & ISECT_DEBUG_TRACE)
                ku_log("\tmaking new vertex vu=%p hit_v=%p\n", (void *)neu->vu_p,
                       (void *)h->hit_v);
            // The line's own edges must also be broken at the new vertex, otherwise an edge on
            // on_eg would run through it without having it as an end.
            nmg_break_eg_on_v(is->on_eg, h->hit_v, tol);
        } else if (neu->vu_p->v_p != h->hit_v) {
            ku_bomb("hit_v changed?\n");
        }
        nmg_enlist_vu(is, neu->vu_p, NULL, h->dist);
        // The increment brings k back to 0, so the table is walked again with hit_v known. Pieces
        // already split now end at hit_v and take the early branches, so they are not split again,
        // though their uses are handed to the enlisting call once more.
        k = -1;
    }
    return EDGE_PLANE_WALK_DONE;
}

/* Where on_eg meets eg, or 0 when it does not matter here. */
static int edge_plane_find_hit(struct nmg_inter_struct *is, struct faceuse *F, struct faceuse *G,
                               struct edge_g_lseg *eg, const struct ku_ptbl *EG, int status,
                               const fastf_t dist[2], struct edge_plane_hit *h,
                               struct ku_list *vlfree)
{
    const struct kn_tol *tol = &is->tol;
    // A vertex already shared by the two line geometries takes precedence over the computed
    // crossing, so rounding in the 2-D solution cannot produce a second vertex next to it.
    h->hit_v = nmg_common_v_2eg(eg, is->on_eg, tol);
    if (h->hit_v) {
        const fastf_t *p = h->hit_v->vg_p->coord;
        if (nmg_debug & ISECT_DEBUG_TRACE) {
            edge_plane_plot_topo(is, eg, h->hit_v);
            ku_log("\tTopology intersection.  hit_v=%p (%g, %g, %g)\n", (void *)h->hit_v, p[0],
                   p[1], p[2]);
        }
        // A shared vertex is dropped here only when it lies outside both boxes, or outside F's box
        // when there is no G. The computed crossing further down is held to F's box alone.
        if (edge_plane_outside_box(F, p) && (!G || edge_plane_outside_box(G, p)))
            return 0;
        if (!edge_plane_on_plane(F, p, tol->dist, 1) || !edge_plane_on_plane(G, p, tol->dist, 1))
            return 0;
        if (!edge_plane_not_out(F, NULL, p, vlfree, tol) ||
            !edge_plane_not_out(G, EG, p, vlfree, tol))
            return 0;
        KN_VMOVE(h->hit3d, p);
        nmg_get_2d_vertex(h->hit2d, h->hit_v, is, &F->l.magic);
        /* parallel 2-D lines leave no parameter: the cutter places it */
        h->dist = status == KN_LINES2_CROSS ? dist[0] : NMG_INTER_NO_DIST;
        return 1;
    }
    // With no shared vertex, a negative status means the 2-D lines gave no crossing, and dist[0]
    // must not be used as a position.
    if (status < 0)
        return 0;
    // dist[0] is a parameter along the line of intersection, not along eg. Example: is->pt
    // (2,0,0), is->dir (1,0,0) and dist[0] 3 give the hit (5,0,0); the 2-D point below is formed
    // from the same 3.
    KN_VJOIN1(h->hit3d, is->pt, dist[0], is->dir);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("\t2 lines intersect at (%g, %g, %g)\n", h->hit3d[0], h->hit3d[1], h->hit3d[2]);
    if (edge_plane_outside_box(F, h->hit3d) || !edge_plane_not_out(F, NULL, h->hit3d, vlfree, tol) ||
        !edge_plane_not_out(G, EG, h->hit3d, vlfree, tol))
        return 0;
    KN_VJOIN1(h->hit2d, is->pt2d, dist[0], is->dir2d);
    // The third coordinate is cleared so that it cannot carry a leftover offset from the projected
    // line into the planar tests.
    h->hit2d[2] = 0.0;
    h->dist = dist[0];
    return 1;
}

/* One line geometry of F against on_eg; REPAIRS when the walk must
 * restart. */
static int edge_plane_one_eg(struct nmg_inter_struct *is, struct faceuse *F, struct faceuse *G,
                             struct edge_g_lseg *eg, struct ku_ptbl *EF, struct ku_ptbl *EG,
                             struct ku_list *vlfree)
{
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("\tChecking eg=%p\n", (void *)eg);
    // The line cannot be crossed with itself. Edges already on it have no single hit point, so
    // their ends are enlisted one by one instead.
    if (eg == is->on_eg) {
        edge_plane_enlist_on_line(is, F, G, EF, EG, vlfree);
        return EDGE_PLANE_WALK_DONE;
    }
    point_t eg_pt2d;
    vect_t eg_dir2d;
    edge_plane_project(is, eg->e_pt, eg->e_dir, eg_pt2d, eg_dir2d);
    fastf_t dist[2] = { -INFINITY, -INFINITY };
    int status = kn_isect_line2_line2(dist, is->pt2d, is->dir2d, eg_pt2d, eg_dir2d, &is->tol);
    int colinear = status == KN_LINES2_COLLINEAR;
    // A second opinion in 3-D, asked only when the 2-D test did not report collinear lines. Nearly
    // coincident lines must not go on to the crossing code, where their meeting point would be ill
    // defined.
    if (!colinear && kn_2line3_colinear(is->on_eg->e_pt, is->on_eg->e_dir, eg->e_pt, eg->e_dir,
                                        EDGE_PLANE_COLINEAR_RANGE, &is->tol))
        colinear = 1;
    if (colinear) {
        if (status == KN_LINES2_COLLINEAR)
            ku_log("nmg_isect_line2_face2pNEW() edge_g not shared, geometry says lines are "
                   "collinear.\n");
        nmg_pr_eg(&eg->l.magic, "");
        nmg_pr_eg(&is->on_eg->l.magic, "");
        ku_log("nmg_isect_line2_face2pNEW() eg1 collinear to on_eg?\n");
        ku_log("fusing eg1 with on_eg, handling as collinear\n");
        // The join must come before the enlisting, which selects edges by their pointer to on_eg.
        // eg must not be used after this call.
        nmg_jeg(is->on_eg, eg);
        edge_plane_enlist_on_line(is, F, G, EF, EG, vlfree);
        return EDGE_PLANE_WALK_DONE;
    }
    struct edge_plane_hit h;
    if (!edge_plane_find_hit(is, F, G, eg, EG, status, dist, &h, vlfree))
        return EDGE_PLANE_WALK_DONE;
    return edge_plane_walk(is, F, eg, EF, &h);
}

/* F's vertex loops lying on the line break the edges along it. */
static void edge_plane_vertex_loops(struct nmg_inter_struct *is, struct faceuse *F,
                                    struct ku_ptbl *EF, struct ku_ptbl *EG)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &F->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_VERTEXUSE_MAGIC)
            continue;
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        struct vertex *v = vu->v_p;
        // Only loops made of a single vertex get this far, and those farther from the line than
        // the tolerance have no part in the cut.
        if (kn_distsq_line3_pnt3(is->pt, is->dir, v->vg_p->coord) > is->tol.dist_sq)
            continue;
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("\tself-loop vu=%p lies on line of intersection\n", (void *)vu);
        nmg_break_eg_on_v(is->on_eg, v, &is->tol);
        nmg_enlist_vu(is, vu, NULL, NMG_INTER_NO_DIST);
        struct ku_ptbl *lists[2] = { EF, EG };
        // Both faces' edges on the line are broken at the vertex, so the two sides stay divided at
        // the same places. Each table's end is read again on every turn, so pieces appended here
        // are examined too.
        for (int w = 0; w < 2; w++)
            for (int64_t i = 0; i < lists[w]->end; i++) {
                struct edgeuse *e = (struct edgeuse *)lists[w]->buffer[i];
                if (e->g.lseg_p != is->on_eg)
                    continue;
                struct edgeuse *neu = nmg_break_eu_on_v(e, v, F, is);
                // Null means the edge was not split at v, so there is nothing to add to the table
                // or to enlist.
                if (!neu)
                    continue;
                ku_ptbl_ins(lists[w], neu);
                nmg_enlist_vu(is, neu->vu_p, NULL, NMG_INTER_NO_DIST);
            }
    }
}

// Crosses the line with the edges of the face passed as fu1, which need not be is->fu1: the caller
// runs it once for each face with the arguments swapped. fu2 may be null when the other side is a
// wire, and its edges then come from eu2_list. Both tables must be complete on entry and are
// extended as edges split.
void nmg_isect_line2_face2pNEW(struct nmg_inter_struct *is, struct faceuse *fu1,
                               struct faceuse *fu2, struct ku_ptbl *eu1_list,
                               struct ku_ptbl *eu2_list, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_EDGE_G_LSEG(is->on_eg);
    KU_CK_PTBL(eu1_list);
    KU_CK_PTBL(eu2_list);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_line2_face2pNEW(, fu1=%p, fu2=%p) on_eg=%p\n", (void *)fu1, (void *)fu2,
               (void *)is->on_eg);
    // The frame belongs to the face being walked, so it is set up first and the line is projected
    // into it afterwards. A 2-D line left from the other face's pass would be in the wrong frame.
    nmg_isect2d_prep(is, &fu1->l.magic);
    edge_plane_project(is, is->pt, is->dir, is->pt2d, is->dir2d);
    for (;;) {
        struct ku_ptbl egs;
        // The geometries are tabulated anew on each round because a vertex repair may have changed
        // them. The edge tables and the enlisted uses are kept from the round before.
        nmg_edge_g_tabulate(&egs, &fu1->l.magic, vlfree);
        struct ku_unwind unwind;
        ku_unwind_push(&unwind, ku_unwind_free_ptbl, &egs);
        int restart = 0;
        for (int64_t i = egs.end - 1; i >= 0 && !restart; i--) {
            struct edge_g_lseg *eg = (struct edge_g_lseg *)egs.buffer[i];
            // The first word of a geometry structure is its magic number, which tells straight
            // line geometry from other kinds before any of its fields are read.
            if (*(const uint32_t *)eg != NMG_EDGE_G_LSEG_MAGIC)
                continue;
            restart = edge_plane_one_eg(is, fu1, fu2, eg, eu1_list, eu2_list, vlfree) ==
                      EDGE_PLANE_WALK_REPAIRS;
        }
        // Held back until a round ends without a repair, so the vertex loops are handled once per
        // call, against edges already broken at their crossings.
        if (!restart)
            edge_plane_vertex_loops(is, fu1, eu1_list, eu2_list);
        // The unwind record is popped before the table is freed, so that a later bomb cannot free
        // it a second time.
        ku_unwind_pop(&unwind);
        ku_ptbl_free(&egs);
        if (!restart)
            return;
    }
}

/* fu2's edge between eu1's two vertices, either way, or null. */
static struct edgeuse *edge_plane_same_edge(const struct edgeuse *eu1, const struct faceuse *fu2)
{
    const struct vertex *a = eu1->vu_p->v_p, *b = isect_end_v(eu1);
    // The search is by direction. If eu1 runs from a to b, the face may hold the edge only as b to
    // a, so the reverse is tried when the first search finds nothing.
    struct edgeuse *eu = nmg_find_eu_in_face(a, b, fu2, NULL, 0);
    return eu ? eu : nmg_find_eu_in_face(b, a, fu2, NULL, 0);
}

/* A distance array of n slots, every one "no distance". */
static fastf_t *edge_plane_mag(size_t n, const char *label)
{
    fastf_t *m = (fastf_t *)nmg_malloc(n * sizeof(fastf_t), label);
    for (size_t i = 0; i < n; i++)
        m[i] = NMG_INTER_NO_DIST;
    return m;
}

/* Both passes over the line and the cut; 1 when the faces were cut. */
static int edge_plane_cut(struct nmg_inter_struct *is, struct edgeuse *eu1, struct faceuse *fu2,
                          struct faceuse *fu1, struct ku_ptbl *eus1, struct ku_ptbl *eus2,
                          struct ku_list *vlfree)
{
    if (nmg_debug & ISECT_DEBUG_VERIFY) {
        if (fu1)
            nmg_fu_touchingloops(fu1);
        nmg_fu_touchingloops(fu2);
        nmg_region_v_unique(is->s1->r_p, vlfree, &is->tol);
        nmg_region_v_unique(is->s2->r_p, vlfree, &is->tol);
    }
    // The tabulator sets up the table it fills, so with a face eus1 must arrive without storage.
    // For a wire the caller has initialised it, and it holds eu1 alone.
    if (fu1)
        nmg_edgeuse_tabulate(eus1, &fu1->l.magic, vlfree);
    else
        ku_ptbl_ins(eus1, eu1);
    nmg_edgeuse_tabulate(eus2, &fu2->l.magic, vlfree);
    // Two slots for each edgeuse, one per end, counted before any splitting: 4 and 6 edgeuses give
    // 20 slots in each array.
    is->mag_len = 2 * (size_t)(eus1->end + eus2->end);
    is->mag1 = edge_plane_mag(is->mag_len, "mag1");
    is->mag2 = edge_plane_mag(is->mag_len, "mag2");
    // fu2's edges are crossed with the line first, then fu1's. The second pass gets the tables as
    // extended by the first. A wire has no face edges to cross, so it needs only the first pass.
    nmg_isect_line2_face2pNEW(is, fu2, fu1, eus2, eus1, vlfree);
    if (fu1)
        nmg_isect_line2_face2pNEW(is, fu1, fu2, eus1, eus2, vlfree);
    if (nmg_debug & ISECT_DEBUG_VULIST) {
        nmg_pr_ptbl_vert_list("l1", is->l1, is->mag1);
        nmg_pr_ptbl_vert_list("l2", is->l2, is->mag2);
    }
    int ret = 0;
    // Cutting needs two faces and at least one enlisted use. With a wire, edges may have been
    // broken above but the result stays 0. The cutter returns the line geometry to go on with,
    // which replaces is->on_eg.
    if ((is->l1->end || is->l2->end) && fu1) {
        is->on_eg = nmg_face_cutjoin(is->l1, is->l2, is->mag1, is->mag2, fu1, fu2, is->pt,
                                     is->dir, is->on_eg, vlfree, &is->tol);
        ret = 1;
    }
    nmg_free(is->mag1, "nmg_isect_edge2p_face2p: mag1");
    nmg_free(is->mag2, "nmg_isect_edge2p_face2p: mag2");
    is->mag1 = is->mag2 = NULL;
    is->mag_len = 0;
    return ret;
}

// Intersects eu1, which lies in fu2's plane, with that face; fu1 is eu1's own face, or null for a
// wire edge. Returns 1 when the faces were handed to the cutter, and 0 when the edge is already
// shared, has one vertex at both ends, misses the face's box or enlisted nothing. Both faces must
// be OT_SAME, or the call bombs.
int nmg_isect_edge2p_face2p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                            struct faceuse *fu2, struct faceuse *fu1, struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_FACEUSE(fu2);
    if (fu2->orientation != OT_SAME)
        ku_bomb("nmg_isect_edge2p_face2p() fu2 not OT_SAME\n");
    if (fu1 && fu1->orientation != OT_SAME)
        ku_bomb("nmg_isect_edge2p_face2p() fu1 not OT_SAME\n");
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p, fu1=%p) START\n", (void *)eu1,
               (void *)fu2, (void *)fu1);
    struct edgeuse *eu2 = edge_plane_same_edge(eu1, fu2);
    if (eu2) {
        // The same two vertices may still be joined by two separate edges. Joining them radially
        // makes both faces use one edge, and no cut is needed after that.
        if (eu2->e_p != eu1->e_p) {
            ku_log("nmg_isect_edge2p_face2p() fusing unshared shared edge\n");
            nmg_radial_join_eu(eu1, eu2, &is->tol);
        }
        if (trace)
            ku_log("nmg_isect_edge2p_face2p() topology is shared\n");
        return 0;
    }
    struct ku_ptbl vl1, vl2, eus1, eus2;
    ku_ptbl_init(&vl1, 64, "vert_list1");
    ku_ptbl_init(&vl2, 64, "vert_list2");
    ku_ptbl_init(&eus1, 64, "eu1_list");
    ku_ptbl_init(&eus2, 64, "eu2_list");
    struct isect_tables held = { { &vl1, &vl2, &eus1, &eus2 } };
    struct ku_unwind unwind;
    // Pushed only after all four tables are initialised, because the unwinder works on the whole
    // set if a bomb goes off during the work below.
    ku_unwind_push(&unwind, isect_unwind_tables, &held);
    is->on_eg = eu1->g.lseg_p;
    is->l1 = &vl1;
    is->l2 = &vl2;
    // The shell is found from the edgeuse and not from fu1, which is null for a wire.
    is->s1 = nmg_find_s_of_eu(eu1);
    is->s2 = fu2->s_p;
    is->fu1 = fu1;
    is->fu2 = fu2;
    if (fu1 && (nmg_debug & ISECT_DEBUG_PLOT) && (nmg_debug & ISECT_DEBUG_PLOTANY))
        nmg_pl_2fu("Iface%d.plot3", fu1, fu2, 0, vlfree);
    int ret = 0;
    // An edge that starts and ends at the same vertex gives no usable direction, so it is turned
    // away before the ray is built.
    if (eu1->vu_p->v_p == isect_end_v(eu1)) {
        ku_log("nmg_isect_edge2p_face2p(eu1=%p) skipping 0-len edge (topology)\n", (void *)eu1);
    } else if (nmg_isect_construct_nice_ray(is, fu2) == 0) {
        /* the tables are re-made by the tabulators */
        ku_ptbl_free(&eus1);
        ku_ptbl_free(&eus2);
        // A wire has no face to tabulate, so eus1 has to be a live, empty table before eu1 is
        // inserted into it.
        if (fu1 == NULL)
            ku_ptbl_init(&eus1, 64, "eu1_list");
        ret = edge_plane_cut(is, eu1, fu2, fu1, &eus1, &eus2, vlfree);
    }
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&vl1);
    ku_ptbl_free(&vl2);
    ku_ptbl_free(&eus1);
    ku_ptbl_free(&eus2);
    // l1 and l2 point at tables local to this call, so they are cleared before those go out of
    // scope.
    is->l1 = is->l2 = NULL;
    if (trace)
        ku_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p) ret=%d\n", (void *)eu1, (void *)fu2, ret);
    return ret;
}
