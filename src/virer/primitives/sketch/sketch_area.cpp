/*
 * sketch_area.cpp: the area of the region a sketch's curve bounds.  The
 * segments are chained into closed loops by their end vertices; each
 * loop's signed area is the sum over its segments, walked in loop order,
 * of 1/2 (x dy - y dx): a chord term for every segment, plus the signed
 * circular segment r^2/2 (phi - sin phi) of an arc of signed sweep phi,
 * plus, for a Bezier segment, the exact integral of its polynomial.  Loops
 * nest: a loop inside an odd number of others is a hole.
 *
 * Invariant: only segments whose indices name vertices take part; a
 * chain that does not close adds nothing; every loop and every array is
 * bounded by the segment count, so the measure always ends.
 */
#include "virer/primitives/sketch.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "voziva/nurb_bezier.h"
#include "sketch_internal.h"

/* Points kept per segment for the nesting test. */
#define AREA_SAMPLES 8
/* Bezier segments of higher degree count as their chords: the exact
 * integral costs the square of the degree. */
#define AREA_MAX_BEZ_DEG 2048

/* One segment as an edge between canonical vertices a and b. */
struct area_edge {
    size_t a, b;
    fastf_t w;   /* 1/2 integral of x dy - y dx from a to b */
    size_t seg;  /* curve index */
    int circle;  /* a full circle: a loop of its own */
};

struct area_loop {
    fastf_t area; /* signed */
    fastf_t box[4];
    size_t first, n; /* its points in the point pool */
};

struct area_pool {
    point2d_t *p;
    size_t n, cap;
};

static void area_push(struct area_pool *pool, fastf_t x, fastf_t y)
{
    if (pool->n == pool->cap) {
        pool->cap = pool->cap ? 2 * pool->cap : 64;
        pool->p = (point2d_t *)ku_realloc(pool->p, sizeof(point2d_t) * pool->cap, "area points");
    }
    pool->p[pool->n][0] = x;
    pool->p[pool->n][1] = y;
    pool->n++;
}

static fastf_t area_cross(const fastf_t *a, const fastf_t *b)
{
    return a[0] * b[1] - b[0] * a[1];
}

/* log C(n, k). */
static fastf_t area_lbinom(int n, int k)
{
    return lgamma(n + 1.0) - lgamma(k + 1.0) - lgamma(n - k + 1.0);
}

/* 1/2 integral of P x P' over the Bezier of degree n on pts:
 * (n/2) sum_i sum_j P_i x (P_j+1 - P_j) C(n,i) C(n-1,j) / (2n C(2n-1,i+j)). */
static fastf_t area_bezier(const point2d_t *pts, int n)
{
    if (n < 1)
        return 0.0;
    fastf_t *lb = (fastf_t *)ku_malloc(sizeof(fastf_t) * (size_t)(4 * n + 1), "area binomials");
    fastf_t *ln = lb, *ln1 = lb + n + 1, *l2 = lb + 2 * n + 1; /* n+1, n, 2n entries */
    for (int i = 0; i <= n; i++)
        ln[i] = area_lbinom(n, i);
    for (int j = 0; j < n; j++)
        ln1[j] = area_lbinom(n - 1, j);
    for (int k = 0; k < 2 * n; k++)
        l2[k] = area_lbinom(2 * n - 1, k);
    fastf_t sum = 0.0;
    for (int i = 0; i <= n; i++) {
        for (int j = 0; j < n; j++) {
            point2d_t d = { pts[j + 1][0] - pts[j][0], pts[j + 1][1] - pts[j][1] };
            sum += area_cross(pts[i], d) * exp(ln[i] + ln1[j] - l2[i + j]);
        }
    }
    ku_free(lb, "area binomials");
    return 0.5 * n * sum / (2.0 * n);
}

/* Signed sweep of an arc of positive radius about c, as drawn. */
static fastf_t area_sweep(const fastf_t *s, const fastf_t *e, const fastf_t *c, int clockwise)
{
    fastf_t as = atan2(s[1] - c[1], s[0] - c[0]), ae = atan2(e[1] - c[1], e[0] - c[0]);
    if (clockwise) {
        while (as < ae)
            ae -= 2.0 * M_PI;
    } else {
        while (as > ae)
            ae += 2.0 * M_PI;
    }
    return ae - as;
}

