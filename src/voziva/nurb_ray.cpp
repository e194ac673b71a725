/*
 * nurb_ray.cpp: where a ray, the line where two planes meet, crosses a
 * NURBS surface: the control mesh projected onto the two planes' signed
 * distances (the ray becomes the origin), then Bezier clipping, narrowing
 * to the clipped interval and splitting until the parameter box is within
 * the tolerance.
 *
 * Invariant: the source surface is only read; every projected piece lives
 * on the work list or in the loop that took it off, and is freed before
 * the call returns.  Clipping reads each column (or row) at its Greville
 * abscissa, where the B-spline's convex hull holds, and its entries are
 * sized from the piece.  Narrowing inserts the interval's ends at full
 * multiplicity, so a piece always reproduces the surface over its box.
 * A root on the boundary of two pieces is reported once.
 */
#include "voziva/nurb.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"

#define RAY_SMALL 1e-77
/* A clip keeping more than this fraction of a piece splits it instead. */
#define RAY_SPLIT_FRACTION 0.8
/* Clip entries kept on the stack; larger pieces allocate theirs. */
#define RAY_STACK_ENTRIES 64
#define RAY_PT_TYPE       ((2 << 5) | (5 << 1))

/* The signed distance of the stored point p (nc values, weight last when
 * rational) from the plane, times the weight. */
static fastf_t ray_plane_dist(const fastf_t *p, int rational, int nc, const plane_t pl)
{
    fastf_t w = rational ? p[nc - 1] : 1.0;
    return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] - pl[3] * w;
}

struct face_g_snurb *nmg_nurb_project_srf(const struct face_g_snurb *srf, const plane_t plane1,
                                          const plane_t plane2)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int rows = srf->s_size[0], cols = srf->s_size[1];
    struct face_g_snurb *p = nmg_nurb_new_snurb(srf->order[0], srf->order[1], srf->u.k_size,
                                                srf->v.k_size, rows, cols, RAY_PT_TYPE);
    p->dir = 1;
    memcpy(p->u.knots, srf->u.knots, sizeof(fastf_t) * (size_t)srf->u.k_size);
    memcpy(p->v.knots, srf->v.knots, sizeof(fastf_t) * (size_t)srf->v.k_size);
    int nc = srf->pt_type >> 5, rational = srf->pt_type & 1;
    int trace = nmg_debug & 0x800000;
    if (trace)
        ku_log("nmg_nurb_project_srf: projecting surface, planes = (%g %g %g %g) (%g %g %g %g)\n",
               plane1[0], plane1[1], plane1[2], plane1[3], plane2[0], plane2[1], plane2[2],
               plane2[3]);
    const fastf_t *mp = srf->ctl_points;
    fastf_t *out = p->ctl_points;
    for (long i = 0; i < (long)rows * cols; i++, mp += nc, out += 2) {
        out[0] = ray_plane_dist(mp, rational, nc, plane1);
        out[1] = ray_plane_dist(mp, rational, nc, plane2);
        if (trace && rational)
            ku_log("\tmesh pt (%g %g %g %g), becomes (%g %g)\n", mp[0], mp[1], mp[2], mp[3], out[0],
                   out[1]);
        else if (trace)
            ku_log("\tmesh pt (%g %g %g), becomes (%g %g)\n", mp[0], mp[1], mp[2], out[0], out[1]);
    }
    return p;
}

void nmg_nurb_srf_2d_bound(const struct face_g_snurb *psrf, point_t min_pt, point_t max_pt)
{
    for (int k = 0; k < 3; k++) {
        min_pt[k] = INFINITY;
        max_pt[k] = -INFINITY;
    }
    const fastf_t *p = psrf->ctl_points;
    for (long i = 0; i < (long)psrf->s_size[0] * psrf->s_size[1]; i++, p += 2)
        for (int k = 0; k < 2; k++) {
            if (p[k] < min_pt[k])
                min_pt[k] = p[k];
            if (p[k] > max_pt[k])
                max_pt[k] = p[k];
        }
}

/* One column (clip in u) or row (clip in v) of a projected piece: where it
 * sits in the direction's range, and its distances from the clip line. */
struct ray_entry {
    fastf_t frac;
    fastf_t dmin, dmax;
};

/* The Greville abscissa of point j of kv (order k) as a fraction of the
 * range; the middle of its span for order 1. */
