/*
 * index_set.cpp: the index set of one pass (index_set.h).
 *
 * Invariant: a hashed set keeps its load at most one half, each index in
 * at most one slot, probing linearly from its hash.  The thread's stamp
 * table holds no entry equal to a stamp not yet handed out, and at most
 * one live set uses it; the set that holds it is on the unwind chain, so
 * a fatal error inside a pass gives the table back.
 */
#include "index_set.h"

#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/unwind.h"

/* The calling thread's stamp table; freed when the thread ends.  Its block
 * comes from the C allocator, outside the count of live nmg blocks, since
 * it outlives every pass. */
struct index_stamps {
    uint32_t *stamp;
    size_t cap;
    uint32_t last; /* the last stamp handed out */
    int busy;
    struct ku_unwind u;
    ~index_stamps() { free(stamp); }
};

static thread_local struct index_stamps index_stamps_of_thread = { NULL, 0, 0, 0, { NULL, NULL, NULL } };

static void index_stamps_release(void *arg)
{
    ((struct index_stamps *)arg)->busy = 0;
}

/* Takes the thread's table for n indices; 0 when an enclosing pass holds it. */
static int index_stamps_take(struct index_set *s, size_t n)
{
    struct index_stamps *t = &index_stamps_of_thread;
    if (t->busy)
        return 0;
    if (t->cap < n) {
        size_t cap = n + n / 2 + 64;
        uint32_t *grown = (uint32_t *)calloc(cap, sizeof(uint32_t));
        if (!grown)
            return 0;
        free(t->stamp);
        t->stamp = grown;
        t->cap = cap;
        t->last = 0;
    }
    if (++t->last == 0) {
        /* the stamps went round: no entry may hold the new one */
        memset(t->stamp, 0, t->cap * sizeof(uint32_t));
        t->last = 1;
    }
    t->busy = 1;
    ku_unwind_push(&t->u, index_stamps_release, t);
    s->stamp = t->stamp;
    s->cur = t->last;
    return 1;
}

static size_t index_set_hash(int32_t i, size_t cap)
{
    return (size_t)(((uint32_t)i * 2654435761U) >> 7) & (cap - 1);
}

/* Puts i into slots (cap a power of two, i absent). */
static void index_set_put(int32_t *slots, size_t cap, int32_t i)
{
    size_t h = index_set_hash(i, cap);
    while (slots[h] >= 0)
        h = (h + 1) & (cap - 1);
    slots[h] = i;
}

static void index_set_grow(struct index_set *s)
{
    size_t cap = 2 * s->cap;
    int32_t *slots = (int32_t *)nmg_malloc(cap * sizeof(int32_t), "index set slots");
    for (size_t k = 0; k < cap; k++)
        slots[k] = -1;
    for (size_t k = 0; k < s->cap; k++)
        if (s->slots[k] >= 0)
            index_set_put(slots, cap, s->slots[k]);
    if (s->slots != s->local)
        nmg_free(s->slots, "index set slots");
    s->slots = slots;
    s->cap = cap;
}

void index_set_init(struct index_set *s, const struct model *m, const uint32_t *start)
{
    uint32_t magic = *start;
    s->n = 0;
    s->stamp = NULL;
    s->cur = 0;
    if (magic == NMG_MODEL_MAGIC || magic == NMG_REGION_MAGIC || magic == NMG_SHELL_MAGIC) {
        s->slots = NULL;
        s->cap = 0;
        s->flags = NULL;
        if (!index_stamps_take(s, (size_t)m->maxindex + 1))
            s->flags = (unsigned char *)nmg_calloc((size_t)m->maxindex + 1, 1, "index set flags");
        return;
    }
    s->flags = NULL;
    s->slots = s->local;
    s->cap = INDEX_SET_LOCAL;
    for (size_t k = 0; k < s->cap; k++)
        s->slots[k] = -1;
}

int index_set_first(struct index_set *s, int32_t i)
{
    if (s->stamp) {
        if (s->stamp[i] == s->cur)
            return 0;
        s->stamp[i] = s->cur;
        return 1;
    }
    if (s->flags) {
        if (s->flags[i])
            return 0;
        s->flags[i] = 1;
        return 1;
    }
    size_t h = index_set_hash(i, s->cap);
    while (s->slots[h] >= 0) {
        if (s->slots[h] == i)
            return 0;
        h = (h + 1) & (s->cap - 1);
    }
    s->slots[h] = i;
    if (2 * ++s->n > s->cap)
        index_set_grow(s);
    return 1;
}

void index_set_free(struct index_set *s)
{
    if (s->stamp) {
        struct index_stamps *t = &index_stamps_of_thread;
        ku_unwind_pop(&t->u);
        t->busy = 0;
        s->stamp = NULL;
    }
    if (s->flags)
        nmg_free(s->flags, "index set flags");
    if (s->slots && s->slots != s->local)
        nmg_free(s->slots, "index set slots");
    s->flags = NULL;
    s->slots = NULL;
}
