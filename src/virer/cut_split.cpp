/*
 * cut_split.cpp: choosing and making the cuts of the space partition: the
 * cut position nearest a cell's middle, the filling of the two new cells,
 * the recursive cutting of crowded cells and the split that cuts the empty
 * part off mostly empty cells.  Cells the count limit would leave whole are
 * still cut where the cut lowers what a ray through the cell is expected to
 * cost.
 *
 * Invariant: a split keeps in each new cell every solid and piece of the
 * old cell that may meet it (touching counts), so no entry is ever lost;
 * a split that separates nothing is refused unless forced.  A cell's cut
 * depends only on its own contents and depth.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cut_private.h"

static const char cut_axis_letter[3] = { 'X', 'Y', 'Z' };

/* Name of a solid for trace lines. */
static const char *cut_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

void rt_ct_assess_start(struct cut_assess *as, double left, double right)
{
    as->middle = (left + right) * 0.5;
    as->where = left;
    as->offcenter = as->middle - left;
    as->lowest = 1e73;
    as->highest = -1e73;
    as->found = 0;
}

void rt_ct_assess_merge(struct cut_assess *as, const struct cut_assess *part)
{
    if (part->lowest < as->lowest)
        as->lowest = part->lowest;
    if (part->highest > as->highest)
        as->highest = part->highest;
    if (!part->found)
        return;
    if (!as->found || part->offcenter < as->offcenter ||
        (part->offcenter == as->offcenter && part->where < as->where)) {
        as->offcenter = part->offcenter;
        as->where = part->where;
        as->found = 1;
    }
}

int rt_ct_assess_finish(struct cut_assess *as, double left, double right, double *where,
                        double *offcenter)
{
    if (as->where < as->lowest || as->where > as->highest) {
        as->where = (as->lowest + as->highest) * 0.5;
        as->offcenter = fabs(as->where - as->middle);
    }
    if (as->where <= left || as->where >= right)
        return 0;
    if (as->where - left <= CUT_MIN_SIDE || right - as->where <= CUT_MIN_SIDE)
        return 0;
    *where = as->where;
    *offcenter = as->offcenter;
    return 1;
}

int rt_ct_old_assess(union cutter *cutp, int axis, double *where, double *offcenter)
{
    const struct boxnode *bp = &cutp->bn;
    double left = bp->box_min[axis], right = bp->box_max[axis];
    struct cut_assess as;
    int64_t i, j;

    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_old_assess(%p, %c)\n", (void *)cutp, cut_axis_letter[axis]);
    if (right - left < CUT_MIN_WIDTH)
        return 0;

    rt_ct_assess_start(&as, left, right);
    for (i = 0; i < (int64_t)bp->box_count; i++) {
        const struct soltab *stp = bp->box_solids[i];
        rt_ct_assess_candidate(&as, stp->st_min[axis], -CUT_BOUNDARY_GAP);
        rt_ct_assess_candidate(&as, stp->st_max[axis], CUT_BOUNDARY_GAP);
    }
    for (i = (int64_t)bp->box_piece_count - 1; i >= 0; i--) {
        const struct rt_piecelist *plp = &bp->box_piecelists[i];
        const struct bound_rpp *rpps = plp->stp->st_piece_rpps;
        for (j = (int64_t)plp->npieces - 1; j >= 0; j--) {
            const struct bound_rpp *rpp = &rpps[plp->pieces[j]];
            rt_ct_assess_candidate(&as, rpp->min[axis], -CUT_BOUNDARY_GAP);
            rt_ct_assess_candidate(&as, rpp->max[axis], CUT_BOUNDARY_GAP);
        }
    }
    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_old_assess() left=%g, where=%g, right=%g, offcenter=%g\n", left, as.where,
               right, as.offcenter);

    return rt_ct_assess_finish(&as, left, right, where, offcenter);
}

/* 1 when a solid may meet the box min..max and so belongs in its list. */
static int cut_overlaps(const point_t min, const point_t max, const struct soltab *stp,
                        const struct rt_i *rtip)
{
    int k;

    if (!(stp->st_aradius > 0))
        return 0;
    if (!isinf(stp->st_aradius)) {
        for (k = 0; k < 3; k++)
            if (stp->st_min[k] > max[k] || min[k] > stp->st_max[k])
                return 0;
    }
    if (stp->st_functab && stp->st_functab->ft_classify &&
        stp->st_functab->ft_classify(stp, min, max, &rtip->rti_tol) == 3)
        return 0;
    return 1;
}

