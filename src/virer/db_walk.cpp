/*
 * db_walk.cpp: the recursive descent of combinations and solids into
 * trees, and the walk that turns named objects into regions on
 * ku_parallel workers.
 *
 * Invariant: the first phase stops at region boundaries and leaves one
 * OP_REGION leaf per region (with several workers, the members of each
 * named combination are descended on workers, db_walk_first.cpp, and
 * region-start callbacks run there); after the
 * non-union push and the tally every piece is expanded by exactly one
 * worker.  Workers share only the piece array and next_region, the index
 * being read and advanced atomically.  Trees are descended on
 * explicit stacks; only combination nesting uses the thread's stack.  No
 * frame that can reach ku_bomb holds an object with a destructor.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/fullpath.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "db_tree_stack.h"
#include "db_walk_internal.h"

rt_i_resource_func_t rt_i_resource_hook = NULL;

/* ---- tree nodes ---------------------------------------------------- */

/* A database leaf becomes a no-op; its name and matrix are released. */
static void db_walk_leaf_to_nop(union tree *tp)
{
    if (tp->tr_l.tl_mat)
        ku_free(tp->tr_l.tl_mat, "tl_mat");
    if (tp->tr_l.tl_name)
        ku_free(tp->tr_l.tl_name, "tl_name");
    tp->tr_l.tl_mat = NULL;
    tp->tr_l.tl_name = NULL;
    tp->tr_op = OP_NOP;
}

/* The node tp takes over the contents of root, whose own node is freed. */
static void db_walk_take_root(union tree *tp, union tree *root)
{
    DB_CK_TREE(root);
    *tp = *root;
    root->magic = 0;
    ku_free(root, "union tree");
}

/* Log the text form of a tree on one line. */
static void db_walk_log_tree(const union tree *tp)
{
    struct ku_vls str;
    ku_vls_init(&str);
    rt_pr_tree_vls(&str, tp);
    ku_log("%s\n", ku_vls_addr(&str));
    ku_vls_free(&str);
}

/* ---- descent ------------------------------------------------------- */

/* The first phase's mark of a region reached from the state above: as
 * db_walk_mark_region of the region's state, but holding the attributes
 * of the state above, without the region's own merged in.  The second
 * phase reads the region again and merges them onto the same attributes,
 * so its state is the same; a million regions waiting for the second
 * phase kept about 250 MB of copies. */
static union tree *db_walk_mark_region_below(struct db_tree_state *nts,
                                             const struct db_tree_state *above,
                                             const struct db_full_path *pathp)
{
    struct ku_attribute_value_set own = nts->ts_attrs;
    nts->ts_attrs = above->ts_attrs;
    union tree *tp = db_tree_new_node(OP_REGION);
    tp->tr_c.tc_ctsp = db_make_region_record(nts, pathp);
    nts->ts_attrs = own;
    return tp;
}

/* ku_avs_merge of src into dest; a dest without storage first gets room
 * for src's pairs, not the 32 slots a set grown from empty takes (a
 * region's state is copied on, and every region of a load passes here). */
static void db_walk_merge_attrs(struct ku_attribute_value_set *dest,
                                const struct ku_attribute_value_set *src)
{
    if (dest->max == 0 && src->magic == KU_AVS_MAGIC && src->count > 0)
        ku_avs_init(dest, src->count, "db_recurse attributes");
    ku_avs_merge(dest, src);
}

