/*
 * db_tree.cpp: the boolean tree utilities: node making, release, deep
 * copy, checks, counting and tallying of union pieces, leaf search,
 * collapsing a node onto one child and visiting database leaves.
 *
 * Invariant: every routine checks each node's magic before reading it;
 * a release stamps RT_TREE_FREED_MAGIC on a node before descending, so a
 * node reached twice in one release is caught instead of freed twice.
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "kn/mat.h"
#include "virer/tree.h"
#include "virer/comb.h"

struct db_tree_payload_hooks db_tree_hooks;

#define TREE_LABEL "union tree"

static void
tree_ck_resource(const struct resource *resp)
{
    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
}

static __attribute__((noreturn)) void
tree_bad_op(const char *func, int op, const char *fatal)
{
    ku_log("%s: bad op %d\n", func, op);
    ku_bomb(fatal);
}

union tree *
db_tree_new_node(int op)
{
    union tree *tp = (union tree *)ku_calloc(1, sizeof(union tree), TREE_LABEL);
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

union tree *
db_tree_new_leaf(const char *name, const fastf_t *mat)
{
    union tree *tp = db_tree_new_node(OP_DB_LEAF);
    tp->tr_l.tl_name = ku_strdup(name ? name : "", "tl_name");
    if (mat)
        tp->tr_l.tl_mat = kn_mat_dup(mat);
    return tp;
}

/* Release only the node itself; its payload has been handed on. */
static void
tree_free_node(union tree *tp)
{
    tp->magic = RT_TREE_FREED_MAGIC;
    tp->tr_op = 0;
    ku_free(tp, TREE_LABEL);
}

