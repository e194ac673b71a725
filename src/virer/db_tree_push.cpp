/*
 * db_tree_push.cpp: db_non_union_push, the rewrite that moves unions
 * above intersections and subtractions, drops no-op operands and makes
 * union chains lean left, so that cutting a tree at its unions yields
 * independent pieces and version 4 member lists can express it.
 *
 * Invariant: every rewrite keeps the solid the tree describes (a no-op
 * is the empty set); the root node stays the root.  New nodes carry the
 * region slot of the node they were split from.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/tree.h"
#include "db_tree_stack.h"

/* What a rule asks of the push after rewriting a node. */
#define PUSH_DONE  0 /* the node is final */
#define PUSH_AGAIN 1 /* push the same node once more */

static int push_is_nop(const union tree *tp)
{
    return tp && tp->tr_op == OP_NOP;
}

/* T becomes a no-op leaf, releasing both operands. */
static void push_to_nop(union tree *tp, struct resource *resp)
{
    union tree *l = tp->tr_b.tb_left, *r = tp->tr_b.tb_right;
    tp->tr_b.tb_left = NULL;
    tp->tr_b.tb_right = NULL;
    db_free_tree(l, resp);
    db_free_tree(r, resp);
    tp->tr_op = OP_NOP;
}

/* First rule: T = (B u C) op R with op intersection or subtraction.
 * 1 when T must be pushed again, 0 when done. */
static int push_left_union(union tree *tp, struct resource *resp)
{
    union tree *lp = tp->tr_b.tb_left;
    int bnop = push_is_nop(lp->tr_b.tb_left), cnop = push_is_nop(lp->tr_b.tb_right);

    if (bnop && cnop) {
        push_to_nop(tp, resp);
        return PUSH_DONE;
    }
    if (bnop) {
        db_tree_del_lhs(lp, resp);
        return PUSH_AGAIN;
    }
    if (cnop) {
        db_tree_del_rhs(lp, resp);
        return PUSH_AGAIN;
    }
    /* (B op R') u (C op R) */
    union tree *np = (union tree *)ku_malloc(sizeof(union tree), "union tree");
    *np = *tp;
    int op = tp->tr_op;
    tp->tr_b.tb_right = np;
    np->tr_b.tb_left = lp->tr_b.tb_right;
    tp->tr_op = OP_UNION;
    lp->tr_op = op;
    lp->tr_b.tb_right = db_dup_subtree(np->tr_b.tb_right, resp);
    db_non_union_push(tp->tr_b.tb_left, resp);
    db_non_union_push(tp->tr_b.tb_right, resp);
    return PUSH_DONE;
}

/* Second rule: T = A n (B u C). */
static int push_intersect_right_union(union tree *tp, struct resource *resp)
{
    union tree *rp = tp->tr_b.tb_right;
    int bnop = push_is_nop(rp->tr_b.tb_left), cnop = push_is_nop(rp->tr_b.tb_right);

    if (!bnop && cnop) {
        db_tree_del_rhs(rp, resp);
        return PUSH_AGAIN;
    }
    if (bnop && cnop) {
        push_to_nop(tp, resp);
        return PUSH_DONE;
    }
    if (bnop) {
        db_tree_del_lhs(rp, resp);
        return PUSH_AGAIN;
    }
    /* (A n B) u (A' n C) */
    union tree *ap = tp->tr_b.tb_left;
    union tree *np = db_tree_new_node(OP_INTERSECT);
    np->tr_b.tb_regionp = tp->tr_b.tb_regionp;
    np->tr_b.tb_left = ap;
    np->tr_b.tb_right = rp->tr_b.tb_left;
    tp->tr_op = OP_UNION;
    tp->tr_b.tb_left = np;
    rp->tr_op = OP_INTERSECT;
    rp->tr_b.tb_left = db_dup_subtree(ap, resp);
    db_non_union_push(tp->tr_b.tb_left, resp);
    db_non_union_push(tp->tr_b.tb_right, resp);
    return PUSH_DONE;
}