static union tree *db_recurse_comb(struct db_tree_state *tsp, struct db_full_path *pathp,
                                   struct directory *dp,
                                   struct combined_tree_state **region_start_statepp,
                                   void *client_data, size_t ncpu)
{
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, tsp->ts_dbip, NULL, tsp->ts_resp) < 0) {
        ku_log("db_recurse() rt_db_get_internal(%s) FAIL\n", dp->d_namep);
        return NULL;
    }
    struct rt_comb_internal *comb = (struct rt_comb_internal *)intern.idb_ptr;
    RT_CK_COMB(comb);

    struct db_tree_state nts;
    db_new_combined_tree_state(&nts, tsp);
    db5_sync_attr_to_comb(comb, &intern.idb_avs, dp);
    int is_region = db_apply_state_from_comb(&nts, pathp, comb);

    union tree *curtree = NULL;
    if (is_region == DB_COMB_STARTS_REGION) {
        db_walk_merge_attrs(&nts.ts_attrs, &intern.idb_avs);
        if (nts.ts_region_start_func &&
            nts.ts_region_start_func(&nts, pathp, comb, client_data) < 0) {
            if (rt_debug & RT_DEBUG_WALK)
                db_walk_log_path("db_recurse() ts_region_start_func deletes %s\n", pathp);
            goto done;
        }
        if (tsp->ts_stop_at_regions) {
            if (nts.ts_region_end_func == db_walk_mark_region)
                curtree = db_walk_mark_region_below(&nts, tsp, pathp);
            else if (nts.ts_region_end_func)
                curtree = nts.ts_region_end_func(&nts, pathp, NULL, client_data);
            goto done;
        }
        if (*region_start_statepp) {
            ku_log("db_recurse() ERROR at start of a region, *region_start_statepp = %p\n",
                   (void *)*region_start_statepp);
            goto done;
        }
        *region_start_statepp = db_make_combined_tree_state(&nts, pathp);
    }

    curtree = comb->tree;
    comb->tree = NULL;
    rt_db_free_internal(&intern);
    if (!curtree)
        curtree = db_tree_new_node(OP_NOP);
    else if (ncpu != 1)
        db_walk_first_members(curtree, &nts, pathp, region_start_statepp, client_data, ncpu);
    else
        _db_recurse_subtree(curtree, &nts, pathp, region_start_statepp, client_data);
    if (is_region == DB_COMB_STARTS_REGION && nts.ts_region_end_func)
        curtree = nts.ts_region_end_func(&nts, pathp, curtree, client_data);
    db_free_tree_state(&nts);
    return curtree;

done:
    rt_db_free_internal(&intern);
    db_free_tree_state(&nts);
    return curtree;
}

static union tree *db_recurse_solid(struct db_tree_state *tsp, struct db_full_path *pathp,
                                    struct directory *dp,
                                    struct combined_tree_state **region_start_statepp,
                                    void *client_data)
{
    if (kn_mat_ck(dp->d_namep, tsp->ts_mat) < 0) {
        ku_log("db_recurse(%s):  matrix does not preserve axis perpendicularity.\n", dp->d_namep);
        kn_mat_print("bad matrix", tsp->ts_mat);
        return NULL;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, tsp->ts_dbip, tsp->ts_mat, tsp->ts_resp) < 0) {
        ku_log("db_recurse() rt_db_get_internal(%s) FAIL\n", dp->d_namep);
        return NULL;
    }
    if (!(tsp->ts_sofar & TS_SOFAR_REGION) && !tsp->ts_stop_at_regions) {
        if (*region_start_statepp) {
            char *s = db_path_to_string(pathp);
            ku_log("db_recurse(%s) ERROR at start of a region (bare solid), "
                   "*region_start_statepp = %p\n",
                   s, (void *)*region_start_statepp);
            ku_free(s, "path string");
            rt_db_free_internal(&intern);
            return NULL;
        }
        if (rt_debug & RT_DEBUG_REGIONS)
            db_walk_log_path("NOTICE: db_recurse(): solid '%s' not contained in a region, "
                             "creating a region for it of the same name.\n",
                             pathp);
        struct combined_tree_state *ctsp = db_make_combined_tree_state(tsp, pathp);
        ctsp->cts_state.ts_sofar |= TS_SOFAR_REGION;
        *region_start_statepp = ctsp;
    }
    union tree *curtree = NULL;
    if (tsp->ts_leaf_func)
        curtree = tsp->ts_leaf_func(tsp, pathp, &intern, client_data);
    if (intern.idb_ptr)
        rt_db_free_internal(&intern);
    else if (intern.idb_avs.magic == KU_AVS_MAGIC)
        ku_avs_free(&intern.idb_avs);
    return curtree;
}

