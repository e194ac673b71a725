/*
 * rhc_ray.cpp: the right hyperbolic cylinder's ray slots: preparation,
 * shot, normal, curvature, surface parameters, print and free.
 *
 * Invariant: every solid is traced in the local frame it shares with the
 * parabolic twin, where it is -1 <= x <= 0, -1 <= z <= 0 and
 * (z + c' + 1)^2 - (2c' + 1) y^2 >= c'^2 (c' = c / |B|); roots on the
 * other branch (z <= -2c' - 1) are never hits.  A shot keeps its
 * candidate hits on its own stack and makes a segment only of exactly two.
 */
#include "virer/primitives/rhc_ray.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/rhc.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The prepared record: only read while rays are shot. */
struct rhc_specific {
    struct conic_cyl_frame frame; /* V, unit vectors, |B|, the matrices */
    fastf_t r;                    /* half-width */
    fastf_t r_sq;                 /* r^2 */
    fastf_t c;                    /* apex-asymptote distance */
    fastf_t c_prime;              /* c / |B|, c in local units */
};

enum { RHC_X = 0, RHC_Y = 1, RHC_Z = 2 };

/* Direction components within this count as zero. */
#define RHC_RAY_TINY 1e-77
/* Quadratic coefficients within this count as zero. */
#define RHC_RAY_FLAT 1e-10

int rt_rhc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_rhc_internal *rhc;
    struct rhc_specific *sp;
    struct conic_cyl cc;

    RT_CK_DB_INTERNAL(ip);
    rhc = (const struct rt_rhc_internal *)ip->idb_ptr;
    RT_CK_RHC(rhc);
    if (rtip)
        RT_CK_RTI(rtip);
    if (!rhc_is_valid(rhc))
        return RT_RHC_REFUSED;
    stp->st_id = ID_RHC;
    stp->st_functab = &OBJ[ID_RHC];
    sp = (struct rhc_specific *)ku_calloc(1, sizeof(*sp), "rhc_specific");
    stp->st_specific = sp;
    cc.V = rhc->V;
    cc.H = rhc->H;
    cc.B = rhc->B;
    cc.r = rhc->r;
    cc.c = rhc->c;
    cc.hyperbolic = 1;
    rt_conic_cyl_frame(&sp->frame, &cc, stp);
    sp->r = rhc->r;
    sp->r_sq = rhc->r * rhc->r;
    sp->c = rhc->c;
    sp->c_prime = rhc->c / sp->frame.B_mag;
    if (rt_rhc_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return RT_RHC_REFUSED;
    return 0;
}

static int rhc_tiny(double x)
{
    return x > -RHC_RAY_TINY && x < RHC_RAY_TINY;
}

/* A body root is kept between the end faces and on this branch's side. */
static void rhc_body_root(struct conic_hits *hits, double k, const vect_t P, const vect_t D)
{
    vect_t Q;

    rt_conic_at(Q, k, P, D);
    if (Q[RHC_X] >= -1.0 && Q[RHC_X] <= 0.0 && Q[RHC_Z] >= -1.0 && Q[RHC_Z] <= 0.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_CYL_BODY);
}

/* Body hits of P + k D with (z + c' + 1)^2 - e y^2 = c'^2, e = 2c' + 1. */
static void rhc_body(struct conic_hits *hits, double cp, const vect_t P, const vect_t D)
{
    double e = 2.0 * cp + 1.0, g = P[RHC_Z] + cp + 1.0;

    if (rhc_tiny(D[RHC_Y]) && rhc_tiny(D[RHC_Z]))
        return;
    double a = D[RHC_Z] * D[RHC_Z] - e * D[RHC_Y] * D[RHC_Y];
    double b = 2.0 * (D[RHC_Z] * g - e * D[RHC_Y] * P[RHC_Y]);
    double c0 = g * g - e * P[RHC_Y] * P[RHC_Y] - cp * cp;
    if (a > -RHC_RAY_FLAT && a < RHC_RAY_FLAT) {
        if (b > -RHC_RAY_FLAT && b < RHC_RAY_FLAT)
            return;
        rhc_body_root(hits, -c0 / b, P, D);
        return;
    }
    double d = b * b - 4.0 * a * c0;
    if (d <= 0.0)
        return; /* a grazing ray misses the body */
    d = sqrt(d);
    rhc_body_root(hits, (d - b) / (2.0 * a), P, D);
    rhc_body_root(hits, (-b - d) / (2.0 * a), P, D);
}

