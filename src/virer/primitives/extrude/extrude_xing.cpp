/*
 * extrude_xing.cpp: crossings of a 2-D probe line with lines, arcs of
 * ellipses and Bezier curves, each by the one vertex rule of
 * extrude_xing.h, and the line-ellipse and line-arc routines under them.
 *
 * Invariant: nothing here allocates but the Bezier crossings (returned to
 * the caller); a degenerate ellipse is a refusal, never a fatal error.
 * Arc membership is decided by a monotone pseudo-angle, so an arc whose
 * ends share a quadrant but that sweeps the long way round keeps every
 * crossing it really has.
 */
#include "extrude_xing.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/primitives/extrude.h"
#include "voziva/nurb_bezier.h"

#define XING_TINY   1e-77
#define XING_SNAP   1e-12 /* relative: a side this small is on the line */
#define XING_AT_END 1e-9  /* relative to the radius: a root at an end */

fastf_t extrude_xing_side(const struct extrude_probe *pr, const fastf_t *p)
{
    fastf_t dx = p[0] - pr->P[0], dy = p[1] - pr->P[1];
    fastf_t s = pr->D[0] * dy - pr->D[1] * dx;
    fastf_t scale = (fabs(pr->D[0]) + fabs(pr->D[1])) * (fabs(dx) + fabs(dy));
    return fabs(s) <= XING_SNAP * scale ? 0.0 : s;
}

/* The parameter of the foot of p on the probe. */
static fastf_t xing_param(const struct extrude_probe *pr, const fastf_t *p)
{
    fastf_t dd = pr->D[0] * pr->D[0] + pr->D[1] * pr->D[1];
    return ((p[0] - pr->P[0]) * pr->D[0] + (p[1] - pr->P[1]) * pr->D[1]) / dd;
}

/* The side of a direction leaving the line: > 0 into the upper side. */
static fastf_t xing_dir_side(const struct extrude_probe *pr, const fastf_t *d)
{
    return pr->D[0] * d[1] - pr->D[1] * d[0];
}

int extrude_xing_line(const struct extrude_probe *pr, const fastf_t *a, const fastf_t *b, int ia,
                      int ib, struct extrude_xing *out)
{
    fastf_t sa = extrude_xing_side(pr, a), sb = extrude_xing_side(pr, b);
    if ((sa > 0.0) == (sb > 0.0))
        return 0;
    out->normal[0] = out->normal[1] = 0.0;
    if (sa == 0.0) {
        out->t = xing_param(pr, a);
        out->vertex = ia;
    } else if (sb == 0.0) {
        out->t = xing_param(pr, b);
        out->vertex = ib;
    } else {
        /* P + t D = a + u (b - a) */
        fastf_t e[2] = { b[0] - a[0], b[1] - a[1] };
        fastf_t w[2] = { a[0] - pr->P[0], a[1] - pr->P[1] };
        fastf_t den = pr->D[0] * e[1] - pr->D[1] * e[0];
        out->t = (w[0] * e[1] - w[1] * e[0]) / den;
        out->vertex = -1;
    }
    return 1;
}

int isect_line2_ellipse(fastf_t dist[2], const fastf_t *P, const fastf_t *D, const fastf_t *C,
                        const fastf_t *A, const fastf_t *B)
{
    fastf_t a2 = A[0] * A[0] + A[1] * A[1], b2 = B[0] * B[0] + B[1] * B[1];
    fastf_t a4 = a2 * a2, b4 = b2 * b2;
    if (!(a4 > XING_TINY) || !(b4 > XING_TINY)) {
        ku_log("ray (%g %g) -> (%g %g), semi-axes  = (%g %g) and (%g %g), center = (%g %g)\n", P[0],
               P[1], D[0], D[1], A[0], A[1], B[0], B[1], C[0], C[1]);
        ku_log("ERROR: isect_line2_ellipse: semi-axis length is too small!\n");
        return -1;
    }
    fastf_t w[2] = { P[0] - C[0], P[1] - C[1] };
    fastf_t dA = D[0] * A[0] + D[1] * A[1], dB = D[0] * B[0] + D[1] * B[1];
    fastf_t wA = w[0] * A[0] + w[1] * A[1], wB = w[0] * B[0] + w[1] * B[1];
    fastf_t a = dB * dB / b4 + dA * dA / a4;
    fastf_t b = 2.0 * (dB * wB / b4 + dA * wA / a4);
    fastf_t c = wB * wB / b4 + wA * wA / a4 - 1.0;
    fastf_t q = b * b - 4.0 * a * c;
    if (q < 0.0 || !(a > 0.0))
        return 0;
    if (q <= XING_TINY) {
        dist[0] = -b / (2.0 * a);
        return 1;
    }
    fastf_t sq = sqrt(q);
    dist[0] = (-b - sq) / (2.0 * a);
    dist[1] = (-b + sq) / (2.0 * a);
    return 2;
}

