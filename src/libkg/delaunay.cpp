/*
 * delaunay.cpp: sweep Delaunay triangulation of a planar point set.
 *
 * Points are added in order of distance from the circumcentre of a seed
 * triangle; each one is joined to the hull edges it sees, and the new edges
 * are legalised by flips against the empty-circle test.  The advancing hull
 * is a doubly linked ring of point indices; a table of angle buckets around
 * the seed centre finds a live hull point near a new point's angle.
 *
 * Invariant: triangle t owns corners 3t..3t+2 and all triangles keep the
 * seed's clockwise winding (y up); opposite[] pairs every interior half-edge
 * with its twin, so opposite[opposite[e]] == e; flips rewrite corners in
 * place and no triangle is ever removed.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kg/tri.h"

#include "ku/malloc.h"
#include "ku/sort.h"

#include <float.h>
#include <math.h>
#include <string.h>

#define DT_EMPTY KG_DELAUNAY_EMPTY
#define DT_EPS   2.220446049250313e-16 /* 2^-52, absolute */

static const char DT_ERR_NOTRI[] = "not triangulation";
static const char DT_ERR_LINK[] = "Cannot link edge";

static inline double dt_x(const struct kg_delaunay_tri *d, uint64_t i)
{
    return d->coords[2 * i];
}
static inline double dt_y(const struct kg_delaunay_tri *d, uint64_t i)
{
    return d->coords[2 * i + 1];
}

static inline uint64_t dt_next(uint64_t e)
{
    return 3 * (e / 3) + (e + 1) % 3;
}
static inline uint64_t dt_prev(uint64_t e)
{
    return 3 * (e / 3) + (e + 2) % 3;
}

/* True when p, q, r turn left (counter-clockwise, y up). */
static int dt_orient(double px, double py, double qx, double qy, double rx, double ry)
{
    return (qy - py) * (rx - qx) - (qx - px) * (ry - qy) < 0;
}

static void dt_circum_offset(double ax, double ay, double bx, double by, double cx, double cy,
                             double *ox, double *oy, int *ok)
{
    double dx = bx - ax, dy = by - ay;
    double ex = cx - ax, ey = cy - ay;
    double bl = dx * dx + dy * dy;
    double cl = ex * ex + ey * ey;
    double dd = dx * ey - dy * ex;

    *ok = bl != 0 && cl != 0 && dd != 0;
    if (*ok) {
        *ox = (ey * bl - dy * cl) * 0.5 / dd;
        *oy = (dx * cl - ex * bl) * 0.5 / dd;
    } else {
        *ox = *oy = 0;
    }
}

static double dt_circumradius(double ax, double ay, double bx, double by, double cx, double cy)
{
    double x, y;
    int ok;
    dt_circum_offset(ax, ay, bx, by, cx, cy, &x, &y, &ok);
    return ok ? x * x + y * y : DBL_MAX;
}

/* p lies strictly inside the circle through a, b, c (clockwise winding). */
static int dt_in_circle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                        double py)
{
    double dx = ax - px, dy = ay - py;
    double ex = bx - px, ey = by - py;
    double fx = cx - px, fy = cy - py;
    double ap = dx * dx + dy * dy;
    double bp = ex * ex + ey * ey;
    double cp = fx * fx + fy * fy;
    return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0;
}

static int dt_coincident(double x1, double y1, double x2, double y2)
{
    return fabs(x1 - x2) <= DT_EPS && fabs(y1 - y2) <= DT_EPS;
}

static size_t dt_bucket(const struct kg_delaunay_tri *d, double x, double y)
{
    double dx = x - d->centre_x;
    double dy = y - d->centre_y;
    double p = dx / (fabs(dx) + fabs(dy));
    double angle = (dy > 0 ? 3 - p : 1 + p) / 4;
    double k = floor(angle * (double)d->bucket_count);
    /* 0/0 at the centre itself: any bucket serves. */
    if (!(k >= 0))
        return 0;
    if (k >= (double)d->bucket_count)
        return (size_t)fmod(k, (double)d->bucket_count);
    return (size_t)k;
}

static double dt_dist2(const struct kg_delaunay_tri *d, uint64_t i)
{
    double dx = dt_x(d, i) - d->centre_x;
    double dy = dt_y(d, i) - d->centre_y;
    return dx * dx + dy * dy;
}

/* A point with its distance to the centre, sorted as one record so the
 * sweep reads its points in order without chasing indices. */
struct dt_key {
    double dist, x, y;
    uint64_t id;
};

/* Distance order, ties by x then y; equal keys keep their input order
 * through the stable sort. */
