/*
 * rt_tree_ops.cpp: rewrites of loaded region trees: cutting out dead
 * solids, removing no-op nodes, marking every node with its region and
 * turning subtraction chains into one subtraction of a union, then
 * balancing long union chains and marking large subtrees with the range
 * of solid bits below them so the evaluation can skip absent ones.
 *
 * Invariant: a tree handed in is well formed and owned by the caller;
 * what is cut out is released here (nodes with ku_free, solids by
 * dropping one use), and a reduced tree is a single OP_NOP node.  A
 * marked range covers every solid of its subtree, and only subtrees
 * without OP_NOT (false when none of their solids is present) are marked.
 */
#include <stdlib.h>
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

/* Union chains with at least this many operands are rebuilt balanced;
 * subtrees with at least this many leaves get a bit range. */
#define RT_TREE_OPS_BALANCE_MIN 16
#define RT_TREE_OPS_RANGE_MIN   8

/* A growable array of node pointers (prep only; freed before returning). */
struct rt_tree_ops_vec {
    union tree **v;
    size_t n, cap;
};

static void rt_tree_ops_vec_push(struct rt_tree_ops_vec *a, union tree *tp)
{
    if (a->n == a->cap) {
        a->cap = a->cap ? a->cap * 2 : 64;
        a->v = (union tree **)ku_realloc(a->v, a->cap * sizeof(union tree *), "union operands");
    }
    a->v[a->n++] = tp;
}

/* Lowest solid bit below tp, or INT32_MAX when none. */
static int32_t rt_tree_ops_min_bit(const union tree *tp)
{
    switch (tp->tr_op) {
    case OP_SOLID: return (int32_t)tp->tr_a.tu_stp->st_bit;
    case OP_NOP: return INT32_MAX;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: {
        int32_t l = rt_tree_ops_min_bit(tp->tr_b.tb_left);
        int32_t r = rt_tree_ops_min_bit(tp->tr_b.tb_right);
        return l < r ? l : r;
    }
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP: return tp->tr_b.tb_left ? rt_tree_ops_min_bit(tp->tr_b.tb_left) : INT32_MAX;
    default: return INT32_MAX;
    }
}

/* An operand and its sort key. */
struct rt_tree_ops_operand {
    union tree *tp;
    int32_t key;
};

static int rt_tree_ops_by_key(const void *a, const void *b)
{
    int32_t x = ((const struct rt_tree_ops_operand *)a)->key;
    int32_t y = ((const struct rt_tree_ops_operand *)b)->key;
    return x < y ? -1 : x > y;
}

/* A balanced union over ops[lo, hi) made of the nodes from *next on. */
static union tree *rt_tree_ops_build_union(const struct rt_tree_ops_operand *ops, size_t lo,
                                           size_t hi, union tree **nodes, size_t *next)
{
    if (hi - lo == 1)
        return ops[lo].tp;
    union tree *np = nodes[(*next)++];
    size_t mid = lo + (hi - lo) / 2;
    np->tr_op = OP_UNION;
    np->tr_b.tb_left = rt_tree_ops_build_union(ops, lo, mid, nodes, next);
    np->tr_b.tb_right = rt_tree_ops_build_union(ops, mid, hi, nodes, next);
    return np;
}

static void rt_tree_ops_balance_all(union tree *tp);

/* The union cluster rooted at root (nodes joined by OP_UNION): operands
 * balanced first, then, when many, sorted by lowest bit and rebuilt
 * balanced on the same nodes, root staying on top. */