/* The end vertex indices of a usable segment (0 when it takes no part). */
static int area_ends(const struct rt_sketch_internal *sp, const void *seg, int *s, int *e)
{
    if (!seg)
        return 0;
    uint32_t m = *(const uint32_t *)seg;
    if (m == CURVE_NURB_MAGIC) {
        /* its chord needs only the end vertices */
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        if (n->c_size < 1 || !n->ctl_points)
            return 0;
        *s = n->ctl_points[0];
        *e = n->ctl_points[n->c_size - 1];
        return *s >= 0 && *e >= 0 && (size_t)*s < sp->vert_count && (size_t)*e < sp->vert_count;
    }
    if (!rt_sketch_seg_ok(seg, sp->vert_count))
        return 0;
    switch (m) {
    case CURVE_LSEG_MAGIC:
        *s = ((const struct line_seg *)seg)->start;
        *e = ((const struct line_seg *)seg)->end;
        return 1;
    case CURVE_CARC_MAGIC:
        *s = ((const struct carc_seg *)seg)->start;
        *e = ((const struct carc_seg *)seg)->end;
        return 1;
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        if (b->degree < 1)
            return 0;
        *s = b->ctl_points[0];
        *e = b->ctl_points[b->degree];
        return 1;
    }
    default: return 0;
    }
}

/* Samples of the segment from its start towards its end (the end
 * excluded), appended to pool. */
static void area_samples(const struct rt_sketch_internal *sp, const void *seg,
                         struct area_pool *pool)
{
    uint32_t m = *(const uint32_t *)seg;
    if (m == CURVE_CARC_MAGIC) {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
        point2d_t ctr;
        if (c->radius > 0.0 && rt_sketch_arc_center(sp, c, ctr)) {
            fastf_t phi = area_sweep(s, e, ctr, c->orientation);
            fastf_t a0 = atan2(s[1] - ctr[1], s[0] - ctr[0]);
            for (int i = 0; i < AREA_SAMPLES; i++) {
                fastf_t a = a0 + phi * i / AREA_SAMPLES;
                area_push(pool, ctr[0] + c->radius * cos(a), ctr[1] + c->radius * sin(a));
            }
            return;
        }
    }
    if (m == CURVE_BEZIER_MAGIC && ((const struct bezier_seg *)seg)->degree <= AREA_MAX_BEZ_DEG) {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        point2d_t *pts = (point2d_t *)ku_malloc(sizeof(point2d_t) * ((size_t)b->degree + 1),
                                                "area bezier");
        for (int i = 0; i <= b->degree; i++)
            KN_V2MOVE(pts[i], sp->verts[b->ctl_points[i]]);
        for (int i = 0; i < AREA_SAMPLES; i++) {
            point2d_t p;
            bezier(pts, b->degree, (fastf_t)i / AREA_SAMPLES, NULL, NULL, p, NULL);
            area_push(pool, p[0], p[1]);
        }
        ku_free(pts, "area bezier");
        return;
    }
    int s, e;
    if (area_ends(sp, seg, &s, &e))
        area_push(pool, sp->verts[s][0], sp->verts[s][1]);
}

/* The signed contribution of a segment walked from its start to its end. */
static fastf_t area_weight(const struct rt_sketch_internal *sp, const void *seg, int s, int e)
{
    const fastf_t *S = sp->verts[s], *E = sp->verts[e];
    fastf_t w = 0.5 * area_cross(S, E);
    uint32_t m = *(const uint32_t *)seg;
    if (m == CURVE_CARC_MAGIC) {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        point2d_t ctr;
        if (rt_sketch_arc_center(sp, c, ctr)) {
            fastf_t phi = area_sweep(S, E, ctr, c->orientation);
            w += c->radius * c->radius / 2.0 * (phi - sin(phi));
        }
    } else if (m == CURVE_BEZIER_MAGIC &&
               ((const struct bezier_seg *)seg)->degree <= AREA_MAX_BEZ_DEG) {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        point2d_t *pts = (point2d_t *)ku_malloc(sizeof(point2d_t) * ((size_t)b->degree + 1),
                                                "area bezier");
        for (int i = 0; i <= b->degree; i++)
            KN_V2MOVE(pts[i], sp->verts[b->ctl_points[i]]);
        w = area_bezier(pts, b->degree);
        ku_free(pts, "area bezier");
    }
    return w;
}