/* db_recurse, whose combination's members go to ncpu workers unless
 * ncpu is 1. */
static union tree *db_recurse_on(struct db_tree_state *tsp, struct db_full_path *pathp,
                                 struct combined_tree_state **region_start_statepp,
                                 void *client_data, size_t ncpu)
{
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    DB_CK_PATH(pathp);
    if (pathp->fp_len == 0)
        return NULL;
    struct directory *dp = pathp->fp_names[pathp->fp_len - 1];
    if (!dp)
        return NULL;
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_WALK) {
        char *s = db_path_to_string(pathp);
        ku_log("db_recurse() pathp='%s', tsp=%p, *statepp=%p, tsp->ts_sofar=%d\n", s, (void *)tsp,
               (void *)*region_start_statepp, tsp->ts_sofar);
        ku_free(s, "path string");
        (void)kn_mat_ck("db_recurse() tsp->ts_mat at start", tsp->ts_mat);
    }
    /* An in-memory object has bytes although its address slot holds a
     * pointer; only an on-disk entry without an address is empty. */
    if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_un.d_addr == RT_DIR_PHONY_ADDR)
        return NULL;

    union tree *curtree;
    if (dp->d_flags & RT_DIR_COMB) {
        curtree = db_recurse_comb(tsp, pathp, dp, region_start_statepp, client_data, ncpu);
    } else if (dp->d_flags & RT_DIR_SOLID) {
        curtree = db_recurse_solid(tsp, pathp, dp, region_start_statepp, client_data);
    } else {
        ku_log("%s is not a drawable database object\n", dp->d_namep);
        curtree = NULL;
    }
    if (rt_debug & RT_DEBUG_WALK) {
        char *s = db_path_to_string(pathp);
        ku_log("db_recurse() return curtree=%p, pathp='%s', *statepp=%p\n", (void *)curtree, s,
               (void *)*region_start_statepp);
        ku_free(s, "path string");
    }
    return curtree;
}

union tree *db_recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                       struct combined_tree_state **region_start_statepp, void *client_data)
{
    return db_recurse_on(tsp, pathp, region_start_statepp, client_data, 1);
}

/* Leaf functions of this library that only read a state's attributes;
 * a caller's own may change them, so it gets a copy of its own. */
static int db_walk_leaf_reads_attrs_only(db_leaf_func_t f)
{
    return f == _rt_gettree_leaf || f == db_walk_mark_solid;
}

int db_walk_leaf_state(struct db_tree_state *out, const struct db_tree_state *in)
{
    RT_CK_DBTS(in);
    if (!db_walk_leaf_reads_attrs_only(in->ts_leaf_func)) {
        db_new_combined_tree_state(out, in);
        return DB_WALK_LEAF_STATE_OWNED;
    }
    *out = *in;
    const char *sh = in->ts_mater.ma_shader;
    out->ts_mater.ma_shader = (sh && *sh) ? ku_strdup(sh, "ma_shader") : NULL;
    return DB_WALK_LEAF_STATE_SHARED;
}

void db_walk_leaf_state_free(struct db_tree_state *tsp, int how)
{
    RT_CK_DBTS(tsp);
    if (how == DB_WALK_LEAF_STATE_OWNED) {
        db_free_tree_state(tsp);
        return;
    }
    if (tsp->ts_mater.ma_shader)
        ku_free(tsp->ts_mater.ma_shader, "ma_shader");
    tsp->ts_mater.ma_shader = NULL;
    tsp->ts_dbip = NULL;
}

/* A member that names an entry above it on the path: logged, 1. */
static int db_walk_is_cyclic(const struct db_full_path *pathp, const char *name)
{
    if (pathp->fp_len < 2 || !db_full_path_search_name(pathp, name, (long)pathp->fp_len - 2))
        return 0;
    ku_log("Detected cyclic reference of %s\nPath stack is:\n", name);
    for (long i = (long)pathp->fp_len - 1; i >= 0; i--)
        ku_log("\tPath depth %d is %s\n", (int)i,
               pathp->fp_names[i] ? pathp->fp_names[i]->d_namep : "**NULL**");
    ku_log("WARNING: skipping the cyclic reference lookup\n");
    return 1;
}

