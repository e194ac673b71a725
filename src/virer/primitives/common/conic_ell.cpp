/*
 * conic_ell.cpp: what the elliptical paraboloid and hyperboloid share
 * outside their body equations: the validity rule and the writers'
 * checks, the box, the ideal ray frame, the candidate hits and their
 * hand-over as one segment, the base plate, normals, curvature, surface
 * parameters and the print.
 *
 * Invariant: the frame takes every such solid onto the same ideal shape
 * (apex (0, 0, -1), base the unit disc at z = 0); nothing here allocates
 * except the segment taken from the ray's resource.
 */
#include "virer/primitives/common/conic_ell.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/primitives/common/prim.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

enum { CE_X = 0, CE_Y = 1, CE_Z = 2 };

/* Lengths below this make no stored solid. */
#define CE_MIN_LEN 1e-8
/* |Au|^2 (validity) or |Au| (writers) within this of 1. */
#define CE_UNIT_TOL 1e-8
/* Au across H: cosines (and the hyperboloid's writers' plain dot) within this. */
#define CE_PERP_TOL 0.001
/* Direction components within this count as zero. */
#define CE_TINY 1e-77

/* Every value finite, and so every square and reciprocal the frame, the
 * box and the curves take (a radius of 1e-320 has no finite reciprocal,
 * one of 1e200 no finite square). */
static int conic_ell_finite(const struct conic_ell *ce)
{
    double h2 = KN_MAGSQ(ce->H);

    for (int k = 0; k < 3; k++)
        if (!isfinite(ce->V[k]) || !isfinite(ce->H[k]) || !isfinite(ce->Au[k]))
            return 0;
    if (!isfinite(ce->r1 * ce->r1) || !isfinite(ce->r2 * ce->r2) || !isfinite(h2) ||
        !isfinite(KN_MAGSQ(ce->Au)))
        return 0;
    if (ce->r1 != 0.0 && !isfinite(1.0 / ce->r1))
        return 0;
    if (ce->r2 != 0.0 && !isfinite(1.0 / ce->r2))
        return 0;
    if (ce->hyperbolic) {
        double cp = ce->c / sqrt(h2);
        if (!isfinite(ce->c * ce->c) || (h2 > 0.0 && !isfinite(cp * cp)))
            return 0;
    }
    return 1;
}

/* The cosine of Au and H (|H| > 0). */
static double conic_ell_cos(const struct conic_ell *ce)
{
    return KN_VDOT(ce->Au, ce->H) / KN_MAGNITUDE(ce->H);
}

int rt_conic_ell_check(const struct conic_ell *ce)
{
    if (!conic_ell_finite(ce))
        return RT_CONIC_ELL_NOT_FINITE;
    if (!(ce->r1 > 0.0) || !(ce->r2 > 0.0) || (ce->hyperbolic && !(ce->c > 0.0)))
        return RT_CONIC_ELL_TOO_SMALL;
    double f = KN_MAGSQ(ce->Au) - 1.0;
    if (!(f > -CE_UNIT_TOL && f < CE_UNIT_TOL))
        return RT_CONIC_ELL_NOT_UNIT;
    if (!(KN_MAGNITUDE(ce->H) >= CE_MIN_LEN))
        return RT_CONIC_ELL_TOO_SMALL;
    double cs = conic_ell_cos(ce);
    if (!(cs > -CE_PERP_TOL && cs < CE_PERP_TOL))
        return RT_CONIC_ELL_NOT_PERP;
    return RT_CONIC_ELL_OK;
}

static int conic_ell_within(double x, double tol)
{
    return x > -tol && x < tol;
}

int rt_conic_ell_export_check(const struct conic_ell *ce, const char *who)
{
    int why = RT_CONIC_ELL_OK;
    double hmag = KN_MAGNITUDE(ce->H);

    if (!conic_ell_finite(ce))
        why = RT_CONIC_ELL_NOT_FINITE;
    else if (!conic_ell_within(KN_MAGNITUDE(ce->Au) - 1.0, CE_UNIT_TOL))
        why = RT_CONIC_ELL_NOT_UNIT;
    else if (!(hmag >= CE_MIN_LEN) || !(ce->r1 >= CE_MIN_LEN) || !(ce->r2 >= CE_MIN_LEN) ||
             (ce->hyperbolic && !(ce->c >= CE_MIN_LEN)))
        why = RT_CONIC_ELL_TOO_SMALL;
    /* the cosine, as validity tests it; the hyperboloid's writers once
     * tested the plain dot, and what that accepted stays accepted */
    else if (!conic_ell_within(conic_ell_cos(ce), CE_PERP_TOL) &&
             !(ce->hyperbolic && conic_ell_within(KN_VDOT(ce->H, ce->Au), CE_PERP_TOL)))
        why = RT_CONIC_ELL_NOT_PERP;
    else if (ce->r1 < ce->r2)
        why = RT_CONIC_ELL_MINOR;
    if (!who)
        return why;
    /* fixed texts */
    switch (why) {
    case RT_CONIC_ELL_NOT_FINITE: ku_log("%s: not all values finite!\n", who); break;
    case RT_CONIC_ELL_NOT_UNIT: ku_log("%s: Au not a unit vector!\n", who); break;
    case RT_CONIC_ELL_TOO_SMALL: ku_log("%s: not all dimensions positive!\n", who); break;
    case RT_CONIC_ELL_NOT_PERP: ku_log("%s: Au and H are not perpendicular!\n", who); break;
    case RT_CONIC_ELL_MINOR:
        ku_log("%s: semi-minor axis cannot be longer than semi-major axis!\n", who);
        break;
    default: break;
    }
    return why;
}

