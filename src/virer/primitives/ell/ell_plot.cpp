/*
 * ell_plot.cpp: the wireframes of the ellipsoid and the sphere: three
 * 16-point ellipses, or, for a view, rings across the first semi-axis and
 * the two principal ellipses through it.
 *
 * Invariant: the sizes of the adaptive wireframe are capped and counted
 * before the first command is appended, so a refused call leaves the list
 * as it was.
 */
#include "virer/primitives/ell_plot.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/ell.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* The checked record of ip; NULL (with a message) when it holds a
 * non-finite number. */
static const struct rt_ell_internal *ell_plot_record(const struct rt_db_internal *ip,
                                                     const char *who)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_ell_internal *eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    if (!prim_plot_finite(eip->v, 3) || !prim_plot_finite(eip->a, 3) ||
        !prim_plot_finite(eip->b, 3) || !prim_plot_finite(eip->c, 3)) {
        ku_log("%s: ellipsoid holds a number that is not finite\n", who);
        return NULL;
    }
    return eip;
}

int rt_ell_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct rt_ell_internal *eip = ell_plot_record(ip, "rt_ell_plot");
    if (!eip)
        return PRIM_PLOT_REFUSED;
    point_t pts[16];
    rt_ell_16_points(pts, eip->v, eip->a, eip->b);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, eip->v, eip->b, eip->c);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, eip->v, eip->a, eip->c);
    prim_plot_16(vhead, pts);
    return PRIM_PLOT_OK;
}

void ell_adaptive_rings(struct ku_list *vhead, const point_t V, const vect_t r1, const vect_t r2,
                        const vect_t S, int k, int n)
{
    double L = KN_MAGNITUDE(S);
    for (int i = 1; i <= k; i++) {
        double t = -L + i * 2.0 * L / (k + 1);
        double rel = L > 0.0 ? t / L : 0.0; /* a flat ellipsoid stacks at V */
        double f = 1.0 - rel * rel;
        double s = sqrt(f > 0.0 ? f : 0.0);
        point_t c;
        vect_t a, b;
        KN_VJOIN1(c, V, rel, S);
        KN_VSCALE(a, r1, s);
        KN_VSCALE(b, r2, s);
        plot_ellipse(vhead, c, a, b, n);
    }
}

int rt_ell_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    static const char who[] = "rt_ell_adaptive_plot";
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);
    const struct rt_ell_internal *eip = ell_plot_record(ip, who);
    if (!eip || !prim_plot_view_ok(who, info, 0))
        return PRIM_PLOT_REFUSED;
    double mean = (KN_MAGNITUDE(eip->a) + KN_MAGNITUDE(eip->b) + KN_MAGNITUDE(eip->c)) / 3.0;
    int n = prim_plot_count(mean * 2.0 * M_PI / info->sample_spacing, 0);
    if (n <= 3) {
        kn_vlist_append(head, rt_vlfree(), eip->v, KN_VLIST_POINT_DRAW);
        return PRIM_PLOT_OK;
    }
    int rings = prim_plot_count(primitive_bbox_samples(ip, info), 0);
    if (rings > PRIM_PLOT_MAX_CURVES)
        rings = PRIM_PLOT_MAX_CURVES;
    if (!prim_plot_fits(who, (double)(rings + 2) * (n + 1)))
        return PRIM_PLOT_REFUSED;
    ell_adaptive_rings(head, eip->v, eip->b, eip->c, eip->a, rings, n);
    ell_adaptive_rings(head, eip->v, eip->a, eip->c, eip->b, 1, n);
    ell_adaptive_rings(head, eip->v, eip->a, eip->b, eip->c, 1, n);
    return PRIM_PLOT_OK;
}
