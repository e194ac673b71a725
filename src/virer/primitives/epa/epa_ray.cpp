/*
 * epa_ray.cpp: the elliptical paraboloid's ray slots: preparation, shot,
 * normal, curvature, surface parameters, print and free.
 *
 * Invariant: every solid is traced in the ideal frame it shares with the
 * hyperboloid, where it is x^2 + y^2 <= z + 1, z <= 0; body roots beyond
 * the base (z > 0) are never hits.  A shot keeps its candidate hits on its
 * own stack and makes a segment only of exactly two.
 */
#include "virer/primitives/epa_ray.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/epa.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The prepared record: only read while rays are shot. */
struct epa_specific {
    struct conic_ell_frame frame; /* V, unit vectors, the matrices */
};

enum { EPA_X = 0, EPA_Y = 1, EPA_Z = 2 };

/* Quadratic coefficients within this count as zero. */
#define EPA_RAY_FLAT 1e-10

int rt_epa_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_epa_internal *epa;
    struct epa_specific *sp;

    RT_CK_DB_INTERNAL(ip);
    epa = (const struct rt_epa_internal *)ip->idb_ptr;
    RT_CK_EPA(epa);
    if (rtip)
        RT_CK_RTI(rtip);
    if (!epa_is_valid(epa))
        return RT_EPA_REFUSED;
    stp->st_id = ID_EPA;
    stp->st_functab = &OBJ[ID_EPA];
    sp = (struct epa_specific *)ku_calloc(1, sizeof(*sp), "epa_specific");
    stp->st_specific = sp;
    struct conic_ell ce = { epa->V, epa->H, epa->Au, epa->r_1, epa->r_2, 0.0, 0 };
    rt_conic_ell_frame(&sp->frame, &ce, stp);
    if (rt_epa_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return RT_EPA_REFUSED;
    return 0;
}

/* A body root is kept on the apex side of the base plane. */
static void epa_body_root(struct conic_hits *hits, double k, const vect_t P, const vect_t D)
{
    if (P[EPA_Z] + k * D[EPA_Z] <= 0.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_ELL_BODY);
}

int rt_epa_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct epa_specific *sp = (const struct epa_specific *)stp->st_specific;
    struct conic_hits hits;
    vect_t P, D;

    hits.n = 0;
    rt_conic_ell_local(&sp->frame, rp, P, D);
    double a = D[EPA_X] * D[EPA_X] + D[EPA_Y] * D[EPA_Y];
    double b = 2.0 * (P[EPA_X] * D[EPA_X] + P[EPA_Y] * D[EPA_Y]) - D[EPA_Z];
    double c = P[EPA_X] * P[EPA_X] + P[EPA_Y] * P[EPA_Y] - P[EPA_Z] - 1.0;
    if (a > -EPA_RAY_FLAT && a < EPA_RAY_FLAT) {
        /* along the axis: one body root at most */
        if (b > -EPA_RAY_FLAT && b < EPA_RAY_FLAT)
            return 0;
        double k = -c / b;
        if (P[EPA_Z] + k * D[EPA_Z] > 0.0)
            return 0;
        rt_conic_record(&hits, k, P, D, RT_CONIC_ELL_BODY);
    } else {
        double d = b * b - 4.0 * a * c;
        if (d <= 0.0)
            return 0; /* a grazing ray misses */
        d = sqrt(d);
        epa_body_root(&hits, (d - b) / (2.0 * a), P, D);
        epa_body_root(&hits, (-b - d) / (2.0 * a), P, D);
    }
    rt_conic_ell_plate(&hits, P, D);
    return rt_conic_finish(&hits, stp, ap, seghead);
}

void rt_epa_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct epa_specific *sp = (const struct epa_specific *)stp->st_specific;
    vect_t g;

    /* half the gradient of x^2 + y^2 - z - 1 */
    KN_VSET(g, hitp->hit_vpriv[EPA_X], hitp->hit_vpriv[EPA_Y], -0.5);
    if (!rt_conic_ell_norm(&sp->frame, hitp, rp, g))
        ku_log("rt_epa_norm: surfno=%d bad\n", hitp->hit_surfno); /* fixed text */
}

void rt_epa_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct epa_specific *sp = (const struct epa_specific *)stp->st_specific;

    rt_conic_ell_curve(&sp->frame, cvp, hitp, 1.0, 0.0);
}

void rt_epa_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct epa_specific *sp = (const struct epa_specific *)stp->st_specific;

    if (ap)
        RT_CK_APPLICATION(ap);
    rt_conic_ell_uv(&sp->frame, hitp, uvp);
}

void rt_epa_print(const struct soltab *stp)
{
    rt_conic_ell_print(&((const struct epa_specific *)stp->st_specific)->frame, -1.0);
}

void rt_epa_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "epa_specific");
}
