/*
 * cut.cpp: building the space partition: the root cell from the model
 * box, the recursive non-uniform cutting of crowded cells at the object
 * boundary nearest their middle, and the final split of mostly empty
 * cells.
 *
 * Invariant: every leaf lists each live solid whose box (and whose
 * classification, where the row has one) may meet the leaf, and each piece
 * whose box widened by the distance tolerance meets it; unbounded solids
 * are listed in every leaf they are not classified out of, and also in the
 * instance's infinite box.  Cuts never lose an entry, they only drop
 * entries that cannot meet a child.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "ku/bomb.h"
#include "ku/hist.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "kn/plot.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

/* Cells narrower than this are not cut; cuts closer than CUT_MIN_SIDE to a
 * face are refused. */
#define CUT_MIN_WIDTH 2.0
#define CUT_MIN_SIDE 1.0
/* Below this depth every cell with two or more entries is cut. */
#define CUT_ALWAYS_DEPTH 6
/* A cut lies this far outside the object boundary it follows. */
#define CUT_BOUNDARY_GAP 0.1
/* Piece indices gathered without allocation during one fill. */
#define CUT_FILL_FIXED 512
/* Depth limit of the shallow method. */
#define CUT_SHALLOW_DEPTH 6

static const char cut_axis_letter[3] = {'X', 'Y', 'Z'};

static void cut_optim_root(struct rt_i *rtip, size_t ncpu);

/* Name of a solid for trace lines. */
static const char *
cut_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* Room for one more solid in a box's list. */
static void
cut_grow_solids(struct boxnode *bp, const struct rt_i *rtip)
{
    if (bp->box_count < bp->box_capacity)
        return;
    if (bp->box_capacity == 0) {
        bp->box_capacity = rtip->nsolids < rtip->rti_cut_len ? rtip->rti_cut_len
                                                             : rtip->nsolids + 2;
        bp->box_solids = (struct soltab **)ku_calloc(bp->box_capacity, sizeof(struct soltab *),
                                                     "rt_cut_extend: initial list alloc");
        return;
    }
    bp->box_capacity *= 8;
    bp->box_solids = (struct soltab **)ku_realloc(
        bp->box_solids, bp->box_capacity * sizeof(struct soltab *), "rt_cut_extend: list extend");
}

void
rt_cut_extend(union cutter *cutp, struct soltab *stp, const struct rt_i *rtip)
{
    struct boxnode *bp = &cutp->bn;
    struct rt_piecelist *plp;
    int i;

    KU_ASSERT(cutp->cut_type == CUT_BOXNODE);
    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_cut_extend(cutp=%p) %s npieces=%ld\n", (void *)cutp, cut_name(stp),
               (long)stp->st_npieces);

    if (stp->st_npieces < 1) {
        cut_grow_solids(bp, rtip);
        bp->box_solids[bp->box_count++] = stp;
        return;
    }

    if (bp->box_piecelists == NULL) {
        KU_ASSERT(rtip->nsolids > 0);
        bp->box_piece_capacity = rtip->nsolids + 2;
        bp->box_piecelists = (struct rt_piecelist *)ku_calloc(
            bp->box_piece_capacity, sizeof(struct rt_piecelist), "rt_piecelist");
    }
    /* A solid is added to a box at most once, so nsolids + 2 lists suffice. */
    KU_ASSERT(bp->box_piece_count < bp->box_piece_capacity);
    plp = &bp->box_piecelists[bp->box_piece_count++];
    plp->magic = RT_PIECELIST_MAGIC;
    plp->stp = stp;
    plp->npieces = (uint64_t)stp->st_npieces;
    plp->pieces = (int *)ku_calloc(plp->npieces, sizeof(int), "pieces[]");
    for (i = 0; i < stp->st_npieces; i++)
        plp->pieces[i] = i;
}

/* Cutoff and depth limit from the solid count. */
static void
cut_limits(struct rt_i *rtip)
{
    size_t a = (size_t)floor(log((double)(rtip->nsolids + 1)));

    rtip->rti_cut_len = a < 3 ? 3 : a;
    rtip->rti_cut_depth = 2 * a;
    if (rtip->rti_cut_depth < 12)
        rtip->rti_cut_depth = 12;
    if (rtip->rti_cut_depth > 24)
        rtip->rti_cut_depth = 24;
}

/* List every live solid in the root, and the unbounded ones also in the
 * infinite box. */
static void
cut_fill_root(struct rt_i *rtip, union cutter *root)
{
    int h;

    for (h = 0; h < RT_NHASH; h++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[h]) {
            if (!(stp->st_aradius > 0))
                continue;
            rt_cut_extend(root, stp, rtip);
            if (isinf(stp->st_aradius))
                rt_cut_extend(&rtip->rti_infinite_box, stp, rtip);
        }
    }
}

