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
#define BOT_ENGINE_LEAF_MAX  4  /* a subset this small may stay a leaf */
#define BOT_ENGINE_LEAF_MIN  2  /* never split below this */
#define BOT_ENGINE_TRAVERSAL 1.0 /* cost of a node visit against one test */

/* Scratch of one build, freed when it ends. */
struct bot_engine_build {
    float *bmin, *bmax; /* 3 per triangle */
    double *cent;       /* 3 per triangle */
    uint32_t *idx;      /* triangle numbers, partitioned in place */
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

/* Boxes and centroids of every kept triangle of bs. */
template <class TRI, class V>
static void bot_engine_boxes(struct bot_engine_build *b, const struct bot_specific *bs, double pad)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)bs->bot_vertices;
    for (size_t k = 0; k < bs->bot_ntri; k++) {
        const V *p[3];
        for (int j = 0; j < 3; j++)
            p[j] = verts + 3 * (size_t)tris[k].tri_v[j];
        for (int i = 0; i < 3; i++) {
            double lo = fmin((double)p[0][i], fmin((double)p[1][i], (double)p[2][i]));
            double hi = fmax((double)p[0][i], fmax((double)p[1][i], (double)p[2][i]));
            double slop = pad + 1e-12 * (fabs(lo) + fabs(hi));
            b->bmin[3 * k + i] = bot_engine_down(lo - slop);
            b->bmax[3 * k + i] = bot_engine_up(hi + slop);
            b->cent[3 * k + i] = 0.5 * (lo + hi);
        }
        b->idx[k] = (uint32_t)k;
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

/* Grow (lo, hi) by triangle t's box. */
static void bot_engine_grow(float lo[3], float hi[3], const struct bot_engine_build *b, uint32_t t)
{
    for (int i = 0; i < 3; i++) {
        lo[i] = fminf(lo[i], b->bmin[3 * t + i]);
        hi[i] = fmaxf(hi[i], b->bmax[3 * t + i]);
    }
}

/* The best binned split of idx[begin, end) on the widest centroid axis:
 * the number of triangles that go left (0: stay a leaf). */
static size_t bot_engine_split(struct bot_engine_build *b, size_t begin, size_t end,
                               const float nlo[3], const float nhi[3])
{
    size_t n = end - begin;
    double clo[3] = { DBL_MAX, DBL_MAX, DBL_MAX }, chi[3] = { -DBL_MAX, -DBL_MAX, -DBL_MAX };
    for (size_t k = begin; k < end; k++)
        for (int i = 0; i < 3; i++) {
            clo[i] = fmin(clo[i], b->cent[3 * b->idx[k] + i]);
            chi[i] = fmax(chi[i], b->cent[3 * b->idx[k] + i]);
        }
    int axis = 0;
    for (int i = 1; i < 3; i++)
        if (chi[i] - clo[i] > chi[axis] - clo[axis])
            axis = i;
    double ext = chi[axis] - clo[axis];
    if (!(ext > 0))
        return n > BOT_ENGINE_LEAF_MAX ? n / 2 : 0; /* coincident centroids */
    size_t cnt[BOT_ENGINE_BINS] = { 0 };
    float blo[BOT_ENGINE_BINS][3], bhi[BOT_ENGINE_BINS][3];
    for (int k = 0; k < BOT_ENGINE_BINS; k++)
        for (int i = 0; i < 3; i++) {
            blo[k][i] = FLT_MAX;
            bhi[k][i] = -FLT_MAX;
        }
    double scale = BOT_ENGINE_BINS / ext;
    for (size_t k = begin; k < end; k++) {
        uint32_t t = b->idx[k];
        int bin = (int)((b->cent[3 * t + axis] - clo[axis]) * scale);
        bin = bin < 0 ? 0 : (bin >= BOT_ENGINE_BINS ? BOT_ENGINE_BINS - 1 : bin);
        cnt[bin]++;
        bot_engine_grow(blo[bin], bhi[bin], b, t);
    }
    /* sweep from the right, then from the left */
    double rarea[BOT_ENGINE_BINS];
    size_t rcnt[BOT_ENGINE_BINS];
    float lo[3] = { FLT_MAX, FLT_MAX, FLT_MAX }, hi[3] = { -FLT_MAX, -FLT_MAX, -FLT_MAX };
    size_t c = 0;
    for (int k = BOT_ENGINE_BINS - 1; k > 0; k--) {
        c += cnt[k];
        for (int i = 0; i < 3; i++) {
            lo[i] = fminf(lo[i], blo[k][i]);
            hi[i] = fmaxf(hi[i], bhi[k][i]);
        }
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
        for (int i = 0; i < 3; i++) {
            lo[i] = fminf(lo[i], blo[k][i]);
            hi[i] = fmaxf(hi[i], bhi[k][i]);
        }
        if (c == 0 || rcnt[k + 1] == 0)
            continue;
        double cost = bot_engine_area(lo, hi) * (double)c + rarea[k + 1] * (double)rcnt[k + 1];
        if (cost < best) {
            best = cost;
            best_bin = k;
        }
    }
    double area = bot_engine_area(nlo, nhi);
    double split_cost = BOT_ENGINE_TRAVERSAL + (area > 0 ? best / area : (double)n);
    if (best_bin < 0 || (split_cost >= (double)n && n <= BOT_ENGINE_LEAF_MAX))
        return best_bin < 0 && n > BOT_ENGINE_LEAF_MAX ? n / 2 : 0;
    /* partition: bins up to best_bin go left */
    size_t i = begin, j = end;
    while (i < j) {
        uint32_t t = b->idx[i];
        int bin = (int)((b->cent[3 * t + axis] - clo[axis]) * scale);
        bin = bin < 0 ? 0 : (bin >= BOT_ENGINE_BINS ? BOT_ENGINE_BINS - 1 : bin);
        if (bin <= best_bin) {
            i++;
        } else {
            b->idx[i] = b->idx[--j];
            b->idx[j] = t;
        }
    }
    return i - begin;
}

/* Make node ni over idx[begin, end) at the given depth, and its subtree. */
static void bot_engine_node_build(struct bot_engine_build *b, uint32_t ni, size_t begin,
                                  size_t end, int depth)
{
    struct bot_engine *e = b->e;
    float lo[3] = { FLT_MAX, FLT_MAX, FLT_MAX }, hi[3] = { -FLT_MAX, -FLT_MAX, -FLT_MAX };
    for (size_t k = begin; k < end; k++)
        bot_engine_grow(lo, hi, b, b->idx[k]);
    struct bot_engine_node *nd = &e->nodes[ni];
    memcpy(nd->min, lo, sizeof(lo));
    memcpy(nd->max, hi, sizeof(hi));
    if (depth > e->depth)
        e->depth = depth;
    size_t n = end - begin;
    size_t left = 0;
    if (n > BOT_ENGINE_LEAF_MIN && depth < BOT_ENGINE_MAX_DEPTH)
        left = bot_engine_split(b, begin, end, lo, hi);
    if (left == 0 || left == n) {
        nd->first = (uint32_t)begin;
        nd->count = (uint32_t)n;
        return;
    }
    uint32_t c = (uint32_t)e->nnodes;
    e->nnodes += 2;
    nd->first = c;
    nd->count = 0;
    bot_engine_node_build(b, c, begin, begin + left, depth + 1);
    bot_engine_node_build(b, c + 1, begin + left, end, depth + 1);
}

/* Pack the vertices of every leaf slot in leaf order. */
template <class TRI, class V>
static void bot_engine_pack(struct bot_engine *e, const struct bot_specific *bs, const uint32_t *idx)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)bs->bot_vertices;
    V *out = (V *)ku_malloc(9 * e->ntri * sizeof(V), "bot_engine verts");
    for (size_t k = 0; k < e->ntri; k++) {
        const TRI *t = &tris[idx[k]];
        for (int j = 0; j < 3; j++)
            memcpy(out + 9 * k + 3 * j, verts + 3 * (size_t)t->tri_v[j], 3 * sizeof(V));
        e->tri[k] = idx[k];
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
    b.bmin = (float *)ku_malloc(3 * n * sizeof(float), "bot_engine bmin");
    b.bmax = (float *)ku_malloc(3 * n * sizeof(float), "bot_engine bmax");
    b.cent = (double *)ku_malloc(3 * n * sizeof(double), "bot_engine cent");
    b.idx = (uint32_t *)ku_malloc(n * sizeof(uint32_t), "bot_engine idx");
    double pad = bs->bot_toler > 0 ? bs->bot_los : 0.0;
    if (floats)
        bot_engine_boxes<struct tri_specific_float, float>(&b, bs, pad);
    else
        bot_engine_boxes<struct tri_specific_double, double>(&b, bs, pad);
    e->nodes = (struct bot_engine_node *)ku_malloc(2 * n * sizeof(struct bot_engine_node),
                                                  "bot_engine nodes");
    e->nnodes = 1;
    bot_engine_node_build(&b, 0, 0, n, 0);
    e->nodes = (struct bot_engine_node *)ku_realloc(
        e->nodes, e->nnodes * sizeof(struct bot_engine_node), "bot_engine nodes");
    e->ntri = n;
    e->tri = (uint32_t *)ku_malloc(n * sizeof(uint32_t), "bot_engine tri");
    if (floats)
        bot_engine_pack<struct tri_specific_float, float>(e, bs, b.idx);
    else
        bot_engine_pack<struct tri_specific_double, double>(e, bs, b.idx);
    ku_free(b.bmin, "bot_engine bmin");
    ku_free(b.bmax, "bot_engine bmax");
    ku_free(b.cent, "bot_engine cent");
    ku_free(b.idx, "bot_engine idx");
    return e;
}

