/*
 * eto_plot.cpp: the elliptical torus's wireframes: the refined cross-
 * section ellipse in half-planes round the axis with the circles through
 * its points, and the view's outline of swept axis ends and sections.
 *
 * Invariant: in the half-plane of radial unit Rv the ellipse has centre
 * V + r Rv, major direction (t Rv + m Nu) / |C| and minor direction
 * (-m Rv + t Nu) / |C| (m = C . Nu signed, t >= 0 the radial part of C),
 * the frame the ray slots trace; sizes are checked before anything is
 * appended.
 */
#include "virer/primitives/eto_plot.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/eto.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* A cross product shorter than this counts as zero (C along the axis). */
#define ETO_PLOT_PARALLEL 1.1920928955078125e-7

/* Fewest cross sections of the adaptive wireframe. */
#define ETO_PLOT_MIN_SECTIONS 3

/* The checked record of ip; NULL (with a message) when it is invalid. */
static const struct rt_eto_internal *eto_plot_record(const struct rt_db_internal *ip,
                                                     const char *who)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_eto_internal *tip = (const struct rt_eto_internal *)ip->idb_ptr;
    RT_CK_ETO(tip);
    if (!prim_plot_finite(tip->v, 3) || !prim_plot_finite(tip->n, 3) ||
        !prim_plot_finite(tip->c, 3) || !eto_is_valid(tip)) {
        ku_log("%s: invalid elliptical torus\n", who);
        return NULL;
    }
    return tip;
}

void eto_plot_make_frame(struct eto_plot_frame *f, const struct rt_eto_internal *tip)
{
    eto_unit_axis(f->nu, tip);
    kn_vec_ortho(f->x, f->nu);
    kn_vec_unitize(f->x);
    KN_VCROSS(f->y, f->nu, f->x);
    double rc = KN_MAGNITUDE(tip->c), c = KN_VDOT(tip->c, f->nu) / rc;
    if (c > 1.0)
        c = 1.0;
    else if (c < -1.0)
        c = -1.0;
    double phi = acos(c);
    f->cphi = cos(phi);
    f->sphi = sin(phi);
}

void eto_plot_point(point_t out, const struct rt_eto_internal *tip, const struct eto_plot_frame *f,
                    double theta, const point_t vu)
{
    vect_t rv, major, minor;
    KN_VCOMB2(rv, cos(theta), f->x, sin(theta), f->y);
    kn_vec_unitize(rv);
    KN_VCOMB2(major, f->sphi, rv, f->cphi, f->nu);
    KN_VCOMB2(minor, -f->cphi, rv, f->sphi, f->nu);
    kn_vec_unitize(major);
    kn_vec_unitize(minor);
    KN_VJOIN1(out, tip->v, tip->r, rv);
    KN_VJOIN2(out, out, vu[0], minor, vu[1], major);
}

static void eto_plot_grid(struct ku_list *vhead, const struct rt_eto_internal *tip,
                          const struct eto_plot_frame *f, const point_t *ell, int np, int ne)
{
    struct ku_list *fr = rt_vlfree();
    double step = 2.0 * M_PI / ne;
    point_t p;
    for (int i = 0; i < ne; i++) { /* the cross sections */
        eto_plot_point(p, tip, f, i * step, ell[np - 1]);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        for (int j = 0; j < np; j++) {
            eto_plot_point(p, tip, f, i * step, ell[j]);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
        }
    }
    for (int j = 0; j < np; j++) { /* the circles through their points */
        eto_plot_point(p, tip, f, (ne - 1) * step, ell[j]);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        for (int i = 0; i < ne; i++) {
            eto_plot_point(p, tip, f, i * step, ell[j]);
            kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
        }
    }
}

int rt_eto_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    static const char who[] = "rt_eto_plot";
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct rt_eto_internal *tip = eto_plot_record(ip, who);
    if (!tip)
        return PRIM_PLOT_REFUSED;
    if (eto_overlaps_itself(tip)) {
        ku_log("eto_plot: revolved ellipse overlaps itself\n");
        return PRIM_PLOT_REFUSED;
    }
    struct kg_tess_tol none;
    memset(&none, 0, sizeof(none));
    if (!ttol)
        ttol = &none;
    double dtol = primitive_get_abs_tolerance(ttol, 2.0 * (tip->r < tip->rd ? tip->r : tip->rd));
    double ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    int np = 0;
    point_t *ell = make_ellipse(&np, KN_MAGNITUDE(tip->c), tip->rd, dtol, ntol);
    int ne = rt_circle_seg_count(dtol, tip->r);
    if (!prim_plot_fits(who, (double)ne * (np + 1) + (double)np * (ne + 1))) {
        ku_free(ell, "make_ellipse pts");
        return PRIM_PLOT_REFUSED;
    }
    struct eto_plot_frame f;
    eto_plot_make_frame(&f, tip);
    eto_plot_grid(vhead, tip, &f, ell, np, ne);
    ku_free(ell, "make_ellipse pts");
    return PRIM_PLOT_OK;
}

