/*
 * isect_near_v.cpp: the vertex two line geometries share through their
 * edges, the repair that fuses two close vertices standing for one
 * intersection point, and breaking every edge on a line at a vertex.
 *
 * Invariant: these change topology in place and keep no state; after a
 * repair, tables of edges taken before it may hold killed records.
 */
#include <math.h>
#include <stddef.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "unit_internal.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_pr.h"

// Finds the single vertex where two edge lines meet, and splits the edges of a line at a given
// vertex. The search walks the uses of the first line's edges and tests both ends of each for a
// use on the second line, carrying the vertex found so far from call to call. When a second,
// different vertex turns up, the repair joins it into the first if the two are close, then kills
// the edges that have shrunk to zero length. The join alters use lists, so a walk over the uses of
// a joined vertex has to stop there.
#define NEAR_V_DEBUG_TRACE 0x20U

/* The edgeuse holding a geometry use-list link. */
static struct edgeuse *near_v_eu_of_l2(struct ku_list *l2)
{
    // The link sits inside the edgeuse rather than at its start, so the offset of l2 is taken off
    // to reach the record.
    return (struct edgeuse *)((char *)l2 - offsetof(struct edgeuse, l2));
}

struct vertex *nmg_common_v_2eg(struct edge_g_lseg *eg1, struct edge_g_lseg *eg2,
                                const struct kn_tol *tol)
{
    NMG_CK_EDGE_G_LSEG(eg1);
    NMG_CK_EDGE_G_LSEG(eg2);
    // One line against itself would make every vertex on it a shared one, so there is no single
    // answer to return.
    if (eg1 == eg2)
        ku_bomb("nmg_common_v_2eg() eg1 and eg2 are collinear\n");
    struct vertex *hit_v = NULL;
    for (struct ku_list *l = eg1->eu_hd2.forw; l != &eg1->eu_hd2; l = l->forw) {
        // The link's own magic is checked before stepping back from it, because a foreign link
        // would give a pointer into unrelated memory.
        KU_CK_MAGIC(l, NMG_EDGEUSE2_MAGIC, "edgeuse2 [midway into edgeuse]");
        struct edgeuse *eu = near_v_eu_of_l2(l);
        NMG_CK_EDGEUSE(eu);
        if (eu->g.lseg_p != eg1)
            ku_bomb("nmg_common_v_2eg() eu disavows eg\n");
        // Both ends are tried with the same running hit_v, so a vertex found at one end is
        // compared with whatever the next calls find.
        hit_v = nmg_search_v_eg(eu, 0, eg1, eg2, hit_v, tol);
        hit_v = nmg_search_v_eg(eu, 1, eg1, eg2, hit_v, tol);
    }
    if (nmg_debug & NEAR_V_DEBUG_TRACE)
        ku_log("nmg_common_v_2eg(eg1=%p, eg2=%p) hit_v=%p\n", (void *)eg1, (void *)eg2,
               (void *)hit_v);
    return hit_v;
}

/* The vertex at eu's end: the next use's in a loop, which must be the
 * mate's. */
static struct vertex *near_v_end(const struct edgeuse *eu)
{
    const struct vertex *mv = eu->eumate_p->vu_p->v_p;
    // A wire edge has no loop to follow, so its far end comes from the mate alone.
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return (struct vertex *)mv;
    const struct ku_list *n = eu->l.forw;
    // The list is circular through its head, which is not an edgeuse; stepping over it makes the
    // first use follow the last.
    if (n == &eu->up.lu_p->down_hd)
        n = n->forw;
    struct vertex *v = ((const struct edgeuse *)n)->vu_p->v_p;
    if (v != mv)
        ku_bomb("nmg_search_v_eg() next vu not mate's vu?\n");
    return v;
}

static void near_v_pr_pt(const char *h, const struct vertex *v)
{
    const fastf_t *p = v->vg_p->coord;
    ku_log("%s (%g, %g, %g)\n", h, p[0], p[1], p[2]);
}