/* Sample value into a histogram; the ends catch what lies outside. */
static void
cut_hist_tally(struct ku_hist *h, double value)
{
    uint64_t bin;

    if (value <= h->hg_min)
        bin = 0;
    else if (value >= h->hg_max)
        bin = h->hg_nbins;
    else {
        bin = (uint64_t)((value - h->hg_min) / h->hg_clumpsize);
        if (bin > h->hg_nbins)
            bin = h->hg_nbins;
    }
    h->hg_bins[bin]++;
    h->hg_nsamples++;
}

void
rt_ct_measure(struct rt_i *rtip, const union cutter *cutp, size_t depth)
{
    size_t n;

    for (;;) {
        switch (cutp->cut_type) {
        case CUT_CUTNODE:
            rtip->rti_cut_count[CUT_CUTNODE]++;
            rt_ct_measure(rtip, cutp->cn.cut_left, depth + 1);
            cutp = cutp->cn.cut_right;
            depth++;
            continue;
        case CUT_BOXNODE:
            break;
        default:
            /* fixed text */
            ku_log("rt_ct_measure: bad node [%d]\n", cutp->cut_type);
            return;
        }
        rtip->rti_cut_count[CUT_BOXNODE]++;
        rtip->rti_cut_total_solids += (int)cutp->bn.box_count;
        if ((int)cutp->bn.box_count > rtip->rti_cut_maxlen)
            rtip->rti_cut_maxlen = (int)cutp->bn.box_count;
        if ((int)depth > rtip->rti_cut_maxdepth)
            rtip->rti_cut_maxdepth = (int)depth;
        n = rt_ct_piece_count(cutp);
        cut_hist_tally(&rtip->rti_hist_cell_solids, (double)cutp->bn.box_count);
        cut_hist_tally(&rtip->rti_hist_cell_pieces, (double)(n - cutp->bn.box_count));
        cut_hist_tally(&rtip->rti_hist_depth, (double)depth);
        if (n == 0)
            rtip->rti_empty_cells++;
        return;
    }
}

/* Statistics of a fresh partition. */
static void
cut_statistics(struct rt_i *rtip)
{
    ku_hist_free(&rtip->rti_hist_cell_solids);
    ku_hist_free(&rtip->rti_hist_cell_pieces);
    ku_hist_free(&rtip->rti_hist_depth);
    ku_hist_init(&rtip->rti_hist_cell_solids, 0.0, 400.0, 400);
    ku_hist_init(&rtip->rti_hist_cell_pieces, 0.0, 400.0, 400);
    ku_hist_init(&rtip->rti_hist_depth, 0.0, (double)(rtip->rti_cut_depth + 1),
                 rtip->rti_cut_depth + 1);
    rtip->rti_cut_count[0] = rtip->rti_cut_count[1] = rtip->rti_cut_count[2] = 0;
    rt_ct_measure(rtip, &rtip->rti_cut_root, 0);
}

/* "rtcut.plot3": the leaf cells of the partition. */
static void
cut_plot_file(struct rt_i *rtip)
{
    FILE *fp = fopen("rtcut.plot3", "wb");

    if (!fp)
        return;
    kn_plot3_vspace(fp, rtip->rti_pad_min, rtip->rti_pad_max);
    if (rtip->rti_cut_root.cut_type == CUT_CUTNODE) {
        rt_plot_cut_tree(fp, rtip, rtip->rti_cut_root.cn.cut_left, 1);
        rt_plot_cut_tree(fp, rtip, rtip->rti_cut_root.cn.cut_right, 1);
    } else if (rtip->rti_cut_root.cut_type == CUT_BOXNODE) {
        kn_plot_color(fp, 255, 0, 0);
        kn_plot3_vbox(fp, rtip->rti_cut_root.bn.box_min, rtip->rti_cut_root.bn.box_max);
    }
    fclose(fp);
}

void
rt_cut_it(struct rt_i *rtip)
{
    rt_cut_it_parallel(rtip, 1);
}

