/*
 * db_tree_text.cpp: the brace-delimited text form of a boolean tree, its
 * writer db_tree_list and its parser db_tree_parse.
 *
 * Invariant: the parser never raises a fatal error for bad text; it
 * reports into the caller's buffer and leaves nothing allocated.  Writing
 * a tree and parsing the text back gives an equal tree.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them), except those marked "own wording".
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/mat_text.h"
#include "virer/tree.h"
#include "db_tree_stack.h"

/* Does the text end in white space that no backslash escapes, or in an
 * opening brace?  Then the next element needs no separator. */
static int list_needs_space(const struct ku_vls *vls)
{
    size_t len = ku_vls_strlen(vls);
    if (len == 0)
        return 0;
    const char *s = ku_vls_addr(vls);
    char c = s[len - 1];
    if (c == '{')
        return 0;
    if (isspace((unsigned char)c)) {
        if (len >= 2 && s[len - 2] == '\\')
            return 1;
        return 0;
    }
    return 1;
}

static void list_open_brace(struct ku_vls *vls)
{
    if (list_needs_space(vls))
        ku_vls_putc(vls, ' ');
    ku_vls_putc(vls, '{');
}

/* Append one list element, braced when it would otherwise split. */
static void list_append_element(struct ku_vls *vls, const char *elem)
{
    if (list_needs_space(vls))
        ku_vls_putc(vls, ' ');
    if (!elem || !*elem) {
        ku_vls_strcat(vls, "{}");
        return;
    }
    if (*elem == '{' || *elem == '"') {
        ku_vls_strcat(vls, elem);
        return;
    }
    if (strpbrk(elem, "\t\n\v\f\r $;[")) {
        ku_vls_putc(vls, '{');
        ku_vls_strcat(vls, elem);
        ku_vls_putc(vls, '}');
        return;
    }
    ku_vls_strcat(vls, elem);
}

/* Steps of a node in the writer's visit. */
#define LIST_STEP_ENTER 0 /* first visit: the stack's entry step */
#define LIST_STEP_MID   1 /* left operand written, right next */
#define LIST_STEP_END   2 /* the last operand written */

static const char *list_op_letter(int op)
{
    switch (op) {
    case OP_UNION: return "u";
    case OP_INTERSECT: return "n";
    case OP_SUBTRACT: return "-";
    case OP_XOR: return "^";
    case OP_NOT: return "!";
    case OP_GUARD: return "G";
    default: return "X";
    }
}

/* Write a leaf; 1 for a database leaf, 0 for a no-op. */
static int list_leaf(struct ku_vls *vls, const union tree *tp)
{
    if (tp->tr_op == OP_NOP) {
        list_append_element(vls, "N");
        return 0;
    }
    list_append_element(vls, "l");
    list_append_element(vls, tp->tr_l.tl_name);
    if (tp->tr_l.tl_mat) {
        list_open_brace(vls);
        kn_mat_to_string(vls, tp->tr_l.tl_mat, 0);
        ku_vls_putc(vls, '}');
    }
    return 1;
}

int db_tree_list(struct ku_vls *vls, const union tree *tp)
{
    int count = 0;
    if (!vls || !tp)
        return 0;
    KU_CK_VLS(vls);
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (f.phase == LIST_STEP_MID) {
            ku_vls_putc(vls, '}');
            list_open_brace(vls);
            db_tree_stack_descend(&st, tp, LIST_STEP_END, 0, tp->tr_b.tb_right);
            continue;
        }
        if (f.phase == LIST_STEP_END) {
            ku_vls_putc(vls, '}');
            continue;
        }
        if (!tp)
            continue; /* a missing operand writes nothing between its braces */
        RT_CK_TREE(tp);
        int arity = db_tree_op_arity(tp->tr_op);
        if (tp->tr_op == OP_DB_LEAF || tp->tr_op == OP_NOP) {
            db_tree_vls_room(vls);
            count += list_leaf(vls, tp);
            continue;
        }
        if (arity < DB_TREE_ARITY_UNARY) {
            db_tree_bad_op("db_tree_list", tp->tr_op, "db_tree_list\n");
        }
        db_tree_vls_room(vls);
        list_append_element(vls, list_op_letter(tp->tr_op));
        list_open_brace(vls);
        db_tree_stack_descend(&st, tp,
                              arity == DB_TREE_ARITY_BINARY ? LIST_STEP_MID : LIST_STEP_END, 0,
                              tp->tr_b.tb_left);
    }
    db_tree_stack_free(&st);
    return count;
}