/* A monotone stand-in for the angle of (x, y), in [0, 4). */
static fastf_t xing_pseudo_angle(fastf_t x, fastf_t y)
{
    fastf_t s = fabs(x) + fabs(y);
    if (!(s > 0.0))
        return 0.0;
    fastf_t r = x / s; /* 1 .. -1 over the upper half */
    return y >= 0.0 ? 1.0 - r : 3.0 + r;
}

/* The pseudo-angle of p in the frame of the ellipse (from A towards B). */
static fastf_t xing_angle_of(const fastf_t *p, const fastf_t *C, const fastf_t *A, const fastf_t *B)
{
    fastf_t w[2] = { p[0] - C[0], p[1] - C[1] };
    fastf_t a2 = A[0] * A[0] + A[1] * A[1], b2 = B[0] * B[0] + B[1] * B[1];
    return xing_pseudo_angle((w[0] * A[0] + w[1] * A[1]) / a2, (w[0] * B[0] + w[1] * B[1]) / b2);
}

/* 1 when p lies on the arc from S to E (from A towards B; reversed for
 * cw), ends included. */
static int xing_on_arc(const fastf_t *p, const fastf_t *C, const fastf_t *A, const fastf_t *B,
                       const fastf_t *S, const fastf_t *E, int cw)
{
    fastf_t as = xing_angle_of(cw ? E : S, C, A, B), ae = xing_angle_of(cw ? S : E, C, A, B);
    fastf_t at = xing_angle_of(p, C, A, B);
    fastf_t span = fmod(ae - as + 4.0, 4.0), off = fmod(at - as + 4.0, 4.0);
    return off <= span;
}

int isect_line2_arc(fastf_t dist[2], const fastf_t *P, const fastf_t *D, const fastf_t *C,
                    const fastf_t *A, const fastf_t *B, const fastf_t *N, const fastf_t *S,
                    const fastf_t *E, int orientation)
{
    fastf_t t[2];
    int n = isect_line2_ellipse(t, P, D, C, A, B);
    if (n <= 0)
        return n;
    /* the quadrant frame: from A towards N x A, reversed by orientation */
    fastf_t nz = N[2];
    fastf_t Y[2] = { -nz * A[1], nz * A[0] };
    fastf_t by = B[0] * Y[0] + B[1] * Y[1];
    int cw = (orientation != 0) != (by < 0.0);
    int kept = 0;
    for (int i = 0; i < n; i++) {
        fastf_t p[2] = { P[0] + t[i] * D[0], P[1] + t[i] * D[1] };
        if (xing_on_arc(p, C, A, B, S, E, cw))
            dist[kept++] = t[i];
    }
    return kept;
}

/* The direction into the arc at its end V (start when at_start): along
 * the run from A towards B, reversed for cw and at the end. */
static void xing_arc_inward(fastf_t out[2], const fastf_t *V, const fastf_t *C, const fastf_t *A,
                            const fastf_t *B, int cw, int at_start)
{
    fastf_t w[2] = { V[0] - C[0], V[1] - C[1] };
    fastf_t a2 = A[0] * A[0] + A[1] * A[1], b2 = B[0] * B[0] + B[1] * B[1];
    fastf_t co = (w[0] * A[0] + w[1] * A[1]) / a2, si = (w[0] * B[0] + w[1] * B[1]) / b2;
    fastf_t sg = (cw != 0) == (at_start != 0) ? -1.0 : 1.0;
    out[0] = sg * (-si * A[0] + co * B[0]);
    out[1] = sg * (-si * A[1] + co * B[1]);
}

/* 1 when a curve leaving the line at V along dir, bending towards C,
 * lies above it next to V. */
static int xing_leaves_up(const struct extrude_probe *pr, const fastf_t *dir, const fastf_t *V,
                          const fastf_t *C)
{
    fastf_t s = xing_dir_side(pr, dir);
    fastf_t dl = fabs(dir[0]) + fabs(dir[1]), pl = fabs(pr->D[0]) + fabs(pr->D[1]);
    if (fabs(s) > XING_SNAP * dl * pl)
        return s > 0.0;
    fastf_t tc[2] = { C[0] - V[0], C[1] - V[1] };
    return xing_dir_side(pr, tc) > 0.0;
}

