/*
 * fuse_grid.cpp: the box grid that gives the edge breaker, the face fuser
 * and the region vertex check their candidates.
 *
 * Invariant: an item is listed in every cell its box touches, or in the
 * big list; cell coordinates come from one monotone floor, so a query box
 * meeting an item box shares a cell with it and the item is answered.
 */
#include <math.h>
#include <string.h>

#include "ku/sort.h"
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

static int grid_i64_compare(const void *a, const void *b, void *ctx)
{
    (void)ctx;
    int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
    return x < y ? -1 : x > y;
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
    if (!g->all && g->ncells)
        ku_sort(g->cells, (size_t)g->ncells, sizeof(struct fuse_gcell), grid_cell_compare, NULL);
}

/* The first listing of cell k. */
static int64_t grid_lower(const struct fuse_bgrid *g, const int64_t k[3])
{
    struct fuse_gcell key = { { k[0], k[1], k[2] }, INT64_MIN };
    int64_t a = 0, b = g->ncells;
    while (a < b) {
        int64_t mid = a + (b - a) / 2;
        if (grid_cell_compare(&g->cells[mid], &key, NULL) < 0)
            a = mid + 1;
        else
            b = mid;
    }
    return a;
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
    for (int64_t i = 0; i < g->nbig; i++)
        fuse_ibuf_push(out, g->big[i]);
    for (int64_t x = lo[0]; x <= hi[0]; x++)
        for (int64_t y = lo[1]; y <= hi[1]; y++)
            for (int64_t z = lo[2]; z <= hi[2]; z++) {
                const int64_t k[3] = { x, y, z };
                for (int64_t c = grid_lower(g, k); c < g->ncells && g->cells[c].k[0] == x &&
                                                   g->cells[c].k[1] == y && g->cells[c].k[2] == z;
                     c++)
                    fuse_ibuf_push(out, g->cells[c].item);
            }
    if (out->n < 2)
        return;
    ku_sort(out->v, (size_t)out->n, sizeof(int64_t), grid_i64_compare, NULL);
    int64_t w = 1;
    for (int64_t r = 1; r < out->n; r++)
        if (out->v[r] != out->v[w - 1])
            out->v[w++] = out->v[r];
    out->n = w;
}

void fuse_bgrid_free(struct fuse_bgrid *g)
{
    if (g->cells)
        nmg_free(g->cells, GRID_LABEL);
    if (g->big)
        nmg_free(g->big, GRID_LABEL);
    memset(g, 0, sizeof(*g));
}
