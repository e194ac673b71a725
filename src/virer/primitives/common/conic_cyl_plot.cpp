/*
 * conic_cyl_plot.cpp: the wireframes of the right parabolic and
 * hyperbolic cylinders, drawn from one refined cross-section (the
 * tolerance-driven plot) or from point counts a view asks for (the
 * adaptive plot).
 *
 * Invariant: a cross-section node (0, y, z) stands for the model point
 * V + y Runit - z Bunit on the end face at V (plus H on the other); every
 * count taken from a view is bounded before it becomes an int, and every
 * node and array is freed before a plot returns.
 */
#include <limits.h>
#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

enum { CCP_Y = 1, CCP_Z = 2 };

/* The fewest curve points and body lines the adaptive plot draws. */
#define CCP_MIN_POINTS 3
#define CCP_MIN_LINES  2

/* The hyperbola's conjugate half-axis c r / sqrt(|B| (|B| + 2c)). */
static double ccp_conjugate(const struct conic_cyl *cc, double bmag)
{
    return cc->c * cc->r / sqrt(bmag * (bmag + 2.0 * cc->c));
}

struct rt_pnt_node *rt_conic_cyl_section(const struct conic_cyl *cc, const struct kg_tess_tol *ttol,
                                         int with_vertex, int *n)
{
    double bmag = KN_MAGNITUDE(cc->B);
    double size = bmag > cc->r ? 2.0 * cc->r : 2.0 * bmag;
    double dtol = primitive_get_abs_tolerance(ttol, size);
    double ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    struct rt_pnt_node *list = rt_conic_node(-cc->r, 0.0);
    int added;

    list->next = rt_conic_node(cc->r, 0.0);
    if (cc->hyperbolic)
        added = rt_hyperbola_subdivide(list, cc->r, bmag, cc->c, dtol, ntol);
    else
        added = rt_parabola_subdivide(list, cc->r, bmag, dtol, ntol);
    if (added == 0 && with_vertex) {
        /* the chord alone would leave end faces of two vertices */
        struct rt_pnt_node *v = rt_conic_node(0.0, -bmag);
        v->next = list->next;
        list->next = v;
        added = 1;
    }
    *n = added + 2;
    return list;
}

/* The model point of node p on the end face at V, plus off. */
static void ccp_point(point_t out, const struct conic_cyl *cc, const vect_t runit,
                      const vect_t bunit, const fastf_t *p, const fastf_t *off, double sign)
{
    KN_VJOIN2(out, cc->V, sign * p[CCP_Y], runit, -p[CCP_Z], bunit);
    if (off)
        KN_VADD2(out, out, off);
}

/* Hunit, Bunit and Runit = Bunit x Hunit of cc. */
static void ccp_units(const struct conic_cyl *cc, vect_t hunit, vect_t bunit, vect_t runit)
{
    KN_VMOVE(hunit, cc->H);
    kn_vec_unitize(hunit);
    KN_VMOVE(bunit, cc->B);
    kn_vec_unitize(bunit);
    KN_VCROSS(runit, bunit, hunit);
}

void rt_conic_cyl_plot(struct ku_list *vhead, const struct conic_cyl *cc,
                       const struct kg_tess_tol *ttol)
{
    struct ku_list *fr = rt_vlfree();
    vect_t hunit, bunit, runit;
    int n, i;
    struct rt_pnt_node *list = rt_conic_cyl_section(cc, ttol, 0, &n);
    fastf_t *front = (fastf_t *)ku_malloc(3 * sizeof(fastf_t) * n, "conic section front");
    fastf_t *back = (fastf_t *)ku_malloc(3 * sizeof(fastf_t) * n, "conic section back");
    struct rt_pnt_node *p;

    ccp_units(cc, hunit, bunit, runit);
    for (i = 0, p = list; p && i < n; p = p->next, i++) {
        ccp_point(&front[3 * i], cc, runit, bunit, p->p, NULL, 1.0);
        KN_VADD2(&back[3 * i], &front[3 * i], cc->H);
    }
    rt_pnt_list_free(list);
    /* each end outline closes over the chord of the rectangular face */
    kn_vlist_append(vhead, fr, &front[3 * (n - 1)], KN_VLIST_LINE_MOVE);
    for (i = 0; i < n; i++)
        kn_vlist_append(vhead, fr, &front[3 * i], KN_VLIST_LINE_DRAW);
    kn_vlist_append(vhead, fr, &back[3 * (n - 1)], KN_VLIST_LINE_MOVE);
    for (i = 0; i < n; i++)
        kn_vlist_append(vhead, fr, &back[3 * i], KN_VLIST_LINE_DRAW);
    for (i = 0; i < n; i++) {
        kn_vlist_append(vhead, fr, &front[3 * i], KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, &back[3 * i], KN_VLIST_LINE_DRAW);
    }
    ku_free(front, "conic section front");
    ku_free(back, "conic section back");
}

/* q as a count of at least lo and at most RT_CONIC_MAX_POINTS: a
 * quotient that is not finite or does not fit an int (a spacing of 0)
 * counts as below lo. */
