/*
 * cell_runs.cpp: an open-addressed table from a cell key to the run of
 * grid entries holding it, over an entry array already sorted by key.
 *
 * Invariant: the table holds at most half as many runs as slots, so every
 * probe sequence ends at an empty slot (end 0: an occupied slot's run is
 * never empty).  Read-only once built.
 */
#include <string.h>

#include "cell_runs.h"
#include "voziva/nmg.h"

struct cell_run_slot {
    uint64_t key;
    size_t first, end; /* end 0: the slot is empty */
};

static uint64_t cell_runs_key_at(const void *base, size_t i, size_t stride)
{
    uint64_t k;
    memcpy(&k, (const char *)base + i * stride, sizeof k);
    return k;
}

/* The first slot to try for key: the high bits of a multiplicative hash,
 * since grid keys packed from coordinates differ mostly in their low
 * bits. */
static size_t cell_runs_home(const struct cell_runs *cr, uint64_t key)
{
    uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    return (size_t)(h * 0xBF58476D1CE4E5B9ULL >> 32) & cr->mask;
}

void cell_runs_build(struct cell_runs *cr, const void *base, size_t n, size_t stride)
{
    cr->slots = NULL;
    cr->mask = 0;
    size_t runs = 0;
    for (size_t i = 0; i < n; i++)
        runs += i == 0 || cell_runs_key_at(base, i, stride) != cell_runs_key_at(base, i - 1, stride);
    if (!runs)
        return;
    size_t size = 16;
    while (size < 2 * runs)
        size *= 2;
    cr->slots = (struct cell_run_slot *)nmg_calloc(size, sizeof *cr->slots, "cell runs");
    cr->mask = size - 1;
    for (size_t i = 0; i < n;) {
        uint64_t key = cell_runs_key_at(base, i, stride);
        size_t j = i + 1;
        while (j < n && cell_runs_key_at(base, j, stride) == key)
            j++;
        size_t s = cell_runs_home(cr, key);
        while (cr->slots[s].end)
            s = (s + 1) & cr->mask;
        cr->slots[s].key = key;
        cr->slots[s].first = i;
        cr->slots[s].end = j;
        i = j;
    }
}

size_t cell_runs_find(const struct cell_runs *cr, uint64_t key, size_t *first)
{
    *first = 0;
    if (!cr->slots)
        return 0;
    for (size_t s = cell_runs_home(cr, key);; s = (s + 1) & cr->mask) {
        const struct cell_run_slot *sl = &cr->slots[s];
        if (!sl->end)
            return 0;
        if (sl->key == key) {
            *first = sl->first;
            return sl->end;
        }
    }
}

void cell_runs_free(struct cell_runs *cr)
{
    nmg_free(cr->slots, "cell runs");
    cr->slots = NULL;
    cr->mask = 0;
}
