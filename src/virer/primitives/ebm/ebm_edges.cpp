/*
 * ebm_edges.cpp: collecting an extruded bitmap's outline edges along its
 * grid lines and sorting them into closed loops.
 *
 * Invariant: sorting finds the edges at a grid point through a table keyed
 * by the point (open addressing, at least twice as many slots as edges),
 * so each step costs the same whatever the number of edges; the loops and
 * their order are those of a scan of the remaining list at every step.
 * The tables live in plain blocks, released before a fatal error is
 * raised for edges that do not close into loops.
 */
#include "virer/primitives/ebm/ebm_edges.h"

#include <stdint.h>
#include <stdlib.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "virer/primitives/ebm.h"

#define EBM_EDGE_MAGIC 0x65626d65U /* "ebme" */
#define EBM_EDGES_AT   4           /* edges that can end at one grid point */
#define EBM_EDGES_NONE ((size_t)-1)

/* ---- collection ---- */

static int ebm_edges_solid(const unsigned char *grid, uint32_t w, int x, int y)
{
    return ebm_cell(grid, w, x, y) != 0;
}

static struct ebm_edge *ebm_edges_add(struct ku_list *head, struct ebm_edge *e, int x1, int y1,
                                      int x2, int y2, int solid_right)
{
    e->x1 = x1;
    e->y1 = y1;
    e->x2 = x2;
    e->y2 = y2;
    e->solid_right = solid_right;
    e->start_vertex = NULL;
    e->l.magic = EBM_EDGE_MAGIC;
    ku_list_append(head, &e->l);
    return e + 1;
}

/* Runs the collection: with block null only counts.  One pass per line. */
static size_t ebm_edges_walk(struct ku_list *head, struct ebm_edge *block,
                             const struct rt_ebm_internal *eip, const unsigned char *grid)
{
    const int w = (int)eip->w, n = (int)eip->n;
    size_t count = 0;
    int x, y;

    for (x = 0; x <= w; x++)
        for (y = 0; y <= n;) {
            int s = ebm_edges_solid(grid, eip->w, x, y), y0 = y;
            if (ebm_edges_solid(grid, eip->w, x - 1, y) == s) {
                y++;
                continue;
            }
            while (y <= n &&
                   ebm_edges_solid(grid, eip->w, x - 1, y) != ebm_edges_solid(grid, eip->w, x, y) &&
                   ebm_edges_solid(grid, eip->w, x, y) == s)
                y++;
            if (block)
                block = ebm_edges_add(head, block, x, y0, x, y, s);
            count++;
        }
    for (y = 0; y <= n; y++)
        for (x = 0; x <= w;) {
            int s = ebm_edges_solid(grid, eip->w, x, y - 1), x0 = x;
            if (ebm_edges_solid(grid, eip->w, x, y) == s) {
                x++;
                continue;
            }
            while (x <= w &&
                   ebm_edges_solid(grid, eip->w, x, y - 1) != ebm_edges_solid(grid, eip->w, x, y) &&
                   ebm_edges_solid(grid, eip->w, x, y - 1) == s)
                x++;
            if (block)
                block = ebm_edges_add(head, block, x0, y, x, y, s);
            count++;
        }
    return count;
}

size_t ebm_collect_edges(struct ku_list *head, struct ebm_edge **block,
                         const struct rt_ebm_internal *eip)
{
    const unsigned char *grid = ebm_grid(eip);
    size_t count;

    KU_ASSERT(grid != NULL);
    *block = NULL;
    count = ebm_edges_walk(NULL, NULL, eip, grid);
    if (count == 0)
        return 0;
    *block = (struct ebm_edge *)ku_malloc(count * sizeof(struct ebm_edge), "ebm edges");
    (void)ebm_edges_walk(head, *block, eip, grid);
    return count;
}

/* ---- sorting ---- */

/* A vertical edge's start and rank, for the order of loop starts. */
struct ebm_edges_vert {
    int x1, y1;
    size_t rank;
};

/* The edges of one grid point, by rank (list position). */
struct ebm_edges_slot {
    int x, y;
    uint32_t rank[EBM_EDGES_AT];
    uint8_t used, count;
};

struct ebm_edges_sort {
    struct ebm_edge **edge;      /* by rank */
    char *done;                  /* by rank: moved to the new list */
    struct ebm_edges_vert *vert; /* vertical edges by (x1, y1) */
    size_t nvert, next_vert;
    struct ebm_edges_slot *slot;
    const char *fatal; /* the first error met, raised once the tables are gone */
    size_t mask;
    int shift; /* 64 - log2 of the slot count */
};

