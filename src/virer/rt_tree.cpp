/*
 * rt_tree.cpp: tree loading: the walker callbacks that turn leaves into
 * shared prepared solids and regions into region records, the sharing
 * and release of solids, and the clean-up after a load (dead solids,
 * no-op nodes and regions, region marks, model bounds).
 *
 * Invariant: a solid is prepared exactly once, by the leaf that created
 * it; every other leaf that finds it waits until st_prep_state leaves
 * RT_SOLTAB_PREP_PENDING.  st_prep_state is read and written atomically,
 * the creator's store releasing the prepared solid.  A solid chain and
 * the other fields of the solids on it are read and changed only under
 * that chain's RT_SEM_TREEn; regions, nregions and the inverse table
 * only under RT_SEM_RESULTS; nsolids only by atomic increment.  A
 * batching load's regions wait in their thread's batch, in the order
 * they ended, until it fills, until one needs its number, or until the
 * load ends.
 */
#include "virer/rt_tree.h"

#include <math.h>
#include <sched.h>
#include <stddef.h>
#include <string.h>
#include <time.h>

#include "ku/hash.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/cache.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db5_update.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/mater.h"
#include "virer/obj_prep.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "cache_internal.h"
#include "rt_tree_internal.h"

rt_tree_prep_func_t rt_tree_prep_override = NULL;

/* Once this many solids were made from one object, leaves stop searching
 * its uses for an identical one. */
#define RT_TREE_SHARE_LIMIT 100

/* How rt_tree_share_solid found the solid. */
#define RT_SHARE_USED    0 /* an identical one, one more use taken */
#define RT_SHARE_CREATED 1 /* a new one for the caller to prepare */
#define RT_SHARE_DEAD    2 /* an identical one that failed; no use taken */

static int rt_tree_dirhash(const struct directory *dp)
{
    return (dp && dp->d_namep) ? db_dirhash(dp->d_namep) : 0;
}

static unsigned rt_tree_chain_sem(int hash)
{
    switch (hash & 3) {
    case 0: return (unsigned)RT_SEM_TREE0;
    case 1: return (unsigned)RT_SEM_TREE1;
    case 2: return (unsigned)RT_SEM_TREE2;
    default: return (unsigned)RT_SEM_TREE3;
    }
}

static const char *rt_tree_solid_name(const struct soltab *stp)
{
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "(unnamed)";
}

static struct soltab *rt_tree_use_to_soltab(struct ku_list *l2)
{
    return (struct soltab *)((char *)l2 - offsetof(struct soltab, l2));
}

static int rt_tree_same_placement(const fastf_t *mat, const struct soltab *stp,
                                  const struct rt_i *rtip)
{
    if (!mat && !stp->st_matp)
        return 1;
    if (!mat || !stp->st_matp)
        return 0;
    return kn_mat_is_equal(mat, stp->st_matp, &rtip->rti_tol);
}

/* Search dp's uses for an identical solid of rtip; called under the
 * chain semaphore. */
static struct soltab *rt_tree_find_shared(const fastf_t *mat, struct directory *dp,
                                          struct rt_i *rtip, int *how)
{
    struct ku_list *lp;
    for (lp = dp->d_use_hd.forw; lp && lp != &dp->d_use_hd; lp = lp->forw) {
        struct soltab *stp = rt_tree_use_to_soltab(lp);
        RT_CK_SOLTAB(stp);
        if (stp->st_rtip != rtip || !rt_tree_same_placement(mat, stp, rtip))
            continue;
        /* st_aradius is only ours to read once its preparation is over. */
        if (__atomic_load_n(&stp->st_prep_state, __ATOMIC_ACQUIRE) == RT_SOLTAB_PREP_FAILED) {
            *how = RT_SHARE_DEAD;
            return stp;
        }
        stp->st_uses++;
        if (rt_debug & RT_DEBUG_SOLIDS) {
            if (mat)
                ku_log("%s re-referenced %ld\n", dp->d_namep, (long)stp->st_uses);
            else
                ku_log("%s re-referenced %ld (identity mat)\n", dp->d_namep, (long)stp->st_uses);
        }
        *how = RT_SHARE_USED;
        return stp;
    }
    return NULL;
}

