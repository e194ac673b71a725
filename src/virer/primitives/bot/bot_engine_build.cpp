/*
 * bot_engine_build.cpp: build of the large-mesh engine: a binary tree by
 * binned surface-area-heuristic splits over triangle centroids (the top
 * levels on the calling thread, the subtrees below them as tasks on the
 * library's worker threads), folded into nodes of four children, and the
 * triangles' vertices packed in leaf order.
 *
 * Invariant: every kept triangle sits in exactly one leaf, whose box and
 * every ancestor's box hold it (rounded outward to float and grown by the
 * slack margin); a subtree's decisions depend on its triangles alone, so
 * any number of threads builds the very same tree.
 */
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/parallel.h"
#include "virer/primitives/bot/bot_engine.h"
#include "virer/primitives/bot/bot_tri.h"
#include "virer/primitives/bot_ray.h"

#define BOT_ENGINE_BINS      16
#define BOT_ENGINE_LEAF_MAX  8   /* a subset this small may stay a leaf */
#define BOT_ENGINE_LEAF_MIN  3   /* never split below this */
#define BOT_ENGINE_TRAVERSAL 1.0 /* cost of a node visit against one test */
#define BOT_ENGINE_PAR_MIN   50000 /* fewer triangles build on one thread */
#define BOT_ENGINE_TASKS_MAX 1024  /* subtrees handed to workers, at most */
#define BOT_ENGINE_CHUNK     8192  /* triangles per share of the flat passes */

/* One triangle during a build: its box (rounded outward and padded),
 * its box centre and its number; records move as subsets are split, so
 * every pass reads them in order. */
struct bot_engine_ref {
    float lo[3], hi[3], c[3];
    uint32_t id;
};

/* The box and the centre bounds of a subset. */
struct bot_engine_bounds {
    float lo[3], hi[3], clo[3], chi[3];
};

/* A binary node: a leaf of b & ~BOT_ENGINE_LEAF refs from a when b has
 * the leaf bit, else an inner node with children a and b. */
#define BOT_ENGINE_LEAF 0x80000000u
struct bot_engine_bnode {
    float lo[3], hi[3];
    uint32_t a, b;
};

/* A subtree left to a worker: node ni over refs [begin, end). */
struct bot_engine_task {
    uint32_t ni;
    int depth;
    size_t begin, end;
    struct bot_engine_bounds bd;
};

/* Scratch of one build, freed when it ends.  Binary nodes of the subtree
 * over refs [begin, end) below a task's root take slots [2 begin, 2 end);
 * the top levels take slots from 2 n on. */
struct bot_engine_build {
    const struct bot_specific *bs;
    struct bot_engine_ref *refs;
    struct bot_engine_bnode *bn;
    size_t n;
    size_t top, top_cap; /* next free top slot, end of the top slots */
    struct bot_engine_task *tasks;
    size_t ntasks, task_size;
    size_t next;  /* next task or chunk a worker takes (atomic) */
    int depth;    /* deepest level (atomic max) */
    double pad;
    struct bot_engine *e;
    size_t inner; /* binary inner nodes made (atomic) */
};

/* Empty bounds. */
static void bot_engine_bounds_clear(struct bot_engine_bounds *bd)
{
    for (int i = 0; i < 3; i++) {
        bd->lo[i] = bd->clo[i] = FLT_MAX;
        bd->hi[i] = bd->chi[i] = -FLT_MAX;
    }
}

/* x rounded down / up to a float that is not above / below it. */
static float bot_engine_down(double x)
{
    float f = (float)x;
    if ((double)f > x)
        f = nextafterf(f, -FLT_MAX);
    return f;
}
static float bot_engine_up(double x)
{
    float f = (float)x;
    if ((double)f < x)
        f = nextafterf(f, FLT_MAX);
    return f;
}

