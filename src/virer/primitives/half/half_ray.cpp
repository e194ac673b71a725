/*
 * half_ray.cpp: the ray-tracing slots of the half-space row: preparation,
 * single and vector shots (segments that may reach -inf or +inf), normal,
 * curvature, surface parameters, print and free.
 *
 * Invariant: a half_specific holds an exactly unit normal and two unit
 * in-plane axes; the solid's box and radii are infinite.  Infinite hit
 * distances are never turned into finite points.  The per-ray slots only
 * read the record and allocate nothing but segments from the caller's
 * resource.
 */
#include "virer/primitives/half_ray.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/half.h"
#include "virer/rt_i.h"
#include "virer/rt_pr_ray.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* |N . direction| at or below this: the ray runs parallel to the plane. */
#define HALF_RAY_PARALLEL 1e-10
/* Half the period of the surface parameters, mm. */
#define HALF_RAY_UV_HALF_PERIOD 5000.0

/* Name of the solid's object for messages. */
static const char *half_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* The prepared record of stp, which must have one. */
static const struct half_specific *half_ray_specific(const struct soltab *stp)
{
    KU_ASSERT(stp->st_specific != NULL);
    return (const struct half_specific *)stp->st_specific;
}

int rt_hlf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_half_internal *hip;
    struct half_specific *hp;
    plane_t eqn;
    double len;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_half_internal *)ip->idb_ptr;
    RT_CK_HALF(hip);
    if (rtip)
        RT_CK_RTI(rtip);
    len = KN_MAGNITUDE(hip->eqn);
    if (!isfinite(hip->eqn[3]) || !isfinite(len) || !(len > 1e-39)) {
        ku_log("half(%s):  bad plane, |N|=%g, d=%g\n", half_ray_name(stp), len, hip->eqn[3]);
        return RT_HALF_REFUSED;
    }
    /* an exactly unit copy: the caller's record stays as it is */
    KN_VSCALE(eqn, hip->eqn, 1.0 / len);
    eqn[3] = hip->eqn[3] / len;

    hp = (struct half_specific *)ku_calloc(1, sizeof(*hp), "half_specific");
    KN_HMOVE(hp->half_eqn, eqn);
    kn_vec_perp(hp->half_Xbase, eqn);
    KN_VCROSS(hp->half_Ybase, hp->half_Xbase, eqn);
    kn_vec_unitize(hp->half_Xbase);
    kn_vec_unitize(hp->half_Ybase);
    stp->st_specific = hp;

    KN_VSCALE(stp->st_center, eqn, eqn[3]);
    KN_VSETALL(stp->st_min, -INFINITY);
    KN_VSETALL(stp->st_max, INFINITY);
    stp->st_aradius = stp->st_bradius = INFINITY;
    return RT_PRIM_OK;
}

/* Entry and exit of the ray through the plane eqn: 1, or 0 for a ray
 * parallel to it outside.  finite_only: a distance that comes out
 * infinite is a miss too. */
static int half_ray_span(const plane_t eqn, const struct xray *rp, int finite_only, double *in,
                         double *out)
{
    double dn = -KN_VDOT(eqn, rp->r_dir);
    double s = KN_VDOT(eqn, rp->r_pt) - eqn[3]; /* > 0: the start lies outside */
    double t;

    if (dn < -HALF_RAY_PARALLEL) {
        /* heading outwards: inside until the plane */
        t = s / dn;
        if (finite_only && !isfinite(t))
            return 0;
        *in = -INFINITY;
        *out = t;
        return 1;
    }
    if (dn > HALF_RAY_PARALLEL) {
        t = s / dn;
        if (finite_only && !isfinite(t))
            return 0;
        *in = t;
        *out = INFINITY;
        return 1;
    }
    if (s > 0)
        return 0;
    *in = -INFINITY;
    *out = INFINITY;
    return 1;
}

int rt_hlf_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct half_specific *hp = half_ray_specific(stp);
    double in, out;

    if (!seghead) {
        /* the engine's assertion text, without touching the null list */
        ku_log("KU_ASSERT(%s), failed, file %s, line %d\n",
               "(void *)(&(seghead->l)) != (void *)NULL", __FILE__, __LINE__);
        ku_bomb("KU_ASSERT failure\n");
    }
    if (!half_ray_span(hp->half_eqn, rp, 1, &in, &out))
        return 0;
    if (rt_debug & RT_DEBUG_PRIM_HITS)
        ku_log("half: in=%f, out=%f\n", in, out); /* fixed text */
    rt_seg_append(seghead, rt_seg_take(ap ? ap->a_resource : NULL), stp, in, out);
    return RT_HALF_SEG;
}