/* A pending solid of dp for rtip, in no chain yet, with its one use. */
static struct soltab *rt_tree_new_soltab(const fastf_t *mat, struct directory *dp,
                                         struct rt_i *rtip)
{
    struct soltab *stp = (struct soltab *)ku_calloc(1, sizeof(struct soltab), "struct soltab");
    stp->l.magic = RT_SOLTAB_MAGIC;
    stp->l2.magic = RT_SOLTAB2_MAGIC;
    stp->st_rtip = rtip;
    stp->st_dp = dp;
    stp->st_uses = 1;
    if (mat) {
        stp->st_matp = (matp_t)ku_malloc(sizeof(mat_t), "st_matp");
        memcpy(stp->st_matp, mat, sizeof(mat_t));
    }
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    stp->st_prep_state = RT_SOLTAB_PREP_PENDING;
    /* Most solids serve one region: room for two keeps a million of them
     * in 16-byte blocks instead of 64; the list grows when shared. */
    ku_ptbl_init(&stp->st_regions, 2, "st_regions ptbl");
    return stp;
}

/* Free a record of rt_tree_new_soltab that an identical solid made
 * unnecessary. */
static void rt_tree_drop_new_soltab(struct soltab *stp)
{
    ku_ptbl_free(&stp->st_regions);
    if (stp->st_matp)
        ku_free(stp->st_matp, "st_matp");
    stp->l.magic = 0;
    stp->l2.magic = 0;
    ku_free(stp, "struct soltab");
}

static struct soltab *rt_tree_share_solid(const fastf_t *mat, struct directory *dp,
                                          struct rt_i *rtip, int *how)
{
    RT_CK_DIR(dp);
    RT_CK_RTI(rtip);
    int hash = rt_tree_dirhash(dp);
    unsigned sem = rt_tree_chain_sem(hash);
    /* The new record is made before the chain is locked (four locks serve
     * every chain): a load's workers mostly meet solids no one has yet. */
    struct soltab *stp = rt_tree_new_soltab(mat, dp, rtip);
    ku_semaphore_acquire(sem);
    if (dp->d_uses >= 1 && dp->d_uses < RT_TREE_SHARE_LIMIT && !rtip->rti_no_sharing) {
        struct soltab *found = rt_tree_find_shared(mat, dp, rtip, how);
        if (found) {
            ku_semaphore_release(sem);
            rt_tree_drop_new_soltab(stp);
            return found;
        }
    }
    dp->d_uses++;
    ku_list_insert(&rtip->rti_solidheads[hash & RT_HASHMASK], &stp->l);
    if (dp->d_use_hd.magic != KU_LIST_HEAD_MAGIC)
        ku_list_init(&dp->d_use_hd);
    ku_list_insert(&dp->d_use_hd, &stp->l2);
    ku_semaphore_release(sem);

    stp->st_bit = (int)__atomic_fetch_add(&rtip->nsolids, 1, __ATOMIC_RELAXED);
    *how = RT_SHARE_CREATED;
    return stp;
}

struct soltab *rt_share_solid(const fastf_t *mat, struct directory *dp, struct rt_i *rtip)
{
    int how;
    return rt_tree_share_solid(mat, dp, rtip, &how);
}

void rt_free_soltab(struct soltab *stp)
{
    if (stp->st_id < 0)
        ku_bomb("rt_free_soltab:  bad st_id");
    RT_CK_SOLTAB(stp);
    unsigned sem = rt_tree_chain_sem(rt_tree_dirhash(stp->st_dp));
    ku_semaphore_acquire(sem);
    if (--stp->st_uses > 0) {
        ku_semaphore_release(sem);
        return;
    }
    ku_list_dequeue(&stp->l);
    if (stp->l2.forw)
        ku_list_dequeue(&stp->l2);
    ku_semaphore_release(sem);

    /* A solid prepared to no size (a joint) is dropped as dead but may
     * still hold prepared state of its own. */
    int state = __atomic_load_n(&stp->st_prep_state, __ATOMIC_ACQUIRE);
    if (stp->st_aradius > 0 || (state == RT_SOLTAB_PREP_DONE && stp->st_specific)) {
        if (stp->st_functab && stp->st_functab->ft_free)
            stp->st_functab->ft_free(stp);
        stp->st_aradius = 0;
    }
    if (stp->st_matp)
        ku_free(stp->st_matp, "st_matp");
    stp->st_matp = NULL;
    if (stp->st_regions.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&stp->st_regions);
    if (stp->st_path.magic == DB_FULL_PATH_MAGIC)
        db_free_full_path(&stp->st_path);
    /* Left only when the instance was never prepared. */
    if (stp->st_piece_rpps)
        ku_free(stp->st_piece_rpps, "st_piece_rpps[]");
    stp->l.magic = 0;
    stp->l2.magic = 0;
    ku_free(stp, "struct soltab");
}

