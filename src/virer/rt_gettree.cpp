/*
 * rt_gettree.cpp: the tree-loading entry points: the parallel walk of the
 * named objects with the loader's callbacks, then the clean-up of
 * everything loaded so far: dead solids cut out, no-op nodes removed,
 * regions left with nothing dropped, regions marked in their trees, piece
 * indices given and the model bounds grown.  Each region's tree is
 * cleaned, marked, bounded and checked by one of the load's workers, the
 * chains are searched for dead and pieced solids on workers; what follows
 * list or chain order (messages, dropping, numbering, bounds) runs on the
 * calling thread in that order.
 *
 * Invariant: after a load every solid in the chains is live and used,
 * every region in HeadRegion has a tree that is not a no-op, and region
 * numbers are 0 .. nregions-1 in HeadRegion order.
 */
#include <math.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/hash.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "kn/vmath.h"
#include "virer/cache.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

/* Size of the table of inverse matrices a load creates. */
#define RT_GETTREE_INVERSE_BUCKETS 64

static void rt_gettree_init_attrs(struct db_tree_state *tsp, const char **attrs,
                                  const struct db_i *dbip)
{
    if (!attrs) {
        ku_avs_init_empty(&tsp->ts_attrs);
        return;
    }
    if (dbip->dbi_version <= 4) {
        ku_log("WARNING: requesting attributes from an old database version (ignored)\n");
        ku_avs_init_empty(&tsp->ts_attrs);
        return;
    }
    size_t n = 0;
    while (attrs[n])
        n++;
    ku_avs_init(&tsp->ts_attrs, n, "avs in tree_state");
    for (size_t i = 0; i < n; i++)
        ku_avs_add(&tsp->ts_attrs, attrs[i], NULL);
}

/* A new region number for every region in list order; the inverse
 * matrices follow their regions, those of dropped regions are freed. */
static void rt_gettree_renumber(struct rt_i *rtip)
{
    struct ku_hash_tbl *old = rtip->rti_fendra_inverses;
    struct ku_hash_tbl *fresh = old ? ku_hash_create(RT_GETTREE_INVERSE_BUCKETS) : NULL;
    int bit = 0;
    struct region *regp;
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    {
        if (old) {
            int32_t key = regp->reg_bit;
            void *inv = ku_hash_get(old, (const uint8_t *)&key, sizeof(key));
            if (inv) {
                ku_hash_set(old, (const uint8_t *)&key, sizeof(key), NULL);
                key = bit;
                ku_hash_set(fresh, (const uint8_t *)&key, sizeof(key), inv);
            }
        }
        regp->reg_bit = bit++;
    }
    rtip->nregions = (uint64_t)bit;
    if (!old)
        return;
    for (struct ku_hash_entry *e = ku_hash_next(old, NULL); e; e = ku_hash_next(old, e)) {
        void *inv = ku_hash_value(e, NULL);
        if (inv)
            ku_free(inv, "inv_mat");
    }
    ku_hash_destroy(old);
    rtip->rti_fendra_inverses = fresh;
}

/* Every region of the list, in list order, into a new array of *countp
 * (null when there are none): at scale each step along the list is a
 * cache miss, so it is walked once for the passes after. */
static struct region **rt_gettree_list_regions(struct rt_i *rtip, size_t *countp)
{
    size_t n = 0, cap = (size_t)rtip->nregions;
    struct region **all =
        cap ? (struct region **)ku_malloc(cap * sizeof(*all), "rt_gettree regions") : NULL;
    struct region *regp;
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    {
        RT_CK_REGION(regp);
        if (n == cap) {
            cap = cap ? 2 * cap : 64;
            all = (struct region **)ku_realloc(all, cap * sizeof(*all), "rt_gettree regions");
        }
        all[n++] = regp;
    }
    *countp = n;
    return all;
}

/* Drop, in list order, the regions the workers left with nothing (an
 * empty tree would give them an empty box and no solid to hit). */
static void rt_gettree_drop_empty(struct rt_i *rtip, struct region **regions,
                                  const unsigned char *empty, size_t count)
{
    int dropped = 0;
    for (size_t i = 0; i < count; i++) {
        if (!empty[i])
            continue;
        ku_log("rt_gettrees(): region %s has no live primitives, dropped\n", regions[i]->reg_name);
        rt_free_region(regions[i]);
        dropped = 1;
    }
    if (dropped)
        rt_gettree_renumber(rtip);
}

/* Grow the box amin..amax by a box; an empty or inverted box adds
 * nothing.  A side's first smallest (largest) value is kept, so growing
 * by runs of boxes and then by the runs' boxes in order gives the box
 * that growing by each in order gives, zeros' signs included. */