void
db_free_tree(union tree *tp, struct resource *resp)
{
    if (!tp)
        return;
    tree_ck_resource(resp);
    RT_CK_TREE(tp);
    tp->magic = RT_TREE_FREED_MAGIC;

    switch (tp->tr_op) {
    case OP_NOP:
        break;
    case OP_SOLID:
        if (tp->tr_a.tu_stp) {
            struct soltab *stp = tp->tr_a.tu_stp;
            KU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            tp->tr_a.tu_stp = NULL;
            if (!db_tree_hooks.soltab_release)
                ku_bomb("db_free_tree: no release for prepared solids\n");
            db_tree_hooks.soltab_release(stp);
        }
        break;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: {
        union tree *fp = tp->tr_b.tb_left;
        tp->tr_b.tb_left = NULL;
        RT_CK_TREE(fp);
        db_free_tree(fp, resp);
        fp = tp->tr_b.tb_right;
        tp->tr_b.tb_right = NULL;
        RT_CK_TREE(fp);
        db_free_tree(fp, resp);
        break;
    }
    case OP_REGION:
        if (tp->tr_c.tc_ctsp) {
            struct combined_tree_state *ctsp = tp->tr_c.tc_ctsp;
            KU_CK_MAGIC(ctsp, RT_CTS_MAGIC, "combined_tree_state");
            tp->tr_c.tc_ctsp = NULL;
            if (!db_tree_hooks.cts_release)
                ku_bomb("db_free_tree: no release for combined tree states\n");
            db_tree_hooks.cts_release(ctsp);
        }
        break;
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        if (tp->tr_b.tb_left && tp->tr_b.tb_left->magic == RT_TREE_MAGIC)
            db_free_tree(tp->tr_b.tb_left, resp);
        tp->tr_b.tb_left = NULL;
        break;
    case OP_NMG_TESS:
        if (tp->tr_d.td_name) {
            ku_free((void *)tp->tr_d.td_name, "region name");
            tp->tr_d.td_name = NULL;
        }
        if (tp->tr_d.td_r && *(const uint32_t *)tp->tr_d.td_r == NMG_REGION_MAGIC) {
            struct nmgregion *r = tp->tr_d.td_r;
            tp->tr_d.td_r = NULL;
            if (!db_tree_hooks.nmg_kill_region)
                ku_bomb("db_free_tree: no release for tessellated regions\n");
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
        return;
    default:
        tree_bad_op("db_free_tree", tp->tr_op, "db_free_tree\n");
    }
    tp->tr_op = 0;
    *(unsigned char *)tp = 0;
    ku_free(tp, TREE_LABEL);
}

union tree *
db_dup_subtree(const union tree *tp, struct resource *resp)
{
    if (!tp)
        return NULL;
    tree_ck_resource(resp);
    RT_CK_TREE(tp);
    if (tp->tr_op < OP_SOLID || tp->tr_op > OP_DB_LEAF)
        tree_bad_op("db_dup_subtree", tp->tr_op, "db_dup_subtree\n");

    union tree *np = (union tree *)ku_malloc(sizeof(union tree), TREE_LABEL);
    *np = *tp;
    switch (tp->tr_op) {
    case OP_SOLID:
    case OP_NOP:
        break;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR:
        np->tr_b.tb_left = db_dup_subtree(tp->tr_b.tb_left, resp);
        np->tr_b.tb_right = db_dup_subtree(tp->tr_b.tb_right, resp);
        break;
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        np->tr_b.tb_left = db_dup_subtree(tp->tr_b.tb_left, resp);
        break;
    case OP_REGION:
        if (tp->tr_c.tc_ctsp) {
            KU_CK_MAGIC(tp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
            if (!db_tree_hooks.cts_dup)
                ku_bomb("db_dup_subtree: no copy for combined tree states\n");
            np->tr_c.tc_ctsp = db_tree_hooks.cts_dup(tp->tr_c.tc_ctsp);
        }
        break;
    case OP_NMG_TESS:
        if (tp->tr_d.td_name)
            np->tr_d.td_name = ku_strdup(tp->tr_d.td_name, "region name");
        break;
    case OP_DB_LEAF:
        np->tr_l.tl_name = ku_strdup(tp->tr_l.tl_name ? tp->tr_l.tl_name : "", "tl_name");
        np->tr_l.tl_mat = tp->tr_l.tl_mat ? kn_mat_dup(tp->tr_l.tl_mat) : NULL;
        break;
    }
    return np;
}

void
db_ck_tree(const union tree *tp)
{
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_NOP:
        break;
    case OP_SOLID:
        if (tp->tr_a.tu_stp)
            KU_CK_MAGIC(tp->tr_a.tu_stp, RT_SOLTAB_MAGIC, "struct soltab");
        break;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR:
        db_ck_tree(tp->tr_b.tb_left);
        db_ck_tree(tp->tr_b.tb_right);
        break;
    case OP_REGION:
        KU_CK_MAGIC(tp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
        if (db_tree_hooks.cts_check)
            db_tree_hooks.cts_check(tp->tr_c.tc_ctsp);
        break;
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        db_ck_tree(tp->tr_b.tb_left);
        break;
    case OP_DB_LEAF:
        KU_ASSERT(tp->tr_l.tl_name != NULL);
        break;
    default:
        tree_bad_op("db_ck_tree", tp->tr_op, "db_ck_tree\n");
    }
}

int
db_count_subtree_regions(const union tree *tp)
{
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_UNION:
        return db_count_subtree_regions(tp->tr_b.tb_left) +
               db_count_subtree_regions(tp->tr_b.tb_right);
    case OP_SOLID: case OP_INTERSECT: case OP_SUBTRACT: case OP_XOR: case OP_REGION:
    case OP_NOP: case OP_NOT: case OP_GUARD: case OP_XNOP: case OP_DB_LEAF:
        return 1;
    default:
        tree_bad_op("db_count_subtree_regions", tp->tr_op, "db_count_subtree_regions\n");
    }
}

int
db_tally_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim,
                         struct resource *resp)
{
    tree_ck_resource(resp);
    if (cur >= lim)
        ku_bomb("db_tally_subtree_regions: array overflow\n");
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_NOP:
        return cur;
    case OP_UNION:
        cur = db_tally_subtree_regions(tp->tr_b.tb_left, reg_trees, cur, lim, resp);
        return db_tally_subtree_regions(tp->tr_b.tb_right, reg_trees, cur, lim, resp);
    case OP_SOLID: case OP_INTERSECT: case OP_SUBTRACT: case OP_XOR: case OP_REGION:
    case OP_NOT: case OP_GUARD: case OP_XNOP: case OP_DB_LEAF: {
        /* The new node takes over payload and children; the old one stays
         * behind as a no-op for the caller to release. */
        union tree *np = (union tree *)ku_malloc(sizeof(union tree), TREE_LABEL);
        *np = *tp;
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = OP_NOP;
        reg_trees[cur] = np;
        return cur + 1;
    }
    default:
        tree_bad_op("db_tally_subtree_regions", tp->tr_op, "db_tally_subtree_regions\n");
    }
}