/* Third rule: T = A - (B u C). */
static int push_subtract_right_union(union tree *tp, struct resource *resp)
{
    union tree *ap = tp->tr_b.tb_left;
    union tree *rp = tp->tr_b.tb_right;
    int bnop = push_is_nop(rp->tr_b.tb_left), cnop = push_is_nop(rp->tr_b.tb_right);

    if (push_is_nop(ap)) {
        push_to_nop(tp, resp);
        return PUSH_DONE;
    }
    if (!bnop && !cnop) {
        /* (A - B) - C */
        union tree *cp = rp->tr_b.tb_right;
        rp->tr_op = OP_SUBTRACT;
        rp->tr_b.tb_right = rp->tr_b.tb_left;
        rp->tr_b.tb_left = ap;
        tp->tr_b.tb_left = rp;
        tp->tr_b.tb_right = cp;
        db_non_union_push(tp->tr_b.tb_left, resp);
        db_non_union_push(tp->tr_b.tb_right, resp);
        return PUSH_DONE;
    }
    if (!bnop) {
        db_tree_del_rhs(rp, resp);
        return PUSH_AGAIN;
    }
    if (!cnop) {
        db_tree_del_lhs(rp, resp);
        return PUSH_AGAIN;
    }
    /* A - (N u N) is A */
    tp->tr_b.tb_right = NULL;
    db_free_tree(rp, resp);
    *tp = *ap;
    tp->magic = RT_TREE_MAGIC;
    ap->magic = RT_TREE_FREED_MAGIC;
    ku_free(ap, "union tree");
    return PUSH_AGAIN;
}

/* L u (P u Q) becomes (L u P) u Q, reusing the right union node; each
 * new left operand is leaned in turn, since P may itself be a union.
 * Leaning one only changes nodes below it, so the pending ones wait on
 * a list instead of the thread's stack. */
static void push_lean_left(union tree *tp)
{
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        while (tp->tr_op == OP_UNION && tp->tr_b.tb_right->tr_op == OP_UNION) {
            union tree *r = tp->tr_b.tb_right;
            tp->tr_b.tb_right = r->tr_b.tb_right;
            r->tr_b.tb_right = r->tr_b.tb_left;
            r->tr_b.tb_left = tp->tr_b.tb_left;
            tp->tr_b.tb_left = r;
            db_tree_stack_push(&st, r, NULL, 0, 0);
        }
    }
    db_tree_stack_free(&st);
}

/* Apply the rules to tp, whose operands are pushed already; a rule that
 * asks for it pushes the whole node again. */
static void push_node(union tree *tp, struct resource *resp)
{
    for (;;) {
        int again = PUSH_DONE;
        union tree *lp = tp->tr_b.tb_left, *rp = tp->tr_b.tb_right;
        if ((tp->tr_op == OP_INTERSECT || tp->tr_op == OP_SUBTRACT) && lp->tr_op == OP_UNION)
            again = push_left_union(tp, resp);
        else if (tp->tr_op == OP_INTERSECT && rp->tr_op == OP_UNION)
            again = push_intersect_right_union(tp, resp);
        else if (tp->tr_op == OP_SUBTRACT && rp->tr_op == OP_UNION)
            again = push_subtract_right_union(tp, resp);
        if (again == PUSH_DONE) {
            push_lean_left(tp);
            return;
        }
        RT_CK_TREE(tp);
        switch (db_tree_op_arity(tp->tr_op)) {
        case DB_TREE_ARITY_LEAF: return;
        case DB_TREE_ARITY_UNARY: db_non_union_push(tp->tr_b.tb_left, resp); return;
        case DB_TREE_ARITY_BINARY:
            db_non_union_push(tp->tr_b.tb_left, resp);
            db_non_union_push(tp->tr_b.tb_right, resp);
            break;
        default: db_tree_bad_op("db_non_union_push", tp->tr_op, "db_non_union_push\n");
        }
    }
}

void db_non_union_push(union tree *tp, struct resource *resp)
{
    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");

    /* Children first, on an explicit stack: a node's frame waits below
     * its operands' and applies the rules once they are done.  The
     * operand of a unary node is pushed on its own; nothing moves
     * across it. */
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (f.phase == 1) {
            push_node(tp, resp);
            continue;
        }
        RT_CK_TREE(tp);
        switch (db_tree_op_arity(tp->tr_op)) {
        case DB_TREE_ARITY_LEAF: break;
        case DB_TREE_ARITY_UNARY: db_tree_stack_push_operands(&st, tp); break;
        case DB_TREE_ARITY_BINARY: db_tree_stack_push_after(&st, tp, 1); break;
        default: db_tree_bad_op("db_non_union_push", tp->tr_op, "db_non_union_push\n");
        }
    }
    db_tree_stack_free(&st);
}
