/*
 * db_tree.cpp: the boolean tree utilities: node making, release, deep
 * copy, checks, counting and tallying of union pieces, leaf search,
 * collapsing a node onto one child and visiting database leaves.
 *
 * Invariant: every routine checks each node's magic before reading it
 * and descends on an explicit stack, never the thread's (trees from
 * files can be a million levels deep); a release stamps
 * RT_TREE_FREED_MAGIC on a node before descending and frees it only
 * after its operands, so a node reached twice in one release is caught
 * instead of freed twice.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them), except those marked "own wording".
 */
#include <stdio.h>
#include <limits.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "kn/mat.h"
#include "virer/tree.h"
#include "virer/comb.h"
#include "virer/tree_state.h"
#include "db_tree_stack.h"

/* Installed here, statically; the slots of later subsystems start null
 * and are assigned by those subsystems (see virer/tree.h). */
struct db_tree_payload_hooks db_tree_hooks = {
    NULL,                        /* soltab_release: ray engine */
    NULL,                        /* nmg_kill_region: non-manifold code */
    db_free_combined_tree_state, /* cts_release */
    db_dup_combined_tree_state,  /* cts_dup */
    db_ck_combined_tree_state,   /* cts_check */
    db_combined_tree_state_path, /* cts_path_string */
    NULL,                        /* soltab_name: ray engine */
};

#define TREE_LABEL "union tree"

static void tree_ck_resource(const struct resource *resp)
{
    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
}

union tree *db_tree_new_node(int op)
{
    union tree *tp = (union tree *)ku_calloc(1, sizeof(union tree), TREE_LABEL);
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

union tree *db_tree_new_leaf(const char *name, const fastf_t *mat)
{
    union tree *tp = db_tree_new_node(OP_DB_LEAF);
    tp->tr_l.tl_name = ku_strdup(name ? name : "", "tl_name");
    if (mat)
        tp->tr_l.tl_mat = kn_mat_dup(mat);
    return tp;
}

/* Release only the node itself; its payload has been handed on. */
static void tree_free_node(union tree *tp)
{
    tp->magic = RT_TREE_FREED_MAGIC;
    tp->tr_op = 0;
    ku_free(tp, TREE_LABEL);
}

/* Fatal when the layer that owns a payload kind left no release hook. */
static void tree_need_hook(int present, const char *kind)
{
    char msg[96];

    if (present)
        return;
    snprintf(msg, sizeof msg, "db_free_tree: no release for %s\n", kind); /* own wording */
    ku_bomb(msg);
}

/* Release the payload of leaf tp, whose magic is already stamped: 1
 * when the node itself is to be released too. */
static int tree_free_leaf(union tree *tp)
{
    switch (tp->tr_op) {
    case OP_NOP: break;
    case OP_SOLID:
        if (tp->tr_a.tu_stp) {
            struct soltab *stp = tp->tr_a.tu_stp;
            KU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            tp->tr_a.tu_stp = NULL;
            tree_need_hook(db_tree_hooks.soltab_release != NULL, "prepared solids");
            db_tree_hooks.soltab_release(stp);
        }
        break;
    case OP_REGION:
        if (tp->tr_c.tc_ctsp) {
            struct combined_tree_state *ctsp = tp->tr_c.tc_ctsp;
            KU_CK_MAGIC(ctsp, RT_CTS_MAGIC, "combined_tree_state");
            tp->tr_c.tc_ctsp = NULL;
            tree_need_hook(db_tree_hooks.cts_release != NULL, "combined tree states");
            db_tree_hooks.cts_release(ctsp);
        }
        break;
    case OP_NMG_TESS:
        if (tp->tr_d.td_name) {
            ku_free((void *)tp->tr_d.td_name, "region name");
            tp->tr_d.td_name = NULL;
        }
        if (tp->tr_d.td_r && *(const uint32_t *)tp->tr_d.td_r == NMG_REGION_MAGIC) {
            struct nmgregion *r = tp->tr_d.td_r;
            tp->tr_d.td_r = NULL;
            tree_need_hook(db_tree_hooks.nmg_kill_region != NULL, "tessellated regions");
            (void)db_tree_hooks.nmg_kill_region(r);
        }
        tp->tr_d.td_r = NULL;
        break;
    case OP_DB_LEAF:
        if (tp->tr_l.tl_mat) {
            ku_free(tp->tr_l.tl_mat, "tl_mat");
            tp->tr_l.tl_mat = NULL;
        }
        if (tp->tr_l.tl_name) {
            ku_free(tp->tr_l.tl_name, "tl_name");
            tp->tr_l.tl_name = NULL;
        }
        break;
    case OP_FREE:
        /* Someone up the chain is releasing this node already. */
        tp->tr_op = 0;
        return 0;
    default: db_tree_bad_op("db_free_tree", tp->tr_op, "db_free_tree\n");
    }
    return 1;
}

/* The last step of every released node. */
static void tree_free_done(union tree *tp)
{
    tp->tr_op = 0;
    *(unsigned char *)tp = 0;
    ku_free(tp, TREE_LABEL);
}

#define TREE_FREE_VISIT 0 /* the entry step */
#define TREE_FREE_NODE  1 /* operands released: release the node */

void db_free_tree(union tree *tp, struct resource *resp)
{
    if (!tp)
        return;
    tree_ck_resource(resp);
    /* An operator node stays allocated, stamped, until its operands are
     * released, so that meeting it again below fails the magic check. */
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (f.phase == TREE_FREE_NODE) {
            tree_free_done(tp);
            continue;
        }
        RT_CK_TREE(tp);
        tp->magic = RT_TREE_FREED_MAGIC;
        switch (db_tree_op_arity(tp->tr_op)) {
        case DB_TREE_ARITY_BINARY: {
            /* the left operand is checked now, the right one once the
             * left is released */
            union tree *lp = tp->tr_b.tb_left, *rp = tp->tr_b.tb_right;
            tp->tr_b.tb_left = NULL;
            tp->tr_b.tb_right = NULL;
            RT_CK_TREE(lp);
            db_tree_stack_push(&st, tp, NULL, TREE_FREE_NODE, 0);
            db_tree_stack_push(&st, rp, NULL, TREE_FREE_VISIT, 0);
            db_tree_stack_push(&st, lp, NULL, TREE_FREE_VISIT, 0);
            break;
        }
        case DB_TREE_ARITY_UNARY: {
            union tree *lp = tp->tr_b.tb_left;
            tp->tr_b.tb_left = NULL;
            db_tree_stack_push(&st, tp, NULL, TREE_FREE_NODE, 0);
            if (lp && lp->magic == RT_TREE_MAGIC)
                db_tree_stack_push(&st, lp, NULL, TREE_FREE_VISIT, 0);
            break;
        }
        default:
            if (tree_free_leaf(tp))
                tree_free_done(tp);
            break;
        }
    }
    db_tree_stack_free(&st);
}

