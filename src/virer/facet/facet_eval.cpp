/*
 * facet_eval.cpp: a tree of tessellated leaves evaluated bottom-up into
 * one leaf through the shell boolean, and the result moved into a
 * caller's model.
 *
 * Invariant: the evaluation descends on an explicit stack (a union of
 * 10^5 regions leans left that deep), visiting each node's left operand,
 * then its right, then the node, as a recursion would, with the same
 * progress lines and result names.  An operator node whose operands are
 * done becomes a leaf in place, so the caller's root stays valid; its
 * operands' regions leave them before they are released.  The fused set
 * holds the regions booleans of this evaluation returned, none edited
 * since, which the next boolean may take as fused already.
 */
#include <stdio.h>
#include <string.h>

#include "kn/tol.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "virer/facet.h"
#include "virer/resource.h"
#include "virer/rt_pr.h"
#include "virer/tree.h"
#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_radial.h"
#include "facet_internal.h"

#define FACET_EVAL_VERIFY 0x40  /* nmg_debug: verify every result's shells */
#define FACET_EVAL_SHELLS 0x80  /* nmg_debug: print both shells before a boolean */
#define FACET_EVAL_TRACE  0x480 /* nmg_debug: start and end lines of nmg_boolean */

/* A tree operator as the evaluation takes it. */
struct facet_op {
    int tree_op;
    int bool_op;
    const char *text; /* in result names and progress lines */
};

static const struct facet_op facet_eval_ops[] = {
    { OP_UNION, NMG_BOOL_ADD, " u " },
    { OP_INTERSECT, NMG_BOOL_ISECT, " + " },
    { OP_SUBTRACT, NMG_BOOL_SUB, " - " },
};

static const struct facet_op *facet_eval_op(int tree_op)
{
    for (size_t i = 0; i < sizeof(facet_eval_ops) / sizeof(facet_eval_ops[0]); i++)
        if (facet_eval_ops[i].tree_op == tree_op)
            return &facet_eval_ops[i];
    return NULL;
}

/* The name of an operator the evaluation does not take. */
static const char *facet_eval_op_name(int op)
{
    switch (op) {
    case OP_SOLID: return "OP_SOLID";
    case OP_XOR: return "OP_XOR";
    case OP_REGION: return "OP_REGION";
    case OP_NOT: return "OP_NOT";
    case OP_GUARD: return "OP_GUARD";
    case OP_XNOP: return "OP_XNOP";
    case OP_DB_LEAF: return "OP_DB_LEAF";
    case OP_FREE: return "OP_FREE";
    default: return "unknown";
    }
}

static const char *facet_eval_name(const union tree *leaf)
{
    return leaf->tr_d.td_name ? leaf->tr_d.td_name : "";
}

static void facet_eval_verify(const union tree *tp)
{
    if ((nmg_debug & FACET_EVAL_VERIFY) && tp->tr_d.td_r)
        nmg_vshell(&tp->tr_d.td_r->s_hd, tp->tr_d.td_r);
}

/* tp takes over child's operator and pointer words; child is released. */
static void facet_eval_take(union tree *tp, union tree *child, struct resource *resp)
{
    tp->tr_op = child->tr_op;
    tp->tr_b.tb_regionp = child->tr_b.tb_regionp;
    tp->tr_b.tb_left = child->tr_b.tb_left;
    tp->tr_b.tb_right = child->tr_b.tb_right;
    child->tr_b.tb_regionp = NULL;
    child->tr_b.tb_left = NULL;
    child->tr_b.tb_right = NULL;
    child->tr_op = OP_NOP;
    db_free_tree(child, resp);
}

/* tp becomes the empty set. */
static union tree *facet_eval_nop(union tree *tp)
{
    tp->tr_op = OP_NOP;
    tp->tr_b.tb_regionp = NULL;
    tp->tr_b.tb_left = NULL;
    tp->tr_b.tb_right = NULL;
    return NULL;
}

/* One operand empty (NULL), the other the leaf it evaluated to: the set
 * rules of op decide what tp becomes. */
static union tree *facet_eval_one_empty(union tree *tp, union tree *tl, union tree *tr, int tree_op,
                                        struct resource *resp)
{
    if (!tl && !tr) {
        db_free_tree(tp->tr_b.tb_left, resp);
        db_free_tree(tp->tr_b.tb_right, resp);
        return facet_eval_nop(tp);
    }
    union tree *keep = tl ? tl : tr;
    db_free_tree(tl ? tp->tr_b.tb_right : tp->tr_b.tb_left, resp);
    /* nothing u B, A u nothing, A - nothing keep the operand */
    if (tree_op == OP_UNION || (tree_op == OP_SUBTRACT && tl)) {
        facet_eval_take(tp, keep, resp);
        return tp;
    }
    db_free_tree(keep, resp);
    return facet_eval_nop(tp);
}

