/*
 * obr.cpp: the oriented bounding rectangle of coplanar points: a plane
 * frame, the 2-D convex hull (Melkman's algorithm on the sorted points) and
 * rotating calipers over the hull edges.
 *
 * Invariant: every rectangle the calipers keep has a side along a hull edge
 * (or is the axis-aligned box of the hull) and contains the whole hull;
 * each hull edge is used at most once, so the calipers end after at most
 * as many steps as the hull has edges.  Scratch memory is released on
 * every path out.
 */
#include "kg/polygon.h"

#include "kn/line.h"
#include "kn/plane.h"
#include "kn/tol.h"
#include "ku/malloc.h"
#include "ku/sort.h"

#include <math.h>
#include <string.h>

/* Coincidence tolerance of the rectangle code. */
static const struct kn_tol obr_tol = { KN_TOL_MAGIC, 0.00025, 6.25e-8, 1e-6, 0.999999 };

#define OBR_FRAME_MIN    1.1920928955078125e-7
#define OBR_POINT_EXTENT 0.0005
#define OBR_HALF_MIN     0.0005
#define OBR_SAME         1e-77

/* The 2-D rectangle: corners centre +- h1 axis1 +- h2 axis2. */
struct obr_rect {
    fastf_t area;
    fastf_t axis1[2]; /* unit */
    fastf_t axis2[2]; /* axis1 turned a quarter counter-clockwise */
    fastf_t h1;
    fastf_t h2;
    fastf_t centre[2];
};

/* ---- plane frame ---- */

/* Some unit vector perpendicular to the unit vector x. */
static void obr_any_perp(vect_t out, const vect_t x)
{
    vect_t e = { 0, 0, 0 };
    int k = 0;
    if (fabs(x[1]) < fabs(x[k]))
        k = 1;
    if (fabs(x[2]) < fabs(x[k]))
        k = 2;
    e[k] = 1.0;
    KN_VCROSS(out, x, e);
    kn_vec_unitize(out);
}

/* Centroid c, in-plane axes X and Y; -2 when the points all coincide. */
static int obr_frame(point_t c, vect_t X, vect_t Y, const point_t *p, int n)
{
    KN_VZERO(c);
    for (int i = 0; i < n; i++)
        KN_VADD2(c, c, p[i]);
    KN_VSCALE(c, c, 1.0 / n);

    int far = 0;
    fastf_t fd = -1.0;
    for (int i = 0; i < n; i++) {
        fastf_t d = kn_dist_pnt3_pnt3(c, p[i]);
        if (d > fd) {
            fd = d;
            far = i;
        }
    }
    if (fd > -OBR_FRAME_MIN && fd < OBR_FRAME_MIN)
        return -2;
    KN_VSUB2(X, p[far], c);
    kn_vec_unitize(X);

    vect_t N;
    int have = 0;
    fastf_t wmin = 1.0;
    for (int i = 0; i < n; i++) {
        if (i == far)
            continue;
        vect_t w;
        KN_VSUB2(w, p[i], c);
        kn_vec_unitize(w);
        fastf_t cw = fabs(KN_VDOT(w, X));
        if (cw < wmin) {
            plane_t pl;
            if (kn_make_plane_3pnts(pl, c, p[far], p[i], &obr_tol) == 0) {
                KN_VMOVE(N, pl);
                wmin = cw;
                have = 1;
            }
        }
    }
    /* No plane through the points: they lie on one line, and any plane
	 * holding it will do; the line case below gives the thin rectangle. */
    if (!have)
        obr_any_perp(N, X);
    KN_VCROSS(Y, X, N);
    kn_vec_unitize(Y);
    return 0;
}

static void obr_project(point2d_t out, const point_t p, const point_t c, const vect_t X,
                        const vect_t Y)
{
    vect_t v, hx, r;
    KN_VSUB2(v, p, c);
    fastf_t h = KN_VDOT(X, v) / KN_VDOT(X, X);
    KN_VSCALE(hx, X, h);
    KN_VSUB2(r, v, hx);
    fastf_t a = KN_MAGNITUDE(hx), b = KN_MAGNITUDE(r);
    if (!(KN_VDOT(X, hx) > 0.0))
        a = -a;
    if (!(KN_VDOT(Y, r) > 0.0))
        b = -b;
    out[0] = a;
    out[1] = b;
}

/* ---- hull ---- */

static int obr_sort_cmp(const void *pa, const void *pb, void *ctx)
{
    const fastf_t *a = (const fastf_t *)pa, *b = (const fastf_t *)pb;
    (void)ctx;
    if (fabs(a[0] - b[0]) < OBR_SAME && fabs(a[1] - b[1]) < OBR_SAME)
        return 0;
    if (a[0] > b[0])
        return -1;
    if (a[0] < b[0])
        return 1;
    if (a[1] > b[1])
        return -1;
    if (a[1] < b[1])
        return 1;
    return 0;
}

