/*
 * prep.cpp: preparation of a loaded ray-trace instance: model bounds
 * rounded outward, the region and solid tables, each solid's list of the
 * regions that use it, the per-type tables, the bounds of unbounded
 * solids that only finite regions use, the padded box, the space
 * partition and the optional plot files.
 *
 * Invariant: all of it runs under RT_SEM_RESULTS held by the calling
 * thread (its workers, when there are any, never take it: the region
 * pass, the solid-table passes and the partition); whatever workers make
 * is what one thread makes, region lists and tables in region and chain
 * order;
 * rti_needprep becomes 0 only after everything is in place, by a release
 * store, so a thread that reads 0 with an acquire load (as shooters do,
 * without the semaphore) sees the finished instance.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/ptbl.h"
#include "ku/sem.h"
#include "kn/plot.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/regionfix.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "prep_internal.h"
#include "rt_boolstack.h"

/* Empty slots of the region and solid tables. */
#define REGION_NULL ((struct region *)0)
#define SOLTAB_NULL ((struct soltab *)0)

static const char *prep_file(const struct rt_i *rtip)
{
    return rtip->rti_dbip->dbi_filename ? rtip->rti_dbip->dbi_filename : "(memory)";
}

/* Whole-number model bounds; a side left empty (only half-spaces) gets
 * a unit value. */
static void prep_round_bounds(struct rt_i *rtip)
{
    if (rtip->rti_model_min[0] >= INFINITY) {
        ku_log("All primitives are halfspaces, setting minimum\n");
        KN_VSETALL(rtip->rti_model_min, -1);
    }
    if (rtip->rti_model_max[0] <= -INFINITY) {
        ku_log("All primitives are halfspaces, setting maximum\n");
        KN_VSETALL(rtip->rti_model_max, 1);
    }
    for (int i = 0; i < 3; i++) {
        rtip->rti_model_min[i] = floor(rtip->rti_model_min[i]);
        rtip->rti_model_max[i] = ceil(rtip->rti_model_max[i]);
    }
    vect_t diag;
    KN_VSUB2(diag, rtip->rti_model_max, rtip->rti_model_min);
    rtip->rti_radius = 0.5 * KN_MAGNITUDE(diag);
}

static void prep_pr_soltab(const struct soltab *stp)
{
    ku_log("------------ %s (bit %ld) ------------\n",
           stp->st_dp ? stp->st_dp->d_namep : "(unnamed)", (long)stp->st_bit);
    ku_log("Bound RPP min=(%g, %g, %g) max=(%g, %g, %g)\n", stp->st_min[0], stp->st_min[1],
           stp->st_min[2], stp->st_max[0], stp->st_max[1], stp->st_max[2]);
}

static void prep_pr_region(const struct region *regp)
{
    ku_log("REGION %s (bit %d)\n", regp->reg_name, regp->reg_bit);
    ku_log("instnum=%d, id=%d, air=%d, gift_material=%d, los=%d\n", regp->reg_instance,
           regp->reg_region_id, regp->reg_aircode, regp->reg_material_code,
           regp->reg_line_of_sight);
    char *text = rt_pr_tree_str(regp->reg_treetop);
    ku_log("%s\n", text);
    ku_free(text, "tree string");
}

/* Below this many regions or solids the tables are made on the calling
 * thread; above it the passes over regions and chains run on workers. */
#define PREP_PARALLEL_ITEMS 4096
/* Regions a worker takes at a time. */
#define PREP_BATCH 64
/* Chains a worker takes at a time: names hash into few chains, some ten
 * thousand solids long, so larger batches left workers idle. */
#define PREP_CHAIN_BATCH 4
/* Locks of the solids' region lists while regions are added on workers;
 * a solid's lock is picked by its address. */
#define PREP_LIST_LOCKS 1024

/* The regions optimised and entered in their solids' lists on workers. */
struct prep_region_work {
    struct region **regions;
    size_t count;
    size_t next; /* the next region to take; atomic */
    int *locks;  /* PREP_LIST_LOCKS spin flags */
};

