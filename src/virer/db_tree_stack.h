/*
 * db_tree_stack.h: the explicit stack that the tree routines descend on
 * in place of the thread's own, so that a tree read from a file (a plate
 * minus 100,000 holes is a chain that deep) cannot exhaust the smaller
 * stack of a worker thread; the steps they push with, and their common
 * fatal end on an operator they do not take.
 *
 * Invariant: the first DB_TREE_STACK_LOCAL frames live inside the record,
 * further ones in one ku_malloc'd block that only grows; the record holds
 * no object with a destructor, so ku_bomb may cross a frame holding one
 * (the block is then lost along with everything on the fatal path).
 */
#ifndef VIRER_DB_TREE_STACK_H
#define VIRER_DB_TREE_STACK_H

#include <stddef.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/tree.h"

#define DB_TREE_STACK_LOCAL 32
#define DB_TREE_STACK_LABEL "db_tree_stack"

/* One pending step: a node, and what the routine needs to finish it. */
struct db_tree_frame {
    union tree *tp;
    union tree **slot; /* where a result goes, or null */
    int phase;         /* which step of the node comes next */
    int bits;          /* operator bits or operator of the context */
    size_t value;      /* a result kept while the operands are visited */
};

struct db_tree_stack {
    struct db_tree_frame *v;
    size_t n;
    size_t cap;
    struct db_tree_frame local[DB_TREE_STACK_LOCAL];
};

static inline void db_tree_stack_init(struct db_tree_stack *s)
{
    s->v = s->local;
    s->n = 0;
    s->cap = DB_TREE_STACK_LOCAL;
}

static inline void db_tree_stack_push(struct db_tree_stack *s, const union tree *tp,
                                      union tree **slot, int phase, int bits)
{
    if (s->n == s->cap) {
        size_t cap = s->cap * 2;
        struct db_tree_frame *v =
            (struct db_tree_frame *)ku_malloc(cap * sizeof(*v), DB_TREE_STACK_LABEL);
        memcpy(v, s->v, s->n * sizeof(*v));
        if (s->v != s->local)
            ku_free(s->v, DB_TREE_STACK_LABEL);
        s->v = v;
        s->cap = cap;
    }
    struct db_tree_frame *f = &s->v[s->n++];
    f->tp = (union tree *)tp;
    f->slot = slot;
    f->phase = phase;
    f->bits = bits;
    f->value = 0;
}

/* Start a descent at tp: the stack holds only tp's first visit (phase
 * 0, which every routine takes as its entry step), carrying bits. */
static inline void db_tree_stack_start(struct db_tree_stack *s, const union tree *tp, int bits)
{
    db_tree_stack_init(s);
    db_tree_stack_push(s, tp, NULL, 0, bits);
}

/* Push the first visits of tp's operands, the right one first so that
 * the left is taken next; the left carries bits, the right right_bits.
 * Gives db_tree_op_arity of tp: a leaf or an unknown operator pushes
 * nothing, so the caller decides what either means. */
static inline int db_tree_stack_push_operands_bits(struct db_tree_stack *s, const union tree *tp,
                                                   int bits, int right_bits)
{
    int arity = db_tree_op_arity(tp->tr_op);
    if (arity == DB_TREE_ARITY_BINARY)
        db_tree_stack_push(s, tp->tr_b.tb_right, NULL, 0, right_bits);
    if (arity >= DB_TREE_ARITY_UNARY)
        db_tree_stack_push(s, tp->tr_b.tb_left, NULL, 0, bits);
    return arity;
}

/* The same, the operands carrying no bits. */
static inline int db_tree_stack_push_operands(struct db_tree_stack *s, const union tree *tp)
{
    return db_tree_stack_push_operands_bits(s, tp, 0, 0);
}

/* Postfix step: tp again at phase, below the first visits of its
 * operands, so that it is taken once they are all done. */
static inline int db_tree_stack_push_after(struct db_tree_stack *s, const union tree *tp, int phase)
{
    db_tree_stack_push(s, tp, NULL, phase, 0);
    return db_tree_stack_push_operands(s, tp);
}

/* In-order step: tp again at phase with bits, below the first visit of
 * one operand, so that tp resumes once that operand is done. */
static inline void db_tree_stack_descend(struct db_tree_stack *s, const union tree *tp, int phase,
                                         int bits, const union tree *operand)
{
    db_tree_stack_push(s, tp, NULL, phase, bits);
    db_tree_stack_push(s, operand, NULL, 0, 0);
}

/* Take the top frame into *f: 1, or 0 when the stack is empty. */
static inline int db_tree_stack_pop(struct db_tree_stack *s, struct db_tree_frame *f)
{
    if (s->n == 0)
        return 0;
    *f = s->v[--s->n];
    return 1;
}

static inline void db_tree_stack_free(struct db_tree_stack *s)
{
    if (s->v != s->local)
        ku_free(s->v, DB_TREE_STACK_LABEL);
    s->v = s->local;
    s->n = 0;
    s->cap = DB_TREE_STACK_LOCAL;
}

/* A node whose operator the routine func does not take: broken memory,
 * logged with func's name, then fatal with the routine's own text. */
static inline __attribute__((noreturn)) void db_tree_bad_op(const char *func, int op,
                                                            const char *fatal)
{
    ku_log("%s: bad op %d\n", func, op);
    ku_bomb(fatal);
}

/* Before writing one more node's text: make room ahead in doubling
 * steps, since a text buffer on its own grows in fixed steps and a
 * million-node tree would be copied over and over. */
static inline void db_tree_vls_room(struct ku_vls *vls)
{
    if (vls->vls_max - vls->vls_offset - vls->vls_len < 256)
        ku_vls_extend(vls, vls->vls_len + 256);
}

#endif /* VIRER_DB_TREE_STACK_H */
