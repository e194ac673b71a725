/*
 * db_comb.cpp: the version 5 combination body: counting a tree, writing
 * its matrix table, leaf table and postfix expression, and decoding a
 * stored body back into a tree; also the leaf counter db_tree_nleaves.
 *
 * Invariant: the decoder reads only inside the body it is given and
 * evaluates the expression on a bounded stack; any inconsistency in the
 * stored counts, widths, indices or tokens gives -1 with a message and
 * leaves nothing allocated.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them), except those marked "own wording".
 */
#include <string.h>

#include "ku/endian.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db5.h"
#include "virer/tree.h"
#include "../db_tree_stack.h"

#define ELEMENTS_PER_MAT      16
#define SIZEOF_NETWORK_DOUBLE 8
#define MAT_BYTES             (ELEMENTS_PER_MAT * SIZEOF_NETWORK_DOUBLE)

size_t db_tree_nleaves(const union tree *tp)
{
    size_t count = 0;
    if (!tp)
        return 0;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        int arity = db_tree_stack_push_operands(&st, tp);
        if (arity >= DB_TREE_ARITY_UNARY || tp->tr_op == OP_NOP)
            continue;
        if (arity == DB_TREE_ARITY_LEAF && tp->tr_op != OP_NMG_TESS) {
            count++;
            continue;
        }
        db_tree_bad_op("db_tree_nleaves", tp->tr_op, "db_tree_nleaves\n");
    }
    db_tree_stack_free(&st);
    return count;
}

/* Steps of a node in the postfix visits below. */
#define COMB_STEP_ENTER 0 /* first visit */
#define COMB_STEP_RIGHT 1 /* left operand done, right next */
#define COMB_STEP_DONE  2 /* both operands done */
#define COMB_STEP_NOT   3 /* the operand of a not done */

size_t db_tree_counter(const union tree *tp, struct db_tree_counter_state *tcsp)
{
    size_t ret = 0;
    KU_CK_MAGIC(tcsp, DB_TREE_COUNTER_STATE_MAGIC, "db_tree_counter_state");
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    /* ret carries the depth of the node just finished to its parent. */
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        switch (f.phase) {
        case COMB_STEP_RIGHT:
            f.value = ret;
            f.phase = COMB_STEP_DONE;
            st.v[st.n++] = f;
            db_tree_stack_push(&st, tp->tr_b.tb_right, NULL, COMB_STEP_ENTER, 0);
            continue;
        case COMB_STEP_DONE: ret = f.value > ret ? f.value : ret; continue;
        case COMB_STEP_NOT: ret++; continue;
        default: break;
        }
        RT_CK_TREE(tp);
        if (db_tree_op_arity(tp->tr_op) == DB_TREE_ARITY_BINARY) {
            /* every binary operator has a token; all but unions need the
             * expression */
            if (tp->tr_op != OP_UNION)
                tcsp->non_union_seen = 1;
            tcsp->n_oper++;
            db_tree_stack_descend(&st, tp, COMB_STEP_RIGHT, 0, tp->tr_b.tb_left);
            continue;
        }
        switch (tp->tr_op) {
        case OP_DB_LEAF:
            tcsp->n_leaf++;
            if (tp->tr_l.tl_mat && !kn_mat_is_identity(tp->tr_l.tl_mat))
                tcsp->n_mat++;
            tcsp->leafbytes += strlen(tp->tr_l.tl_name) + 1 + 8;
            ret = 1;
            continue;
        case OP_NOT:
            tcsp->n_oper++;
            tcsp->non_union_seen = 1;
            db_tree_stack_push_after(&st, tp, COMB_STEP_NOT);
            continue;
        default:
            /* guard and xnop have no token; the writer's callers refuse them */
            db_tree_bad_op("db_tree_counter", tp->tr_op, "db_tree_counter\n");
        }
    }
    db_tree_stack_free(&st);
    return ret;
}

