/*
 * fuse_grid.cpp: the box grid that gives the edge breaker, the face fuser
 * and the region vertex check their candidates.
 *
 * Invariant: an item is listed in every cell its box touches, or in the
 * big list; cell coordinates come from one monotone floor, so a query box
 * meeting an item box shares a cell with it and the item is answered.
 * Cells are found through a hash of their coordinates.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "voziva/nmg_fuse.h"
#include "fuse_internal.h"

#define GRID_LABEL     "fuse_bgrid"
#define GRID_MAX_SPAN  64   /* an item over more cells goes to the big list */
#define GRID_MAX_QUERY 4096 /* a query over more cells scans everything */

static int64_t grid_key(double c, double h)
{
    double q = floor(c / h);
    if (q > 1e15)
        return (int64_t)1e15;
    if (q < -1e15)
        return -(int64_t)1e15;
    return (int64_t)q;
}

static int grid_cell_compare(const void *a, const void *b, void *ctx)
{
    (void)ctx;
    const struct fuse_gcell *x = (const struct fuse_gcell *)a, *y = (const struct fuse_gcell *)b;
    for (int k = 0; k < 3; k++)
        if (x->k[k] != y->k[k])
            return x->k[k] < y->k[k] ? -1 : 1;
    return x->item < y->item ? -1 : x->item > y->item;
}

void fuse_ibuf_push(struct fuse_ibuf *b, int64_t x)
{
    if (b->n == b->cap) {
        b->cap = b->cap ? 2 * b->cap : 64;
        b->v = (int64_t *)nmg_realloc(b->v, sizeof(int64_t) * (size_t)b->cap, GRID_LABEL);
    }
    b->v[b->n++] = x;
}

void fuse_ibuf_free(struct fuse_ibuf *b)
{
    if (b->v)
        nmg_free(b->v, GRID_LABEL);
    memset(b, 0, sizeof(*b));
}

/* The cell range of a box: 0 when the box or the range is not finite. */
static int grid_range(const struct fuse_bgrid *g, const double b[6], int64_t lo[3], int64_t hi[3],
                      double *span)
{
    *span = 1;
    for (int k = 0; k < 3; k++) {
        if (!isfinite(b[k]) || !isfinite(b[k + 3]))
            return 0;
        lo[k] = grid_key(b[k], g->h);
        hi[k] = grid_key(b[k + 3], g->h);
        if (hi[k] < lo[k])
            hi[k] = lo[k];
        *span *= (double)(hi[k] - lo[k] + 1);
    }
    return 1;
}

/* Lists item i in every cell of its range, or in the big list. */
static void grid_list(struct fuse_bgrid *g, const int64_t lo[3], const int64_t hi[3], int64_t i,
                      int64_t *cap)
{
    for (int64_t x = lo[0]; x <= hi[0]; x++)
        for (int64_t y = lo[1]; y <= hi[1]; y++)
            for (int64_t z = lo[2]; z <= hi[2]; z++) {
                if (g->ncells == *cap) {
                    *cap = *cap ? 2 * *cap : 256;
                    g->cells = (struct fuse_gcell *)nmg_realloc(
                        g->cells, sizeof(struct fuse_gcell) * (size_t)*cap, GRID_LABEL);
                }
                struct fuse_gcell *c = &g->cells[g->ncells++];
                c->k[0] = x;
                c->k[1] = y;
                c->k[2] = z;
                c->item = i;
            }
}

static uint64_t grid_hash(const int64_t k[3])
{
    uint64_t x = (uint64_t)k[0] * 0x9e3779b97f4a7c15ULL ^ (uint64_t)k[1] * 0xc2b2ae3d27d4eb4fULL ^
                 (uint64_t)k[2] * 0x165667b19e3779f9ULL;
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    return x ^ (x >> 29);
}

static int grid_same_cell(const struct fuse_gcell *c, const int64_t k[3])
{
    return c->k[0] == k[0] && c->k[1] == k[1] && c->k[2] == k[2];
}

