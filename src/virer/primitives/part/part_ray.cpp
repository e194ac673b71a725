/*
 * part_ray.cpp: the particle's ray slots: preparation, the shot of one ray
 * against the two end spheres and the body between their tangent circles,
 * normal, curvature, surface parameters, print and free.
 *
 * Invariant: the prepared copy is either a ball (part_type SPHERE) or has
 * its larger radius at V, so the unit space is finite; the shot gathers at
 * most six hits in a local array and allocates nothing but its segment.
 * The hull is convex: its segment runs from the nearest to the farthest
 * hit on any of its pieces.
 */
#include "virer/primitives/part_ray.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/part.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define PART_MAX_HITS 6

/* Name of the solid's object for messages. */
static const char *part_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* The prepared copy becomes the ball of centre c and radius r. */
static void part_ray_as_ball(struct rt_part_internal *pip, const point_t c, double r)
{
    KN_VMOVE(pip->part_V, c);
    KN_VSETALL(pip->part_H, 0.0);
    pip->part_vrad = pip->part_hrad = r;
    pip->part_type = PART_TYPE_SPHERE;
}

/* Put the larger end of the prepared copy at V. */
static void part_ray_larger_end_first(struct part_specific *part)
{
    struct rt_part_internal *pip = &part->part_int;
    double r;

    if (!(pip->part_vrad < pip->part_hrad))
        return;
    KN_VADD2(pip->part_V, pip->part_V, pip->part_H);
    KN_VREVERSE(pip->part_H, pip->part_H);
    r = pip->part_vrad;
    pip->part_vrad = pip->part_hrad;
    pip->part_hrad = r;
    part->part_swapped = 1;
}

/* The unit space of a body: rows a / v cone radius, b / v cone radius,
 * u / |H| into part_SoR, and its transpose-scaled partner. */
static void part_ray_unit_space(struct part_specific *part, const vect_t u, double hlen)
{
    vect_t a, b;
    const fastf_t *rows[3] = { a, b, u };
    double scale[3] = { 1.0 / part->part_v_conerad, 1.0 / part->part_v_conerad, 1.0 / hlen };
    int i, j;

    kn_vec_ortho(a, u);
    KN_VCROSS(b, u, a);
    KN_MAT_IDN(part->part_SoR);
    KN_MAT_IDN(part->part_invRoS);
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            part->part_SoR[4 * i + j] = rows[i][j] * scale[i];
            part->part_invRoS[4 * j + i] = rows[i][j] * scale[i];
        }
}

int rt_part_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_part_internal *pip;
    struct part_specific *part;
    struct rt_part_internal *cp;
    point_t c;
    vect_t u;
    double r, hlen, sinf;

    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    pip = (const struct rt_part_internal *)ip->idb_ptr;
    RT_CK_PART(pip);
    part = (struct part_specific *)ku_calloc(1, sizeof(*part), "part_specific");
    stp->st_specific = part;
    part->part_int = *pip;
    cp = &part->part_int;
    if (rt_part_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return 1;
    if (rt_part_hull_is_ball(pip, c, &r)) {
        part_ray_as_ball(cp, c, r);
        KN_VMOVE(stp->st_center, c);
        stp->st_aradius = stp->st_bradius = r;
        return 0;
    }
    if (KN_MAGSQ(cp->part_H) <= 1e-39) {
        ku_log("part(%s): 0-length H vector\n", part_ray_name(stp)); /* fixed text */
        return 1;
    }
    part_ray_larger_end_first(part);
    hlen = KN_MAGNITUDE(cp->part_H);
    KN_VSCALE(u, cp->part_H, 1.0 / hlen);
    sinf = (cp->part_vrad - cp->part_hrad) / hlen; /* in [0, 1): no ball */
    part->part_cosf = sqrt(1.0 - sinf * sinf);
    if (!(part->part_cosf > 0.0)) {
        /* rounded onto the enclosing limit: the larger ball is the hull */
        part_ray_as_ball(cp, cp->part_V, cp->part_vrad);
        KN_VMOVE(stp->st_center, cp->part_V);
        stp->st_aradius = stp->st_bradius = cp->part_vrad;
        part->part_swapped = 0;
        return 0;
    }
    part->part_v_conerad = cp->part_vrad / part->part_cosf;
    part->part_h_conerad = cp->part_hrad / part->part_cosf;
    part->part_v_tanz = cp->part_vrad * sinf / hlen;
    part->part_h_tanz = 1.0 + cp->part_hrad * sinf / hlen;
    part->part_vrad_unit = 1.0;
    part->part_hrad_unit = part->part_h_conerad / part->part_v_conerad;
    part_ray_unit_space(part, u, hlen);
    rt_prim_bound_spheres(stp);
    return 0;
}

