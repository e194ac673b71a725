/*
 * db_tree_state.cpp: the state carried down a tree walk and the record
 * that freezes the state and path at which a region was reached: the
 * default state, making, copying, printing and releasing both, and the
 * region-leaf operations the tree layer calls through db_tree_hooks.
 *
 * Invariant: a db_tree_state owns its ma_shader text and its ts_attrs,
 * a combined_tree_state its path arrays and its state's shader and
 * attributes; every copy made here gets storage of its own.  A region
 * record's path arrays lie in its own block, just past the record.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <string.h>

#include "ku/avs.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/str.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/fullpath.h"
#include "virer/resource.h"
#include "virer/tree_state.h"
#include "db_walk_internal.h"

/* ts_attrs of rt_initial_tree_state: magic only, no storage. */
const struct db_tree_state rt_initial_tree_state = {
    DB_TREE_STATE_MAGIC,
    NULL, /* ts_dbip */
    0,
    0,
    0,
    0,
    0, /* sofar, regionid, aircode, gmater, los */
    { { 1.0f, 1.0f, 1.0f }, -1.0f, 0, 0, 0, NULL },
    { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0 },
    0, /* ts_is_fastgen */
    { KU_AVS_MAGIC, 0, 0, NULL, NULL, NULL },
    0,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL, /* ts_failed_leaves */
};

void db_init_tree_state(struct db_tree_state *tsp, struct db_i *dbip, struct resource *resp)
{
    if (dbip)
        RT_CK_DBI(dbip);
    memset(tsp, 0, sizeof(*tsp));
    tsp->magic = DB_TREE_STATE_MAGIC;
    tsp->ts_dbip = dbip;
    tsp->ts_resp = resp ? resp : &rt_uniresource;
    ku_avs_init_empty(&tsp->ts_attrs);
    KN_MAT_IDN(tsp->ts_mat);
}

void db_free_tree_state(struct db_tree_state *tsp)
{
    RT_CK_DBTS(tsp);
    if (tsp->ts_mater.ma_shader) {
        ku_free(tsp->ts_mater.ma_shader, "ma_shader");
        tsp->ts_mater.ma_shader = NULL;
    }
    if (tsp->ts_attrs.magic == KU_AVS_MAGIC)
        ku_avs_free(&tsp->ts_attrs);
    tsp->ts_dbip = NULL;
}

void db_new_combined_tree_state(struct db_tree_state *out, const struct db_tree_state *in)
{
    RT_CK_DBTS(in);
    *out = *in;
    const char *sh = in->ts_mater.ma_shader;
    out->ts_mater.ma_shader = (sh && *sh) ? ku_strdup(sh, "ma_shader") : NULL;
    if (in->ts_attrs.magic == KU_AVS_MAGIC && in->ts_attrs.count > 0) {
        ku_avs_init(&out->ts_attrs, in->ts_attrs.count, "db_new_combined_tree_state avs");
        for (size_t i = 0; i < in->ts_attrs.count; i++)
            ku_avs_add(&out->ts_attrs, in->ts_attrs.avp[i].name, in->ts_attrs.avp[i].value);
    } else {
        ku_avs_init_empty(&out->ts_attrs);
    }
}

/* Room a record's path copy keeps beyond the path: the one member a
 * region's second phase appends at a time; a deeper one grows the arrays.
 * More room would put the arrays of a short path in a larger pool class
 * than the region's later records, which then never reuse them. */
#define DB_CTS_PATH_SLACK 1

/* A copy of oldp into newp sized to the path, not to oldp's room: a
 * million waiting regions each kept 384 bytes of arrays for a path of
 * three names, in pool classes the later phases seldom ask for. */
static void db_cts_dup_path(struct db_full_path *newp, const struct db_full_path *oldp)
{
    db_dup_full_path_room(newp, oldp, oldp->fp_len + DB_CTS_PATH_SLACK);
}

struct combined_tree_state *db_make_combined_tree_state(const struct db_tree_state *tsp,
                                                        const struct db_full_path *pathp)
{
    RT_CK_DBTS(tsp);
    DB_CK_PATH(pathp);
    struct combined_tree_state *ctsp =
        (struct combined_tree_state *)ku_calloc(1, sizeof(*ctsp), "combined_tree_state");
    ctsp->magic = RT_CTS_MAGIC;
    db_new_combined_tree_state(&ctsp->cts_state, tsp);
    db_cts_dup_path(&ctsp->cts_path, pathp);
    return ctsp;
}

