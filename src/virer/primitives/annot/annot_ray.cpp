/*
 * annot_ray.cpp: the ray slots of the annotation, a drawing without volume:
 * the row's names for the shared slots of an object with nothing to hit.
 *
 * Invariant: no slot allocates or keeps state; st_specific stays null.
 */
#include "virer/primitives/annot.h"

#include "virer/primitives/common/prim_inert.h"

int rt_annot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    return rt_prim_inert_prep(stp, ip, rtip);
}

int rt_annot_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    return rt_prim_inert_shot(stp, rp, ap, seghead);
}

void rt_annot_print(const struct soltab *stp)
{
    rt_prim_inert_print(stp);
}

void rt_annot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    rt_prim_inert_norm(hitp, stp, rp);
}

void rt_annot_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    rt_prim_inert_curve(cvp, hitp, stp);
}

void rt_annot_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    rt_prim_inert_uv(ap, stp, hitp, uvp);
}

void rt_annot_free(struct soltab *stp)
{
    rt_prim_inert_free(stp);
}
