/*
 * sph_ray.cpp: the ray-tracing slots of the sphere row: preparation of any
 * ellipsoid record whose semi-axes agree within the tolerance (switching
 * the solid to the ID_SPH row), single and vector shots, normal,
 * curvature, surface parameters, print and free.
 *
 * Invariant: a sph_specific holds the centre and the radius taken from A;
 * the per-ray slots only read it and take segments from the caller's
 * resource.  A ray from outside that points away from the centre or only
 * touches the surface gives no segment.
 */
#include "virer/primitives/sph_ray.h"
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
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "sph_roots.h"

static const struct kn_tol sph_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* Name of the solid's object for messages. */
static const char *sph_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* 1 when both a2 - b2 and a2 - c2 lie strictly inside (-dist_sq, dist_sq). */
static int sph_ray_is_sphere(double a2, double b2, double c2, const struct kn_tol *tol)
{
    return KN_NEAR_EQUAL(a2, b2, tol->dist_sq) && KN_NEAR_EQUAL(a2, c2, tol->dist_sq);
}

int rt_sph_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &sph_ray_default_tol;
    const struct rt_ell_internal *eip;
    struct sph_specific *sph;
    vect_t ua, ub, uc;
    double a2, b2, c2;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    if (rtip)
        RT_CK_RTI(rtip);

    a2 = KN_MAGSQ(eip->a);
    b2 = KN_MAGSQ(eip->b);
    c2 = KN_MAGSQ(eip->c);
    if (rt_ell_axes_nonzero("sph", sph_ray_name(stp), a2, b2, c2, tol) != RT_ELL_AXES_OK)
        return 1;
    if (!sph_ray_is_sphere(a2, b2, c2, tol))
        return 1;
    KN_VSCALE(ua, eip->a, 1.0 / sqrt(a2));
    KN_VSCALE(ub, eip->b, 1.0 / sqrt(b2));
    KN_VSCALE(uc, eip->c, 1.0 / sqrt(c2));
    if (rt_ell_axes_perpendicular("sph", sph_ray_name(stp), ua, ub, uc, tol) != RT_ELL_AXES_OK)
        return 1;

    stp->st_id = ID_SPH;
    stp->st_functab = &OBJ[ID_SPH];

    sph = (struct sph_specific *)ku_calloc(1, sizeof(*sph), "sph_specific");
    KN_VMOVE(sph->center, eip->v);
    sph->radius_sq = a2;
    sph->radius = sqrt(a2);
    sph->inv_radius = 1.0 / sph->radius;
    rt_ell_unit_matrix(sph->to_unit, eip->a, eip->b, eip->c);
    stp->st_specific = sph;

    KN_VMOVE(stp->st_center, eip->v);
    stp->st_aradius = stp->st_bradius = sph->radius;
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1;
    return 0;
}

/* The vector shot's form of the roots. */
static int sph_ray_roots(const void *specific, const struct xray *rp, double *in, double *out)
{
    return rt_sph_roots((const struct sph_specific *)specific, rp, in, out);
}

/* Kept out of line so that a miss, most shots in a crowded cell, saves no
 * registers and builds no frame. */
__attribute__((noinline)) int rt_sph_hit_seg(struct soltab *stp, struct application *ap,
                                             struct seg *seghead, double in, double out)
{
    rt_seg_append(seghead, rt_seg_take(ap->a_resource), stp, in, out);
    return 2;
}

int rt_sph_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;
    double in, out;

    KU_ASSERT(seghead != NULL);
    if (!rt_sph_roots(sph, rp, &in, &out))
        return 0;
    return rt_sph_hit_seg(stp, ap, seghead, in, out);
}

void rt_sph_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    rt_ell_unit_vshot(stp, rp, segp, n, ap, sph_ray_roots);
}

void rt_sph_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;
    vect_t rel;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    KN_VSUB2(rel, hitp->hit_point, sph->center);
    KN_VSCALE(hitp->hit_normal, rel, sph->inv_radius);
}

void rt_sph_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;

    cvp->c1 = cvp->c2 = -sph->inv_radius;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_sph_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;

    rt_ell_unit_hit_uv(ap, stp, hitp, sph->to_unit, sph->center, uvp);
}

void rt_sph_print(const struct soltab *stp)
{
    const struct sph_specific *sph = (const struct sph_specific *)stp->st_specific;

    /* fixed texts, to the end of the function */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", sph->center[0], sph->center[1], sph->center[2]);
    ku_log("Rad %g\n", sph->radius);
    ku_log("Radsq %g\n", sph->radius_sq);
    ku_log("Invrad %g\n", sph->inv_radius);
    kn_mat_print("S o R", sph->to_unit);
}

void rt_sph_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "sph_specific");
}