/* The slot of point (x, y): the 16 points of each 4 x 4 tile of the grid
 * lie in one run of slots (a loop's walk stays near its points), the
 * tiles spread by the top bits of a multiplicative hash. */
static size_t ebm_edges_hash(int x, int y, int shift)
{
    uint64_t tile =
        ((uint64_t)((uint32_t)x >> 2) << 32 | ((uint32_t)y >> 2)) * 0x9E3779B97F4A7C15ULL;
    size_t run = shift + 4 < 64 ? (size_t)(tile >> (shift + 4)) : 0;

    return run << 4 | ((uint32_t)y & 3) << 2 | ((uint32_t)x & 3);
}

static struct ebm_edges_slot *ebm_edges_find(struct ebm_edges_sort *st, int x, int y, int add)
{
    size_t i = ebm_edges_hash(x, y, st->shift);

    while (st->slot[i].used) {
        if (st->slot[i].x == x && st->slot[i].y == y)
            return &st->slot[i];
        i = (i + 1) & st->mask;
    }
    if (!add)
        return NULL;
    st->slot[i].used = 1;
    st->slot[i].x = x;
    st->slot[i].y = y;
    return &st->slot[i];
}

static void ebm_edges_index(struct ebm_edges_sort *st, int x, int y, size_t rank)
{
    struct ebm_edges_slot *sl = ebm_edges_find(st, x, y, 1);

    if (sl->count == EBM_EDGES_AT) {
        st->fatal = "rt_ebm_tess: rt_ebm_sort_edges: too many edges at one point\n";
        return;
    }
    sl->rank[sl->count++] = (uint32_t)rank;
}

static int ebm_edges_cmp(const void *a, const void *b)
{
    const struct ebm_edges_vert *va = (const struct ebm_edges_vert *)a;
    const struct ebm_edges_vert *vb = (const struct ebm_edges_vert *)b;

    if (va->x1 != vb->x1)
        return va->x1 < vb->x1 ? -1 : 1;
    if (va->y1 != vb->y1)
        return va->y1 < vb->y1 ? -1 : 1;
    return va->rank < vb->rank ? -1 : va->rank > vb->rank;
}

/* The tables for the m edges of head, in list order. */
static void ebm_edges_setup(struct ebm_edges_sort *st, struct ku_list *head, size_t m)
{
    struct ku_list *lp;
    size_t cap, r = 0;

    KU_ASSERT(m <= UINT32_MAX);
    st->shift = 60;
    cap = 16;
    while (cap < 2 * m) {
        cap <<= 1;
        st->shift--;
    }
    st->edge = (struct ebm_edge **)ku_malloc(m * sizeof(*st->edge), "ebm edge ranks");
    st->done = (char *)ku_calloc(m, 1, "ebm edges done");
    st->vert = (struct ebm_edges_vert *)ku_malloc(m * sizeof(*st->vert), "ebm vertical edges");
    st->slot = (struct ebm_edges_slot *)ku_calloc(cap, sizeof(*st->slot), "ebm edge points");
    st->mask = cap - 1;
    st->nvert = st->next_vert = 0;
    st->fatal = NULL;
    for (lp = head->forw; lp != head; lp = lp->forw, r++) {
        struct ebm_edge *e = (struct ebm_edge *)lp;
        KU_CK_MAGIC(e, EBM_EDGE_MAGIC, "ebm_edge");
        st->edge[r] = e;
        ebm_edges_index(st, e->x1, e->y1, r);
        ebm_edges_index(st, e->x2, e->y2, r);
        if (e->x1 == e->x2) {
            st->vert[st->nvert].x1 = e->x1;
            st->vert[st->nvert].y1 = e->y1;
            st->vert[st->nvert++].rank = r;
        }
    }
    qsort(st->vert, st->nvert, sizeof(*st->vert), ebm_edges_cmp);
}

static void ebm_edges_teardown(struct ebm_edges_sort *st)
{
    ku_free(st->edge, "ebm edge ranks");
    ku_free(st->done, "ebm edges done");
    ku_free(st->vert, "ebm vertical edges");
    ku_free(st->slot, "ebm edge points");
}

/* The remaining vertical edge of least (x1, y1), first in list order on a
 * tie; EBM_EDGES_NONE (st->fatal set) when none is left. */
static size_t ebm_edges_start(struct ebm_edges_sort *st)
{
    while (st->next_vert < st->nvert && st->done[st->vert[st->next_vert].rank])
        st->next_vert++;
    if (st->next_vert == st->nvert) {
        st->fatal = "rt_ebm_tess: rt_ebm_sort_edges: no vertical edges left!\n";
        return EBM_EDGES_NONE;
    }
    return st->vert[st->next_vert].rank;
}