void rt_conic_ell_place(fastf_t *V, fastf_t *H, fastf_t *Au, const fastf_t *vec, const fastf_t *mat)
{
    fastf_t *const dst[3] = { V, H, Au };

    rt_prim_place(dst, vec, 3, 1, mat);
    kn_vec_unitize(Au);
    /* The lenient unitize keeps a length within 2^-24 of one, which the
     * writers' check (CE_UNIT_TOL) refuses: a direction read back from
     * floats (0.6f, 0.8f is 2.4e-8 long of unit) could then not be written
     * again.  Such a length is divided out; one already unit stays as read. */
    double len = KN_MAGNITUDE(Au);
    if (len > 0.0 && !conic_ell_within(len - 1.0, CE_UNIT_TOL / 2))
        KN_VSCALE(Au, Au, 1.0 / len);
}

int rt_conic_ell_values(fastf_t *vec, const struct conic_ell *ce, double local2mm)
{
    KN_VSCALE(&vec[0], ce->V, local2mm);
    KN_VSCALE(&vec[3], ce->H, local2mm);
    KN_VMOVE(&vec[6], ce->Au);
    vec[9] = ce->r1 * local2mm;
    vec[10] = ce->r2 * local2mm;
    if (!ce->hyperbolic)
        return 11;
    vec[11] = ce->c * local2mm;
    return 12;
}

void rt_conic_ell_units(const struct conic_ell *ce, vect_t hunit, vect_t bunit)
{
    KN_VMOVE(hunit, ce->H);
    kn_vec_unitize(hunit);
    KN_VCROSS(bunit, ce->Au, hunit);
}

void rt_conic_ell_bbox(const struct conic_ell *ce, point_t *min, point_t *max)
{
    vect_t hunit, bunit, A, B;
    point_t p;

    rt_conic_ell_units(ce, hunit, bunit);
    KN_VSCALE(A, ce->Au, ce->r1);
    KN_VSCALE(B, bunit, ce->r2);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (int i = 0; i < 8; i++) {
        /* bit 0: -A, bit 1: -B, bit 2: + H */
        KN_VJOIN2(p, ce->V, (i & 1) ? -1.0 : 1.0, A, (i & 2) ? -1.0 : 1.0, B);
        if (i & 4)
            KN_VADD2(p, p, ce->H);
        KN_VMINMAX(*min, *max, p);
    }
}

void rt_conic_ell_frame(struct conic_ell_frame *f, const struct conic_ell *ce, struct soltab *stp)
{
    mat_t R, Rt, S;
    double hmag = KN_MAGNITUDE(ce->H);

    KN_VMOVE(f->V, ce->V);
    rt_conic_ell_units(ce, f->Hunit, f->Bunit);
    KN_VMOVE(f->Aunit, ce->Au);
    KN_MAT_IDN(R);
    for (int k = 0; k < 3; k++) {
        R[k] = -f->Bunit[k];
        R[4 + k] = f->Aunit[k];
        R[8 + k] = -f->Hunit[k];
    }
    kn_mat_transpose(Rt, R);
    KN_MAT_IDN(S);
    S[0] = 1.0 / ce->r2;
    S[5] = 1.0 / ce->r1;
    S[10] = 1.0 / hmag;
    kn_mat_mul(f->SoR, S, R);
    kn_mat_mul(f->invRoS, Rt, S);
    if (!stp)
        return;
    KN_VJOIN1(stp->st_center, ce->V, hmag * 0.5, f->Hunit);
    stp->st_aradius = stp->st_bradius =
        sqrt(hmag * hmag * 0.25 + ce->r1 * ce->r1 + ce->r2 * ce->r2);
}