static void facet_eval_check_regions(struct nmgregion *rl, struct nmgregion *rr,
                                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_REGION(rr);
    NMG_CK_REGION(rl);
    if (nmg_ck_closed_region(rr, tol) != 0)
        ku_bomb("nmg_booltree_evaluate(): ERROR, non-closed shell (r)\n");
    if (nmg_ck_closed_region(rl, tol) != 0)
        ku_bomb("nmg_booltree_evaluate(): ERROR, non-closed shell (l)\n");
    nmg_r_radial_check(rr, vlfree, tol);
    nmg_r_radial_check(rl, vlfree, tol);
    if (nmg_debug & FACET_EVAL_SHELLS) {
        ku_log("Before model fuse\nShell A:\n");
        nmg_pr_s_brief(NMG_LIST_FIRST(struct shell, &rl->s_hd), "");
        ku_log("Shell B:\n");
        nmg_pr_s_brief(NMG_LIST_FIRST(struct shell, &rr->s_hd), "");
    }
}

/* The nmg_do_bool_fused bit of r (bit) when the fused set holds it; r
 * leaves the set either way, as the boolean changes it. */
static int facet_eval_fused(struct ku_ptbl *fused, const struct nmgregion *r, int bit)
{
    return ku_ptbl_rm(fused, r) > 0 ? bit : 0;
}

/* Both operands are leaves: the boolean of their regions becomes tp
 * (*out: tp, or NULL for an empty result); 0.  -1 (logged) when the
 * boolean failed: both operands then hold their regions as before, in
 * one model. */
static int facet_eval_both(union tree *tp, union tree *tl, union tree *tr,
                           const struct facet_op *op, struct ku_ptbl *fused,
                           struct ku_list *vlfree, const struct kn_tol *tol,
                           struct resource *resp, union tree **out)
{
    if (tl->tr_op != OP_NMG_TESS)
        ku_bomb("nmg_booltree_evaluate(): bad left tree\n");
    if (tr->tr_op != OP_NMG_TESS)
        ku_bomb("nmg_booltree_evaluate(): bad right tree\n");
    ku_log(" {%s}%s{%s}\n", facet_eval_name(tl), op->text, facet_eval_name(tr));
    struct nmgregion *rl = tl->tr_d.td_r, *rr = tr->tr_d.td_r;
    facet_eval_check_regions(rl, rr, vlfree, tol);
    if (rl->m_p != rr->m_p)
        nmg_merge_models(rl->m_p, rr->m_p);
    struct model *m = rl->m_p;
    struct nmgregion *reg = NULL;
    int bits = facet_eval_fused(fused, rl, NMG_BOOL_FUSED_A) |
               facet_eval_fused(fused, rr, NMG_BOOL_FUSED_B);
    if (nmg_do_bool_fused(rl, rr, op->bool_op, &bits, &reg, vlfree, tol) != NMG_BOOL_DONE) {
        ku_log("nmg_booltree_evaluate(): the boolean {%s}%s{%s} failed\n", /* own wording */
               facet_eval_name(tl), op->text, facet_eval_name(tr));
        return -1;
    }

    size_t len = strlen(facet_eval_name(tl)) + strlen(facet_eval_name(tr)) + 6;
    char *name = (char *)ku_malloc(len, "nmg_booltree_evaluate name");
    snprintf(name, len, "(%s%s%s)", facet_eval_name(tl), op->text, facet_eval_name(tr));
    tl->tr_d.td_r = NULL;
    tr->tr_d.td_r = NULL;
    db_free_tree(tl, resp);
    db_free_tree(tr, resp);
    if (!reg) {
        ku_free(name, "nmg_booltree_evaluate name");
        /* the model held only the two operands' regions */
        if (ku_list_is_empty(&m->r_hd))
            nmg_km(m);
        *out = facet_eval_nop(tp);
        return 0;
    }
    NMG_CK_REGION(reg);
    nmg_r_radial_check(reg, vlfree, tol);
    if (bits)
        ku_ptbl_ins(fused, reg);
    tp->tr_op = OP_NMG_TESS;
    tp->tr_d.td_name = name;
    tp->tr_d.td_r = reg;
    tp->tr_b.tb_right = NULL;
    facet_eval_verify(tp);
    *out = tp;
    return 0;
}

/* The evaluation of one operator node whose operands gave tl and tr:
 * 0 with *out its value, or -1 when its boolean failed. */
static int facet_eval_node(union tree *tp, union tree *tl, union tree *tr, struct ku_ptbl *fused,
                           struct ku_list *vlfree, const struct kn_tol *tol,
                           struct resource *resp, union tree **out)
{
    if (tl) {
        RT_CK_TREE(tl);
        if (tl != tp->tr_b.tb_left)
            ku_bomb("nmg_booltree_evaluate(): tl != tp->tr_b.tb_left\n");
    }
    if (tr) {
        RT_CK_TREE(tr);
        if (tr != tp->tr_b.tb_right)
            ku_bomb("nmg_booltree_evaluate(): tr != tp->tr_b.tb_right\n");
    }
    if (!tl || !tr) {
        *out = facet_eval_one_empty(tp, tl, tr, tp->tr_op, resp);
        return 0;
    }
    return facet_eval_both(tp, tl, tr, facet_eval_op(tp->tr_op), fused, vlfree, tol, resp, out);
}