void
rt_cut_it_parallel(struct rt_i *rtip, size_t ncpu)
{
    union cutter *root;
    int nsplit;

    RT_CK_RTI(rtip);
    if (RT_SEM_MODEL == 0)
        rt_register_engine_semaphores();

    root = (union cutter *)ku_calloc(1, sizeof(union cutter), "union cutter");
    root->cut_type = CUT_BOXNODE;
    KN_VMOVE(root->bn.box_min, rtip->rti_model_min);
    KN_VMOVE(root->bn.box_max, rtip->rti_model_max);
    root->bn.box_capacity = rtip->nsolids + 1;
    root->bn.box_solids = (struct soltab **)ku_calloc(
        root->bn.box_capacity, sizeof(struct soltab *), "rt_cut_it: initial list alloc");
    rtip->rti_infinite_box.cut_type = CUT_BOXNODE;
    cut_fill_root(rtip, root);

    cut_limits(rtip);
    if (rt_debug & RT_DEBUG_CUT)
        /* fixed text */
        ku_log("Before Space Partitioning: Max Tree Depth=%zu, Cutoff primitive count=%zu\n",
               (size_t)rtip->rti_cut_depth, (size_t)rtip->rti_cut_len);
    if (rtip->rti_cuts_waiting.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&rtip->rti_cuts_waiting);
    ku_ptbl_init(&rtip->rti_cuts_waiting, rtip->nsolids, "rti_cuts_waiting ptbl");

    if (rtip->rti_shallow_cut) {
        rtip->rti_cut_method = 0;
        rtip->rti_cut_depth = CUT_SHALLOW_DEPTH;
    } else if (rtip->rti_cut_method != 0) {
        rt_ct_release_storage(root);
        ku_free(root, "union cutter");
        /* fixed text */
        ku_bomb("rt_cut_it: unknown space partitioning method\n");
    }

    rtip->rti_cut_root = *root;
    ku_free(root, "union cutter");

    cut_optim_root(rtip, ncpu);
    nsplit = rt_split_mostly_empty_cells(rtip, &rtip->rti_cut_root);
    if (rt_debug & RT_DEBUG_CUT)
        /* fixed text */
        ku_log("rt_split_mostly_empty_cells(): split %d cells\n", nsplit);

    cut_statistics(rtip);
    if (rt_debug & RT_DEBUG_CUT)
        rt_pr_cut_info(rtip, "Cut");
    if (rt_debug & RT_DEBUG_CUTDETAIL)
        rt_print_cut(&rtip->rti_cut_root, 0);
    if (rt_debug & RT_DEBUG_PLOTBOX)
        cut_plot_file(rtip);
}

/* One coordinate candidate of rt_ct_old_assess. */
struct cut_assess {
    double middle;
    double where;
    double offcenter;
    double lowest;
    double highest;
};

static void
cut_assess_candidate(struct cut_assess *as, double c, double outside)
{
    double d = fabs(c - as->middle);

    if (c < as->lowest)
        as->lowest = c;
    if (c > as->highest)
        as->highest = c;
    if (d < as->offcenter) {
        as->offcenter = d;
        as->where = c + outside;
    }
}

int
rt_ct_old_assess(union cutter *cutp, int axis, double *where, double *offcenter)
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

    as.middle = (left + right) * 0.5;
    as.where = left;
    as.offcenter = as.middle - left;
    as.lowest = 1e73;
    as.highest = -1e73;
    for (i = 0; i < (int64_t)bp->box_count; i++) {
        const struct soltab *stp = bp->box_solids[i];
        cut_assess_candidate(&as, stp->st_min[axis], -CUT_BOUNDARY_GAP);
        cut_assess_candidate(&as, stp->st_max[axis], CUT_BOUNDARY_GAP);
    }
    for (i = (int64_t)bp->box_piece_count - 1; i >= 0; i--) {
        const struct rt_piecelist *plp = &bp->box_piecelists[i];
        const struct bound_rpp *rpps = plp->stp->st_piece_rpps;
        for (j = (int64_t)plp->npieces - 1; j >= 0; j--) {
            const struct bound_rpp *rpp = &rpps[plp->pieces[j]];
            cut_assess_candidate(&as, rpp->min[axis], -CUT_BOUNDARY_GAP);
            cut_assess_candidate(&as, rpp->max[axis], CUT_BOUNDARY_GAP);
        }
    }
    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_old_assess() left=%g, where=%g, right=%g, offcenter=%g\n", left, as.where,
               right, as.offcenter);

    if (as.where < as.lowest || as.where > as.highest) {
        as.where = (as.lowest + as.highest) * 0.5;
        as.offcenter = fabs(as.where - as.middle);
    }
    if (as.where <= left || as.where >= right)
        return 0;
    if (as.where - left <= CUT_MIN_SIDE || right - as.where <= CUT_MIN_SIDE)
        return 0;
    *where = as.where;
    *offcenter = as.offcenter;
    return 1;
}

