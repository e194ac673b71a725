/*
 * rt_i.cpp: creation, cleaning and release of ray-trace instances, the
 * reading of VIRER_DEBUG, and the instance's table of per-thread
 * resources.
 *
 * Invariant: after rt_new_rti and after rt_clean an instance holds no
 * solids, regions, tables or partition, its model bounds are empty and
 * rti_needprep is 1; its database use, options, tolerances and
 * registered resources survive cleaning.
 */
#include "virer/rt_i.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/hash.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/anim.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

/* Bounds of the infinite box of a new instance. */
#define RT_I_INFINITE_BOX_HALF 0.1

uint32_t rt_parse_debug_word(const char *text)
{
    if (!text)
        return 0;
    /* strtoll accepts blanks, a sign and a 0x prefix and stops at the
     * first other character; its own overflow saturates. */
    long long v = strtoll(text, NULL, 16);
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    return (uint32_t)(int32_t)v;
}

/* Only the first instance of the process reads the variable: the shared
 * vector-list free list doubles as the "already read" mark. */
static void rt_i_read_debug_env(void)
{
    if (rt_vlfree_is_set())
        return;
    const char *env = getenv("VIRER_DEBUG");
    if (env) {
        if (rt_debug)
            ku_log(
                "WARNING: discarding VIRER_DEBUG value in favor of application-specified flags\n");
        else
            rt_debug = rt_parse_debug_word(env);
    }
    (void)rt_vlfree();
}

static void rt_i_empty_model_bounds(struct rt_i *rtip)
{
    KN_VSETALL(rtip->rti_model_min, INFINITY);
    KN_VSETALL(rtip->rti_model_max, -INFINITY);
}

static void rt_i_make_box_node(union cutter *cutp)
{
    memset((void *)cutp, 0, sizeof(*cutp));
    cutp->cut_type = CUT_BOXNODE;
}

/* The use counts of dbip's entries back to 0 — only while rtip is the
 * database's one instance: the counts are every instance's together, and
 * a nested instance (a submodel of the same database) is made and freed
 * while the outer one loads and shares solids by them. */
static void rt_i_zero_dir_uses(struct db_i *dbip, const struct rt_i *rtip)
{
    if (dbip->dbi_clients.l.magic == KU_PTBL_MAGIC &&
        !(dbip->dbi_clients.end == 1 && dbip->dbi_clients.buffer[0] == rtip))
        return;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            dp->d_uses = 0;
}

struct resource *rt_i_resource(struct rt_i *rtip, int cpu)
{
    RT_CK_RTI(rtip);
    if (cpu < 0 || rtip->rti_resources.l.magic != KU_PTBL_MAGIC ||
        (int64_t)cpu >= rtip->rti_resources.end)
        return NULL;
    return (struct resource *)rtip->rti_resources.buffer[cpu];
}

void rt_i_register_resource(struct rt_i *rtip, struct resource *resp, int cpu)
{
    RT_CK_RTI(rtip);
    if (rtip->rti_tree_name)
        KU_ASSERT(cpu < (long)rtip->rti_resources.blen);
    if (cpu < 0 || (uint64_t)cpu >= rtip->rti_resources.blen)
        return;
    if ((int64_t)cpu >= rtip->rti_resources.end)
        ku_ptbl_trunc(&rtip->rti_resources, (int64_t)rtip->rti_resources.blen);
    void *had = rtip->rti_resources.buffer[cpu];
    if (had && had != resp)
        ku_log("rt_init_resource(cpu=%d) re-registering resource, had %p, new=%p\n", cpu, had,
               (void *)resp);
    rtip->rti_resources.buffer[cpu] = resp;
}

/* The tree walk picks each worker's resource through this. */
static struct resource *rt_i_walk_resource(struct rt_i *rtip, int cpu)
{
    return rt_i_resource(rtip, cpu);
}

