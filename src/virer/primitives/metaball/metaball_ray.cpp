/*
 * metaball_ray.cpp: preparation, the ray march, normals, surface
 * parameters, curvature, print and release of the metaball.
 *
 * Invariant: the prepared copy holds a field rt_metaball_check accepted,
 * with both steps positive and floored by the bounding radius, so every
 * loop of the march has a bound fixed before it starts.  Distances are
 * signed along the ray from its start point.
 */
#include "virer/primitives/metaball.h"

#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The finest bisection step, as a part of the bounding radius: keeps the
 * refinement finite for strengths that are zero or negative. */
#define METABALL_REFINE_FLOOR 1e-9

static const char *const metaball_ray_names[3] = { "Metaball", "Isopotential", "Blob" };

static const char *metaball_ray_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* The prepared copy of mb: its method, threshold and points. */
static struct rt_metaball_internal *metaball_ray_copy(const struct rt_metaball_internal *mb,
                                                      double *smallest)
{
    struct rt_metaball_internal *cp = (struct rt_metaball_internal *)ku_calloc(
        1, sizeof(*cp), "struct rt_metaball_internal (KU_ALLOC)");
    const struct wdb_metaball_pnt *mp;

    cp->magic = RT_METABALL_INTERNAL_MAGIC;
    cp->threshold = mb->threshold;
    cp->method = mb->method;
    ku_list_init(&cp->metaball_ctrl_head);
    *smallest = INFINITY;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        rt_metaball_add_point(cp, mp->coord, mp->strength, mp->blobbiness);
        *smallest = fmin(*smallest, mp->strength);
    }
    return cp;
}

int rt_metaball_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_metaball_internal *mb;
    struct rt_metaball_internal *cp;
    point_t c;
    double r, m;

    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    mb = (const struct rt_metaball_internal *)ip->idb_ptr;
    RT_CK_METABALL(mb);
    if (rt_metaball_check(mb, "rt_metaball_prep") != 0) {
        ku_log("rt_metaball_prep: metaball(%s) dropped\n", metaball_ray_name(stp));
        return RT_METABALL_REFUSED;
    }
    cp = metaball_ray_copy(mb, &m);
    r = rt_metaball_bounding_radius(&c, mb->threshold, mb);
    KN_VMOVE(stp->st_center, c);
    stp->st_aradius = r;
    stp->st_bradius = 1.01 * r;
    cp->march_step = fmin(fmax(m / 2.0, r / 200.0), r / 10.0);
    cp->refine_step = fmax(m / 100000.0, r * METABALL_REFINE_FLOOR);
    /* radii at the ends of the double range lose the steps to rounding */
    if (!(r / cp->march_step <= 1000.0) || !(cp->refine_step > 0.0) || !isfinite(8.0 * r)) {
        ku_log("rt_metaball_prep: metaball(%s) of radius %g cannot be marched\n",
               metaball_ray_name(stp), r);
        rt_metaball_free_points(cp);
        ku_free(cp, "rt_metaball_internal");
        return RT_METABALL_REFUSED;
    }
    KN_VSET(stp->st_min, c[0] - r, c[1] - r, c[2] - r);
    KN_VSET(stp->st_max, c[0] + r, c[1] + r, c[2] + r);
    stp->st_specific = cp;
    return RT_PRIM_OK;
}

/* One crossing at P on the ray rp: its distance and point into h. */
static void metaball_ray_hit(struct hit *h, const struct xray *rp, const point_t P)
{
    vect_t d;

    h->hit_magic = RT_HIT_MAGIC;
    KN_VMOVE(h->hit_point, P);
    KN_VSUB2(d, P, rp->r_pt);
    h->hit_dist = KN_VDOT(d, rp->r_dir);
    h->hit_surfno = 0;
}

