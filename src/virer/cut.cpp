/*
 * cut.cpp: building the space partition: the root cell from the model
 * box and the live solids, the limits from the solid count, the cutting
 * (over copied boxes cut_build.cpp; with piece lists cut_split.cpp, on
 * workers cut_workers.cpp), the statistics and the plot of the leaves.
 *
 * The root's lists come from cut_root.cpp.
 *
 * Invariant: every leaf lists each live solid whose box (and whose
 * classification, where the row has one) may meet the leaf, and each piece
 * whose box widened by the distance tolerance meets it; unbounded solids
 * are listed in every leaf they are not classified out of, and also in the
 * instance's infinite box.  Cuts never lose an entry, they only drop
 * entries that cannot meet a child.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/hist.h"
#include "ku/log.h"
#include "ku/parallel.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/plot.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cut_private.h"

/* Name of a solid for trace lines. */
static const char *cut_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* Room for one more solid in a box's list. */
static void cut_grow_solids(struct boxnode *bp, const struct rt_i *rtip)
{
    if (bp->box_count < bp->box_capacity)
        return;
    if (bp->box_capacity == 0) {
        bp->box_capacity =
            rtip->nsolids < rtip->rti_cut_len ? rtip->rti_cut_len : rtip->nsolids + 2;
        bp->box_solids = (struct soltab **)ku_calloc(bp->box_capacity, sizeof(struct soltab *),
                                                     "rt_cut_extend: initial list alloc");
        return;
    }
    bp->box_capacity *= 8;
    bp->box_solids = (struct soltab **)ku_realloc(
        bp->box_solids, bp->box_capacity * sizeof(struct soltab *), "rt_cut_extend: list extend");
}

void rt_cut_extend(union cutter *cutp, struct soltab *stp, const struct rt_i *rtip)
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
static void cut_limits(struct rt_i *rtip)
{
    size_t a = (size_t)floor(log((double)(rtip->nsolids + 1)));

    rtip->rti_cut_len = a < 3 ? 3 : a;
    rtip->rti_cut_depth = 2 * a;
    if (rtip->rti_cut_depth < 12)
        rtip->rti_cut_depth = 12;
    if (rtip->rti_cut_depth > 24)
        rtip->rti_cut_depth = 24;
}

/* The bin of value in h; the ends catch what lies outside. */
static uint64_t cut_hist_bin(const struct ku_hist *h, double value)
{
    uint64_t bin;

    if (value <= h->hg_min)
        return 0;
    if (value >= h->hg_max)
        return h->hg_nbins;
    bin = (uint64_t)((value - h->hg_min) / h->hg_clumpsize);
    return bin > h->hg_nbins ? h->hg_nbins : bin;
}

/* Statistics of part of a partition, to be added to the instance's: the
 * counters of rt_ct_measure and the bins of its three histograms. */
struct cut_tally {
    const struct ku_hist *hist[3]; /* cell solids, cell pieces, depth */
    uint32_t *bins[3];
    uint64_t samples[3];
    int count[3];
    int total_solids, maxlen, maxdepth;
    uint64_t empty_cells;
};

static void cut_tally_init(struct cut_tally *t, const struct rt_i *rtip)
{
    int k;

    memset(t, 0, sizeof(*t));
    t->hist[0] = &rtip->rti_hist_cell_solids;
    t->hist[1] = &rtip->rti_hist_cell_pieces;
    t->hist[2] = &rtip->rti_hist_depth;
    for (k = 0; k < 3; k++)
        t->bins[k] = (uint32_t *)ku_calloc(t->hist[k]->hg_nbins + 1, sizeof(uint32_t), "cut tally");
}

static void cut_tally_sample(struct cut_tally *t, int k, double value)
{
    t->bins[k][cut_hist_bin(t->hist[k], value)]++;
    t->samples[k]++;
}