/* One database leaf of a combination's tree, below the state tsp (the
 * walk's own copy): the member's tree takes the leaf's place, or the
 * leaf becomes a no-op. */
void db_walk_recurse_leaf(union tree *tp, struct db_tree_state *tsp, struct db_full_path *pathp,
                          struct combined_tree_state **region_start_statepp, void *client_data)
{
    if (db_apply_member_state(tsp, pathp, tp) == DB_STATE_FAIL) {
        db_walk_leaf_to_nop(tp);
        return;
    }
    if (db_walk_is_cyclic(pathp, tp->tr_l.tl_name)) {
        db_walk_leaf_to_nop(tp);
        pathp->fp_len--;
        return;
    }
    union tree *subtree = db_recurse(tsp, pathp, region_start_statepp, client_data);
    if (subtree) {
        if (tp->tr_l.tl_mat)
            ku_free(tp->tr_l.tl_mat, "tl_mat");
        if (tp->tr_l.tl_name)
            ku_free(tp->tr_l.tl_name, "tl_name");
        db_walk_take_root(tp, subtree);
    } else {
        db_walk_leaf_to_nop(tp);
    }
    pathp->fp_len--;
}

void _db_recurse_subtree(union tree *tp, struct db_tree_state *msp, struct db_full_path *pathp,
                         struct combined_tree_state **region_start_statepp, void *client_data)
{
    RT_CK_DBTS(msp);
    /* Operators only add bits to the state, so each leaf gets a copy of
     * msp with the bits gathered above it; the descent is on an explicit
     * stack, as a stored tree can be a million levels deep. */
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, msp->ts_sofar);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        DB_CK_TREE(tp);
        /* Stored trees hold NOT (expression token 6): the node stays
         * and its operand is descended, as the region-tree walk does. */
        if (db_walk_push_operands(&st, tp, f.bits) >= DB_TREE_ARITY_UNARY)
            continue;
        if (tp->tr_op != OP_DB_LEAF) {
            db_tree_bad_op("_db_recurse_subtree", tp->tr_op, "_db_recurse_subtree\n");
        }
        struct db_tree_state memo;
        int how = db_walk_leaf_state(&memo, msp);
        memo.ts_sofar = f.bits;
        db_walk_recurse_leaf(tp, &memo, pathp, region_start_statepp, client_data);
        db_walk_leaf_state_free(&memo, how);
    }
    db_tree_stack_free(&st);
}

/* ---- the walk ------------------------------------------------------ */

union tree *db_walk_mark_region(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                union tree *curtree, void *client_data)
{
    (void)client_data;
    RT_CK_DBTS(tsp);
    if (curtree)
        db_free_tree(curtree, tsp->ts_resp);
    union tree *tp = db_tree_new_node(OP_REGION);
    tp->tr_c.tc_ctsp = db_make_combined_tree_state(tsp, pathp);
    return tp;
}

union tree *db_walk_mark_solid(struct db_tree_state *tsp, const struct db_full_path *pathp,
                               struct rt_db_internal *ip, void *client_data)
{
    (void)ip;
    (void)client_data;
    RT_CK_DBTS(tsp);
    union tree *tp = db_tree_new_node(OP_REGION);
    tp->tr_c.tc_ctsp = db_make_combined_tree_state(tsp, pathp);
    return tp;
}

/* The resource of worker cpu of rtip, or rt_uniresource. */
static struct resource *db_walk_resource(struct rt_i *rtip, int cpu)
{
    struct resource *resp = NULL;
    if (rtip && rt_i_resource_hook)
        resp = rt_i_resource_hook(rtip, cpu);
    return resp ? resp : &rt_uniresource;
}

/* Room a region's descent path gets beyond the record's path. */
#define DB_WALK_PATH_ROOM 8