/* 1 when the line of r may meet box nd: the parameter ranges of the three
 * slabs overlap, with a relative margin for rounding. */
static inline int bot_engine_box(const struct bot_engine_node *nd, const double o[3],
                                 const double inv[3])
{
    double tn = -DBL_MAX, tf = DBL_MAX;
    for (int i = 0; i < 3; i++) {
        double t0 = ((double)nd->min[i] - o[i]) * inv[i];
        double t1 = ((double)nd->max[i] - o[i]) * inv[i];
        if (t0 > t1) {
            double s = t0;
            t0 = t1;
            t1 = s;
        }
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
    double inv[3];
    for (int i = 0; i < 3; i++) {
        double d = r->d[i];
        inv[i] = fabs(d) > 1e-290 ? 1.0 / d : (d < 0 ? -1e290 : 1e290);
    }
    uint32_t stack[BOT_ENGINE_MAX_DEPTH + 2];
    int sp = 0;
    uint32_t ni = 0;
    for (;;) {
        const struct bot_engine_node *nd = &e->nodes[ni];
        if (bot_engine_box(nd, r->o, inv)) {
            if (nd->count == 0) {
                stack[sp++] = nd->first + 1;
                ni = nd->first;
                continue;
            }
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
    return sizeof(*e) + e->nnodes * sizeof(struct bot_engine_node) +
           e->ntri * (sizeof(uint32_t) + 9 * e->vbytes);
}

void bot_engine_free(struct bot_engine *e)
{
    if (!e)
        return;
    if (e->nodes)
        ku_free(e->nodes, "bot_engine nodes");
    if (e->verts)
        ku_free(e->verts, "bot_engine verts");
    if (e->tri)
        ku_free(e->tri, "bot_engine tri");
    ku_free(e, "struct bot_engine");
}