static void cut_tally_leaf(struct cut_tally *t, const union cutter *cutp, size_t depth)
{
    size_t n = rt_ct_piece_count(cutp);

    t->count[CUT_BOXNODE]++;
    t->total_solids += (int)cutp->bn.box_count;
    if ((int)cutp->bn.box_count > t->maxlen)
        t->maxlen = (int)cutp->bn.box_count;
    if ((int)depth > t->maxdepth)
        t->maxdepth = (int)depth;
    cut_tally_sample(t, 0, (double)cutp->bn.box_count);
    cut_tally_sample(t, 1, (double)(n - cutp->bn.box_count));
    cut_tally_sample(t, 2, (double)depth);
    if (n == 0)
        t->empty_cells++;
}

/* The subtree at cutp (at depth) into t; recursion as deep as the tree. */
static void cut_tally_subtree(struct cut_tally *t, const union cutter *cutp, size_t depth)
{
    for (;;) {
        switch (cutp->cut_type) {
        case CUT_CUTNODE:
            t->count[CUT_CUTNODE]++;
            cut_tally_subtree(t, cutp->cn.cut_left, depth + 1);
            cutp = cutp->cn.cut_right;
            depth++;
            continue;
        case CUT_BOXNODE: cut_tally_leaf(t, cutp, depth); return;
        default:
            /* fixed text */
            ku_log("rt_ct_measure: bad node [%d]\n", cutp->cut_type);
            return;
        }
    }
}

/* Add t to the instance's counters and histograms, and free its bins. */
static void cut_tally_merge(struct rt_i *rtip, struct cut_tally *t)
{
    struct ku_hist *hist[3] = { &rtip->rti_hist_cell_solids, &rtip->rti_hist_cell_pieces,
                                &rtip->rti_hist_depth };
    uint64_t b;
    int k;

    for (k = 0; k < 3; k++) {
        rtip->rti_cut_count[k] += t->count[k];
        for (b = 0; b <= hist[k]->hg_nbins; b++)
            hist[k]->hg_bins[b] += t->bins[k][b];
        hist[k]->hg_nsamples += t->samples[k];
        ku_free(t->bins[k], "cut tally");
    }
    rtip->rti_cut_total_solids += t->total_solids;
    if (t->maxlen > rtip->rti_cut_maxlen)
        rtip->rti_cut_maxlen = t->maxlen;
    if (t->maxdepth > rtip->rti_cut_maxdepth)
        rtip->rti_cut_maxdepth = t->maxdepth;
    rtip->rti_empty_cells += t->empty_cells;
}

void rt_ct_measure(struct rt_i *rtip, const union cutter *cutp, size_t depth)
{
    struct cut_tally t;

    cut_tally_init(&t, rtip);
    cut_tally_subtree(&t, cutp, depth);
    cut_tally_merge(rtip, &t);
}

/* Subtrees this deep are measured by the workers, each into its own
 * tally. */
#define CUT_TALLY_DEPTH 8

struct cut_tally_task {
    const union cutter *cutp;
    size_t depth;
    struct cut_tally tally;
};

struct cut_tally_tasks {
    struct cut_tally_task *task;
    size_t count;
    size_t next; /* the next task to claim (atomic) */
};

/* The cut nodes above CUT_TALLY_DEPTH into t, the subtrees below them
 * (and the leaves above) as tasks. */
static void cut_tally_gather(struct cut_tally *t, const union cutter *cutp, size_t depth,
                             struct cut_tally_tasks *tasks)
{
    if (cutp->cut_type == CUT_CUTNODE && depth < CUT_TALLY_DEPTH) {
        t->count[CUT_CUTNODE]++;
        cut_tally_gather(t, cutp->cn.cut_left, depth + 1, tasks);
        cut_tally_gather(t, cutp->cn.cut_right, depth + 1, tasks);
        return;
    }
    tasks->task[tasks->count].cutp = cutp;
    tasks->task[tasks->count].depth = depth;
    tasks->count++;
}