static int dt_dist_less(const struct dt_key &a, const struct dt_key &b)
{
    if (a.dist != b.dist)
        return a.dist < b.dist;
    if (a.x != b.x)
        return a.x < b.x;
    return a.y < b.y;
}

/* ---- half-edge bookkeeping ---- */

static void dt_set_opposite(struct kg_delaunay_tri *d, uint64_t e, uint64_t f)
{
    if (e < d->nopposite) {
        d->opposite[e] = f;
    } else if (e == d->nopposite) {
        if (d->nopposite == d->cap) {
            /* Never reached by a well-formed run; kept so a miscount cannot overrun. */
            d->error = DT_ERR_LINK;
            return;
        }
        d->opposite[d->nopposite++] = f;
    } else {
        d->error = DT_ERR_LINK;
    }
}

static void dt_connect(struct kg_delaunay_tri *d, uint64_t e, uint64_t f)
{
    dt_set_opposite(d, e, f);
    if (f != DT_EMPTY)
        dt_set_opposite(d, f, e);
}

static uint64_t dt_add_triangle(struct kg_delaunay_tri *d, uint64_t a, uint64_t b, uint64_t c,
                                uint64_t na, uint64_t nb, uint64_t nc)
{
    uint64_t t = d->ncorners;
    if (t + 3 > d->cap) {
        d->error = DT_ERR_LINK;
        return 0;
    }
    d->corners[t] = a;
    d->corners[t + 1] = b;
    d->corners[t + 2] = c;
    d->ncorners += 3;
    dt_connect(d, t, na);
    dt_connect(d, t + 1, nb);
    dt_connect(d, t + 2, nc);
    return t;
}

static void dt_push_flip(struct kg_delaunay_tri *d, size_t depth, uint64_t e)
{
    if (depth >= d->flip_cap) {
        d->flip_cap = d->flip_cap ? d->flip_cap * 2 : 64;
        d->flip_stack = (uint64_t *)ku_realloc(d->flip_stack, d->flip_cap * sizeof(uint64_t),
                                               "delaunay flip stack");
    }
    d->flip_stack[depth] = e;
}

/* Restore the empty-circle property around half-edge a; returns the
 * half-edge that then runs along the hull from the new point. */
static uint64_t dt_legalize(struct kg_delaunay_tri *d, uint64_t a)
{
    size_t depth = 0;
    uint64_t ar = 0;

    for (;;) {
        if (d->error)
            return ar;
        uint64_t b = a < d->nopposite ? d->opposite[a] : DT_EMPTY;
        ar = dt_prev(a);

        if (b == DT_EMPTY) {
            if (depth == 0)
                break;
            a = d->flip_stack[--depth];
            continue;
        }

        uint64_t al = dt_next(a);
        uint64_t bl = dt_prev(b);
        uint64_t p0 = d->corners[ar], pr = d->corners[a];
        uint64_t pl = d->corners[al], p1 = d->corners[bl];

        if (dt_in_circle(dt_x(d, p0), dt_y(d, p0), dt_x(d, pr), dt_y(d, pr), dt_x(d, pl),
                         dt_y(d, pl), dt_x(d, p1), dt_y(d, p1))) {
            d->corners[a] = p1;
            d->corners[b] = p0;
            uint64_t hbl = d->opposite[bl];
            if (hbl == DT_EMPTY) {
                uint64_t e = d->hull_first;
                do {
                    if (d->hull_edge[e] == bl) {
                        d->hull_edge[e] = a;
                        break;
                    }
                    e = d->hull_fwd[e];
                } while (e != d->hull_first);
            }
            dt_connect(d, a, hbl);
            dt_connect(d, b, d->opposite[ar]);
            dt_connect(d, ar, bl);
            dt_push_flip(d, depth, dt_next(b));
            depth++;
        } else {
            if (depth == 0)
                break;
            a = d->flip_stack[--depth];
        }
    }
    return ar;
}

static void dt_release(struct kg_delaunay_tri *d)
{
    uint64_t **lists[] = { &d->corners,   &d->opposite, &d->hull_back, &d->hull_fwd,
                           &d->hull_edge, &d->buckets,  &d->flip_stack };
    for (size_t i = 0; i < sizeof(lists) / sizeof(lists[0]); i++) {
        if (*lists[i])
            ku_free(*lists[i], "kg_delaunay_tri list");
        *lists[i] = NULL;
    }
    d->ncorners = d->nopposite = d->cap = d->flip_cap = d->bucket_count = 0;
}