/* Boxes and centres of kept triangles [k0, k1) of bs. */
template <class TRI, class V>
static void bot_engine_boxes(struct bot_engine_build *b, size_t k0, size_t k1)
{
    const TRI *tris = (const TRI *)b->bs->bot_tris;
    const V *verts = (const V *)b->bs->bot_vertices;
    for (size_t k = k0; k < k1; k++) {
        struct bot_engine_ref *r = &b->refs[k];
        const V *p[3];
        for (int j = 0; j < 3; j++)
            p[j] = verts + 3 * (size_t)tris[k].tri_v[j];
        for (int i = 0; i < 3; i++) {
            double lo = fmin((double)p[0][i], fmin((double)p[1][i], (double)p[2][i]));
            double hi = fmax((double)p[0][i], fmax((double)p[1][i], (double)p[2][i]));
            double slop = b->pad + 1e-12 * (fabs(lo) + fabs(hi));
            r->lo[i] = bot_engine_down(lo - slop);
            r->hi[i] = bot_engine_up(hi + slop);
            r->c[i] = (float)(0.5 * (lo + hi));
        }
        r->id = (uint32_t)k;
    }
}

/* Half the surface area of a box. */
static double bot_engine_area(const float lo[3], const float hi[3])
{
    double dx = (double)hi[0] - lo[0], dy = (double)hi[1] - lo[1], dz = (double)hi[2] - lo[2];
    if (dx < 0 || dy < 0 || dz < 0)
        return 0;
    return dx * dy + dy * dz + dz * dx;
}

/* Grow (lo, hi) by box (blo, bhi). */
static inline void bot_engine_grow(float lo[3], float hi[3], const float blo[3], const float bhi[3])
{
    for (int i = 0; i < 3; i++) { /* plain compares: inlined, unlike fminf */
        lo[i] = blo[i] < lo[i] ? blo[i] : lo[i];
        hi[i] = bhi[i] > hi[i] ? bhi[i] : hi[i];
    }
}

/* The bin of centre coordinate c. */
static inline int bot_engine_bin(float c, double base, double scale)
{
    int bin = (int)(((double)c - base) * scale);
    return bin < 0 ? 0 : (bin >= BOT_ENGINE_BINS ? BOT_ENGINE_BINS - 1 : bin);
}

/* Bounds of refs[begin, end). */
static void bot_engine_measure(const struct bot_engine_build *b, size_t begin, size_t end,
                               struct bot_engine_bounds *bd)
{
    bot_engine_bounds_clear(bd);
    for (size_t k = begin; k < end; k++) {
        const struct bot_engine_ref *r = &b->refs[k];
        bot_engine_grow(bd->lo, bd->hi, r->lo, r->hi);
        bot_engine_grow(bd->clo, bd->chi, r->c, r->c);
    }
}

/* The best binned split of refs[begin, end) (bounds nb) on the widest
 * centre axis, made in place: the number of triangles that went left (0:
 * the subset stays a leaf), with the two sides' bounds in bl and br. */
