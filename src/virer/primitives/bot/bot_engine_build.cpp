/*
 * bot_engine_build.cpp: build of the large-mesh engine: a binary tree by
 * binned surface-area-heuristic splits over triangle box centres (the
 * top levels binned and split in shares by every worker, the subtrees
 * below them as tasks; the box pass, the top levels and the tasks run as
 * phases of one crew of the library's worker threads), folded into
 * nodes of eight children (the subtrees below the top levels by the
 * workers, each into the range a serial fold gives it), and the
 * triangles' vertices packed in leaf order.
 *
 * Invariant: every kept triangle sits in exactly one leaf, whose box and
 * every ancestor's box hold it (rounded outward to float and grown by the
 * slack margin); a split keeps each side's refs in their order and its
 * decision depends on its subset's triangles alone (bins merge exactly),
 * so any number of threads builds the very same tree.
 */
#include <float.h>
#include <math.h>
#include <sched.h>
#include <stddef.h>
#include <string.h>
#include <time.h>

#include "ku/bomb.h"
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
#define BOT_ENGINE_SPLIT_CHUNK 16384 /* triangles per share of a top-level pass */

/* Four float lanes, the last one unused by the boxes. */
typedef float bot_engine_v4 __attribute__((vector_size(16)));
typedef int32_t bot_engine_v4i __attribute__((vector_size(16)));

/* One triangle during a build, 32 bytes: its box (rounded outward and
 * padded), in the fourth lane below the bin its subset's binning put it
 * in and in the fourth lane above its number; records move as subsets
 * are split, so every pass reads them in order. */
struct bot_engine_ref {
    float lo[3];
    float bin;
    float hi[3];
    uint32_t id;
};

/* The box of a subset and the bounds of its box centres (lanes 0-2 of
 * each; plain floats, so that no allocation needs vector alignment). */
struct bot_engine_bounds {
    float lo[4], hi[4], clo[4], chi[4];
};

/* A binary node: a leaf of b & ~BOT_ENGINE_LEAF refs from a when b has
 * the leaf bit, else an inner node with children a and b. */
#define BOT_ENGINE_LEAF 0x80000000u
struct bot_engine_bnode {
    float lo[3], hi[3];
    uint32_t a, b;
};

/* How a subset's centres fall in bins: along axis, bin
 * (c - base) * scale, clamped. */
struct bot_engine_plan {
    int axis;
    double base, scale;
};

/* Per bin: the bounds of the triangles whose centre falls in it, and
 * their number. */
struct bot_engine_bins {
    struct bot_engine_bounds b[BOT_ENGINE_BINS];
    size_t cnt[BOT_ENGINE_BINS];
};

/* A subtree left to a worker: node ni over refs [begin, end) of buffer
 * src. */
struct bot_engine_task {
    uint32_t ni;
    int depth;
    size_t begin, end;
    struct bot_engine_ref *src;
    struct bot_engine_bounds bd;
};

/* A subset the top levels split with every worker, and its decision. */
#define BOT_ENGINE_OPEN_LEAF   0
#define BOT_ENGINE_OPEN_SPLIT  1 /* by bins: left side to the other buffer */
#define BOT_ENGINE_OPEN_HALVES 2 /* coincident centres: halves in place */
struct bot_engine_open {
    struct bot_engine_task t;
    struct bot_engine_plan p;
    size_t share0, nshare; /* its shares of the level */
    int kind, best;        /* decision, last bin that goes left */
    size_t left;
    struct bot_engine_bounds bl, br;
    int side_open[2];                 /* its sides opened for the next level */
    struct bot_engine_plan side_p[2]; /* and their plans */
};

/* A worker's share of a top level: refs [begin, end) of open subset
 * open, their bins (made by a pass of their own when fresh, else merged
 * from the pieces a split moved here), where its left and right refs go
 * (lcount of them left), and those refs binned by their side's plan. */
struct bot_engine_share {
    size_t open, begin, end, lpos, rpos, lcount;
    int fresh;
    struct bot_engine_bins bins;
    struct bot_engine_bins side[2];
};

/* A subtree below the top levels where the wide tree enters it: inner
 * binary node bi, folded into wide nodes [wi, wi + count). */
struct bot_engine_entry {
    uint32_t bi, wi;
    size_t count;
};

/* Scratch of one build, freed when it ends.  Binary nodes of the subtree
 * over refs [begin, end) below a task's root take slots [2 begin, 2 end);
 * the top levels take slots from 2 n on.  A subset's refs sit in refs or
 * in spare (a split moves them to the other one); a leaf's always end in
 * refs. */
struct bot_engine_build {
    const struct bot_specific *bs;
    const int *faces; /* 3 corner indices per kept triangle, or null: the block's */
    struct bot_engine_ref *refs, *spare;
    struct bot_engine_bounds *chunk_bd; /* per chunk of the box pass */
    struct bot_engine_bnode *bn;
    size_t n;
    size_t top, top_cap; /* next free top slot, end of the top slots */
    struct bot_engine_task *tasks;
    size_t ntasks, task_size;
    struct bot_engine_open *open;   /* the level being split */
    struct bot_engine_share *share; /* its shares */
    size_t share_cap;               /* room in share */
    size_t nopen, nshare;
    size_t next;  /* next entry or chunk a worker of the fold or the packing takes (atomic) */
    size_t workers; /* workers the last chunked pass ran on (atomic) */
    int depth;    /* deepest level (atomic max) */
    double pad;
    struct bot_engine *e;
    size_t inner; /* binary inner nodes made (atomic) */
    struct bot_engine_entry *entries; /* of the fold, in its order */
    size_t nentries;
    /* the crew of the box pass, the top levels and the tasks */
    uint64_t ticket; /* phase << 48 | items << 24 | next item (atomic) */
    size_t done;     /* items of the phase finished (atomic) */
    int over;        /* 1 once the tree is made (atomic) */
    void (*item)(struct bot_engine_build *, size_t); /* the phase's work on one item */
    size_t pending;  /* items of the phase being set */
    int stage;       /* the step after the phase */
    /* the top levels between phases: two lists of subsets and of shares,
     * the current one, the subsets placed for the next level */
    struct bot_engine_open *lists[2];
    struct bot_engine_share *shares[2];
    int cur, fresh;
    size_t top_inner, nnext;
    uint32_t root;
};

/* Steps of the crew after a phase. */
#define BOT_ENGINE_STAGE_BOXED  0 /* the boxes made */
#define BOT_ENGINE_STAGE_BINNED 1 /* a level's fresh shares binned */
#define BOT_ENGINE_STAGE_MOVED  2 /* a level's refs moved to their sides */
#define BOT_ENGINE_STAGE_BUILT  3 /* the tasks' subtrees made */
#define BOT_ENGINE_TICKET_ITEMS ((uint64_t)1 << 24) /* items of a phase: fewer */

/* Lanes of a vector from four floats, and lane-wise min and max. */
static inline bot_engine_v4 bot_engine_load(const float *p)
{
    bot_engine_v4 v;
    memcpy(&v, p, sizeof(v));
    return v;
}
static inline void bot_engine_store(float *p, bot_engine_v4 v)
{
    memcpy(p, &v, sizeof(v));
}
static inline bot_engine_v4 bot_engine_vmin(bot_engine_v4 a, bot_engine_v4 b)
{
    return a < b ? a : b;
}
static inline bot_engine_v4 bot_engine_vmax(bot_engine_v4 a, bot_engine_v4 b)
{
    return a > b ? a : b;
}