/* Wait for the leaf that created stp to finish preparing it; the
 * creator holds no lock meanwhile, so a short sleep keeps the waiter off
 * the processor without ever blocking the creator. */
static int rt_tree_wait_prepared(struct soltab *stp)
{
    for (int spins = 0;; spins++) {
        int state = __atomic_load_n(&stp->st_prep_state, __ATOMIC_ACQUIRE);
        if (state != RT_SOLTAB_PREP_PENDING)
            return state;
        if (spins < 64) {
            sched_yield();
        } else {
            struct timespec ts = { 0, 100000 };
            nanosleep(&ts, NULL);
        }
    }
}

/* A successful preparation needs no lock: the store alone publishes it
 * (a load took the chain's lock a second time for every solid). */
static void rt_tree_set_prep_state(struct soltab *stp, int state, int drop_use)
{
    if (state == RT_SOLTAB_PREP_DONE && !drop_use) {
        __atomic_store_n(&stp->st_prep_state, state, __ATOMIC_RELEASE);
        return;
    }
    unsigned sem = rt_tree_chain_sem(rt_tree_dirhash(stp->st_dp));
    ku_semaphore_acquire(sem);
    if (drop_use)
        stp->st_uses--;
    if (state == RT_SOLTAB_PREP_FAILED)
        stp->st_aradius = -1;
    __atomic_store_n(&stp->st_prep_state, state, __ATOMIC_RELEASE);
    ku_semaphore_release(sem);
}

/* Preparation of a new solid: through the preparation cache when the
 * load has one (version 5 databases), else the plain dispatcher.  The
 * handle opens the cache under two global locks on every call; once one
 * call has returned it is settled (tried, and its cache fixed), and the
 * cache itself is used directly, as the handle would. */
static int rt_tree_prep_solid(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip,
                              struct rt_gettree_data *data)
{
    if (rt_tree_prep_override)
        return rt_tree_prep_override(stp, ip, rtip);
    struct rt_cache_use *use = (struct rt_cache_use *)data->cache;
    if (!use)
        return rt_obj_prep(stp, ip, rtip);
    if (__atomic_load_n(&data->cache_settled, __ATOMIC_ACQUIRE))
        return rt_cache_prep(use->cache, stp, ip);
    /* Only a solid the cache can hold makes the handle try to open it. */
    const struct rt_functab *row = rt_cache_row_override;
    if (!row && stp->st_id >= 0 && stp->st_id <= ID_MAXIMUM)
        row = &OBJ[stp->st_id];
    int r = rt_cache_use_prep(use, stp, ip);
    if (row && row->ft_prep_serialize)
        __atomic_store_n(&data->cache_settled, 1, __ATOMIC_RELEASE);
    return r;
}

/* The part of the path the solid records: everything below the nearest
 * region above the leaf, or the whole path. */
static void rt_tree_record_path(struct soltab *stp, const struct db_full_path *pathp,
                                const struct rt_i *rtip)
{
    if (rtip->rti_no_sharing) {
        db_full_path_init(&stp->st_path);
        db_dup_full_path(&stp->st_path, pathp);
        return;
    }
    if (pathp->fp_len < 2 || (pathp->fp_names[pathp->fp_len - 2]->d_flags & RT_DIR_REGION))
        return;
    int64_t start = 0;
    for (int64_t i = (int64_t)pathp->fp_len - 2; i >= 0; i--) {
        if (pathp->fp_names[i]->d_flags & RT_DIR_REGION) {
            start = i + 1;
            break;
        }
    }
    db_full_path_init(&stp->st_path);
    db_dup_path_tail(&stp->st_path, pathp, start);
}

static void rt_tree_describe_new(const struct soltab *stp, const struct rt_db_internal *ip)
{
    const char *name = rt_tree_solid_name(stp);
    ku_log("\n---Primitive %ld: %s\n", (long)stp->st_bit, name);
    struct ku_vls str;
    ku_vls_init(&str);
    const struct rt_functab *ftp = stp->st_functab;
    if (!ftp || !ftp->ft_describe || ftp->ft_describe(&str, ip, 1, 1.0) < 0)
        ku_log("_rt_gettree_leaf(%s):  solid describe failure\n", name);
    ku_log("%s:  %s", name, ku_vls_addr(&str));
    ku_vls_free(&str);
}

