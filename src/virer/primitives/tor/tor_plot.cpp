/*
 * tor_plot.cpp: the torus's wireframes: the grid of circles the
 * tessellation tolerance asks for, and the view's outline of four circles
 * and cross sections.
 *
 * Invariant: grid point (i, j) is V + Rv + cos(phi) (r_h / r_a) Rv +
 * sin(phi) r_h H with Rv = cos(theta) A + sin(theta) B, theta = 2 pi i /
 * nsweep and phi = 2 pi j / ntube, the point the tessellation uses; sizes
 * are capped and counted before anything is appended.
 */
#include "virer/primitives/tor_plot.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/tor.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* Counts without a distance tolerance. */
#define TOR_PLOT_SWEEP_DEFAULT 16
#define TOR_PLOT_TUBE_DEFAULT  8

void tor_seg_counts(const struct kg_tess_tol *ttol, const struct rt_tor_internal *tip, int *nsweep,
                    int *ntube)
{
    double abs_tol = ttol ? ttol->abs : 0.0, rel = ttol ? ttol->rel : 0.0;
    double norm = ttol ? ttol->norm : 0.0;
    double d = rel > 0.0 && rel < 1.0 ? rel * 2.0 * (tip->r_a + tip->r_h) : 0.0;
    double tol = 0.0;
    if (abs_tol > 0.0)
        tol = d > 0.0 && d <= abs_tol ? d : abs_tol;
    else if (d > 0.0)
        tol = d;
    if (tol > 0.0) {
        *nsweep = rt_circle_seg_count(tol, tip->r_a);
        *ntube = rt_circle_seg_count(tol, tip->r_h);
    } else {
        *nsweep = TOR_PLOT_SWEEP_DEFAULT;
        *ntube = TOR_PLOT_TUBE_DEFAULT;
    }
    if (norm > 0.0) {
        int k = prim_plot_count(M_PI / norm + 0.99, 0);
        if (*nsweep < k)
            *nsweep = k;
        if (*ntube < k)
            *ntube = k;
    }
}

/* The checked record of ip; NULL (with a message) when it cannot be
 * drawn. */
static const struct rt_tor_internal *tor_plot_record(const struct rt_db_internal *ip,
                                                     const char *who)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_tor_internal *tip = (const struct rt_tor_internal *)ip->idb_ptr;
    RT_CK_TOR(tip);
    double s[3] = { tip->r_a, tip->r_h, tip->r_b };
    if (!prim_plot_finite(tip->v, 3) || !prim_plot_finite(tip->h, 3) ||
        !prim_plot_finite(tip->a, 3) || !prim_plot_finite(tip->b, 3) || !prim_plot_finite(s, 3)) {
        ku_log("%s: torus holds a number that is not finite\n", who);
        return NULL;
    }
    if (!(tip->r_a > 0.0)) {
        ku_log("%s: torus sweep radius %g is not positive\n", who, tip->r_a);
        return NULL;
    }
    return tip;
}

/* Grid point (i, j) of the wireframe. */
static void tor_plot_point(point_t out, const struct rt_tor_internal *tip, int i, int ns, int j,
                           int nt)
{
    double theta = 2.0 * M_PI * i / ns, phi = 2.0 * M_PI * j / nt;
    vect_t rv;
    KN_VCOMB2(rv, cos(theta), tip->a, sin(theta), tip->b);
    double k = cos(phi) * tip->r_h / tip->r_a;
    KN_VJOIN2(out, tip->v, 1.0 + k, rv, sin(phi) * tip->r_h, tip->h);
}

int rt_tor_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    static const char who[] = "rt_tor_plot";
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct rt_tor_internal *tip = tor_plot_record(ip, who);
    if (!tip)
        return PRIM_PLOT_REFUSED;
    int ns, nt;
    tor_seg_counts(ttol, tip, &ns, &nt);
    if (!prim_plot_fits(who, (double)nt * (ns + 1) + (double)ns * (nt + 1)))
        return PRIM_PLOT_REFUSED;
    struct ku_list *fr = rt_vlfree();
    point_t p;
    for (int j = 0; j < nt; j++) { /* parallels */
        tor_plot_point(p, tip, ns - 1, ns, j, nt);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        for (int i = 0; i < ns; i++) {
            tor_plot_point(p, tip, i, ns, j, nt);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
        }
    }
    for (int i = 0; i < ns; i++) { /* cross sections */
        tor_plot_point(p, tip, i, ns, nt - 1, nt);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        for (int j = 0; j < nt; j++) {
            tor_plot_point(p, tip, i, ns, j, nt);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
        }
    }
    return PRIM_PLOT_OK;
}

/* Points of an ellipse of semi-axes p and q: their mean length times
 * 2 pi over the spacing, 6 to 3600. */
static int tor_plot_npoints(const vect_t p, const vect_t q, double spacing)
{
    double mean = (KN_MAGNITUDE(p) + KN_MAGNITUDE(q)) / 2.0;
    return prim_plot_count(mean * 2.0 * M_PI / spacing, 6);
}

int rt_tor_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    static const char who[] = "rt_tor_adaptive_plot";
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);
    const struct rt_tor_internal *tip = tor_plot_record(ip, who);
    if (!tip || !prim_plot_view_ok(who, info, 0))
        return PRIM_PLOT_REFUSED;
    double s = info->sample_spacing, f = tip->r_h / tip->r_a;
    vect_t hv, b, ao, bo, ai, bi;
    KN_VSCALE(hv, tip->h, tip->r_h);
    KN_VCROSS(b, tip->a, hv);
    kn_vec_unitize(b);
    KN_VSCALE(b, b, tip->r_a);
    KN_VSCALE(ao, tip->a, 1.0 + f);
    KN_VSCALE(bo, b, 1.0 + f);
    KN_VSCALE(ai, tip->a, 1.0 - f);
    KN_VSCALE(bi, b, 1.0 - f);
    int no = tor_plot_npoints(ao, bo, s), ni = tor_plot_npoints(ai, bi, s);
    int m = tor_plot_npoints(tip->a, b, s);
    int k = prim_plot_count(primitive_bbox_samples(ip, info), 3);
    if (!prim_plot_fits(who, (double)(no + 1) + (ni + 1) + (double)(k + 2) * (m + 1)))
        return PRIM_PLOT_REFUSED;

    point_t top, bottom;
    plot_ellipse(head, tip->v, ao, bo, no);
    plot_ellipse(head, tip->v, ai, bi, ni);
    KN_VADD2(top, tip->v, hv);
    KN_VSUB2(bottom, tip->v, hv);
    plot_ellipse(head, top, tip->a, b, m);
    plot_ellipse(head, bottom, tip->a, b, m);
    for (int i = 0; i < k; i++) {
        point_t c;
        vect_t u;
        ellipse_point_at_angle(c, tip->v, tip->a, b, 2.0 * M_PI * i / k);
        KN_VSUB2(u, c, tip->v);
        kn_vec_unitize(u);
        KN_VSCALE(u, u, tip->r_h);
        plot_ellipse(head, c, u, hv, m);
    }
    return PRIM_PLOT_OK;
}
