/*
 * ehy_ray.cpp: the elliptical hyperboloid's ray slots: preparation, shot,
 * normal, curvature, surface parameters, print and free.
 *
 * Invariant: every solid is traced in the ideal frame it shares with the
 * paraboloid, where it is -1 <= z <= 0 inside the sheet
 * (z + c' + 1)^2 - g (x^2 + y^2) = c'^2, g = 2c' + 1, through the apex;
 * roots on the other sheet (z <= -2c' - 1) or beyond the base are never
 * hits.  A shot keeps its candidate hits on its own stack and makes a
 * segment only of exactly two.
 */
#include "virer/primitives/ehy_ray.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/ehy.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The prepared record: only read while rays are shot. */
struct ehy_specific {
    struct conic_ell_frame frame; /* V, unit vectors, the matrices */
    fastf_t c_prime;              /* c / |H| */
};

enum { EHY_X = 0, EHY_Y = 1, EHY_Z = 2 };

/* Quadratic coefficients within this count as zero. */
#define EHY_RAY_FLAT 1e-10

int rt_ehy_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_ehy_internal *ehy;
    struct ehy_specific *sp;

    RT_CK_DB_INTERNAL(ip);
    ehy = (const struct rt_ehy_internal *)ip->idb_ptr;
    RT_CK_EHY(ehy);
    if (rtip)
        RT_CK_RTI(rtip);
    if (!ehy_is_valid(ehy))
        return RT_EHY_INVALID;
    stp->st_id = ID_EHY;
    stp->st_functab = &OBJ[ID_EHY];
    sp = (struct ehy_specific *)ku_calloc(1, sizeof(*sp), "ehy_specific");
    stp->st_specific = sp;
    struct conic_ell ce = { ehy->V, ehy->H, ehy->Au, ehy->r_1, ehy->r_2, ehy->c, 1 };
    rt_conic_ell_frame(&sp->frame, &ce, stp);
    sp->c_prime = ehy->c / KN_MAGNITUDE(ehy->H);
    if (rt_ehy_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return RT_EHY_REFUSED;
    return 0;
}

/* A body root is kept between the apex and the base plane. */
static int ehy_in_range(double k, const vect_t P, const vect_t D)
{
    double z = P[EHY_Z] + k * D[EHY_Z];
    return z >= -1.0 && z <= 0.0;
}

int rt_ehy_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct ehy_specific *sp = (const struct ehy_specific *)stp->st_specific;
    struct conic_hits hits;
    vect_t P, D;
    double cp = sp->c_prime, g = 2.0 * cp + 1.0;

    hits.n = 0;
    rt_conic_ell_local(&sp->frame, rp, P, D);
    double a = D[EHY_Z] * D[EHY_Z] - g * (D[EHY_X] * D[EHY_X] + D[EHY_Y] * D[EHY_Y]);
    double b =
        2.0 * ((P[EHY_Z] + cp + 1.0) * D[EHY_Z] - g * (P[EHY_X] * D[EHY_X] + P[EHY_Y] * D[EHY_Y]));
    double c = P[EHY_Z] * P[EHY_Z] - g * (P[EHY_X] * P[EHY_X] + P[EHY_Y] * P[EHY_Y] - 1.0) +
               2.0 * (cp + 1.0) * P[EHY_Z];
    if (a > -EHY_RAY_FLAT && a < EHY_RAY_FLAT) {
        /* along an asymptote's direction: one root at most */
        if (b > -EHY_RAY_FLAT && b < EHY_RAY_FLAT)
            return 0;
        double k = -c / b;
        if (!ehy_in_range(k, P, D))
            return 0;
        rt_conic_record(&hits, k, P, D, RT_CONIC_ELL_BODY);
    } else {
        double d = b * b - 4.0 * a * c;
        if (d <= 0.0)
            return 0; /* a grazing ray misses */
        d = sqrt(d);
        double k1 = (d - b) / (2.0 * a), k2 = (-b - d) / (2.0 * a);
        if (ehy_in_range(k1, P, D))
            rt_conic_record(&hits, k1, P, D, RT_CONIC_ELL_BODY);
        if (ehy_in_range(k2, P, D))
            rt_conic_record(&hits, k2, P, D, RT_CONIC_ELL_BODY);
    }
    rt_conic_ell_plate(&hits, P, D);
    return rt_conic_finish(&hits, stp, ap, seghead);
}

void rt_ehy_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct ehy_specific *sp = (const struct ehy_specific *)stp->st_specific;
    const fastf_t *q = hitp->hit_vpriv;
    double cp = sp->c_prime, g = 2.0 * cp + 1.0;
    vect_t n;

    /* half the outward gradient */
    KN_VSET(n, g * q[EHY_X], g * q[EHY_Y], -(q[EHY_Z] + cp + 1.0));
    if (!rt_conic_ell_norm(&sp->frame, hitp, rp, n))
        ku_log("rt_ehy_norm: surfno=%d bad\n", hitp->hit_surfno); /* fixed text */
}

void rt_ehy_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct ehy_specific *sp = (const struct ehy_specific *)stp->st_specific;

    /* half the Hessian of the outward function, diag(g, g, -1): the
     * matrix that matches the normal's scale */
    rt_conic_ell_curve(&sp->frame, cvp, hitp, 2.0 * sp->c_prime + 1.0, -1.0);
}

void rt_ehy_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct ehy_specific *sp = (const struct ehy_specific *)stp->st_specific;

    if (ap)
        RT_CK_APPLICATION(ap);
    rt_conic_ell_uv(&sp->frame, hitp, uvp);
}

void rt_ehy_print(const struct soltab *stp)
{
    const struct ehy_specific *sp = (const struct ehy_specific *)stp->st_specific;

    rt_conic_ell_print(&sp->frame, sp->c_prime);
}

void rt_ehy_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "ehy_specific");
}