static int *prep_list_lock(int *locks, const struct soltab *stp)
{
    return &locks[((uintptr_t)stp >> 6) % PREP_LIST_LOCKS];
}

/* Adds regp to stp's region list; under stp's lock when locks is given. */
static void prep_region_ins(struct soltab *stp, struct region *regp, int *locks)
{
    if (!locks) {
        ku_ptbl_ins(&stp->st_regions, regp);
        return;
    }
    int *lock = prep_list_lock(locks, stp);
    while (__atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE))
        while (__atomic_load_n(lock, __ATOMIC_RELAXED))
            ;
    ku_ptbl_ins(&stp->st_regions, regp);
    __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
}

/* Adds regp to the region list of every solid in treep, walked on resp's
 * stack.  With locks, other workers add to the same lists and each insert
 * takes its solid's lock; the lists are put back into region order
 * afterwards (prep_order_solid_regions). */
static void prep_bitfinder(union tree *treep, struct region *regp, struct resource *resp,
                           int *locks)
{
    int depth = 0;
    rt_boolstack_push(resp, &depth, treep);
    while (depth > 0) {
        union tree *tp = resp->re_boolstack[--depth];
        RT_CK_TREE(tp);
        int op = tp->tr_op;
        if (op == OP_SOLID) {
            struct soltab *stp = tp->tr_a.tu_stp;
            RT_CK_SOLTAB(stp);
            prep_region_ins(stp, regp, locks);
        } else if (rt_boolstack_push_operands(resp, &depth, tp) < DB_TREE_ARITY_UNARY &&
                   op != OP_NOP) {
            ku_log("rt_solid_bitfinder:  op=x%x\n", op);
        }
    }
}

void rt_solid_bitfinder(union tree *treep, struct region *regp, struct resource *resp)
{
    RT_CK_REGION(regp);
    RT_CK_RESOURCE(resp);
    prep_bitfinder(treep, regp, resp, NULL);
}

/* A worker's trees are walked on a stack of its own. */
static void prep_region_worker(int cpu, void *arg)
{
    (void)cpu;
    struct prep_region_work *w = (struct prep_region_work *)arg;
    struct resource own;
    memset(&own, 0, sizeof(own));
    own.re_magic = RT_RESOURCE_MAGIC;
    for (;;) {
        size_t i = __atomic_fetch_add(&w->next, PREP_BATCH, __ATOMIC_RELAXED);
        if (i >= w->count)
            break;
        for (size_t end = i + PREP_BATCH; i < end && i < w->count; i++) {
            struct region *regp = w->regions[i];
            if (!regp)
                continue; /* a number no region of the list has, as on one thread */
            rt_optim_tree(regp->reg_treetop, &own);
            prep_bitfinder(regp->reg_treetop, regp, &own, w->locks);
        }
    }
    if (own.re_boolstack)
        ku_free(own.re_boolstack, "boolstack");
}

/* Regions[] by region number from the list; then each region's tree
 * optimised and its solids told of it, on workers when there are many
 * (and no debug output wants list order). */
