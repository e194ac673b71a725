/*
 * part_plot.cpp: the particle's fixed wireframe: three circles for a
 * particle traced as one ball, else both ends' hemispheres (equator and
 * two meridians over the pole) joined by four lines between the equators.
 *
 * Invariant: every point drawn lies on one of the two end spheres.
 */
#include "virer/primitives/part_plot.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/part.h"
#include "virer/rtg.h"

/* sqrt(1/2) */
#define PART_PLOT_K 0.7071067811865476

// Fills the 13 points that part_plot_end and the body lines address by index: 0 to 7 go round the
// equator in 45 degree steps from +A towards +B, 8 to 11 sit halfway up over +A, +B, -A and -B,
// and 12 is the pole c + C. The points lie on a sphere only if A, B and C are mutually
// perpendicular and equally long: with length 2, point 1 is c + (1.414, 1.414, 0), again 2 from c.
void rt_part_hemisphere(struct part_hemi *hemi, const point_t c, const vect_t A, const vect_t B,
                        const vect_t C)
{
    const double k = PART_PLOT_K;
    KN_VADD2(hemi->pt[0], c, A);
    KN_VJOIN2(hemi->pt[1], c, k, A, k, B);
    KN_VADD2(hemi->pt[2], c, B);
    KN_VJOIN2(hemi->pt[3], c, -k, A, k, B);
    KN_VSUB2(hemi->pt[4], c, A);
    KN_VJOIN2(hemi->pt[5], c, -k, A, -k, B);
    KN_VSUB2(hemi->pt[6], c, B);
    KN_VJOIN2(hemi->pt[7], c, k, A, -k, B);
    KN_VJOIN2(hemi->pt[8], c, k, A, k, C);
    KN_VJOIN2(hemi->pt[9], c, k, B, k, C);
    KN_VJOIN2(hemi->pt[10], c, -k, A, k, C);
    KN_VJOIN2(hemi->pt[11], c, -k, B, k, C);
    KN_VADD2(hemi->pt[12], c, C);
}

/* One end: its equator from point 0 back round to 0, then the meridians
 * 0-8-12-10-4 and 2-9-12-11-6 (18 commands). */
static void part_plot_end(struct ku_list *vhead, const struct part_hemi *h)
{
    // The equator runs backwards and closes on point 0, so the first meridian continues from there
    // without a move; it ends at 4, so the second needs a move to 2. The numbers depend on the
    // point order in rt_part_hemisphere.
    static const struct {
        int cmd;
        int pt;
    } seq[] = {
        { KN_VLIST_LINE_MOVE, 0 },  { KN_VLIST_LINE_DRAW, 7 },  { KN_VLIST_LINE_DRAW, 6 },
        { KN_VLIST_LINE_DRAW, 5 },  { KN_VLIST_LINE_DRAW, 4 },  { KN_VLIST_LINE_DRAW, 3 },
        { KN_VLIST_LINE_DRAW, 2 },  { KN_VLIST_LINE_DRAW, 1 },  { KN_VLIST_LINE_DRAW, 0 },
        { KN_VLIST_LINE_DRAW, 8 },  { KN_VLIST_LINE_DRAW, 12 }, { KN_VLIST_LINE_DRAW, 10 },
        { KN_VLIST_LINE_DRAW, 4 },  { KN_VLIST_LINE_MOVE, 2 },  { KN_VLIST_LINE_DRAW, 9 },
        { KN_VLIST_LINE_DRAW, 12 }, { KN_VLIST_LINE_DRAW, 11 }, { KN_VLIST_LINE_DRAW, 6 },
    };
    struct ku_list *fr = rt_vlfree();
    for (size_t i = 0; i < sizeof(seq) / sizeof(seq[0]); i++)
        kn_vlist_append(vhead, fr, h->pt[seq[i].pt], seq[i].cmd);
}

/* Three circles of radius r about c in the model's axis planes. */
static void part_plot_ball(struct ku_list *vhead, const point_t c, double r)
{
    // Model axes serve here because H may be zero and then gives no direction.
    vect_t x = { r, 0, 0 }, y = { 0, r, 0 }, z = { 0, 0, r };
    point_t pts[16];
    rt_ell_16_points(pts, c, x, y);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, c, y, z);
    prim_plot_16(vhead, pts);
    rt_ell_16_points(pts, c, x, z);
    prim_plot_16(vhead, pts);
}

int rt_part_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_part_internal *pip = (const struct rt_part_internal *)ip->idb_ptr;
    RT_CK_PART(pip);
    double radii[2] = { pip->part_vrad, pip->part_hrad };
    // Tested before anything is appended, so a refused particle leaves vhead as it was.
    if (!prim_plot_finite(pip->part_V, 3) || !prim_plot_finite(pip->part_H, 3) ||
        !prim_plot_finite(radii, 2)) {
        ku_log("rt_part_plot: particle holds a number that is not finite\n");
        return PRIM_PLOT_REFUSED;
    }
    point_t center;
    double r;
    // Must precede the unitizing of H, which may have no length for a ball.
    if (rt_part_hull_is_ball(pip, center, &r)) {
        part_plot_ball(vhead, center, r);
        return PRIM_PLOT_OK;
    }
    vect_t u, a, b, t;
    KN_VMOVE(u, pip->part_H);
    kn_vec_unitize(u);
    // Both ends share a and b, so equal point numbers lie at the same angle about the axis and the
    // body lines don't twist.
    kn_vec_perp(a, u);
    kn_vec_unitize(a);
    KN_VCROSS(b, u, a);
    kn_vec_unitize(b);

    struct part_hemi vend, hend;
    vect_t sa, sb;
    point_t top;
    KN_VSCALE(sa, a, pip->part_vrad);
    KN_VSCALE(sb, b, pip->part_vrad);
    // The pole vector points away from the body: -u here, +u at the H end.
    KN_VSCALE(t, u, -pip->part_vrad);
    rt_part_hemisphere(&vend, pip->part_V, sa, sb, t);
    // A zero radius collapses all 13 points of its end onto the centre, so the body lines meet
    // there in a tip.
    KN_VSCALE(sa, a, pip->part_hrad);
    KN_VSCALE(sb, b, pip->part_hrad);
    KN_VSCALE(t, u, pip->part_hrad);
    KN_VADD2(top, pip->part_V, pip->part_H);
    rt_part_hemisphere(&hend, top, sa, sb, t);

    part_plot_end(vhead, &vend);
    part_plot_end(vhead, &hend);
    struct ku_list *fr = rt_vlfree();
    // Even points 0, 2, 4 and 6 are the +a, +b, -a and -b equator points.
    for (int i = 0; i < 8; i += 2) { /* the body */
        kn_vlist_append(vhead, fr, vend.pt[i], KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, hend.pt[i], KN_VLIST_LINE_DRAW);
    }
    return PRIM_PLOT_OK;
}