/* One pending node: phase 0 before its operands, 1 after the left, 2
 * after the right. */
struct facet_frame {
    union tree *tp;
    int phase;
    union tree *left; /* what the left operand gave */
};

struct facet_stack {
    struct facet_frame *v;
    size_t n, cap;
};

static void facet_push(struct facet_stack *st, union tree *tp)
{
    if (st->n == st->cap) {
        st->cap = st->cap ? 2 * st->cap : 64;
        st->v = (struct facet_frame *)ku_realloc(st->v, st->cap * sizeof(*st->v),
                                                 "nmg_booltree_evaluate stack");
    }
    st->v[st->n].tp = tp;
    st->v[st->n].phase = 0;
    st->v[st->n].left = NULL;
    st->n++;
}

/* The first visit of tp: 1 when its operands are to be evaluated; else
 * 0 with *out its value, or -1 (logged) for an operator not taken. */
static int facet_eval_enter(union tree *tp, union tree **out)
{
    RT_CK_TREE(tp);
    *out = NULL;
    if (tp->tr_op == OP_NOP)
        return 0;
    if (tp->tr_op == OP_NMG_TESS) {
        facet_eval_verify(tp);
        *out = tp;
        return 0;
    }
    if (facet_eval_op(tp->tr_op))
        return 1;
    ku_log("nmg_booltree_evaluate(): operator %d (%s) cannot be evaluated\n", tp->tr_op,
           facet_eval_op_name(tp->tr_op));
    return -1;
}

union tree *nmg_booltree_evaluate(union tree *tp, struct ku_list *vlfree, const struct kn_tol *tol,
                                  struct resource *resp)
{
    RT_CK_TREE(tp);
    KN_CK_TOL(tol);
    RT_CK_RESOURCE(resp);
    facet_install_hooks();
    struct facet_stack st = { NULL, 0, 0 };
    struct ku_ptbl fused;
    ku_ptbl_init(&fused, 8, "nmg_booltree_evaluate fused");
    union tree *ret = NULL;
    facet_push(&st, tp);
    while (st.n) {
        struct facet_frame *f = &st.v[st.n - 1];
        union tree *node = f->tp;
        if (f->phase == 0) {
            int e = facet_eval_enter(node, &ret);
            if (e < 0)
                break;
            if (e == 0) {
                st.n--;
                continue;
            }
            f->phase = 1;
            facet_push(&st, node->tr_b.tb_left);
        } else if (f->phase == 1) {
            f->left = ret;
            f->phase = 2;
            facet_push(&st, node->tr_b.tb_right);
        } else {
            if (facet_eval_node(node, f->left, ret, &fused, vlfree, tol, resp, &ret) < 0)
                break;
            st.n--;
        }
    }
    if (st.n)
        ret = NULL; /* stopped at an operator it does not take or a failed boolean */
    ku_free(st.v, "nmg_booltree_evaluate stack");
    ku_ptbl_free(&fused);
    return ret;
}

/* The answer for an evaluated tree whose result is tp. */
static int facet_boolean_take(union tree *tp, struct model *m)
{
    if (tp->tr_op != OP_NMG_TESS) {
        ku_log("nmg_boolean(): result of nmg_booltree_evaluate() op != OP_NMG_TESS\n");
        rt_pr_tree(tp, 0);
        return NMG_BOOLEAN_NONE;
    }
    struct nmgregion *r = tp->tr_d.td_r;
    if (!r)
        return NMG_BOOLEAN_NONE;
    NMG_CK_REGION(r);
    if (r->m_p != m)
        nmg_merge_models(m, r->m_p);
    /* the region is m's now: releasing the tree must not kill it */
    tp->tr_d.td_r = NULL;
    return NMG_BOOLEAN_OK;
}

int nmg_boolean(union tree *tp, struct model *m, struct ku_list *vlfree, const struct kn_tol *tol,
                struct resource *resp)
{
    RT_CK_TREE(tp);
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    RT_CK_RESOURCE(resp);
    if (nmg_debug & FACET_EVAL_TRACE)
        ku_log("\n\nnmg_boolean(tp=%p, m=%p) START\n", (void *)tp, (void *)m);
    int ret;
    union tree *result = nmg_booltree_evaluate(tp, vlfree, tol, resp);
    if (!result) {
        ku_log("nmg_boolean(): result of nmg_booltree_evaluate() is NULL\n");
        rt_pr_tree(tp, 0);
        ret = NMG_BOOLEAN_NONE;
    } else {
        if (result != tp)
            ku_bomb("nmg_boolean(): result of nmg_booltree_evaluate() isn't tp\n");
        RT_CK_TREE(result);
        ret = facet_boolean_take(tp, m);
    }
    if (nmg_debug & FACET_EVAL_TRACE)
        ku_log("nmg_boolean(tp=%p, m=%p) END, ret=%d\n\n", (void *)tp, (void *)m, ret);
    return ret;
}