/* out becomes a copy of in (fp_len > 0) with room to descend. */
static void db_walk_copy_path(struct db_full_path *out, const struct db_full_path *in)
{
    db_full_path_init(out);
    out->fp_len = in->fp_len;
    out->fp_maxlen = in->fp_len + DB_WALK_PATH_ROOM;
    out->fp_names = (struct directory **)ku_malloc(out->fp_maxlen * sizeof(struct directory *),
                                                   "db_full_path array (region)");
    out->fp_bool =
        (int32_t *)ku_calloc(out->fp_maxlen, sizeof(int32_t), "db_full_path bool array (region)");
    memcpy(out->fp_names, in->fp_names, in->fp_len * sizeof(struct directory *));
    memcpy(out->fp_bool, in->fp_bool, in->fp_len * sizeof(int32_t));
}

/* A region leaf of a piece becomes the region's tree, or a no-op. */
static void db_walk_expand_region(union tree *tp, struct combined_tree_state **region_start_statepp,
                                  db_leaf_func_t leaf_func, void *client_data,
                                  struct resource *resp, struct combined_tree_state **spent)
{
    struct combined_tree_state *ctsp = tp->tr_c.tc_ctsp;
    RT_CK_CTS(ctsp);
    if (ctsp->cts_path.fp_len == 0) {
        ku_log("_db_walk_subtree() REGION with null path?\n");
        db_free_combined_tree_state(ctsp);
        tp->tr_c.tc_ctsp = NULL;
        tp->tr_op = OP_NOP;
        return;
    }
    struct db_tree_state *tsp = &ctsp->cts_state;
    tsp->ts_leaf_func = leaf_func;
    tsp->ts_region_start_func = NULL;
    tsp->ts_region_end_func = NULL;
    tsp->ts_resp = resp;
    tsp->ts_stop_at_regions = 0;
    if (*region_start_statepp)
        tsp->ts_sofar |= TS_SOFAR_REGION;
    else
        tsp->ts_sofar &= ~TS_SOFAR_REGION;
    /* The descent appends to its path; a region record's own has no room. */
    struct db_full_path path;
    db_walk_copy_path(&path, &ctsp->cts_path);
    union tree *curtree = db_recurse(tsp, &path, region_start_statepp, client_data);
    db_free_full_path(&path);
    if (!curtree) {
        db_walk_log_path("_db_walk_subtree() FAIL on '%s'\n", &ctsp->cts_path);
        db_free_combined_tree_state(ctsp);
        tp->tr_c.tc_ctsp = NULL;
        tp->tr_op = OP_NOP;
        return;
    }
    if (spent && !*spent)
        *spent = ctsp;
    else
        db_free_combined_tree_state(ctsp);
    db_walk_take_root(tp, curtree);
}

/* The second phase's walk of one piece.  When spent is not null, the
 * first region state expanded is handed back through it instead of being
 * freed, so that the thread that made it frees it. */
static void db_walk_subtree_core(union tree *tp,
                                 struct combined_tree_state **region_start_statepp,
                                 db_leaf_func_t leaf_func, void *client_data,
                                 struct resource *resp, struct combined_tree_state **spent)
{
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    /* Left to right, so that the first region met starts the piece. */
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        DB_CK_TREE(tp);
        if (db_tree_stack_push_operands(&st, tp) >= DB_TREE_ARITY_UNARY)
            continue;
        switch (tp->tr_op) {
        case OP_NOP: continue;
        case OP_REGION:
            /* The region's new tree is never walked again here: its root
             * replaces the leaf after the leaf was taken off the stack. */
            db_walk_expand_region(tp, region_start_statepp, leaf_func, client_data, resp, spent);
            continue;
        case OP_DB_LEAF: db_walk_log_tree(tp); ku_bomb("_db_walk_subtree() unexpected DB_LEAF\n");
        default: db_tree_bad_op("_db_walk_subtree", tp->tr_op, "_db_walk_subtree() bad op\n");
        }
    }
    db_tree_stack_free(&st);
}

void _db_walk_subtree(union tree *tp, struct combined_tree_state **region_start_statepp,
                      db_leaf_func_t leaf_func, void *client_data, struct resource *resp)
{
    db_walk_subtree_core(tp, region_start_statepp, leaf_func, client_data, resp, NULL);
}