static void prep_regions(struct rt_i *rtip, struct resource *resp, size_t workers)
{
    rtip->Regions =
        (struct region **)ku_calloc(rtip->nregions, sizeof(struct region *), "rtip->Regions[]");
    if (rt_debug & RT_DEBUG_REGIONS)
        ku_log("rt_prep_parallel(%s, %d) about to optimize regions\n", prep_file(rtip),
               rtip->rti_dbip->dbi_version);
    struct region *regp;
    if (workers > 1 && rtip->nregions >= PREP_PARALLEL_ITEMS && !(rt_debug & RT_DEBUG_REGIONS)) {
        KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
        {
            RT_CK_REGION(regp);
            KU_ASSERT(regp->reg_bit >= 0 && (uint64_t)regp->reg_bit < rtip->nregions);
            KU_ASSERT(rtip->Regions[regp->reg_bit] == REGION_NULL);
            rtip->Regions[regp->reg_bit] = regp;
        }
        struct prep_region_work w;
        w.regions = rtip->Regions;
        w.count = (size_t)rtip->nregions;
        w.next = 0;
        w.locks = (int *)ku_calloc(PREP_LIST_LOCKS, sizeof(int), "prep list locks");
        ku_parallel(prep_region_worker, workers, &w);
        ku_free(w.locks, "prep list locks");
        return;
    }
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    {
        RT_CK_REGION(regp);
        KU_ASSERT(regp->reg_bit >= 0 && (uint64_t)regp->reg_bit < rtip->nregions);
        KU_ASSERT(rtip->Regions[regp->reg_bit] == REGION_NULL);
        rtip->Regions[regp->reg_bit] = regp;
        rt_optim_tree(regp->reg_treetop, resp);
        rt_solid_bitfinder(regp->reg_treetop, regp, resp);
        if (rt_debug & RT_DEBUG_REGIONS) {
            db_ck_tree(regp->reg_treetop);
            prep_pr_region(regp);
        }
    }
}

static void prep_pr_solid_regions(const struct rt_i *rtip)
{
    ku_log("rt_prep_parallel() printing primitives' region pointers\n");
    for (int i = 0; i < RT_NHASH; i++) {
        const struct soltab *stp;
        KU_LIST_FOR(stp, const struct soltab, &rtip->rti_solidheads[i])
        {
            ku_log("solid %s ", stp->st_dp ? stp->st_dp->d_namep : "(unnamed)");
            ku_pr_ptbl("st_regions", &stp->st_regions, 1);
        }
    }
}

static void prep_pr_slot_clash(const struct rt_i *rtip, const struct soltab *had,
                               const struct soltab *stp)
{
    ku_log("rti_Solids[%ld] is non-empty! rtip=%p\n", (long)stp->st_bit, (const void *)rtip);
    ku_log("Existing entry is (st_rtip=%p):\n", (void *)had->st_rtip);
    prep_pr_soltab(had);
    ku_log("2nd soltab also claiming that bit is (st_rtip=%p):\n", (void *)stp->st_rtip);
    prep_pr_soltab(stp);
}

/* The slot of stp's number; a number claimed twice is a broken load.
 * Workers claim slots at once, so the claim is one atomic exchange. */
static void prep_claim_solid_slot(struct rt_i *rtip, struct soltab *stp)
{
    KU_ASSERT(stp->st_bit >= 0 && (uint64_t)stp->st_bit < rtip->nsolids + 8);
    struct soltab *had = SOLTAB_NULL;
    if (!__atomic_compare_exchange_n(&rtip->rti_Solids[stp->st_bit], &had, stp, 0, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED))
        prep_pr_slot_clash(rtip, had, stp);
    KU_ASSERT(had == SOLTAB_NULL);
}

static int prep_type_of(const struct soltab *stp)
{
    return (stp->st_id >= 0 && stp->st_id < RT_NTYPES) ? stp->st_id : ID_NULL;
}

/* Regions before and after in number order. */
static bool prep_region_before(const void *a, const void *b)
{
    return ((const struct region *)a)->reg_bit < ((const struct region *)b)->reg_bit;
}

/* A solid's region list in region order, a region's own uses in tree
 * order: the order regions are entered in on one thread, which workers
 * entering them at once do not keep. */
static void prep_order_solid_regions(struct soltab *stp)
{
    if (stp->st_regions.end > 1)
        std::stable_sort(stp->st_regions.buffer, stp->st_regions.buffer + stp->st_regions.end,
                         prep_region_before);
}

/* The solid tables on workers: one pass over the chains claims the slots
 * and counts each chain's solids of each type, a second puts each solid
 * at its chain's place in its type's table (so the tables keep chain
 * order) and orders its region list. */