static void rt_gettree_grow_box(fastf_t *amin, fastf_t *amax, const fastf_t *min,
                                const fastf_t *max)
{
    for (int i = 0; i < 3; i++)
        if (!(min[i] <= max[i]))
            return;
    KN_VMIN(amin, min);
    KN_VMAX(amax, max);
}

/* Grow the model bounds by a box (rt_gettree_grow_box). */
static void rt_gettree_grow_bounds(struct rt_i *rtip, const fastf_t *min, const fastf_t *max)
{
    rt_gettree_grow_box(rtip->rti_model_min, rtip->rti_model_max, min, max);
}

static void rt_gettree_pr_soltab(const struct soltab *stp)
{
    ku_log("------------ %s (bit %ld) %s ------------\n",
           stp->st_dp ? stp->st_dp->d_namep : "(unnamed)", (long)stp->st_bit,
           stp->st_functab ? stp->st_functab->ft_name : "?");
    ku_log("Bound Sph CENTER=(%g, %g, %g) Rad=%g Rad^2=%g\n", stp->st_center[0], stp->st_center[1],
           stp->st_center[2], stp->st_aradius, stp->st_aradius * stp->st_aradius);
    ku_log("Bound RPP min=(%g, %g, %g) max=(%g, %g, %g)\n", stp->st_min[0], stp->st_min[1],
           stp->st_min[2], stp->st_max[0], stp->st_max[1], stp->st_max[2]);
}

/* Free the dead solids of one chain (one call a use, as each region's
 * reference was cut) and number its live ones with pieces.  Freeing one
 * solid never makes another dead. */
static void rt_gettree_sweep_chain(struct rt_i *rtip, struct ku_list *head)
{
    struct ku_list *lp = head->forw;
    while (lp != head) {
        struct soltab *stp = (struct soltab *)lp;
        lp = lp->forw;
        RT_CK_SOLTAB(stp);
        if (stp->st_aradius <= 0) {
            int uses;
            do {
                ku_log("rt_gettrees() cleaning up dead solid '%s'\n",
                       stp->st_dp ? stp->st_dp->d_namep : "(unnamed)");
                uses = stp->st_uses;
                rt_free_soltab(stp);
            } while (uses > 1);
            continue;
        }
        if (stp->st_npieces > 1) {
            rt_gettree_grow_bounds(rtip, stp->st_min, stp->st_max);
            stp->st_piece_state_index = (int)rtip->rti_piece_solids++;
        }
        if (rt_debug & RT_DEBUG_SOLIDS)
            rt_gettree_pr_soltab(stp);
    }
}

/* Chains a sweep worker takes at a time: names hash into few chains,
 * some ten thousand solids long, so larger batches left workers idle. */
#define RT_GETTREE_CHAIN_BATCH 4

/* The chains that hold a dead solid or one with pieces, found on workers:
 * most loads have none, and walking a million solids on one thread only
 * to learn that cost a fifth of a second. */
struct rt_gettree_sweep {
    struct rt_i *rtip;
    unsigned char *busy; /* per chain: 1 when the sweep has work there */
    size_t next;         /* the next chain to look at; atomic */
};

static void rt_gettree_sweep_worker(int cpu, void *arg)
{
    (void)cpu;
    struct rt_gettree_sweep *w = (struct rt_gettree_sweep *)arg;
    for (;;) {
        size_t i = __atomic_fetch_add(&w->next, RT_GETTREE_CHAIN_BATCH, __ATOMIC_RELAXED);
        if (i >= RT_NHASH)
            break;
        for (size_t end = i + RT_GETTREE_CHAIN_BATCH; i < end && i < RT_NHASH; i++) {
            const struct soltab *stp;
            KU_LIST_FOR(stp, const struct soltab, &w->rtip->rti_solidheads[i])
            {
                RT_CK_SOLTAB(stp);
                if (stp->st_aradius <= 0 || stp->st_npieces > 1) {
                    w->busy[i] = 1;
                    break;
                }
            }
        }
    }
}

/* Below this many solids the chains are swept on the calling thread. */
#define RT_GETTREE_PARALLEL_SOLIDS 4096

/* Sweep every chain in chain order (the dead solids' messages and the
 * piece numbers follow it); on workers only the look for chains with
 * something to do. */
static void rt_gettree_sweep_solids(struct rt_i *rtip, size_t workers)
{
    if (workers <= 1 || rtip->nsolids < RT_GETTREE_PARALLEL_SOLIDS ||
        (rt_debug & RT_DEBUG_SOLIDS)) {
        for (int i = 0; i < RT_NHASH; i++)
            rt_gettree_sweep_chain(rtip, &rtip->rti_solidheads[i]);
        return;
    }
    struct rt_gettree_sweep w;
    w.rtip = rtip;
    w.busy = (unsigned char *)ku_calloc(RT_NHASH, 1, "rt_gettree busy chains");
    w.next = 0;
    ku_parallel(rt_gettree_sweep_worker, workers, &w);
    for (int i = 0; i < RT_NHASH; i++)
        if (w.busy[i])
            rt_gettree_sweep_chain(rtip, &rtip->rti_solidheads[i]);
    ku_free(w.busy, "rt_gettree busy chains");
}