void _db_walk_dispatcher(int cpu, void *arg)
{
    struct db_walk_parallel_state *wps = (struct db_walk_parallel_state *)arg;
    KU_CK_MAGIC(wps, DB_WALK_PARALLEL_STATE_MAGIC, "db_walk_parallel_state");
    struct resource *resp =
        (wps->rtip && cpu != 0) ? db_walk_resource(wps->rtip, cpu) : &rt_uniresource;
    RT_CK_RESOURCE(resp);

    for (;;) {
        int mine = __atomic_fetch_add(&wps->next_region, 1, __ATOMIC_RELAXED);
        if (mine >= wps->nregions)
            break;
        if (!wps->reg_trees[mine])
            continue;
        if (rt_debug & RT_DEBUG_WALK)
            ku_log("\n\n***** _db_walk_dispatcher() on item %d\n\n", mine);

        struct combined_tree_state *region_start_statep = NULL;
        db_walk_subtree_core(wps->reg_trees[mine], &region_start_statep, wps->reg_leaf_func,
                             wps->client_data, resp, wps->spent ? &wps->spent[mine] : NULL);
        if (!region_start_statep) {
            ku_log("ERROR: _db_walk_dispatcher() region %d started with no state\n", mine);
            continue;
        }
        RT_CK_CTS(region_start_statep);
        if (wps->reg_end_func)
            wps->reg_trees[mine] =
                wps->reg_end_func(&region_start_statep->cts_state, &region_start_statep->cts_path,
                                  wps->reg_trees[mine], wps->client_data);
        db_free_combined_tree_state(region_start_statep);
    }
}

/* Log a tree twice, as the first phase's trace does. */
static void db_walk_trace_tree(const char *title, union tree *tp)
{
    ku_log("%s", title);
    db_walk_log_tree(tp);
    char *s = rt_pr_tree_str(tp);
    ku_log("Same tree in another form:\n%s\n", s);
    ku_free(s, "rt_pr_tree_str: return string");
}

static void db_walk_trace_pieces(union tree **reg_trees, int n)
{
    ku_log("%d waiting regions:\n", n);
    for (int i = 0; i < n; i++) {
        union tree *tp = reg_trees[i];
        if (!tp) {
            ku_log("%d: NULL\n", i);
        } else if (tp->tr_op == OP_REGION) {
            char *s = db_path_to_string(&tp->tr_c.tc_ctsp->cts_path);
            ku_log("%d '%s'\n", i, s);
            ku_free(s, "path string");
        } else {
            ku_log("%d: op=%d\n", i, tp->tr_op);
            db_walk_log_tree(tp);
        }
    }
    ku_log("end of waiting regions\n");
}

/* First phase for one name: its tree, or null; *missing counts a name
 * that could not be parsed or followed. */
static union tree *db_walk_one_name(struct db_i *dbip, const char *name,
                                    const struct db_tree_state *init_state,
                                    db_region_start_func_t reg_start_func, struct resource *resp,
                                    void *client_data, size_t ncpu, int *missing)
{
    if (!name || !*name)
        return NULL;
    struct db_full_path newpath;
    db_full_path_init(&newpath);
    if (db_string_to_path(&newpath, dbip, name) == DB_PATH_MISSING) {
        ku_log("db_walk_tree: warning - %s not found.\n", name);
        db_free_full_path(&newpath);
        (*missing)++;
        return NULL;
    }
    if (newpath.fp_len == 0) {
        db_free_full_path(&newpath);
        return NULL;
    }
    /* The caller's shader and attributes are copied, so that combination
     * processing never releases what the caller owns. */
    struct db_tree_state ts;
    db_new_combined_tree_state(&ts, init_state);
    ts.ts_dbip = dbip;
    ts.ts_resp = resp;
    struct db_full_path path;
    db_full_path_init(&path);
    if (db_follow_path(&ts, &path, &newpath, 1, 0) == DB_STATE_FAIL) {
        ku_log("db_walk_tree: warning - %s not found.\n", name);
        db_free_full_path(&newpath);
        db_free_full_path(&path);
        db_free_tree_state(&ts);
        (*missing)++;
        return NULL;
    }
    db_free_full_path(&newpath);
    ts.ts_region_start_func = reg_start_func;
    ts.ts_region_end_func = db_walk_mark_region;
    ts.ts_leaf_func = db_walk_mark_solid;
    ts.ts_stop_at_regions = 1;

    struct combined_tree_state *region_start_statep = NULL;
    union tree *curtree = db_recurse_on(&ts, &path, &region_start_statep, client_data, ncpu);
    if (region_start_statep)
        db_free_combined_tree_state(region_start_statep);
    db_free_full_path(&path);
    db_free_tree_state(&ts);
    return curtree;
}