struct prep_table_work {
    struct rt_i *rtip;
    int (*counts)[RT_NTYPES]; /* per chain and type: the count, then the next slot */
    int fill;                 /* 0 the counting pass, 1 the filling one */
    size_t next;              /* the next chain to take; atomic */
};

static void prep_table_chain(struct prep_table_work *w, size_t chain)
{
    struct rt_i *rtip = w->rtip;
    int *counts = w->counts[chain];
    struct soltab *stp;
    KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[chain])
    {
        RT_CK_SOLTAB(stp);
        int t = prep_type_of(stp);
        if (w->fill) {
            rtip->rti_sol_by_type[t][counts[t]++] = stp;
            prep_order_solid_regions(stp);
            continue;
        }
        prep_claim_solid_slot(rtip, stp);
        counts[t]++;
    }
}

static void prep_table_worker(int cpu, void *arg)
{
    (void)cpu;
    struct prep_table_work *w = (struct prep_table_work *)arg;
    for (;;) {
        size_t i = __atomic_fetch_add(&w->next, PREP_CHAIN_BATCH, __ATOMIC_RELAXED);
        if (i >= RT_NHASH)
            break;
        for (size_t end = i + PREP_CHAIN_BATCH; i < end && i < RT_NHASH; i++)
            prep_table_chain(w, i);
    }
}

/* The counting pass's counts become each chain's first slot in its
 * type's table; sums[t] gets the solids of type t. */
static void prep_table_offsets(int (*counts)[RT_NTYPES], int *sums)
{
    for (int t = 0; t < RT_NTYPES; t++) {
        int sum = 0;
        for (int i = 0; i < RT_NHASH; i++) {
            int n = counts[i][t];
            counts[i][t] = sum;
            sum += n;
        }
        sums[t] = sum;
    }
}

/* The type tables sized from the type counts, which become what each
 * table will hold (the slots filled before the filling pass: none). */
static void prep_type_tables(struct rt_i *rtip)
{
    rtip->rti_type_count_max = 0;
    for (int t = 0; t < RT_NTYPES; t++) {
        if (rtip->rti_type_count[t] > rtip->rti_type_count_max)
            rtip->rti_type_count_max = rtip->rti_type_count[t];
        if (rtip->rti_type_count[t] <= 0)
            continue;
        rtip->rti_sol_by_type[t] = (struct soltab **)ku_calloc(
            (size_t)rtip->rti_type_count[t], sizeof(struct soltab *), "rti_sol_by_type[]");
        rtip->rti_type_count[t] = 0;
    }
}

static void prep_solid_tables_parallel(struct rt_i *rtip, size_t workers)
{
    struct prep_table_work w;
    w.rtip = rtip;
    w.counts = (int(*)[RT_NTYPES])ku_calloc(RT_NHASH, sizeof(*w.counts), "prep chain counts");
    w.fill = 0;
    w.next = 0;
    ku_parallel(prep_table_worker, workers, &w);
    int sums[RT_NTYPES];
    prep_table_offsets(w.counts, sums);
    for (int t = 0; t < RT_NTYPES; t++)
        rtip->rti_type_count[t] += sums[t];
    prep_type_tables(rtip);
    w.fill = 1;
    w.next = 0;
    ku_parallel(prep_table_worker, workers, &w);
    for (int t = 0; t < RT_NTYPES; t++)
        if (rtip->rti_sol_by_type[t])
            rtip->rti_type_count[t] = sums[t];
    ku_free(w.counts, "prep chain counts");
}

/* The solid tables: rti_Solids by number, and per type the solids in
 * chain order, each solid's region list in region order.  On one thread
 * the chains are walked once (at scale each solid visited is a cache
 * miss); their order is kept for the second pass. */