static void rt_tree_collect_new(struct rt_i *rtip, struct soltab *stp)
{
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    if (rtip->rti_new_solids.l.magic != KU_PTBL_MAGIC)
        ku_ptbl_init(&rtip->rti_new_solids, 128, "rti_new_solids");
    ku_ptbl_ins(&rtip->rti_new_solids, stp);
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
}

/* Prepare a solid this leaf created: 0 prepared, -1 failed. */
static int rt_tree_prepare_new(struct soltab *stp, const struct db_full_path *pathp,
                               struct rt_db_internal *ip, struct rt_i *rtip,
                               struct rt_gettree_data *data)
{
    if (rtip->rti_collect_new)
        rt_tree_collect_new(rtip, stp);
    stp->st_id = ip->idb_type;
    stp->st_functab = (ip->idb_type >= 0 && ip->idb_type <= ID_MAXIMUM) ? &OBJ[ip->idb_type] : NULL;
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    if (rt_tree_prep_solid(stp, ip, rtip, data) != 0) {
        ku_log("_rt_gettree_leaf(%s):  prep failure\n", rt_tree_solid_name(stp));
        rt_tree_set_prep_state(stp, RT_SOLTAB_PREP_FAILED, 1);
        return -1;
    }
    rt_tree_record_path(stp, pathp, rtip);
    if ((rt_debug & RT_DEBUG_TREEWALK) && stp->st_path.magic == DB_FULL_PATH_MAGIC) {
        char *sofar = db_path_to_string(&stp->st_path);
        ku_log("_rt_gettree_leaf() st_path=%s\n", sofar);
        ku_free(sofar, "path string");
    }
    if (rt_debug & RT_DEBUG_SOLIDS)
        rt_tree_describe_new(stp, ip);
    rt_tree_set_prep_state(stp, RT_SOLTAB_PREP_DONE, 0);
    return 0;
}

union tree *_rt_gettree_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             struct rt_db_internal *ip, void *client_data)
{
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    RT_CK_FULL_PATH(pathp);
    RT_CK_DB_INTERNAL(ip);
    struct rt_i *rtip = tsp->ts_rtip;
    RT_CK_RTI(rtip);
    RT_CK_RESOURCE(tsp->ts_resp);
    if (pathp->fp_len < 1)
        return NULL;
    struct directory *dp = pathp->fp_names[pathp->fp_len - 1];
    if (!client_data)
        ku_bomb("missing argument");

    const fastf_t *mat =
        kn_mat_is_equal(tsp->ts_mat, kn_mat_identity, &rtip->rti_tol) ? NULL : tsp->ts_mat;
    int how;
    struct soltab *stp = rt_tree_share_solid(mat, dp, rtip, &how);
    if (how == RT_SHARE_DEAD)
        return NULL;
    if (how == RT_SHARE_CREATED) {
        if (rt_tree_prepare_new(stp, pathp, ip, rtip, (struct rt_gettree_data *)client_data) < 0)
            return NULL;
    } else if (rt_tree_wait_prepared(stp) == RT_SOLTAB_PREP_FAILED) {
        /* The use taken while it was pending goes with the failure. */
        rt_tree_set_prep_state(stp, RT_SOLTAB_PREP_FAILED, 1);
        return NULL;
    }

    union tree *curtree = db_tree_new_node(OP_SOLID);
    curtree->tr_a.tu_stp = stp;
    curtree->tr_a.tu_regionp = NULL;
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *sofar = db_path_to_string(pathp);
        ku_log("_rt_gettree_leaf() %s\n", sofar);
        ku_free(sofar, "path string");
    }
    return curtree;
}

int _rt_gettree_region_start(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             const struct rt_comb_internal *combp, void *client_data)
{
    (void)client_data;
    if (!tsp)
        return 0;
    RT_CK_RTI(tsp->ts_rtip);
    RT_CK_RESOURCE(tsp->ts_resp);
    if (pathp)
        RT_CK_FULL_PATH(pathp);
    if (combp)
        KU_CK_MAGIC(combp, RT_COMB_MAGIC, "rt_comb_internal");
    if (tsp->ts_rtip->rti_use_air == 0 && tsp->ts_aircode != 0) {
        __atomic_fetch_add(&tsp->ts_rtip->rti_air_skips, 1, __ATOMIC_RELAXED);
        return -1;
    }
    return 0;
}

