/*
 * primitives/common/prim_inert.cpp: the ray slots of an object without
 * volume, shared by the rows that have nothing to hit.
 *
 * Invariant: no slot allocates or keeps state; st_specific stays null.
 */
#include "prim_inert.h"

#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

// Lets the engine carry a solid that no ray can hit: preparation accepts it with nothing hung on
// it, and the shot then returns zero segments whatever the ray. The normal slot writes the hit
// point but not hit_normal, while the curvature slot reads hit_normal, so a caller that wants a
// curvature must have set that vector first.
int rt_prim_inert_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    if (!stp)
        return -1;
    RT_CK_SOLTAB(stp);
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    if (rtip)
        RT_CK_RTI(rtip);
    stp->st_specific = NULL;
    return 0;
}

int rt_prim_inert_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                       struct seg *seghead)
{
    if (!stp || !rp || !ap || !seghead)
        return 0;
    RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
    RT_CK_APPLICATION(ap);
    return 0;
}

void rt_prim_inert_print(const struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
}

void rt_prim_inert_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    if (!hitp || !rp)
        return;
    RT_CK_HIT(hitp);
    RT_CK_RAY(rp);
    if (stp)
        RT_CK_SOLTAB(stp);
    // With r_pt (0, 0, 5), r_dir (0, 0, -1) and hit_dist 2 the point becomes (0, 0, 3).
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_prim_inert_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!cvp || !hitp)
        return;
    RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    cvp->c1 = 0.0;
    cvp->c2 = 0.0;
    // With both curvatures zero no direction is preferred, so a perpendicular of the normal will
    // do.
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_prim_inert_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                      struct hit_uv *uvp)
{
    (void)uvp;
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
    if (hitp)
        RT_CK_HIT(hitp);
}

void rt_prim_inert_free(struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
}
