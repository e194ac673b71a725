/*
 * dsp_norm.cpp: what completes a displacement map hit: its model-space
 * normal (a face's or triangle's, or interpolated between the grid
 * normals of the cell's corners when smoothing is on), its curvature and
 * its surface parameters.
 *
 * Invariant: only the prepared state is read.  Solid-space normals reach
 * the model through the inverse transpose of the placement (the transpose
 * of dsp_model_to_solid), so they stay perpendicular to the surface under
 * any rotation, scale or shear.
 */
#include "virer/primitives/dsp_ray.h"

#include <math.h>

#include "ku/log.h"
#include "kn/mat.h"
#include "kn/plot.h"
#include "virer/internal.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "dsp_debug.h"

static const struct dsp_specific *dsp_norm_state(const struct soltab *stp)
{
    const struct dsp_specific *ds = (const struct dsp_specific *)stp->st_specific;

    RT_CK_DSP(&ds->dsp_copy);
    return ds;
}

/* Sample (x, y), clamped into the grid, as a model-space point. */
static void dsp_norm_sample(point_t out, const struct dsp_specific *ds, int x, int y)
{
    const struct rt_dsp_internal *d = &ds->dsp_copy;
    point_t s;

    x = x < 0 ? 0 : x > ds->cell_count_x ? ds->cell_count_x : x;
    y = y < 0 ? 0 : y > ds->cell_count_y ? ds->cell_count_y : y;
    KN_VSET(s, x, y, dsp_elev(d, (uint32_t)x, (uint32_t)y));
    KN_MAT4X3PNT(out, d->dsp_solid_to_model, s);
}

/* The model-space normal of the grid at sample (x, y) from its four
 * neighbours (a neighbour outside the grid is the sample itself). */
static void dsp_grid_normal(vect_t n, const struct dsp_specific *ds, int x, int y)
{
    point_t self, l, r, d, u;
    vect_t a, b;

    dsp_norm_sample(self, ds, x, y);
    dsp_norm_sample(l, ds, x - 1, y);
    dsp_norm_sample(r, ds, x + 1, y);
    dsp_norm_sample(d, ds, x, y - 1);
    dsp_norm_sample(u, ds, x, y + 1);
    (void)self;
    if (DSP_TRACE)
        ku_log("normal at %d %d\n", x, y);
    KN_VSUB2(a, r, l);
    KN_VSUB2(b, u, d);
    kn_vec_unitize(a);
    kn_vec_unitize(b);
    KN_VCROSS(n, a, b);
    kn_vec_unitize(n);
}

/* o = a * va + b * vb */
static void dsp_norm_blend(vect_t o, double a, const vect_t va, double b, const vect_t vb)
{
    int k;

    for (k = 0; k < 3; k++)
        o[k] = a * va[k] + b * vb[k];
}

