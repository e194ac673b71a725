/*
 * ku/list.h: the intrusive, circular, doubly linked list.
 *
 * A listed record embeds a struct ku_list as its first member, so the
 * record's own magic sits in the link.  A list is a ring through its head
 * (magic KU_LIST_HEAD_MAGIC): an empty head points to itself both ways, the
 * first element is head->forw, the last head->back.  A record is on at most
 * one list through its link.  Nothing here is synchronised.
 */
#ifndef KU_LIST_H
#define KU_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_list {
    uint32_t magic;       /* KU_LIST_HEAD_MAGIC, or the listed record's */
    struct ku_list *forw; /* next link */
    struct ku_list *back; /* previous link */
};

#define KU_CK_LIST_HEAD(_p) KU_CK_MAGIC(_p, KU_LIST_HEAD_MAGIC, "ku_list")

/* Make hp an empty head. */
static inline void ku_list_init(struct ku_list *hp)
{
    hp->magic = KU_LIST_HEAD_MAGIC;
    hp->forw = hp->back = hp;
}

static inline int ku_list_is_empty(const struct ku_list *hp)
{
    return hp->forw == hp;
}

/* Insert e before x; before the head appends at the tail. */
static inline void ku_list_insert(struct ku_list *x, struct ku_list *e)
{
    e->forw = x;
    e->back = x->back;
    x->back->forw = e;
    x->back = e;
}

/* Insert e after x; after the head pushes at the front. */
static inline void ku_list_append(struct ku_list *x, struct ku_list *e)
{
    ku_list_insert(x->forw, e);
}

/* Unlink e from its ring and clear both of its links. */
static inline void ku_list_dequeue(struct ku_list *e)
{
    e->forw->back = e->back;
    e->back->forw = e->forw;
    e->forw = e->back = NULL;
}

/* Walk every element of the ring headed by hp as type *p (link first). */
#define KU_LIST_FOR(_p, _type, _hp)                                                                \
    for ((_p) = (_type *)((_hp)->forw); (struct ku_list *)(_p) != (_hp);                           \
         (_p) = (_type *)(((struct ku_list *)(_p))->forw))

/* Number of elements: links from hp->forw back to hp, stopping also at a
 * null link.  hp is checked as a list head. */
size_t ku_list_len(const struct ku_list *hp);

/* Dequeue and ku_free every element; hp is left empty.  A null forw met on
 * the way is a fatal assertion. */
void ku_list_free(struct ku_list *hp);

/* Verify the ring headed by hp: every element carries magic, every link is
 * mirrored, exactly one head is met.  Returns normally when sound; any
 * fault is logged (naming title) and fatal. */
void ku_ck_list_magic(const struct ku_list *hp, const char *title, uint32_t magic);

KORVID_END_C

#endif /* KU_LIST_H */
