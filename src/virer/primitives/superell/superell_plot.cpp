/*
 * superell_plot.cpp: the superellipsoid's fixed wireframe, its three
 * principal sections drawn at the 16 angles of the ellipsoid's.
 *
 * Invariant: each section follows the exponent the traced surface has in
 * its plane (e in the plane of A and B, n in the planes holding C), so
 * the drawing is the solid's, and at n = e = 1 the ellipsoid's exactly.
 */
#include "virer/primitives/superell_plot.h"

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/superell.h"

void rt_superell_16_points(point_t out[16], const point_t V, const vect_t A, const vect_t B,
                           double p)
{
    prim_plot_16_points_pow(out, V, A, B, p);
}

int rt_superell_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info)
{
    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_superell_internal *sip = (const struct rt_superell_internal *)ip->idb_ptr;
    RT_CK_SUPERELL(sip);
    double ex[2] = { sip->n, sip->e };
    if (!prim_plot_finite(sip->v, 3) || !prim_plot_finite(sip->a, 3) ||
        !prim_plot_finite(sip->b, 3) || !prim_plot_finite(sip->c, 3) || !prim_plot_finite(ex, 2)) {
        ku_log("rt_superell_plot: superellipsoid holds a number that is not finite\n");
        return PRIM_PLOT_REFUSED;
    }
    if (!(sip->n > 0.0) || !(sip->e > 0.0)) {
        ku_log("rt_superell_plot: exponents n %g and e %g must be positive\n", sip->n, sip->e);
        return PRIM_PLOT_REFUSED;
    }
    point_t pts[16];
    rt_superell_16_points(pts, sip->v, sip->a, sip->b, sip->e);
    prim_plot_16(vhead, pts);
    rt_superell_16_points(pts, sip->v, sip->b, sip->c, sip->n);
    prim_plot_16(vhead, pts);
    rt_superell_16_points(pts, sip->v, sip->a, sip->c, sip->n);
    prim_plot_16(vhead, pts);
    return PRIM_PLOT_OK;
}