/* 1 when an end of e satisfies the right turn's test for the travel
 * from (px, py) to (cx, cy). */
static int ebm_edges_turns(const struct ebm_edge *e, int want_vertical, int px, int py, int cx,
                           int cy)
{
    const int ex[2] = { e->x1, e->x2 }, ey[2] = { e->y1, e->y2 };
    int k;

    for (k = 0; k < 2; k++) {
        if (want_vertical ? (cx < px ? ey[k] > cy : ey[k] < cy)
                          : (cy < py ? ex[k] < cx : ex[k] > cx))
            return 1;
    }
    return 0;
}

/* The rank of the edge that goes on from (cx, cy), reached from
 * (px, py); EBM_EDGES_NONE (st->fatal set) when there is none or more
 * than two. */
static size_t ebm_edges_next(struct ebm_edges_sort *st, int want_vertical, int px, int py, int cx,
                             int cy)
{
    struct ebm_edges_slot *sl = ebm_edges_find(st, cx, cy, 0);
    size_t cand[EBM_EDGES_AT];
    int i, nc = 0;

    for (i = 0; sl && i < sl->count; i++) {
        const struct ebm_edge *e = st->edge[sl->rank[i]];
        if (!st->done[sl->rank[i]] && (want_vertical ? e->x1 == e->x2 : e->y1 == e->y2))
            cand[nc++] = sl->rank[i];
    }
    if (nc > 2 || nc == 0) {
        st->fatal = nc ? "rt_ebm_tess: rt_ebm_sort_edges: too many edges at one point\n"
                       : "rt_ebm_tess: rt_ebm_sort_edges: no edge to continue loop\n";
        return EBM_EDGES_NONE;
    }
    if (nc == 1)
        return cand[0];
    /* list order first */
    if (cand[1] < cand[0]) {
        size_t t = cand[0];
        cand[0] = cand[1];
        cand[1] = t;
    }
    return ebm_edges_turns(st->edge[cand[0]], want_vertical, px, py, cx, cy) ? cand[0] : cand[1];
}

/* Moves the loop that starts at the edge of rank r to the tail of out;
 * its edge count, or 0 (st->fatal set) when it does not close. */
static int ebm_edges_loop(struct ebm_edges_sort *st, size_t r, struct ku_list *out)
{
    struct ebm_edge *e = st->edge[r];
    int sx = e->x1, sy = e->y1, px = e->x1, py = e->y1, cx = e->x2, cy = e->y2;
    int count = 1, want_vertical = 0;

    st->done[r] = 1;
    ku_list_dequeue(&e->l);
    ku_list_insert(out, &e->l);
    while (cx != sx || cy != sy) {
        r = ebm_edges_next(st, want_vertical, px, py, cx, cy);
        if (r == EBM_EDGES_NONE)
            return 0;
        e = st->edge[r];
        if (e->x2 == cx && e->y2 == cy) {
            int tx = e->x1, ty = e->y1;
            e->x1 = e->x2;
            e->y1 = e->y2;
            e->x2 = tx;
            e->y2 = ty;
            e->solid_right = !e->solid_right;
        }
        px = e->x1;
        py = e->y1;
        cx = e->x2;
        cy = e->y2;
        st->done[r] = 1;
        ku_list_dequeue(&e->l);
        ku_list_insert(out, &e->l);
        count++;
        want_vertical = !want_vertical;
    }
    return count;
}

int rt_ebm_sort_edges(struct ku_list *head)
{
    struct ebm_edges_sort st;
    struct ku_list out;
    size_t m = 0, moved = 0;
    struct ku_list *lp;
    int longest = 0;

    for (lp = head->forw; lp != head; lp = lp->forw)
        m++;
    if (m == 0)
        return 0;
    ebm_edges_setup(&st, head, m);
    ku_list_init(&out);
    while (moved < m && !st.fatal) {
        size_t r = ebm_edges_start(&st);
        int count = r == EBM_EDGES_NONE ? 0 : ebm_edges_loop(&st, r, &out);
        moved += (size_t)count;
        if (count > longest)
            longest = count;
    }
    ebm_edges_teardown(&st);
    if (st.fatal)
        ku_bomb(st.fatal);
    /* the sorted edges replace the emptied list */
    head->forw = out.forw;
    head->back = out.back;
    out.forw->back = head;
    out.back->forw = head;
    return longest;
}
