/*
 * hyp_plot.cpp: the hyperboloid of one sheet's wireframe: seven 16-sided
 * cross-sections from the end at V + H down to the end at V, and sixteen
 * polylines along the side through their corresponding points.
 *
 * Invariant: nothing is drawn for a record rt_hyp_check refuses, so every
 * point drawn is finite; the wireframe is always 231 commands.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/hyp_ray.h"
#include "virer/rtg.h"

#define HYP_PLOT_SECTIONS 7

int rt_hyp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    static const double at[HYP_PLOT_SECTIONS] = { 1.0, 0.5, 0.25, 0.0, -0.25, -0.5, -1.0 };
    const struct rt_hyp_internal *hyp;
    struct hyp_specific sp;
    point_t pts[HYP_PLOT_SECTIONS][16];
    vect_t bdir;
    int why, i, k;

    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    hyp = (const struct rt_hyp_internal *)ip->idb_ptr;
    why = rt_hyp_check(hyp);
    if (why != RT_HYP_OK) {
        rt_hyp_log_refusal("rt_hyp_plot", why);
        return RT_HYP_PLOT_INVALID;
    }
    hyp_internal_to_specific(&sp, hyp);
    KN_VCROSS(bdir, sp.half_h, sp.a_dir);
    kn_vec_unitize(bdir);
    for (i = 0; i < HYP_PLOT_SECTIONS; i++) {
        point_t mid;
        vect_t major, minor;
        /* the section at height z has semi-axes r sqrt(1 + c^2 z^2 / r1^2) */
        double z = at[i] * sp.h_mag;
        double scale = sqrt(1.0 + sp.c * sp.c * z * z / (sp.r1 * sp.r1));
        KN_VJOIN1(mid, sp.centre, at[i], sp.half_h);
        KN_VSCALE(major, sp.a_dir, sp.r1 * scale);
        KN_VSCALE(minor, bdir, sp.r2 * scale);
        rt_ell_16_points(pts[i], mid, major, minor);
        prim_plot_16(vhead, pts[i]);
    }
    for (k = 0; k < 16; k++) {
        kn_vlist_append(vhead, rt_vlfree(), pts[0][k], KN_VLIST_LINE_MOVE);
        for (i = 1; i < HYP_PLOT_SECTIONS; i++)
            kn_vlist_append(vhead, rt_vlfree(), pts[i][k], KN_VLIST_LINE_DRAW);
    }
    return 0;
}
