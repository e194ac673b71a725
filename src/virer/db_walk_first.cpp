/*
 * db_walk_first.cpp: the first phase of the walk spread over workers: the
 * members of a named combination are descended to their region
 * boundaries at once, each by one worker, so that regions reach the
 * second phase as fast as its workers take them.
 *
 * Invariant: every member leaf is taken by exactly one worker (an atomic
 * index over a list made before the workers start), and a worker writes
 * only the leaf it holds and the tree that replaces it, with its own copy
 * of the path and of the state; so the tree left behind is the one the
 * serial descent leaves, whatever the order.  Used only while stopping at
 * regions, where no region-start record is made.  The list and the path
 * copies are plain blocks, so a fatal error may cross any frame here.
 */
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "virer/debug.h"
#include "virer/fullpath.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "db_tree_stack.h"
#include "db_walk_internal.h"

/* Fewer members than this are descended on the calling thread. */
#define DB_WALK_FIRST_MIN_MEMBERS 4

struct db_walk_member {
    union tree *tp;
    int bits;
};

struct db_walk_first {
    struct db_walk_member *members;
    size_t count;
    size_t next; /* the next member to take; atomic */
    const struct db_tree_state *msp;
    const struct db_full_path *pathp;
    void *client_data;
};

size_t db_walk_first_workers(int ncpu)
{
    if (ncpu == 1 || (rt_debug & RT_DEBUG_WALK))
        return 1;
    return ncpu > 0 ? (size_t)ncpu : ku_avail_cpus();
}

/* The member leaves of tp in the serial descent's order, with the state
 * bits gathered above each; *countp of them. */
static struct db_walk_member *db_walk_first_list(union tree *tp, int bits, size_t *countp)
{
    size_t n = 0, cap = 64;
    struct db_walk_member *list =
        (struct db_walk_member *)ku_malloc(cap * sizeof(*list), "db_walk_first members");
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, bits);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        DB_CK_TREE(f.tp);
        if (db_walk_push_operands(&st, f.tp, f.bits) >= DB_TREE_ARITY_UNARY)
            continue;
        if (f.tp->tr_op != OP_DB_LEAF)
            db_tree_bad_op("_db_recurse_subtree", f.tp->tr_op, "_db_recurse_subtree\n");
        if (n == cap) {
            cap *= 2;
            list = (struct db_walk_member *)ku_realloc(list, cap * sizeof(*list),
                                                       "db_walk_first members");
        }
        list[n].tp = f.tp;
        list[n].bits = f.bits;
        n++;
    }
    db_tree_stack_free(&st);
    *countp = n;
    return list;
}

/* One worker: members until none is left, each below a fresh leaf state
 * (db_walk_leaf_state) on the worker's own resource; where the leaf
 * function shares the combination's attributes, every worker only reads
 * them. */
static void db_walk_first_worker(int cpu, void *arg)
{
    struct db_walk_first *w = (struct db_walk_first *)arg;
    struct resource *resp = &rt_uniresource;
    if (w->msp->ts_rtip && cpu != 0 && rt_i_resource_hook) {
        struct resource *own = rt_i_resource_hook(w->msp->ts_rtip, cpu);
        if (own)
            resp = own;
    }
    struct db_full_path path;
    db_full_path_init(&path);
    db_dup_full_path(&path, w->pathp);
    for (;;) {
        size_t i = __atomic_fetch_add(&w->next, 1, __ATOMIC_RELAXED);
        if (i >= w->count)
            break;
        struct db_tree_state memo;
        int how = db_walk_leaf_state(&memo, w->msp);
        memo.ts_sofar = w->members[i].bits;
        memo.ts_resp = resp;
        struct combined_tree_state *none = NULL;
        db_walk_recurse_leaf(w->members[i].tp, &memo, &path, &none, w->client_data);
        db_walk_leaf_state_free(&memo, how);
        if (none)
            db_free_combined_tree_state(none);
    }
    db_free_full_path(&path);
}

void db_walk_first_members(union tree *tp, struct db_tree_state *msp, struct db_full_path *pathp,
                           struct combined_tree_state **region_start_statepp, void *client_data,
                           size_t ncpu)
{
    RT_CK_DBTS(msp);
    if (ncpu == 1 || !msp->ts_stop_at_regions || *region_start_statepp) {
        _db_recurse_subtree(tp, msp, pathp, region_start_statepp, client_data);
        return;
    }
    struct db_walk_first w;
    w.members = db_walk_first_list(tp, msp->ts_sofar, &w.count);
    if (w.count < DB_WALK_FIRST_MIN_MEMBERS) {
        ku_free(w.members, "db_walk_first members");
        _db_recurse_subtree(tp, msp, pathp, region_start_statepp, client_data);
        return;
    }
    w.next = 0;
    w.msp = msp;
    w.pathp = pathp;
    w.client_data = client_data;
    ku_parallel(db_walk_first_worker, ncpu < w.count ? ncpu : w.count, &w);
    ku_free(w.members, "db_walk_first members");
}
