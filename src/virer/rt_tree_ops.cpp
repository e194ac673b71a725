/*
 * rt_tree_ops.cpp: rewrites of loaded region trees: cutting out dead
 * solids, removing no-op nodes, marking every node with its region and
 * turning subtraction chains into one subtraction of a union.
 *
 * Invariant: a tree handed in is well formed and owned by the caller;
 * what is cut out is released here (nodes with ku_free, solids by
 * dropping one use), and a reduced tree is a single OP_NOP node.
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "rt_boolstack.h"

/* Release only the node; its contents have been moved elsewhere. */
static void rt_tree_ops_free_node(union tree *tp)
{
    tp->magic = RT_TREE_FREED_MAGIC;
    tp->tr_op = 0;
    ku_free(tp, "union tree");
}

static void rt_tree_ops_kill_leaf(union tree *tp)
{
    struct soltab *stp = tp->tr_a.tu_stp;
    RT_CK_SOLTAB(stp);
    if (stp->st_aradius > 0)
        return;
    if (rt_debug & RT_DEBUG_TREEWALK)
        ku_log("encountered dead solid '%s' stp=%p, tp=%p\n",
               stp->st_dp ? stp->st_dp->d_namep : "(unnamed)", (void *)stp, (void *)tp);
    rt_free_soltab(stp);
    tp->tr_a.tu_stp = NULL;
    tp->tr_op = OP_NOP;
}

void _rt_tree_kill_dead_solid_refs(union tree *tp, struct resource *resp)
{
    int depth = 0;
    rt_boolstack_push(resp, &depth, tp);
    while (depth > 0) {
        tp = resp->re_boolstack[--depth];
        RT_CK_TREE(tp);
        int op = tp->tr_op;
        if (op == OP_SOLID) {
            rt_tree_ops_kill_leaf(tp);
        } else if (rt_boolstack_push_operands(resp, &depth, tp) < DB_TREE_ARITY_UNARY &&
                   op != OP_NOP) {
            ku_log("_rt_tree_kill_dead_solid_refs(%p): unknown op=%x\n", (void *)tp, op);
        }
    }
}

void _rt_tree_region_assign(union tree *tp, struct region *regionp, struct resource *resp)
{
    int depth = 0;
    rt_boolstack_push(resp, &depth, tp);
    while (depth > 0) {
        tp = resp->re_boolstack[--depth];
        RT_CK_TREE(tp);
        int op = tp->tr_op;
        if (op == OP_NOP)
            continue;
        if (op == OP_SOLID) {
            tp->tr_a.tu_regionp = regionp;
        } else if (rt_boolstack_push_operands(resp, &depth, tp) >= DB_TREE_ARITY_UNARY) {
            tp->tr_b.tb_regionp = regionp;
        } else {
            ku_bomb("_rt_tree_region_assign: bad op\n");
        }
    }
}

/* tp takes over the contents of keep; both operand nodes are released. */
static void rt_tree_ops_take_over(union tree *tp, union tree *keep, union tree *other)
{
    union tree *l = tp->tr_b.tb_left;
    union tree *r = tp->tr_b.tb_right;
    (void)other;
    *tp = *keep;
    rt_tree_ops_free_node(l);
    rt_tree_ops_free_node(r);
}

static int rt_tree_ops_become_nop(union tree *tp, struct resource *resp)
{
    db_free_tree(tp->tr_b.tb_left, resp);
    db_free_tree(tp->tr_b.tb_right, resp);
    tp->tr_b.tb_left = tp->tr_b.tb_right = NULL;
    tp->tr_op = OP_NOP;
    return -1;
}

int rt_tree_elim_nops(union tree *tp, struct resource *resp)
{
    for (;;) {
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
        case OP_SOLID: return 0;
        case OP_NOP: return -1;
        case OP_UNION:
        case OP_XOR:
            if (rt_tree_elim_nops(tp->tr_b.tb_left, resp) < 0) {
                rt_tree_ops_take_over(tp, tp->tr_b.tb_right, tp->tr_b.tb_left);
                continue;
            }
            if (rt_tree_elim_nops(tp->tr_b.tb_right, resp) < 0) {
                rt_tree_ops_take_over(tp, tp->tr_b.tb_left, tp->tr_b.tb_right);
                continue;
            }
            return 0;
        case OP_INTERSECT:
            if (rt_tree_elim_nops(tp->tr_b.tb_left, resp) < 0 ||
                rt_tree_elim_nops(tp->tr_b.tb_right, resp) < 0)
                return rt_tree_ops_become_nop(tp, resp);
            return 0;
        case OP_SUBTRACT:
            if (rt_tree_elim_nops(tp->tr_b.tb_left, resp) < 0)
                return rt_tree_ops_become_nop(tp, resp);
            if (rt_tree_elim_nops(tp->tr_b.tb_right, resp) < 0) {
                rt_tree_ops_take_over(tp, tp->tr_b.tb_left, tp->tr_b.tb_right);
                continue;
            }
            return 0;
        case OP_NOT:
        case OP_GUARD:
        case OP_XNOP:
            if (rt_tree_elim_nops(tp->tr_b.tb_left, resp) >= 0)
                return 0;
            rt_tree_ops_free_node(tp->tr_b.tb_left);
            tp->tr_b.tb_left = NULL;
            tp->tr_op = OP_NOP;
            return -1;
        default: ku_log("rt_tree_elim_nops(%p): unknown op=%x\n", (void *)tp, tp->tr_op); return -1;
        }
    }
}

/* (A - B) - C becomes A - (B u C), the inner node turned into the union;
 * repeated while the left operand is a subtraction. */
static void rt_tree_ops_fold_subtractions(union tree *tp)
{
    while (tp->tr_b.tb_left->tr_op == OP_SUBTRACT) {
        union tree *in = tp->tr_b.tb_left;
        RT_CK_TREE(in);
        union tree *a = in->tr_b.tb_left;
        union tree *b = in->tr_b.tb_right;
        union tree *c = tp->tr_b.tb_right;
        in->tr_op = OP_UNION;
        in->tr_b.tb_left = b;
        in->tr_b.tb_right = c;
        tp->tr_b.tb_left = a;
        tp->tr_b.tb_right = in;
    }
}

void rt_optim_tree(union tree *tp, struct resource *resp)
{
    int depth = 0;
    rt_boolstack_push(resp, &depth, tp);
    while (depth > 0) {
        tp = resp->re_boolstack[--depth];
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
        case OP_SOLID:
        case OP_NOP: break;
        case OP_SUBTRACT:
            rt_tree_ops_fold_subtractions(tp);
            /* FALLTHROUGH */
        case OP_UNION:
        case OP_INTERSECT:
        case OP_XOR: rt_boolstack_push_operands(resp, &depth, tp); break;
        default: ku_log("rt_optim_tree: bad op x%x\n", tp->tr_op); break;
        }
    }
}