static fastf_t ray_fraction(const struct knot_vector *kv, int k, int j)
{
    const fastf_t *t = kv->knots;
    fastf_t lo = t[0], hi = t[kv->k_size - 1];
    if (hi - lo < RAY_SMALL)
        return 0.0;
    fastf_t x = 0;
    if (k < 2) {
        x = (t[j] + t[j + 1]) / 2.0;
    } else {
        for (int i = 1; i < k; i++)
            x += t[j + i];
        x /= k - 1;
    }
    return (x - lo) / (hi - lo);
}

/* The line direction of the clip in dir: the sum of the piece's two edge
 * differences across the direction. */
static void ray_clip_line(const struct face_g_snurb *ps, int dir, fastf_t *dx, fastf_t *dy)
{
    int rows = ps->s_size[0], cols = ps->s_size[1];
    const fastf_t *m = ps->ctl_points;
#define RAY_P(i, j) (m + ((size_t)(i)*cols + (j)) * 2)
    const fastf_t *a, *b, *c, *d;
    if (dir == 0) {
        a = RAY_P(0, 0), b = RAY_P(rows - 1, 0), c = RAY_P(0, cols - 1),
        d = RAY_P(rows - 1, cols - 1);
    } else {
        a = RAY_P(0, 0), b = RAY_P(0, cols - 1), c = RAY_P(rows - 1, 0),
        d = RAY_P(rows - 1, cols - 1);
    }
#undef RAY_P
    *dx = (a[0] - b[0]) + (c[0] - d[0]);
    *dy = (a[1] - b[1]) + (c[1] - d[1]);
}

/* The clip interval from the entries' distance hulls. */
static void ray_clip_entries(const struct ray_entry *e, int n, fastf_t *smin, fastf_t *smax)
{
    *smin = 1e8;
    *smax = -1e8;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int side = 0; side < 2; side++) {
                fastf_t da = side ? e[a].dmax : e[a].dmin, db = side ? e[b].dmax : e[b].dmin;
                fastf_t t = e[a].frac - da * (e[b].frac - e[a].frac) / (db - da);
                if (t <= *smin)
                    *smin = 0.99 * t;
                if (t >= *smax)
                    *smax = 0.99 * t + 0.01;
            }
    if (*smin <= 0.0)
        *smin = 0.0;
    if (*smax >= 1.0)
        *smax = 1.0;
    if ((e[0].dmin < 0.0) != (e[0].dmax < 0.0))
        *smin = 0.0;
    if ((e[n - 1].dmin < 0.0) != (e[n - 1].dmax < 0.0))
        *smax = 1.0;
}

void nmg_nurb_clip_srf(const struct face_g_snurb *psrf, int dir, fastf_t *smin, fastf_t *smax)
{
    int rows = psrf->s_size[0], cols = psrf->s_size[1];
    int along_u = dir == 0, n = along_u ? cols : rows;
    fastf_t dx, dy;
    ray_clip_line(psrf, along_u ? 0 : 1, &dx, &dy);
    fastf_t len = sqrt(dx * dx + dy * dy);
    if (!(len >= RAY_SMALL) || !isfinite(len) || n < 1) {
        /* no line to clip against (its edge differences cancel): keep the
         * whole piece, which splits it */
        *smin = 0.0;
        *smax = 1.0;
        return;
    }
    struct ray_entry stack[RAY_STACK_ENTRIES];
    struct ray_entry *e = n <= RAY_STACK_ENTRIES
                              ? stack
                              : (struct ray_entry *)nmg_malloc(sizeof(struct ray_entry) * (size_t)n,
                                                               "nmg_nurb_clip_srf: entries");
    const struct knot_vector *kv = along_u ? &psrf->u : &psrf->v;
    int k = psrf->order[along_u ? 0 : 1];
    for (int i = 0; i < n; i++) {
        e[i].frac = ray_fraction(kv, k, i);
        e[i].dmin = 1e8;
        e[i].dmax = -1e8;
        int other = along_u ? rows : cols;
        for (int j = 0; j < other; j++) {
            const fastf_t *q = psrf->ctl_points +
                               ((size_t)(along_u ? j : i) * cols + (size_t)(along_u ? i : j)) * 2;
            fastf_t d = (dx * q[1] - dy * q[0]) / len;
            if (d < e[i].dmin)
                e[i].dmin = d;
            if (d > e[i].dmax)
                e[i].dmax = d;
        }
    }
    ray_clip_entries(e, n, smin, smax);
    if (e != stack)
        nmg_free(e, "nmg_nurb_clip_srf: entries");
}

