/*
 * virer/tree.h: the boolean tree node shared by combinations, walked
 * regions and loaded ray-trace trees, its operator codes, and the tree
 * utilities: copy, release, checks, counting, leaf search, collapse,
 * the brace-delimited text form, the non-union push and the version 4
 * member-list conversion.
 *
 * Invariant: a live node carries RT_TREE_MAGIC; whoever holds a root owns
 * every node and payload below it, except prepared solids (only a use is
 * dropped) and the region slots tb_region / sol_region (never released
 * here).  A node is 32 bytes and allocated on its own.
 */
#ifndef VIRER_TREE_H
#define VIRER_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct combined_tree_state;
struct db_i;
struct ku_vls;
struct nmgregion;
struct region;
struct resource;
struct rt_comb_internal;
struct soltab;

/* Operator codes (tr_op). */
#define OP_SOLID     1 /* leaf: prepared solid */
#define OP_UNION     2
#define OP_INTERSECT 3
#define OP_SUBTRACT  4
#define OP_XOR       5
#define OP_REGION    6  /* leaf: combined_tree_state */
#define OP_NOP       7  /* leaf contributing nothing */
#define OP_NOT       8  /* unary */
#define OP_GUARD     9  /* unary */
#define OP_XNOP      10 /* unary */
#define OP_NMG_TESS  11 /* leaf: name and non-manifold region */
#define OP_DB_LEAF   12 /* leaf: matrix and object name */
#define OP_FREE      13 /* marker: a node already being released */

/* Operand counts of the operators, as db_tree_op_arity gives them. */
#define DB_TREE_ARITY_UNKNOWN -1 /* OP_FREE and codes outside the table */
#define DB_TREE_ARITY_LEAF    0  /* solid, region, no-op, tessellated, database */
#define DB_TREE_ARITY_UNARY   1  /* not, guard, xnop: tb_left only */
#define DB_TREE_ARITY_BINARY  2  /* union, intersection, subtraction, exclusive or */

/* The one place that says how many operands each operator has; every
 * routine that descends a tree asks it instead of listing operators. */
static inline int db_tree_op_arity(int op)
{
    switch (op) {
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: return DB_TREE_ARITY_BINARY;
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP: return DB_TREE_ARITY_UNARY;
    case OP_SOLID:
    case OP_REGION:
    case OP_NOP:
    case OP_NMG_TESS:
    case OP_DB_LEAF: return DB_TREE_ARITY_LEAF;
    default: return DB_TREE_ARITY_UNKNOWN;
    }
}

/* Written over the magic of a node being released, so that meeting it
 * again during the same release fails every check. */
#define RT_TREE_FREED_MAGIC 0xFFFFFFFDU

union tree {
    struct {
        uint32_t magic; /* RT_TREE_MAGIC */
        int32_t tr_op;
    };
    struct tree_node { /* binary and unary operators */
        uint32_t magic;
        int32_t tb_op;
        struct region *tb_regionp;
        union tree *tb_left;  /* the only operand of a unary operator */
        union tree *tb_right; /* null for unary operators */
        /* Solid bits [tb_bitlo, tb_bitend) cover every solid below; set by
         * the ray engine's preparation on large subtrees free of OP_NOT,
         * so that one whose solids are all absent from a partition is
         * false without a walk.  tb_bitend <= tb_bitlo (zero-filled): none. */
        int32_t tb_bitlo;
        int32_t tb_bitend;
    } tr_b;
    struct tree_leaf { /* OP_SOLID */
        uint32_t magic;
        int32_t tu_op;
        struct region *tu_regionp;
        struct soltab *tu_stp;
    } tr_a;
    struct tree_cts { /* OP_REGION */
        uint32_t magic;
        int32_t tc_op;
        struct region *tc_pad;
        struct combined_tree_state *tc_ctsp;
    } tr_c;
    struct tree_nmgregion { /* OP_NMG_TESS */
        uint32_t magic;
        int32_t td_op;
        const char *td_name;    /* owned, label "region name" */
        struct nmgregion *td_r; /* owned, released with nmg_kr */
    } tr_d;
    struct tree_db_leaf { /* OP_DB_LEAF */
        uint32_t magic;
        int32_t tl_op;
        matp_t tl_mat; /* owned; null is the identity */
        char *tl_name; /* owned */
    } tr_l;
};

#define RT_CK_TREE(_p) KU_CK_MAGIC(_p, RT_TREE_MAGIC, "union tree")

/* One member of a flat member list: a database leaf (or a whole subtree
 * while building) and its relation OP_UNION, OP_INTERSECT or OP_SUBTRACT. */
struct rt_tree_array {
    union tree *rta_tree;
    int rta_op;
};

/*
 * Payloads owned by other layers.  The record is statically initialised
 * where it is defined (db_tree.cpp) with everything the database layer
 * itself provides: the combined-tree-state operations of the walk.  A
 * later subsystem installs its own slots by plain assignment from its
 * own initialisation entry point, before it puts its payloads into any
 * tree: the ray engine's tree loader the solid release and name, the
 * non-manifold code the region kill.  Slots are never reset.  Until a
 * layer installs its hook, meeting its payload in a tree is a broken
 * invariant (fatal).
 */
