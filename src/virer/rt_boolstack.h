/*
 * rt_boolstack.h: the explicit node stack that the engine's tree walks
 * keep in a resource (re_boolstack), so that trees of any depth are
 * walked without recursion.
 *
 * Invariant: entries 0 .. depth-1 are live; the stack only grows
 * (128 entries at first, then doubling) and is freed with the resource.
 */
#ifndef VIRER_RT_BOOLSTACK_H
#define VIRER_RT_BOOLSTACK_H

#include "ku/malloc.h"
#include "virer/resource.h"
#include "virer/tree.h"

#define RT_BOOLSTACK_INITIAL 128

/* Room for one more entry above depth. */
static inline void rt_boolstack_reserve(struct resource *resp, int depth)
{
    if (resp->re_boolstack && resp->re_boolstack_len > depth)
        return;
    if (!resp->re_boolstack || resp->re_boolstack_len <= 0) {
        if (resp->re_boolstack)
            ku_free(resp->re_boolstack, "boolstack");
        resp->re_boolstack = (union tree **)ku_malloc(sizeof(union tree *) * RT_BOOLSTACK_INITIAL,
                                                      "initial boolstack");
        resp->re_boolstack_len = RT_BOOLSTACK_INITIAL;
        return;
    }
    resp->re_boolstack_len *= 2;
    resp->re_boolstack = (union tree **)ku_realloc(
        resp->re_boolstack, sizeof(union tree *) * (size_t)resp->re_boolstack_len,
        "extend boolstack");
}

static inline void rt_boolstack_push(struct resource *resp, int *depth, union tree *tp)
{
    rt_boolstack_reserve(resp, *depth);
    resp->re_boolstack[(*depth)++] = tp;
}

/* Push tp's operands, the right one first so that the left is taken
 * next, as db_tree_stack_push_operands does on the database's stack.
 * Gives db_tree_op_arity of tp: a leaf or an unknown operator pushes
 * nothing. */
static inline int rt_boolstack_push_operands(struct resource *resp, int *depth,
                                             const union tree *tp)
{
    int arity = db_tree_op_arity(tp->tr_op);
    if (arity == DB_TREE_ARITY_BINARY)
        rt_boolstack_push(resp, depth, tp->tr_b.tb_right);
    if (arity >= DB_TREE_ARITY_UNARY)
        rt_boolstack_push(resp, depth, tp->tr_b.tb_left);
    return arity;
}

#endif /* VIRER_RT_BOOLSTACK_H */