static void prep_solid_tables(struct rt_i *rtip, size_t workers)
{
    size_t cap = rtip->nsolids + 8, n = 0;
    rtip->rti_Solids =
        (struct soltab **)ku_calloc(cap, sizeof(struct soltab *), "rtip->rti_Solids[]");
    if (workers > 1 && rtip->nsolids >= PREP_PARALLEL_ITEMS) {
        prep_solid_tables_parallel(rtip, workers);
        return;
    }
    struct soltab **order =
        (struct soltab **)ku_malloc(cap * sizeof(struct soltab *), "prep chain order");
    unsigned char *types = (unsigned char *)ku_malloc(cap, "prep chain types");
    for (int i = 0; i < RT_NHASH; i++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i])
        {
            RT_CK_SOLTAB(stp);
            prep_claim_solid_slot(rtip, stp);
            prep_order_solid_regions(stp);
            int t = prep_type_of(stp);
            rtip->rti_type_count[t]++;
            /* every solid has a slot of its own, so n stays below cap */
            order[n] = stp;
            types[n++] = (unsigned char)t;
        }
    }
    prep_type_tables(rtip);
    for (size_t k = 0; k < n; k++) {
        int t = types[k];
        rtip->rti_sol_by_type[t][rtip->rti_type_count[t]++] = order[k];
    }
    ku_free(types, "prep chain types");
    ku_free(order, "prep chain order");
}

static void prep_pr_type_counts(const struct rt_i *rtip)
{
    ku_log("rt_prep_parallel(%s, %d) printing number of primitives by type\n", prep_file(rtip),
           rtip->rti_dbip->dbi_version);
    for (int t = 1; t < ID_MAXIMUM; t++)
        ku_log("%5d %s (%d)\n", rtip->rti_type_count[t], OBJ[t].ft_name, t);
}

static void prep_pad_box(struct rt_i *rtip)
{
    fastf_t d = 0;
    for (int i = 0; i < 3; i++) {
        fastf_t w = rtip->rti_model_max[i] - rtip->rti_model_min[i];
        if (w > d)
            d = w;
    }
    d *= 0.1;
    for (int i = 0; i < 3; i++) {
        rtip->rti_pad_min[i] = rtip->rti_model_min[i] - d;
        rtip->rti_pad_max[i] = rtip->rti_model_max[i] + d;
    }
}

/* Through the table of solids by number, which holds every solid: its
 * entries are fetched independently, where a chain is one dependent
 * cache miss after another. */
static void prep_free_piece_boxes(struct rt_i *rtip)
{
    for (size_t i = 0; i < rtip->nsolids + 8; i++) {
        struct soltab *stp = rtip->rti_Solids[i];
        if (!stp)
            continue;
        if (stp->st_piece_rpps)
            ku_free(stp->st_piece_rpps, "st_piece_rpps[]");
        stp->st_piece_rpps = NULL;
    }
}

static int prep_bounded(const struct soltab *stp)
{
    return stp->st_aradius > 0 && stp->st_aradius < INFINITY;
}

static void prep_plot_boxes(struct rt_i *rtip)
{
    FILE *fp = fopen("rtrpp.plot3", "wb");
    if (!fp)
        return;
    kn_plot_color(fp, 255, 255, 255);
    kn_plot3_vspace(fp, rtip->rti_pad_min, rtip->rti_pad_max);
    for (int i = 0; i < RT_NHASH; i++) {
        const struct soltab *stp;
        KU_LIST_FOR(stp, const struct soltab, &rtip->rti_solidheads[i])
        if (prep_bounded(stp))
            kn_plot3_vbox(fp, stp->st_min, stp->st_max);
    }
    fclose(fp);
}

static void prep_plot_files(struct rt_i *rtip, struct resource *resp)
{
    if (rt_debug & RT_DEBUG_PLOTBOX)
        prep_plot_boxes(rtip);
    if (rt_debug & RT_DEBUG_PLOTSOLIDS) {
        FILE *fp = fopen("rtsolids.plot3", "wb");
        if (fp) {
            rt_plot_solids(fp, rtip, resp);
            fclose(fp);
        }
    }
}

static int prep_needed(const struct rt_i *rtip)
{
    return __atomic_load_n(&rtip->rti_needprep, __ATOMIC_ACQUIRE);
}