static size_t bot_engine_split(struct bot_engine_build *b, size_t begin, size_t end,
                               const struct bot_engine_bounds *nb, struct bot_engine_bounds *bl,
                               struct bot_engine_bounds *br)
{
    size_t n = end - begin;
    int axis = 0;
    for (int i = 1; i < 3; i++)
        if (nb->chi[i] - nb->clo[i] > nb->chi[axis] - nb->clo[axis])
            axis = i;
    double ext = (double)nb->chi[axis] - nb->clo[axis];
    if (!(ext > 0)) { /* coincident centres: halves, when too many for a leaf */
        if (n <= BOT_ENGINE_LEAF_MAX)
            return 0;
        bot_engine_measure(b, begin, begin + n / 2, bl);
        bot_engine_measure(b, begin + n / 2, end, br);
        return n / 2;
    }
    size_t cnt[BOT_ENGINE_BINS] = { 0 };
    float blo[BOT_ENGINE_BINS][3], bhi[BOT_ENGINE_BINS][3];
    for (int k = 0; k < BOT_ENGINE_BINS; k++)
        for (int i = 0; i < 3; i++) {
            blo[k][i] = FLT_MAX;
            bhi[k][i] = -FLT_MAX;
        }
    double scale = BOT_ENGINE_BINS / ext, base = nb->clo[axis];
    for (size_t k = begin; k < end; k++) {
        const struct bot_engine_ref *r = &b->refs[k];
        int bin = bot_engine_bin(r->c[axis], base, scale);
        cnt[bin]++;
        bot_engine_grow(blo[bin], bhi[bin], r->lo, r->hi);
    }
    /* sweep from the right, then from the left */
    double rarea[BOT_ENGINE_BINS];
    size_t rcnt[BOT_ENGINE_BINS];
    float lo[3] = { FLT_MAX, FLT_MAX, FLT_MAX }, hi[3] = { -FLT_MAX, -FLT_MAX, -FLT_MAX };
    size_t c = 0;
    for (int k = BOT_ENGINE_BINS - 1; k > 0; k--) {
        c += cnt[k];
        bot_engine_grow(lo, hi, blo[k], bhi[k]);
        rarea[k] = bot_engine_area(lo, hi);
        rcnt[k] = c;
    }
    double best = DBL_MAX;
    int best_bin = -1;
    for (int i = 0; i < 3; i++) {
        lo[i] = FLT_MAX;
        hi[i] = -FLT_MAX;
    }
    c = 0;
    for (int k = 0; k < BOT_ENGINE_BINS - 1; k++) {
        c += cnt[k];
        bot_engine_grow(lo, hi, blo[k], bhi[k]);
        if (c == 0 || rcnt[k + 1] == 0)
            continue;
        double cost = bot_engine_area(lo, hi) * (double)c + rarea[k + 1] * (double)rcnt[k + 1];
        if (cost < best) {
            best = cost;
            best_bin = k;
        }
    }
    double area = bot_engine_area(nb->lo, nb->hi);
    double split_cost = BOT_ENGINE_TRAVERSAL + (area > 0 ? best / area : (double)n);
    if (best_bin < 0 || (split_cost >= (double)n && n <= BOT_ENGINE_LEAF_MAX))
        return 0;
    /* partition (bins up to best_bin go left), measuring both sides */
    bot_engine_bounds_clear(bl);
    bot_engine_bounds_clear(br);
    size_t i = begin, j = end;
    while (i < j) {
        struct bot_engine_ref *r = &b->refs[i];
        if (bot_engine_bin(r->c[axis], base, scale) <= best_bin) {
            bot_engine_grow(bl->lo, bl->hi, r->lo, r->hi);
            bot_engine_grow(bl->clo, bl->chi, r->c, r->c);
            i++;
        } else {
            struct bot_engine_ref t = *r;
            *r = b->refs[--j];
            b->refs[j] = t;
            bot_engine_grow(br->lo, br->hi, t.lo, t.hi);
            bot_engine_grow(br->clo, br->chi, t.c, t.c);
        }
    }
    return i - begin;
}

