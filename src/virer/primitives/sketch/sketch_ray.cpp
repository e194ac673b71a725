/*
 * sketch_ray.cpp: the ray slots of the sketch, a profile without volume:
 * the row's names for the shared slots of an object with nothing to hit.
 *
 * Invariant: no slot allocates or keeps state; st_specific stays null.
 */
#include "virer/primitives/sketch.h"

#include "virer/primitives/common/prim_inert.h"

int rt_sketch_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    return rt_prim_inert_prep(stp, ip, rtip);
}

int rt_sketch_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    return rt_prim_inert_shot(stp, rp, ap, seghead);
}

void rt_sketch_print(const struct soltab *stp)
{
    rt_prim_inert_print(stp);
}

void rt_sketch_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    rt_prim_inert_norm(hitp, stp, rp);
}

void rt_sketch_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    rt_prim_inert_curve(cvp, hitp, stp);
}

void rt_sketch_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    rt_prim_inert_uv(ap, stp, hitp, uvp);
}

void rt_sketch_free(struct soltab *stp)
{
    rt_prim_inert_free(stp);
}