/* The region's attributes: for each name the caller asked for, from the
 * last to the first, the value the object holds (null when absent). */
static void rt_tree_region_attrs(struct region *rp, const struct db_tree_state *tsp,
                                 const struct directory *dp)
{
    if (tsp->ts_attrs.magic != KU_AVS_MAGIC || tsp->ts_attrs.count == 0) {
        ku_avs_init_empty(&rp->reg_attributes);
        return;
    }
    /* Room for exactly the names asked for: a set grown from empty takes
     * 32 slots, 512 bytes a region kept to the end of the instance. */
    ku_avs_init(&rp->reg_attributes, tsp->ts_attrs.count, "reg_attributes");
    struct ku_attribute_value_set obj;
    ku_avs_init_empty(&obj);
    if (db5_get_attributes(tsp->ts_dbip, &obj, dp) == 0) {
        for (size_t i = tsp->ts_attrs.count; i-- > 0;) {
            const char *name = tsp->ts_attrs.avp[i].name;
            ku_avs_add(&rp->reg_attributes, name, ku_avs_get(&obj, name));
        }
    }
    ku_avs_free(&obj);
}

static void rt_tree_store_inverse(struct ku_hash_tbl *tbl, const struct region *rp,
                                  const struct db_tree_state *tsp)
{
    matp_t inv = (matp_t)ku_malloc(sizeof(mat_t), "inv_mat");
    kn_mat_inv(inv, tsp->ts_mat);
    int32_t key = rp->reg_bit;
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    ku_hash_set(tbl, (const uint8_t *)&key, sizeof(key), inv);
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
}

/* Caller holds RT_SEM_RESULTS: rp goes to the end of the region list
 * with the next instance number of dp and the next region number. */
static void rt_tree_list_region(struct rt_i *rtip, struct region *rp, struct directory *dp)
{
    rp->reg_instance = dp->d_uses++;
    ku_list_insert(&rtip->HeadRegion, &rp->l);
    rp->reg_bit = (int)rtip->nregions++;
}

/* A thread's regions not yet listed: listing them a batch at a time takes
 * RT_SEM_RESULTS once a batch instead of once a region, which on eight
 * workers was most of the load's second phase's lock waits. */
#define RT_TREE_REGION_BATCH 64
struct rt_tree_region_batch {
    struct rt_tree_region_batch *next; /* the load's batches */
    size_t count;
    struct region *rp[RT_TREE_REGION_BATCH];
    struct directory *dp[RT_TREE_REGION_BATCH];
};

/* The load a thread's batch belongs to is told by its serial: a batch of
 * an earlier load is freed by then and never looked at. */
static uint64_t rt_tree_batch_serials = 0;
static thread_local uint64_t rt_tree_batch_serial = 0;
static thread_local struct rt_tree_region_batch *rt_tree_batch_mine = NULL;

/* The calling thread's batch for data's load, made on first use; null
 * when regions are listed one by one. */
static struct rt_tree_region_batch *rt_tree_batch_of(struct rt_gettree_data *data)
{
    if (!data || data->batch_serial == 0)
        return NULL;
    if (rt_tree_batch_serial == data->batch_serial)
        return rt_tree_batch_mine;
    struct rt_tree_region_batch *b =
        (struct rt_tree_region_batch *)ku_malloc(sizeof(*b), "region batch");
    b->count = 0;
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    b->next = data->batches;
    data->batches = b;
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
    rt_tree_batch_mine = b;
    rt_tree_batch_serial = data->batch_serial;
    return b;
}

/* The batch's regions to the region list in their order; b is left
 * empty. */
static void rt_tree_flush_batch(struct rt_i *rtip, struct rt_tree_region_batch *b)
{
    if (b->count == 0)
        return;
    ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
    for (size_t i = 0; i < b->count; i++)
        rt_tree_list_region(rtip, b->rp[i], b->dp[i]);
    ku_semaphore_release((unsigned)RT_SEM_RESULTS);
    b->count = 0;
}

union tree *_rt_gettree_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                   union tree *curtree, void *client_data)
{
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    RT_CK_FULL_PATH(pathp);
    struct rt_i *rtip = tsp->ts_rtip;
    RT_CK_RTI(rtip);
    RT_CK_RESOURCE(tsp->ts_resp);
    if (!curtree || pathp->fp_len < 1)
        return curtree;
    RT_CK_TREE(curtree);
    if (curtree->tr_op == OP_NOP)
        return curtree;