/* 1 when a solid may meet the box min..max and so belongs in its list. */
static int
cut_overlaps(const point_t min, const point_t max, const struct soltab *stp,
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
static int
cut_ck_overlap(const point_t min, const point_t max, const struct soltab *stp,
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
static int
cut_fill_solids(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip)
{
    int64_t i;

    if (op->box_count == 0)
        return 0;
    np->box_capacity = op->box_count;
    /* Filled below; not zeroed, which would be done under the allocator's
     * lock that every cutting worker shares. */
    np->box_solids = (struct soltab **)ku_malloc(np->box_capacity * sizeof(struct soltab *),
                                                 "rt_ct_fill_box: solids");
    for (i = (int64_t)op->box_count - 1; i >= 0; i--) {
        struct soltab *stp = op->box_solids[i];
        if (cut_ck_overlap(np->box_min, np->box_max, stp, rtip))
            np->box_solids[np->box_count++] = stp;
    }
    return np->box_count < op->box_count;
}

/* 1 when the piece box widened by d meets min..max (touching counts). */
static int
cut_piece_meets(const struct bound_rpp *rpp, const point_t min, const point_t max, double d)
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

static void
cut_gather_add(struct cut_gather *g, int piece)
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
static int
cut_fill_one_list(struct boxnode *np, const struct rt_piecelist *olp, struct cut_gather *g,
                  double d)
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

static int
cut_fill_pieces(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip)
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

int
rt_ct_fill_box(union cutter *newp, const union cutter *oldp, struct rt_i *rtip)
{
    int fewer_solids = cut_fill_solids(&newp->bn, &oldp->bn, rtip);
    int fewer_pieces = cut_fill_pieces(&newp->bn, &oldp->bn, rtip);

    return fewer_solids || fewer_pieces;
}

/* A new box child of the box at cutp: its bounds with one face moved to
 * where on axis (the maximum when high is 0, else the minimum). */
static union cutter *
cut_child(struct rt_i *rtip, const union cutter *cutp, int axis, double where, int high)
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
static int
cut_would_gain(const point_t min, const point_t max, const struct boxnode *op,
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
static int
cut_split_separates(const union cutter *cutp, int axis, double where, const struct rt_i *rtip)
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

int
rt_ct_box(struct rt_i *rtip, union cutter *cutp, int axis, double where, int force)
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
    /* The fills find what the check found: a split that gets here is made. */
    lp = cut_child(rtip, cutp, axis, where, 0);
    rt_ct_fill_box(lp, cutp, rtip);
    rp = cut_child(rtip, cutp, axis, where, 1);
    rt_ct_fill_box(rp, cutp, rtip);
    rt_ct_release_storage(cutp);
    cutp->cn.cut_type = CUT_CUTNODE;
    cutp->cn.cut_axis = axis;
    cutp->cn.cut_point = where;
    cutp->cn.cut_left = lp;
    cutp->cn.cut_right = rp;
    return 1;
}

/* Try the axes in turn from depth mod 3; 1 when the box was cut. */
static int
cut_try_axes(struct rt_i *rtip, union cutter *cutp, size_t depth)
{
    int i;

    for (i = 0; i < 3; i++) {
        int axis = (int)((depth + (size_t)i) % 3);
        double where, offcenter;
        if (cutp->bn.box_max[axis] - cutp->bn.box_min[axis] < CUT_MIN_WIDTH)
            continue;
        if (!rt_ct_old_assess(cutp, axis, &where, &offcenter))
            continue;
        if (rt_ct_box(rtip, cutp, axis, where, 0))
            return 1;
    }
    return 0;
}

/* One step of the cutting of the box at cutp: 1 when it is now a cut node
 * whose children are worth cutting further, 0 when it stays as it is (or
 * the cut separated nothing). */
static int
cut_step(struct rt_i *rtip, union cutter *cutp, size_t depth)
{
    size_t n = rt_ct_piece_count(cutp), lhs, rhs;

    if (rt_debug & RT_DEBUG_CUTDETAIL)
        /* fixed text */
        ku_log("rt_ct_optim(cutp=%p, depth=%zu) piececount=%zu\n", (void *)cutp, depth, n);
    if (n <= 1 || depth > rtip->rti_cut_depth)
        return 0;
    if (depth >= CUT_ALWAYS_DEPTH && n <= rtip->rti_cut_len)
        return 0;
    if (!cut_try_axes(rtip, cutp, depth))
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

void
rt_ct_optim(struct rt_i *rtip, union cutter *cutp, size_t depth)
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
        if (!cut_step(rtip, cutp, depth))
            return;
    }
}

/*
 * Parallel cutting.  Boxes near the root are tasks in rti_cuts_waiting
 * (node and depth as two entries, under RT_SEM_MODEL): a worker cuts a
 * task's box once, queues the right child and goes on with the left, so
 * the top levels already spread over the workers; below CUT_TASK_DEPTH a
 * worker cuts its whole subtree itself.  Each box's cut depends only on
 * its contents and depth, so the tree equals the serial one.
 */
#define CUT_TASK_DEPTH 10
#define CUT_IDLE_MICROSECONDS 50

struct cut_workers {
    struct rt_i *rtip;
    std::atomic<long> pending;      /* tasks queued or being cut */
    std::atomic<long> queued;       /* tasks queued; idle workers poll this,
                                     * not the semaphore the node pool needs */
};

static void
cut_task_push(struct cut_workers *w, union cutter *cutp, size_t depth)
{
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    ku_ptbl_ins(&w->rtip->rti_cuts_waiting, cutp);
    ku_ptbl_ins(&w->rtip->rti_cuts_waiting, (void *)(uintptr_t)depth);
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    w->queued.fetch_add(1);
}

/* 1 with the most recent task, 0 when none is queued. */
static int
cut_task_pop(struct cut_workers *w, union cutter **cutpp, size_t *depthp)
{
    struct ku_ptbl *q = &w->rtip->rti_cuts_waiting;
    int found = 0;

    if (w->queued.load() <= 0)
        return 0;
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (q->end >= 2) {
        *depthp = (size_t)(uintptr_t)q->buffer[--q->end];
        *cutpp = (union cutter *)q->buffer[--q->end];
        found = 1;
    }
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    if (found)
        w->queued.fetch_sub(1);
    return found;
}

static void
cut_task_run(struct cut_workers *w, union cutter *cutp, size_t depth)
{
    for (;;) {
        if (depth >= CUT_TASK_DEPTH) {
            rt_ct_optim(w->rtip, cutp, depth);
            return;
        }
        if (!cut_step(w->rtip, cutp, depth))
            return;
        w->pending.fetch_add(1);
        cut_task_push(w, cutp->cn.cut_right, depth + 1);
        cutp = cutp->cn.cut_left;
        depth++;
    }
}

static void
cut_worker(int id, void *data)
{
    struct cut_workers *w = (struct cut_workers *)data;
    union cutter *cutp;
    size_t depth;

    (void)id;
    for (;;) {
        if (cut_task_pop(w, &cutp, &depth)) {
            cut_task_run(w, cutp, depth);
            w->pending.fetch_sub(1);
        } else if (w->pending.load() == 0) {
            return;
        } else {
            ku_snooze(CUT_IDLE_MICROSECONDS);
        }
    }
}

/* Cut the root box on ncpu workers (1: on the calling thread). */
static void
cut_optim_root(struct rt_i *rtip, size_t ncpu)
{
    struct cut_workers w;

    if (ncpu == 1 || rtip->rti_cut_root.cut_type != CUT_BOXNODE) {
        rt_ct_optim(rtip, &rtip->rti_cut_root, 0);
        return;
    }
    w.rtip = rtip;
    w.pending.store(1);
    w.queued.store(0);
    ku_ptbl_reset(&rtip->rti_cuts_waiting);
    cut_task_push(&w, &rtip->rti_cut_root, 0);
    ku_parallel(cut_worker, ncpu, &w);
}

/* The union of the boxes of everything a box lists, clipped to the cell. */
static void
cut_occupied(const struct boxnode *bp, point_t min, point_t max)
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
    KN_VMAX(min, bp->box_min);
    KN_VMIN(max, bp->box_max);
}

/* Cut position that splits the empty side off a box, or NAN when none
 * qualifies; *axisp gets the axis. */
static double
cut_empty_position(const struct boxnode *bp, double tol, int *axisp)
{
    point_t min, max;
    double gap[3], where;
    int high[3], k, axis;

    cut_occupied(bp, min, max);
    for (k = 0; k < 3; k++) {
        double lo = min[k] - bp->box_min[k], hi = bp->box_max[k] - max[k];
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
    if (!(gap[axis] > 0.5 * (bp->box_max[axis] - bp->box_min[axis])))
        return NAN;
    if (high[axis]) {
        where = max[axis] + tol;
        if (!(where < bp->box_max[axis]))
            return NAN;
    } else {
        where = min[axis] - tol;
        if (!(where > bp->box_min[axis]))
            return NAN;
    }
    if (where - bp->box_min[axis] < CUT_MIN_WIDTH || bp->box_max[axis] - where < CUT_MIN_WIDTH)
        return NAN;
    return where;
}

int
rt_split_mostly_empty_cells(struct rt_i *rtip, union cutter *cutp)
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