/* Grow the model bounds by the box of every bounded leaf of an unbounded
 * region: a sphere cut out of a half-space must lie inside the partition,
 * or rays past the model box never meet it and see no hole.  Without
 * recursion, since trees may be deep. */
static void rt_gettree_grow_by_leaves(fastf_t *amin, fastf_t *amax, const union tree *root)
{
    size_t n = 0, cap = 64;
    const union tree **stack =
        (const union tree **)ku_malloc(cap * sizeof(*stack), "rt_gettree leaf stack");
    stack[n++] = root;
    while (n > 0) {
        const union tree *tp = stack[--n];
        int arity = db_tree_op_arity(tp->tr_op);
        if (tp->tr_op == OP_SOLID) {
            const struct soltab *stp = tp->tr_a.tu_stp;
            if (stp->st_aradius > 0 && stp->st_aradius < INFINITY)
                rt_gettree_grow_box(amin, amax, stp->st_min, stp->st_max);
            continue;
        }
        if (arity != DB_TREE_ARITY_UNARY && arity != DB_TREE_ARITY_BINARY)
            continue;
        if (n + 2 > cap) {
            cap *= 2;
            stack = (const union tree **)ku_realloc(stack, cap * sizeof(*stack),
                                                    "rt_gettree leaf stack");
        }
        stack[n++] = tp->tr_b.tb_left;
        if (arity == DB_TREE_ARITY_BINARY)
            stack[n++] = tp->tr_b.tb_right;
    }
    ku_free(stack, "rt_gettree leaf stack");
}

/* Below this many regions the boxes are found on the calling thread. */
#define RT_GETTREE_PARALLEL_REGIONS 2048
/* Regions a worker takes at a time: neighbouring boxes share cache
 * lines, and one region each kept the workers writing the same lines. */
#define RT_GETTREE_BOX_BATCH 64

/* The regions' trees cleaned and bounded on workers: each region is
 * cleaned (dead solids cut out, no-ops removed), marked with its region,
 * bounded and checked by one worker; each batch's regions, in order, grow
 * the batch's box (by a finite box, or an unbounded region by its bounded
 * leaves), so that the model box needs one box a batch, not one a region
 * (48 MB at a million regions). */
struct rt_gettree_boxes {
    struct region **regions;
    fastf_t (*boxes)[6];  /* per batch: min, max */
    unsigned char *empty; /* per region: 1 when nothing was left of it */
    size_t count;
    size_t next; /* the next region to take; atomic */
};

/* Region regp cleaned, marked, bounded and checked, growing amin..amax;
 * 1 when nothing was left of it. */
static int rt_gettree_box_one(struct region *regp, fastf_t *amin, fastf_t *amax,
                              struct resource *resp)
{
    RT_CK_REGION(regp);
    _rt_tree_kill_dead_solid_refs(regp->reg_treetop, resp);
    if (rt_tree_elim_nops(regp->reg_treetop, resp) < 0)
        return 1;
    _rt_tree_region_assign(regp->reg_treetop, regp, resp);
    fastf_t box[6];
    KN_VSETALL(box, INFINITY);
    KN_VSETALL(box + 3, -INFINITY);
    if (rt_bound_tree(regp->reg_treetop, box, box + 3) < 0) {
        ku_log("rt_gettrees() %s\n", regp->reg_name);
        ku_bomb("rt_gettrees(): rt_bound_tree() fail\n");
    }
    db_ck_tree(regp->reg_treetop);
    if (box[3] < INFINITY)
        rt_gettree_grow_box(amin, amax, box, box + 3);
    else
        rt_gettree_grow_by_leaves(amin, amax, regp->reg_treetop);
    return 0;
}

/* A worker walks trees on a stack of its own: the only part of a
 * resource these passes use, and rt_uniresource's is not to be shared. */
static void rt_gettree_box_worker(int cpu, void *arg)
{
    (void)cpu;
    struct rt_gettree_boxes *b = (struct rt_gettree_boxes *)arg;
    struct resource own;
    memset(&own, 0, sizeof(own));
    own.re_magic = RT_RESOURCE_MAGIC;
    for (;;) {
        size_t i = __atomic_fetch_add(&b->next, RT_GETTREE_BOX_BATCH, __ATOMIC_RELAXED);
        if (i >= b->count)
            break;
        size_t end = i + RT_GETTREE_BOX_BATCH < b->count ? i + RT_GETTREE_BOX_BATCH : b->count;
        fastf_t *box = b->boxes[i / RT_GETTREE_BOX_BATCH];
        KN_VSETALL(box, INFINITY);
        KN_VSETALL(box + 3, -INFINITY);
        for (; i < end; i++)
            b->empty[i] = (unsigned char)rt_gettree_box_one(b->regions[i], box, box + 3, &own);
    }
    if (own.re_boolstack)
        ku_free(own.re_boolstack, "boolstack");
}

