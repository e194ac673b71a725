/*
 * tree_print.cpp: one-line renderings of boolean trees for trace output,
 * describe text and messages: rt_pr_tree_str (a new string, compact) and
 * rt_pr_tree_vls (appended, every operand parenthesised).
 *
 * Invariant: printing never changes the tree and descends on an explicit
 * stack (trees from files can be a million levels deep); payloads owned
 * by other layers are named through the hooks of those layers.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them).
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/tree.h"
#include "db_tree_stack.h"

#define PR_TREE_LABEL "rt_pr_tree_str: return string"

static const char *pr_solid_name(const union tree *tp)
{
    KU_CK_MAGIC(tp->tr_a.tu_stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!db_tree_hooks.soltab_name)
        return "(solid)";
    return db_tree_hooks.soltab_name(tp->tr_a.tu_stp);
}

static char *pr_region_path(const union tree *tp)
{
    KU_CK_MAGIC(tp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
    if (!db_tree_hooks.cts_path_string)
        return ku_strdup("(region)", PR_TREE_LABEL);
    return db_tree_hooks.cts_path_string(tp->tr_c.tc_ctsp);
}

/* Steps of a node in the printers' visits. */
#define PR_STEP_ENTER 0 /* first visit: the stack's entry step */
#define PR_STEP_MID   1 /* left operand written, right next */
#define PR_STEP_END   2 /* all operands written */

/* The compact text of a leaf, or null for an operator. */
static char *pr_leaf_text(const union tree *tp)
{
    if (!tp)
        return ku_strdup("NULL_ptr", PR_TREE_LABEL);
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_SOLID: return ku_strdup(pr_solid_name(tp), PR_TREE_LABEL);
    case OP_DB_LEAF: return ku_strdup(tp->tr_l.tl_name ? tp->tr_l.tl_name : "", PR_TREE_LABEL);
    case OP_REGION: return pr_region_path(tp);
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT: return NULL;
    default: return ku_strdup("Unknown:tr_op", PR_TREE_LABEL);
    }
}

/* Is the compact text of tp one that holds a blank (and is so put in
 * parentheses as an operand)?  Operators always are "x op y". */
static int pr_has_blank(const union tree *tp)
{
    char *s = pr_leaf_text(tp);
    if (!s)
        return 1;
    int blank = strchr(s, ' ') != NULL;
    ku_free(s, PR_TREE_LABEL);
    return blank;
}

static char pr_op_char(int op)
{
    return op == OP_UNION ? 'u' : op == OP_INTERSECT ? '+' : '-';
}

char *rt_pr_tree_str(const union tree *tp)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    /* bits of a frame: 1 left operand in parentheses, 2 right operand */
    while (db_tree_stack_pop(&st, &f)) {
        db_tree_vls_room(&v);
        tp = f.tp;
        if (f.phase == PR_STEP_MID) {
            if (f.bits & 1)
                ku_vls_putc(&v, ')');
            ku_vls_printf(&v, " %c ", pr_op_char(tp->tr_op));
            if (f.bits & 2)
                ku_vls_putc(&v, '(');
            db_tree_stack_descend(&st, tp, PR_STEP_END, f.bits, tp->tr_b.tb_right);
            continue;
        }
        if (f.phase == PR_STEP_END) {
            if (f.bits & 2)
                ku_vls_putc(&v, ')');
            continue;
        }
        char *leaf = pr_leaf_text(tp);
        if (leaf) {
            ku_vls_strcat(&v, leaf);
            ku_free(leaf, PR_TREE_LABEL);
            continue;
        }
        int bits =
            (pr_has_blank(tp->tr_b.tb_left) ? 1 : 0) | (pr_has_blank(tp->tr_b.tb_right) ? 2 : 0);
        if (bits & 1)
            ku_vls_putc(&v, '(');
        db_tree_stack_descend(&st, tp, PR_STEP_MID, bits, tp->tr_b.tb_left);
    }
    db_tree_stack_free(&st);
    char *ret = ku_strdup(ku_vls_addr(&v), PR_TREE_LABEL);
    ku_vls_free(&v);
    return ret;
}

static const char *pr_vls_op(int op)
{
    return op == OP_UNION ? "u" : op == OP_INTERSECT ? "+" : op == OP_SUBTRACT ? "-" : "^";
}

static const char *pr_vls_unary_open(int op)
{
    return op == OP_NOT ? " !(" : op == OP_GUARD ? " guard(" : " xnop(";
}

/* Append the text of a leaf; 0 when tp is an operator. */
static int pr_vls_leaf(struct ku_vls *vls, const union tree *tp)
{
    if (!tp) {
        ku_vls_strcat(vls, "??NULL_tree??");
        return 1;
    }
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_SOLID: ku_vls_strcat(vls, pr_solid_name(tp)); return 1;
    case OP_DB_LEAF: ku_vls_strcat(vls, tp->tr_l.tl_name ? tp->tr_l.tl_name : ""); return 1;
    case OP_REGION: {
        char *s = pr_region_path(tp);
        ku_vls_strcat(vls, s);
        ku_free(s, PR_TREE_LABEL);
        return 1;
    }
    case OP_NOP: ku_vls_strcat(vls, "NOP"); return 1;
    default:
        if (db_tree_op_arity(tp->tr_op) > DB_TREE_ARITY_LEAF)
            return 0;
        ku_log("rt_pr_tree_vls() Unknown op=x%x\n", tp->tr_op);
        return 1;
    }
}

void rt_pr_tree_vls(struct ku_vls *vls, const union tree *tp)
{
    KU_CK_VLS(vls);
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        db_tree_vls_room(vls);
        tp = f.tp;
        if (f.phase == PR_STEP_MID) {
            ku_vls_printf(vls, ") %s (", pr_vls_op(tp->tr_op));
            db_tree_stack_descend(&st, tp, PR_STEP_END, 0, tp->tr_b.tb_right);
            continue;
        }
        if (f.phase == PR_STEP_END) {
            ku_vls_strcat(vls, ") ");
            continue;
        }
        if (pr_vls_leaf(vls, tp))
            continue;
        int binary = db_tree_op_arity(tp->tr_op) == DB_TREE_ARITY_BINARY;
        ku_vls_strcat(vls, binary ? " (" : pr_vls_unary_open(tp->tr_op));
        db_tree_stack_descend(&st, tp, binary ? PR_STEP_MID : PR_STEP_END, 0, tp->tr_b.tb_left);
    }
    db_tree_stack_free(&st);
}