/* Store v as an n-byte two's-complement big-endian number. */
static uint8_t *put_signed(uint8_t *out, int64_t v, int width)
{
    return db5_encode_length(out, (uint64_t)v, width);
}

/* The expression token of a binary operator. */
static uint8_t comb_v5_token(int op)
{
    return (uint8_t)(op == OP_UNION ? 2 : op == OP_INTERSECT ? 3 : op == OP_SUBTRACT ? 4 : 5);
}

/* Append one leaf: its name, its matrix index and matrix, its token. */
static void comb_v5_put_leaf(const union tree *tp, struct rt_comb_v5_serialize_state *ssp)
{
    size_t n = strlen(tp->tr_l.tl_name) + 1;
    memcpy(ssp->leafp, tp->tr_l.tl_name, n);
    ssp->leafp += n;
    int64_t mi = -1;
    if (tp->tr_l.tl_mat && !kn_mat_is_identity(tp->tr_l.tl_mat))
        mi = (int64_t)ssp->mat_num++;
    ssp->leafp = put_signed(ssp->leafp, mi, ssp->width);
    if (mi >= 0) {
        KU_ASSERT(mi < (ssize_t)ssp->nmat);
        ku_cv_htond(ssp->matp, tp->tr_l.tl_mat, ELEMENTS_PER_MAT);
        ssp->matp += MAT_BYTES;
    }
    if (ssp->exprp)
        *ssp->exprp++ = 1;
}

void rt_comb_v5_serialize(const union tree *tp, struct rt_comb_v5_serialize_state *ssp)
{
    KU_CK_MAGIC(ssp, RT_COMB_V5_SERIALIZE_STATE_MAGIC, "rt_comb_v5_serialize_state");
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (f.phase == COMB_STEP_DONE) {
            if (ssp->exprp)
                *ssp->exprp++ = comb_v5_token(tp->tr_op);
            continue;
        }
        if (f.phase == COMB_STEP_NOT) {
            *ssp->exprp++ = 6;
            continue;
        }
        RT_CK_TREE(tp);
        if (db_tree_op_arity(tp->tr_op) == DB_TREE_ARITY_BINARY) {
            db_tree_stack_push_after(&st, tp, COMB_STEP_DONE);
            continue;
        }
        switch (tp->tr_op) {
        case OP_DB_LEAF: comb_v5_put_leaf(tp, ssp); continue;
        case OP_NOT: db_tree_stack_push_after(&st, tp, COMB_STEP_NOT); continue;
        default: db_tree_bad_op("rt_comb_v5_serialize", tp->tr_op, "rt_comb_v5_serialize\n");
        }
    }
    db_tree_stack_free(&st);
}

void rt_comb_v5_encode(struct ku_external *ep, const union tree *tree)
{
    struct db_tree_counter_state tcs;
    struct rt_comb_v5_serialize_state ss;
    size_t depth = 0;

    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");
    memset(&tcs, 0, sizeof(tcs));
    tcs.magic = DB_TREE_COUNTER_STATE_MAGIC;
    if (tree)
        depth = db_tree_counter(tree, &tcs);
    uint64_t exprlen = tcs.non_union_seen ? tcs.n_leaf + tcs.n_oper : 0;

    int wid = db5_select_width(depth | tcs.leafbytes | tcs.n_mat | tcs.n_leaf | exprlen);
    size_t n = (size_t)1 << wid;
    tcs.leafbytes -= (8 - n) * tcs.n_leaf;

    ep->ext_nbytes = 1 + 5 * n + tcs.n_mat * MAT_BYTES + tcs.leafbytes + exprlen;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "rt_comb_export5 ext_buf");

    uint8_t *cp = ep->ext_buf;
    *cp++ = (uint8_t)wid;
    cp = db5_encode_length(cp, tcs.n_mat, wid);
    cp = db5_encode_length(cp, tcs.n_leaf, wid);
    cp = db5_encode_length(cp, tcs.leafbytes, wid);
    cp = db5_encode_length(cp, exprlen, wid);
    cp = db5_encode_length(cp, depth, wid);

    memset(&ss, 0, sizeof(ss));
    ss.magic = RT_COMB_V5_SERIALIZE_STATE_MAGIC;
    ss.nmat = tcs.n_mat;
    ss.matp = cp;
    ss.leafp = cp + tcs.n_mat * MAT_BYTES;
    uint8_t *leafp_end = ss.leafp + tcs.leafbytes;
    ss.exprp = exprlen ? leafp_end : NULL;
    ss.width = wid;
    if (tree)
        rt_comb_v5_serialize(tree, &ss);

    KU_ASSERT(ss.mat_num == tcs.n_mat);
    KU_ASSERT(ss.matp == cp + tcs.n_mat * (ELEMENTS_PER_MAT * SIZEOF_NETWORK_DOUBLE));
    KU_ASSERT(ss.leafp == leafp_end);
    KU_ASSERT(ss.exprp <= ((unsigned char *)ep->ext_buf) + ep->ext_nbytes);
}