/* The part of p over [pmin, pmax] in dir: both ends raised to full
 * multiplicity, the points between them kept.  Exact over any number of
 * knot spans. */
static struct face_g_snurb *ray_region(const struct face_g_snurb *p, int dir, fastf_t pmin,
                                       fastf_t pmax)
{
    int along_u = dir == 0, k = p->order[along_u ? 0 : 1];
    const struct knot_vector *kv = along_u ? &p->u : &p->v;
    struct knot_vector a, b;
    if (!(pmax - pmin >= RAY_SMALL)) {
        /* a zero-width interval: the Bezier form of the point there */
        int n = 2 * k;
        a.k_size = n;
        a.knots = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n, "knot vector");
        for (int i = 0; i < n; i++)
            a.knots[i] = i < k ? pmin : pmax;
        struct face_g_snurb *q = nmg_nurb_s_refine(p, dir, &a);
        nmg_free(a.knots, "knot vector");
        return q;
    }
    if (nmg_nurb_kvmult_count(kv, pmin) < k)
        nmg_nurb_kvmult(&a, kv, k, pmin);
    else
        nmg_nurb_kvcopy(&a, kv);
    if (nmg_nurb_kvmult_count(&a, pmax) < k)
        nmg_nurb_kvmult(&b, &a, k, pmax);
    else
        nmg_nurb_kvcopy(&b, &a);
    nmg_free(a.knots, "knot vector");
    int lo = 0, hi = 0;
    while (lo < b.k_size && !(fabs(b.knots[lo] - pmin) < RAY_SMALL))
        lo++;
    while (hi < b.k_size && !(fabs(b.knots[hi] - pmax) < RAY_SMALL))
        hi++;
    struct face_g_snurb *r = nmg_nurb_s_refine(p, dir, &b);
    int nc = p->pt_type >> 5, cnt = hi - lo;
    int rows = along_u ? r->s_size[0] : cnt, cols = along_u ? cnt : r->s_size[1];
    struct face_g_snurb *q =
        nmg_nurb_new_snurb(p->order[0], p->order[1], along_u ? cnt + k : r->u.k_size,
                           along_u ? r->v.k_size : cnt + k, rows, cols, p->pt_type);
    struct knot_vector *mine = along_u ? &q->u : &q->v, *theirs = along_u ? &q->v : &q->u;
    const struct knot_vector *other = along_u ? &r->v : &r->u;
    memcpy(mine->knots, b.knots + lo, sizeof(fastf_t) * (size_t)(cnt + k));
    memcpy(theirs->knots, other->knots, sizeof(fastf_t) * (size_t)other->k_size);
    for (int i = 0; i < rows; i++) {
        const fastf_t *src =
            r->ctl_points +
            ((size_t)(along_u ? i : i + lo) * r->s_size[1] + (along_u ? lo : 0)) * nc;
        memcpy(q->ctl_points + (size_t)i * cols * nc, src, sizeof(fastf_t) * (size_t)cols * nc);
    }
    nmg_nurb_free_snurb(r);
    nmg_free(b.knots, "knot vector");
    return q;
}

/* 1 when the projected box of p holds the origin. */
static int ray_box_has_origin(const struct face_g_snurb *p)
{
    point_t lo, hi;
    nmg_nurb_srf_2d_bound(p, lo, hi);
    return !(lo[0] > 0.0 || lo[1] > 0.0 || hi[0] < 0.0 || hi[1] < 0.0);
}

/* Logs how far apart the source surface's points at q's two knot corners
 * are. */
static void ray_trace_precision(const struct face_g_snurb *srf, const struct face_g_snurb *q)
{
    hvect_t a, b;
    fastf_t pa[8], pb[8];
    nmg_nurb_s_eval(srf, q->u.knots[0], q->v.knots[0], pa);
    nmg_nurb_s_eval(srf, q->u.knots[q->u.k_size - 1], q->v.knots[q->v.k_size - 1], pb);
    int nc = srf->pt_type >> 5;
    fastf_t wa = (srf->pt_type & 1) ? pa[nc - 1] : 1.0, wb = (srf->pt_type & 1) ? pb[nc - 1] : 1.0;
    for (int k = 0; k < 3; k++) {
        a[k] = pa[k] / wa;
        b[k] = pb[k] / wb;
    }
    fastf_t d = sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
    ku_log("Precision of hit point = %g (%f %f %f) <-> (%f %f %f)\n", d, a[0], a[1], a[2], b[0],
           b[1], b[2]);
}