/* The seed triangle i0, i1, i2 (turning right); 0, or -1 when none exists. */
static int dt_seed(const struct kg_delaunay_tri *d, uint64_t *s0, uint64_t *s1, uint64_t *s2)
{
    size_t n = d->n;
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;

    for (size_t i = 0; i < n; i++) {
        min_x = fmin(min_x, dt_x(d, i));
        min_y = fmin(min_y, dt_y(d, i));
        max_x = fmax(max_x, dt_x(d, i));
        max_y = fmax(max_y, dt_y(d, i));
    }
    double cx = (min_x + max_x) * 0.5, cy = (min_y + max_y) * 0.5;

    uint64_t i0 = DT_EMPTY, i1 = DT_EMPTY, i2 = DT_EMPTY;
    double best = INFINITY;
    for (size_t i = 0; i < n; i++) {
        double dx = dt_x(d, i) - cx, dy = dt_y(d, i) - cy;
        double dd = dx * dx + dy * dy;
        if (i0 == DT_EMPTY || dd < best) {
            i0 = i;
            best = dd;
        }
    }
    if (i0 == DT_EMPTY)
        return -1;

    double i0x = dt_x(d, i0), i0y = dt_y(d, i0);
    best = INFINITY;
    for (size_t i = 0; i < n; i++) {
        if (i == i0)
            continue;
        double dx = dt_x(d, i) - i0x, dy = dt_y(d, i) - i0y;
        double dd = dx * dx + dy * dy;
        if (dd < best && dd > 0) {
            i1 = i;
            best = dd;
        }
    }
    if (i1 == DT_EMPTY)
        return -1;

    double i1x = dt_x(d, i1), i1y = dt_y(d, i1);
    double min_radius = DBL_MAX;
    for (size_t i = 0; i < n; i++) {
        if (i == i0 || i == i1)
            continue;
        double r = dt_circumradius(i0x, i0y, i1x, i1y, dt_x(d, i), dt_y(d, i));
        if (r < min_radius) {
            i2 = i;
            min_radius = r;
        }
    }
    if (i2 == DT_EMPTY)
        return -1;

    if (dt_orient(i0x, i0y, i1x, i1y, dt_x(d, i2), dt_y(d, i2))) {
        uint64_t t = i1;
        i1 = i2;
        i2 = t;
    }
    *s0 = i0;
    *s1 = i1;
    *s2 = i2;
    return 0;
}

static void dt_add_point(struct kg_delaunay_tri *d, uint64_t i)
{
    double x = dt_x(d, i), y = dt_y(d, i);

    size_t key = dt_bucket(d, x, y);
    uint64_t s = DT_EMPTY;
    for (size_t j = 0; j < d->bucket_count; j++) {
        uint64_t c = d->buckets[(key + j) % d->bucket_count];
        if (c != DT_EMPTY && c != d->hull_fwd[c]) {
            s = c;
            break;
        }
    }
    if (s == DT_EMPTY)
        s = d->hull_first; /* every bucket stale: any live hull point will do */
    uint64_t start = d->hull_back[s];

    uint64_t e = start, q;
    while (q = d->hull_fwd[e], !dt_orient(x, y, dt_x(d, e), dt_y(d, e), dt_x(d, q), dt_y(d, q))) {
        e = q;
        if (e == start)
            return; /* sees no hull edge: a near-duplicate */
    }

    uint64_t t = dt_add_triangle(d, e, i, d->hull_fwd[e], DT_EMPTY, DT_EMPTY, d->hull_edge[e]);
    if (d->error)
        return;
    d->hull_edge[i] = dt_legalize(d, t + 2);
    d->hull_edge[e] = t;

    uint64_t nx = d->hull_fwd[e];
    while (q = d->hull_fwd[nx], dt_orient(x, y, dt_x(d, nx), dt_y(d, nx), dt_x(d, q), dt_y(d, q))) {
        t = dt_add_triangle(d, nx, i, q, d->hull_edge[i], DT_EMPTY, d->hull_edge[nx]);
        if (d->error)
            return;
        d->hull_edge[i] = dt_legalize(d, t + 2);
        d->hull_fwd[nx] = nx;
        nx = q;
    }

    if (e == start) {
        while (q = d->hull_back[e],
               dt_orient(x, y, dt_x(d, q), dt_y(d, q), dt_x(d, e), dt_y(d, e))) {
            t = dt_add_triangle(d, q, i, e, DT_EMPTY, d->hull_edge[e], d->hull_edge[q]);
            if (d->error)
                return;
            dt_legalize(d, t + 2);
            d->hull_edge[q] = t;
            d->hull_fwd[e] = e;
            e = q;
        }
    }

    d->hull_back[i] = e;
    d->hull_first = e;
    d->hull_back[nx] = i;
    d->hull_fwd[e] = i;
    d->hull_fwd[i] = nx;
    d->buckets[dt_bucket(d, x, y)] = i;
    d->buckets[dt_bucket(d, dt_x(d, e), dt_y(d, e))] = e;
}