/* Publishes the finished instance to threads that test the flag. */
static void prep_done(struct rt_i *rtip)
{
    __atomic_store_n(&rtip->rti_needprep, 0, __ATOMIC_RELEASE);
}

/* Nothing to prepare: the instance counts as prepared and empty.  1 when
 * that is the case. */
static int prep_nothing_to_do(struct rt_i *rtip)
{
    if (rtip->nsolids == 0) {
        if (rtip->rti_air_skips > 0)
            ku_log("rt_prep_parallel(%s, %d): %d primitives discarded due to air regions\n",
                   prep_file(rtip), rtip->rti_dbip->dbi_version, rtip->rti_air_skips);
        ku_log("rt_prep_parallel:  no primitives left to prep\n");
        prep_done(rtip);
        return 1;
    }
    if (rtip->nregions == 0) {
        ku_log("rt_prep_parallel:  no regions left to prep\n");
        prep_done(rtip);
        return 1;
    }
    return 0;
}

/* The region-fix rules of the instance's rules file (regionfix.cpp). */
static void prep_region_fix(struct rt_i *rtip)
{
    rt_regionfix(rtip);
}

/* Below this many solids the partition is cut faster than workers start. */
#define PREP_PARALLEL_CUT_SOLIDS 4096

/* The partition, cut on the preparation's workers when there are enough
 * solids: the tree equals the one-worker tree, as each cell's cut depends
 * only on its own contents and depth (not on their order). */
static void prep_build_partition(struct rt_i *rtip, int ncpu)
{
    size_t workers = ncpu > 0 ? (size_t)ncpu : ku_avail_cpus();
    if (rtip->nsolids < PREP_PARALLEL_CUT_SOLIDS)
        workers = 1;
    rtip->rti_cut_count[0] = rtip->rti_cut_count[1] = rtip->rti_cut_count[2] = 0;
    rt_cut_it_parallel(rtip, workers);
}

void rt_prep_build_partition(struct rt_i *rtip)
{
    prep_build_partition(rtip, 1);
}

/* The preparation itself; the caller holds RT_SEM_RESULTS and has found
 * the instance unprepared. */
static void prep_locked(struct rt_i *rtip, int ncpu)
{
    if (prep_nothing_to_do(rtip))
        return;
    prep_round_bounds(rtip);

    struct resource *resp = rt_i_resource(rtip, 0);
    if (!resp)
        resp = &rt_uniresource;
    size_t workers = ncpu > 0 ? (size_t)ncpu : ku_avail_cpus();
    prep_regions(rtip, resp, workers);
    if (rt_debug & RT_DEBUG_REGIONS)
        prep_pr_solid_regions(rtip);
    prep_solid_tables(rtip, workers);
    if (rt_debug & (RT_DEBUG_DB | RT_DEBUG_SOLIDS))
        prep_pr_type_counts(rtip);
    prep_region_fix(rtip);
    rt_prep_bound_unbounded(rtip);
    prep_pad_box(rtip);
    prep_build_partition(rtip, ncpu);
    prep_free_piece_boxes(rtip);
    prep_plot_files(rtip, resp);

    prep_done(rtip);
    if (rt_debug & RT_DEBUG_REGIONS)
        ku_log("rt_prep_parallel(%s, %d, ncpu=%d) FINISH\n", prep_file(rtip),
               rtip->rti_dbip->dbi_version, ncpu);
}

void rt_prep_parallel(struct rt_i *rtip, int ncpu)
{
    RT_CK_RTI(rtip);
    if (rt_debug & RT_DEBUG_REGIONS)
        ku_log("rt_prep_parallel(%s, %d, ncpu=%d) START\n", prep_file(rtip),
               rtip->rti_dbip->dbi_version, ncpu);
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    if (!prep_needed(rtip))
        ku_log("WARNING: rt_prep_parallel(%s, %d) invoked a second time, ignored", prep_file(rtip),
               rtip->rti_dbip->dbi_version);
    else
        prep_locked(rtip, ncpu);
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
}

