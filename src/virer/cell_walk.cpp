/*
 * cell_walk.cpp: stepping a ray from one leaf cell of the space partition
 * to the next, and the backing distance for solids with pieces.
 *
 * Invariant: the walk only reads the partition and allocates nothing; the
 * backing distance takes its scratch bit vector from the caller's resource
 * and gives it back.  A cell is returned only when the ray's restarted
 * copy meets its box, so box_start <= box_end for every returned cell and
 * successive cells follow each other along the ray.  The cell found for
 * a point is always the leaf a descent from the root gives; the neighbour
 * links only choose where the descent starts.  A stacked walk returns
 * the leaves that list something in the order the ray meets them, each
 * over the part of the ray inside it (box_start < box_end, but for a ray
 * that touches the model at one point), the empty leaves between them
 * filling the gaps from the walk's start to model_end.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_walk.h"
#include "rt_slab.h"
#include "rt_walk_internal.h"
#include "virer/rt_tree.h"

int rt_walk_skip_everywhere = 1;

/* Push step relative to the boundary distance: 16 units in the last
 * place of a double, enough to leave a boundary that rounding holds the
 * ray on, far too small to pass over a cell (cells are at least one unit
 * wide) at any distance where a tolerance step still counts. */
#define WALK_PUSH_RELATIVE 3.552713678800501e-15 /* 2^-48 */

/* The backing distance is never above this. */
#define WALK_BACK_LIMIT -2.0

/* 1 when p lies outside min..max on an axis, looking only at the side the
 * ray moves towards. */
static int walk_outside(const struct rt_shootray_status *ssp, const point_t p, const point_t min,
                        const point_t max)
{
    int k;

    for (k = 0; k < 3; k++) {
        if (ssp->step_sign[k] <= 0 && p[k] < min[k])
            return 1;
        if (ssp->step_sign[k] >= 0 && p[k] > max[k])
            return 1;
    }
    return 0;
}

/* The leaf below cutp that holds p. */
static const union cutter *walk_descend(const union cutter *cutp, const point_t p)
{
    /* Both sides are read and one is picked without a branch: the side a
     * ray's point takes at a node is close to random, and a mispredicted
     * branch per level cost more than the node read. */
    while (cutp->cut_type == CUT_CUTNODE) {
        const uintptr_t left = (uintptr_t)cutp->cn.cut_left;
        const uintptr_t right = (uintptr_t)cutp->cn.cut_right;
        const uintptr_t take_right = -(uintptr_t)(p[cutp->cn.cut_axis] >= cutp->cn.cut_point);
        cutp = (const union cutter *)((left & ~take_right) | (right & take_right));
    }
    if (cutp->cut_type == CUT_CUTNODE)
        /* fixed texts, to the end of the function */
        ku_bomb("rt_advance_to_next_cell: impossible: cutnote as leaf!");
    if (cutp->cut_type != CUT_BOXNODE)
        ku_bomb("rt_advance_to_next_cell: unknown spt node");
    return cutp;
}

/* 1 when p lies in the leaf's cell as a descent from the root sees it:
 * at or above each cut below it, under each cut above it.  The root's
 * boundary (a null link) bounds nothing. */
static int walk_in_leaf(const struct boxnode *bp, const point_t p)
{
    for (int k = 0; k < 3; k++) {
        if (bp->box_links[2 * k] && !(p[k] >= bp->box_min[k]))
            return 0;
        if (bp->box_links[2 * k + 1] && !(p[k] < bp->box_max[k]))
            return 0;
    }
    return 1;
}

/* The leaf of the partition that holds p, the same leaf a descent from
 * the root gives.  The descent starts next to the last cell when the
 * leaves are linked: through the face p left it by (or at that cell when p
 * has left none), and the leaf reached is taken only when it holds p; a
 * point that left by an edge or corner falls back to the root. */
static const union cutter *walk_find(const struct rt_shootray_status *ssp,
                                     const struct rt_i *rtip, const point_t p)
{
    const union cutter *last = ssp->lastcut;

    if (rtip->rti_cut_linked && ssp->curcut == &rtip->rti_cut_root && last &&
        last != &rtip->rti_infinite_box && last->cut_type == CUT_BOXNODE) {
        const struct boxnode *bp = &last->bn;
        const union cutter *from = last;
        for (int k = 0; k < 3; k++) {
            if (ssp->step_sign[k] > 0 && bp->box_links[2 * k + 1] && p[k] >= bp->box_max[k]) {
                from = bp->box_links[2 * k + 1];
                break;
            }
            if (ssp->step_sign[k] < 0 && bp->box_links[2 * k] && p[k] < bp->box_min[k]) {
                from = bp->box_links[2 * k];
                break;
            }
        }
        const union cutter *leaf = walk_descend(from, p);
        if (walk_in_leaf(&leaf->bn, p))
            return leaf;
    }
    return walk_descend(ssp->curcut, p);
}