union tree *db_dup_subtree(const union tree *tp, struct resource *resp)
{
    union tree *root = NULL;
    tree_ck_resource(resp);
    struct db_tree_stack st;
    db_tree_stack_init(&st);
    db_tree_stack_push(&st, tp, &root, 0, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        const union tree *sp = f.tp;
        if (!sp) {
            *f.slot = NULL;
            continue;
        }
        RT_CK_TREE(sp);
        if (db_tree_op_arity(sp->tr_op) == DB_TREE_ARITY_UNKNOWN)
            db_tree_bad_op("db_dup_subtree", sp->tr_op, "db_dup_subtree\n");

        union tree *np = (union tree *)ku_malloc(sizeof(union tree), TREE_LABEL);
        *np = *sp;
        *f.slot = np;
        switch (db_tree_op_arity(sp->tr_op)) {
        case DB_TREE_ARITY_BINARY:
            db_tree_stack_push(&st, sp->tr_b.tb_right, &np->tr_b.tb_right, 0, 0);
            /* fall through */
        case DB_TREE_ARITY_UNARY:
            db_tree_stack_push(&st, sp->tr_b.tb_left, &np->tr_b.tb_left, 0, 0);
            continue;
        default: break;
        }
        switch (sp->tr_op) {
        case OP_REGION:
            if (sp->tr_c.tc_ctsp) {
                KU_CK_MAGIC(sp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
                if (!db_tree_hooks.cts_dup)
                    /* own wording */
                    ku_bomb("db_dup_subtree: no copy for combined tree states\n");
                np->tr_c.tc_ctsp = db_tree_hooks.cts_dup(sp->tr_c.tc_ctsp);
            }
            break;
        case OP_NMG_TESS:
            if (sp->tr_d.td_name)
                np->tr_d.td_name = ku_strdup(sp->tr_d.td_name, "region name");
            break;
        case OP_DB_LEAF:
            np->tr_l.tl_name = ku_strdup(sp->tr_l.tl_name ? sp->tr_l.tl_name : "", "tl_name");
            np->tr_l.tl_mat = sp->tr_l.tl_mat ? kn_mat_dup(sp->tr_l.tl_mat) : NULL;
            break;
        default:
            /* solid and no-op leaves are copied as they are */
            break;
        }
    }
    db_tree_stack_free(&st);
    return root;
}

/* The checks and counts below accept every operator of the table except
 * the tessellated leaf and the release marker. */
static int tree_is_walkable_op(int op)
{
    return db_tree_op_arity(op) != DB_TREE_ARITY_UNKNOWN && op != OP_NMG_TESS;
}

void db_ck_tree(const union tree *tp)
{
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (!tree_is_walkable_op(tp->tr_op))
            db_tree_bad_op("db_ck_tree", tp->tr_op, "db_ck_tree\n");
        switch (tp->tr_op) {
        case OP_SOLID:
            if (tp->tr_a.tu_stp)
                KU_CK_MAGIC(tp->tr_a.tu_stp, RT_SOLTAB_MAGIC, "struct soltab");
            break;
        case OP_REGION:
            KU_CK_MAGIC(tp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
            if (db_tree_hooks.cts_check)
                db_tree_hooks.cts_check(tp->tr_c.tc_ctsp);
            break;
        case OP_DB_LEAF: KU_ASSERT(tp->tr_l.tl_name != NULL); break;
        default: db_tree_stack_push_operands(&st, tp); break;
        }
    }
    db_tree_stack_free(&st);
}

int db_count_subtree_regions(const union tree *tp)
{
    int count = 0;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (!tree_is_walkable_op(tp->tr_op))
            db_tree_bad_op("db_count_subtree_regions", tp->tr_op, "db_count_subtree_regions\n");
        if (tp->tr_op == OP_UNION)
            db_tree_stack_push_operands(&st, tp);
        else
            count++;
    }
    db_tree_stack_free(&st);
    return count;
}