/* ---- reading ---- */

struct comb_v5_reader {
    const uint8_t *matp; /* matrix table */
    uint64_t nmat;
    const uint8_t *leafp; /* next unread leaf */
    const uint8_t *leafp_end;
    uint64_t nleaf;
    uint64_t leaves_read;
    int width;
    const fastf_t *mat; /* caller's matrix or null */
};

/* The next leaf of the table as a node, or null (logged) when the table
 * has no further complete leaf or its matrix index is out of range. */
static union tree *comb_v5_next_leaf(struct comb_v5_reader *rd)
{
    size_t n = (size_t)1 << rd->width;
    size_t avail = (size_t)(rd->leafp_end - rd->leafp);

    if (rd->leaves_read >= rd->nleaf || avail == 0) {
        /* own wording */
        ku_log(
            "rt_comb_import5() expression uses more leaves than the table holds, import aborted\n");
        return NULL;
    }
    const uint8_t *nul = (const uint8_t *)memchr(rd->leafp, '\0', avail);
    if (!nul || (size_t)(rd->leafp_end - (nul + 1)) < n) {
        /* own wording */
        ku_log("rt_comb_import5() leaf table runs past its end, import aborted\n");
        return NULL;
    }
    int64_t mi;
    db5_decode_signed(&mi, nul + 1, rd->width);
    if (mi >= 0 && (uint64_t)mi >= rd->nmat) {
        /* own wording */
        ku_log("rt_comb_import5() leaf matrix index %lld beyond the %llu stored, import aborted\n",
               (long long)mi, (unsigned long long)rd->nmat);
        return NULL;
    }

    union tree *tp = db_tree_new_leaf((const char *)rd->leafp, NULL);
    rd->leafp = nul + 1 + n;
    rd->leaves_read++;

    int have_mat = rd->mat && !kn_mat_is_identity(rd->mat);
    if (mi < 0) {
        if (have_mat)
            tp->tr_l.tl_mat = kn_mat_dup(rd->mat);
        return tp;
    }
    mat_t stored;
    ku_cv_ntohd(stored, rd->matp + (size_t)mi * MAT_BYTES, ELEMENTS_PER_MAT);
    if (!have_mat) {
        tp->tr_l.tl_mat = kn_mat_dup(stored);
    } else {
        mat_t prod;
        kn_mat_mul(prod, rd->mat, stored);
        if (!kn_mat_is_identity(prod))
            tp->tr_l.tl_mat = kn_mat_dup(prod);
    }
    return tp;
}

static void comb_free_stack(union tree **stack, size_t sp)
{
    while (sp > 0)
        db_free_tree(stack[--sp], NULL);
}