/* Raise *depth to d (shared by the workers). */
static void bot_engine_note_depth(struct bot_engine_build *b, int d)
{
    int cur = __atomic_load_n(&b->depth, __ATOMIC_RELAXED);
    while (d > cur &&
           !__atomic_compare_exchange_n(&b->depth, &cur, d, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        ;
}

/* Box of binary node ni from bounds bd. */
static void bot_engine_set_box(struct bot_engine_build *b, uint32_t ni,
                               const struct bot_engine_bounds *bd)
{
    memcpy(b->bn[ni].lo, bd->lo, sizeof(bd->lo));
    memcpy(b->bn[ni].hi, bd->hi, sizeof(bd->hi));
}

/* Make binary node ni over refs[begin, end) (bounds bd) at the given
 * depth and its subtree, its descendants at slots from *cursor on. */
static void bot_engine_node_build(struct bot_engine_build *b, uint32_t ni, size_t begin,
                                  size_t end, int depth, const struct bot_engine_bounds *bd,
                                  size_t *cursor, size_t *inner, int *deepest)
{
    bot_engine_set_box(b, ni, bd);
    if (depth > *deepest)
        *deepest = depth;
    size_t n = end - begin;
    size_t left = 0;
    struct bot_engine_bounds bl, br;
    if (n > BOT_ENGINE_LEAF_MIN && depth < BOT_ENGINE_MAX_DEPTH)
        left = bot_engine_split(b, begin, end, bd, &bl, &br);
    if (left == 0 || left == n) {
        b->bn[ni].a = (uint32_t)begin;
        b->bn[ni].b = (uint32_t)n | BOT_ENGINE_LEAF;
        return;
    }
    uint32_t c = (uint32_t)*cursor;
    *cursor += 2;
    (*inner)++;
    b->bn[ni].a = c;
    b->bn[ni].b = c + 1;
    bot_engine_node_build(b, c, begin, begin + left, depth + 1, &bl, cursor, inner, deepest);
    bot_engine_node_build(b, c + 1, begin + left, end, depth + 1, &br, cursor, inner, deepest);
}

/* The top levels: split on the calling thread while a subset is larger
 * than a task, then leave the subtree below to a worker. */
static void bot_engine_top(struct bot_engine_build *b, uint32_t ni, size_t begin, size_t end,
                           int depth, const struct bot_engine_bounds *bd)
{
    size_t n = end - begin;
    if (n <= b->task_size || b->ntasks + 2 >= BOT_ENGINE_TASKS_MAX || b->top + 2 > b->top_cap) {
        struct bot_engine_task *t = &b->tasks[b->ntasks++];
        t->ni = ni;
        t->depth = depth;
        t->begin = begin;
        t->end = end;
        t->bd = *bd;
        return;
    }
    bot_engine_set_box(b, ni, bd);
    bot_engine_note_depth(b, depth);
    struct bot_engine_bounds bl, br;
    size_t left = depth < BOT_ENGINE_MAX_DEPTH ? bot_engine_split(b, begin, end, bd, &bl, &br) : 0;
    if (left == 0 || left == n) {
        b->bn[ni].a = (uint32_t)begin;
        b->bn[ni].b = (uint32_t)n | BOT_ENGINE_LEAF;
        return;
    }
    uint32_t c = (uint32_t)b->top;
    b->top += 2;
    b->inner++;
    b->bn[ni].a = c;
    b->bn[ni].b = c + 1;
    bot_engine_top(b, c, begin, begin + left, depth + 1, &bl);
    bot_engine_top(b, c + 1, begin + left, end, depth + 1, &br);
}

/* Worker: take tasks until none is left. */
static void bot_engine_task_worker(int id, void *data)
{
    (void)id;
    struct bot_engine_build *b = (struct bot_engine_build *)data;
    size_t inner = 0;
    int deepest = 0;
    for (;;) {
        size_t k = __atomic_fetch_add(&b->next, 1, __ATOMIC_RELAXED);
        if (k >= b->ntasks)
            break;
        const struct bot_engine_task *t = &b->tasks[k];
        size_t cursor = 2 * t->begin;
        bot_engine_node_build(b, t->ni, t->begin, t->end, t->depth, &t->bd, &cursor, &inner,
                              &deepest);
    }
    __atomic_fetch_add(&b->inner, inner, __ATOMIC_RELAXED);
    bot_engine_note_depth(b, deepest);
}

/* Vertices of leaf slots [k0, k1) in leaf order. */
template <class TRI, class V>
static void bot_engine_pack(struct bot_engine_build *b, size_t k0, size_t k1)
{
    const TRI *tris = (const TRI *)b->bs->bot_tris;
    const V *verts = (const V *)b->bs->bot_vertices;
    V *out = (V *)b->e->verts;
    for (size_t k = k0; k < k1; k++) {
        const TRI *t = &tris[b->refs[k].id];
        for (int j = 0; j < 3; j++)
            memcpy(out + 9 * k + 3 * j, verts + 3 * (size_t)t->tri_v[j], 3 * sizeof(V));
        b->e->tri[k] = b->refs[k].id;
    }
}

/* Runs step on chunks of [0, b->n) taken from b->next until none is
 * left, in the mesh's vertex precision. */
template <void (*FLOATS)(struct bot_engine_build *, size_t, size_t),
          void (*DOUBLES)(struct bot_engine_build *, size_t, size_t)>
static void bot_engine_chunk_worker(int id, void *data)
{
    (void)id;
    struct bot_engine_build *b = (struct bot_engine_build *)data;
    int floats = (b->bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
    for (;;) {
        size_t k0 = __atomic_fetch_add(&b->next, BOT_ENGINE_CHUNK, __ATOMIC_RELAXED);
        if (k0 >= b->n)
            break;
        size_t k1 = k0 + BOT_ENGINE_CHUNK < b->n ? k0 + BOT_ENGINE_CHUNK : b->n;
        if (floats)
            FLOATS(b, k0, k1);
        else
            DOUBLES(b, k0, k1);
    }
}


/* Run worker over b on ncpu threads (one when the mesh is small). */
static void bot_engine_run(struct bot_engine_build *b, void (*worker)(int, void *), size_t ncpu)
{
    b->next = 0;
    if (ncpu == 1 || b->n < BOT_ENGINE_PAR_MIN)
        worker(0, b);
    else
        ku_parallel(worker, ncpu, b);
}

/* The children binary node bi contributes to a wide node: its two
 * children, the inner one of largest area opened while there is room. */
static int bot_engine_gather(const struct bot_engine_build *b, uint32_t bi, uint32_t kids[4])
{
    int nk = 2;
    kids[0] = b->bn[bi].a;
    kids[1] = b->bn[bi].b;
    while (nk < 4) {
        int best = -1;
        double area = -1;
        for (int k = 0; k < nk; k++) {
            const struct bot_engine_bnode *c = &b->bn[kids[k]];
            if (c->b & BOT_ENGINE_LEAF)
                continue;
            double a = bot_engine_area(c->lo, c->hi);
            if (a > area) {
                area = a;
                best = k;
            }
        }
        if (best < 0)
            break;
        uint32_t c = kids[best];
        kids[best] = b->bn[c].a;
        kids[nk++] = b->bn[c].b;
    }
    return nk;
}

/* Wide nodes the subtree of inner binary node bi folds into. */
static size_t bot_engine_count(const struct bot_engine_build *b, uint32_t bi)
{
    uint32_t kids[4];
    int nk = bot_engine_gather(b, bi, kids);
    size_t n = 1;
    for (int k = 0; k < nk; k++)
        if (!(b->bn[kids[k]].b & BOT_ENGINE_LEAF))
            n += bot_engine_count(b, kids[k]);
    return n;
}

/* Fill wide node wi with child slot k from binary node bi (a leaf or
 * the wide node made for it). */
static uint32_t bot_engine_fold(struct bot_engine_build *b, uint32_t bi);
static void bot_engine_slot(struct bot_engine_build *b, uint32_t wi, int k, uint32_t bi)
{
    const struct bot_engine_bnode *c = &b->bn[bi];
    uint32_t child, count;
    if (c->b & BOT_ENGINE_LEAF) {
        child = c->a;
        count = c->b & ~BOT_ENGINE_LEAF;
    } else {
        child = bot_engine_fold(b, bi);
        count = 0;
    }
    struct bot_engine_node *nd = &b->e->nodes[wi];
    for (int i = 0; i < 3; i++) {
        nd->lo[i][k] = c->lo[i];
        nd->hi[i][k] = c->hi[i];
    }
    nd->child[k] = child;
    nd->count[k] = count;
}

/* A wide node with no child. */
static void bot_engine_node_clear(struct bot_engine_node *nd)
{
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 3; i++) {
            nd->lo[i][k] = INFINITY;
            nd->hi[i][k] = -INFINITY;
        }
        nd->child[k] = BOT_ENGINE_NONE;
        nd->count[k] = 0;
    }
}

/* The wide node made for inner binary node bi and its subtree. */
static uint32_t bot_engine_fold(struct bot_engine_build *b, uint32_t bi)
{
    uint32_t wi = (uint32_t)b->e->nnodes++;
    bot_engine_node_clear(&b->e->nodes[wi]);
    uint32_t kids[4];
    int nk = bot_engine_gather(b, bi, kids);
    for (int k = 0; k < nk; k++)
        bot_engine_slot(b, wi, k, kids[k]);
    return wi;
}

/* The wide tree of the binary tree rooted at binary node root. */
static void bot_engine_fold_all(struct bot_engine_build *b, uint32_t root)
{
    struct bot_engine *e = b->e;
    int leaf_root = (b->bn[root].b & BOT_ENGINE_LEAF) != 0;
    size_t nn = leaf_root ? 1 : bot_engine_count(b, root);
    e->node_block = ku_malloc(nn * sizeof(struct bot_engine_node) + 64, "bot_engine nodes");
    e->nodes = (struct bot_engine_node *)(((uintptr_t)e->node_block + 63) & ~(uintptr_t)63);
    e->nnodes = 0;
    if (leaf_root) {
        e->nnodes = 1;
        bot_engine_node_clear(&e->nodes[0]);
        bot_engine_slot(b, 0, 0, root);
    } else {
        bot_engine_fold(b, root);
    }
}

struct bot_engine *bot_engine_build(const struct bot_specific *bs, size_t ncpu)
{
    struct bot_engine *e = (struct bot_engine *)ku_calloc(1, sizeof(*e), "struct bot_engine");
    size_t n = bs->bot_ntri;
    e->ntri = n;
    e->vbytes = (bs->bot_flags & RT_BOT_USE_FLOATS) ? sizeof(float) : sizeof(double);
    if (n == 0)
        return e;
    struct bot_engine_build b;
    memset(&b, 0, sizeof(b));
    b.bs = bs;
    b.e = e;
    b.n = n;
    b.pad = bs->bot_toler > 0 ? bs->bot_los : 0.0;
    b.refs = (struct bot_engine_ref *)ku_malloc(n * sizeof(struct bot_engine_ref),
                                                "bot_engine refs");
    b.top = 2 * n;
    b.top_cap = 2 * n + 2 * BOT_ENGINE_TASKS_MAX + 2;
    b.bn = (struct bot_engine_bnode *)ku_malloc(b.top_cap * sizeof(struct bot_engine_bnode),
                                                "bot_engine binary nodes");
    b.tasks = (struct bot_engine_task *)ku_malloc(BOT_ENGINE_TASKS_MAX * sizeof(*b.tasks),
                                                  "bot_engine tasks");
    size_t threads = ncpu ? ncpu : ku_avail_cpus();
    b.task_size = (threads <= 1 || n < BOT_ENGINE_PAR_MIN) ? n : n / (8 * threads);
    if (b.task_size < 4096)
        b.task_size = 4096;
    bot_engine_run(&b,
                   bot_engine_chunk_worker<bot_engine_boxes<struct tri_specific_float, float>,
                                           bot_engine_boxes<struct tri_specific_double, double>>,
                   ncpu);
    struct bot_engine_bounds root;
    bot_engine_measure(&b, 0, n, &root);
    for (int i = 0; i < 3; i++)
        e->scale = fmax(e->scale, fmax(fabs((double)root.lo[i]), fabs((double)root.hi[i])));
    uint32_t ri = (uint32_t)b.top++;
    bot_engine_top(&b, ri, 0, n, 0, &root);
    if (b.ntasks == 1 || b.n < BOT_ENGINE_PAR_MIN) {
        b.next = 0;
        bot_engine_task_worker(0, &b);
    } else {
        bot_engine_run(&b, bot_engine_task_worker, ncpu);
    }
    e->depth = b.depth;
    bot_engine_fold_all(&b, ri);
    e->tri = (uint32_t *)ku_malloc(n * sizeof(uint32_t), "bot_engine tri");
    e->verts = ku_malloc(9 * n * e->vbytes, "bot_engine verts");
    bot_engine_run(&b,
                   bot_engine_chunk_worker<bot_engine_pack<struct tri_specific_float, float>,
                                           bot_engine_pack<struct tri_specific_double, double>>,
                   ncpu);
    ku_free(b.tasks, "bot_engine tasks");
    ku_free(b.bn, "bot_engine binary nodes");
    ku_free(b.refs, "bot_engine refs");
    return e;
}