void rt_prep_once(struct rt_i *rtip)
{
    if (!prep_needed(rtip))
        return;
    RT_CK_RTI(rtip);
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    /* Another shooter may have prepared it while this one waited. */
    if (prep_needed(rtip)) {
        if (rt_debug & RT_DEBUG_REGIONS)
            ku_log("rt_prep_parallel(%s, %d, ncpu=%d) START\n", prep_file(rtip),
                   rtip->rti_dbip->dbi_version, 1);
        prep_locked(rtip, 1);
    }
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
}

void rt_prep(struct rt_i *rtip)
{
    rt_prep_parallel(rtip, 1);
}

/* The wireframe of stp into vhead: 0, or -1 with a message. */
static int prep_vlist_solid(struct ku_list *vhead, struct rt_i *rtip, const struct soltab *stp,
                            struct resource *resp)
{
    const char *name = stp->st_dp ? stp->st_dp->d_namep : "(unnamed)";
    struct rt_db_internal intern;
    rt_db_internal_init(&intern);
    if (rt_db_get_internal(&intern, stp->st_dp, rtip->rti_dbip, stp->st_matp, resp) < 0) {
        ku_log("rt_vlist_solid(%s): rt_db_get_internal() failed\n", name);
        return -1;
    }
    const struct rt_functab *ftp = stp->st_functab;
    int ret = 0;
    if (!ftp || !ftp->ft_plot ||
        ftp->ft_plot(vhead, &intern, &rtip->rti_tess_tol, &rtip->rti_tol, NULL) < 0) {
        ku_log("rt_vlist_solid(%s): ft_plot() failure\n", name);
        ret = -1;
    }
    rt_db_free_internal(&intern);
    return ret;
}

static void prep_vlist_release(struct ku_list *vhead)
{
    struct ku_list *free_hd = rt_vlfree();
    while (!ku_list_is_empty(vhead)) {
        struct ku_list *lp = vhead->forw;
        ku_list_dequeue(lp);
        ku_list_insert(free_hd, lp);
    }
}

int rt_plot_solid(FILE *fp, struct rt_i *rtip, const struct soltab *stp, struct resource *resp)
{
    RT_CK_RTI(rtip);
    RT_CK_SOLTAB(stp);
    const char *name = stp->st_dp ? stp->st_dp->d_namep : "(unnamed)";
    struct ku_list vhead;
    ku_list_init(&vhead);
    if (prep_vlist_solid(&vhead, rtip, stp, resp) < 0) {
        prep_vlist_release(&vhead);
        ku_log("rt_plot_solid(%s): rt_vlist_solid() failed\n", name);
        return -1;
    }
    if (ku_list_is_empty(&vhead)) {
        ku_log("rt_plot_solid(%s): no vectors to plot?\n", name);
        return -3;
    }
    if (stp->st_regions.l.magic == KU_PTBL_MAGIC && stp->st_regions.end > 0) {
        const struct region *regp = (const struct region *)stp->st_regions.buffer[0];
        kn_plot_color(fp, (int)(regp->reg_material.ma_color[0] * 255),
                      (int)(regp->reg_material.ma_color[1] * 255),
                      (int)(regp->reg_material.ma_color[2] * 255));
    }
    kn_vlist_to_uplot(fp, &vhead);
    prep_vlist_release(&vhead);
    return 0;
}

void rt_plot_solids(FILE *fp, struct rt_i *rtip, struct resource *resp)
{
    RT_CK_RTI(rtip);
    kn_plot3_vspace(fp, rtip->rti_pad_min, rtip->rti_pad_max);
    for (int i = 0; i < RT_NHASH; i++) {
        const struct soltab *stp;
        KU_LIST_FOR(stp, const struct soltab, &rtip->rti_solidheads[i])
        if (prep_bounded(stp))
            (void)rt_plot_solid(fp, rtip, stp, resp);
    }
}