static int dt_fail(struct kg_delaunay_tri *d, const char *why)
{
    dt_release(d);
    d->error = why;
    return -1;
}

int kg_delaunay_triangulate(struct kg_delaunay_tri *d, const fastf_t *coords, size_t ncoords)
{
    memset(d, 0, sizeof(*d));
    d->magic = KG_DELAUNAY_TRI_MAGIC;
    d->coords = coords;
    d->n = coords ? ncoords / 2 : 0;
    size_t n = d->n;

    /* A NaN or infinity would poison every comparison of the sweep. */
    for (size_t i = 0; i < 2 * n; i++)
        if (!isfinite(coords[i]))
            return dt_fail(d, DT_ERR_NOTRI);

    uint64_t i0, i1, i2;
    if (dt_seed(d, &i0, &i1, &i2) < 0)
        return dt_fail(d, DT_ERR_NOTRI);

    double cx, cy;
    int ok;
    dt_circum_offset(dt_x(d, i0), dt_y(d, i0), dt_x(d, i1), dt_y(d, i1), dt_x(d, i2), dt_y(d, i2),
                     &cx, &cy, &ok);
    d->centre_x = dt_x(d, i0) + cx;
    d->centre_y = dt_y(d, i0) + cy;

    struct dt_key *keys = (struct dt_key *)ku_malloc(n * sizeof(struct dt_key), "delaunay order");
    struct dt_key *tmp = (struct dt_key *)ku_malloc(n * sizeof(struct dt_key), "delaunay order");
    for (size_t i = 0; i < n; i++) {
        keys[i].dist = dt_dist2(d, i);
        keys[i].x = dt_x(d, i);
        keys[i].y = dt_y(d, i);
        keys[i].id = i;
    }
    ku_sort_stable(keys, n, tmp, dt_dist_less);
    ku_free(tmp, "delaunay order");

    d->bucket_count = (size_t)ceil(sqrt((double)n));
    d->buckets = (uint64_t *)ku_malloc(d->bucket_count * sizeof(uint64_t), "delaunay buckets");
    for (size_t i = 0; i < d->bucket_count; i++)
        d->buckets[i] = DT_EMPTY;
    d->hull_back = (uint64_t *)ku_calloc(n, sizeof(uint64_t), "delaunay hull_back");
    d->hull_fwd = (uint64_t *)ku_calloc(n, sizeof(uint64_t), "delaunay hull_fwd");
    d->hull_edge = (uint64_t *)ku_calloc(n, sizeof(uint64_t), "delaunay hull_edge");

    d->hull_first = i0;
    d->hull_fwd[i0] = d->hull_back[i2] = i1;
    d->hull_fwd[i1] = d->hull_back[i0] = i2;
    d->hull_fwd[i2] = d->hull_back[i1] = i0;
    d->hull_edge[i0] = 0;
    d->hull_edge[i1] = 1;
    d->hull_edge[i2] = 2;
    d->buckets[dt_bucket(d, dt_x(d, i0), dt_y(d, i0))] = i0;
    d->buckets[dt_bucket(d, dt_x(d, i1), dt_y(d, i1))] = i1;
    d->buckets[dt_bucket(d, dt_x(d, i2), dt_y(d, i2))] = i2;

    d->cap = 6 * n > 18 ? 6 * n - 15 : 3;
    d->corners = (uint64_t *)ku_malloc(d->cap * sizeof(uint64_t), "delaunay corners");
    d->opposite = (uint64_t *)ku_malloc(d->cap * sizeof(uint64_t), "delaunay opposite");
    dt_add_triangle(d, i0, i1, i2, DT_EMPTY, DT_EMPTY, DT_EMPTY);

    double xp = 0, yp = 0;
    for (size_t k = 0; k < n && !d->error; k++) {
        uint64_t i = keys[k].id;
        double x = keys[k].x, y = keys[k].y;
        if (k > 0 && dt_coincident(x, y, xp, yp))
            continue;
        xp = x;
        yp = y;
        if (dt_coincident(x, y, dt_x(d, i0), dt_y(d, i0)) ||
            dt_coincident(x, y, dt_x(d, i1), dt_y(d, i1)) ||
            dt_coincident(x, y, dt_x(d, i2), dt_y(d, i2)))
            continue;
        dt_add_point(d, i);
    }
    ku_free(keys, "delaunay order");

    if (d->error)
        return dt_fail(d, d->error);
    return 0;
}

void kg_delaunay_tri_free(struct kg_delaunay_tri *d)
{
    if (!d)
        return;
    dt_release(d);
    d->magic = 0;
}
