/*
 * bot_engine.cpp: build and walk of the large-mesh engine: binned
 * surface-area-heuristic splits over triangle centroids, leaves of a few
 * triangles whose vertices are packed in leaf order, and a walk over the
 * whole line of the ray that hands each candidate to the shared triangle
 * test.
 *
 * Invariant: every kept triangle sits in exactly one leaf, whose box and
 * every ancestor's box hold it (rounded outward to float and grown by the
 * slack margin), so the walk reports exactly the hits the face-list shot
 * reports, bit for bit.
 */
#include "virer/primitives/bot/bot_engine.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "virer/primitives/bot/bot_tri.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_htbl.h"

#define BOT_ENGINE_BINS      16
#define BOT_ENGINE_LEAF_MAX  8  /* a subset this small may stay a leaf */
#define BOT_ENGINE_LEAF_MIN  3  /* never split below this */
#define BOT_ENGINE_TRAVERSAL 1.0 /* cost of a node visit against one test */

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

/* Empty bounds. */
static void bot_engine_bounds_clear(struct bot_engine_bounds *bd)
{
    for (int i = 0; i < 3; i++) {
        bd->lo[i] = bd->clo[i] = FLT_MAX;
        bd->hi[i] = bd->chi[i] = -FLT_MAX;
    }
}

/* Scratch of one build, freed when it ends. */
struct bot_engine_build {
    struct bot_engine_ref *refs;
    struct bot_engine *e;
};

/* f rounded down / up to a float that is not above / below it. */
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

/* Boxes and centres of every kept triangle of bs. */
template <class TRI, class V>
static void bot_engine_boxes(struct bot_engine_build *b, const struct bot_specific *bs, double pad)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)bs->bot_vertices;
    for (size_t k = 0; k < bs->bot_ntri; k++) {
        struct bot_engine_ref *r = &b->refs[k];
        const V *p[3];
        for (int j = 0; j < 3; j++)
            p[j] = verts + 3 * (size_t)tris[k].tri_v[j];
        for (int i = 0; i < 3; i++) {
            double lo = fmin((double)p[0][i], fmin((double)p[1][i], (double)p[2][i]));
            double hi = fmax((double)p[0][i], fmax((double)p[1][i], (double)p[2][i]));
            double slop = pad + 1e-12 * (fabs(lo) + fabs(hi));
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

/* Make node ni over refs[begin, end) (bounds bd) at the given depth, and
 * its subtree. */
static void bot_engine_node_build(struct bot_engine_build *b, uint32_t ni, size_t begin,
                                  size_t end, int depth, const struct bot_engine_bounds *bd)
{
    struct bot_engine *e = b->e;
    struct bot_engine_node *nd = &e->nodes[ni];
    memcpy(nd->box, bd->lo, sizeof(bd->lo));
    memcpy(nd->box + 3, bd->hi, sizeof(bd->hi));
    if (depth > e->depth)
        e->depth = depth;
    size_t n = end - begin;
    size_t left = 0;
    struct bot_engine_bounds bl, br;
    if (n > BOT_ENGINE_LEAF_MIN && depth < BOT_ENGINE_MAX_DEPTH)
        left = bot_engine_split(b, begin, end, bd, &bl, &br);
    if (left == 0 || left == n) {
        nd->first = (uint32_t)begin;
        nd->count = (uint32_t)n;
        return;
    }
    uint32_t c = (uint32_t)e->nnodes;
    e->nnodes += 2;
    nd->first = c;
    nd->count = 0;
    bot_engine_node_build(b, c, begin, begin + left, depth + 1, &bl);
    bot_engine_node_build(b, c + 1, begin + left, end, depth + 1, &br);
}

/* Pack the vertices of every leaf slot in leaf order. */
template <class TRI, class V>
static void bot_engine_pack(struct bot_engine *e, const struct bot_specific *bs,
                            const struct bot_engine_ref *refs)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)bs->bot_vertices;
    V *out = (V *)ku_malloc(9 * e->ntri * sizeof(V), "bot_engine verts");
    for (size_t k = 0; k < e->ntri; k++) {
        const TRI *t = &tris[refs[k].id];
        for (int j = 0; j < 3; j++)
            memcpy(out + 9 * k + 3 * j, verts + 3 * (size_t)t->tri_v[j], 3 * sizeof(V));
        e->tri[k] = refs[k].id;
    }
    e->verts = out;
    e->vbytes = sizeof(V);
}