/* Empty bounds. */
static void bot_engine_bounds_clear(struct bot_engine_bounds *bd)
{
    for (int i = 0; i < 4; i++) {
        bd->lo[i] = bd->clo[i] = FLT_MAX;
        bd->hi[i] = bd->chi[i] = -FLT_MAX;
    }
}

/* Grow bd by bounds o. */
static inline void bot_engine_bounds_grow(struct bot_engine_bounds *bd,
                                          const struct bot_engine_bounds *o)
{
    bot_engine_store(bd->lo, bot_engine_vmin(bot_engine_load(bd->lo), bot_engine_load(o->lo)));
    bot_engine_store(bd->hi, bot_engine_vmax(bot_engine_load(bd->hi), bot_engine_load(o->hi)));
    bot_engine_store(bd->clo, bot_engine_vmin(bot_engine_load(bd->clo), bot_engine_load(o->clo)));
    bot_engine_store(bd->chi, bot_engine_vmax(bot_engine_load(bd->chi), bot_engine_load(o->chi)));
}

/* The box of ref r (lanes 0-2; the fourth of hi 0) in lo, hi, and its
 * centre in c. */
static inline void bot_engine_ref_box(const struct bot_engine_ref *r, bot_engine_v4 *lo,
                                      bot_engine_v4 *hi, bot_engine_v4 *c)
{
    const bot_engine_v4i keep = { -1, -1, -1, 0 };
    *lo = bot_engine_load(r->lo);
    *hi = (bot_engine_v4)((bot_engine_v4i)bot_engine_load(r->hi) & keep);
    *c = *lo * 0.5f + *hi * 0.5f; /* halves first: no overflow */
}

/* Grow bd by one triangle's box and centre. */
static inline void bot_engine_bounds_add(struct bot_engine_bounds *bd, bot_engine_v4 lo,
                                         bot_engine_v4 hi, bot_engine_v4 c)
{
    bot_engine_store(bd->lo, bot_engine_vmin(bot_engine_load(bd->lo), lo));
    bot_engine_store(bd->hi, bot_engine_vmax(bot_engine_load(bd->hi), hi));
    bot_engine_store(bd->clo, bot_engine_vmin(bot_engine_load(bd->clo), c));
    bot_engine_store(bd->chi, bot_engine_vmax(bot_engine_load(bd->chi), c));
}

/* x rounded down / up to a float that is not above / below it: the
 * nearest float, or when that lies on the wrong side the next one toward
 * -infinity / +infinity (from an infinity toward the other side, the
 * largest finite float).  Written with masks, not branches: the nearest
 * float lies on the wrong side about half the time, so a branch on it is
 * a coin toss six times a triangle. */
static inline float bot_engine_down(double x)
{
    float f = (float)x;
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    /* the next float down (away from zero below it, toward zero above;
     * past a zero the smallest negative one), taken by masks */
    uint32_t zero = 0u - (uint32_t)((u & 0x7fffffffu) == 0);
    uint32_t next = ((u - 1 + 2 * (u >> 31)) & ~zero) | (0x80000001u & zero);
    uint32_t wrong = 0u - (uint32_t)((double)f > x);
    u = (u & ~wrong) | (next & wrong);
    memcpy(&f, &u, sizeof(f));
    return f;
}
static inline float bot_engine_up(double x)
{
    float f = (float)x;
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    /* the next float up, likewise; past a zero the smallest positive one */
    uint32_t zero = 0u - (uint32_t)((u & 0x7fffffffu) == 0);
    uint32_t next = ((u + 1 - 2 * (u >> 31)) & ~zero) | (0x00000001u & zero);
    uint32_t wrong = 0u - (uint32_t)((double)f < x);
    u = (u & ~wrong) | (next & wrong);
    memcpy(&f, &u, sizeof(f));
    return f;
}

/* Corner j's index of kept triangle k: from the record's face table
 * when the build has it (it holds the block's indices in the block's
 * order, and is a twelfth of the block's size), else from the block. */
template <class TRI>
static inline int bot_engine_corner(const struct bot_engine_build *b, const TRI *tris, size_t k,
                                    int j)
{
    return b->faces ? b->faces[3 * k + (size_t)j] : tris[k].tri_v[j];
}

/* Boxes of kept triangles [k0, k1) of bs (a chunk), their bounds into
 * the chunk's entry of b->chunk_bd. */
