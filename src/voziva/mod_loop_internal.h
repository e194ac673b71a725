/*
 * mod_loop_internal.h: what the loop-surgery files share: moving an
 * edgeuse pair from one loop to another with its mate mirrored, and the
 * circular neighbours of an edgeuse in its loop.
 */
#ifndef VOZIVA_MOD_LOOP_INTERNAL_H
#define VOZIVA_MOD_LOOP_INTERNAL_H

#include "ku/bomb.h"
#include "voziva/nmg.h"

/* Unlinks e after checking that both neighbours link back to it. */
static inline void mod_loop_unlink(struct ku_list *e)
{
    KU_ASSERT(e->forw->back == e);
    KU_ASSERT(e->back->forw == e);
    ku_list_dequeue(e);
}

/* eu to the tail of lu, its mate to the head of lu's mate. */
static inline void mod_loop_move_to_tail(struct edgeuse *eu, struct loopuse *lu)
{
    struct edgeuse *mate = eu->eumate_p;
    mod_loop_unlink(&eu->l);
    ku_list_insert(&lu->down_hd, &eu->l);
    eu->up.lu_p = lu;
    mod_loop_unlink(&mate->l);
    ku_list_append(&lu->lumate_p->down_hd, &mate->l);
    mate->up.lu_p = lu->lumate_p;
}

/* eu right before x in x's loop, its mate right after x's mate. */
static inline void mod_loop_move_before(struct edgeuse *eu, struct edgeuse *x)
{
    struct edgeuse *mate = eu->eumate_p;
    mod_loop_unlink(&eu->l);
    ku_list_insert(&x->l, &eu->l);
    eu->up.lu_p = x->up.lu_p;
    mod_loop_unlink(&mate->l);
    ku_list_append(&x->eumate_p->l, &mate->l);
    mate->up.lu_p = x->eumate_p->up.lu_p;
}

/* The edgeuse after eu in its loop, the list head skipped. */
static inline struct edgeuse *mod_loop_next(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.forw;
    if (p == hd)
        p = p->forw;
    return (struct edgeuse *)p;
}

/* The edgeuse before eu in its loop, the list head skipped. */
static inline struct edgeuse *mod_loop_prev(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.back;
    if (p == hd)
        p = p->back;
    return (struct edgeuse *)p;
}

static inline int mod_loop_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* A new empty loopuse pair in parent, OT_UNSPEC. */
struct loopuse *mod_loop_new_empty(uint32_t *parent);

#endif /* VOZIVA_MOD_LOOP_INTERNAL_H */
