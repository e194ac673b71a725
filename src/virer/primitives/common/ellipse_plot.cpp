/*
 * ellipse_plot.cpp: the wireframe routines several shapes share: 16-point
 * ellipses, circle chord counts, angle steps within tolerances, quarter-
 * refined ellipse polygons and the limits every plot slot applies.
 *
 * Invariant: every count and every refinement stops at its cap, and every
 * arc cosine reads a dot product clamped to [-1, 1], so no input (zero,
 * tiny or non-finite tolerances, coincident points) can make a routine
 * loop without end or return NaN.
 */
#include "virer/primitives/common/ellipse_plot.h"

#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vlist.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* Below this a value counts as zero. */
#define ELLIPSE_PLOT_ZERO 1e-77

/* coordinates of a point of the refined quarter ellipse */
enum { EP_V = 0, EP_U = 1 };

#define ELLIPSE_PLOT_NODE_LABEL "struct rt_pnt_node (KU_ALLOC) make_ellipse"

/* Halvings of ell_angle_for_tolerance; the angle is below the minimum
 * long before. */
#define ELLIPSE_PLOT_MAX_HALVINGS 64

static const double ellipse_plot_c16[16] = {
    1,  0.92388,  0.7071067811865476,  0.382683,  0, -0.382683, -0.7071067811865476, -0.92388,
    -1, -0.92388, -0.7071067811865476, -0.382683, 0, 0.382683,  0.7071067811865476,  0.92388,
};
static const double ellipse_plot_s16[16] = {
    0, 0.382683,  0.7071067811865476,  0.92388,  1,  0.92388,  0.7071067811865476,  0.382683,
    0, -0.382683, -0.7071067811865476, -0.92388, -1, -0.92388, -0.7071067811865476, -0.382683,
};

void rt_ell_16_points(point_t out[16], const point_t V, const vect_t A, const vect_t B)
{
    for (int i = 0; i < 16; i++)
        KN_VJOIN2(out[i], V, ellipse_plot_c16[i], A, ellipse_plot_s16[i], B);
}

/* sign(c) |c|^p */
static double ellipse_plot_signed_pow(double c, double p)
{
    if (c == 0.0)
        return 0.0;
    return c < 0.0 ? -pow(-c, p) : pow(c, p);
}

void prim_plot_16_points_pow(point_t out[16], const point_t V, const vect_t A, const vect_t B,
                             double p)
{
    for (int i = 0; i < 16; i++)
        KN_VJOIN2(out[i], V, ellipse_plot_signed_pow(ellipse_plot_c16[i], p), A,
                  ellipse_plot_signed_pow(ellipse_plot_s16[i], p), B);
}

void prim_plot_16(struct ku_list *vhead, point_t pts[16])
{
    struct ku_list *fr = rt_vlfree();
    kn_vlist_append(vhead, fr, pts[15], KN_VLIST_LINE_MOVE);
    for (int i = 0; i < 16; i++)
        kn_vlist_append(vhead, fr, pts[i], KN_VLIST_LINE_DRAW);
}

int rt_circle_seg_count(double t, double r)
{
    if (!(r > ELLIPSE_PLOT_ZERO) || !(t > ELLIPSE_PLOT_ZERO) || t >= r)
        return 6;
    double a = 1.0 - t / r;
    if (a <= ELLIPSE_PLOT_ZERO)
        return 6;
    /* a tolerance too fine to move 1 - t / r off 1 asks for the most
     * chords, not the fewest */
    if (a - 1.0 >= -ELLIPSE_PLOT_ZERO)
        return PRIM_PLOT_MAX_POINTS;
    double h = acos(a); /* half the angle one chord may span */
    if (h <= ELLIPSE_PLOT_ZERO)
        return PRIM_PLOT_MAX_POINTS;
    double n = M_PI / h + 0.99;
    if (n <= 6.0)
        return 6;
    if (n >= PRIM_PLOT_MAX_POINTS)
        return PRIM_PLOT_MAX_POINTS;
    return (int)n;
}

/* acos of a dot product that rounding may have pushed past +-1 */
static double ellipse_plot_acos(double d)
{
    if (d > 1.0)
        d = 1.0;
    else if (d < -1.0)
        d = -1.0;
    return acos(d);
}