/* Puts the hit in the middle of q's box in front of the list, unless one
 * already lies within uv_tol of it in both parameters: a root on the
 * boundary of two pieces is found by both. */
static void ray_add_hit(const struct face_g_snurb *q, int rounds, fastf_t uv_tol,
                        struct nmg_nurb_uv_hit **hits)
{
    fastf_t u = (q->u.knots[0] + q->u.knots[q->u.k_size - 1]) / 2.0;
    fastf_t v = (q->v.knots[0] + q->v.knots[q->v.k_size - 1]) / 2.0;
    for (const struct nmg_nurb_uv_hit *o = *hits; o; o = o->next)
        if (fabs(o->u - u) <= uv_tol && fabs(o->v - v) <= uv_tol)
            return;
    struct nmg_nurb_uv_hit *h =
        (struct nmg_nurb_uv_hit *)nmg_malloc(sizeof(struct nmg_nurb_uv_hit), "hit");
    h->next = *hits;
    h->sub = rounds;
    h->u = u;
    h->v = v;
    *hits = h;
}

/* Runs the clipping rounds of one piece p taken off the list; new pieces
 * from splits go back on the list, a finished piece onto the hit list. */
static void ray_piece(const struct face_g_snurb *srf, struct face_g_snurb *p, struct ku_list *plist,
                      fastf_t uv_tol, struct nmg_nurb_uv_hit **hits)
{
    int trace = nmg_debug & 0x100;
    int rounds = 0, dir = p->dir != 0 ? 0 : 1;
    for (;;) {
        rounds++;
        if (trace)
            nmg_nurb_s_print("psrf", p);
        if (!ray_box_has_origin(p)) {
            if (trace)
                ku_log("this srf doesn't include the origin\n");
            nmg_nurb_free_snurb(p);
            return;
        }
        fastf_t smin, smax;
        nmg_nurb_clip_srf(p, dir, &smin, &smax);
        if (smax - smin > RAY_SPLIT_FRACTION) {
            if (trace)
                ku_log("splitting this surface\n");
            nmg_nurb_s_split(plist, p, dir);
            nmg_nurb_free_snurb(p);
            return;
        }
        if (smin > 1.0 || smax < 0.0) {
            if (trace)
                ku_log("eliminating this surface (smin=%g, smax=%g)\n", smin, smax);
            nmg_nurb_free_snurb(p);
            return;
        }
        const struct knot_vector *kv = dir == 0 ? &p->u : &p->v;
        fastf_t k0 = kv->knots[0], k1 = kv->knots[kv->k_size - 1];
        fastf_t pmin = (1.0 - smin) * k0 + smin * k1, pmax = (1.0 - smax) * k0 + smax * k1;
        struct face_g_snurb *q = ray_region(p, dir, pmin, pmax);
        q->dir = dir;
        nmg_nurb_free_snurb(p);
        if (trace) {
            ku_log("After call to nmg_nurb_region_from_srf() (smin=%g, smax=%g)\n", pmin, pmax);
            nmg_nurb_s_print("psrf", q);
        }
        fastf_t du = q->u.knots[q->u.k_size - 1] - q->u.knots[0];
        fastf_t dv = q->v.knots[q->v.k_size - 1] - q->v.knots[0];
        if (du < uv_tol && dv < uv_tol) {
            if (trace)
                ray_trace_precision(srf, q);
            ray_add_hit(q, rounds, uv_tol, hits);
            nmg_nurb_free_snurb(q);
            return;
        }
        p = q;
        dir = dv < du ? 0 : 1;
    }
}

struct nmg_nurb_uv_hit *nmg_nurb_intersect(const struct face_g_snurb *srf, const plane_t plane1,
                                           const plane_t plane2, fastf_t uv_tol,
                                           struct ku_list *plist)
{
    KU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    struct ku_list local;
    if (!plist) {
        ku_list_init(&local);
        plist = &local;
    }
    struct face_g_snurb *ps = nmg_nurb_project_srf(srf, plane2, plane1);
    ku_list_append(plist, &ps->l);
    if (nmg_debug & 0x100)
        nmg_nurb_s_print("srf", ps);
    struct nmg_nurb_uv_hit *hits = NULL;
    while (!ku_list_is_empty(plist)) {
        struct face_g_snurb *p = (struct face_g_snurb *)plist->forw;
        KU_CK_MAGIC(p, NMG_FACE_G_SNURB_MAGIC, "snurb");
        ku_list_dequeue(&p->l);
        ray_piece(srf, p, plist, uv_tol, &hits);
    }
    return hits;
}