/* Evaluate the postfix expression; *treep receives the single result. */
static int comb_v5_eval(union tree **treep, struct comb_v5_reader *rd, const uint8_t *exprp,
                        uint64_t exprlen)
{
    size_t cap = exprlen < RT_COMB_MAX_STACK ? (size_t)exprlen : RT_COMB_MAX_STACK;
    union tree **stack =
        (union tree **)ku_calloc(cap, sizeof(union tree *), "rt_comb_import5 stack");
    size_t sp = 0;

    for (uint64_t i = 0; i < exprlen; i++) {
        int tok = exprp[i];
        union tree *tp;
        switch (tok) {
        case 1:
            if (sp >= cap) {
                /* own wording */
                ku_log(
                    "rt_comb_import5() expression needs more than %zu stack entries, import aborted\n",
                    cap);
                goto fail;
            }
            if (!(tp = comb_v5_next_leaf(rd)))
                goto fail;
            stack[sp++] = tp;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            if (sp < 2) {
                /* own wording */
                ku_log("rt_comb_import5() operator token=%d lacks operands, import aborted\n", tok);
                goto fail;
            }
            tp = db_tree_new_node(tok == 2   ? OP_UNION
                                  : tok == 3 ? OP_INTERSECT
                                  : tok == 4 ? OP_SUBTRACT
                                             : OP_XOR);
            tp->tr_b.tb_right = stack[--sp];
            tp->tr_b.tb_left = stack[--sp];
            stack[sp++] = tp;
            break;
        case 6:
            if (sp < 1) {
                /* own wording */
                ku_log("rt_comb_import5() operator token=%d lacks operands, import aborted\n", tok);
                goto fail;
            }
            tp = db_tree_new_node(OP_NOT);
            tp->tr_b.tb_left = stack[sp - 1];
            stack[sp - 1] = tp;
            break;
        default:
            ku_log("rt_comb_import5() unknown RPN expression token=%d, import aborted\n", tok);
            goto fail;
        }
    }
    if (rd->leafp != rd->leafp_end || rd->leaves_read != rd->nleaf) {
        /* own wording */
        ku_log("rt_comb_import5() expression leaves %llu of %llu leaves unused, import aborted\n",
               (unsigned long long)(rd->nleaf - rd->leaves_read), (unsigned long long)rd->nleaf);
        goto fail;
    }
    if (sp != 1) {
        /* own wording */
        ku_log("rt_comb_import5() expression leaves %zu trees on the stack, import aborted\n", sp);
        goto fail;
    }
    *treep = stack[0];
    ku_free(stack, "rt_comb_import5 stack");
    return RT_COMB_OK;

fail:
    comb_free_stack(stack, sp);
    ku_free(stack, "rt_comb_import5 stack");
    return RT_COMB_FAIL;
}

/* All leaves joined pairwise into a balanced union, round by round. */
static int comb_v5_union_all(union tree **treep, struct comb_v5_reader *rd)
{
    if (rd->nleaf == 0) {
        if (rd->leafp != rd->leafp_end) {
            /* own wording */
            ku_log("rt_comb_import5() leaf table holds bytes but no leaves, import aborted\n");
            return RT_COMB_FAIL;
        }
        *treep = NULL;
        return RT_COMB_OK;
    }
    size_t count = (size_t)rd->nleaf;
    union tree **nodes =
        (union tree **)ku_calloc(count, sizeof(union tree *), "rt_comb_import5 leaves");
    for (size_t i = 0; i < count; i++) {
        if (!(nodes[i] = comb_v5_next_leaf(rd))) {
            comb_free_stack(nodes, i);
            ku_free(nodes, "rt_comb_import5 leaves");
            return RT_COMB_FAIL;
        }
    }
    if (rd->leafp != rd->leafp_end) {
        /* own wording */
        ku_log("rt_comb_import5() leaf table longer than its %llu leaves, import aborted\n",
               (unsigned long long)rd->nleaf);
        comb_free_stack(nodes, count);
        ku_free(nodes, "rt_comb_import5 leaves");
        return RT_COMB_FAIL;
    }
    while (count > 1) {
        size_t out = 0;
        for (size_t i = 0; i + 1 < count; i += 2) {
            union tree *tp = db_tree_new_node(OP_UNION);
            tp->tr_b.tb_left = nodes[i];
            tp->tr_b.tb_right = nodes[i + 1];
            nodes[out++] = tp;
        }
        if (count & 1)
            nodes[out++] = nodes[count - 1];
        count = out;
    }
    *treep = nodes[0];
    ku_free(nodes, "rt_comb_import5 leaves");
    return RT_COMB_OK;
}