void rt_conic_ell_plate(struct conic_hits *hits, const vect_t P, const vect_t D)
{
    vect_t Q;

    if (hits->n != 1 || conic_ell_within(D[CE_Z], CE_TINY))
        return;
    double k = -P[CE_Z] / D[CE_Z];
    KN_VJOIN1(Q, P, k, D);
    if (Q[CE_X] * Q[CE_X] + Q[CE_Y] * Q[CE_Y] <= 1.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_ELL_PLATE);
}

int rt_conic_ell_norm(const struct conic_ell_frame *f, struct hit *hitp, const struct xray *rp,
                      const vect_t g)
{
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
    case RT_CONIC_ELL_BODY: {
        vect_t n;
        KN_MAT4X3VEC(n, f->invRoS, g);
        double len = KN_MAGNITUDE(n);
        KN_VSCALE(hitp->hit_normal, n, 1.0 / len);
        hitp->hit_vpriv[CE_X] = 1.0 / len;
        return 1;
    }
    case RT_CONIC_ELL_PLATE: KN_VREVERSE(hitp->hit_normal, f->Hunit); return 1;
    default: return 0;
    }
}

/* M v with M = invRoS diag(e, e, ez) SoR. */
static void conic_ell_shape_op(const struct conic_ell_frame *f, double e, double ez, const vect_t v,
                               vect_t out)
{
    vect_t w;

    KN_MAT4X3VEC(w, f->SoR, v);
    w[CE_X] *= e;
    w[CE_Y] *= e;
    w[CE_Z] *= ez;
    KN_MAT4X3VEC(out, f->invRoS, w);
}

void rt_conic_ell_curve(const struct conic_ell_frame *f, struct hit_curvature *cvp,
                        const struct hit *hitp, double e, double ez)
{
    vect_t u, v, mu, mv, e1, e2;

    switch (hitp->hit_surfno) {
    case RT_CONIC_ELL_BODY: {
        double scale = -hitp->hit_vpriv[CE_X];
        kn_vec_ortho(u, hitp->hit_normal);
        KN_VCROSS(v, hitp->hit_normal, u);
        conic_ell_shape_op(f, e, ez, u, mu);
        conic_ell_shape_op(f, e, ez, v, mv);
        kn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, KN_VDOT(u, mu) * scale, KN_VDOT(v, mu) * scale,
                    KN_VDOT(v, mv) * scale);
        KN_VCOMB2(cvp->pdir, e1[0], u, e1[1], v);
        kn_vec_unitize(cvp->pdir);
        break;
    }
    case RT_CONIC_ELL_PLATE:
        kn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2 = 0.0;
        break;
    default: break;
    }
}

void rt_conic_ell_uv(const struct conic_ell_frame *f, const struct hit *hitp, struct hit_uv *uvp)
{
    vect_t rel, p;
    double r, u = 0.0;

    KN_VSUB2(rel, hitp->hit_point, f->V);
    KN_MAT4X3VEC(p, f->SoR, rel);
    r = sqrt(p[CE_X] * p[CE_X] + p[CE_Y] * p[CE_Y]);
    /* on the axis (the plate's centre, the apex) the angle is undefined:
     * 0 there rather than 0/0 */
    int on_axis = !(r > 0.0) || (hitp->hit_surfno == RT_CONIC_ELL_BODY &&
                                 conic_ell_within(p[CE_Z] + 1.0, CE_TINY));
    if (!on_axis) {
        u = acos(fmax(-1.0, fmin(1.0, p[CE_X] / r))) / (2.0 * M_PI);
        if (p[CE_Y] < 0.0)
            u = 1.0 - u;
    }
    switch (hitp->hit_surfno) {
    case RT_CONIC_ELL_BODY:
        uvp->u = u;
        uvp->v = -p[CE_Z];
        break;
    case RT_CONIC_ELL_PLATE:
        uvp->u = u;
        uvp->v = 1.0 - r;
        break;
    default: break;
    }
    uvp->du = uvp->dv = 0.0;
}

void rt_conic_ell_print(const struct conic_ell_frame *f, double cprime)
{
    /* fixed texts */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", f->V[0], f->V[1], f->V[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Hunit", f->Hunit[0], f->Hunit[1], f->Hunit[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Aunit", f->Aunit[0], f->Aunit[1], f->Aunit[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Bunit", f->Bunit[0], f->Bunit[1], f->Bunit[2]);
    if (cprime >= 0.0)
        fprintf(stderr, "c = %g\n", cprime);
    kn_mat_print("S o R", f->SoR);
    kn_mat_print("invR o S", f->invRoS);
}
