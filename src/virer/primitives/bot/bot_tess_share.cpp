/*
 * bot_tess_share.cpp: which vertices of a mesh the tessellation makes one
 * vertex.  Stored meshes often repeat a point under two indices; two
 * vertices on one point are refused by the boolean, so every vertex within
 * the distance tolerance of an earlier kept one takes that one's place.
 *
 * Invariant: kept vertices lie in a hash of cells one tolerance wide, so a
 * vertex meets its candidates in the 27 cells around its own; entries are
 * decided in index order, so the lowest index always wins and the answer
 * does not depend on the hash.
 */
#include <math.h>
#include <stdint.h>

#include "ku/malloc.h"
#include "virer/primitives/bot.h"
#include "bot_tess_internal.h"

#define BOT_TESS_SHARE_NONE SIZE_MAX

/* One cell of the hash: its cell numbers and the first kept vertex. */
struct bot_tess_cell {
    int64_t c[3];
    size_t head; /* BOT_TESS_SHARE_NONE: the slot is free */
};

struct bot_tess_grid {
    struct bot_tess_cell *cells;
    size_t mask;  /* slots - 1, slots a power of two */
    size_t *next; /* the next kept vertex of the same cell */
};

static size_t bot_tess_share_hash(const int64_t c[3])
{
    uint64_t h = (uint64_t)c[0] * 0x9e3779b97f4a7c15ULL;
    h ^= (uint64_t)c[1] * 0xc2b2ae3d27d4eb4fULL + (h << 6) + (h >> 2);
    h ^= (uint64_t)c[2] * 0x165667b19e3779f9ULL + (h << 6) + (h >> 2);
    return (size_t)(h ^ (h >> 29));
}

/* The slot of cell c: the one holding it, or the free one it would take. */
static struct bot_tess_cell *bot_tess_share_slot(const struct bot_tess_grid *g, const int64_t c[3])
{
    size_t i = bot_tess_share_hash(c) & g->mask;
    for (;;) {
        struct bot_tess_cell *cell = &g->cells[i];
        if (cell->head == BOT_TESS_SHARE_NONE ||
            (cell->c[0] == c[0] && cell->c[1] == c[1] && cell->c[2] == c[2]))
            return cell;
        i = (i + 1) & g->mask;
    }
}

/* The lowest kept vertex within dist of p around cell c, or NONE. */
static size_t bot_tess_share_find(const struct bot_tess_grid *g, const fastf_t *pts,
                                  const fastf_t *p, const int64_t c[3], double dist_sq)
{
    size_t best = BOT_TESS_SHARE_NONE;
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dz = -1; dz <= 1; dz++) {
                const int64_t n[3] = { c[0] + dx, c[1] + dy, c[2] + dz };
                const struct bot_tess_cell *cell = bot_tess_share_slot(g, n);
                for (size_t j = cell->head; j != BOT_TESS_SHARE_NONE; j = g->next[j]) {
                    const fastf_t *q = &pts[3 * j];
                    double d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
                    if (j < best && d0 * d0 + d1 * d1 + d2 * d2 <= dist_sq)
                        best = j;
                }
            }
    return best;
}

size_t *rt_bot_tess_share(const struct rt_bot_internal *bot, double dist)
{
    size_t n = bot->num_vertices, slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    size_t *share = (size_t *)ku_malloc((n + 1) * sizeof(*share), "rt_bot_tess: shared vertices");
    struct bot_tess_grid g;
    g.cells = (struct bot_tess_cell *)ku_malloc(slots * sizeof(*g.cells), "rt_bot_tess: cells");
    g.mask = slots - 1;
    g.next = (size_t *)ku_malloc((n + 1) * sizeof(*g.next), "rt_bot_tess: cell lists");
    for (size_t i = 0; i < slots; i++)
        g.cells[i].head = BOT_TESS_SHARE_NONE;
    for (size_t i = 0; i < n; i++) {
        const fastf_t *p = &bot->vertices[3 * i];
        const int64_t c[3] = { (int64_t)floor(p[0] / dist), (int64_t)floor(p[1] / dist),
                               (int64_t)floor(p[2] / dist) };
        size_t j = bot_tess_share_find(&g, bot->vertices, p, c, dist * dist);
        if (j != BOT_TESS_SHARE_NONE) {
            share[i] = j;
            continue;
        }
        share[i] = i;
        struct bot_tess_cell *cell = bot_tess_share_slot(&g, c);
        if (cell->head == BOT_TESS_SHARE_NONE) {
            cell->c[0] = c[0];
            cell->c[1] = c[1];
            cell->c[2] = c[2];
        }
        g.next[i] = cell->head;
        cell->head = i;
    }
    ku_free(g.cells, "rt_bot_tess: cells");
    ku_free(g.next, "rt_bot_tess: cell lists");
    return share;
}