void fuse_chash_build(struct fuse_chash *h, const struct fuse_gcell *c, int64_t n)
{
    uint64_t size = 16;
    while (size < 2 * (uint64_t)n)
        size *= 2;
    h->mask = size - 1;
    h->cells = c;
    h->ncells = n;
    h->first = (int64_t *)nmg_malloc(sizeof(int64_t) * size, GRID_LABEL);
    for (uint64_t i = 0; i < size; i++)
        h->first[i] = -1;
    for (int64_t i = 0; i < n; i++) {
        if (i > 0 && grid_same_cell(&c[i - 1], c[i].k))
            continue;
        uint64_t s = grid_hash(c[i].k) & h->mask;
        while (h->first[s] >= 0)
            s = (s + 1) & h->mask;
        h->first[s] = i;
    }
}

int64_t fuse_chash_find(const struct fuse_chash *h, const int64_t k[3])
{
    if (!h->first)
        return -1;
    for (uint64_t s = grid_hash(k) & h->mask;; s = (s + 1) & h->mask) {
        int64_t i = h->first[s];
        if (i < 0 || grid_same_cell(&h->cells[i], k))
            return i;
    }
}

void fuse_chash_free(struct fuse_chash *h)
{
    if (h->first)
        nmg_free(h->first, GRID_LABEL);
    memset(h, 0, sizeof(*h));
}