struct db_tree_payload_hooks {
    void (*soltab_release)(struct soltab *stp);            /* drops one use */
    int (*nmg_kill_region)(struct nmgregion *r);           /* nmg_kr */
    void (*cts_release)(struct combined_tree_state *ctsp); /* frees the record too */
    struct combined_tree_state *(*cts_dup)(const struct combined_tree_state *ctsp);
    void (*cts_check)(const struct combined_tree_state *ctsp);
    char *(*cts_path_string)(const struct combined_tree_state *ctsp); /* ku_free'd */
    const char *(*soltab_name)(const struct soltab *stp);
};
extern struct db_tree_payload_hooks db_tree_hooks;

/* A new node: zero-filled, magic stamped, operator op. */
union tree *db_tree_new_node(int op);
/* A new database leaf owning a copy of name and of mat (null: none). */
union tree *db_tree_new_leaf(const char *name, const fastf_t *mat);

/* Release a tree and everything it owns; null does nothing.  resp null is
 * rt_uniresource (only checked). */
KORVID_EXPORT void db_free_tree(union tree *tp, struct resource *resp);

/* Deep copy (prepared solids are shared, not used); null gives null. */
union tree *db_dup_subtree(const union tree *tp, struct resource *resp);

/* Verify the magic of every node and payload (fatal on a mismatch). */
void db_ck_tree(const union tree *tp);

/* Pieces the tree falls into when cut at its unions. */
int db_count_subtree_regions(const union tree *tp);

/* Move the pieces into reg_trees[cur..lim-1]; the old tree becomes unions
 * over no-ops for the caller to release.  Returns the next index. */
int db_tally_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim,
                             struct resource *resp);

/* The same pieces in the same order, taken over instead of copied: the
 * unions and no-ops above them are released, so tp is gone on return.
 * No node of tp may be reached twice (the walk's trees never share). */
int db_take_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim,
                            struct resource *resp);

/* db_take_subtree_regions into an array of its own, grown as pieces come
 * (counting them first was a second walk of a million nodes): the array
 * (release with ku_free), *countp pieces in it. */
union tree **db_take_all_subtree_regions(union tree *tp, int *countp, struct resource *resp);

/* 1 when the tree holds only unions over leaves, else 0. */
int db_is_tree_all_unions(const union tree *tp);

/* First database leaf named name, left to right, or null. */
union tree *db_find_named_leaf(union tree *tp, const char *name);

/* Collapse a binary node onto its right (del_lhs) or left (del_rhs)
 * operand; the removed operand must be a leaf. */
void db_tree_del_lhs(union tree *tp, struct resource *resp);
void db_tree_del_rhs(union tree *tp, struct resource *resp);

/* Call leaf(dbip, comb, leaf, u1..u4) for each database leaf, left to right. */
typedef void (*db_tree_leaf_func)(struct db_i *dbip, struct rt_comb_internal *comb,
                                  union tree *leaf, void *u1, void *u2, void *u3, void *u4);
void db_tree_funcleaf(struct db_i *dbip, struct rt_comb_internal *comb, union tree *tp,
                      db_tree_leaf_func leaf, void *u1, void *u2, void *u3, void *u4);

/* Leaves of the tree: solids, regions and database leaves; null counts 0. */
KORVID_EXPORT size_t db_tree_nleaves(const union tree *tp);

/* Append the text form of tp to vls; number of database leaves written. */
int db_tree_list(struct ku_vls *vls, const union tree *tp);

/* Parse a text form; null (with a message in msg) when it is malformed. */
union tree *db_tree_parse(struct ku_vls *msg, const char *str, struct resource *resp);

/* '+', '-', 'u' or 0: the operator class of an operator element. */
int db_tree_op_char(const char *str);

/* Rewrite tp in place so that unions sit above intersections and
 * subtractions and union chains lean left; no-ops are dropped. */
KORVID_EXPORT void db_non_union_push(union tree *tp, struct resource *resp);

/* Results of the version 4 form checks. */
#define DB_TREE_V4_FORM     0
#define DB_TREE_NOT_V4_FORM (-1)

/* Version 4 form: 0 when the tree is unions of left-leaning chains of
 * intersections and subtractions whose right operands are leaves. */
int db_ck_left_heavy_tree(const union tree *tp, int no_unions);
KORVID_EXPORT int db_ck_v4velt_tree(const union tree *tp);

/* Fill rt_tree_array entries from tp (the root gets op OP_UNION); with
 * freeflag the operator nodes are released.  Returns the next position. */
KORVID_EXPORT struct rt_tree_array *db_flatten_tree(struct rt_tree_array *rt_tree_array,
                                                    union tree *tp, int op, int freeflag,
                                                    struct resource *resp);

/* Chain entries left to right into ((t1 op2 t2) op3 t3)...; null for none. */
union tree *db_mkbool_tree(struct rt_tree_array *rt_tree_array, size_t howfar,
                           struct resource *resp);

/* The version 4 evaluation: unions separate groups that are chained first. */
union tree *db_mkvelt_tree(struct rt_tree_array *rt_tree_array, size_t howfar,
                           struct resource *resp);

/* Engine tree printers: a one-line text (ku_free it) and an appended form. */
char *rt_pr_tree_str(const union tree *tp);
void rt_pr_tree_vls(struct ku_vls *vls, const union tree *tp);

KORVID_END_C

#endif /* VIRER_TREE_H */
