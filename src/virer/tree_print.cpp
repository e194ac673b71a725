/*
 * tree_print.cpp: one-line renderings of boolean trees for trace output,
 * describe text and messages: rt_pr_tree_str (a new string, compact) and
 * rt_pr_tree_vls (appended, every operand parenthesised).
 *
 * Invariant: printing never changes the tree; payloads owned by other
 * layers are named through the hooks of those layers.
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/tree.h"

#define PR_TREE_LABEL "rt_pr_tree_str: return string"

static const char *
pr_solid_name(const union tree *tp)
{
    KU_CK_MAGIC(tp->tr_a.tu_stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!db_tree_hooks.soltab_name)
        return "(solid)";
    return db_tree_hooks.soltab_name(tp->tr_a.tu_stp);
}

static char *
pr_region_path(const union tree *tp)
{
    KU_CK_MAGIC(tp->tr_c.tc_ctsp, RT_CTS_MAGIC, "combined_tree_state");
    if (!db_tree_hooks.cts_path_string)
        return ku_strdup("(region)", PR_TREE_LABEL);
    return db_tree_hooks.cts_path_string(tp->tr_c.tc_ctsp);
}

char *
rt_pr_tree_str(const union tree *tp)
{
    if (!tp)
        return ku_strdup("NULL_ptr", PR_TREE_LABEL);
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_SOLID:
        return ku_strdup(pr_solid_name(tp), PR_TREE_LABEL);
    case OP_DB_LEAF:
        return ku_strdup(tp->tr_l.tl_name ? tp->tr_l.tl_name : "", PR_TREE_LABEL);
    case OP_REGION:
        return pr_region_path(tp);
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT: {
        char op = tp->tr_op == OP_UNION ? 'u' : tp->tr_op == OP_INTERSECT ? '+' : '-';
        char *left = rt_pr_tree_str(tp->tr_b.tb_left);
        char *right = rt_pr_tree_str(tp->tr_b.tb_right);
        int lp = strchr(left, ' ') != NULL, rp = strchr(right, ' ') != NULL;
        struct ku_vls v = KU_VLS_INIT_ZERO;
        ku_vls_printf(&v, lp ? (rp ? "(%s) %c (%s)" : "(%s) %c %s") : (rp ? "%s %c (%s)" : "%s %c %s"),
                      left, op, right);
        ku_free(left, PR_TREE_LABEL);
        ku_free(right, PR_TREE_LABEL);
        char *ret = ku_strdup(ku_vls_addr(&v), PR_TREE_LABEL);
        ku_vls_free(&v);
        return ret;
    }
    default:
        return ku_strdup("Unknown:tr_op", PR_TREE_LABEL);
    }
}

void
rt_pr_tree_vls(struct ku_vls *vls, const union tree *tp)
{
    KU_CK_VLS(vls);
    if (!tp) {
        ku_vls_strcat(vls, "??NULL_tree??");
        return;
    }
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
    case OP_SOLID:
        ku_vls_strcat(vls, pr_solid_name(tp));
        return;
    case OP_DB_LEAF:
        ku_vls_strcat(vls, tp->tr_l.tl_name ? tp->tr_l.tl_name : "");
        return;
    case OP_REGION: {
        char *s = pr_region_path(tp);
        ku_vls_strcat(vls, s);
        ku_free(s, PR_TREE_LABEL);
        return;
    }
    case OP_NOP:
        ku_vls_strcat(vls, "NOP");
        return;
    case OP_UNION:
    case OP_INTERSECT:
    case OP_SUBTRACT:
    case OP_XOR: {
        const char *op = tp->tr_op == OP_UNION ? "u" : tp->tr_op == OP_INTERSECT ? "+" :
                         tp->tr_op == OP_SUBTRACT ? "-" : "^";
        ku_vls_strcat(vls, " (");
        rt_pr_tree_vls(vls, tp->tr_b.tb_left);
        ku_vls_printf(vls, ") %s (", op);
        rt_pr_tree_vls(vls, tp->tr_b.tb_right);
        ku_vls_strcat(vls, ") ");
        return;
    }
    case OP_NOT:
    case OP_GUARD:
    case OP_XNOP:
        ku_vls_strcat(vls, tp->tr_op == OP_NOT ? " !(" : tp->tr_op == OP_GUARD ? " guard(" : " xnop(");
        rt_pr_tree_vls(vls, tp->tr_b.tb_left);
        ku_vls_strcat(vls, ") ");
        return;
    default:
        ku_log("rt_pr_tree_vls() Unknown op=x%x\n", tp->tr_op);
        return;
    }
}