/* angle between two vectors of the plane */
static double ellipse_plot_angle(const vect_t x, const vect_t y)
{
    double den = KN_MAGNITUDE(x) * KN_MAGNITUDE(y);
    if (!(den > 0.0))
        return 0.0;
    return ellipse_plot_acos(KN_VDOT(x, y) / den);
}

double ell_angle_for_tolerance(const point_t p1, double a, double b, double dtol, double ntol)
{
    point_t p0 = { a, 0.0, 0.0 }, p;
    KN_VMOVE(p, p1);
    for (int step = 0; step < ELLIPSE_PLOT_MAX_HALVINGS; step++) {
        double ang = ellipse_plot_angle(p, p0);
        if (!(ang > PRIM_PLOT_MIN_ANGLE))
            return PRIM_PLOT_MIN_ANGLE;
        double m = p[1] / (p[0] - a);
        if (!isfinite(m) || m == 0.0)
            return PRIM_PLOT_MIN_ANGLE;
        point_t q;
        q[0] = a / sqrt(b * b / (m * m * a * a) + 1.0);
        double f = 1.0 - q[0] * q[0] / (a * a);
        q[1] = b * sqrt(f > 0.0 ? f : 0.0);
        q[2] = 0.0;
        double d = fabs(m * q[0] - q[1] - a * m) / sqrt(m * m + 1.0);
        vect_t nc = { -m, 1.0, 0.0 }, n0 = { b * b * a, 0.0, 0.0 };
        vect_t n1 = { b * b * p[0], a * a * p[1], 0.0 };
        kn_vec_unitize(nc);
        kn_vec_unitize(n0);
        kn_vec_unitize(n1);
        double start = ellipse_plot_acos(KN_VDOT(nc, n0));
        double end = ellipse_plot_acos(KN_VDOT(nc, n1));
        if (d <= dtol && start <= ntol && end <= ntol)
            return ang;
        if (!isfinite(q[0]) || !isfinite(q[1]))
            return PRIM_PLOT_MIN_ANGLE;
        KN_VMOVE(p, q);
    }
    return PRIM_PLOT_MIN_ANGLE;
}

/* The outward normal (b^2 u, a^2 v) of the ellipse at pt, unit, in (u, v). */
static void ellipse_plot_normal(double n[2], const point_t pt, double a, double b)
{
    n[0] = b * b * pt[EP_U];
    n[1] = a * a * pt[EP_V];
    double len = sqrt(n[0] * n[0] + n[1] * n[1]);
    if (len > 0.0) {
        n[0] /= len;
        n[1] /= len;
    }
}

/* 1 with the new point (v, u) when chord p-q fails the tests and can be
 * split; 0 when it passes or is degenerate. */
static int ellipse_plot_split(const point_t p, const point_t q, double a, double b, double dtol,
                              double ntol, double *vs, double *us)
{
    double du = q[EP_U] - p[EP_U], dv = q[EP_V] - p[EP_V];
    if (!(du > 0.0) || !(dv != 0.0))
        return 0;
    double k = dv / du; /* the chord's slope */
    double u = a / sqrt(1.0 + b * b / (k * k * a * a));
    double f = 1.0 - u * u / (a * a);
    double v = b * sqrt(f > 0.0 ? f : 0.0);
    if (!(u > p[EP_U] && u < q[EP_U]))
        return 0; /* rounded onto an end: nothing left to split */
    double dist = fabs(p[EP_V] - k * p[EP_U] + k * u - v) / sqrt(k * k + 1.0);
    double nc[2] = { -k, 1.0 }, np[2], nq[2];
    double len = sqrt(k * k + 1.0);
    nc[0] /= len;
    nc[1] /= len;
    ellipse_plot_normal(np, p, a, b);
    ellipse_plot_normal(nq, q, a, b);
    double ap = ellipse_plot_acos(nc[0] * np[0] + nc[1] * np[1]);
    double aq = ellipse_plot_acos(nc[0] * nq[0] + nc[1] * nq[1]);
    if (!isfinite(dist) || !isfinite(ap) || !isfinite(aq) || !isfinite(u) || !isfinite(v))
        return 0;
    if (dist <= dtol && ap <= ntol && aq <= ntol)
        return 0;
    *vs = v;
    *us = u;
    return 1;
}