/* One hit gathered by the shot. */
/* How far (unit-frame axis lengths) a crossing may stray past the
 * tangent circle where a cap meets the body and still count for the
 * surface it was found on.  A ray through that seam is computed once in
 * the body's frame and once from the cap's sphere; without the slack both
 * roots can round to the wrong side and the crossing is lost.  Since the
 * solid is convex and the segment spans the nearest to the farthest
 * crossing, a crossing counted twice changes nothing. */
#define PART_SEAM_SLACK 1e-9

struct part_ray_hit {
    double dist;
    vect_t vpriv;
    int surfno;
};

struct part_ray_hits {
    struct part_ray_hit h[PART_MAX_HITS];
    int n;
};

static void part_ray_add(struct part_ray_hits *hs, double dist, const vect_t vpriv, int surfno)
{
    struct part_ray_hit *hp;

    if (hs->n >= PART_MAX_HITS || !isfinite(dist))
        return;
    hp = &hs->h[hs->n++];
    hp->dist = dist;
    if (vpriv)
        KN_VMOVE(hp->vpriv, vpriv);
    else
        KN_VSETALL(hp->vpriv, 0.0);
    hp->surfno = surfno;
}

/* The distances where the ray meets the ball of centre c and radius r:
 * 0 for none, else 2.  From outside, only touching is a miss, and with
 * cull so is pointing away; a ball of radius 0 (a cone's tip) is met by a
 * ray through its centre. */
static int part_ray_ball(const point_t c, double r, const struct xray *rp, int cull, double t[2])
{
    vect_t o;
    double b, m, disc, root;

    KN_VSUB2(o, c, rp->r_pt);
    b = KN_VDOT(o, rp->r_dir);
    m = KN_MAGSQ(o);
    disc = b * b - m + r * r;
    if (m >= r * r) {
        if (cull && b < 0.0)
            return 0;
        if (r > 0.0 ? disc <= 0.0 : disc < 0.0)
            return 0;
    }
    if (disc < 0.0)
        disc = 0.0; /* from inside, rounding only */
    root = sqrt(disc);
    t[0] = b - root;
    t[1] = b + root;
    return 2;
}

/* The end sphere's roots on its own cap: z at or below the V tangent
 * circle (h_end 0) or at or above the H one (h_end 1). */
static void part_ray_end(struct part_ray_hits *hs, const struct part_specific *part,
                         const struct xray *rp, const vect_t dp, const vect_t pp, int h_end)
{
    const struct rt_part_internal *pip = &part->part_int;
    point_t c;
    double t[2];
    int i;

    if (h_end)
        KN_VADD2(c, pip->part_V, pip->part_H);
    else
        KN_VMOVE(c, pip->part_V);
    /* no culling: from inside the body a cap behind the start is the
     * entry */
    if (!part_ray_ball(c, h_end ? pip->part_hrad : pip->part_vrad, rp, 0, t))
        return;
    for (i = 0; i < 2; i++) {
        double z = dp[2] * t[i] + pp[2];
        if (h_end ? z >= part->part_h_tanz - PART_SEAM_SLACK
                  : z <= part->part_v_tanz + PART_SEAM_SLACK)
            part_ray_add(hs, t[i], NULL, h_end ? PART_SURF_HHEMI : PART_SURF_VHEMI);
    }
}

