/*
 * ell_ray.cpp: the ray-tracing slots of the ellipsoid row: preparation
 * (after offering the solid to the sphere), single and vector shots,
 * normal, principal curvature, surface parameters, print and free.
 *
 * Invariant: an ell_specific describes an ellipsoid with perpendicular
 * semi-axes of non-zero length; to_unit takes it onto the unit sphere at
 * the origin, where the shot solves its quadratic.  The per-ray slots only
 * read the record and take segments from the caller's resource.
 */
#include "virer/primitives/ell_ray.h"
#include "virer/primitives/common/prim.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ell_unit.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/sph_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

static const struct kn_tol ell_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* Name of the solid's object for messages. */
static const char *ell_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* normal_xform = R^T diag(inv_sq) R, R holding the unit axes as rows. */
static void ell_ray_normal_xform(struct ell_specific *ell)
{
    mat_t R, Rt, S, SR;
    int k;

    KN_MAT_IDN(R);
    for (k = 0; k < 3; k++) {
        R[k] = ell->unit_a[k];
        R[4 + k] = ell->unit_b[k];
        R[8 + k] = ell->unit_c[k];
    }
    KN_MAT_IDN(S);
    S[0] = ell->inv_sq[0];
    S[5] = ell->inv_sq[1];
    S[10] = ell->inv_sq[2];
    kn_mat_transpose(Rt, R);
    kn_mat_mul(SR, S, R);
    kn_mat_mul(ell->normal_xform, Rt, SR);
}

int rt_ell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &ell_ray_default_tol;
    const struct rt_ell_internal *eip;
    struct ell_specific *ell;
    vect_t ua, ub, uc;
    double a2, b2, c2, r2;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    if (rtip)
        RT_CK_RTI(rtip);
    if (rt_sph_prep(stp, ip, rtip) == 0)
        return 0;

    a2 = KN_MAGSQ(eip->a);
    b2 = KN_MAGSQ(eip->b);
    c2 = KN_MAGSQ(eip->c);
    if (rt_ell_axes_nonzero("ell", ell_ray_name(stp), a2, b2, c2, tol) != RT_ELL_AXES_OK)
        return 1;
    KN_VSCALE(ua, eip->a, 1.0 / sqrt(a2));
    KN_VSCALE(ub, eip->b, 1.0 / sqrt(b2));
    KN_VSCALE(uc, eip->c, 1.0 / sqrt(c2));
    if (rt_ell_axes_perpendicular("ell", ell_ray_name(stp), ua, ub, uc, tol) != RT_ELL_AXES_OK)
        return 1;

    ell = (struct ell_specific *)ku_calloc(1, sizeof(*ell), "ell_specific");
    KN_VMOVE(ell->center, eip->v);
    KN_VMOVE(ell->unit_a, ua);
    KN_VMOVE(ell->unit_b, ub);
    KN_VMOVE(ell->unit_c, uc);
    KN_VSET(ell->inv_sq, 1.0 / a2, 1.0 / b2, 1.0 / c2);
    rt_ell_unit_matrix(ell->to_unit, eip->a, eip->b, eip->c);
    ell_ray_normal_xform(ell);
    stp->st_specific = ell;

    KN_VMOVE(stp->st_center, eip->v);
    r2 = a2 > b2 ? a2 : b2;
    if (c2 > r2)
        r2 = c2;
    stp->st_aradius = stp->st_bradius = sqrt(r2);
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1;
    return 0;
}

/* Entry and exit distances of the ray through the ellipsoid; 0 for a miss.
 * d is not normalised, so the roots are model distances along the ray. */
static int ell_ray_roots(const void *specific, const struct xray *rp, double *in, double *out)
{
    const struct ell_specific *ell = (const struct ell_specific *)specific;
    vect_t rel, p, d;
    double dp, dd, disc, root, k1, k2;

    KN_VSUB2(rel, rp->r_pt, ell->center);
    KN_MAT4X3VEC(p, ell->to_unit, rel);
    KN_MAT4X3VEC(d, ell->to_unit, rp->r_dir);
    dp = KN_VDOT(d, p);
    dd = KN_VDOT(d, d);
    disc = dp * dp - dd * (KN_VDOT(p, p) - 1.0);
    if (disc < 0.0)
        return 0;
    root = sqrt(disc);
    k1 = (-dp - root) / dd;
    k2 = (root - dp) / dd;
    *in = k1 < k2 ? k1 : k2;
    *out = k1 < k2 ? k2 : k1;
    return 1;
}

int rt_ell_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct ell_specific *ell = (const struct ell_specific *)stp->st_specific;
    double in, out;

    KU_ASSERT(seghead != NULL);
    if (!ell_ray_roots(ell, rp, &in, &out))
        return 0;
    rt_seg_append(seghead, rt_seg_take(ap->a_resource), stp, in, out);
    return 2;
}

void rt_ell_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    rt_ell_unit_vshot(stp, rp, segp, n, ap, ell_ray_roots);
}

void rt_ell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct ell_specific *ell = (const struct ell_specific *)stp->st_specific;
    vect_t rel, n;
    double s;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    KN_VSUB2(rel, hitp->hit_point, ell->center);
    KN_MAT4X3VEC(n, ell->normal_xform, rel);
    s = 1.0 / KN_MAGNITUDE(n);
    KN_VSCALE(hitp->hit_normal, n, s);
    hitp->hit_vpriv[0] = s;
}

void rt_ell_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct ell_specific *ell = (const struct ell_specific *)stp->st_specific;
    vect_t u, v, t, e1, e2;
    double s, a, b, c;

    kn_vec_ortho(u, hitp->hit_normal);
    KN_VCROSS(v, hitp->hit_normal, u);
    s = -hitp->hit_vpriv[0];
    KN_MAT4X3VEC(t, ell->normal_xform, u);
    a = KN_VDOT(u, t) * s;
    b = KN_VDOT(v, t) * s;
    KN_MAT4X3VEC(t, ell->normal_xform, v);
    c = KN_VDOT(v, t) * s;
    kn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, a, b, c);
    KN_VCOMB2(cvp->pdir, e1[0], u, e1[1], v);
    kn_vec_unitize(cvp->pdir);
}

void rt_ell_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct ell_specific *ell = (const struct ell_specific *)stp->st_specific;

    rt_ell_unit_hit_uv(ap, stp, hitp, ell->to_unit, ell->center, uvp);
}

void rt_ell_print(const struct soltab *stp)
{
    const struct ell_specific *ell = (const struct ell_specific *)stp->st_specific;

    /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", ell->center[0], ell->center[1], ell->center[2]);
    kn_mat_print("S o R", ell->to_unit);
    kn_mat_print("invRSSR", ell->normal_xform);
}

void rt_ell_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "ell_specific");
}