static int ccp_count(double q, int lo, const char *who)
{
    if (!isfinite(q) || !(q <= (double)INT_MAX))
        return lo;
    if (q >= RT_CONIC_MAX_POINTS + 1.0)
        ku_log("%s: %d points at most on one curve\n", who, RT_CONIC_MAX_POINTS);
    return prim_plot_count(q, lo);
}

/* The half curves of both end faces from list (vertex to rectangle). */
static void ccp_plot_curves(struct ku_list *vhead, const struct conic_cyl *cc,
                            const struct rt_pnt_node *list)
{
    struct ku_list *fr = rt_vlfree();
    vect_t bunit, runit;
    const fastf_t *offs[2] = { NULL, cc->H };
    point_t pt;
    int o, s;

    KN_VMOVE(bunit, cc->B);
    kn_vec_unitize(bunit);
    KN_VCROSS(runit, bunit, cc->H);
    kn_vec_unitize(runit);
    for (o = 0; o < 2; o++)
        for (s = 1; s >= -1; s -= 2) {
            int cmd = KN_VLIST_LINE_MOVE;
            for (const struct rt_pnt_node *p = list; p; p = p->next) {
                ccp_point(pt, cc, runit, bunit, p->p, offs[o], (double)s);
                kn_vlist_append(vhead, fr, pt, cmd);
                cmd = KN_VLIST_LINE_DRAW;
            }
        }
}

/* The body's half-width at depth s from the rectangular face. */
static double ccp_half_width(const struct conic_cyl *cc, double bmag, double s)
{
    if (!cc->hyperbolic)
        return sqrt(fmax(0.0, (bmag - s) / bmag)) * cc->r;
    double t = (bmag + cc->c - s) / cc->c;
    return ccp_conjugate(cc, bmag) * sqrt(fmax(0.0, t * t - 1.0));
}

/* Pairs of lines along H at depths 0, step, .., |B|. */
static void ccp_plot_body(struct ku_list *vhead, const struct conic_cyl *cc, int m)
{
    struct ku_list *fr = rt_vlfree();
    double bmag = KN_MAGNITUDE(cc->B), step, s;
    vect_t u, bunit;
    point_t p, q;
    int k, side, station;

    if (m < 1)
        return;
    KN_VCROSS(u, cc->H, cc->B);
    kn_vec_unitize(u);
    KN_VMOVE(bunit, cc->B);
    kn_vec_unitize(bunit);
    k = (int)(m * 0.5 + 0.5);
    step = bmag / (k + 1);
    /* k + 2 stations at most, whatever the rounding of the sums */
    for (s = 0.0, station = 0; s <= bmag && station < k + 2; s += step, station++) {
        double w = ccp_half_width(cc, bmag, s);
        for (side = -1; side <= 1; side += 2) {
            KN_VJOIN2(p, cc->V, s, bunit, side * w, u);
            KN_VADD2(q, p, cc->H);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
            kn_vlist_append(vhead, fr, q, KN_VLIST_LINE_DRAW);
        }
    }
}

void rt_conic_cyl_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                                const struct conic_cyl *cc, const struct view_info *info)
{
    struct ku_list *fr = rt_vlfree();
    double bmag = KN_MAGNITUDE(cc->B);
    const char *who = cc->hyperbolic ? "rt_rhc_adaptive_plot" : "rt_rpc_adaptive_plot";
    int p = ccp_count(2.0 * sqrt(cc->r * cc->r + bmag * bmag) / info->sample_spacing,
                      CCP_MIN_POINTS, who);
    int m = ccp_count(primitive_bbox_samples(ip, info), CCP_MIN_LINES, who);
    struct rt_pnt_node *list = rt_conic_node(0.0, -bmag);
    vect_t rv;
    point_t pt;

    list->next = rt_conic_node(cc->r, 0.0);
    if (cc->hyperbolic)
        (void)approximate_hyperbola(list, cc->c, ccp_conjugate(cc, bmag), p - 2);
    else
        (void)approximate_parabola(list, cc->r * cc->r / (4.0 * bmag), p - 2);
    ccp_plot_curves(vhead, cc, list);
    rt_pnt_list_free(list);
    ccp_plot_body(vhead, cc, m);

    KN_VCROSS(rv, cc->B, cc->H);
    kn_vec_unitize(rv);
    KN_VSCALE(rv, rv, cc->r);
    KN_VADD2(pt, cc->V, rv);
    kn_vlist_append(vhead, fr, pt, KN_VLIST_LINE_MOVE);
    KN_VADD2(pt, pt, cc->H);
    kn_vlist_append(vhead, fr, pt, KN_VLIST_LINE_DRAW);
    KN_VJOIN1(pt, pt, -2.0, rv);
    kn_vlist_append(vhead, fr, pt, KN_VLIST_LINE_DRAW);
    KN_VSUB2(pt, cc->V, rv);
    kn_vlist_append(vhead, fr, pt, KN_VLIST_LINE_DRAW);
    KN_VADD2(pt, cc->V, rv);
    kn_vlist_append(vhead, fr, pt, KN_VLIST_LINE_DRAW);
}