/* Canonical vertex numbers: vertices of equal coordinates share one. */
static size_t *area_canon(const struct rt_sketch_internal *sp)
{
    size_t n = sp->vert_count;
    size_t *order = (size_t *)ku_malloc(sizeof(size_t) * (n ? n : 1), "area order");
    size_t *canon = (size_t *)ku_malloc(sizeof(size_t) * (n ? n : 1), "area canon");
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    const point2d_t *v = sp->verts;
    qsort_r(order, n, sizeof(size_t),
            [](const void *a, const void *b, void *arg) -> int {
                const point2d_t *vv = (const point2d_t *)arg;
                const fastf_t *p = vv[*(const size_t *)a], *q = vv[*(const size_t *)b];
                if (p[0] != q[0])
                    return p[0] < q[0] ? -1 : 1;
                if (p[1] != q[1])
                    return p[1] < q[1] ? -1 : 1;
                return 0;
            },
            (void *)v);
    for (size_t i = 0; i < n; i++) {
        size_t k = order[i];
        if (i > 0 && v[order[i - 1]][0] == v[k][0] && v[order[i - 1]][1] == v[k][1])
            canon[k] = canon[order[i - 1]];
        else
            canon[k] = k;
    }
    ku_free(order, "area order");
    return canon;
}

/* 1 when p lies on the polygon's boundary or the test is undecided, with
 * *in the even-odd answer otherwise. */