static fastf_t obr_left(const point2d_t a, const point2d_t b, const point2d_t c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

/*
 * Melkman's hull of the sorted points s[0..n-1] into the deque d (room for
 * 2n + 1); the hull is d[*bot..*top], counter-clockwise, its first point
 * repeated at the end.  Collinear leading points are folded into their
 * farthest one first, so the starting triangle is proper; the deque never
 * shrinks below two entries, so rounding cannot walk it out of its array.
 * Returns the hull count including the repeat, or 0 when every point is
 * collinear.
 */
static int obr_melkman(const point2d_t *s, int n, point2d_t *d, int *botp)
{
    int k = 2;
    while (k < n && obr_left(s[0], s[1], s[k]) == 0.0)
        k++;
    if (k >= n)
        return 0;

    int bot = n - 2, top = bot + 3;
    const fastf_t *first = s[0], *second = s[k - 1];
    KN_V2MOVE(d[bot], s[k]);
    KN_V2MOVE(d[top], s[k]);
    if (obr_left(first, second, s[k]) > 0.0) {
        KN_V2MOVE(d[bot + 1], first);
        KN_V2MOVE(d[bot + 2], second);
    } else {
        KN_V2MOVE(d[bot + 1], second);
        KN_V2MOVE(d[bot + 2], first);
    }
    for (int i = k + 1; i < n; i++) {
        if (obr_left(d[bot], d[bot + 1], s[i]) > 0.0 && obr_left(d[top - 1], d[top], s[i]) > 0.0)
            continue;
        while (top - bot > 1 && !(obr_left(d[bot], d[bot + 1], s[i]) > 0.0))
            bot++;
        bot--;
        KN_V2MOVE(d[bot], s[i]);
        while (top - bot > 1 && !(obr_left(d[top - 1], d[top], s[i]) > 0.0))
            top--;
        top++;
        KN_V2MOVE(d[top], s[i]);
    }
    *botp = bot;
    return top - bot + 1;
}

/* ---- calipers ---- */

static void obr_rect_eval(struct obr_rect *r, const fastf_t c[2], const point2d_t lx,
                          const point2d_t hx, const point2d_t ly, const point2d_t hy)
{
    fastf_t pc[2] = { -c[1], c[0] };
    fastf_t l = ((hx[0] - lx[0]) * c[0] + (hx[1] - lx[1]) * c[1]) / 2.0;
    fastf_t k = ((hy[0] - ly[0]) * pc[0] + (hy[1] - ly[1]) * pc[1]) / 2.0;
    if (!(r->area > 4.0 * k * l))
        return;
    r->area = 4.0 * k * l;
    KN_V2MOVE(r->axis1, c);
    KN_V2MOVE(r->axis2, pc);
    r->h1 = l;
    r->h2 = k;
    fastf_t off = k - (pc[0] * (lx[0] - ly[0]) + pc[1] * (lx[1] - ly[1]));
    r->centre[0] = lx[0] + l * c[0] + off * pc[0];
    r->centre[1] = lx[1] + l * c[1] + off * pc[1];
}

/* The extreme index of coordinate axis: the last of equal ones, but index
 * 0 when it ties (the hull's closing repeat of point 0). */
static int obr_support(const point2d_t *h, int m, int axis, int want_max)
{
    int best = 0;
    for (int i = 1; i < m; i++) {
        fastf_t a = h[i][axis], b = h[best][axis];
        if (want_max ? a >= b : a <= b)
            best = i;
    }
    if (h[best][axis] == h[0][axis])
        best = 0;
    return best;
}

/* Minimum-area rectangle of the m distinct counter-clockwise hull points. */
static void obr_calipers(struct obr_rect *r, const point2d_t *h, int m, fastf_t (*e)[2],
                         unsigned char *visited)
{
    for (int i = 0; i < m; i++) {
        vect_t d = { h[(i + 1) % m][0] - h[i][0], h[(i + 1) % m][1] - h[i][1], 0.0 };
        kn_vec_unitize(d);
        e[i][0] = d[0];
        e[i][1] = d[1];
        visited[i] = 0;
    }
    int lx = obr_support(h, m, 0, 0), hx = obr_support(h, m, 0, 1);
    int ly = obr_support(h, m, 1, 0), hy = obr_support(h, m, 1, 1);

    r->axis1[0] = 1.0;
    r->axis1[1] = 0.0;
    r->axis2[0] = 0.0;
    r->axis2[1] = 1.0;
    r->h1 = (h[hx][0] - h[lx][0]) / 2.0;
    r->h2 = (h[hy][1] - h[ly][1]) / 2.0;
    r->centre[0] = (h[hx][0] + h[lx][0]) / 2.0;
    r->centre[1] = (h[hy][1] + h[ly][1]) / 2.0;
    r->area = 4.0 * r->h1 * r->h2;

    fastf_t c[2] = { 1.0, 0.0 };
    for (;;) {
        fastf_t pc[2] = { -c[1], c[0] };
        fastf_t s0 = KN_V2DOT(c, e[ly]);
        if (!(s0 > 0.0))
            s0 = 0.0;
        fastf_t s1 = KN_V2DOT(pc, e[hx]);
        fastf_t s2 = -KN_V2DOT(c, e[hy]);
        fastf_t s3 = -KN_V2DOT(pc, e[lx]);
        int *sup;
        if (s3 > fmax(s0, fmax(s1, s2))) {
            sup = &lx;
            c[0] = -e[lx][1];
            c[1] = e[lx][0];
        } else if (s2 > fmax(s0, s1)) {
            sup = &hy;
            c[0] = -e[hy][0];
            c[1] = -e[hy][1];
        } else if (s1 > s0) {
            sup = &hx;
            c[0] = e[hx][1];
            c[1] = -e[hx][0];
        } else if (KN_V2DOT(c, e[ly]) > 0.0) {
            sup = &ly;
            c[0] = e[ly][0];
            c[1] = e[ly][1];
        } else {
            break;
        }
        if (visited[*sup])
            break;
        obr_rect_eval(r, c, h[lx], h[hx], h[ly], h[hy]);
        visited[*sup] = 1;
        *sup = (*sup + 1) % m;
    }
}

/* ---- degenerate sets ---- */

static void obr_square(struct obr_rect *r, const point2d_t at)
{
    r->axis1[0] = 1.0;
    r->axis1[1] = 0.0;
    r->axis2[0] = 0.0;
    r->axis2[1] = 1.0;
    r->h1 = r->h2 = OBR_HALF_MIN;
    KN_V2MOVE(r->centre, at);
    r->area = 4.0 * r->h1 * r->h2;
}

static void obr_line(struct obr_rect *r, const point2d_t a, const point2d_t b)
{
    vect_t d = { b[0] - a[0], b[1] - a[1], 0.0 };
    fastf_t len = KN_MAGNITUDE(d);
    kn_vec_unitize(d);
    if (d[0] == 0.0 && d[1] == 0.0)
        d[0] = 1.0;
    r->axis1[0] = d[0];
    r->axis1[1] = d[1];
    r->axis2[0] = -d[1];
    r->axis2[1] = d[0];
    r->h1 = len / 2.0;
    r->h2 = OBR_HALF_MIN;
    r->centre[0] = (a[0] + b[0]) / 2.0;
    r->centre[1] = (a[1] + b[1]) / 2.0;
    r->area = 4.0 * r->h1 * r->h2;
}

/* Kinds of point set obr_classify tells apart. */
#define OBR_POINT_LIKE 0
#define OBR_LINE_LIKE  1 /* along the segment a-b */
#define OBR_GENERAL    2

/*
 * Sorts the points into one of the three kinds: point-like, along the
 * segment a-b (written out), general.
 */
static int obr_classify(const point2d_t *p, int n, point2d_t mean, point2d_t a, point2d_t b)
{
    fastf_t lo[2] = { 0.0, 0.0 }, hi[2] = { 0.0, 0.0 };
    mean[0] = mean[1] = 0.0;
    int il = 0, ir = 0, ib = 0, it = 0;
    for (int i = 0; i < n; i++) {
        mean[0] += p[i][0];
        mean[1] += p[i][1];
        for (int k = 0; k < 2; k++) {
            lo[k] = fmin(lo[k], p[i][k]);
            hi[k] = fmax(hi[k], p[i][k]);
        }
        if (p[i][0] < p[il][0])
            il = i;
        if (p[i][0] > p[ir][0])
            ir = i;
        if (p[i][1] < p[ib][1])
            ib = i;
        if (p[i][1] > p[it][1])
            it = i;
    }
    mean[0] /= n;
    mean[1] /= n;
    fastf_t ex = hi[0] - lo[0], ey = hi[1] - lo[1];
    if (ex > -OBR_POINT_EXTENT && ex < OBR_POINT_EXTENT && ey > -OBR_POINT_EXTENT &&
        ey < OBR_POINT_EXTENT)
        return OBR_POINT_LIKE;

    int pairs[4][2] = { { il, ir }, { il, it }, { ib, ir }, { ib, it } };
    fastf_t best = -1.0;
    for (int k = 0; k < 4; k++) {
        const fastf_t *s = p[pairs[k][0]], *t = p[pairs[k][1]];
        fastf_t len = hypot(t[0] - s[0], t[1] - s[1]);
        if (k == 0 && len == 0.0) {
            a[0] = a[1] = b[0] = b[1] = 0.0;
            best = 0.0;
        } else if (len > best) {
            KN_V2MOVE(a, s);
            KN_V2MOVE(b, t);
            best = len;
        }
    }
    for (int i = 0; i < n; i++) {
        fastf_t dist;
        point2d_t pca;
        int st = kn_dist_pnt2_lseg2(&dist, pca, a, b, p[i], &obr_tol);
        if (st > KN_PNT_LSEG_AT_B)
            return OBR_GENERAL;
    }
    return OBR_LINE_LIKE;
}

/*
 * General points: hull and calipers.  Returns 0, or 1 when the exact hull
 * finds every point collinear (the caller then takes the line).
 */
static int obr_general(struct obr_rect *r, const point2d_t *p, int n)
{
    point2d_t *s = (point2d_t *)ku_malloc((size_t)n * sizeof(point2d_t), "kn_coplanar_obr sorted");
    memcpy(s, p, (size_t)n * sizeof(point2d_t));
    ku_sort(s, (size_t)n, sizeof(point2d_t), obr_sort_cmp, NULL);
    /* drop repeats so the starting triangle has distinct corners */
    int u = 1;
    for (int i = 1; i < n; i++) {
        if (obr_sort_cmp(s[i], s[u - 1], NULL) != 0) {
            KN_V2MOVE(s[u], s[i]);
            u++;
        }
    }

    point2d_t *d =
        (point2d_t *)ku_malloc((size_t)(2 * u + 1) * sizeof(point2d_t), "kn_coplanar_obr deque");
    int bot = 0;
    int h = u >= 3 ? obr_melkman(s, u, d, &bot) : 0;
    if (h == 0) {
        ku_free(d, "kn_coplanar_obr deque");
        ku_free(s, "kn_coplanar_obr sorted");
        return 1;
    }
    int m = h - 1; /* distinct hull points */
    fastf_t(*e)[2] = (fastf_t(*)[2])ku_malloc((size_t)m * sizeof(*e), "kn_coplanar_obr edges");
    unsigned char *visited = (unsigned char *)ku_malloc((size_t)m, "kn_coplanar_obr visited");
    obr_calipers(r, d + bot, m, e, visited);
    ku_free(visited, "kn_coplanar_obr visited");
    ku_free(e, "kn_coplanar_obr edges");
    ku_free(d, "kn_coplanar_obr deque");
    ku_free(s, "kn_coplanar_obr sorted");
    return 0;
}

/* ---- entry ---- */

static void obr_to3d(point_t out, const point_t c, const vect_t X, const vect_t Y, fastf_t x,
                     fastf_t y)
{
    KN_VJOIN2(out, c, x, X, y, Y);
}

int kn_coplanar_obr(point_t center, vect_t u, vect_t v, const point_t *points, int pnt_cnt)
{
    if (points == NULL || center == NULL || u == NULL || v == NULL || pnt_cnt < 1)
        return KN_OBR_BAD_ARGUMENT;

    point_t c;
    vect_t X, Y;
    if (obr_frame(c, X, Y, points, pnt_cnt) < 0)
        return KN_OBR_NO_FRAME;

    int n = pnt_cnt;
    point2d_t *p =
        (point2d_t *)ku_malloc((size_t)(n + 1) * sizeof(point2d_t), "kn_coplanar_obr 2d");
    for (int i = 0; i < n; i++)
        obr_project(p[i], points[i], c, X, Y);

    struct obr_rect r;
    point2d_t mean, a, b;
    int kind = obr_classify(p, n, mean, a, b);
    if (kind == OBR_GENERAL && obr_general(&r, p, n) != 0)
        kind = OBR_LINE_LIKE;
    if (kind == OBR_POINT_LIKE)
        obr_square(&r, mean);
    else if (kind == OBR_LINE_LIKE)
        obr_line(&r, a, b);
    ku_free(p, "kn_coplanar_obr 2d");

    vect_t U = { r.axis1[0], r.axis1[1], 0.0 }, V = { r.axis2[0], r.axis2[1], 0.0 };
    kn_vec_unitize(U);
    kn_vec_unitize(V);
    KN_VSCALE(U, U, r.h1);
    KN_VSCALE(V, V, r.h2);
    point_t q0, q1, q2;
    obr_to3d(q0, c, X, Y, r.centre[0], r.centre[1]);
    obr_to3d(q1, c, X, Y, r.centre[0] + U[0], r.centre[1] + U[1]);
    obr_to3d(q2, c, X, Y, r.centre[0] + V[0], r.centre[1] + V[1]);
    KN_VMOVE(center, q0);
    KN_VSUB2(u, q1, q0);
    KN_VSUB2(v, q2, q0);
    return KN_OBR_OK;
}
