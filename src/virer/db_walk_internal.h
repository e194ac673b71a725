/*
 * db_walk_internal.h: what the tree-state, path-following and walk files
 * share and nobody else uses: record checks, the debug bit, the path
 * logging helpers, the operator bits of a right operand and the push of
 * operands that carry those bits; and the steps the walk's first phase on
 * workers (db_walk_first.cpp) shares with the descent.
 *
 * Invariant: every inline helper here allocates only what it frees before
 * returning.
 */
#ifndef VIRER_DB_WALK_INTERNAL_H
#define VIRER_DB_WALK_INTERNAL_H

#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/fullpath.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "db_tree_stack.h"

#define RT_DEBUG_WALK  RT_DEBUG_TREEWALK

#define DB_CK_PATH(_p) KU_CK_MAGIC(_p, DB_FULL_PATH_MAGIC, "db_full_path")
#define DB_CK_TREE(_p) KU_CK_MAGIC(_p, RT_TREE_MAGIC, "union tree")

/* Log fmt, whose one conversion is the text of pathp. */
static inline void db_walk_log_path(const char *fmt, const struct db_full_path *pathp)
{
    char *s = db_path_to_string(pathp);
    ku_log(fmt, s);
    ku_free(s, "path string");
}

/* Log fmt, whose conversions are name, then the text of pathp. */
static inline void db_walk_log_name_path(const char *fmt, const char *name,
                                         const struct db_full_path *pathp)
{
    char *s = db_path_to_string(pathp);
    ku_log(fmt, name, s);
    ku_free(s, "path string");
}

/* The bits the right operand of op adds to those of its node. */
static inline int db_walk_right_bits(int op)
{
    return op == OP_SUBTRACT ? TS_SOFAR_MINUS : op == OP_INTERSECT ? TS_SOFAR_INTER : 0;
}

/* Push tp's operands for a descent that gathers state bits: each
 * operand carries bits, the right one also what its relation adds (a
 * NOT's operand keeps the bits as they are).  Gives tp's arity. */
static inline int db_walk_push_operands(struct db_tree_stack *st, const union tree *tp, int bits)
{
    return db_tree_stack_push_operands_bits(st, tp, bits, bits | db_walk_right_bits(tp->tr_op));
}

/* db_dup_full_path with arrays of room entries (at least oldp's length)
 * instead of oldp's own capacity. */
void db_dup_full_path_room(struct db_full_path *newp, const struct db_full_path *oldp,
                           uint64_t room);

/* The state a member leaf is walked below.  For the library's own leaf
 * functions, which only read attributes, a copy of in with a shader of
 * its own (animations may replace it) sharing in's attributes (a
 * combination copies them before it merges its own): copying them for
 * every leaf was the walk's largest cost.  Any other leaf function may
 * change them, so it gets a whole copy (db_new_combined_tree_state).
 * Returns how out holds them; release with db_walk_leaf_state_free and
 * that answer, never db_free_tree_state.  in outlives out. */
enum { DB_WALK_LEAF_STATE_SHARED = 0, DB_WALK_LEAF_STATE_OWNED = 1 };
int db_walk_leaf_state(struct db_tree_state *out, const struct db_tree_state *in);
void db_walk_leaf_state_free(struct db_tree_state *tsp, int how);

/* One database leaf of a combination's tree, below tsp (the caller's own
 * copy of the combination's state): the member's tree takes the leaf's
 * place, or the leaf becomes a no-op; pathp is as it was on return. */
void db_walk_recurse_leaf(union tree *tp, struct db_tree_state *tsp, struct db_full_path *pathp,
                          struct combined_tree_state **region_start_statepp, void *client_data);

/* The record a region waits in between the walk's phases: as
 * db_make_combined_tree_state, in one heap block with its path arrays
 * (a million waiting regions left pool blocks behind that the second
 * phase's records, of other sizes, never reused; the heap block is).
 * Its path is never appended to: the second phase descends a copy.
 * Freed by db_free_combined_tree_state. */
struct combined_tree_state *db_make_region_record(const struct db_tree_state *tsp,
                                                  const struct db_full_path *pathp);

/* Workers for the first phase of a walk asked to run on ncpu: 1 (the
 * calling thread alone) for 1 or while the walk is traced, every
 * available processor for 0 or less. */
size_t db_walk_first_workers(int ncpu);

/* _db_recurse_subtree, with the members of tp spread over ncpu workers
 * when the state stops at regions and there are enough of them. */
void db_walk_first_members(union tree *tp, struct db_tree_state *msp, struct db_full_path *pathp,
                           struct combined_tree_state **region_start_statepp, void *client_data,
                           size_t ncpu);

#endif /* VIRER_DB_WALK_INTERNAL_H */