/* Trace lines of a point found outside the leaf it descended to. */
static void walk_trace_not_in_cell(const point_t p, const union cutter *cutp)
{
    /* fixed texts, to the end of the function */
    ku_log("rt_advance_to_next_cell(): point not in cell, advancing\n"
           "   pt (%.20e, %.20e, %.20e)\n",
           p[0], p[1], p[2]);
    ku_log("  min (%.20e, %.20e, %.20e)\n", cutp->bn.box_min[0], cutp->bn.box_min[1],
           cutp->bn.box_min[2]);
    ku_log("  max (%.20e, %.20e, %.20e)\n", cutp->bn.box_max[0], cutp->bn.box_max[1],
           cutp->bn.box_max[2]);
    ku_log("pt=(%g, %g, %g)\n", p[0], p[1], p[2]);
    rt_print_cut(cutp, 0);
}

/* The step of one push past box_end.  The boundary distance itself would
 * carry the walk past whole cells; a small step relative to it, never
 * below the distance tolerance, only clears the boundary. */
static double walk_push_delta(double box_end, double tol)
{
    double delta = fabs(box_end) * WALK_PUSH_RELATIVE;

    return delta < tol ? tol : delta;
}

/* Trace lines of a push. */
static void walk_trace_push(const struct rt_shootray_status *ssp, int push, double t,
                            const point_t p)
{
    const struct application *ap = ssp->ap;

    /* fixed texts, to the end of the function */
    ku_log("%d, %d box push odist_corr=%.20e n=%.20e model_end=%.20e\n", ap->a_x, ap->a_y,
           ssp->odist_corr, t, ssp->model_end);
    ku_log("box_start o=%.20e n=%.20e\nbox_end   o=%.20e n=%.20e\n", ssp->obox_start,
           ssp->box_start, ssp->obox_end, ssp->box_end);
    ku_log("Point=(%g, %g, %g)\n", p[0], p[1], p[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Dir", ap->a_ray.r_dir[0], ap->a_ray.r_dir[1],
            ap->a_ray.r_dir[2]);
    if (ssp->lastcut)
        rt_print_cut(ssp->lastcut, 0);
    (void)push;
}

/* The walk has left the model: the next node is the infinite box when it
 * lists anything, else null. */
static const union cutter *walk_after_model(struct rt_shootray_status *ssp, const struct rt_i *rtip)
{
    const union cutter *ibox = &rtip->rti_infinite_box;

    if (ibox->bn.box_count > 0 || ibox->bn.box_piece_count > 0)
        ssp->curcut = ibox;
    else
        ssp->curcut = NULL;
    return ssp->curcut;
}

/* Restore the saved outer walk state; 1 when there was one. */
static int walk_restore_outer(struct rt_shootray_status *ssp)
{
    struct rt_shootray_status *old = ssp->old_status;

    if (!old)
        return 0;
    *ssp = *old;
    ku_free(old, "old rt_shootray_status");
    return 1;
}

/* Enter the new leaf cutp at distance t (point p): 1 when newray meets its
 * box and the walk state now describes it, 0 on a miss. */
static int walk_enter(struct rt_shootray_status *ssp, const union cutter *cutp, double t,
                      const point_t p)
{
    KN_VMOVE(ssp->newray.r_pt, p);
    if (!rt_slab_test(&ssp->newray, ssp->inv_dir, cutp->bn.box_min, cutp->bn.box_max)) {
        /* fixed text */
        ku_log("rt_advance_to_next_cell():  MISSED BOX\nrmin, rmax(%.20e, %.20e) "
               "box(%.20e, %.20e)\n",
               ssp->newray.r_min, ssp->newray.r_max, ssp->box_start, ssp->box_end);
        return 0;
    }
    ssp->dist_corr = t;
    ssp->lastcut = cutp;
    ssp->box_start = t + ssp->newray.r_min;
    ssp->box_end = t + ssp->newray.r_max;
    if (rt_debug & RT_DEBUG_ADVANCE)
        /* fixed text */
        ku_log("rt_advance_to_next_cell() box=(%g, %g)\n", ssp->box_start, ssp->box_end);
    return 1;
}

/* Count a ray the walk cut short. */
static void walk_truncated(struct rt_shootray_status *ssp)
{
    struct resource *resp = ssp->resp ? ssp->resp : ssp->ap->a_resource;

    /* fixed text */
    ku_log("rt_advance_to_next_cell(): INTERNAL ERROR: infinite loop aborted, ray %d, %d "
           "truncated\n",
           ssp->ap->a_x, ssp->ap->a_y);
    if (resp)
        resp->re_rays_truncated++;
}

void rt_walk_stack_start(struct rt_shootray_status *ssp, const union cutter *root)
{
    ssp->walk_stacked = 1;
    ssp->walk_skip = RT_CELL_SKIP_EMPTY;
    ssp->walk_passed = NULL;
    /* Cells of solids met everywhere are passed over from the first cell
     * returned on, whose solids the shooter shoots: a walk from -2 on
     * returns only cells ending there.  A walk from further back (solids
     * with pieces), a ray length (the shooter stops at the first cell
     * reaching it) and the shooter's trace (every cell printed) keep
     * every listed cell. */
    int every = (ssp->ap->a_rt_i->rti_infinite_box.bn.box_walk_skip & RT_CELL_SKIP_EVERYWHERE) &&
                rt_walk_skip_everywhere && ssp->box_start >= WALK_BACK_LIMIT &&
                !(ssp->ap->a_ray_length > 0) && !(rt_debug & RT_DEBUG_SHOOT);
    ssp->walk_skip_after =
        every ? RT_CELL_SKIP_EMPTY | RT_CELL_SKIP_EVERYWHERE : RT_CELL_SKIP_EMPTY;
    ssp->lastcell = root; /* where a folded stack descends from */
    ssp->walk_sp = 1;
    ssp->walk_stack[0].node = root;
    ssp->walk_stack[0].tmin = ssp->box_start;
    ssp->walk_stack[0].tmax = ssp->model_end;
}

/* Keep the far side of a cut for later; a full stack becomes one descent
 * from the root over everything from tmin on (the entries held exactly the
 * rest of the ray, so nothing is lost, only walked down again). */
static int walk_stack_push(struct rt_shootray_status *ssp, int sp, const union cutter *node,
                           double tmin, double tmax)
{
    if (sp >= RT_WALK_STACK_DEPTH) {
        ssp->walk_stack[0].node = ssp->lastcell;
        ssp->walk_stack[0].tmin = tmin;
        ssp->walk_stack[0].tmax = ssp->model_end;
        return 1;
    }
    struct rt_walk_entry *e = &ssp->walk_stack[sp];
    e->node = node;
    e->tmin = tmin;
    e->tmax = tmax;
    return sp + 1;
}

/* The walk state of leaf node over tmin..tmax of the ray. */
static inline void walk_stack_describe(struct rt_shootray_status *ssp, const union cutter *node,
                                       double tmin, double tmax)
{
    const struct xray *rp = &ssp->ap->a_ray;

    ssp->lastcut = node;
    ssp->dist_corr = tmin;
    ssp->box_start = tmin;
    ssp->box_end = tmax;
    KN_VJOIN1(ssp->newray.r_pt, rp->r_pt, tmin, rp->r_dir);
    ssp->newray.r_min = 0;
    ssp->newray.r_max = tmax - tmin;
}

/* Count a leaf of solids met before that the stacked walk passes over as
 * the shooter would have (every entry a duplicate), and remember it for
 * the infinite box's pass (it is the last listed leaf crossed when it
 * lies beyond the last one returned). */
static __attribute__((noinline)) void walk_stack_pass_over(struct rt_shootray_status *ssp,
                                                           const union cutter *node, double tmin,
                                                           double tmax)
{
    if (ssp->resp)
        ssp->resp->re_dup_skips += node->bn.box_count;
    ssp->walk_passed = node;
    ssp->walk_passed_tmin = tmin;
    ssp->walk_passed_tmax = tmax;
}

/* The next leaf of a stacked walk that lists something, with the walk
 * state describing it, or null when the ray has left the tree.  At each
 * cut the ray's part below the node splits at the plane's distance; a
 * side it meets for no length is passed over.  A ray parallel to a cut
 * stays on the side its points take by the descent's >= rule. */
static inline __attribute__((always_inline)) const union cutter *
walk_stack_next(struct rt_shootray_status *ssp)
{
    const struct xray *rp = &ssp->ap->a_ray;
    const int skip = ssp->walk_skip;
    int sp = ssp->walk_sp;

    while (sp > 0) {
        const struct rt_walk_entry *e = &ssp->walk_stack[--sp];
        const union cutter *node = e->node;
        double tmin = e->tmin, tmax = e->tmax;
        while (node->cut_type == CUT_CUTNODE) {
            const int a = node->cn.cut_axis;
            const double cp = node->cn.cut_point;
            const union cutter *lo = node->cn.cut_left, *hi = node->cn.cut_right;
            if (ssp->step_sign[a] == 0) {
                node = rp->r_pt[a] >= cp ? hi : lo;
                continue;
            }
            const double ts = (cp - rp->r_pt[a]) * ssp->inv_dir[a];
            const union cutter *nearp = ssp->step_sign[a] > 0 ? lo : hi;
            const union cutter *farp = ssp->step_sign[a] > 0 ? hi : lo;
            if (ts >= tmax) {
                node = nearp;
            } else if (ts <= tmin) {
                node = farp;
            } else {
                sp = walk_stack_push(ssp, sp, farp, ts, tmax);
                node = nearp;
                tmax = ts;
            }
        }
        if (node->cut_type != CUT_BOXNODE)
            /* fixed text */
            ku_bomb("rt_advance_to_next_cell: unknown spt node");
        if (node->bn.box_walk_skip & skip) {
            if (node->bn.box_walk_skip & RT_CELL_SKIP_EMPTY) {
                if (ssp->resp)
                    ssp->resp->re_empty_cells++;
            } else {
                walk_stack_pass_over(ssp, node, tmin, tmax);
            }
            continue;
        }
        /* From here on the solids every leaf lists have been met. */
        ssp->walk_skip = ssp->walk_skip_after;
        ssp->walk_sp = sp;
        walk_stack_describe(ssp, node, tmin, tmax);
        return node;
    }
    ssp->walk_sp = 0;
    /* The infinite box is shot from the last listed cell the ray crossed,
     * as if a cell passed over had been returned and shot. */
    if (ssp->walk_passed && ssp->walk_passed_tmin > ssp->dist_corr) {
        walk_stack_describe(ssp, ssp->walk_passed, ssp->walk_passed_tmin, ssp->walk_passed_tmax);
        ssp->box_start = ssp->box_end;
    }
    ssp->walk_passed = NULL;
    return NULL;
}

/* rt_advance_to_next_cell past the count of cells requested; stack_done
 * when a stacked walk has just run out of cells. */
static __attribute__((noinline)) const union cutter *walk_advance(struct rt_shootray_status *ssp,
                                                                  int stack_done)
{
    struct application *ap = ssp->ap;
    const struct rt_i *rtip = ap->a_rt_i;
    const double tol = rtip->rti_tol.dist;
    const union cutter *cutp;
    point_t p;
    double t;
    int push;

    if (stack_done) {
        ssp->walk_stacked = 0;
        goto left_model;
    }
    if (ssp->curcut == NULL) /* the walk is over */
        return NULL;
    if (ssp->curcut == &rtip->rti_infinite_box) {
        ssp->curcut = NULL;
        return NULL;
    }
stacked:
    if (ssp->walk_stacked) {
        cutp = walk_stack_next(ssp);
        if (cutp)
            return cutp;
        ssp->walk_stacked = 0;
        goto left_model;
    }

restart:
    t = ssp->box_start;
    push = 0;

step:
    if (ssp->curcut->cut_type != CUT_CUTNODE && ssp->curcut->cut_type != CUT_BOXNODE)
        /* fixed text */
        ku_bomb("rt_advance_to_next_cell: unknown high-level cutnode");
    t += tol;
    KN_VJOIN1(p, ap->a_ray.r_pt, t, ap->a_ray.r_dir);
    if (walk_outside(ssp, p, ssp->walk_min, ssp->walk_max))
        goto left_model;
    if (rt_debug & RT_DEBUG_ADVANCE)
        /* fixed text */
        ku_log("rt_advance_to_next_cell() dist_corr=%g, pt=(%g, %g, %g)\n", t, p[0], p[1], p[2]);

    cutp = walk_find(ssp, rtip, p);
    if ((rt_debug & RT_DEBUG_ADVANCE) && walk_outside(ssp, p, cutp->bn.box_min, cutp->bn.box_max)) {
        walk_trace_not_in_cell(p, cutp);
        t += tol;
        goto step;
    }
    if (cutp != ssp->lastcut) {
        if (push > 0 && (rt_debug & RT_DEBUG_ADVANCE))
            /* fixed text */
            ku_log("%d, %d Escaped %d. dist_corr=%g, box_start=%g, box_end=%g\n", ap->a_x, ap->a_y,
                   push, t, ssp->box_start, ssp->box_end);
        push = 0;
        if (rt_debug & RT_DEBUG_ADVANCE)
            /* fixed text */
            ku_log("rt_advance_to_next_cell()=%p lastcut=%p\n", (const void *)cutp,
                   (const void *)ssp->lastcut);
        if (walk_enter(ssp, cutp, t, p))
            return cutp;
    }

    /* Stalled in the last cell, or its box was missed: push forward. */
    if (rt_debug & RT_DEBUG_ADVANCE)
        walk_trace_push(ssp, push, t, p);
    {
        double delta = walk_push_delta(ssp->box_end, tol);
        if (rt_debug & RT_DEBUG_ADVANCE)
            /* fixed text */
            ku_log("push%d: was=%.20e, now=%.20e\n\n", push, ssp->box_end, ssp->box_end + delta);
        ssp->box_start = ssp->box_end + delta;
        ssp->box_end = ssp->box_start + delta;
    }
    if (++push >= RT_WALK_MAX_PUSHES) {
        walk_truncated(ssp);
        goto left_model;
    }
    t = ssp->box_start;
    if (t > ssp->model_end)
        goto left_model;
    t += tol;
    goto step;

left_model:
    if (walk_restore_outer(ssp)) {
        if (ssp->walk_stacked)
            goto stacked;
        goto restart;
    }
    return walk_after_model(ssp, rtip);
}

const union cutter *rt_advance_to_next_cell(struct rt_shootray_status *ssp)
{
    const union cutter *cur = ssp->curcut;

    ssp->box_num++;
    /* Most requests are the next listed cell of a stacked walk: that path
     * takes none of the point walk's set-up. */
    if (ssp->walk_stacked && cur && cur != &ssp->ap->a_rt_i->rti_infinite_box) {
        const union cutter *cutp = walk_stack_next(ssp);
        return cutp ? cutp : walk_advance(ssp, 1);
    }
    return walk_advance(ssp, 0);
}

double rt_backing_distance(struct rt_shootray_status *ssp, struct ku_bitv *solidbits)
{
    struct application *ap = ssp->ap;
    struct resource *resp = ssp->resp;
    const struct rt_i *rtip = ap->a_rt_i;
    struct ku_bitv *seen = rt_take_solid_bitv(rtip->nsolids, resp);
    struct xray ray = ap->a_ray;
    double result = WALK_BACK_LIMIT, c = 0.0, prev = -1.0;
    point_t p;

    KN_VMOVE(p, ray.r_pt);
    while (ap->a_ray.r_max >= 0 && c <= ap->a_ray.r_max && !KN_ZERO(c - prev)) {
        const union cutter *cutp = walk_descend(&rtip->rti_cut_root, p);
        double next;
        uint64_t i;

        if (!rt_slab_test(&ray, ssp->inv_dir, cutp->bn.box_min, cutp->bn.box_max))
            break;
        next = ray.r_max + rtip->rti_tol.dist;
        /* A leaf left behind the current distance would send the walk
         * back and forth between two cells. */
        if (!(next > c))
            break;
        for (i = 0; i < cutp->bn.box_piece_count; i++) {
            struct soltab *stp = cutp->bn.box_piecelists[i].stp;
            if (KU_BITV_TEST(seen, stp->st_bit))
                continue;
            KU_BITV_SET(seen, stp->st_bit);
            if (rt_slab_test(&ray, ssp->inv_dir, stp->st_min, stp->st_max) &&
                ray.r_min < WALK_BACK_LIMIT) {
                KU_BITV_SET(solidbits, stp->st_bit);
                if (ray.r_min < result)
                    result = ray.r_min;
            }
        }
        KN_VJOIN1(p, ap->a_ray.r_pt, next, ap->a_ray.r_dir);
        prev = c;
        c = next;
    }
    if (resp)
        ku_list_append(&resp->re_solid_bitv, &seen->l);
    else
        ku_bitv_free(seen);
    return result;
}