int rt_comb_v5_decode(union tree **treep, const uint8_t *buf, size_t len, const fastf_t *mat,
                      struct resource *resp)
{
    uint64_t nmat, nleaf, leafbytes, exprlen, depth;

    *treep = NULL;
    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
    if (len < 1 || !buf) {
        /* own wording */
        ku_log("rt_comb_import5() empty body, import aborted\n");
        return RT_COMB_FAIL;
    }
    int wid = buf[0];
    if (wid > 3) {
        /* own wording */
        ku_log("rt_comb_import5() unknown width code %d, import aborted\n", wid);
        return RT_COMB_FAIL;
    }
    size_t n = (size_t)1 << wid;
    if (len < 1 + 5 * n) {
        /* own wording */
        ku_log("rt_comb_import5() body of %zu bytes too short for its header, import aborted\n",
               len);
        return RT_COMB_FAIL;
    }
    const uint8_t *cp = buf + 1;
    cp += db5_decode_length(&nmat, cp, wid);
    cp += db5_decode_length(&nleaf, cp, wid);
    cp += db5_decode_length(&leafbytes, cp, wid);
    cp += db5_decode_length(&exprlen, cp, wid);
    cp += db5_decode_length(&depth, cp, wid);

    /* Each part must fit in what remains; compare before multiplying. */
    size_t left = len - (size_t)(cp - buf);
    if (nmat > left / MAT_BYTES || leafbytes > left - nmat * MAT_BYTES ||
        exprlen > left - nmat * MAT_BYTES - leafbytes) {
        /* own wording */
        ku_log("rt_comb_import5() stored counts run past the %zu-byte body, import aborted\n", len);
        return RT_COMB_FAIL;
    }
    /* The counts and widths fix the body's length: trailing bytes are
     * no part of any table and make the body malformed. */
    size_t used = (size_t)(nmat * MAT_BYTES + leafbytes + exprlen);
    if (used != left) {
        /* own wording */
        ku_log("rt_comb_import5() body of %zu bytes holds %zu bytes after its tables, "
               "import aborted\n",
               len, left - used);
        return RT_COMB_FAIL;
    }
    /* Every leaf takes at least its NUL and its index. */
    if (nleaf > leafbytes / (n + 1)) {
        /* own wording */
        ku_log(
            "rt_comb_import5() %llu leaves cannot fit in a %llu-byte leaf table, import aborted\n",
            (unsigned long long)nleaf, (unsigned long long)leafbytes);
        return RT_COMB_FAIL;
    }

    struct comb_v5_reader rd;
    memset(&rd, 0, sizeof(rd));
    rd.matp = cp;
    rd.nmat = nmat;
    rd.leafp = cp + nmat * MAT_BYTES;
    rd.leafp_end = rd.leafp + leafbytes;
    rd.nleaf = nleaf;
    rd.width = wid;
    rd.mat = mat;

    if (exprlen == 0)
        return comb_v5_union_all(treep, &rd);
    if (depth > RT_COMB_MAX_STACK) {
        ku_log("Combination needs stack depth %zu, only have %d, aborted\n", (size_t)depth,
               RT_COMB_MAX_STACK);
        return RT_COMB_FAIL;
    }
    return comb_v5_eval(treep, &rd, rd.leafp_end, exprlen);
}