/* The roots of A t^2 + 2 B t + C = 0 with D = B^2 - A C >= 0, without
 * dividing by a vanishing A (a ray parallel to a generator); the count. */
static int part_ray_quadratic(double A, double B, double C, double D, double t[2])
{
    double q = -(B + copysign(sqrt(D), B));
    int n = 0;

    if (A != 0.0)
        t[n++] = q / A;
    if (q != 0.0)
        t[n++] = C / q;
    return n;
}

/* The body's crossings between the tangent circles; 0 when the ray misses
 * the body's infinite extension from outside (so the whole particle). */
static int part_ray_body(struct part_ray_hits *hs, const struct part_specific *part,
                         const vect_t dp, const vect_t pp)
{
    double m = part->part_hrad_unit - part->part_vrad_unit;
    double A, B, C, D, t[2];
    int i, n;

    /* Along the axis of a cylinder only the spheres are met; a cone's
     * body leans, so a ray parallel to its axis crosses it once (the
     * general roots below find that crossing). */
    if (m == 0.0 && KN_ZERO(dp[0]) && KN_ZERO(dp[1]))
        return 1;
    A = dp[0] * dp[0] + dp[1] * dp[1] - m * m * dp[2] * dp[2];
    B = dp[0] * pp[0] + dp[1] * pp[1] - (m * m * dp[2] * pp[2] + m * dp[2]);
    C = pp[0] * pp[0] + pp[1] * pp[1] - 1.0 - (m * m * pp[2] * pp[2] + 2.0 * m * pp[2]);
    D = B * B - A * C;
    if (D <= 0.0 && A > 0.0)
        return 0;
    if (D < 0.0)
        return 1; /* steeper than a generator, never crossing it */
    n = part_ray_quadratic(A, B, C, D, t);
    for (i = 0; i < n; i++) {
        double z = dp[2] * t[i] + pp[2];
        if (z >= part->part_v_tanz - PART_SEAM_SLACK && z <= part->part_h_tanz + PART_SEAM_SLACK) {
            vect_t vp;
            KN_VSET(vp, pp[0] + t[i] * dp[0], pp[1] + t[i] * dp[1], z);
            part_ray_add(hs, t[i], vp, PART_SURF_BODY);
        }
    }
    return 1;
}

/* The surface number the record knows for one of the prepared copy. */
static int part_ray_surf(const struct part_specific *part, int surfno)
{
    if (!part->part_swapped || surfno == PART_SURF_BODY)
        return surfno;
    return surfno == PART_SURF_VHEMI ? PART_SURF_HHEMI : PART_SURF_VHEMI;
}

static void part_ray_fill_hit(struct hit *hp, const struct part_specific *part,
                              const struct part_ray_hit *h)
{
    hp->hit_magic = RT_HIT_MAGIC;
    hp->hit_dist = h->dist;
    KN_VMOVE(hp->hit_vpriv, h->vpriv);
    hp->hit_surfno = part_ray_surf(part, h->surfno);
}

/* Append the segment from the nearest to the farthest of the hits. */
static void part_ray_append(struct soltab *stp, const struct part_specific *part,
                            const struct part_ray_hits *hs, struct application *ap,
                            struct seg *seghead)
{
    struct seg *segp;
    int i, in = 0, out = 0;

    for (i = 1; i < hs->n; i++) {
        if (hs->h[i].dist <= hs->h[in].dist)
            in = i;
        if (hs->h[i].dist > hs->h[out].dist)
            out = i;
    }
    segp = rt_seg_take(ap ? ap->a_resource : NULL);
    segp->seg_stp = stp;
    part_ray_fill_hit(&segp->seg_in, part, &hs->h[in]);
    part_ray_fill_hit(&segp->seg_out, part, &hs->h[out]);
    ku_list_insert(&seghead->l, &segp->l);
    KU_ASSERT(segp->l.back != NULL);
}