struct bot_engine *bot_engine_build(const struct bot_specific *bs)
{
    struct bot_engine *e = (struct bot_engine *)ku_calloc(1, sizeof(*e), "struct bot_engine");
    size_t n = bs->bot_ntri;
    int floats = (bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
    struct bot_engine_build b;
    b.e = e;
    b.refs = (struct bot_engine_ref *)ku_malloc(n * sizeof(struct bot_engine_ref),
                                                "bot_engine refs");
    double pad = bs->bot_toler > 0 ? bs->bot_los : 0.0;
    if (floats)
        bot_engine_boxes<struct tri_specific_float, float>(&b, bs, pad);
    else
        bot_engine_boxes<struct tri_specific_double, double>(&b, bs, pad);
    /* a node pair shares one 64-byte line: the root sits alone at 0, slot
     * 1 stays unused, and pairs start at even slots of an aligned array */
    e->node_block = ku_malloc((2 * n + 2) * sizeof(struct bot_engine_node) + 64, "bot_engine nodes");
    e->nodes = (struct bot_engine_node *)(((uintptr_t)e->node_block + 63) & ~(uintptr_t)63);
    e->nnodes = 2;
    struct bot_engine_bounds root;
    bot_engine_measure(&b, 0, n, &root);
    bot_engine_node_build(&b, 0, 0, n, 0, &root);
    e->ntri = n;
    e->tri = (uint32_t *)ku_malloc(n * sizeof(uint32_t), "bot_engine tri");
    if (floats)
        bot_engine_pack<struct tri_specific_float, float>(e, bs, b.refs);
    else
        bot_engine_pack<struct tri_specific_double, double>(e, bs, b.refs);
    ku_free(b.refs, "bot_engine refs");
    return e;
}

/* A ray as the box test reads it: start, inverse direction, and per
 * axis the box slot of the nearer and the farther plane. */
struct bot_engine_ray {
    double o[3];
    double inv[3];
    int near[3], far[3];
};

/* 1 when the line of r may meet box nd: the parameter ranges of the three
 * slabs overlap, with a relative margin for rounding. */
static inline int bot_engine_box(const struct bot_engine_node *nd, const struct bot_engine_ray *r)
{
    double tn = ((double)nd->box[r->near[0]] - r->o[0]) * r->inv[0];
    double tf = ((double)nd->box[r->far[0]] - r->o[0]) * r->inv[0];
    for (int i = 1; i < 3; i++) {
        double t0 = ((double)nd->box[r->near[i]] - r->o[i]) * r->inv[i];
        double t1 = ((double)nd->box[r->far[i]] - r->o[i]) * r->inv[i];
        tn = t0 > tn ? t0 : tn;
        tf = t1 < tf ? t1 : tf;
    }
    return tn <= tf + 1e-12 * (fabs(tn) + fabs(tf));
}

/* The walk of one precision. */
template <class TRI, class V>
static void bot_engine_walk(const struct bot_engine *e, const struct bot_specific *bs,
                            const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)e->verts;
    struct bot_engine_ray br;
    for (int i = 0; i < 3; i++) {
        double d = r->d[i];
        br.o[i] = r->o[i];
        br.inv[i] = fabs(d) > 1e-290 ? 1.0 / d : (d < 0 ? -1e290 : 1e290);
        br.near[i] = br.inv[i] < 0 ? 3 + i : i;
        br.far[i] = br.inv[i] < 0 ? i : 3 + i;
    }
    uint32_t stack[BOT_ENGINE_MAX_DEPTH + 2];
    int sp = 0;
    if (!bot_engine_box(&e->nodes[0], &br))
        return;
    uint32_t ni = 0;
    for (;;) {
        const struct bot_engine_node *nd = &e->nodes[ni];
        if (nd->count == 0) {
            /* both children from one line; the walk goes on with the
             * first that the line meets and keeps the other */
            const struct bot_engine_node *c = &e->nodes[nd->first];
            int h0 = bot_engine_box(&c[0], &br), h1 = bot_engine_box(&c[1], &br);
            if (h0 && h1) {
                stack[sp++] = nd->first + 1;
                ni = nd->first;
                continue;
            }
            if (h0 || h1) {
                ni = nd->first + (h0 ? 0 : 1);
                continue;
            }
        } else {
            for (uint32_t k = nd->first; k < nd->first + nd->count; k++) {
                const V *tv = verts + 9 * (size_t)k;
                double t, u, v;
                if (!bot_tri_test(r, tv, tv + 3, tv + 6, bs->bot_toler, bs->bot_los, &t, &u, &v))
                    continue;
                const TRI *tri = &tris[e->tri[k]];
                double dn = bot_tri_dn(r, tri);
                if (fabs(dn) < BOT_TRI_PARALLEL)
                    continue;
                bot_tri_fill(rt_htbl_get(tbl), tri, dn, t, u, v, 0.0, rayp);
            }
        }
        if (sp == 0)
            return;
        ni = stack[--sp];
    }
}

void bot_engine_shoot(const struct bot_engine *e, const struct bot_specific *bs,
                      const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl)
{
    if (!e || e->ntri == 0)
        return;
    if (bs->bot_flags & RT_BOT_USE_FLOATS)
        bot_engine_walk<struct tri_specific_float, float>(e, bs, r, rayp, tbl);
    else
        bot_engine_walk<struct tri_specific_double, double>(e, bs, r, rayp, tbl);
}

size_t bot_engine_bytes(const struct bot_engine *e)
{
    return sizeof(*e) + (e->nnodes + 2) * sizeof(struct bot_engine_node) + 64 +
           e->ntri * (sizeof(uint32_t) + 9 * e->vbytes);
}

void bot_engine_free(struct bot_engine *e)
{
    if (!e)
        return;
    if (e->node_block)
        ku_free(e->node_block, "bot_engine nodes");
    if (e->verts)
        ku_free(e->verts, "bot_engine verts");
    if (e->tri)
        ku_free(e->tri, "bot_engine tri");
    ku_free(e, "struct bot_engine");
}