int db_tally_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim,
                             struct resource *resp)
{
    tree_ck_resource(resp);
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        if (cur >= lim)
            ku_bomb("db_tally_subtree_regions: array overflow\n");
        tp = f.tp;
        RT_CK_TREE(tp);
        if (!tree_is_walkable_op(tp->tr_op))
            db_tree_bad_op("db_tally_subtree_regions", tp->tr_op, "db_tally_subtree_regions\n");
        if (tp->tr_op == OP_NOP)
            continue;
        if (tp->tr_op == OP_UNION) {
            db_tree_stack_push_operands(&st, tp);
            continue;
        }
        /* The new node takes over payload and children; the old one stays
         * behind as a no-op for the caller to release. */
        union tree *np = (union tree *)ku_malloc(sizeof(union tree), TREE_LABEL);
        *np = *tp;
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = OP_NOP;
        reg_trees[cur++] = np;
    }
    db_tree_stack_free(&st);
    return cur;
}

/* The walk of db_take_subtree_regions into (*arrp)[cur..lim-1]; with
 * grow set a full array doubles instead of being fatal.  The array is a
 * plain block, so a fatal error may cross this frame. */
static int tree_take_pieces(union tree *tp, union tree ***arrp, int cur, int lim, int grow)
{
    /* A union is stamped when met and released once its operands are
     * done, so that meeting it again fails the magic check. */
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (f.phase == TREE_FREE_NODE) {
            tree_free_done(tp);
            continue;
        }
        RT_CK_TREE(tp);
        if (!tree_is_walkable_op(tp->tr_op))
            db_tree_bad_op("db_take_subtree_regions", tp->tr_op, "db_take_subtree_regions\n");
        if (tp->tr_op == OP_UNION) {
            tp->magic = RT_TREE_FREED_MAGIC;
            db_tree_stack_push_after(&st, tp, TREE_FREE_NODE);
            continue;
        }
        if (tp->tr_op == OP_NOP) {
            tp->magic = RT_TREE_FREED_MAGIC;
            tree_free_done(tp);
            continue;
        }
        if (cur >= lim) {
            if (!grow || lim > INT_MAX / 2)
                ku_bomb("db_take_subtree_regions: array overflow\n");
            lim *= 2;
            *arrp = (union tree **)ku_realloc(*arrp, (size_t)lim * sizeof(union tree *),
                                              "db_take_subtree_regions pieces");
        }
        (*arrp)[cur++] = tp;
    }
    db_tree_stack_free(&st);
    return cur;
}

