/*
 * unwind.cpp: the per-thread chain of records a fatal error frees.
 *
 * Invariant: unwind_top is the calling thread's newest live record; each
 * record's next is the one registered before it.  Nothing here allocates.
 */
#include "ku/unwind.h"

#include "ku/bomb.h"
#include "ku/ptbl.h"

static thread_local struct ku_unwind *unwind_top;

void ku_unwind_push(struct ku_unwind *u, void (*fn)(void *arg), void *arg)
{
    u->fn = fn;
    u->arg = arg;
    u->next = unwind_top;
    unwind_top = u;
}

void ku_unwind_pop(struct ku_unwind *u)
{
    struct ku_unwind **p = &unwind_top;
    while (*p && *p != u)
        p = &(*p)->next;
    if (!*p)
        ku_bomb("ku_unwind_pop(): record not registered\n");
    *p = u->next;
    u->next = NULL;
}

struct ku_unwind *ku_unwind_top(void)
{
    return unwind_top;
}

void ku_unwind_run(struct ku_unwind *mark)
{
    while (unwind_top && unwind_top != mark) {
        struct ku_unwind *u = unwind_top;
        unwind_top = u->next;
        u->next = NULL;
        u->fn(u->arg);
    }
}

void ku_unwind_free_ptbl(void *tbl)
{
    ku_ptbl_free((struct ku_ptbl *)tbl);
}