int db_tree_op_char(const char *str)
{
    if (!str)
        return 0;
    while (*str && isspace((unsigned char)*str))
        str++;
    switch (*str) {
    case '+':
    case 'n':
    case 'x': return '+';
    case '-':
    case '\\': return '-';
    case 'u': return 'u';
    default: return 0;
    }
}

static union tree *parse_leaf(struct ku_vls *msg, int argc, const char **argv)
{
    if (argc < 2) {
        /* A leaf without a name could not be stored or checked. */
        /* own wording */
        ku_vls_printf(msg, "db_tree_parse: leaf has no name\n");
        return NULL;
    }
    union tree *tp = db_tree_new_leaf(argv[1], NULL);
    if (argc == 3) {
        mat_t m;
        if (kn_mat_from_string(m, argv[2]) != 16) {
            ku_vls_printf(msg, "db_tree_parse: unable to parse matrix '%s' using identity\n",
                          argv[2]);
        } else if (kn_mat_is_identity(m)) {
            /* the identity is never stored */
        } else if (kn_mat_ck("db_tree_parse", m) < 0) {
            ku_vls_printf(msg,
                          "db_tree_parse: matrix '%s', does not preserve axis "
                          "perpendicularity, using identity\n",
                          argv[2]);
        } else {
            tp->tr_l.tl_mat = kn_mat_dup(m);
        }
    }
    return tp;
}

union tree *db_tree_parse(struct ku_vls *msg, const char *str, struct resource *resp)
{
    int argc = 0;
    const char **argv = NULL;
    union tree *tp = NULL;

    if (resp)
        KU_CK_MAGIC(resp, RT_RESOURCE_MAGIC, "struct resource");
    if (!str)
        return NULL;
    while (*str && isspace((unsigned char)*str))
        str++;
    if (ku_argv_from_tcl_list(str, &argc, &argv) != 0)
        return NULL;

    if (argc < 1 || argc > 3) {
        ku_vls_printf(msg, "db_tree_parse: tree node does not have 1, 2 or 3 elements: %s\n", str);
        goto out;
    }
    if (strlen(argv[0]) != 1) {
        ku_vls_printf(msg, "db_tree_parse() operator is not single character: %s\n", argv[0]);
        goto out;
    }

    {
        int opc = db_tree_op_char(argv[0]);
        if (opc || argv[0][0] == '^') {
            if (argc != 3) {
                ku_vls_printf(msg,
                              "db_tree_parse: binary operator %s has insufficient "
                              "operands in %s\n",
                              argv[0], str);
                goto out;
            }
            /* The writer emits "^" for exclusive or, so the parser takes it back. */
            int op = opc == '+'   ? OP_INTERSECT
                     : opc == '-' ? OP_SUBTRACT
                     : opc == 'u' ? OP_UNION
                                  : OP_XOR;
            union tree *left = db_tree_parse(msg, argv[1], resp);
            if (!left)
                goto out;
            union tree *right = db_tree_parse(msg, argv[2], resp);
            if (!right) {
                db_free_tree(left, resp);
                goto out;
            }
            tp = db_tree_new_node(op);
            tp->tr_b.tb_left = left;
            tp->tr_b.tb_right = right;
            goto out;
        }
    }

    switch (argv[0][0]) {
    case '!':
    case 'G':
    case 'X': {
        if (argc < 2) {
            ku_vls_printf(msg,
                          "db_tree_parse: unary operator %s has insufficient operands "
                          "in %s\n",
                          argv[0], str);
            break;
        }
        union tree *operand = db_tree_parse(msg, argv[1], resp);
        if (!operand)
            break;
        tp = db_tree_new_node(argv[0][0] == '!' ? OP_NOT : argv[0][0] == 'G' ? OP_GUARD : OP_XNOP);
        tp->tr_b.tb_left = operand;
        break;
    }
    case 'N': tp = db_tree_new_node(OP_NOP); break;
    case 'l': tp = parse_leaf(msg, argc, argv); break;
    default:
        ku_vls_printf(msg, "db_tree_parse: unable to interpret operator '%s'\n", argv[0]);
        break;
    }

out:
    ku_free((void *)argv, "db_tree_parse argv");
    return tp;
}