int make_ellipse_refine(struct rt_pnt_node *p, double a, double b, double dtol, double ntol,
                        int room)
{
    int added = 0;
    while (p && p->next && added < room) {
        struct rt_pnt_node *q = p->next;
        double v, u;
        if (ellipse_plot_split(p->p, q->p, a, b, dtol, ntol, &v, &u)) {
            struct rt_pnt_node *n =
                (struct rt_pnt_node *)ku_malloc(sizeof(*n), ELLIPSE_PLOT_NODE_LABEL);
            KN_VSET(n->p, v, u, 0.0);
            n->next = q;
            p->next = n;
            added++;
        }
        p = q; /* the new point's chords wait for the next pass */
    }
    return added;
}

point_t *make_ellipse(int *count, double a, double b, double dtol, double ntol)
{
    struct rt_pnt_node *head =
        (struct rt_pnt_node *)ku_malloc(sizeof(*head), ELLIPSE_PLOT_NODE_LABEL);
    struct rt_pnt_node *end =
        (struct rt_pnt_node *)ku_malloc(sizeof(*end), ELLIPSE_PLOT_NODE_LABEL);
    KN_VSET(head->p, b, 0.0, 0.0);
    KN_VSET(end->p, 0.0, a, 0.0);
    head->next = end;
    end->next = NULL;

    /* level by level, so that the cap cuts every part of the arc alike */
    int room = (PRIM_PLOT_MAX_POINTS - 4) / 4, n = 0, added;
    do {
        added = make_ellipse_refine(head, a, b, dtol, ntol, room - n);
        n += added;
    } while (added > 0 && n < room);

    point_t *pts = (point_t *)ku_malloc((size_t)(4 * n + 4) * sizeof(point_t), "make_ellipse pts");
    int i = 0;
    for (struct rt_pnt_node *nd = head; nd;) {
        struct rt_pnt_node *next = nd->next;
        KN_VMOVE(pts[i], nd->p);
        i++;
        ku_free(nd, ELLIPSE_PLOT_NODE_LABEL);
        nd = next;
    }
    for (i = 0; i < n; i++) /* second quadrant, (0, a) back to (-b, 0) */
        KN_VSET(pts[n + 2 + i], -pts[n - i][EP_V], pts[n - i][EP_U], 0.0);
    for (i = 0; i < 2 * n + 2; i++) /* the lower half */
        KN_VSET(pts[2 * n + 2 + i], -pts[i][EP_V], -pts[i][EP_U], 0.0);
    *count = 4 * n + 4;
    return pts;
}

int prim_plot_count(double x, int lo)
{
    if (!(x >= lo))
        return lo;
    if (x >= PRIM_PLOT_MAX_POINTS)
        return PRIM_PLOT_MAX_POINTS;
    return (int)x;
}

int prim_plot_finite(const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(v[i]))
            return 0;
    return 1;
}

int prim_plot_view_ok(const char *who, const struct view_info *info, int need_gap)
{
    if (!(info->sample_spacing > 0.0) || !isfinite(info->sample_spacing)) {
        ku_log("%s: point spacing %g is not positive and finite\n", who, info->sample_spacing);
        return 0;
    }
    if (need_gap && (!(info->curve_gap > 0.0) || !isfinite(info->curve_gap))) {
        ku_log("%s: curve gap %g is not positive and finite\n", who, info->curve_gap);
        return 0;
    }
    return 1;
}

int prim_plot_fits(const char *who, double commands)
{
    if (commands <= (double)PRIM_PLOT_MAX_COMMANDS)
        return 1;
    ku_log("%s: a wireframe of %.0f commands exceeds the limit of %ld\n", who, commands,
           (long)PRIM_PLOT_MAX_COMMANDS);
    return 0;
}

struct ku_list *prim_plot_adaptive_head(struct ku_list *vhead, const struct view_info *info)
{
    struct ku_list *head = vhead ? vhead : info->vhead;
    KU_CK_LIST_HEAD(head);
    return head;
}