static void rt_tree_ops_balance_cluster(union tree *root)
{
    struct rt_tree_ops_vec ops = { NULL, 0, 0 }, nodes = { NULL, 0, 0 }, todo = { NULL, 0, 0 };
    rt_tree_ops_vec_push(&todo, root);
    while (todo.n > 0) {
        union tree *tp = todo.v[--todo.n];
        RT_CK_TREE(tp);
        if (tp->tr_op != OP_UNION) {
            rt_tree_ops_balance_all(tp);
            rt_tree_ops_vec_push(&ops, tp);
            continue;
        }
        rt_tree_ops_vec_push(&nodes, tp);
        rt_tree_ops_vec_push(&todo, tp->tr_b.tb_right);
        rt_tree_ops_vec_push(&todo, tp->tr_b.tb_left);
    }
    if (ops.n >= RT_TREE_OPS_BALANCE_MIN) {
        /* Union is commutative and associative, and no operand inside a
         * union can report the top-level exclusive-or failure: the
         * evaluation's answer does not depend on this shape. */
        struct rt_tree_ops_operand *keyed =
            (struct rt_tree_ops_operand *)ku_malloc(ops.n * sizeof(*keyed), "union operands");
        for (size_t i = 0; i < ops.n; i++) {
            keyed[i].tp = ops.v[i];
            keyed[i].key = rt_tree_ops_min_bit(ops.v[i]);
        }
        qsort(keyed, ops.n, sizeof(*keyed), rt_tree_ops_by_key);
        size_t next = 0;
        rt_tree_ops_build_union(keyed, 0, ops.n, nodes.v, &next);
        ku_free(keyed, "union operands");
    }
    ku_free(ops.v, "union operands");
    ku_free(nodes.v, "union operands");
    ku_free(todo.v, "union operands");
}

static void rt_tree_ops_balance_all(union tree *tp)
{
    switch (tp->tr_op) {
    case OP_SOLID:
    case OP_NOP: return;
    case OP_UNION: rt_tree_ops_balance_cluster(tp); return;
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR:
        rt_tree_ops_balance_all(tp->tr_b.tb_left);
        rt_tree_ops_balance_all(tp->tr_b.tb_right);
        return;
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        if (tp->tr_b.tb_left)
            rt_tree_ops_balance_all(tp->tr_b.tb_left);
        return;
    default: return;
    }
}

struct rt_tree_ops_sum {
    int32_t lo, end; /* solid bits below: [lo, end), empty when end <= lo */
    size_t leaves;
    int has_not;
};

/* Set every binary node's bit range below tp (none on small subtrees
 * and on those holding OP_NOT); the summary of tp. */
static struct rt_tree_ops_sum rt_tree_ops_mark(union tree *tp)
{
    struct rt_tree_ops_sum s = { INT32_MAX, INT32_MIN, 0, 0 };
    switch (tp->tr_op) {
    case OP_SOLID:
        s.lo = (int32_t)tp->tr_a.tu_stp->st_bit;
        s.end = s.lo + 1;
        s.leaves = 1;
        return s;
    case OP_NOP: return s;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: {
        struct rt_tree_ops_sum l = rt_tree_ops_mark(tp->tr_b.tb_left);
        struct rt_tree_ops_sum r = rt_tree_ops_mark(tp->tr_b.tb_right);
        s.lo = l.lo < r.lo ? l.lo : r.lo;
        s.end = l.end > r.end ? l.end : r.end;
        s.leaves = l.leaves + r.leaves;
        s.has_not = l.has_not || r.has_not;
        break;
    }
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        /* A stored NOT (or a marker) is true over absent solids: never
         * skipped, nor anything above it. */
        if (tp->tr_b.tb_left)
            s = rt_tree_ops_mark(tp->tr_b.tb_left);
        s.has_not = 1;
        break;
    default:
        /* Not an engine node: nothing above it is skipped. */
        s.has_not = 1;
        return s;
    }
    if (!s.has_not && s.leaves >= RT_TREE_OPS_RANGE_MIN && s.end > s.lo) {
        tp->tr_b.tb_bitlo = s.lo;
        tp->tr_b.tb_bitend = s.end;
    } else {
        tp->tr_b.tb_bitlo = 0;
        tp->tr_b.tb_bitend = 0;
    }
    return s;
}

void rt_optim_tree(union tree *tp, struct resource *resp)
{
    union tree *top = tp;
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
    rt_tree_ops_balance_all(top);
    rt_tree_ops_mark(top);
}