int rt_part_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct part_specific *part = (const struct part_specific *)stp->st_specific;
    struct part_ray_hits hs;
    vect_t dp, pp, rel;

    KU_ASSERT(seghead != NULL);
    hs.n = 0;
    if (part->part_int.part_type == PART_TYPE_SPHERE) {
        double t[2];
        if (!part_ray_ball(part->part_int.part_V, part->part_int.part_vrad, rp, 1, t))
            return 0;
        part_ray_add(&hs, t[0], NULL, PART_SURF_VHEMI);
        part_ray_add(&hs, t[1], NULL, PART_SURF_VHEMI);
    } else {
        KN_MAT3X3VEC(dp, part->part_SoR, rp->r_dir);
        KN_VSUB2(rel, rp->r_pt, part->part_int.part_V);
        KN_MAT3X3VEC(pp, part->part_SoR, rel);
        if (!part_ray_body(&hs, part, dp, pp))
            return 0;
        /* Both caps always: a cap beyond its tangent circle is on the
         * hull, whichever way the body's roots fell. */
        part_ray_end(&hs, part, rp, dp, pp, 0);
        part_ray_end(&hs, part, rp, dp, pp, 1);
    }
    /* a single crossing of a convex solid is a graze */
    if (hs.n < 2)
        return 0;
    part_ray_append(stp, part, &hs, ap, seghead);
    return 2;
}

void rt_part_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct part_specific *part = (const struct part_specific *)stp->st_specific;
    const struct rt_part_internal *pip = &part->part_int;
    double m = part->part_hrad_unit - part->part_vrad_unit;
    vect_t n, g;
    int surf = part_ray_surf(part, hitp->hit_surfno); /* in the copy's terms */

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (surf) {
    case PART_SURF_VHEMI: KN_VSUB2(n, hitp->hit_point, pip->part_V); break;
    case PART_SURF_HHEMI:
        KN_VSUB2(n, hitp->hit_point, pip->part_V);
        KN_VSUB2(n, n, pip->part_H);
        break;
    case PART_SURF_BODY: {
        /* the unit-space gradient of x^2 + y^2 - (1 + m z)^2, over
         * 2 (1 + m z): its axial part is -m */
        double s = 1.0 / (part->part_vrad_unit + m * hitp->hit_vpriv[2]);
        KN_VSET(g, s * hitp->hit_vpriv[0], s * hitp->hit_vpriv[1], -m);
        KN_MAT3X3VEC(n, part->part_invRoS, g);
        break;
    }
    default: return;
    }
    kn_vec_unitize(n);
    KN_VMOVE(hitp->hit_normal, n);
}

/* Distance of p from the prepared axis. */
static double part_ray_axis_distance(const struct rt_part_internal *pip, const point_t p)
{
    vect_t rel, u, radial;

    KN_VMOVE(u, pip->part_H);
    kn_vec_unitize(u);
    KN_VSUB2(rel, p, pip->part_V);
    KN_VJOIN1(radial, rel, -KN_VDOT(rel, u), u);
    return KN_MAGNITUDE(radial);
}