struct rt_i *rt_new_rti(struct db_i *dbip)
{
    RT_CK_DBI(dbip);
    rt_i_read_debug_env();
    rt_tree_install_hooks();
    /* Set once: a nested instance is made while other workers read these
     * (the submodel's preparation during a parallel load). */
    if (rt_i_resource_hook != rt_i_walk_resource)
        rt_i_resource_hook = rt_i_walk_resource;

    struct rt_i *rtip = (struct rt_i *)ku_calloc(1, sizeof(struct rt_i), "struct rt_i");
    rtip->rti_magic = RT_I_MAGIC;
    for (int i = 0; i < RT_NHASH; i++)
        ku_list_init(&rtip->rti_solidheads[i]);
    rtip->rti_dbip = db_clone(dbip, rtip);
    rtip->rti_needprep = 1;
    ku_list_init(&rtip->HeadRegion);

    ku_ptbl_init(&rtip->rti_resources, RT_MAX_PSW, "rti_resources ptbl");
    ku_ptbl_trunc(&rtip->rti_resources, RT_MAX_PSW);
    if (rt_uniresource.re_magic != RT_RESOURCE_MAGIC)
        rt_uniresource.re_magic = RT_RESOURCE_MAGIC;

    ku_ptbl_init(&rtip->rti_delete_regions, 8, "rt_i delete regions list");

    rt_i_make_box_node(&rtip->rti_infinite_box);
    rt_i_empty_model_bounds(rtip);
    KN_VSETALL(rtip->rti_infinite_box.bn.box_min, -RT_I_INFINITE_BOX_HALF);
    KN_VSETALL(rtip->rti_infinite_box.bn.box_max, RT_I_INFINITE_BOX_HALF);

    rtip->rti_tol.magic = KN_TOL_MAGIC;
    rtip->rti_tol.dist = RT_DEFAULT_TOL_DIST;
    rtip->rti_tol.dist_sq = RT_DEFAULT_TOL_DIST * RT_DEFAULT_TOL_DIST;
    rtip->rti_tol.perp = 1e-6;
    rtip->rti_tol.para = 1 - 1e-6;
    rtip->rti_tess_tol.magic = KG_TESS_TOL_MAGIC;
    rtip->rti_tess_tol.abs = 0.0;
    rtip->rti_tess_tol.rel = RT_DEFAULT_TESS_REL;
    rtip->rti_tess_tol.norm = 0.0;
    rtip->rti_cut_method = 0;

    rt_i_zero_dir_uses(dbip, rtip);
    return rtip;
}

/* The table's values are the instance's own inverse matrices. */
static void rt_i_free_fendra_inverses(struct rt_i *rtip)
{
    struct ku_hash_tbl *tbl = rtip->rti_fendra_inverses;
    if (!tbl)
        return;
    for (struct ku_hash_entry *e = ku_hash_next(tbl, NULL); e; e = ku_hash_next(tbl, e)) {
        void *inv = ku_hash_value(e, NULL);
        if (inv)
            ku_free(inv, "inv_mat");
    }
    ku_hash_destroy(tbl);
    rtip->rti_fendra_inverses = NULL;
}

/* Each release zeroes rti_piece_solids; every resource still needs the
 * count to find its own piece states. */
static void rt_i_clean_resources(struct rt_i *rtip)
{
    uint64_t piece_solids = rtip->rti_piece_solids;
    for (int64_t i = rtip->rti_resources.end; i-- > 0;) {
        struct resource *resp = (struct resource *)rtip->rti_resources.buffer[i];
        if (!resp)
            continue;
        RT_CK_RESOURCE(resp);
        rtip->rti_piece_solids = piece_solids;
        int cpu = resp->re_cpu;
        rt_release_resource_pools(rtip, resp);
        rt_init_resource(resp, cpu, rtip);
    }
    if (rt_uniresource.re_magic == RT_RESOURCE_MAGIC) {
        rtip->rti_piece_solids = piece_solids;
        rt_release_resource_pools(rtip, &rt_uniresource);
        rt_init_resource(&rt_uniresource, 0, rtip);
    }
    rtip->rti_piece_solids = 0;
}