int rt_metaball_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead)
{
    const struct rt_metaball_internal *mb = (const struct rt_metaball_internal *)stp->st_specific;
    struct resource *resp = ap ? ap->a_resource : NULL;
    struct seg *segp = NULL;
    const double step = mb->march_step;
    double budget = (rp->r_max - rp->r_min) + 3.0 * step;
    /* inside the field beyond the box is impossible: this many steps
     * cross the whole box (and the chord) with room to spare */
    const double box_steps = 2.0 * sqrt(3.0) * stp->st_aradius / step + 8.0;
    long limit, walked;
    int counter = ap ? (ap->a_onehit < 0 ? -ap->a_onehit : ap->a_onehit) : 0;
    int onehit = ap ? ap->a_onehit : 0;
    int crossings = 0, inside = 0;
    point_t P, L;

    RT_CK_METABALL(mb);
    /* a box interval that is not finite gives nothing to march */
    if (!isfinite(rp->r_min) || !isfinite(rp->r_max) || !isfinite(budget))
        return 0;
    limit = (long)(fmin(fmax(budget, 0.0), 4.0 * stp->st_aradius + 3.0 * step) / step + box_steps);
    KN_VJOIN1(P, rp->r_pt, rp->r_min - step, rp->r_dir);
    for (walked = 0; rt_metaball_point_value(P, mb) >= mb->threshold; walked++) {
        if (walked > (long)box_steps)
            return 0;
        KN_VJOIN1(P, P, -step, rp->r_dir);
        budget += step;
        limit++;
    }
    for (walked = 0; walked < limit; walked++) {
        double v;
        if (budget < 0.0 && !inside)
            return crossings;
        budget -= step;
        KN_VMOVE(L, P);
        KN_VJOIN1(P, P, step, rp->r_dir);
        v = rt_metaball_point_value(P, mb);
        if (!inside && v > mb->threshold) {
            point_t E;
            rt_metaball_find_crossing(&E, mb, L, P, step, mb->refine_step);
            segp = rt_seg_take(resp);
            segp->seg_stp = stp;
            metaball_ray_hit(&segp->seg_in, rp, E);
            segp->seg_out = segp->seg_in;
            ku_list_insert(&seghead->l, &segp->l);
            crossings++;
            counter--;
            inside = 1;
        } else if (inside && v < mb->threshold) {
            point_t X;
            rt_metaball_find_crossing(&X, mb, L, P, step, mb->refine_step);
            metaball_ray_hit(&segp->seg_out, rp, X);
            crossings++;
            counter--;
            inside = 0;
            if (onehit != 0 && counter <= 0)
                return crossings;
        }
    }
    if (inside) {
        /* the bound was reached inside: close the segment where it stopped */
        metaball_ray_hit(&segp->seg_out, rp, P);
        crossings++;
    }
    return crossings;
}

void rt_metaball_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rt_metaball_internal *mb = (const struct rt_metaball_internal *)stp->st_specific;

    RT_CK_HIT(hitp);
    RT_CK_METABALL(mb);
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    rt_metaball_gradient(&hitp->hit_normal, hitp->hit_point, mb);
}

void rt_metaball_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp)
{
    vect_t D;
    double r;

    if (!uvp || !stp || !stp->st_specific || !hitp)
        return;
    KN_VSUB2(D, hitp->hit_point, stp->st_center);
    if (KN_MAGSQ(D) > 0.0)
        kn_vec_unitize(D);
    uvp->u = kn_atan2(D[1], D[0]) / (2.0 * M_PI);
    if (uvp->u < 0.0)
        uvp->u += 1.0;
    uvp->v = kn_atan2(D[2], sqrt(D[0] * D[0] + D[1] * D[1])) / (2.0 * M_PI);
    r = stp->st_aradius;
    uvp->du = uvp->dv =
        ap ? (ap->a_beam_radius + ap->a_beam_divergence * hitp->hit_dist) / (2.0 * M_PI) / r : 0.0;
}

void rt_metaball_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!stp || !stp->st_specific || !cvp)
        return;
    RT_CK_HIT(hitp);
    ku_log("ERROR: rt_metaball_curve() is not implemented\n");
    /* a flat answer rather than whatever the caller's record held */
    cvp->c1 = cvp->c2 = 0.0;
    kn_vec_perp(cvp->pdir, hitp->hit_normal);
}

void rt_metaball_print(const struct soltab *stp)
{
    const struct rt_metaball_internal *mb = (const struct rt_metaball_internal *)stp->st_specific;
    const struct wdb_metaball_pnt *mp;
    int i = 0;

    RT_CK_METABALL(mb);
    ku_log("Metaball with %d points and a threshold of %g (%s rendering)\n", rt_metaball_count(mb),
           mb->threshold,
           mb->method >= 0 && mb->method <= 2 ? metaball_ray_names[mb->method] : "unknown");
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    ku_log("\t%d: %g field strength at (%g, %g, %g) and 'goo' of %g\n", ++i, mp->strength,
           mp->coord[0], mp->coord[1], mp->coord[2], mp->blobbiness);
}

void rt_metaball_free(struct soltab *stp)
{
    struct rt_metaball_internal *mb = (struct rt_metaball_internal *)stp->st_specific;

    if (!mb)
        return;
    RT_CK_METABALL(mb);
    rt_metaball_free_points(mb);
    mb->magic = 0;
    ku_free(mb, "rt_metaball_internal");
    stp->st_specific = NULL;
}