struct combined_tree_state *db_make_region_record(const struct db_tree_state *tsp,
                                                  const struct db_full_path *pathp)
{
    RT_CK_DBTS(tsp);
    DB_CK_PATH(pathp);
    size_t n = pathp->fp_len;
    size_t bytes = sizeof(struct combined_tree_state) + n * sizeof(struct directory *) +
                   n * sizeof(int32_t);
    struct combined_tree_state *ctsp =
        (struct combined_tree_state *)ku_calloc(1, bytes, "combined_tree_state (region)");
    ctsp->magic = RT_CTS_MAGIC;
    db_new_combined_tree_state(&ctsp->cts_state, tsp);
    db_full_path_init(&ctsp->cts_path);
    if (n == 0)
        return ctsp;
    ctsp->cts_path.fp_len = ctsp->cts_path.fp_maxlen = n;
    ctsp->cts_path.fp_names = (struct directory **)(ctsp + 1);
    ctsp->cts_path.fp_bool = (int32_t *)(ctsp->cts_path.fp_names + n);
    memcpy(ctsp->cts_path.fp_names, pathp->fp_names, n * sizeof(struct directory *));
    memcpy(ctsp->cts_path.fp_bool, pathp->fp_bool, n * sizeof(int32_t));
    return ctsp;
}

void db_free_combined_tree_state(struct combined_tree_state *ctsp)
{
    RT_CK_CTS(ctsp);
    if (ctsp->cts_path.fp_names == (struct directory **)(ctsp + 1))
        db_full_path_init(&ctsp->cts_path); /* arrays inside the block */
    else
        db_free_full_path(&ctsp->cts_path);
    db_free_tree_state(&ctsp->cts_state);
    memset(ctsp, 0, sizeof(*ctsp));
    ku_free(ctsp, "combined_tree_state");
}

void db_pr_tree_state(const struct db_tree_state *tsp)
{
    RT_CK_DBTS(tsp);
    ku_log("db_pr_tree_state(%p):\n", (const void *)tsp);
    ku_log(" ts_dbip=%p\n", (void *)tsp->ts_dbip);
    ku_print_bits(" ts_sofar", (uint32_t)tsp->ts_sofar, "\020\3REGION\2INTER\1MINUS");
    ku_log("\n");
    ku_log(" ts_regionid=%d\n", tsp->ts_regionid);
    ku_log(" ts_aircode=%d\n", tsp->ts_aircode);
    ku_log(" ts_gmater=%d\n", tsp->ts_gmater);
    ku_log(" ts_los=%d\n", tsp->ts_los);
    if (tsp->ts_mater.ma_color_set)
        ku_log(" ts_mater.ma_color=%g, %g, %g\n", (double)tsp->ts_mater.ma_color[0],
               (double)tsp->ts_mater.ma_color[1], (double)tsp->ts_mater.ma_color[2]);
    ku_log(" ts_mater.ma_temperature=%g K\n", (double)tsp->ts_mater.ma_temperature);
    ku_log(" ts_mater.ma_shader=%s\n", tsp->ts_mater.ma_shader ? tsp->ts_mater.ma_shader : "");
    for (size_t i = 0; i < tsp->ts_attrs.count; i++)
        ku_log("\t%s = %s\n", tsp->ts_attrs.avp[i].name,
               tsp->ts_attrs.avp[i].value ? tsp->ts_attrs.avp[i].value : "");
    kn_mat_print("ts_mat", tsp->ts_mat);
    ku_log(" ts_resp=%p\n", (void *)tsp->ts_resp);
}

void db_pr_combined_tree_state(const struct combined_tree_state *ctsp)
{
    RT_CK_CTS(ctsp);
    ku_log("db_pr_combined_tree_state(%p):\n", (const void *)ctsp);
    db_pr_tree_state(&ctsp->cts_state);
    db_walk_log_path(" path='%s'\n", &ctsp->cts_path);
}

/* The tree layer copies, checks and names region leaves through these
 * (db_tree_hooks); releasing one is db_free_combined_tree_state. */
struct combined_tree_state *db_dup_combined_tree_state(const struct combined_tree_state *ctsp)
{
    RT_CK_CTS(ctsp);
    return db_make_combined_tree_state(&ctsp->cts_state, &ctsp->cts_path);
}

void db_ck_combined_tree_state(const struct combined_tree_state *ctsp)
{
    RT_CK_CTS(ctsp);
    RT_CK_DBTS(&ctsp->cts_state);
}

char *db_combined_tree_state_path(const struct combined_tree_state *ctsp)
{
    RT_CK_CTS(ctsp);
    return db_path_to_string(&ctsp->cts_path);
}