/* cut_overlaps with the trace lines of a fill. */
static int cut_ck_overlap(const point_t min, const point_t max, const struct soltab *stp,
                          const struct rt_i *rtip)
{
    if (rt_debug & RT_DEBUG_BOXING) {
        /* fixed texts, to the end of the function */
        ku_log("rt_ck_overlap(%s)\n", cut_name(stp));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " box min", min[0], min[1], min[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " sol min", stp->st_min[0], stp->st_min[1],
                stp->st_min[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " box max", max[0], max[1], max[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " sol max", stp->st_max[0], stp->st_max[1],
                stp->st_max[2]);
    }
    return cut_overlaps(min, max, stp, rtip);
}

/* Copy into newp the old box's solids that may lie in it; 1 on progress. */
static int cut_fill_solids(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip)
{
    struct soltab **list;
    point_t min, max;
    size_t n = 0;
    int64_t i;

    if (op->box_count == 0)
        return 0;
    /* Work on locals and store once: nodes of one block sit side by side
     * and may be filled by other workers at the same time. */
    KN_VMOVE(min, np->box_min);
    KN_VMOVE(max, np->box_max);
    list = (struct soltab **)ku_malloc(op->box_count * sizeof(struct soltab *),
                                       "rt_ct_fill_box: solids");
    for (i = (int64_t)op->box_count - 1; i >= 0; i--) {
        struct soltab *stp = op->box_solids[i];
        if (cut_ck_overlap(min, max, stp, rtip))
            list[n++] = stp;
    }
    np->box_solids = list;
    np->box_capacity = op->box_count;
    np->box_count = n;
    return n < op->box_count;
}

/* 1 when the solid's box meets min..max (touching counts). */
static int cut_box_meets(const struct soltab *stp, const point_t min, const point_t max)
{
    int k;

    for (k = 0; k < 3; k++)
        if (stp->st_min[k] > max[k] || min[k] > stp->st_max[k])
            return 0;
    return 1;
}

/* cut_overlaps of one solid for two boxes (lmin..lmax into *inl, rmin..rmax
 * into *inr), the solid read once. */
static void cut_overlaps_pair(const struct soltab *stp, const point_t lmin, const point_t lmax,
                              const point_t rmin, const point_t rmax, const struct rt_i *rtip,
                              int *inl, int *inr)
{
    *inl = *inr = 0;
    if (!(stp->st_aradius > 0))
        return;
    if (isinf(stp->st_aradius)) {
        *inl = *inr = 1;
    } else {
        *inl = cut_box_meets(stp, lmin, lmax);
        *inr = cut_box_meets(stp, rmin, rmax);
    }
    if (stp->st_functab && stp->st_functab->ft_classify) {
        if (*inl && stp->st_functab->ft_classify(stp, lmin, lmax, &rtip->rti_tol) == 3)
            *inl = 0;
        if (*inr && stp->st_functab->ft_classify(stp, rmin, rmax, &rtip->rti_tol) == 3)
            *inr = 0;
    }
}

/* The solids of both children of the old box in one pass over its list:
 * the lists of cut_fill_solids on each, in the same order, with every
 * solid read once. */
static void cut_fill_solids_pair(struct boxnode *lp, struct boxnode *rp, const struct boxnode *op,
                                 const struct rt_i *rtip)
{
    struct soltab **llist, **rlist;
    point_t lmin, lmax, rmin, rmax;
    size_t nl = 0, nr = 0;
    int64_t i;

    if (op->box_count == 0)
        return;
    KN_VMOVE(lmin, lp->box_min);
    KN_VMOVE(lmax, lp->box_max);
    KN_VMOVE(rmin, rp->box_min);
    KN_VMOVE(rmax, rp->box_max);
    llist = (struct soltab **)ku_malloc(op->box_count * sizeof(struct soltab *),
                                        "rt_ct_fill_box: solids");
    rlist = (struct soltab **)ku_malloc(op->box_count * sizeof(struct soltab *),
                                        "rt_ct_fill_box: solids");
    for (i = (int64_t)op->box_count - 1; i >= 0; i--) {
        struct soltab *stp = op->box_solids[i];
        int inl, inr;
        cut_overlaps_pair(stp, lmin, lmax, rmin, rmax, rtip, &inl, &inr);
        if (inl)
            llist[nl++] = stp;
        if (inr)
            rlist[nr++] = stp;
    }
    lp->box_solids = llist;
    lp->box_capacity = op->box_count;
    lp->box_count = nl;
    rp->box_solids = rlist;
    rp->box_capacity = op->box_count;
    rp->box_count = nr;
}

/* 1 when the piece box widened by d meets min..max (touching counts). */
static int cut_piece_meets(const struct bound_rpp *rpp, const point_t min, const point_t max,
                           double d)
{
    int k;

    for (k = 0; k < 3; k++)
        if (rpp->min[k] - d > max[k] || min[k] > rpp->max[k] + d)
            return 0;
    return 1;
}

/* Gathered piece indices: a fixed buffer, then a grown one. */
struct cut_gather {
    int fixed[CUT_FILL_FIXED];
    int *more;
    size_t more_cap;
    size_t n;
};

static void cut_gather_add(struct cut_gather *g, int piece)
{
    if (g->n < CUT_FILL_FIXED) {
        g->fixed[g->n++] = piece;
        return;
    }
    if (g->n - CUT_FILL_FIXED >= g->more_cap) {
        g->more_cap += CUT_FILL_FIXED;
        g->more = (int *)ku_realloc(g->more, g->more_cap * sizeof(int), "more_pieces");
    }
    g->more[g->n - CUT_FILL_FIXED] = piece;
    g->n++;
}

/* The kept pieces of one old list become a new list of np; 1 when fewer
 * were kept than the old list had (an emptied list is dropped and does
 * not count). */
static int cut_fill_one_list(struct boxnode *np, const struct rt_piecelist *olp,
                             struct cut_gather *g, double d)
{
    const struct bound_rpp *rpps = olp->stp->st_piece_rpps;
    struct rt_piecelist *nlp;
    int64_t j;
    size_t k;

    g->n = 0;
    for (j = (int64_t)olp->npieces - 1; j >= 0; j--)
        if (cut_piece_meets(&rpps[olp->pieces[j]], np->box_min, np->box_max, d))
            cut_gather_add(g, olp->pieces[j]);
    if (g->n == 0)
        return 0;
    nlp = &np->box_piecelists[np->box_piece_count++];
    nlp->magic = RT_PIECELIST_MAGIC;
    nlp->stp = olp->stp;
    nlp->npieces = g->n;
    nlp->pieces = (int *)ku_calloc(g->n, sizeof(int), "olp->pieces[]");
    for (k = 0; k < g->n; k++)
        nlp->pieces[k] = k < CUT_FILL_FIXED ? g->fixed[k] : g->more[k - CUT_FILL_FIXED];
    return g->n < olp->npieces;
}

static int cut_fill_pieces(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip)
{
    struct cut_gather g;
    int progress = 0;
    int64_t i;

    if (op->box_piecelists == NULL || op->box_piece_count == 0)
        return 0;
    np->box_piece_capacity = op->box_piece_count;
    np->box_piecelists = (struct rt_piecelist *)ku_calloc(
        np->box_piece_capacity, sizeof(struct rt_piecelist), "rt_piecelist");
    g.more = NULL;
    g.more_cap = 0;
    for (i = (int64_t)op->box_piece_count - 1; i >= 0; i--)
        if (cut_fill_one_list(np, &op->box_piecelists[i], &g, rtip->rti_tol.dist))
            progress = 1;
    if (g.more)
        ku_free(g.more, "more_pieces");
    return progress;
}

int rt_ct_fill_box(union cutter *newp, const union cutter *oldp, struct rt_i *rtip)
{
    int fewer_solids = cut_fill_solids(&newp->bn, &oldp->bn, rtip);
    int fewer_pieces = cut_fill_pieces(&newp->bn, &oldp->bn, rtip);

    return fewer_solids || fewer_pieces;
}

/* A new box child of the box at cutp: its bounds with one face moved to
 * where on axis (the maximum when high is 0, else the minimum). */
static union cutter *cut_child(struct rt_i *rtip, const union cutter *cutp, int axis, double where,
                               int high)
{
    union cutter *np = rt_ct_get(rtip);

    np->cut_type = CUT_BOXNODE;
    KN_VMOVE(np->bn.box_min, cutp->bn.box_min);
    KN_VMOVE(np->bn.box_max, cutp->bn.box_max);
    if (high)
        np->bn.box_min[axis] = where;
    else
        np->bn.box_max[axis] = where;
    return np;
}

/* Whether a fill of the box min..max from the box at op would report
 * progress, found without building the lists. */
static int cut_would_gain(const point_t min, const point_t max, const struct boxnode *op,
                          const struct rt_i *rtip)
{
    uint64_t i, j, kept;

    for (i = 0; i < op->box_count; i++)
        if (!cut_overlaps(min, max, op->box_solids[i], rtip))
            return 1;
    for (i = 0; i < op->box_piece_count; i++) {
        const struct rt_piecelist *plp = &op->box_piecelists[i];
        for (j = 0, kept = 0; j < plp->npieces; j++)
            if (cut_piece_meets(&plp->stp->st_piece_rpps[plp->pieces[j]], min, max,
                                rtip->rti_tol.dist))
                kept++;
        if (kept > 0 && kept < plp->npieces)
            return 1;
    }
    return 0;
}

/* 1 when a split of the box at cutp at where on axis would separate
 * something: refused splits then cost no nodes and no lists. */
static int cut_split_separates(const union cutter *cutp, int axis, double where,
                               const struct rt_i *rtip)
{
    point_t min, max;

    KN_VMOVE(min, cutp->bn.box_min);
    KN_VMOVE(max, cutp->bn.box_max);
    max[axis] = where;
    if (cut_would_gain(min, max, &cutp->bn, rtip))
        return 1;
    max[axis] = cutp->bn.box_max[axis];
    min[axis] = where;
    return cut_would_gain(min, max, &cutp->bn, rtip);
}

int rt_ct_box(struct rt_i *rtip, union cutter *cutp, int axis, double where, int force)
{
    union cutter *lp, *rp;

    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_box(%p, %c) %g .. %g .. %g\n", (void *)cutp, cut_axis_letter[axis],
               cutp->bn.box_min[axis], where, cutp->bn.box_max[axis]);
    if (!force && !cut_split_separates(cutp, axis, where, rtip)) {
        if (rt_debug & RT_DEBUG_CUTDETAIL)
            /* fixed text */
            ku_log("rt_ct_box:  no luck, len=%zu, axis=%c\n", (size_t)cutp->bn.box_count,
                   cut_axis_letter[axis]);
        return 0;
    }
    /* The fills find what the check found: a split that gets here is made.
     * Both children's solids come from one pass over the list, unless the
     * overlap tests are traced (their lines then come child by child). */
    lp = cut_child(rtip, cutp, axis, where, 0);
    rp = cut_child(rtip, cutp, axis, where, 1);
    if (rt_debug & RT_DEBUG_BOXING) {
        rt_ct_fill_box(lp, cutp, rtip);
        rt_ct_fill_box(rp, cutp, rtip);
    } else {
        cut_fill_solids_pair(&lp->bn, &rp->bn, &cutp->bn, rtip);
        cut_fill_pieces(&lp->bn, &cutp->bn, rtip);
        cut_fill_pieces(&rp->bn, &cutp->bn, rtip);
    }
    rt_ct_release_storage(cutp);
    cutp->cn.cut_type = CUT_CUTNODE;
    cutp->cn.cut_axis = axis;
    cutp->cn.cut_point = where;
    cutp->cn.cut_left = lp;
    cutp->cn.cut_right = rp;
    /* The leaves' neighbour links no longer describe the tree (workers
     * split cells side by side, hence the atomic store). */
    __atomic_store_n(&rtip->rti_cut_linked, 0, __ATOMIC_RELAXED);
    return 1;
}

/* Entries (solids and pieces) of the box at cutp that its child on one side
 * of where on axis would keep (below when high is 0, else above). */
static size_t cut_child_count(const union cutter *cutp, int axis, double where, int high,
                              const struct rt_i *rtip)
{
    const struct boxnode *bp = &cutp->bn;
    point_t min, max;
    uint64_t i, j;
    size_t n = 0;

    KN_VMOVE(min, bp->box_min);
    KN_VMOVE(max, bp->box_max);
    if (high)
        min[axis] = where;
    else
        max[axis] = where;
    for (i = 0; i < bp->box_count; i++)
        n += (size_t)cut_overlaps(min, max, bp->box_solids[i], rtip);
    for (i = 0; i < bp->box_piece_count; i++) {
        const struct rt_piecelist *plp = &bp->box_piecelists[i];
        for (j = 0; j < plp->npieces; j++)
            n += (size_t)cut_piece_meets(&plp->stp->st_piece_rpps[plp->pieces[j]], min, max,
                                         rtip->rti_tol.dist);
    }
    return n;
}

/* Surface area of the box min..max with one face moved to where on axis. */
static double cut_area(const point_t min, const point_t max, int axis, double where, int high)
{
    double w[3];
    int k;

    for (k = 0; k < 3; k++)
        w[k] = max[k] - min[k];
    w[axis] = high ? max[axis] - where : where - min[axis];
    return 2.0 * (w[0] * w[1] + w[1] * w[2] + w[2] * w[0]);
}

/* Whether cutting a cell of n entries at where on axis lowers what a ray
 * through it is expected to cost.  A ray meets each child with the chance
 * of its surface area over the cell's; one that crosses both takes a step
 * more (CUT_STEP_COST entries) but meets the entries both children hold
 * once.  Without the cut it meets all n.  When every entry lands in a
 * child the cut saves at most n times the smaller child's chance of being
 * missed, which decides most cells before their entries are counted. */
int rt_ct_pays(const point_t min, const point_t max, int axis, double where, size_t n,
               size_t (*count)(void *arg, int high), void *arg)
{
    double a = cut_area(min, max, axis, max[axis], 0);
    double pl, pr, both, shared, cost;
    size_t nl, nr;

    if (!(a > 0) || isinf(a))
        return 0;
    pl = cut_area(min, max, axis, where, 0) / a;
    pr = cut_area(min, max, axis, where, 1) / a;
    both = pl + pr - 1.0;
    if (!(CUT_STEP_COST * both < (double)n * (1.0 - (pl < pr ? pl : pr))))
        return 0;
    nl = count(arg, 0);
    nr = count(arg, 1);
    shared = nl + nr > n ? (double)(nl + nr - n) : 0.0;
    cost = CUT_STEP_COST * both + pl * (double)nl + pr * (double)nr - both * shared;
    return cost < (double)n;
}

/* What rt_ct_pays counts of a box node. */
struct cut_pays_box {
    const union cutter *cutp;
    int axis;
    double where;
    const struct rt_i *rtip;
};

static size_t cut_pays_box_count(void *arg, int high)
{
    const struct cut_pays_box *pb = (const struct cut_pays_box *)arg;
    return cut_child_count(pb->cutp, pb->axis, pb->where, high, pb->rtip);
}

/* rt_ct_pays of a cut of the box at cutp. */
static int cut_pays(const union cutter *cutp, int axis, double where, size_t n,
                    const struct rt_i *rtip)
{
    struct cut_pays_box pb = { cutp, axis, where, rtip };

    return rt_ct_pays(cutp->bn.box_min, cutp->bn.box_max, axis, where, n, cut_pays_box_count, &pb);
}

/* Try the axes in turn from depth mod 3; 1 when the box was cut.  With
 * judge set (a cell the count limit leaves whole) the first axis that
 * offers a position decides: its cut is made only when it pays
 * (cut_pays), and no other axis is judged (that would cost every leaf
 * three assessments). */
static int cut_try_axes(struct rt_i *rtip, union cutter *cutp, size_t depth, size_t n, int judge)
{
    int i;

    for (i = 0; i < 3; i++) {
        int axis = (int)((depth + (size_t)i) % 3);
        double where, offcenter;
        if (cutp->bn.box_max[axis] - cutp->bn.box_min[axis] < CUT_MIN_WIDTH)
            continue;
        if (!rt_ct_old_assess(cutp, axis, &where, &offcenter))
            continue;
        if (judge && !cut_pays(cutp, axis, where, n, rtip))
            return 0;
        if (rt_ct_box(rtip, cutp, axis, where, 0))
            return 1;
    }
    return 0;
}

int rt_ct_step(struct rt_i *rtip, union cutter *cutp, size_t depth)
{
    size_t n = rt_ct_piece_count(cutp), lhs, rhs;
    int judge;

    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_optim(cutp=%p, depth=%zu) piececount=%zu\n", (void *)cutp, depth, n);
    if (n <= 1 || depth > rtip->rti_cut_depth)
        return 0;
    /* A cell at or below the count limit but above half of it is cut
     * further only where the cut pays for the step it adds (smaller cells
     * seldom gain enough to pay for the nodes); the shallow method keeps
     * the limit. */
    judge = depth >= CUT_ALWAYS_DEPTH && n <= rtip->rti_cut_len;
    if (judge && (rtip->rti_shallow_cut || 2 * n <= rtip->rti_cut_len))
        return 0;
    if (!cut_try_axes(rtip, cutp, depth, n, judge))
        return 0;
    lhs = rt_ct_piece_count(cutp->cn.cut_left);
    rhs = rt_ct_piece_count(cutp->cn.cut_right);
    if (lhs >= n && rhs >= n) {
        if (rt_debug & RT_DEBUG_CUTDETAIL)
            /* fixed text */
            ku_log("rt_ct_optim(cutp=%p, depth=%zu) oldlen=%zu, lhs=%zu, rhs=%zu, hopeless\n",
                   (void *)cutp, depth, n, lhs, rhs);
        return 0;
    }
    return 1;
}

void rt_ct_optim(struct rt_i *rtip, union cutter *cutp, size_t depth)
{
    for (;;) {
        if (cutp->cut_type == CUT_CUTNODE) {
            rt_ct_optim(rtip, cutp->cn.cut_left, depth + 1);
            cutp = cutp->cn.cut_right;
            depth++;
            continue;
        }
        if (cutp->cut_type != CUT_BOXNODE) {
            /* fixed text */
            ku_log("rt_ct_optim: bad node [%d]\n", cutp->cut_type);
            return;
        }
        if (!rt_ct_step(rtip, cutp, depth))
            return;
    }
}

/* The union of the boxes of everything a box lists (not yet clipped). */
static void cut_occupied(const struct boxnode *bp, point_t min, point_t max)
{
    uint64_t i, j;

    KN_VSETALL(min, INFINITY);
    KN_VSETALL(max, -INFINITY);
    for (i = 0; i < bp->box_count; i++) {
        KN_VMIN(min, bp->box_solids[i]->st_min);
        KN_VMAX(max, bp->box_solids[i]->st_max);
    }
    for (i = 0; i < bp->box_piece_count; i++) {
        const struct rt_piecelist *plp = &bp->box_piecelists[i];
        for (j = 0; j < plp->npieces; j++) {
            const struct bound_rpp *rpp = &plp->stp->st_piece_rpps[plp->pieces[j]];
            KN_VMIN(min, rpp->min);
            KN_VMAX(max, rpp->max);
        }
    }
}

double rt_ct_empty_position(const point_t box_min, const point_t box_max, point_t min, point_t max,
                            double tol, int *axisp)
{
    double gap[3], where;
    int high[3], k, axis;

    KN_VMAX(min, box_min);
    KN_VMIN(max, box_max);
    for (k = 0; k < 3; k++) {
        double lo = min[k] - box_min[k], hi = box_max[k] - max[k];
        high[k] = hi >= lo;
        gap[k] = high[k] ? hi : lo;
    }
    if (gap[2] > (gap[0] > gap[1] ? gap[0] : gap[1]))
        axis = 2;
    else if (gap[1] > gap[0])
        axis = 1;
    else
        axis = 0;
    *axisp = axis;
    if (!(gap[axis] > 0.5 * (box_max[axis] - box_min[axis])))
        return NAN;
    if (high[axis]) {
        where = max[axis] + tol;
        if (!(where < box_max[axis]))
            return NAN;
    } else {
        where = min[axis] - tol;
        if (!(where > box_min[axis]))
            return NAN;
    }
    if (where - box_min[axis] < CUT_MIN_WIDTH || box_max[axis] - where < CUT_MIN_WIDTH)
        return NAN;
    return where;
}

/* rt_ct_empty_position of a box node. */
static double cut_empty_position(const struct boxnode *bp, double tol, int *axisp)
{
    point_t min, max;

    cut_occupied(bp, min, max);
    return rt_ct_empty_position(bp->box_min, bp->box_max, min, max, tol, axisp);
}

int rt_split_mostly_empty_cells(struct rt_i *rtip, union cutter *cutp)
{
    double where;
    int axis;

    if (cutp->cut_type == CUT_CUTNODE)
        return rt_split_mostly_empty_cells(rtip, cutp->cn.cut_left) +
               rt_split_mostly_empty_cells(rtip, cutp->cn.cut_right);
    if (cutp->cut_type != CUT_BOXNODE)
        return 0;
    if (cutp->bn.box_count == 0 && cutp->bn.box_piece_count == 0)
        return 0;
    where = cut_empty_position(&cutp->bn, rtip->rti_tol.dist, &axis);
    if (isnan(where))
        return 0;
    if (!rt_ct_box(rtip, cutp, axis, where, 1))
        return 0;
    return 1 + rt_split_mostly_empty_cells(rtip, cutp->cn.cut_left) +
           rt_split_mostly_empty_cells(rtip, cutp->cn.cut_right);
}