int
db_is_tree_all_unions(const union tree *tp)
{
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_SOLID: case OP_REGION: case OP_NOP: case OP_DB_LEAF:
        return 1;
    case OP_UNION:
        if (!db_is_tree_all_unions(tp->tr_b.tb_left))
            return 0;
        return db_is_tree_all_unions(tp->tr_b.tb_right);
    case OP_INTERSECT: case OP_SUBTRACT: case OP_XOR:
    case OP_NOT: case OP_GUARD: case OP_XNOP:
        return 0;
    default:
        tree_bad_op("db_is_tree_all_unions", tp->tr_op, "db_is_tree_all_unions\n");
    }
}

union tree *
db_find_named_leaf(union tree *tp, const char *name)
{
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_UNION: case OP_INTERSECT: case OP_SUBTRACT: case OP_XOR: {
        union tree *ret = db_find_named_leaf(tp->tr_b.tb_left, name);
        if (ret)
            return ret;
        return db_find_named_leaf(tp->tr_b.tb_right, name);
    }
    case OP_NOT: case OP_GUARD: case OP_XNOP:
        return db_find_named_leaf(tp->tr_b.tb_left, name);
    case OP_DB_LEAF:
        return ku_strcmp(tp->tr_l.tl_name, name) == 0 ? tp : NULL;
    default:
        tree_bad_op("db_find_named_leaf", tp->tr_op, "db_find_named_leaf\n");
    }
}

static int
tree_is_leaf_op(int op)
{
    return op == OP_SOLID || op == OP_REGION || op == OP_NOP || op == OP_NMG_TESS ||
           op == OP_DB_LEAF;
}

static int
tree_is_binary_op(int op)
{
    return op >= OP_UNION && op <= OP_XOR;
}

/* Replace tp's contents by those of child, whose own node is released. */
static void
tree_take_over(union tree *tp, union tree *child)
{
    RT_CK_TREE(child);
    *tp = *child;
    tp->magic = RT_TREE_MAGIC;
    tree_free_node(child);
}

void
db_tree_del_lhs(union tree *tp, struct resource *resp)
{
    tree_ck_resource(resp);
    RT_CK_TREE(tp);
    if (!tree_is_binary_op(tp->tr_op))
        ku_bomb("db_tree_del_lhs() called with leaf node as parameter\n");
    RT_CK_TREE(tp->tr_b.tb_left);
    if (!tree_is_leaf_op(tp->tr_b.tb_left->tr_op))
        ku_bomb("db_tree_del_lhs() lhs is not a leaf node\n");
    union tree *left = tp->tr_b.tb_left;
    union tree *right = tp->tr_b.tb_right;
    tp->tr_b.tb_left = NULL;
    db_free_tree(left, resp);
    tree_take_over(tp, right);
}

void
db_tree_del_rhs(union tree *tp, struct resource *resp)
{
    tree_ck_resource(resp);
    RT_CK_TREE(tp);
    if (!tree_is_binary_op(tp->tr_op))
        ku_bomb("db_tree_del_rhs() called with leaf node as parameter\n");
    RT_CK_TREE(tp->tr_b.tb_right);
    if (!tree_is_leaf_op(tp->tr_b.tb_right->tr_op))
        ku_bomb("db_tree_del_rhs() rhs is not a leaf node\n");
    union tree *left = tp->tr_b.tb_left;
    union tree *right = tp->tr_b.tb_right;
    tp->tr_b.tb_right = NULL;
    db_free_tree(right, resp);
    tree_take_over(tp, left);
}

void
db_tree_funcleaf(struct db_i *dbip, struct rt_comb_internal *comb, union tree *tp,
                 db_tree_leaf_func leaf, void *u1, void *u2, void *u3, void *u4)
{
    KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!tp)
        return;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_DB_LEAF:
        leaf(dbip, comb, tp, u1, u2, u3, u4);
        break;
    case OP_UNION: case OP_INTERSECT: case OP_SUBTRACT: case OP_XOR:
        db_tree_funcleaf(dbip, comb, tp->tr_b.tb_left, leaf, u1, u2, u3, u4);
        db_tree_funcleaf(dbip, comb, tp->tr_b.tb_right, leaf, u1, u2, u3, u4);
        break;
    case OP_NOT: case OP_GUARD: case OP_XNOP:
        db_tree_funcleaf(dbip, comb, tp->tr_b.tb_left, leaf, u1, u2, u3, u4);
        break;
    default:
        tree_bad_op("db_tree_funcleaf", tp->tr_op, "db_tree_funcleaf: bad op\n");
    }
}