/* Points of an ellipse of semi-axes p and q, 6 to 3600. */
static int eto_plot_npoints(const vect_t p, const vect_t q, double spacing)
{
    double mean = (KN_MAGNITUDE(p) + KN_MAGNITUDE(q)) / 2.0;
    return prim_plot_count(mean * 2.0 * M_PI / spacing, 6);
}

/* W = C x N, or, for a C along the axis, a vector perpendicular to N. */
static void eto_plot_w(vect_t w, const struct rt_eto_internal *tip)
{
    static const vect_t ey = { 0, 1, 0 }, ex = { 1, 0, 0 };
    KN_VCROSS(w, tip->c, tip->n);
    if (KN_MAGNITUDE(w) < ETO_PLOT_PARALLEL)
        KN_VCROSS(w, ey, tip->n);
    if (KN_MAGNITUDE(w) < ETO_PLOT_PARALLEL)
        KN_VCROSS(w, ex, tip->n);
}

/* Unit v times len. */
static void eto_plot_scaled_unit(vect_t out, const vect_t v, double len)
{
    KN_VMOVE(out, v);
    kn_vec_unitize(out);
    KN_VSCALE(out, out, len);
}

/* Two circles round the axis at V +- z Nu, of radius factors 1 +- s / r
 * times A and B, with the point count of the first. */
static void eto_plot_circle_pair(struct ku_list *vhead, const point_t V, const vect_t nu,
                                 const vect_t A, const vect_t B, double r, double s, double z,
                                 int n)
{
    for (int sign = 1; sign >= -1; sign -= 2) {
        point_t c;
        vect_t a, b;
        KN_VJOIN1(c, V, sign * z, nu);
        KN_VSCALE(a, A, 1.0 + sign * s / r);
        KN_VSCALE(b, B, 1.0 + sign * s / r);
        plot_ellipse(vhead, c, a, b, n);
    }
}

int rt_eto_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    static const char who[] = "rt_eto_adaptive_plot";
    struct ku_list *head = prim_plot_adaptive_head(vhead, info);
    const struct rt_eto_internal *tip = eto_plot_record(ip, who);
    if (!tip || !prim_plot_view_ok(who, info, 0))
        return PRIM_PLOT_REFUSED;
    double s = info->sample_spacing;
    vect_t w, dm, A, B, t, nu, au;
    eto_plot_w(w, tip);
    KN_VCROSS(t, tip->c, w);
    eto_plot_scaled_unit(dm, t, tip->rd);
    KN_VCROSS(t, tip->n, w);
    eto_plot_scaled_unit(A, t, tip->r);
    KN_VCROSS(t, tip->n, A);
    eto_plot_scaled_unit(B, t, tip->r);
    eto_unit_axis(nu, tip);
    KN_VSCALE(au, A, 1.0 / KN_MAGNITUDE(A));
    double cr = KN_VDOT(au, tip->c), cz = KN_VDOT(tip->c, nu);
    double dr = KN_VDOT(au, dm), dz = KN_VDOT(dm, nu);

    vect_t a1, b1, a2, b2;
    KN_VSCALE(a1, A, 1.0 + cr / tip->r);
    KN_VSCALE(b1, B, 1.0 + cr / tip->r);
    KN_VSCALE(a2, A, 1.0 + dr / tip->r);
    KN_VSCALE(b2, B, 1.0 + dr / tip->r);
    int n1 = eto_plot_npoints(a1, b1, s), n2 = eto_plot_npoints(a2, b2, s);
    int ns = eto_plot_npoints(A, B, s);
    int k = prim_plot_count(primitive_bbox_samples(ip, info), ETO_PLOT_MIN_SECTIONS);
    if (!prim_plot_fits(who, 2.0 * (n1 + 1) + 2.0 * (n2 + 1) + (double)k * (ns + 1)))
        return PRIM_PLOT_REFUSED;

    eto_plot_circle_pair(head, tip->v, nu, A, B, tip->r, cr, cz, n1);
    eto_plot_circle_pair(head, tip->v, nu, A, B, tip->r, dr, dz, n2);
    for (int i = 0; i < k; i++) {
        point_t c;
        vect_t u, sa, sb;
        ellipse_point_at_angle(c, tip->v, A, B, 2.0 * M_PI * i / k);
        KN_VSUB2(u, c, tip->v);
        kn_vec_unitize(u);
        KN_VCOMB2(sa, cr, u, cz, nu);
        KN_VCOMB2(sb, dr, u, dz, nu);
        plot_ellipse(head, c, sa, sb, ns);
    }
    return PRIM_PLOT_OK;
}