struct vertex *nmg_search_v_eg(const struct edgeuse *eu, int second, struct edge_g_lseg *eg1,
                               struct edge_g_lseg *eg2, struct vertex *hit_v,
                               const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE_G_LSEG(eg1);
    NMG_CK_EDGE_G_LSEG(eg2);
    struct vertex *v = second ? near_v_end(eu) : eu->vu_p->v_p;
    if (eu->g.lseg_p != eg1)
        ku_bomb("nmg_search_v_eg() eu not on eg1\n");
    // Squared values are compared, so no root is needed: with a tolerance of 0.005 and dist_sq of
    // 0.000025, a vertex 0.004 off the line gives 0.000016 and passes.
    if (kn_distsq_line3_pnt3(eg1->e_pt, eg1->e_dir, v->vg_p->coord) > tol->dist_sq) {
        near_v_pr_pt("v", v);
        nmg_pr_eu_brief(eu, "");
        nmg_pr_eg(&eg1->l.magic, "");
        ku_bomb("nmg_search_v_eg() eu vertex not on eg line\n");
    }
    // The two marks need not come from the same use: v qualifies once some edge on eg1 and some
    // edge on eg2 both start at it.
    const struct edgeuse *seen1 = NULL, *seen2 = NULL;
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *e = vu->up.eu_p;
        if (e->g.lseg_p == eg1)
            seen1 = e;
        if (e->g.lseg_p == eg2)
            seen2 = e;
        if (!seen1 || !seen2)
            continue;
        if (nmg_debug & NEAR_V_DEBUG_TRACE)
            ku_log(" seen1=%p, seen2=%p, hit_v=%p, v=%p\n", (const void *)seen1,
                   (const void *)seen2, (void *)hit_v, (void *)v);
        if (!hit_v) {
            hit_v = v;
        } else if (hit_v != v) {
            ku_log("ERROR seen1=%p, seen2=%p, hit_v=%p != v=%p\n", (const void *)seen1,
                   (const void *)seen2, (void *)hit_v, (void *)v);
            // Called with bomb as 0, so a pair too far apart comes back as null and the message
            // here names the search as the place of failure.
            if (!nmg_repair_v_near_v(hit_v, v, eg1, eg2, 0, tol))
                ku_bomb("nmg_search_v_eg() two different vertices for intersect point?\n");
        }
        // One match settles v, and after a repair the uses of v have been joined to hit_v, so the
        // walk must not go on.
        break;
    }
    if (nmg_debug & NEAR_V_DEBUG_TRACE)
        ku_log("nmg_search_v_eg(eu=%p, %d, eg1=%p, eg2=%p) ret=%p\n", (const void *)eu, second,
               (void *)eg1, (void *)eg2, (void *)hit_v);
    return hit_v;
}

static fastf_t near_v_dist(const point_t a, const point_t b)
{
    vect_t d;
    KN_VSUB2(d, a, b);
    return sqrt(KN_MAGSQ(d));
}

/* The diagnostics of two lines and the two points. */
static void near_v_pr_lines(const struct vertex *hit_v, const struct vertex *v,
                            const struct edge_g_lseg *eg1, const struct edge_g_lseg *eg2,
                            const struct kn_tol *tol)
{
    if (kn_2line3_colinear(eg1->e_pt, eg1->e_dir, eg2->e_pt, eg2->e_dir, 100000.0, tol))
        ku_bomb("ERROR: nmg_repair_v_near_v() eg1 and eg2 are collinear!\n");
    // Each vertex is measured against each line, which shows in the log which of the two strays
    // from which line.
    const fastf_t *vp = v->vg_p->coord, *hp = hit_v->vg_p->coord;
    ku_log("eg1: line/ vu dist=%g, hit dist=%g\n", kn_dist_line3_pnt3(eg1->e_pt, eg1->e_dir, vp),
           kn_dist_line3_pnt3(eg1->e_pt, eg1->e_dir, hp));
    ku_log("eg2: line/ vu dist=%g, hit dist=%g\n", kn_dist_line3_pnt3(eg2->e_pt, eg2->e_dir, vp),
           kn_dist_line3_pnt3(eg2->e_pt, eg2->e_dir, hp));
    nmg_pr_eg(&eg1->l.magic, "");
    nmg_pr_eg(&eg2->l.magic, "");
}

struct vertex *nmg_repair_v_near_v(struct vertex *hit_v, struct vertex *v,
                                   const struct edge_g_lseg *eg1, const struct edge_g_lseg *eg2,
                                   int bomb, const struct kn_tol *tol)
{
    NMG_CK_VERTEX(hit_v);
    NMG_CK_VERTEX(v);
    KN_CK_TOL(tol);
    ku_log("nmg_repair_v_near_v(hit_v=%p, v=%p)\n", (void *)hit_v, (void *)v);
    near_v_pr_pt("v ", v);
    near_v_pr_pt("hit", hit_v);
    fastf_t d = near_v_dist(v->vg_p->coord, hit_v->vg_p->coord);
    ku_log("dist v-hit=%g, equal=%d\n", d,
           kn_pnt3_pnt3_equal(v->vg_p->coord, hit_v->vg_p->coord, tol));
    // The lines serve only the diagnostics and the collinearity check; a caller without them
    // passes eg1 as null, and eg2 is then not looked at.
    if (eg1) {
        NMG_CK_EDGE_G_LSEG(eg1);
        NMG_CK_EDGE_G_LSEG(eg2);
        near_v_pr_lines(hit_v, v, eg1, eg2, tol);
    }
    // The limit is ten times the tolerance, so points that do not count as equal can still be
    // fused: with 0.005, a gap of 0.03 is fused and one of 0.05 or more is refused.
    if (d >= 10.0 * tol->dist) {
        if (bomb)
            ku_bomb("nmg_repair_v_near_v() separation is too great to repair.\n");
        ku_log("nmg_repair_v_near_v(v=%p) ret=%p\n", (void *)v, (void *)NULL);
        return NULL;
    }
    ku_log("NOTICE: The intersection of two lines has resulted in 2 different intersect points\n");
    ku_log(" Since the two points are 'close', they are being fused.\n");
    // The lookup has to come before the join, while hit_v and v are still two vertices; an edge
    // between them is about to get the same vertex at both ends.
    struct edgeuse *eu0 = nmg_findeu(hit_v, v, NULL, NULL, 0);
    if (eu0)
        ku_log("DANGER: a 0-length edge is being created eu0=%p\n", (void *)eu0);
    // The survivor is hit_v: it takes over v, is cleared of zero-length edges and is returned, so
    // callers must go on with it and not with v.
    nmg_jv(hit_v, v);
    nmg_k0eu(hit_v);
    ku_log("nmg_repair_v_near_v(v=%p) ret=%p\n", (void *)v, (void *)hit_v);
    return hit_v;
}