/* End face hits at x = 0 and x = -1 inside the hyperbolic segment. */
static void rhc_ends(struct conic_hits *hits, double cp, const vect_t P, const vect_t D)
{
    const double xs[2] = { 0.0, -1.0 };
    const int surf[2] = { RT_CONIC_CYL_END_V, RT_CONIC_CYL_END_H };
    double e = 2.0 * cp + 1.0;
    vect_t Q;
    int i;

    if (rhc_tiny(D[RHC_X]))
        return;
    for (i = 0; i < 2; i++) {
        double k = (xs[i] - P[RHC_X]) / D[RHC_X];
        rt_conic_at(Q, k, P, D);
        double g = Q[RHC_Z] + cp + 1.0;
        if (g * g - e * Q[RHC_Y] * Q[RHC_Y] >= cp * cp && Q[RHC_Z] >= -1.0 && Q[RHC_Z] <= 0.0)
            rt_conic_record(hits, k, P, D, surf[i]);
    }
}

/* The rectangular face z = 0, tested only when one hit needs a partner. */
static void rhc_rect(struct conic_hits *hits, const vect_t P, const vect_t D)
{
    vect_t Q;

    if (hits->n != 1 || rhc_tiny(D[RHC_Z]))
        return;
    double k = -P[RHC_Z] / D[RHC_Z];
    rt_conic_at(Q, k, P, D);
    if (Q[RHC_X] >= -1.0 && Q[RHC_X] <= 0.0 && Q[RHC_Y] >= -1.0 && Q[RHC_Y] <= 1.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_CYL_RECT);
}

int rt_rhc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct rhc_specific *sp = (const struct rhc_specific *)stp->st_specific;
    struct conic_hits hits;
    vect_t P, D;

    hits.n = 0;
    rt_conic_cyl_local(&sp->frame, rp, P, D);
    rhc_body(&hits, sp->c_prime, P, D);
    if (hits.n != 2) {
        rhc_ends(&hits, sp->c_prime, P, D);
        rhc_rect(&hits, P, D);
    }
    return rt_conic_finish(&hits, stp, ap, seghead);
}

void rt_rhc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rhc_specific *sp = (const struct rhc_specific *)stp->st_specific;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (hitp->hit_surfno == RT_CONIC_CYL_BODY) {
        const fastf_t *Q = hitp->hit_vpriv;
        vect_t g;
        KN_VSET(g, 0.0, (2.0 * sp->c_prime + 1.0) * Q[RHC_Y], -(Q[RHC_Z] + sp->c_prime + 1.0));
        rt_conic_cyl_body_normal(&sp->frame, g, hitp->hit_normal);
        return;
    }
    if (!rt_conic_cyl_face_normal(&sp->frame, hitp->hit_surfno, hitp->hit_normal))
        ku_log("rt_rhc_norm: surfno=%d bad\n", hitp->hit_surfno); /* fixed text */
}

void rt_rhc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct rhc_specific *sp = (const struct rhc_specific *)stp->st_specific;

    switch (hitp->hit_surfno) {
    case RT_CONIC_CYL_BODY: {
        /* depth Z(y) = sqrt(c^2 + K y^2) with K = q / r^2 across y = local
         * y times r: curvature K c^2 / (Z^2 + K^2 y^2)^1.5 */
        double q = sp->frame.B_mag * (sp->frame.B_mag + 2.0 * sp->c);
        double y = hitp->hit_vpriv[RHC_Y] * sp->r;
        double u2 = sp->c * sp->c + q * y * y / sp->r_sq;
        double t = q * y / sp->r_sq;
        KN_VMOVE(cvp->pdir, sp->frame.Hunit);
        cvp->c1 = 0.0;
        cvp->c2 = q * sp->c * sp->c / (sp->r_sq * pow(u2 + t * t, 1.5));
        break;
    }
    case RT_CONIC_CYL_RECT:
    case RT_CONIC_CYL_END_V:
    case RT_CONIC_CYL_END_H: rt_conic_cyl_flat_curve(cvp, hitp); break;
    default: break;
    }
}

void rt_rhc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct rhc_specific *sp = (const struct rhc_specific *)stp->st_specific;

    if (ap)
        RT_CK_APPLICATION(ap);
    rt_conic_cyl_uv(&sp->frame, hitp, uvp);
}

void rt_rhc_print(const struct soltab *stp)
{
    rt_conic_cyl_print(&((const struct rhc_specific *)stp->st_specific)->frame);
}

void rt_rhc_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "rhc_specific");
}