    struct directory *dp = pathp->fp_names[pathp->fp_len - 1];
    struct region *rp = (struct region *)ku_calloc(1, sizeof(struct region), "struct region");
    rp->l.magic = RT_REGION_MAGIC;
    rp->reg_region_id = tsp->ts_regionid;
    rp->reg_is_fastgen = (short)tsp->ts_is_fastgen;
    rp->reg_aircode = tsp->ts_aircode;
    rp->reg_material_code = tsp->ts_gmater;
    rp->reg_line_of_sight = tsp->ts_los;
    rt_tree_region_attrs(rp, tsp, dp);

    rp->reg_material = tsp->ts_mater;
    rp->reg_material.ma_shader = NULL;
    if (tsp->ts_mater.ma_shader && tsp->ts_mater.ma_shader[0])
        rp->reg_material.ma_shader = ku_strdup(tsp->ts_mater.ma_shader, "ma_shader");
    rp->reg_name = db_path_to_string(pathp);
    if (rt_debug & RT_DEBUG_TREEWALK) {
        ku_log("_rt_gettree_region_end() %s\n", rp->reg_name);
        char *text = rt_pr_tree_str(curtree);
        ku_log("%s\n", text);
        ku_free(text, "tree string");
    }
    rp->reg_treetop = curtree;
    rp->reg_all_unions = (short)db_is_tree_all_unions(curtree);
    rp->reg_shading = NULL;
    rp->reg_user = NULL;
    if (!rp->reg_material.ma_color_set)
        color_map(rp);

    struct rt_gettree_data *data = (struct rt_gettree_data *)client_data;
    struct rt_tree_region_batch *b = rt_tree_batch_of(data);
    if (!b) {
        ku_semaphore_acquire((unsigned)RT_SEM_RESULTS);
        rt_tree_list_region(rtip, rp, dp);
        ku_semaphore_release((unsigned)RT_SEM_RESULTS);
    } else {
        b->rp[b->count] = rp;
        b->dp[b->count] = dp;
        b->count++;
    }

    if (data && data->tbl && ku_avs_get(&tsp->ts_attrs, "FENDRA_Comp")) {
        if (b) /* the matrix is filed under the region's number */
            rt_tree_flush_batch(rtip, b);
        rt_tree_store_inverse(data->tbl, rp, tsp);
    } else if (b && b->count == RT_TREE_REGION_BATCH) {
        rt_tree_flush_batch(rtip, b);
    }

    if (!b && (rt_debug & RT_DEBUG_REGIONS))
        ku_log("Add Region %s instnum %ld\n", rp->reg_name, (long)rp->reg_instance);
    return NULL;
}

void rt_tree_region_batches_begin(struct rt_gettree_data *data)
{
    data->batches = NULL;
    data->batch_serial = 0;
    /* Asked for, each region's message keeps its place among the load's
     * other messages: the regions are listed one by one. */
    if (rt_debug & RT_DEBUG_REGIONS)
        return;
    data->batch_serial = __atomic_add_fetch(&rt_tree_batch_serials, 1, __ATOMIC_RELAXED);
}

void rt_tree_region_batches_end(struct rt_i *rtip, struct rt_gettree_data *data)
{
    struct rt_tree_region_batch *b = data->batches;
    while (b) {
        struct rt_tree_region_batch *next = b->next;
        rt_tree_flush_batch(rtip, b);
        ku_free(b, "region batch");
        b = next;
    }
    data->batches = NULL;
    data->batch_serial = 0;
}

void rt_free_region(struct region *regp)
{
    RT_CK_REGION(regp);
    if (regp->l.forw)
        ku_list_dequeue(&regp->l);
    db_free_tree(regp->reg_treetop, &rt_uniresource);
    regp->reg_treetop = NULL;
    if (regp->reg_name)
        ku_free(regp->reg_name, "region name str");
    if (regp->reg_material.ma_shader)
        ku_free(regp->reg_material.ma_shader, "ma_shader");
    ku_avs_free(&regp->reg_attributes);
    regp->l.magic = 0;
    ku_free(regp, "struct region");
}

void rt_tree_install_hooks(void)
{
    /* written only the first time: later calls come while other threads
     * may be releasing trees through them */
    if (db_tree_hooks.soltab_release != rt_free_soltab)
        db_tree_hooks.soltab_release = rt_free_soltab;
    if (db_tree_hooks.soltab_name != rt_tree_solid_name)
        db_tree_hooks.soltab_name = rt_tree_solid_name;
}
