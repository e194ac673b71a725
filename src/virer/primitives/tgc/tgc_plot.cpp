/*
 * tgc_plot.cpp: the wireframes of the truncated general cone and the right
 * elliptical cylinder: two 16-point ellipses with four side lines, or, for
 * a view, ellipses and side lines whose counts follow its spacings.
 *
 * Invariant: side line i of the adaptive wireframe joins the points at
 * angle 2 pi i / m of both ellipses (or runs from the base point along
 * H), so it lies on the cone's ruled side.
 */
#include "virer/primitives/tgc_plot.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/tgc.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* Fewest side lines of the adaptive wireframe. */
#define TGC_PLOT_MIN_LINES 4

/* An ellipse: centre and two semi-axis vectors. */
struct tgc_plot_ellipse {
    point_t center;
    vect_t a;
    vect_t b;
};

/* The checked record of ip; NULL (with a message) when it holds a
 * non-finite number. */
static const struct rt_tgc_internal *tgc_plot_record(const struct rt_db_internal *ip,
                                                     const char *who)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_tgc_internal *tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    if (!prim_plot_finite(tip->v, 3) || !prim_plot_finite(tip->h, 3) ||
        !prim_plot_finite(tip->a, 3) || !prim_plot_finite(tip->b, 3) ||
        !prim_plot_finite(tip->c, 3) || !prim_plot_finite(tip->d, 3)) {
        ku_log("%s: cone holds a number that is not finite\n", who);
        return NULL;
    }
    return tip;
}

int rt_tgc_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct rt_tgc_internal *tip = tgc_plot_record(ip, "rt_tgc_plot");
    if (!tip)
        return PRIM_PLOT_REFUSED;
    point_t bottom[16], top[16], vh;
    KN_VADD2(vh, tip->v, tip->h);
    rt_ell_16_points(bottom, tip->v, tip->a, tip->b);
    rt_ell_16_points(top, vh, tip->c, tip->d);
    prim_plot_16(vhead, top);
    prim_plot_16(vhead, bottom);
    struct ku_list *fr = rt_vlfree();
    for (int i = 0; i < 16; i += 4) {
        kn_vlist_append(vhead, fr, top[i], KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, bottom[i], KN_VLIST_LINE_DRAW);
    }
    return PRIM_PLOT_OK;
}

/* m lines from ellipse 1 to ellipse 2 at angles 2 pi i / m. */
static void draw_lines_between_ellipses(struct ku_list *vhead, const struct tgc_plot_ellipse *e1,
                                        const struct tgc_plot_ellipse *e2, int count)
{
    struct ku_list *fr = rt_vlfree();
    for (int i = 0; i < count; i++) {
        double t = i * 2.0 * M_PI / count;
        point_t p;
        ellipse_point_at_angle(p, e1->center, e1->a, e1->b, t);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        ellipse_point_at_angle(p, e2->center, e2->a, e2->b, t);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
    }
}

/* m lines from the ellipse's points at angles 2 pi i / m along v. */
static void draw_lines_to_point(struct ku_list *vhead, const struct tgc_plot_ellipse *e,
                                const vect_t v, int count)
{
    struct ku_list *fr = rt_vlfree();
    for (int i = 0; i < count; i++) {
        point_t p;
        ellipse_point_at_angle(p, e->center, e->a, e->b, i * 2.0 * M_PI / count);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        KN_VADD2(p, p, v);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
    }
}

/* pi (3 (a + b) - sqrt(3 (a^2 + b^2) + 10 a b)), close to the perimeter of
 * the ellipse of semi-axes a and b. */
static double tgc_plot_perimeter(double a, double b)
{
    return M_PI * (3.0 * (a + b) - sqrt(3.0 * (a * a + b * b) + 10.0 * a * b));
}

/* The cylinder's wireframe: the base polygon, the same points moved by H,
 * and the side lines along H. */
static void tgc_plot_cylinder(struct ku_list *vhead, const struct rt_tgc_internal *tip, int n,
                              int m)
{
    struct ku_list *fr = rt_vlfree();
    double step = 2.0 * M_PI / n;
    point_t p;
    for (int pass = 0; pass < 2; pass++) { /* base, then top */
        ellipse_point_at_angle(p, tip->v, tip->a, tip->b, (n - 1) * step);
        if (pass)
            KN_VADD2(p, p, tip->h);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        for (int i = 0; i < n; i++) {
            ellipse_point_at_angle(p, tip->v, tip->a, tip->b, i * step);
            if (pass)
                KN_VADD2(p, p, tip->h);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
        }
    }
    struct tgc_plot_ellipse base;
    KN_VMOVE(base.center, tip->v);
    KN_VMOVE(base.a, tip->a);
    KN_VMOVE(base.b, tip->b);
    draw_lines_to_point(vhead, &base, tip->h, m);
}

/* 1 when every component of A - C and B - D lies strictly within the
 * distance tolerance. */
static int tgc_plot_is_cylinder(const struct rt_tgc_internal *tip, double dist)
{
    for (int k = 0; k < 3; k++)
        if (!(fabs(tip->a[k] - tip->c[k]) < dist) || !(fabs(tip->b[k] - tip->d[k]) < dist))
            return 0;
    return 1;
}

int rt_tgc_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    static const char who[] = "rt_tgc_adaptive_plot";
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);
    const struct rt_tgc_internal *tip = tgc_plot_record(ip, who);
    if (!tip || !prim_plot_view_ok(who, info, 1))
        return PRIM_PLOT_REFUSED;
    double la = KN_MAGNITUDE(tip->a), lb = KN_MAGNITUDE(tip->b);
    double lc = KN_MAGNITUDE(tip->c), ld = KN_MAGNITUDE(tip->d);
    int n = prim_plot_count((la + lb + lc + ld) / 4.0 * 2.0 * M_PI / info->sample_spacing, 0);
    struct ku_list *fr = rt_vlfree();
    if (n < 6) {
        point_t top;
        KN_VADD2(top, tip->v, tip->h);
        kn_vlist_append(head, fr, tip->v, KN_VLIST_LINE_MOVE);
        kn_vlist_append(head, fr, top, KN_VLIST_LINE_DRAW);
        return PRIM_PLOT_OK;
    }
    double perim = (tgc_plot_perimeter(la, lb) + tgc_plot_perimeter(lc, ld)) / 2.0;
    int m = prim_plot_count(perim / info->curve_gap, TGC_PLOT_MIN_LINES);
    if (!prim_plot_fits(who, 2.0 * (n + 1) + 2.0 * m))
        return PRIM_PLOT_REFUSED;
    if (tgc_plot_is_cylinder(tip, info->tol.dist)) {
        tgc_plot_cylinder(head, tip, n, m);
        return PRIM_PLOT_OK;
    }
    struct tgc_plot_ellipse base, top;
    KN_VMOVE(base.center, tip->v);
    KN_VMOVE(base.a, tip->a);
    KN_VMOVE(base.b, tip->b);
    KN_VADD2(top.center, tip->v, tip->h);
    KN_VMOVE(top.a, tip->c);
    KN_VMOVE(top.b, tip->d);
    plot_ellipse(head, base.center, base.a, base.b, n);
    plot_ellipse(head, top.center, top.a, top.b, n);
    draw_lines_between_ellipses(head, &base, &top, m);
    return PRIM_PLOT_OK;
}