void rt_hlf_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    int i;

    for (i = 0; i < n; i++) {
        double in, out;

        if (!stp[i])
            continue;
        if (half_ray_span(half_ray_specific(stp[i])->half_eqn, rp[i], 0, &in, &out))
            rt_seg_fill(&segp[i], stp[i], in, out);
        else
            segp[i].seg_stp = NULL;
    }
}

void rt_hlf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct half_specific *hp = half_ray_specific(stp);

    KN_VMOVE(hitp->hit_normal, hp->half_eqn);
    if (isinf(hitp->hit_dist) && hitp->hit_dist < 0) {
        ku_log("rt_hlf_norm:  hit_dist = -INFINITY, unable to compute pt.\n"); /* fixed text */
        KN_VSETALL(hitp->hit_point, -INFINITY);
    } else if (isinf(hitp->hit_dist)) {
        ku_log("rt_hlf_norm:  hit_dist = +INFINITY, unable to compute pt.\n"); /* fixed text */
        KN_VSETALL(hitp->hit_point, INFINITY);
    } else {
        KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    }
}

void rt_hlf_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct half_specific *hp = half_ray_specific(stp);

    kn_vec_ortho(cvp->pdir, hp->half_eqn);
    cvp->c1 = cvp->c2 = 0.0;
}

/* The tent coordinate of the distance along base from the centre rel:
 * 0 at the centre, 1 at half a period, 0 again at a whole one. */
static double half_ray_tent(const vect_t rel, const vect_t base, const char *what,
                            const char *label, const struct soltab *stp, const struct hit *hitp)
{
    double x = KN_VDOT(rel, base) / (2.0 * HALF_RAY_UV_HALF_PERIOD);
    double f;

    if (isinf(x)) {
        ku_log("%s", what);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, base[0], base[1], base[2]);
        rt_pr_hit("rt_hlf_uv", hitp);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "st_center", stp->st_center[0],
                stp->st_center[1], stp->st_center[2]);
        x = 0.0;
    } else {
        x = fabs(x);
    }
    f = x - floor(x);
    return f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f);
}

void rt_hlf_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct half_specific *hp = half_ray_specific(stp);
    vect_t rel;
    double spread;

    if (isinf(hitp->hit_dist)) {
        ku_log("rt_hlf_uv:  infinite dist\n"); /* fixed text */
        rt_pr_hit("rt_hlf_uv", hitp);
        uvp->u = uvp->v = uvp->du = uvp->dv = 0.0;
        return;
    }
    KN_VSUB2(rel, hitp->hit_point, stp->st_center);
    uvp->u = half_ray_tent(rel, hp->half_Xbase, "rt_hlf_uv:  bad X vdot\n", "Xbase", stp, hitp);
    uvp->v = half_ray_tent(rel, hp->half_Ybase, "rt_hlf_uv:  bad Y vdot\n", "Ybase", stp, hitp);
    spread =
        ap ? (ap->a_beam_radius + ap->a_beam_divergence * hitp->hit_dist) / HALF_RAY_UV_HALF_PERIOD
           : 0.0;
    if (spread < 0) {
        rt_pr_hit("rt_hlf_uv", hitp);
        spread = 0.0;
    }
    uvp->du = uvp->dv = spread;
}

void rt_hlf_print(const struct soltab *stp)
{
    const struct half_specific *hp = (const struct half_specific *)stp->st_specific;

    if (!hp) {
        ku_log("half(%s):  no data?\n", half_ray_name(stp)); /* fixed text */
        return;
    }
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Normal", hp->half_eqn[0], hp->half_eqn[1],
            hp->half_eqn[2]);
    ku_log("d = %f\n", hp->half_eqn[3]); /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Xbase", hp->half_Xbase[0], hp->half_Xbase[1],
            hp->half_Xbase[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Ybase", hp->half_Ybase[0], hp->half_Ybase[1],
            hp->half_Ybase[2]);
}

void rt_hlf_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "half_specific");
}