int db_take_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim,
                            struct resource *resp)
{
    tree_ck_resource(resp);
    return tree_take_pieces(tp, &reg_trees, cur, lim, 0);
}

union tree **db_take_all_subtree_regions(union tree *tp, int *countp, struct resource *resp)
{
    tree_ck_resource(resp);
    int lim = 64;
    union tree **pieces = (union tree **)ku_malloc((size_t)lim * sizeof(union tree *),
                                                   "db_take_subtree_regions pieces");
    *countp = tree_take_pieces(tp, &pieces, 0, lim, 1);
    return pieces;
}

int db_is_tree_all_unions(const union tree *tp)
{
    int all = 1;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (all && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (!tree_is_walkable_op(tp->tr_op))
            db_tree_bad_op("db_is_tree_all_unions", tp->tr_op, "db_is_tree_all_unions\n");
        if (tp->tr_op == OP_UNION)
            db_tree_stack_push_operands(&st, tp);
        else if (db_tree_op_arity(tp->tr_op) != DB_TREE_ARITY_LEAF)
            all = 0;
    }
    db_tree_stack_free(&st);
    return all;
}

union tree *db_find_named_leaf(union tree *tp, const char *name)
{
    union tree *found = NULL;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (!found && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF) {
            if (ku_strcmp(tp->tr_l.tl_name, name) == 0)
                found = tp;
            continue;
        }
        /* A stored tree may hold NOT: its operand is searched too. */
        if (db_tree_op_arity(tp->tr_op) < DB_TREE_ARITY_UNARY)
            db_tree_bad_op("db_find_named_leaf", tp->tr_op, "db_find_named_leaf\n");
        db_tree_stack_push_operands(&st, tp);
    }
    db_tree_stack_free(&st);
    return found;
}

static int tree_is_leaf_op(int op)
{
    return db_tree_op_arity(op) == DB_TREE_ARITY_LEAF;
}

static int tree_is_binary_op(int op)
{
    return db_tree_op_arity(op) == DB_TREE_ARITY_BINARY;
}

/* Replace tp's contents by those of child, whose own node is released. */
static void tree_take_over(union tree *tp, union tree *child)
{
    RT_CK_TREE(child);
    *tp = *child;
    tp->magic = RT_TREE_MAGIC;
    tree_free_node(child);
}

/* Release the leaf operand of binary node tp (the left one when
 * del_left, else the right) and let tp take over the other operand;
 * the two texts are the caller's fatal messages. */
static void tree_del_operand(union tree *tp, struct resource *resp, int del_left,
                             const char *not_binary, const char *not_leaf)
{
    tree_ck_resource(resp);
    RT_CK_TREE(tp);
    if (!tree_is_binary_op(tp->tr_op))
        ku_bomb(not_binary);
    union tree **gone = del_left ? &tp->tr_b.tb_left : &tp->tr_b.tb_right;
    union tree *kept = del_left ? tp->tr_b.tb_right : tp->tr_b.tb_left;
    union tree *leaf = *gone;
    RT_CK_TREE(leaf);
    if (!tree_is_leaf_op(leaf->tr_op))
        ku_bomb(not_leaf);
    *gone = NULL;
    db_free_tree(leaf, resp);
    tree_take_over(tp, kept);
}

void db_tree_del_lhs(union tree *tp, struct resource *resp)
{
    tree_del_operand(tp, resp, 1, "db_tree_del_lhs() called with leaf node as parameter\n",
                     "db_tree_del_lhs() lhs is not a leaf node\n");
}

void db_tree_del_rhs(union tree *tp, struct resource *resp)
{
    tree_del_operand(tp, resp, 0, "db_tree_del_rhs() called with leaf node as parameter\n",
                     "db_tree_del_rhs() rhs is not a leaf node\n");
}

void db_tree_funcleaf(struct db_i *dbip, struct rt_comb_internal *comb, union tree *tp,
                      db_tree_leaf_func leaf, void *u1, void *u2, void *u3, void *u4)
{
    KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!tp)
        return;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF) {
            leaf(dbip, comb, tp, u1, u2, u3, u4);
            continue;
        }
        if (db_tree_op_arity(tp->tr_op) < DB_TREE_ARITY_UNARY)
            db_tree_bad_op("db_tree_funcleaf", tp->tr_op, "db_tree_funcleaf: bad op\n");
        db_tree_stack_push_operands(&st, tp);
    }
    db_tree_stack_free(&st);
}