static int area_in_polygon(const point2d_t *poly, size_t n, const fastf_t *p, int *in)
{
    int c = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const fastf_t *a = poly[j], *b = poly[i];
        fastf_t ex = b[0] - a[0], ey = b[1] - a[1];
        fastf_t len2 = ex * ex + ey * ey;
        fastf_t t = len2 > 0 ? ((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / len2 : 0.0;
        t = fmin(1.0, fmax(0.0, t));
        fastf_t dx = a[0] + t * ex - p[0], dy = a[1] + t * ey - p[1];
        if (dx * dx + dy * dy < 1e-18 * (1.0 + len2))
            return 1;
        if ((a[1] <= p[1]) != (b[1] <= p[1]) &&
            p[0] < a[0] + (p[1] - a[1]) / (b[1] - a[1]) * ex)
            c ^= 1;
    }
    *in = c;
    return 0;
}

/* 1 when loop j lies inside loop i. */
static int area_inside(const struct area_loop *i, const struct area_loop *j,
                       const struct area_pool *pool)
{
    if (j->box[0] < i->box[0] || j->box[1] > i->box[1] || j->box[2] < i->box[2] ||
        j->box[3] > i->box[3] || fabs(j->area) >= fabs(i->area))
        return 0;
    for (size_t k = 0; k < j->n; k++) {
        int in;
        if (!area_in_polygon(pool->p + i->first, i->n, pool->p[j->first + k], &in))
            return in;
    }
    return 0;
}

/* The loop of one full circle. */
static void area_circle(const struct rt_sketch_internal *sp, const struct carc_seg *c,
                        struct area_loop *lp, struct area_pool *pool)
{
    const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
    fastf_t r = hypot(s[0] - e[0], s[1] - e[1]);
    lp->area = M_PI * r * r;
    lp->first = pool->n;
    for (int i = 0; i < 2 * AREA_SAMPLES; i++) {
        fastf_t a = 2.0 * M_PI * i / (2 * AREA_SAMPLES);
        area_push(pool, e[0] + r * cos(a), e[1] + r * sin(a));
    }
}

/* Chains the edges into loops; returns their number (loops, pool filled). */
static size_t area_loops(const struct rt_sketch_internal *sp, struct area_edge *edges, size_t ne,
                         struct area_loop *loops, struct area_pool *pool)
{
    size_t nv = sp->vert_count;
    /* adjacency: edge ends grouped by canonical vertex */
    size_t *start = (size_t *)ku_calloc(nv + 1, sizeof(size_t), "area adjacency");
    size_t *ends = (size_t *)ku_malloc(sizeof(size_t) * (2 * ne + 1), "area ends");
    char *used = (char *)ku_calloc(ne + 1, 1, "area used");
    for (size_t k = 0; k < ne; k++)
        if (!edges[k].circle) {
            start[edges[k].a + 1]++;
            start[edges[k].b + 1]++;
        }
    for (size_t v = 0; v < nv; v++)
        start[v + 1] += start[v];
    size_t *fill = (size_t *)ku_malloc(sizeof(size_t) * (nv + 1), "area fill");
    memcpy(fill, start, sizeof(size_t) * (nv + 1));
    for (size_t k = 0; k < ne; k++)
        if (!edges[k].circle) {
            ends[fill[edges[k].a]++] = 2 * k;
            ends[fill[edges[k].b]++] = 2 * k + 1;
        }
    ku_free(fill, "area fill");
    size_t nl = 0;
    for (size_t k0 = 0; k0 < ne; k0++) {
        if (used[k0])
            continue;
        used[k0] = 1;
        struct area_loop *lp = &loops[nl];
        lp->first = pool->n;
        if (edges[k0].circle) {
            area_circle(sp, (const struct carc_seg *)sp->curve.segment[edges[k0].seg], lp, pool);
        } else {
            size_t home = edges[k0].a, at = edges[k0].b;
            fastf_t sum = edges[k0].w;
            area_samples(sp, sp->curve.segment[edges[k0].seg], pool);
            int closed = at == home;
            /* each step uses one more edge, so the walk ends */
            while (!closed) {
                size_t next = (size_t)-1;
                for (size_t q = start[at]; q < start[at + 1]; q++)
                    if (!used[ends[q] / 2]) {
                        next = ends[q];
                        break;
                    }
                if (next == (size_t)-1)
                    break;
                struct area_edge *e = &edges[next / 2];
                used[next / 2] = 1;
                int fwd = (next & 1) == 0;
                size_t m0 = pool->n;
                area_samples(sp, sp->curve.segment[e->seg], pool);
                if (!fwd && pool->n > m0) {
                    /* walked backwards: from the end, interior reversed */
                    KN_V2MOVE(pool->p[m0], sp->verts[e->b]);
                    for (size_t lo = m0 + 1, hi = pool->n - 1; lo < hi; lo++, hi--) {
                        point2d_t t;
                        KN_V2MOVE(t, pool->p[lo]);
                        KN_V2MOVE(pool->p[lo], pool->p[hi]);
                        KN_V2MOVE(pool->p[hi], t);
                    }
                }
                sum += fwd ? e->w : -e->w;
                at = fwd ? e->b : e->a;
                closed = at == home;
            }
            if (!closed) {
                pool->n = lp->first; /* an open chain */
                continue;
            }
            lp->area = sum;
        }
        lp->n = pool->n - lp->first;
        lp->box[0] = lp->box[2] = INFINITY;
        lp->box[1] = lp->box[3] = -INFINITY;
        for (size_t q = lp->first; q < pool->n; q++) {
            lp->box[0] = fmin(lp->box[0], pool->p[q][0]);
            lp->box[1] = fmax(lp->box[1], pool->p[q][0]);
            lp->box[2] = fmin(lp->box[2], pool->p[q][1]);
            lp->box[3] = fmax(lp->box[3], pool->p[q][1]);
        }
        nl++;
    }
    ku_free(start, "area adjacency");
    ku_free(ends, "area ends");
    ku_free(used, "area used");
    return nl;
}

/* The nested sum of the loops' areas. */
static fastf_t area_nested(const struct area_loop *loops, size_t nl, const struct area_pool *pool)
{
    fastf_t total = 0.0;
    for (size_t j = 0; j < nl; j++) {
        int depth = 0;
        for (size_t i = 0; i < nl; i++)
            if (i != j && loops[i].n > 0 && loops[j].n > 0 && area_inside(&loops[i], &loops[j], pool))
                depth++;
        total += (depth & 1) ? -fabs(loops[j].area) : fabs(loops[j].area);
    }
    return total;
}

void rt_sketch_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    size_t ns = sp->curve.count;
    if (ns == 0)
        return;
    struct area_edge *edges = (struct area_edge *)ku_calloc(ns, sizeof(*edges), "area edges");
    size_t ne = 0;
    size_t *canon = area_canon(sp);
    for (size_t i = 0; i < ns; i++) {
        const void *seg = sp->curve.segment[i];
        int s, e;
        if (!area_ends(sp, seg, &s, &e))
            continue;
        struct area_edge *ed = &edges[ne++];
        ed->seg = i;
        ed->a = canon[s];
        ed->b = canon[e];
        ed->circle = *(const uint32_t *)seg == CURVE_CARC_MAGIC &&
                     ((const struct carc_seg *)seg)->radius < 0.0;
        ed->w = ed->circle ? 0.0 : area_weight(sp, seg, s, e);
    }
    ku_free(canon, "area canon");
    struct area_loop *loops = (struct area_loop *)ku_calloc(ne + 1, sizeof(*loops), "area loops");
    struct area_pool pool = { NULL, 0, 0 };
    size_t nl = area_loops(sp, edges, ne, loops, &pool);
    *area = area_nested(loops, nl, &pool);
    if (pool.p)
        ku_free(pool.p, "area points");
    ku_free(loops, "area loops");
    ku_free(edges, "area edges");
}