/* An edgeuse of zero length at v, or null. */
static struct edgeuse *near_v_find_0eu(const struct vertex *v)
{
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu = vu->up.eu_p;
        // Zero length means the same vertex record at both ends; coordinates are not compared.
        if (eu->eumate_p->vu_p->v_p == v)
            return eu;
    }
    return NULL;
}

void nmg_k0eu(struct vertex *v)
{
    NMG_CK_VERTEX(v);
    struct edgeuse *eu;
    // The search starts afresh after each kill, because killing an edge changes the very use list
    // being walked.
    while ((eu = near_v_find_0eu(v)) != NULL) {
        ku_log("nmg_k0eu(v=%p) killing 0-len eu=%p, mate=%p\n", (void *)v, (void *)eu,
               (void *)eu->eumate_p);
        nmg_pr_eu_brief(eu, "\t");
        nmg_pr_eu_brief(eu->eumate_p, "\t");
        if (nmg_keu(eu))
            ku_log("nmg_k0eu() WARNING: parent now has no edgeuses\n");
    }
}

void nmg_break_eg_on_v(const struct edge_g_lseg *eg, struct vertex *v, const struct kn_tol *tol)
{
    NMG_CK_EDGE_G_LSEG(eg);
    NMG_CK_VERTEX(v);
    KN_CK_TOL(tol);
    vect_t d;
    KN_VMOVE(d, eg->e_dir);
    // With a unit direction the parameters below are true distances along the line and can be
    // compared with tol->dist. For a line from (1,0,0) along (2,0,0), a vertex at (5,0,0) gets t_v
    // = 4.
    voziva_unitize(d);
    vect_t rel;
    KN_VSUB2(rel, v->vg_p->coord, eg->e_pt);
    fastf_t t_v = KN_VDOT(rel, d);
    struct ku_ptbl eus;
    // The table is taken before any break, so edges that the breaks add to this line are not
    // visited.
    nmg_edgeuse_with_eg_tabulate(&eus, &eg->l.magic);
    for (int64_t i = eus.end - 1; i >= 0; i--) {
        struct edgeuse *eu = (struct edgeuse *)eus.buffer[i];
        NMG_CK_EDGEUSE(eu);
        if (eu->g.lseg_p != eg)
            ku_bomb("nmg_break_eg_on_v() eu disowns eg\n");
        struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
        // An edge that already ends at v needs no break; this includes edges whose end was joined
        // to v earlier in the loop.
        if (v == va || v == vb)
            continue;
        // An end that coincides with v but is another vertex is joined instead of split. In both
        // joins v comes first and is kept, as the rest of the loop still uses it.
        if (kn_pnt3_pnt3_equal(v->vg_p->coord, va->vg_p->coord, tol)) {
            nmg_jv(v, va);
            continue;
        }
        if (kn_pnt3_pnt3_equal(v->vg_p->coord, vb->vg_p->coord, tol)) {
            nmg_jv(v, vb);
            continue;
        }
        KN_VSUB2(rel, va->vg_p->coord, eg->e_pt);
        fastf_t t_a = KN_VDOT(rel, d);
        KN_VSUB2(rel, vb->vg_p->coord, eg->e_pt);
        fastf_t t_b = KN_VDOT(rel, d);
        // Guards against splitting off a piece shorter than the tolerance: with t_a = 0, t_b = 10
        // and a tolerance of 0.005, t_v = 0.003 is passed over while t_v = 4 goes on to the break.
        if (fabs(t_a - t_v) < tol->dist || fabs(t_b - t_v) < tol->dist)
            continue;
        if (!kn_between(t_a, t_v, t_b, tol))
            continue;
        struct edgeuse *neu = nmg_ebreaker(v, eu, tol);
        if (nmg_debug & NEAR_V_DEBUG_TRACE)
            ku_log("nmg_break_eg_on_v(eg=%p, v=%p) new_eu=%p\n", (const void *)eg, (void *)v,
                   (void *)neu);
    }
    ku_ptbl_free(&eus);
}
