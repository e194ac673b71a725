/*
 * metaball_plot.cpp: the metaball's wireframe: three circles in the axis
 * planes about every control point, of radius strength / threshold.
 *
 * Invariant: a refused record (circles that are not finite, more commands
 * than one plot call may append) draws nothing.
 */
#include "virer/primitives/metaball.h"

#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"

/* Commands of one control point: three closed 16-point circles. */
#define METABALL_PLOT_COMMANDS 51

/* The three circles of radius r about c. */
static void metaball_plot_sphere(struct ku_list *vhead, const point_t c, double r)
{
    vect_t x = { r, 0, 0 }, y = { 0, r, 0 }, z = { 0, 0, r };
    point_t pts[16];

    rt_ell_16_points(pts, c, x, y);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, c, y, z);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, c, x, z);
    prim_plot_16(vhead, pts);
}

int rt_metaball_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info)
{
    const struct rt_metaball_internal *mb;
    const struct wdb_metaball_pnt *mp;
    int n;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    mb = (const struct rt_metaball_internal *)ip->idb_ptr;
    RT_CK_METABALL(mb);
    n = rt_metaball_count(mb);
    if (n == 0)
        return PRIM_PLOT_OK;
    if (!prim_plot_fits("rt_metaball_plot", (double)METABALL_PLOT_COMMANDS * n))
        return PRIM_PLOT_REFUSED;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        double v[4] = { mp->coord[0], mp->coord[1], mp->coord[2], mp->strength / mb->threshold };
        if (!prim_plot_finite(v, 4)) {
            ku_log("rt_metaball_plot: a circle's centre or radius is not finite\n");
            return PRIM_PLOT_REFUSED;
        }
    }
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    metaball_plot_sphere(vhead, mp->coord, mp->strength / mb->threshold);
    return PRIM_PLOT_OK;
}
