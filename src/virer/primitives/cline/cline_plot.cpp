/*
 * cline_plot.cpp: the line element's wireframe: at each end a 16-point
 * circle of the radius about the axis, four lines joining them, and the
 * same at the inner radius of a tube.
 *
 * Invariant: the circles lie in the frame of kn_vec_ortho(H) and the unit
 * vector across it and H, so both ends' points pair up along the axis.
 */
#include "virer/primitives/cline_plot.h"

#include "ku/list.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/rtg.h"

/* The two circles of radius rad (frame v1, v2) and four lines between. */
static void cline_plot_cylinder(struct ku_list *vhead, const struct rt_cline_internal *cli,
                                const fastf_t *v1, const fastf_t *v2, double rad)
{
    point_t top_c, top[16], base[16];
    vect_t a, b;
    struct ku_list *fr = rt_vlfree();

    KN_VSCALE(a, v1, rad);
    KN_VSCALE(b, v2, rad);
    KN_VADD2(top_c, cli->v, cli->h);
    rt_ell_16_points(top, top_c, a, b);
    rt_ell_16_points(base, cli->v, a, b);
    prim_plot_16(vhead, top);
    prim_plot_16(vhead, base);
    for (int i = 0; i < 16; i += 4) {
        kn_vlist_append(vhead, fr, top[i], KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, base[i], KN_VLIST_LINE_DRAW);
    }
}

int rt_cline_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_cline_internal *cli;
    vect_t v1, v2;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    cli = (const struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    kn_vec_ortho(v1, cli->h);
    KN_VCROSS(v2, v1, cli->h);
    kn_vec_unitize(v2);
    cline_plot_cylinder(vhead, cli, v1, v2, cli->radius);
    if (cli->thickness > 0.0 && cli->thickness < cli->radius)
        cline_plot_cylinder(vhead, cli, v1, v2, cli->radius - cli->thickness);
    return PRIM_PLOT_OK;
}