void rt_part_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct part_specific *part = (const struct part_specific *)stp->st_specific;
    const struct rt_part_internal *pip = &part->part_int;
    int surf = part_ray_surf(part, hitp->hit_surfno);
    double r, rho;

    switch (surf) {
    case PART_SURF_VHEMI:
    case PART_SURF_HHEMI:
        r = surf == PART_SURF_VHEMI ? pip->part_vrad : pip->part_hrad;
        kn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2 = r > 0.0 ? -1.0 / r : 0.0;
        return;
    case PART_SURF_BODY:
        /* straight along the generator, a circle of radius rho / cos f
         * across it */
        KN_VJOIN1(cvp->pdir, pip->part_H, -KN_VDOT(pip->part_H, hitp->hit_normal),
                  hitp->hit_normal);
        kn_vec_unitize(cvp->pdir);
        rho = part_ray_axis_distance(pip, hitp->hit_point);
        cvp->c1 = 0.0;
        cvp->c2 = rho > 0.0 ? -part->part_cosf / rho : 0.0;
        return;
    default: return;
    }
}

/* Surface parameters of a ball: longitude and colatitude. */
static void part_ray_ball_uv(const struct rt_part_internal *pip, const struct hit *hitp,
                             double spread, struct hit_uv *uvp)
{
    vect_t rel;
    double r = pip->part_vrad, cz;

    KN_VSUB2(rel, hitp->hit_point, pip->part_V);
    uvp->u = atan2(rel[1], rel[0]) / (2.0 * M_PI);
    if (uvp->u < 0.0)
        uvp->u += 1.0;
    cz = r > 0.0 ? rel[2] / r : 0.0;
    uvp->v = acos(fmax(-1.0, fmin(1.0, cz))) / M_PI;
    uvp->du = uvp->dv = spread / (2.0 * M_PI) / r;
}

void rt_part_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct part_specific *part = (const struct part_specific *)stp->st_specific;
    const struct rt_part_internal *pip = &part->part_int;
    double spread = 0.0, h, vc, hc, rmin;
    vect_t rel, p;

    RT_CK_PART(pip);
    if (ap) {
        RT_CK_APPLICATION(ap);
        spread = ap->a_beam_radius + ap->a_beam_divergence * hitp->hit_dist;
    }
    if (pip->part_type == PART_TYPE_SPHERE) {
        part_ray_ball_uv(pip, hitp, spread, uvp);
        return;
    }
    KN_VSUB2(rel, hitp->hit_point, pip->part_V);
    KN_MAT3X3VEC(p, part->part_SoR, rel);
    h = KN_MAGNITUDE(pip->part_H);
    vc = part->part_v_conerad;
    hc = part->part_h_conerad;
    uvp->u = atan2(p[1], p[0]) / (2.0 * M_PI);
    if (uvp->u < 0.0)
        uvp->u += 1.0;
    uvp->v = (p[2] + vc / h) / (1.0 + vc / h + hc / h);
    if (part->part_swapped)
        uvp->v = 1.0 - uvp->v; /* v runs from the record's V */
    /* a zero-radius end has no spread of its own: take the other */
    rmin = hc > 0.0 ? fmin(vc, hc) : vc;
    uvp->du = uvp->dv = spread / (2.0 * M_PI) / rmin;
}

void rt_part_print(const struct soltab *stp)
{
    const struct part_specific *part = (const struct part_specific *)stp->st_specific;
    const struct rt_part_internal *pip = &part->part_int;

    /* fixed texts, to the end of the function */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "part_V", pip->part_V[0], pip->part_V[1],
            pip->part_V[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "part_H", pip->part_H[0], pip->part_H[1],
            pip->part_H[2]);
    ku_log("part_vrad=%g\n", pip->part_vrad);
    ku_log("part_hrad=%g\n", pip->part_hrad);
    switch (pip->part_type) {
    case PART_TYPE_SPHERE: ku_log("part_type = SPHERE\n"); return;
    case PART_TYPE_CYLINDER:
    case PART_TYPE_CONE:
        ku_log(pip->part_type == PART_TYPE_CONE ? "part_type = CONE\n" : "part_type = CYLINDER\n");
        kn_mat_print("part_SoR", part->part_SoR);
        kn_mat_print("part_invRoS", part->part_invRoS);
        return;
    default: ku_log("part_type = %d ???\n", pip->part_type);
    }
}

void rt_part_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "part_specific");
}
