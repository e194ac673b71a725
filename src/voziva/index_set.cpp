/*
 * index_set.cpp: the index set of one pass (index_set.h).
 *
 * Invariant: a hashed set keeps its load at most one half, each index in
 * at most one slot, probing linearly from its hash.
 */
#include "index_set.h"

#include "ku/bomb.h"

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
    if (magic == NMG_MODEL_MAGIC || magic == NMG_REGION_MAGIC || magic == NMG_SHELL_MAGIC) {
        s->flags = (unsigned char *)nmg_calloc((size_t)m->maxindex + 1, 1, "index set flags");
        s->slots = NULL;
        s->cap = 0;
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
    if (s->flags)
        nmg_free(s->flags, "index set flags");
    if (s->slots && s->slots != s->local)
        nmg_free(s->slots, "index set slots");
    s->flags = NULL;
    s->slots = NULL;
}