static fastf_t xing_dist2(const fastf_t *a, const fastf_t *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

int extrude_xing_arc(const struct extrude_probe *pr, const fastf_t *C, const fastf_t *A,
                     const fastf_t *B, const fastf_t *S, const fastf_t *E, int is, int ie, int cw,
                     int full, struct extrude_xing out[2])
{
    fastf_t t[2];
    int n = isect_line2_ellipse(t, pr->P, pr->D, C, A, B);
    if (n < 0)
        return -1;
    if (n < 2)
        return 0; /* a tangent touches */
    int k = 0;
    if (full) {
        for (int i = 0; i < 2; i++) {
            out[k].t = t[i];
            out[k].vertex = -1;
            out[k].normal[0] = out[k].normal[1] = 0.0;
            k++;
        }
        return k;
    }
    int s_on = extrude_xing_side(pr, S) == 0.0, e_on = extrude_xing_side(pr, E) == 0.0;
    fastf_t r2 = fmin(A[0] * A[0] + A[1] * A[1], B[0] * B[0] + B[1] * B[1]);
    fastf_t near2 = XING_AT_END * XING_AT_END * r2;
    for (int i = 0; i < 2; i++) {
        fastf_t p[2] = { pr->P[0] + t[i] * pr->D[0], pr->P[1] + t[i] * pr->D[1] };
        if ((s_on && xing_dist2(p, S) <= near2) || (e_on && xing_dist2(p, E) <= near2))
            continue; /* decided by the end rule below */
        if (!xing_on_arc(p, C, A, B, S, E, cw))
            continue;
        out[k].t = t[i];
        out[k].vertex = -1;
        out[k].normal[0] = out[k].normal[1] = 0.0;
        k++;
    }
    for (int end = 0; end < 2 && k < 2; end++) {
        const fastf_t *V = end ? E : S;
        if (!(end ? e_on : s_on))
            continue;
        fastf_t dir[2];
        xing_arc_inward(dir, V, C, A, B, cw, !end);
        if (!xing_leaves_up(pr, dir, V, C))
            continue;
        out[k].t = xing_param(pr, V);
        out[k].vertex = end ? ie : is;
        out[k].normal[0] = out[k].normal[1] = 0.0;
        k++;
    }
    return k;
}

/* The first control point apart from ctl[from], stepping by step. */
static const fastf_t *xing_bez_next(const point2d_t *ctl, int n, int from, int step)
{
    for (int i = from + step; i >= 0 && i <= n; i += step)
        if (ctl[i][0] != ctl[from][0] || ctl[i][1] != ctl[from][1])
            return ctl[i];
    return NULL;
}

int extrude_xing_bezier(const struct extrude_probe *pr, const point2d_t *ctl, int n, int is, int ie,
                        struct extrude_xing **out)
{
    *out = NULL;
    if (n < 1)
        return 0;
    fastf_t L = sqrt(pr->D[0] * pr->D[0] + pr->D[1] * pr->D[1]);
    if (!(L > 0.0))
        return 0;
    point2d_t start = { pr->P[0], pr->P[1] }, u = { pr->D[0] / L, pr->D[1] / L };
    point2d_t perp = { u[1], -u[0] };
    point2d_t *pts = NULL, *nrm = NULL;
    int nr = bezier_roots(ctl, n, &pts, &nrm, start, u, perp, 0, 1e-8);
    int s_on = extrude_xing_side(pr, ctl[0]) == 0.0, e_on = extrude_xing_side(pr, ctl[n]) == 0.0;
    fastf_t span = 0.0;
    for (int i = 1; i <= n; i++)
        span = fmax(span, xing_dist2(ctl[i], ctl[0]));
    fastf_t near2 = XING_AT_END * XING_AT_END * span;
    struct extrude_xing *x = (struct extrude_xing *)ku_malloc(
        sizeof(*x) * ((size_t)(nr > 0 ? nr : 0) + 2), "extrude bezier crossings");
    int k = 0;
    for (int i = 0; i < nr; i++) {
        if ((s_on && xing_dist2(pts[i], ctl[0]) <= near2) ||
            (e_on && xing_dist2(pts[i], ctl[n]) <= near2))
            continue;
        x[k].t = xing_param(pr, pts[i]);
        x[k].vertex = -1;
        x[k].normal[0] = nrm[i][0];
        x[k].normal[1] = nrm[i][1];
        k++;
    }
    for (int end = 0; end < 2; end++) {
        if (!(end ? e_on : s_on))
            continue;
        const fastf_t *V = end ? ctl[n] : ctl[0];
        const fastf_t *q = xing_bez_next(ctl, n, end ? n : 0, end ? -1 : 1);
        if (!q)
            continue;
        fastf_t dir[2] = { q[0] - V[0], q[1] - V[1] };
        if (!xing_leaves_up(pr, dir, V, q))
            continue;
        fastf_t tl = sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
        x[k].t = xing_param(pr, V);
        x[k].vertex = end ? ie : is;
        /* the tangent along the curve turned clockwise */
        fastf_t sg = end ? -1.0 : 1.0;
        x[k].normal[0] = sg * dir[1] / tl;
        x[k].normal[1] = -sg * dir[0] / tl;
        k++;
    }
    if (pts)
        ku_free(pts, "Bezier Intercepts");
    if (nrm)
        ku_free(nrm, "Bezier normals");
    if (k == 0) {
        ku_free(x, "extrude bezier crossings");
        return 0;
    }
    *out = x;
    return k;
}

size_t extrude_xing_cancel(struct extrude_xing *x, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (x[i].vertex < 0)
            continue;
        for (size_t j = 0; j < i; j++) {
            if (x[j].vertex == x[i].vertex) {
                x[i].vertex = x[j].vertex = -2; /* both dropped */
                break;
            }
        }
    }
    size_t k = 0;
    for (size_t i = 0; i < n; i++)
        if (x[i].vertex != -2)
            x[k++] = x[i];
    return k;
}