void fuse_sort_i64(int64_t *v, int64_t n)
{
    if (n > 24) {
        std::sort(v, v + n);
        return;
    }
    for (int64_t i = 1; i < n; i++) {
        int64_t x = v[i], j = i;
        for (; j > 0 && v[j - 1] > x; j--)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

/* By cell alone (a stable sort keeps the items' order within a cell). */
static bool grid_key_less(const struct fuse_gcell &x, const struct fuse_gcell &y)
{
    for (int k = 0; k < 3; k++)
        if (x.k[k] != y.k[k])
            return x.k[k] < y.k[k];
    return false;
}

#define GRID_SORT_SMALL 256 /* fewer listings are sorted outright */

/* Listings in ascending item order grouped by cell: a stable counting sort
 * by the cell's hash, then a stable sort by cell inside each hash bucket
 * that holds more than one cell (rare: the buckets outnumber the
 * listings).  Linear, where sorting by cell costs n log n compares. */
void fuse_sort_cells(struct fuse_gcell *c, int64_t n)
{
    int ordered = 1;
    for (int64_t i = 1; i < n && ordered; i++)
        ordered = c[i - 1].item <= c[i].item;
    if (n < GRID_SORT_SMALL || !ordered) {
        std::sort(c, c + n, [](const struct fuse_gcell &x, const struct fuse_gcell &y) {
            return grid_cell_compare(&x, &y, NULL) < 0;
        });
        return;
    }
    uint64_t size = 16;
    while (size < (uint64_t)n)
        size *= 2;
    const uint64_t mask = size - 1;
    int64_t *at = (int64_t *)nmg_calloc((size_t)size + 1, sizeof(int64_t), GRID_LABEL);
    uint64_t *bucket = (uint64_t *)nmg_malloc(sizeof(uint64_t) * (size_t)n, GRID_LABEL);
    struct fuse_gcell *out =
        (struct fuse_gcell *)nmg_malloc(sizeof(struct fuse_gcell) * (size_t)n, GRID_LABEL);
    for (int64_t i = 0; i < n; i++) {
        bucket[i] = grid_hash(c[i].k) & mask;
        at[bucket[i] + 1]++;
    }
    for (uint64_t b = 1; b <= size; b++)
        at[b] += at[b - 1];
    for (int64_t i = 0; i < n; i++)
        out[at[bucket[i]]++] = c[i];
    /* at[b] is now the end of bucket b, at[b - 1] (or 0) its start */
    for (uint64_t b = 0; b < size; b++) {
        int64_t lo = b ? at[b - 1] : 0, hi = at[b];
        int mixed = 0;
        for (int64_t i = lo + 1; i < hi && !mixed; i++)
            mixed = !grid_same_cell(&out[i], out[lo].k);
        if (mixed)
            std::stable_sort(out + lo, out + hi, grid_key_less);
    }
    memcpy(c, out, sizeof(struct fuse_gcell) * (size_t)n);
    nmg_free(out, GRID_LABEL);
    nmg_free(bucket, GRID_LABEL);
    nmg_free(at, GRID_LABEL);
}

int nmg_fuse_plain_loops = 0;

void fuse_bgrid_build(struct fuse_bgrid *g, const double (*box)[6], int64_t n, double h)
{
    memset(g, 0, sizeof(*g));
    g->h = h;
    g->n = n;
    if (nmg_fuse_plain_loops || !(h > 0) || !isfinite(h)) {
        g->all = 1;
        return;
    }
    int64_t cap = 0, bigcap = 0;
    for (int64_t i = 0; i < n && !g->all; i++) {
        int64_t lo[3], hi[3];
        double span;
        if (!grid_range(g, box[i], lo, hi, &span)) {
            g->all = 1;
        } else if (span > GRID_MAX_SPAN) {
            if (g->nbig == bigcap) {
                bigcap = bigcap ? 2 * bigcap : 16;
                g->big = (int64_t *)nmg_realloc(g->big, sizeof(int64_t) * (size_t)bigcap,
                                                GRID_LABEL);
            }
            g->big[g->nbig++] = i;
        } else {
            grid_list(g, lo, hi, i, &cap);
        }
    }
    if (!g->all && g->ncells) {
        fuse_sort_cells(g->cells, g->ncells);
        fuse_chash_build(&g->hash, g->cells, g->ncells);
    }
    if (!g->all)
        g->seen = (uint32_t *)nmg_calloc((size_t)n + 1, sizeof(uint32_t), GRID_LABEL);
}

/* Item i into out unless this query answered it already. */
static void grid_answer(const struct fuse_bgrid *g, uint32_t pass, int64_t i, struct fuse_ibuf *out)
{
    if (g->seen[i] == pass)
        return;
    g->seen[i] = pass;
    fuse_ibuf_push(out, i);
}

void fuse_bgrid_query(const struct fuse_bgrid *g, const double q[6], struct fuse_ibuf *out)
{
    out->n = 0;
    int64_t lo[3], hi[3];
    double span;
    if (g->all || !grid_range(g, q, lo, hi, &span) || span > GRID_MAX_QUERY) {
        for (int64_t i = 0; i < g->n; i++)
            fuse_ibuf_push(out, i);
        return;
    }
    /* an item listed in several of the cells is answered once */
    uint32_t pass = ++g->seen[g->n];
    if (pass == 0) {
        memset(g->seen, 0, sizeof(uint32_t) * (size_t)g->n);
        pass = g->seen[g->n] = 1;
    }
    for (int64_t i = 0; i < g->nbig; i++)
        grid_answer(g, pass, g->big[i], out);
    for (int64_t x = lo[0]; x <= hi[0]; x++)
        for (int64_t y = lo[1]; y <= hi[1]; y++)
            for (int64_t z = lo[2]; z <= hi[2]; z++) {
                const int64_t k[3] = { x, y, z };
                int64_t c = fuse_chash_find(&g->hash, k);
                for (; c >= 0 && c < g->ncells && grid_same_cell(&g->cells[c], k); c++)
                    grid_answer(g, pass, g->cells[c].item, out);
            }
    if (out->n < 2)
        return;
    fuse_sort_i64(out->v, out->n);
}

void fuse_bgrid_free(struct fuse_bgrid *g)
{
    if (g->cells)
        nmg_free(g->cells, GRID_LABEL);
    if (g->big)
        nmg_free(g->big, GRID_LABEL);
    if (g->seen)
        nmg_free(g->seen, GRID_LABEL);
    fuse_chash_free(&g->hash);
    memset(g, 0, sizeof(*g));
}