static void cut_tally_worker(int id, void *data)
{
    struct cut_tally_tasks *tasks = (struct cut_tally_tasks *)data;
    size_t k;

    (void)id;
    while ((k = __atomic_fetch_add(&tasks->next, 1, __ATOMIC_RELAXED)) < tasks->count)
        cut_tally_subtree(&tasks->task[k].tally, tasks->task[k].cutp, tasks->task[k].depth);
}

/* rt_ct_measure of the whole partition, the subtrees on ncpu workers. */
static void cut_measure_parallel(struct rt_i *rtip, size_t ncpu)
{
    struct cut_tally top;
    struct cut_tally_tasks tasks;
    size_t k;

    tasks.task = (struct cut_tally_task *)ku_malloc(
        ((size_t)1 << CUT_TALLY_DEPTH) * sizeof(struct cut_tally_task), "cut tally tasks");
    tasks.count = 0;
    tasks.next = 0;
    cut_tally_init(&top, rtip);
    cut_tally_gather(&top, &rtip->rti_cut_root, 0, &tasks);
    for (k = 0; k < tasks.count; k++)
        cut_tally_init(&tasks.task[k].tally, rtip);
    ku_parallel(cut_tally_worker, ncpu, &tasks);
    cut_tally_merge(rtip, &top);
    for (k = 0; k < tasks.count; k++)
        cut_tally_merge(rtip, &tasks.task[k].tally);
    ku_free(tasks.task, "cut tally tasks");
}

/* Statistics of a fresh partition, on ncpu workers. */
static void cut_statistics(struct rt_i *rtip, size_t ncpu)
{
    ku_hist_free(&rtip->rti_hist_cell_solids);
    ku_hist_free(&rtip->rti_hist_cell_pieces);
    ku_hist_free(&rtip->rti_hist_depth);
    ku_hist_init(&rtip->rti_hist_cell_solids, 0.0, 400.0, 400);
    ku_hist_init(&rtip->rti_hist_cell_pieces, 0.0, 400.0, 400);
    ku_hist_init(&rtip->rti_hist_depth, 0.0, (double)(rtip->rti_cut_depth + 1),
                 rtip->rti_cut_depth + 1);
    rtip->rti_cut_count[0] = rtip->rti_cut_count[1] = rtip->rti_cut_count[2] = 0;
    if (ncpu > 1)
        cut_measure_parallel(rtip, ncpu);
    else
        rt_ct_measure(rtip, &rtip->rti_cut_root, 0);
}

/* "rtcut.plot3": the leaf cells of the partition. */
static void cut_plot_file(struct rt_i *rtip)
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

void rt_cut_it(struct rt_i *rtip)
{
    rt_cut_it_parallel(rtip, 1);
}

void rt_cut_it_parallel(struct rt_i *rtip, size_t ncpu)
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
    rt_cut_fill_root(rtip, root, ncpu);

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

    /* Solids alone are cut over copies of their boxes; piece lists, and
     * builds traced cell by cell, take the box-node path. */
    if (rtip->rti_cut_root.bn.box_piece_count == 0 &&
        !(rt_debug & (RT_DEBUG_CUTDETAIL | RT_DEBUG_BOXING))) {
        nsplit = rt_ct_build_solids(rtip, ncpu);
    } else {
        rt_ct_optim_workers(rtip, ncpu);
        nsplit = rt_split_mostly_empty_cells(rtip, &rtip->rti_cut_root);
    }
    rt_ct_settle(rtip);
    rt_cut_link_cells(rtip, ncpu);
    if (rt_debug & RT_DEBUG_CUT)
        /* fixed text */
        ku_log("rt_split_mostly_empty_cells(): split %d cells\n", nsplit);

    cut_statistics(rtip, ncpu);
    if (rt_debug & RT_DEBUG_CUT)
        rt_pr_cut_info(rtip, "Cut");
    if (rt_debug & RT_DEBUG_CUTDETAIL)
        rt_print_cut(&rtip->rti_cut_root, 0);
    if (rt_debug & RT_DEBUG_PLOTBOX)
        cut_plot_file(rtip);
}