int db_walk_tree(struct db_i *dbip, int argc, const char **argv, int ncpu,
                 const struct db_tree_state *init_state, db_region_start_func_t reg_start_func,
                 db_region_end_func_t reg_end_func, db_leaf_func_t leaf_func, void *client_data)
{
    RT_CK_DBTS(init_state);
    RT_CK_DBI(dbip);
    rt_register_engine_semaphores();
    if (rt_uniresource.re_seg.magic != KU_LIST_HEAD_MAGIC)
        rt_init_resource(&rt_uniresource, 0, NULL);
    struct resource *resp = (init_state->ts_rtip && ncpu != 1)
                                ? db_walk_resource(init_state->ts_rtip, 0)
                                : &rt_uniresource;
    if (argc < 1)
        return DB_WALK_NOTHING;

    int missing = 0;
    union tree *whole_tree = NULL;
    for (int i = 0; i < argc; i++) {
        union tree *curtree = db_walk_one_name(dbip, argv[i], init_state, reg_start_func, resp,
                                               client_data, db_walk_first_workers(ncpu),
                                               &missing);
        if (!curtree)
            continue;
        if (!whole_tree) {
            whole_tree = curtree;
        } else {
            union tree *u = db_tree_new_node(OP_UNION);
            u->tr_b.tb_left = whole_tree;
            u->tr_b.tb_right = curtree;
            whole_tree = u;
        }
    }
    if (!whole_tree)
        return DB_WALK_NOTHING;

    if (rt_debug & RT_DEBUG_WALK)
        db_walk_trace_tree("tree after db_recurse():\n", whole_tree);
    db_non_union_push(whole_tree, resp);
    if (rt_debug & RT_DEBUG_WALK)
        db_walk_trace_tree("tree after db_non_union_push():\n", whole_tree);

    /* The pieces are taken over, not copied: a million regions' copies
     * and the unions above them stayed as 48-byte blocks the rest of the
     * load never asked for again. */
    int npieces = 0;
    union tree **reg_trees = db_take_all_subtree_regions(whole_tree, &npieces, resp);
    if (rt_debug & RT_DEBUG_WALK)
        db_walk_trace_pieces(reg_trees, npieces);

    struct db_walk_parallel_state wps;
    memset(&wps, 0, sizeof(wps));
    wps.magic = DB_WALK_PARALLEL_STATE_MAGIC;
    wps.reg_trees = reg_trees;
    wps.nregions = npieces;
    wps.next_region = 0;
    wps.reg_end_func = reg_end_func;
    wps.reg_leaf_func = leaf_func;
    wps.rtip = init_state->ts_rtip;
    wps.client_data = client_data;
    /* Each worker frees a region's first-phase state once it is expanded
     * (wps.spent stays null): small blocks go back to per-thread pools
     * without a lock, and keeping them all to the end held about a third
     * of a large load's memory. */
    ku_parallel(_db_walk_dispatcher, (size_t)(ncpu > 0 ? ncpu : 0), &wps);

    for (int i = 0; i < npieces; i++)
        if (reg_trees[i])
            db_free_tree(reg_trees[i], resp);
    ku_free(reg_trees, "*reg_trees[]");
    wps.magic = 0;

    if (missing) {
        ku_log("db_walk_tree: %d %s not found.\n", missing, missing > 1 ? "items" : "item");
        return DB_WALK_MISSING;
    }
    return DB_WALK_OK;
}
