/*
 * annot_ray.cpp: the ray slots of the annotation, a drawing without volume:
 * preparation accepts the solid with nothing hung on it, the shot finds
 * no hit, and the normal and curvature slots answer the little the engine
 * may ask of a hit.
 *
 * Invariant: no slot allocates or keeps state; st_specific stays null.
 */
#include "virer/primitives/annot.h"

#include "ku/bomb.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

int rt_annot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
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

int rt_annot_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    if (!stp || !rp || !ap || !seghead)
        return 0;
    RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
    RT_CK_APPLICATION(ap);
    return 0;
}

void rt_annot_print(const struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
}

void rt_annot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    if (!hitp || !rp)
        return;
    RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_annot_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!cvp || !hitp)
        return;
    RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    cvp->c1 = cvp->c2 = 0.0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_annot_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)uvp;
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
    if (hitp)
        RT_CK_HIT(hitp);
}

void rt_annot_free(struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
}