/* Clean every region's tree, dropping the regions left with nothing,
 * and mark, bound and check the others, on workers when there are
 * enough regions; then grow the model bounds by each batch's box in
 * list order, as by each region's in turn.  The dead solids are swept
 * between the two, as their references are gone. */
static void rt_gettree_finish_regions(struct rt_i *rtip, size_t workers)
{
    struct rt_gettree_boxes b;
    b.regions = rt_gettree_list_regions(rtip, &b.count);
    if (b.count == 0) {
        if (b.regions)
            ku_free(b.regions, "rt_gettree regions");
        rt_gettree_sweep_solids(rtip, workers);
        return;
    }
    size_t nbatch = (b.count + RT_GETTREE_BOX_BATCH - 1) / RT_GETTREE_BOX_BATCH;
    b.boxes = (fastf_t(*)[6])ku_malloc(nbatch * sizeof(*b.boxes), "rt_gettree region boxes");
    b.empty = (unsigned char *)ku_calloc(b.count, 1, "rt_gettree empty regions");
    b.next = 0;
    if (workers > 1 && b.count >= RT_GETTREE_PARALLEL_REGIONS)
        ku_parallel(rt_gettree_box_worker, workers, &b);
    else
        rt_gettree_box_worker(0, &b);
    rt_gettree_drop_empty(rtip, b.regions, b.empty, b.count);
    ku_free(b.empty, "rt_gettree empty regions");
    rt_gettree_sweep_solids(rtip, workers);
    for (size_t i = 0; i < nbatch; i++)
        rt_gettree_grow_bounds(rtip, b.boxes[i], b.boxes[i] + 3);
    ku_free(b.boxes, "rt_gettree region boxes");
    ku_free(b.regions, "rt_gettree regions");
}

int rt_gettrees_and_attrs(struct rt_i *rtip, const char **attrs, int argc, const char **argv,
                          int ncpu)
{
    RT_CK_RTI(rtip);
    RT_CK_DBI(rtip->rti_dbip);
    if (!rtip->rti_needprep) {
        ku_log("ERROR: rt_gettree() called again after rt_prep!\n");
        return -1;
    }
    if (argc <= 0)
        return -1;

    /* A second load keeps the table of the first: its matrices belong to
     * regions that are still loaded. */
    if (!rtip->rti_fendra_inverses)
        rtip->rti_fendra_inverses = ku_hash_create(RT_GETTREE_INVERSE_BUCKETS);
    uint64_t prev_sol_count = rtip->nsolids;

    struct db_tree_state tree_state = rt_initial_tree_state;
    tree_state.ts_dbip = rtip->rti_dbip;
    tree_state.ts_rtip = rtip;
    tree_state.ts_resp = NULL;
    rt_gettree_init_attrs(&tree_state, attrs, rtip->rti_dbip);

    struct rt_gettree_data data;
    data.tbl = rtip->rti_fendra_inverses;
    struct rt_cache_use cache = { 0, NULL };
    data.cache = rtip->rti_dbip->dbi_version >= 5 ? &cache : NULL;
    data.cache_settled = 0;
    rt_tree_region_batches_begin(&data);
    rtip->rti_load_ncpu = ncpu; /* for the solids' own parallel preparation */
    int ret = db_walk_tree(rtip->rti_dbip, argc, argv, ncpu, &tree_state, _rt_gettree_region_start,
                           _rt_gettree_region_end, _rt_gettree_leaf, (void *)&data);
    rtip->rti_load_ncpu = 0;
    rt_tree_region_batches_end(rtip, &data);
    ku_avs_free(&tree_state.ts_attrs);
    rt_cache_use_close(&cache);

    rt_gettree_finish_regions(rtip, ncpu > 0 ? (size_t)ncpu : ku_avail_cpus());
    if (ret < 0)
        return ret;
    if (rtip->nsolids <= prev_sol_count)
        ku_log("rt_gettrees(%s) warning:  no primitives found\n", argv[0]);
    return 0;
}

int rt_gettrees(struct rt_i *rtip, int argc, const char **argv, int ncpu)
{
    int ret = rt_gettrees_and_attrs(rtip, NULL, argc, argv, ncpu);
    return (ret == 0 || ret == -2) ? 0 : -1;
}

int rt_gettree(struct rt_i *rtip, const char *node)
{
    /* With one name, "some names missing" means nothing was loaded. */
    int ret = rt_gettrees_and_attrs(rtip, NULL, 1, &node, 1);
    return ret == 0 ? 0 : -1;
}