static double dsp_norm_clamp01(double f)
{
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

/* The interpolated normal's plot file: the ray to the hit, the corner
 * normals and the result, each one grid step long. */
static void dsp_norm_plot(const struct dsp_specific *ds, const struct xray *rp,
                          const struct hit *hitp, const vect_t n00, const vect_t n10,
                          const vect_t n11, const vect_t n01)
{
    const vect_t *corner[4] = { (const vect_t *)n00, (const vect_t *)n10, (const vect_t *)n11,
                                (const vect_t *)n01 };
    const int cx[4] = { 0, 1, 1, 0 }, cy[4] = { 0, 0, 1, 1 };
    int c = (int)hitp->hit_vpriv[0], r = (int)hitp->hit_vpriv[1], i;
    vect_t step;
    const vect_t x1 = { 1, 0, 0 };
    double len;
    char name[64];
    FILE *fp = dsp_debug_open(DSP_PLOT_GOURAND, name, sizeof(name));

    if (!fp)
        return;
    ku_log("plotting normals in %s", name);
    KN_MAT4X3VEC(step, ds->dsp_copy.dsp_solid_to_model, x1);
    len = KN_MAGNITUDE(step);
    kn_plot_color(fp, 255, 0, 0);
    kn_plot3_vline(fp, rp->r_pt, hitp->hit_point);
    kn_plot_color(fp, 220, 220, 90);
    for (i = 0; i < 4; i++) {
        point_t at, tip;
        dsp_norm_sample(at, ds, c + cx[i], r + cy[i]);
        KN_VJOIN1(tip, at, len, *corner[i]);
        kn_plot3_vline(fp, at, tip);
    }
    kn_plot_color(fp, 255, 255, 255);
    {
        point_t tip;
        KN_VJOIN1(tip, hitp->hit_point, len, hitp->hit_normal);
        kn_plot3_vline(fp, hitp->hit_point, tip);
    }
    dsp_debug_close(fp);
}

/* The normal at a top hit interpolated between the cell's corner
 * normals, kept facing the ray as an entry or exit must. */
static void dsp_norm_smooth(struct hit *hitp, const struct dsp_specific *ds, const struct xray *rp)
{
    int c = (int)hitp->hit_vpriv[0], r = (int)hitp->hit_vpriv[1];
    vect_t n00, n10, n11, n01, nb, nt, n;
    point_t s;
    double fx, fy, dot;

    dsp_grid_normal(n00, ds, c, r);
    dsp_grid_normal(n10, ds, c + 1, r);
    dsp_grid_normal(n11, ds, c + 1, r + 1);
    dsp_grid_normal(n01, ds, c, r + 1);
    KN_MAT4X3PNT(s, ds->dsp_copy.dsp_model_to_solid, hitp->hit_point);
    fx = dsp_norm_clamp01(s[0] - c);
    fy = dsp_norm_clamp01(s[1] - r);
    if (ds->dsp_copy.dsp_smoothing == 2) {
        fx = (3 - 2 * fx) * fx * fx;
        fy = (3 - 2 * fy) * fy * fy;
    }
    if (DSP_TRACE)
        ku_log("Xfract:%g Yfract:%g\n", fx, fy);
    dsp_norm_blend(nb, fx, n10, 1 - fx, n00);
    kn_vec_unitize(nb);
    dsp_norm_blend(nt, fx, n11, 1 - fx, n01);
    kn_vec_unitize(nt);
    dsp_norm_blend(n, 1 - fy, nb, fy, nt);
    kn_vec_unitize(n);
    dot = KN_VDOT(n, rp->r_dir);
    if (DSP_TRACE)
        ku_log("interpolated %g %g %g  dot:%g\n", n[0], n[1], n[2], dot);
    if ((fabs(hitp->hit_vpriv[2]) < 1e-77 && dot > 0) ||
        (fabs(hitp->hit_vpriv[2] - 1) < 1e-77 && dot < 0)) {
        vect_t t;

        KN_VCROSS(t, rp->r_dir, n);
        KN_VCROSS(n, t, rp->r_dir);
        kn_vec_unitize(n);
        if (DSP_TRACE)
            ku_log("corrected: %g %g %g dot:%g\n", n[0], n[1], n[2], KN_VDOT(n, rp->r_dir));
    }
    KN_VMOVE(hitp->hit_normal, n);
    if (DSP_TRACE)
        dsp_norm_plot(ds, rp, hitp, n00, n10, n11, n01);
}

void rt_dsp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct dsp_specific *ds = dsp_norm_state(stp);
    const fastf_t *m = ds->dsp_copy.dsp_model_to_solid;
    vect_t n;

    if (DSP_TRACE)
        ku_log("rt_dsp_norm(%g %g %g)\n", hitp->hit_normal[0], hitp->hit_normal[1],
               hitp->hit_normal[2]);
    if (hitp->hit_surfno < 0 || hitp->hit_surfno > DSP_SURF_TOP) {
        ku_log("%s:%d bogus surface of DSP %d\n", "dsp_norm.cpp", __LINE__, hitp->hit_surfno);
        ku_bomb("rt_dsp_norm: bogus surface\n");
    }
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (hitp->hit_surfno == DSP_SURF_TOP && ds->dsp_copy.dsp_smoothing) {
        dsp_norm_smooth(hitp, ds, rp);
        return;
    }
    /* the transpose of model-to-solid: normals are covariant */
    n[0] = m[0] * hitp->hit_normal[0] + m[4] * hitp->hit_normal[1] + m[8] * hitp->hit_normal[2];
    n[1] = m[1] * hitp->hit_normal[0] + m[5] * hitp->hit_normal[1] + m[9] * hitp->hit_normal[2];
    n[2] = m[2] * hitp->hit_normal[0] + m[6] * hitp->hit_normal[1] + m[10] * hitp->hit_normal[2];
    kn_vec_unitize(n);
    if (m[15] < 0)
        KN_VREVERSE(n, n);
    KN_VMOVE(hitp->hit_normal, n);
}

void rt_dsp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (DSP_TRACE)
        ku_log("rt_dsp_curve()\n");
    cvp->c1 = cvp->c2 = 0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_dsp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct dsp_specific *ds = dsp_norm_state(stp);
    const struct rt_dsp_internal *d = &ds->dsp_copy;
    vect_t ud, vd, sv, back, T;
    point_t s;
    double ulen, vlen, rad, c, umin, vmin;

    KN_MAT4X3PNT(s, d->dsp_model_to_solid, hitp->hit_point);
    uvp->u = dsp_norm_clamp01(s[0] / (double)(d->dsp_width - 1));
    uvp->v = dsp_norm_clamp01(s[1] / (double)(d->dsp_length - 1));
    KN_VSET(sv, d->dsp_width - 1, 0, 0);
    KN_MAT4X3VEC(ud, d->dsp_solid_to_model, sv);
    KN_VSET(sv, 0, d->dsp_length - 1, 0);
    KN_MAT4X3VEC(vd, d->dsp_solid_to_model, sv);
    ulen = KN_MAGNITUDE(ud);
    vlen = KN_MAGNITUDE(vd);
    kn_vec_unitize(ud);
    kn_vec_unitize(vd);
    rad = hitp->hit_dist * ap->a_beam_divergence + ap->a_beam_radius;
    umin = rad / ulen;
    vmin = rad / vlen;
    KN_VREVERSE(back, ap->a_ray.r_dir);
    c = KN_VDOT(hitp->hit_normal, back);
    if (fabs(c) < 1e-77) {
        uvp->du = umin;
        uvp->dv = vmin;
    } else {
        KN_VJOIN1(T, back, -c, hitp->hit_normal);
        kn_vec_unitize(T);
        uvp->du = fabs(KN_VDOT(ud, T) * umin / c);
        uvp->dv = fabs(KN_VDOT(vd, T) * vmin / c);
        uvp->du = uvp->du < umin ? umin : uvp->du;
        uvp->dv = uvp->dv < vmin ? vmin : uvp->dv;
    }
    if (DSP_TRACE)
        ku_log("rt_dsp_uv(pt:%g, %g siz:%u, %u)\n U_len=%g V_len=%g\n r=%g rbeam=%g diverge=%g "
               "dist=%g\n u=%g v=%g du=%g dv=%g\n",
               s[0], s[1], d->dsp_width, d->dsp_length, ulen, vlen, rad, ap->a_beam_radius,
               ap->a_beam_divergence, hitp->hit_dist, uvp->u, uvp->v, uvp->du, uvp->dv);
}