static void rt_i_free_tables(struct rt_i *rtip)
{
    for (int i = 0; i < RT_NTYPES; i++) {
        if (rtip->rti_type_count[i] > 0 && rtip->rti_sol_by_type[i])
            ku_free(rtip->rti_sol_by_type[i], "sol_by_type");
        rtip->rti_sol_by_type[i] = NULL;
        rtip->rti_type_count[i] = 0;
    }
    rtip->rti_type_count_max = 0;
    if (rtip->rti_Solids)
        ku_free(rtip->rti_Solids, "rtip->rti_Solids[]");
    rtip->rti_Solids = NULL;
}

void rt_clean(struct rt_i *rtip)
{
    RT_CK_RTI(rtip);
    struct region *regp;
    KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
    {
        RT_CK_REGION(regp);
        db_ck_tree(regp->reg_treetop);
    }
    while (!ku_list_is_empty(&rtip->HeadRegion))
        rt_free_region((struct region *)rtip->HeadRegion.forw);
    rtip->nregions = 0;

    /* A shared solid leaves its chain only with its last use. */
    for (int i = 0; i < RT_NHASH; i++) {
        struct ku_list *head = &rtip->rti_solidheads[i];
        while (!ku_list_is_empty(head))
            rt_free_soltab((struct soltab *)head->forw);
    }
    rtip->nsolids = 0;
    if (rtip->rti_new_solids.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_reset(&rtip->rti_new_solids);

    if (rtip->Regions) {
        ku_free(rtip->Regions, "rtip->Regions[]");
        rtip->Regions = NULL;
        rt_fr_cut(rtip, &rtip->rti_cut_root);
        memset((void *)&rtip->rti_cut_root, 0, sizeof(rtip->rti_cut_root));
        rt_fr_cut(rtip, &rtip->rti_infinite_box);
        memset((void *)&rtip->rti_infinite_box, 0, sizeof(rtip->rti_infinite_box));
    }
    rt_ct_release_nodes(rtip);
    db_free_anim(rtip->rti_dbip);
    rt_i_free_tables(rtip);
    rt_i_clean_resources(rtip);
    rt_i_free_fendra_inverses(rtip);

    KN_VMOVE(rtip->rti_infinite_box.bn.box_min, rtip->rti_model_min);
    KN_VMOVE(rtip->rti_infinite_box.bn.box_max, rtip->rti_model_max);
    rt_i_empty_model_bounds(rtip);
    rtip->rti_infinite_box.cut_type = CUT_BOXNODE;

    ku_hist_free(&rtip->rti_hist_cell_solids);
    ku_hist_free(&rtip->rti_hist_cell_pieces);
    ku_hist_free(&rtip->rti_hist_depth);
    rt_i_zero_dir_uses(rtip->rti_dbip, rtip);
    ku_ptbl_reset(&rtip->rti_delete_regions);
    rtip->rti_magic = RT_I_MAGIC;
    __atomic_store_n(&rtip->rti_needprep, 1, __ATOMIC_RELEASE);
}

void rt_free_rti(struct rt_i *rtip)
{
    RT_CK_RTI(rtip);
    rt_clean(rtip);
    db_close_client(rtip->rti_dbip, rtip);
    rtip->rti_dbip = NULL;
    ku_ptbl_free(&rtip->rti_resources);
    ku_ptbl_free(&rtip->rti_delete_regions);
    if (rtip->rti_new_solids.l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(&rtip->rti_new_solids);
    if (rtip->rti_tree_name)
        ku_free(rtip->rti_tree_name, "rti_tree_name");
    rtip->rti_magic = 0;
    ku_free(rtip, "struct rt_i");
}