template <class TRI, class V>
static void bot_engine_boxes(struct bot_engine_build *b, size_t k0, size_t k1)
{
    struct bot_engine_bounds *bd = &b->chunk_bd[k0 / BOT_ENGINE_CHUNK];
    bot_engine_bounds_clear(bd);
    const TRI *tris = (const TRI *)b->bs->bot_tris;
    const V *verts = (const V *)b->bs->bot_vertices;
    for (size_t k = k0; k < k1; k++) {
        struct bot_engine_ref *r = &b->refs[k];
        const V *p[3];
        for (int j = 0; j < 3; j++)
            p[j] = verts + 3 * (size_t)bot_engine_corner<TRI>(b, tris, k, j);
        for (int i = 0; i < 3; i++) {
            double a = (double)p[0][i], bb = (double)p[1][i], c = (double)p[2][i];
            double lo = a < bb ? a : bb, hi = a < bb ? bb : a;
            lo = c < lo ? c : lo;
            hi = c > hi ? c : hi;
            double slop = b->pad + 1e-12 * (fabs(lo) + fabs(hi));
            r->lo[i] = bot_engine_down(lo - slop);
            r->hi[i] = bot_engine_up(hi + slop);
        }
        r->bin = 0;
        r->id = (uint32_t)k;
        bot_engine_v4 blo, bhi, c;
        bot_engine_ref_box(r, &blo, &bhi, &c);
        bot_engine_bounds_add(bd, blo, bhi, c);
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

/* The binning of a subset of bounds bd along its widest centre axis: 0
 * when every centre coincides on that axis. */
static int bot_engine_plan_of(const struct bot_engine_bounds *bd, struct bot_engine_plan *p)
{
    double ext[3];
    for (int i = 0; i < 3; i++)
        ext[i] = (double)bd->chi[i] - (double)bd->clo[i];
    int axis = 0;
    for (int i = 1; i < 3; i++)
        if (ext[i] > ext[axis])
            axis = i;
    p->axis = axis;
    p->base = bd->clo[axis];
    p->scale = ext[axis] > 0 ? BOT_ENGINE_BINS / ext[axis] : 0;
    return ext[axis] > 0;
}

/* The bin of centre c by plan p. */
static inline int bot_engine_bin(bot_engine_v4 c, const struct bot_engine_plan *p)
{
    int bin = (int)(((double)c[p->axis] - p->base) * p->scale);
    return bin < 0 ? 0 : (bin >= BOT_ENGINE_BINS ? BOT_ENGINE_BINS - 1 : bin);
}

/* Empty bins. */
static void bot_engine_bins_clear(struct bot_engine_bins *bn)
{
    for (int k = 0; k < BOT_ENGINE_BINS; k++) {
        bot_engine_bounds_clear(&bn->b[k]);
        bn->cnt[k] = 0;
    }
}

/* Ref r (box lo, hi, centre c) into bins bn by plan p, its bin noted in
 * it. */
static inline void bot_engine_bins_add(struct bot_engine_bins *bn, const struct bot_engine_plan *p,
                                       struct bot_engine_ref *r, bot_engine_v4 lo,
                                       bot_engine_v4 hi, bot_engine_v4 c)
{
    int k = bot_engine_bin(c, p);
    r->bin = (float)k;
    bn->cnt[k]++;
    bot_engine_bounds_add(&bn->b[k], lo, hi, c);
}

/* Refs [begin, end) of src into bins bn by plan p. */
static void bot_engine_bin_range(struct bot_engine_ref *src, size_t begin, size_t end,
                                 const struct bot_engine_plan *p, struct bot_engine_bins *bn)
{
    for (size_t k = begin; k < end; k++) {
        bot_engine_v4 lo, hi, c;
        bot_engine_ref_box(&src[k], &lo, &hi, &c);
        bot_engine_bins_add(bn, p, &src[k], lo, hi, c);
    }
}

/* Bins o added to bins bn. */
static void bot_engine_bins_merge(struct bot_engine_bins *bn, const struct bot_engine_bins *o)
{
    for (int k = 0; k < BOT_ENGINE_BINS; k++) {
        bn->cnt[k] += o->cnt[k];
        bot_engine_bounds_grow(&bn->b[k], &o->b[k]);
    }
}

/* Bounds of refs [begin, end) of src. */
static void bot_engine_measure(const struct bot_engine_ref *src, size_t begin, size_t end,
                               struct bot_engine_bounds *bd)
{
    bot_engine_bounds_clear(bd);
    for (size_t k = begin; k < end; k++) {
        bot_engine_v4 lo, hi, c;
        bot_engine_ref_box(&src[k], &lo, &hi, &c);
        bot_engine_bounds_add(bd, lo, hi, c);
    }
}

/* Half the surface area of box (lo, hi), 0 when it is empty. */
static inline float bot_engine_varea(bot_engine_v4 lo, bot_engine_v4 hi)
{
    bot_engine_v4 d = hi - lo;
    if (!(d[0] >= 0 && d[1] >= 0 && d[2] >= 0))
        return 0;
    return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
}

/* The best split of n triangles of bounds nb by their bins: the last bin
 * that goes left, with the two sides' bounds in bl and br and the left
 * count in *left; or -1 when the subset stays a leaf.  Only the occupied
 * bins are swept: an empty bin adds nothing to either side, so a cut
 * after it costs what the cut before it does (and the earlier one wins
 * the tie).  Most subsets are small and fill few of the bins. */
static int bot_engine_choose(const struct bot_engine_bins *bn, const struct bot_engine_bounds *nb,
                             size_t n, struct bot_engine_bounds *bl, struct bot_engine_bounds *br,
                             size_t *left)
{
    /* branch-free where the outcome is a coin toss: a node is small and
     * its decisions differ from the last node's */
    int used[BOT_ENGINE_BINS], m = 0;
    for (int k = 0; k < BOT_ENGINE_BINS; k++) {
        used[m] = k;
        m += bn->cnt[k] != 0;
    }
    /* sweep from the right: rarea[i], rcnt[i] of bins used[i..m) */
    float rarea[BOT_ENGINE_BINS];
    size_t rcnt[BOT_ENGINE_BINS];
    const bot_engine_v4 big = { FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX };
    bot_engine_v4 lo = big, hi = -big;
    size_t c = 0;
    for (int i = m - 1; i > 0; i--) {
        const struct bot_engine_bounds *bd = &bn->b[used[i]];
        c += bn->cnt[used[i]];
        lo = bot_engine_vmin(lo, bot_engine_load(bd->lo));
        hi = bot_engine_vmax(hi, bot_engine_load(bd->hi));
        rarea[i] = bot_engine_varea(lo, hi);
        rcnt[i] = c;
    }
    /* then from the left, cutting after each used bin but the last */
    double best = DBL_MAX;
    int best_i = -1;
    lo = big;
    hi = -big;
    c = 0;
    for (int i = 0; i + 1 < m; i++) {
        const struct bot_engine_bounds *bd = &bn->b[used[i]];
        c += bn->cnt[used[i]];
        lo = bot_engine_vmin(lo, bot_engine_load(bd->lo));
        hi = bot_engine_vmax(hi, bot_engine_load(bd->hi));
        double cost = (double)bot_engine_varea(lo, hi) * (double)c +
                      (double)rarea[i + 1] * (double)rcnt[i + 1];
        int better = cost < best; /* the first of equal costs wins */
        best_i = better ? i : best_i;
        best = better ? cost : best;
    }
    double area = bot_engine_area(nb->lo, nb->hi);
    double split_cost = BOT_ENGINE_TRAVERSAL + (area > 0 ? best / area : (double)n);
    if (best_i < 0 || (split_cost >= (double)n && n <= BOT_ENGINE_LEAF_MAX))
        return -1;
    bot_engine_bounds_clear(bl);
    bot_engine_bounds_clear(br);
    *left = 0;
    for (int i = 0; i <= best_i; i++) {
        *left += bn->cnt[used[i]];
        bot_engine_bounds_grow(bl, &bn->b[used[i]]);
    }
    for (int i = best_i + 1; i < m; i++)
        bot_engine_bounds_grow(br, &bn->b[used[i]]);
    return used[best_i];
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
    for (int i = 0; i < 3; i++) {
        b->bn[ni].lo[i] = bd->lo[i];
        b->bn[ni].hi[i] = bd->hi[i];
    }
}

/* The buffer a split of refs in src moves them to. */
static struct bot_engine_ref *bot_engine_other(const struct bot_engine_build *b,
                                               const struct bot_engine_ref *src)
{
    return src == b->refs ? b->spare : b->refs;
}

/* Binary node ni a leaf of refs [begin, end) of src, moved to refs. */
static void bot_engine_leaf(struct bot_engine_build *b, uint32_t ni, struct bot_engine_ref *src,
                            size_t begin, size_t end)
{
    if (src != b->refs)
        memcpy(b->refs + begin, src + begin, (end - begin) * sizeof(*src));
    b->bn[ni].a = (uint32_t)begin;
    b->bn[ni].b = (uint32_t)(end - begin) | BOT_ENGINE_LEAF;
}

/* Whether a side of n triangles (bounds bd) at the given depth will be
 * binned by plan *p; p set when so. */
static int bot_engine_will_bin(const struct bot_engine_bounds *bd, size_t n, int depth,
                               struct bot_engine_plan *p)
{
    return n > BOT_ENGINE_LEAF_MIN && depth < BOT_ENGINE_MAX_DEPTH && bot_engine_plan_of(bd, p);
}

/* Move refs [begin, end) of src to dst, those noted in bins up to best
 * first, each side in its order, and bin each side by its own plan (pl,
 * pr; null for a side not binned) into bl, br. */
static void bot_engine_scatter(const struct bot_engine_ref *src, struct bot_engine_ref *dst,
                               size_t begin, size_t end, size_t lpos, size_t rpos, int best,
                               const struct bot_engine_plan *pl, struct bot_engine_bins *bl,
                               const struct bot_engine_plan *pr, struct bot_engine_bins *br)
{
    const float last = (float)best;
    for (size_t k = begin; k < end; k++) {
        const struct bot_engine_ref *r = &src[k];
        int left = r->bin <= last;
        struct bot_engine_ref *d = &dst[left ? lpos++ : rpos++];
        *d = *r;
        const struct bot_engine_plan *q = left ? pl : pr;
        if (q) {
            bot_engine_v4 lo, hi, c;
            bot_engine_ref_box(r, &lo, &hi, &c);
            bot_engine_bins_add(left ? bl : br, q, d, lo, hi, c);
        }
    }
}

/* Make binary node ni over refs [begin, end) of src (bounds bd; bins bn
 * by its plan, or null) at the given depth and its subtree, its
 * descendants at slots from *cursor on. */
static void bot_engine_node_build(struct bot_engine_build *b, uint32_t ni,
                                  struct bot_engine_ref *src, size_t begin, size_t end, int depth,
                                  const struct bot_engine_bounds *bd,
                                  const struct bot_engine_bins *bn, size_t *cursor, size_t *inner,
                                  int *deepest)
{
    bot_engine_set_box(b, ni, bd);
    if (depth > *deepest)
        *deepest = depth;
    size_t n = end - begin;
    struct bot_engine_plan p;
    if (n <= BOT_ENGINE_LEAF_MIN || depth >= BOT_ENGINE_MAX_DEPTH) {
        bot_engine_leaf(b, ni, src, begin, end);
        return;
    }
    uint32_t c = (uint32_t)*cursor;
    if (!bot_engine_plan_of(bd, &p)) { /* coincident centres: halves, when too many for a leaf */
        if (n <= BOT_ENGINE_LEAF_MAX) {
            bot_engine_leaf(b, ni, src, begin, end);
            return;
        }
        struct bot_engine_bounds hl, hr;
        size_t mid = begin + n / 2;
        bot_engine_measure(src, begin, mid, &hl);
        bot_engine_measure(src, mid, end, &hr);
        *cursor += 2;
        (*inner)++;
        b->bn[ni].a = c;
        b->bn[ni].b = c + 1;
        bot_engine_node_build(b, c, src, begin, mid, depth + 1, &hl, NULL, cursor, inner, deepest);
        bot_engine_node_build(b, c + 1, src, mid, end, depth + 1, &hr, NULL, cursor, inner,
                              deepest);
        return;
    }
    struct bot_engine_bins own;
    if (!bn) {
        bot_engine_bins_clear(&own);
        bot_engine_bin_range(src, begin, end, &p, &own);
        bn = &own;
    }
    struct bot_engine_bounds bl, br;
    size_t left = 0;
    int best = bot_engine_choose(bn, bd, n, &bl, &br, &left);
    if (best < 0) {
        bot_engine_leaf(b, ni, src, begin, end);
        return;
    }
    struct bot_engine_plan pl, pr;
    int lbin = bot_engine_will_bin(&bl, left, depth + 1, &pl);
    int rbin = bot_engine_will_bin(&br, n - left, depth + 1, &pr);
    struct bot_engine_bins lb, rb;
    if (lbin)
        bot_engine_bins_clear(&lb);
    if (rbin)
        bot_engine_bins_clear(&rb);
    struct bot_engine_ref *dst = bot_engine_other(b, src);
    bot_engine_scatter(src, dst, begin, end, begin, begin + left, best, lbin ? &pl : NULL,
                       &lb, rbin ? &pr : NULL, &rb);
    *cursor += 2;
    (*inner)++;
    b->bn[ni].a = c;
    b->bn[ni].b = c + 1;
    bot_engine_node_build(b, c, dst, begin, begin + left, depth + 1, &bl, lbin ? &lb : NULL,
                          cursor, inner, deepest);
    bot_engine_node_build(b, c + 1, dst, begin + left, end, depth + 1, &br, rbin ? &rb : NULL,
                          cursor, inner, deepest);
}

/* Crew item: task k's subtree. */
static void bot_engine_task_item(struct bot_engine_build *b, size_t k)
{
    const struct bot_engine_task *t = &b->tasks[k];
    size_t cursor = 2 * t->begin, inner = 0;
    int deepest = 0;
    bot_engine_node_build(b, t->ni, t->src, t->begin, t->end, t->depth, &t->bd, NULL, &cursor,
                          &inner, &deepest);
    __atomic_fetch_add(&b->inner, inner, __ATOMIC_RELAXED);
    bot_engine_note_depth(b, deepest);
}

/* A top level's first pass on share s of subset o: its bins. */
static void bot_engine_bin_share(struct bot_engine_build *b, struct bot_engine_share *s,
                                 const struct bot_engine_open *o)
{
    (void)b;
    if (!s->fresh || o->p.scale == 0 || o->t.depth >= BOT_ENGINE_MAX_DEPTH)
        return;
    bot_engine_bins_clear(&s->bins);
    bot_engine_bin_range(o->t.src, s->begin, s->end, &o->p, &s->bins);
}

/* A top level's second pass on share s of a subset o split by bins: its
 * refs moved to their sides, those of a side opened for the next level
 * binned by that side's plan. */
static void bot_engine_scatter_share(struct bot_engine_build *b, struct bot_engine_share *s,
                                     const struct bot_engine_open *o)
{
    if (o->kind != BOT_ENGINE_OPEN_SPLIT)
        return;
    for (int i = 0; i < 2; i++)
        if (o->side_open[i])
            bot_engine_bins_clear(&s->side[i]);
    bot_engine_scatter(o->t.src, bot_engine_other(b, o->t.src), s->begin, s->end, s->lpos,
                       s->rpos, o->best, o->side_open[0] ? &o->side_p[0] : NULL, &s->side[0],
                       o->side_open[1] ? &o->side_p[1] : NULL, &s->side[1]);
}

/* Crew item of a top level's pass: PASS on share k. */
template <void (*PASS)(struct bot_engine_build *, struct bot_engine_share *,
                       const struct bot_engine_open *)>
static void bot_engine_share_item(struct bot_engine_build *b, size_t k)
{
    struct bot_engine_share *s = &b->share[k];
    PASS(b, s, &b->open[s->open]);
}

/* Crew item: the boxes of chunk k, in the mesh's vertex precision. */
template <void (*FLOATS)(struct bot_engine_build *, size_t, size_t),
          void (*DOUBLES)(struct bot_engine_build *, size_t, size_t)>
static void bot_engine_chunk_item(struct bot_engine_build *b, size_t k)
{
    size_t k0 = k * BOT_ENGINE_CHUNK;
    size_t k1 = k0 + BOT_ENGINE_CHUNK < b->n ? k0 + BOT_ENGINE_CHUNK : b->n;
    if (b->bs->bot_flags & RT_BOT_USE_FLOATS)
        FLOATS(b, k0, k1);
    else
        DOUBLES(b, k0, k1);
}

/* How far ahead of the slot being packed its record, and then its
 * corners, are fetched: leaf order visits the records at random. */
#define BOT_ENGINE_PACK_AHEAD 16

/* Vertices of leaf slots [k0, k1), placed by BOT_ENGINE_VERT. */
template <class TRI, class V>
static void bot_engine_pack(struct bot_engine_build *b, size_t k0, size_t k1)
{
    const TRI *tris = (const TRI *)b->bs->bot_tris;
    const V *verts = (const V *)b->bs->bot_vertices;
    const struct bot_engine_ref *refs = b->refs;
    V *out = (V *)b->e->verts;
    for (size_t k = k0; k < k1; k++) {
        if (k + 2 * BOT_ENGINE_PACK_AHEAD < k1) {
            size_t id = refs[k + 2 * BOT_ENGINE_PACK_AHEAD].id;
            if (b->faces)
                __builtin_prefetch(b->faces + 3 * id);
            else
                __builtin_prefetch(&tris[id].tri_v);
        }
        if (k + BOT_ENGINE_PACK_AHEAD < k1) {
            size_t id = refs[k + BOT_ENGINE_PACK_AHEAD].id;
            for (int j = 0; j < 3; j++)
                __builtin_prefetch(verts + 3 * (size_t)bot_engine_corner<TRI>(b, tris, id, j));
        }
        size_t id = refs[k].id;
        for (int j = 0; j < 3; j++) {
            size_t c = 3 * (size_t)bot_engine_corner<TRI>(b, tris, id, j);
            for (int i = 0; i < 3; i++)
                out[BOT_ENGINE_VERT(k, j, i)] = verts[c + (size_t)i];
        }
        b->e->tri[k] = refs[k].id;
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
    __atomic_fetch_add(&b->workers, 1, __ATOMIC_RELAXED);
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

/* Refs [begin, end) of open subset k as shares of at most
 * BOT_ENGINE_SPLIT_CHUNK refs, appended to shares[*count], to be binned. */
static void bot_engine_cut(struct bot_engine_share *shares, size_t *count, size_t k, size_t begin,
                           size_t end)
{
    for (size_t at = begin; at < end; at += BOT_ENGINE_SPLIT_CHUNK) {
        struct bot_engine_share *s = &shares[(*count)++];
        s->open = k;
        s->begin = at;
        s->end = end - at > BOT_ENGINE_SPLIT_CHUNK ? at + BOT_ENGINE_SPLIT_CHUNK : end;
        s->fresh = 1;
    }
}

/* Decide open subset o from its shares' bins, as node_build would, and
 * give each share where its refs go. */
static void bot_engine_settle(struct bot_engine_build *b, struct bot_engine_open *o)
{
    const struct bot_engine_task *t = &o->t;
    size_t n = t->end - t->begin;
    bot_engine_set_box(b, t->ni, &t->bd);
    bot_engine_note_depth(b, t->depth);
    o->kind = BOT_ENGINE_OPEN_LEAF;
    o->side_open[0] = o->side_open[1] = 0;
    if (t->depth >= BOT_ENGINE_MAX_DEPTH) {
        bot_engine_leaf(b, t->ni, t->src, t->begin, t->end);
        return;
    }
    if (o->p.scale == 0) { /* coincident centres (never a leaf: far above LEAF_MAX) */
        o->kind = BOT_ENGINE_OPEN_HALVES;
        o->left = n / 2;
        bot_engine_measure(t->src, t->begin, t->begin + o->left, &o->bl);
        bot_engine_measure(t->src, t->begin + o->left, t->end, &o->br);
        return;
    }
    struct bot_engine_bins all;
    bot_engine_bins_clear(&all);
    for (size_t k = 0; k < o->nshare; k++)
        bot_engine_bins_merge(&all, &b->share[o->share0 + k].bins);
    o->best = bot_engine_choose(&all, &t->bd, n, &o->bl, &o->br, &o->left);
    if (o->best < 0) {
        bot_engine_leaf(b, t->ni, t->src, t->begin, t->end);
        return;
    }
    o->kind = BOT_ENGINE_OPEN_SPLIT;
    size_t lpos = t->begin, rpos = t->begin + o->left;
    for (size_t k = 0; k < o->nshare; k++) {
        struct bot_engine_share *s = &b->share[o->share0 + k];
        size_t lc = 0;
        for (int j = 0; j <= o->best; j++)
            lc += s->bins.cnt[j];
        s->lpos = lpos;
        s->rpos = rpos;
        s->lcount = lc;
        lpos += lc;
        rpos += (s->end - s->begin) - lc;
    }
}

/* Subset t opened for the next level (into open[*nopen]; 1) or, when
 * small or when the top levels are full, left to a worker as a task. */
static int bot_engine_place(struct bot_engine_build *b, const struct bot_engine_task *t,
                            struct bot_engine_open *open, size_t *nopen, size_t inner_after)
{
    if (t->end - t->begin > b->task_size && inner_after + *nopen + 1 < BOT_ENGINE_TASKS_MAX) {
        struct bot_engine_open *o = &open[(*nopen)++];
        o->t = *t;
        bot_engine_plan_of(&t->bd, &o->p);
        return 1;
    }
    b->tasks[b->ntasks++] = *t;
    return 0;
}

/* The shares of side i of split open o, opened as next[k]: the pieces its
 * shares moved there (in order, joined while they fit one share), with
 * the bins the move made; appended to shares[*count]. */
static void bot_engine_gather_side(const struct bot_engine_build *b,
                                   const struct bot_engine_open *o, int i, size_t k,
                                   struct bot_engine_share *shares, size_t *count)
{
    struct bot_engine_share *cur = NULL;
    for (size_t j = 0; j < o->nshare; j++) {
        const struct bot_engine_share *s = &b->share[o->share0 + j];
        size_t len = i ? (s->end - s->begin) - s->lcount : s->lcount;
        if (len == 0)
            continue;
        size_t at = i ? s->rpos : s->lpos;
        if (cur && cur->end == at && cur->end - cur->begin + len <= BOT_ENGINE_SPLIT_CHUNK) {
            cur->end += len;
            bot_engine_bins_merge(&cur->bins, &s->side[i]);
            continue;
        }
        cur = &shares[(*count)++];
        cur->open = k;
        cur->begin = at;
        cur->end = at + len;
        cur->fresh = 0;
        cur->bins = s->side[i];
    }
}

/* Larger tasks first: the order workers take them in, which only
 * balances the load. */
static int bot_engine_task_cmp(const void *x, const void *y)
{
    const struct bot_engine_task *a = (const struct bot_engine_task *)x;
    const struct bot_engine_task *c = (const struct bot_engine_task *)y;
    size_t na = a->end - a->begin, nc = c->end - c->begin;
    if (na != nc)
        return na > nc ? -1 : 1;
    return a->begin < c->begin ? -1 : (a->begin > c->begin);
}

/* The crew's next phase: item on count items, then the step of stage. */
static void bot_engine_phase(struct bot_engine_build *b, void (*item)(struct bot_engine_build *, size_t),
                             size_t count, int stage)
{
    b->item = item;
    b->pending = count;
    b->stage = stage;
}

/* A top level begins (its subsets in b->lists[b->cur]): binned first
 * when it has fresh shares, else decided at once. */
static void bot_engine_level(struct bot_engine_build *b);

/* The top levels over: their inner nodes counted, the tasks sorted and
 * handed out. */
static void bot_engine_top_end(struct bot_engine_build *b)
{
    b->inner += b->top_inner;
    b->open = NULL;
    b->share = NULL;
    b->nopen = b->nshare = 0;
    qsort(b->tasks, b->ntasks, sizeof(*b->tasks), bot_engine_task_cmp);
    bot_engine_phase(b, bot_engine_task_item, b->ntasks, BOT_ENGINE_STAGE_BUILT);
}

/* A top level's subsets decided from their shares' bins, the next
 * level's subsets placed, and the move that splits them handed out. */
static void bot_engine_settle_level(struct bot_engine_build *b)
{
    size_t splits = 0, nopen = b->nopen;
    for (size_t i = 0; i < nopen; i++) {
        bot_engine_settle(b, &b->open[i]);
        splits += b->open[i].kind != BOT_ENGINE_OPEN_LEAF;
    }
    /* the next level's subsets, known before the move that bins them */
    struct bot_engine_open *next = b->lists[1 - b->cur];
    size_t nnext = 0, inner_after = b->top_inner + splits;
    for (size_t i = 0; i < nopen; i++) {
        struct bot_engine_open *o = &b->open[i];
        if (o->kind == BOT_ENGINE_OPEN_LEAF)
            continue;
        uint32_t c = (uint32_t)b->top;
        b->top += 2;
        b->top_inner++;
        b->bn[o->t.ni].a = c;
        b->bn[o->t.ni].b = c + 1;
        struct bot_engine_task side = o->t;
        side.depth++;
        if (o->kind == BOT_ENGINE_OPEN_SPLIT)
            side.src = bot_engine_other(b, o->t.src);
        for (int k = 0; k < 2; k++) {
            side.ni = c + (uint32_t)k;
            side.begin = k ? o->t.begin + o->left : o->t.begin;
            side.end = k ? o->t.end : o->t.begin + o->left;
            side.bd = k ? o->br : o->bl;
            o->side_open[k] = bot_engine_place(b, &side, next, &nnext, inner_after);
            if (o->side_open[k])
                o->side_p[k] = next[nnext - 1].p;
        }
    }
    b->nnext = nnext;
    bot_engine_phase(b, bot_engine_share_item<bot_engine_scatter_share>, b->nshare,
                     BOT_ENGINE_STAGE_MOVED);
}

/* A top level's refs moved: the next level's shares gathered from the
 * pieces the move made (or cut afresh from halves). */
static void bot_engine_moved(struct bot_engine_build *b)
{
    struct bot_engine_open *next = b->lists[1 - b->cur];
    struct bot_engine_share *ns = b->shares[1 - b->cur];
    size_t nns = 0, k = 0;
    b->fresh = 0;
    for (size_t i = 0; i < b->nopen; i++) {
        const struct bot_engine_open *o = &b->open[i];
        for (int j = 0; j < 2 && o->kind != BOT_ENGINE_OPEN_LEAF; j++) {
            if (!o->side_open[j])
                continue;
            struct bot_engine_open *c = &next[k];
            c->share0 = nns;
            if (o->kind == BOT_ENGINE_OPEN_SPLIT) {
                bot_engine_gather_side(b, o, j, k, ns, &nns);
            } else {
                bot_engine_cut(ns, &nns, k, c->t.begin, c->t.end);
                b->fresh = 1;
            }
            c->nshare = nns - c->share0;
            k++;
        }
    }
    b->cur = 1 - b->cur;
    b->nopen = b->nnext;
    b->nshare = nns;
    bot_engine_level(b);
}

static void bot_engine_level(struct bot_engine_build *b)
{
    if (b->nopen == 0) {
        bot_engine_top_end(b);
        return;
    }
    b->open = b->lists[b->cur];
    b->share = b->shares[b->cur];
    if (b->fresh)
        bot_engine_phase(b, bot_engine_share_item<bot_engine_bin_share>, b->nshare,
                         BOT_ENGINE_STAGE_BINNED);
    else
        bot_engine_settle_level(b);
}

/* The boxes made: the root's bounds, the task size for the workers that
 * came, and the top levels from the root over all refs, each level's
 * subsets decided from their shares' bins and then split by every
 * worker (which bins the sides that stay in the top levels as it moves
 * them), until each is at most a task. */
static void bot_engine_boxed(struct bot_engine_build *b)
{
    size_t n = b->n;
    /* the workers a count of 0 inherits show only in how many came; on
     * one the top levels' shared passes would only cost */
    size_t threads = __atomic_load_n(&b->workers, __ATOMIC_RELAXED);
    b->task_size = (threads <= 1 || n < BOT_ENGINE_PAR_MIN) ? n : n / (4 * threads);
    if (b->task_size < 4096)
        b->task_size = 4096;
    /* the chunks' bounds joined in order: what one pass over the refs gives */
    struct bot_engine_task t;
    bot_engine_bounds_clear(&t.bd);
    for (size_t k = 0; k < n; k += BOT_ENGINE_CHUNK)
        bot_engine_bounds_grow(&t.bd, &b->chunk_bd[k / BOT_ENGINE_CHUNK]);
    for (int i = 0; i < 3; i++)
        b->e->scale =
            fmax(b->e->scale, fmax(fabs((double)t.bd.lo[i]), fabs((double)t.bd.hi[i])));
    b->root = (uint32_t)b->top++;
    t.ni = b->root;
    t.depth = 0;
    t.begin = 0;
    t.end = n;
    t.src = b->refs;
    if (n <= b->task_size) {
        b->tasks[b->ntasks++] = t;
        bot_engine_top_end(b);
        return;
    }
    b->cur = 0;
    b->nopen = b->nshare = 0;
    bot_engine_place(b, &t, b->lists[0], &b->nopen, 0);
    b->lists[0][0].share0 = 0;
    bot_engine_cut(b->shares[0], &b->nshare, 0, 0, n);
    b->lists[0][0].nshare = b->nshare;
    b->fresh = 1;
    bot_engine_level(b);
}

/* The step after a phase: the next phase set, or 0 when the tree is
 * made. */
static int bot_engine_step(struct bot_engine_build *b)
{
    switch (b->stage) {
    case BOT_ENGINE_STAGE_BOXED:
        bot_engine_boxed(b);
        return 1;
    case BOT_ENGINE_STAGE_BINNED:
        bot_engine_settle_level(b);
        return 1;
    case BOT_ENGINE_STAGE_MOVED:
        bot_engine_moved(b);
        return 1;
    default:
        return 0;
    }
}

/* Run the steps after a phase (phases of no items run none) and hand
 * out the next phase's items, or end the crew. */
static void bot_engine_advance(struct bot_engine_build *b)
{
    do {
        b->pending = 0;
        if (!bot_engine_step(b)) {
            __atomic_store_n(&b->over, 1, __ATOMIC_RELEASE);
            return;
        }
    } while (b->pending == 0);
    uint64_t phase = (__atomic_load_n(&b->ticket, __ATOMIC_RELAXED) >> 48) + 1;
    __atomic_store_n(&b->done, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&b->ticket, (phase << 48) | ((uint64_t)b->pending << 24), __ATOMIC_RELEASE);
}

/* A crew member with nothing to take: yield, then sleep a little. */
static void bot_engine_idle(unsigned *idle)
{
    if (++*idle < 64) {
        sched_yield();
    } else {
        struct timespec ts = { 0, 20000 };
        nanosleep(&ts, NULL);
    }
}

/* Worker of the crew: take the phase's items from the ticket; who
 * finishes a phase's last item runs the step that sets the next one, so
 * a member waits only while others hold items and never on one that has
 * not started. */
static void bot_engine_crew_worker(int id, void *data)
{
    (void)id;
    struct bot_engine_build *b = (struct bot_engine_build *)data;
    __atomic_fetch_add(&b->workers, 1, __ATOMIC_RELAXED);
    const uint64_t mask = BOT_ENGINE_TICKET_ITEMS - 1;
    unsigned idle = 0;
    for (;;) {
        uint64_t t = __atomic_load_n(&b->ticket, __ATOMIC_ACQUIRE);
        size_t next = (size_t)(t & mask), count = (size_t)((t >> 24) & mask);
        if (next < count) {
            if (!__atomic_compare_exchange_n(&b->ticket, &t, t + 1, 0, __ATOMIC_ACQUIRE,
                                             __ATOMIC_RELAXED))
                continue;
            b->item(b, next);
            if (__atomic_add_fetch(&b->done, 1, __ATOMIC_ACQ_REL) == count)
                bot_engine_advance(b);
            idle = 0;
        } else if (__atomic_load_n(&b->over, __ATOMIC_ACQUIRE)) {
            break;
        } else {
            bot_engine_idle(&idle);
        }
    }
}

/* The binary tree over the kept triangles on up to ncpu threads (refs,
 * spare, bn and tasks allocated): the root's slot.  Sets e->scale.  The
 * box pass, the top levels and the tasks run as phases of one crew, so
 * the threads start once; everything the steps between phases use is
 * allocated before it starts. */
static uint32_t bot_engine_tree(struct bot_engine_build *b, size_t ncpu)
{
    size_t n = b->n;
    rt_bot_advise_pages(b->refs, n * sizeof(struct bot_engine_ref));
    rt_bot_advise_pages(b->bn, b->top_cap * sizeof(struct bot_engine_bnode));
    size_t nchunks = (n + BOT_ENGINE_CHUNK - 1) / BOT_ENGINE_CHUNK;
    b->chunk_bd = (struct bot_engine_bounds *)ku_malloc(nchunks * sizeof(struct bot_engine_bounds),
                                                        "bot_engine chunk bounds");
    b->share_cap = 2 * (n / BOT_ENGINE_SPLIT_CHUNK) + BOT_ENGINE_TASKS_MAX + 2;
    for (int i = 0; i < 2; i++) {
        b->lists[i] = (struct bot_engine_open *)ku_malloc(
            BOT_ENGINE_TASKS_MAX * sizeof(struct bot_engine_open), "bot_engine open");
        b->shares[i] = (struct bot_engine_share *)ku_malloc(
            b->share_cap * sizeof(struct bot_engine_share), "bot_engine shares");
    }
    if (b->share_cap >= BOT_ENGINE_TICKET_ITEMS || nchunks >= BOT_ENGINE_TICKET_ITEMS)
        ku_bomb("bot_engine_tree: too many triangles for one build\n");
    b->workers = 0;
    b->over = 0;
    b->done = 0;
    bot_engine_phase(b,
                     bot_engine_chunk_item<bot_engine_boxes<struct tri_specific_float, float>,
                                           bot_engine_boxes<struct tri_specific_double, double>>,
                     nchunks, BOT_ENGINE_STAGE_BOXED);
    b->ticket = (uint64_t)nchunks << 24;
    bot_engine_run(b, bot_engine_crew_worker, ncpu);
    b->e->threads = __atomic_load_n(&b->workers, __ATOMIC_RELAXED);
    for (int i = 0; i < 2; i++) {
        ku_free(b->shares[i], "bot_engine shares");
        ku_free(b->lists[i], "bot_engine open");
    }
    ku_free(b->chunk_bd, "bot_engine chunk bounds");
    b->chunk_bd = NULL;
    b->spare = NULL;
    return b->root;
}

/* A block of at least bytes for one of the walk's large arrays, the
 * array's start in *at: 64-byte aligned, and for a large array 2 MB
 * aligned with the kernel asked for huge pages, since a walk of a large
 * mesh misses the address cache on nearly every node otherwise. */
static void *bot_engine_block(size_t bytes, const char *label, void **at)
{
    const size_t huge = (size_t)2 << 20;
    size_t align = bytes >= 2 * huge ? huge : 64;
    void *block = ku_malloc(bytes + align, label);
    uintptr_t p = ((uintptr_t)block + align - 1) & ~(uintptr_t)(align - 1);
    *at = (void *)p;
    if (align == huge)
        rt_bot_advise_pages((void *)p, bytes);
    return block;
}

/* A subtree of at most this many triangles becomes one leaf of its wide
 * node: its triangles are tested together from prefetched lines, which
 * costs less than the wide levels (and their memory) it would add. */
#define BOT_ENGINE_FOLD_LEAF 8

/* Whether binary node bi is a wide node's leaf: a binary leaf, or an
 * inner node whose leaves hold at most BOT_ENGINE_FOLD_LEAF triangles in
 * consecutive slots; then *first, *count its slots.  The answer depends
 * on the binary tree alone. */
static int bot_engine_small(const struct bot_engine_build *b, uint32_t bi, uint32_t *first,
                            uint32_t *count)
{
    const struct bot_engine_bnode *c = &b->bn[bi];
    if (c->b & BOT_ENGINE_LEAF) {
        *first = c->a;
        *count = c->b & ~BOT_ENGINE_LEAF;
        return 1;
    }
    uint32_t f0, n0, f1, n1;
    if (!bot_engine_small(b, c->a, &f0, &n0) || !bot_engine_small(b, c->b, &f1, &n1))
        return 0;
    if (n0 + n1 > BOT_ENGINE_FOLD_LEAF)
        return 0;
    if (f0 + n0 == f1)
        *first = f0;
    else if (f1 + n1 == f0)
        *first = f1;
    else
        return 0;
    *count = n0 + n1;
    return 1;
}

/* The children binary node bi contributes to a wide node: its two
 * children, the inner one of largest area opened while there is room. */
static int bot_engine_gather(const struct bot_engine_build *b, uint32_t bi,
                             uint32_t kids[BOT_ENGINE_WIDTH])
{
    int nk = 2;
    kids[0] = b->bn[bi].a;
    kids[1] = b->bn[bi].b;
    while (nk < BOT_ENGINE_WIDTH) {
        int best = -1;
        double area = -1;
        for (int k = 0; k < nk; k++) {
            const struct bot_engine_bnode *c = &b->bn[kids[k]];
            uint32_t first, count;
            if (bot_engine_small(b, kids[k], &first, &count))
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
    uint32_t kids[BOT_ENGINE_WIDTH];
    int nk = bot_engine_gather(b, bi, kids);
    size_t n = 1;
    for (int k = 0; k < nk; k++) {
        uint32_t first, count;
        if (!bot_engine_small(b, kids[k], &first, &count))
            n += bot_engine_count(b, kids[k]);
    }
    return n;
}

/* Child slot k of wide node wi: the box of binary node bi, child and
 * count (count 0 for an inner child). */
static void bot_engine_put(struct bot_engine_build *b, uint32_t wi, int k, uint32_t bi,
                           uint32_t child, uint32_t count)
{
    const struct bot_engine_bnode *c = &b->bn[bi];
    struct bot_engine_node *nd = &b->e->nodes[wi];
    for (int i = 0; i < 3; i++) {
        nd->lo[i][k] = c->lo[i];
        nd->hi[i][k] = c->hi[i];
    }
    nd->child[k] = child;
    nd->count[k] = count;
}

/* Fill wide node wi with child slot k from binary node bi (a leaf or
 * the wide node made for it, at *cursor on). */
static uint32_t bot_engine_fold(struct bot_engine_build *b, uint32_t bi, size_t *cursor);
static void bot_engine_slot(struct bot_engine_build *b, uint32_t wi, int k, uint32_t bi,
                            size_t *cursor)
{
    uint32_t first, count;
    if (bot_engine_small(b, bi, &first, &count))
        bot_engine_put(b, wi, k, bi, first, count);
    else
        bot_engine_put(b, wi, k, bi, bot_engine_fold(b, bi, cursor), 0);
}

/* A wide node with no child. */
static void bot_engine_node_clear(struct bot_engine_node *nd)
{
    for (int k = 0; k < BOT_ENGINE_WIDTH; k++) {
        for (int i = 0; i < 3; i++) {
            nd->lo[i][k] = INFINITY;
            nd->hi[i][k] = -INFINITY;
        }
        nd->child[k] = BOT_ENGINE_NONE;
        nd->count[k] = 0;
    }
}

/* The wide node made for inner binary node bi (at *cursor) and its
 * subtree (after it, in depth-first order). */
static uint32_t bot_engine_fold(struct bot_engine_build *b, uint32_t bi, size_t *cursor)
{
    uint32_t wi = (uint32_t)(*cursor)++;
    bot_engine_node_clear(&b->e->nodes[wi]);
    uint32_t kids[BOT_ENGINE_WIDTH];
    int nk = bot_engine_gather(b, bi, kids);
    for (int k = 0; k < nk; k++)
        bot_engine_slot(b, wi, k, kids[k], cursor);
    return wi;
}

/* Inner binary node bi of the top levels (slot 2 n or above) walked as
 * bot_engine_fold would, taking wide slots from *cursor: with place 0
 * only listing, in the order the fold meets them, the inner children
 * below the top levels as entries; with place 1 filling its wide nodes
 * and giving each entry (the next from *k) the range its count needs. */
static uint32_t bot_engine_fold_top(struct bot_engine_build *b, uint32_t bi, size_t *cursor,
                                    size_t *k, int place)
{
    uint32_t wi = (uint32_t)(*cursor)++;
    if (place)
        bot_engine_node_clear(&b->e->nodes[wi]);
    uint32_t kids[BOT_ENGINE_WIDTH];
    int nk = bot_engine_gather(b, bi, kids);
    for (int j = 0; j < nk; j++) {
        uint32_t child, count;
        if (!bot_engine_small(b, kids[j], &child, &count)) {
            count = 0;
            if (kids[j] >= 2 * b->n) {
                child = bot_engine_fold_top(b, kids[j], cursor, k, place);
            } else if (!place) {
                b->entries[b->nentries++].bi = kids[j];
                continue;
            } else {
                struct bot_engine_entry *en = &b->entries[(*k)++];
                en->wi = (uint32_t)*cursor;
                *cursor += en->count;
                child = en->wi;
            }
        }
        if (place)
            bot_engine_put(b, wi, j, kids[j], child, count);
    }
    return wi;
}

/* Worker: count the wide nodes of each entry taken. */
static void bot_engine_count_worker(int id, void *data)
{
    (void)id;
    struct bot_engine_build *b = (struct bot_engine_build *)data;
    for (;;) {
        size_t k = __atomic_fetch_add(&b->next, 1, __ATOMIC_RELAXED);
        if (k >= b->nentries)
            break;
        b->entries[k].count = bot_engine_count(b, b->entries[k].bi);
    }
}

/* Worker: fold each entry taken into its range. */
static void bot_engine_fold_worker(int id, void *data)
{
    (void)id;
    struct bot_engine_build *b = (struct bot_engine_build *)data;
    for (;;) {
        size_t k = __atomic_fetch_add(&b->next, 1, __ATOMIC_RELAXED);
        if (k >= b->nentries)
            break;
        const struct bot_engine_entry *en = &b->entries[k];
        size_t cursor = en->wi; /* ends at en->wi + en->count */
        bot_engine_fold(b, en->bi, &cursor);
    }
}

/* The wide nodes, block allocated, nn of them. */
static void bot_engine_nodes_alloc(struct bot_engine *e, size_t nn)
{
    void *at;
    e->node_block = bot_engine_block(nn * sizeof(struct bot_engine_node), "bot_engine nodes", &at);
    e->nodes = (struct bot_engine_node *)at;
    e->nnodes = nn;
}

/* The wide tree of the binary tree rooted at top-level node root, its
 * subtrees below the top levels counted and then folded by the workers
 * into the ranges a serial fold would give them, so the nodes come out
 * the same for any number of threads. */
static void bot_engine_fold_parallel(struct bot_engine_build *b, uint32_t root, size_t ncpu)
{
    size_t cap = BOT_ENGINE_WIDTH * (b->top - 2 * b->n + 1);
    b->entries = (struct bot_engine_entry *)ku_malloc(cap * sizeof(struct bot_engine_entry),
                                                      "bot_engine fold entries");
    b->nentries = 0;
    size_t cursor = 0, k = 0;
    bot_engine_fold_top(b, root, &cursor, &k, 0);
    bot_engine_run(b, bot_engine_count_worker, ncpu);
    size_t nn = cursor;
    for (size_t j = 0; j < b->nentries; j++)
        nn += b->entries[j].count;
    bot_engine_nodes_alloc(b->e, nn);
    cursor = 0;
    bot_engine_fold_top(b, root, &cursor, &k, 1);
    bot_engine_run(b, bot_engine_fold_worker, ncpu);
    ku_free(b->entries, "bot_engine fold entries");
    b->entries = NULL;
}

/* The wide tree of the binary tree rooted at binary node root. */
static void bot_engine_fold_all(struct bot_engine_build *b, uint32_t root, size_t ncpu)
{
    struct bot_engine *e = b->e;
    size_t cursor = 0;
    if (b->bn[root].b & BOT_ENGINE_LEAF) {
        bot_engine_nodes_alloc(e, 1);
        bot_engine_node_clear(&e->nodes[0]);
        bot_engine_slot(b, 0, 0, root, &cursor);
    } else if (b->ntasks > 1 && b->n >= BOT_ENGINE_PAR_MIN && ncpu != 1) {
        bot_engine_fold_parallel(b, root, ncpu);
    } else {
        bot_engine_nodes_alloc(e, bot_engine_count(b, root));
        bot_engine_fold(b, root, &cursor);
    }
}

struct bot_engine *bot_engine_build(const struct bot_specific *bs, size_t ncpu)
{
    return bot_engine_build_faces(bs, NULL, ncpu);
}

struct bot_engine *bot_engine_build_faces(const struct bot_specific *bs, const int *faces,
                                          size_t ncpu)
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
    b.faces = faces;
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
    /* leaf data in one block: the vertices, then the indices; until the
     * vertices are packed it holds the spare refs (it is larger), so the
     * build touches no fresh pages for them */
    size_t vbytes = (bot_engine_vert_bytes(e) + 63) & ~(size_t)63;
    void *at;
    e->leaf_block = bot_engine_block(vbytes + n * sizeof(uint32_t), "bot_engine leaves", &at);
    e->verts = at;
    e->tri = (uint32_t *)((char *)at + vbytes);
    static_assert(sizeof(struct bot_engine_ref) <= 9 * sizeof(float) + sizeof(uint32_t),
                  "the spare refs fit the leaf block");
    b.spare = (struct bot_engine_ref *)at;
    uint32_t ri = bot_engine_tree(&b, ncpu);
    e->depth = b.depth;
    bot_engine_fold_all(&b, ri, ncpu);
    for (size_t k = n; k % BOT_ENGINE_GROUP; k++) /* the last group's spare lanes */
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                memset((char *)e->verts + BOT_ENGINE_VERT(k, j, i) * e->vbytes, 0, e->vbytes);
    bot_engine_run(&b,
                   bot_engine_chunk_worker<bot_engine_pack<struct tri_specific_float, float>,
                                           bot_engine_pack<struct tri_specific_double, double>>,
                   ncpu);
    ku_free(b.tasks, "bot_engine tasks");
    ku_free(b.bn, "bot_engine binary nodes");
    ku_free(b.refs, "bot_engine refs");
    return e;
}

