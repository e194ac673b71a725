/*
 * hyp_ray.cpp: the hyperboloid of one sheet's prepared record and ray
 * slots: preparation, shot, normal, curvature, surface parameters, print
 * and free.
 *
 * Invariant: every ray is traced in the solid's local frame (origin the
 * neck's centre, axes a_unit, b_unit, h_unit).  A shot keeps its at most
 * four candidate hits on its own stack; two make one segment, four (two
 * on the side, two on the caps) make two, any other count is a miss.
 */
#include "virer/primitives/hyp_ray.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/hyp.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

enum { HYP_X = 0, HYP_Y = 1, HYP_Z = 2 };

/* Quadratic coefficients within this count as zero. */
#define HYP_RAY_FLAT 1e-10
#define HYP_MAX_HITS 4

void hyp_internal_to_specific(struct hyp_specific *sp, const struct rt_hyp_internal *hyp)
{
    double amag = KN_MAGNITUDE(hyp->A), hmag = KN_MAGNITUDE(hyp->H);

    KN_VSCALE(sp->half_h, hyp->H, 0.5);
    KN_VADD2(sp->centre, hyp->V, sp->half_h);
    KN_VMOVE(sp->a_dir, hyp->A);
    kn_vec_unitize(sp->a_dir);
    sp->r1 = amag * hyp->bnr;
    sp->r2 = hyp->b * hyp->bnr;
    sp->c = sqrt(4.0 * amag * amag / (hmag * hmag) * (1.0 - hyp->bnr * hyp->bnr));
    KN_VMOVE(sp->h_unit, sp->half_h);
    kn_vec_unitize(sp->h_unit);
    KN_VMOVE(sp->a_unit, sp->a_dir);
    kn_vec_unitize(sp->a_unit);
    KN_VCROSS(sp->b_unit, sp->half_h, sp->a_dir);
    kn_vec_unitize(sp->b_unit);
    sp->h_mag = KN_MAGNITUDE(sp->half_h);
    sp->kx = 1.0 / (sp->r1 * sp->r1);
    sp->ky = 1.0 / (sp->r2 * sp->r2);
    sp->kz = sp->c * sp->c / (sp->r1 * sp->r1);
    sp->cap_limit = sp->h_mag * sp->h_mag * sp->kz + 1.0;
}

void hyp_to_local(const struct hyp_specific *sp, const fastf_t *p, vect_t q)
{
    vect_t d;

    KN_VSUB2(d, p, sp->centre);
    KN_VSET(q, KN_VDOT(d, sp->a_unit), KN_VDOT(d, sp->b_unit), KN_VDOT(d, sp->h_unit));
}

void hyp_side_normal(const struct hyp_specific *sp, const fastf_t *q, vect_t n)
{
    KN_VCOMB2(n, sp->kx * q[HYP_X], sp->a_unit, sp->ky * q[HYP_Y], sp->b_unit);
    KN_VJOIN1(n, n, -sp->kz * q[HYP_Z], sp->h_unit);
    kn_vec_unitize(n);
}

int rt_hyp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_hyp_internal *hyp;
    struct hyp_specific *sp;
    int why;

    RT_CK_DB_INTERNAL(ip);
    hyp = (const struct rt_hyp_internal *)ip->idb_ptr;
    RT_CK_HYP(hyp);
    if (rtip)
        RT_CK_RTI(rtip);
    why = rt_hyp_check(hyp);
    if (why != RT_HYP_OK) {
        rt_hyp_log_refusal("rt_hyp_prep", why);
        return RT_HYP_PREP_REFUSED;
    }
    stp->st_id = ID_HYP;
    stp->st_functab = &OBJ[ID_HYP];
    sp = (struct hyp_specific *)ku_calloc(1, sizeof(*sp), "hyp_specific");
    stp->st_specific = sp;
    hyp_internal_to_specific(sp, hyp);
    KN_VMOVE(stp->st_center, sp->centre);
    {
        /* the end ellipses' larger semi-axis: b may exceed |A| */
        double wide = fmax(KN_MAGNITUDE(hyp->A), hyp->b);
        stp->st_aradius = stp->st_bradius = sqrt(sp->h_mag * sp->h_mag + wide * wide);
    }
    if (rt_hyp_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return RT_HYP_PREP_REFUSED;
    return 0;
}

/* A candidate hit: distance, surface and local point. */
struct hyp_hit {
    double dist;
    int surf;
    vect_t q;
};

struct hyp_hits {
    struct hyp_hit h[HYP_MAX_HITS];
    int n;
};

static void hyp_keep(struct hyp_hits *hits, double t, int surf, const vect_t p, const vect_t d)
{
    struct hyp_hit *h = &hits->h[hits->n++];

    h->dist = t;
    h->surf = surf;
    KN_VJOIN1(h->q, p, t, d);
}

/* A side root is a hit between the cap planes (inclusive). */
static void hyp_side_root(struct hyp_hits *hits, const struct hyp_specific *sp, double t,
                          const vect_t p, const vect_t d)
{
    double z = p[HYP_Z] + t * d[HYP_Z];

    if (z >= -sp->h_mag && z <= sp->h_mag)
        hyp_keep(hits, t, RT_HYP_SIDE, p, d);
}

static void hyp_side(struct hyp_hits *hits, const struct hyp_specific *sp, const vect_t p,
                     const vect_t d)
{
    double qa =
        sp->kx * d[HYP_X] * d[HYP_X] + sp->ky * d[HYP_Y] * d[HYP_Y] - sp->kz * d[HYP_Z] * d[HYP_Z];
    double qb = 2.0 * (sp->kx * p[HYP_X] * d[HYP_X] + sp->ky * p[HYP_Y] * d[HYP_Y] -
                       sp->kz * p[HYP_Z] * d[HYP_Z]);
    double qc = sp->kx * p[HYP_X] * p[HYP_X] + sp->ky * p[HYP_Y] * p[HYP_Y] -
                sp->kz * p[HYP_Z] * p[HYP_Z] - 1.0;

    if (qa > -HYP_RAY_FLAT && qa < HYP_RAY_FLAT) {
        /* along an asymptote's direction: one crossing at most */
        if (qb > -HYP_RAY_FLAT && qb < HYP_RAY_FLAT)
            return;
        hyp_side_root(hits, sp, -qc / qb, p, d);
        return;
    }
    double disc = qb * qb - 4.0 * qa * qc;
    if (!(disc > 0.0))
        return; /* a grazing ray misses the side */
    disc = sqrt(disc);
    hyp_side_root(hits, sp, (disc - qb) / (2.0 * qa), p, d);
    hyp_side_root(hits, sp, (-qb - disc) / (2.0 * qa), p, d);
}

static void hyp_caps(struct hyp_hits *hits, const struct hyp_specific *sp, const vect_t p,
                     const vect_t d)
{
    const double zs[2] = { sp->h_mag, -sp->h_mag };
    const int surf[2] = { RT_HYP_TOP, RT_HYP_FLOOR };

    if (d[HYP_Z] == 0.0)
        return; /* parallel to the caps */
    for (int i = 0; i < 2; i++) {
        double t = (zs[i] - p[HYP_Z]) / d[HYP_Z];
        double x = p[HYP_X] + t * d[HYP_X], y = p[HYP_Y] + t * d[HYP_Y];
        if (sp->kx * x * x + sp->ky * y * y < sp->cap_limit)
            hyp_keep(hits, t, surf[i], p, d);
    }
}

/* One segment of stp from in to out, appended to seghead. */
static void hyp_segment(struct seg *seghead, struct soltab *stp, struct application *ap,
                        const struct hyp_hit *in, const struct hyp_hit *out)
{
    struct seg *segp = rt_seg_take(ap->a_resource);

    rt_seg_append(seghead, segp, stp, in->dist, out->dist);
    segp->seg_in.hit_surfno = in->surf;
    KN_VMOVE(segp->seg_in.hit_vpriv, in->q);
    segp->seg_out.hit_surfno = out->surf;
    KN_VMOVE(segp->seg_out.hit_vpriv, out->q);
}

/* a and b swapped so that a is the nearer. */
static void hyp_order(struct hyp_hit *a, struct hyp_hit *b)
{
    if (b->dist < a->dist) {
        struct hyp_hit t = *a;
        *a = *b;
        *b = t;
    }
}

int rt_hyp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct hyp_specific *sp = (const struct hyp_specific *)stp->st_specific;
    struct hyp_hits hits;
    vect_t p, d;

    hits.n = 0;
    hyp_to_local(sp, rp->r_pt, p);
    KN_VSET(d, KN_VDOT(rp->r_dir, sp->a_unit), KN_VDOT(rp->r_dir, sp->b_unit),
            KN_VDOT(rp->r_dir, sp->h_unit));
    hyp_side(&hits, sp, p, d);
    hyp_caps(&hits, sp, p, d);
    if (hits.n == 2) {
        hyp_order(&hits.h[0], &hits.h[1]);
        hyp_segment(seghead, stp, ap, &hits.h[0], &hits.h[1]);
        return 2;
    }
    if (hits.n != 4)
        return 0; /* an odd count: the ray only touched the solid */
    /* side hits first, then the caps' */
    hyp_order(&hits.h[0], &hits.h[1]);
    hyp_order(&hits.h[2], &hits.h[3]);
    if (!(hits.h[2].dist <= hits.h[0].dist && hits.h[0].dist <= hits.h[1].dist &&
          hits.h[1].dist <= hits.h[3].dist))
        ku_log("sorting error\n"); /* fixed text */
    hyp_segment(seghead, stp, ap, &hits.h[2], &hits.h[0]);
    hyp_segment(seghead, stp, ap, &hits.h[1], &hits.h[3]);
    return 4;
}

void rt_hyp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct hyp_specific *sp = (const struct hyp_specific *)stp->st_specific;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
    case RT_HYP_SIDE: hyp_side_normal(sp, hitp->hit_vpriv, hitp->hit_normal); break;
    case RT_HYP_TOP: KN_VMOVE(hitp->hit_normal, sp->h_unit); break;
    case RT_HYP_FLOOR: KN_VREVERSE(hitp->hit_normal, sp->h_unit); break;
    default: ku_log("rt_hyp_norm: surfno=%d bad\n", hitp->hit_surfno); break; /* fixed text */
    }
}

/* s^T diag(kx, ky, -kz) t for model vectors s, t taken into the frame. */
static double hyp_form(const struct hyp_specific *sp, const vect_t s, const vect_t t)
{
    return sp->kx * KN_VDOT(s, sp->a_unit) * KN_VDOT(t, sp->a_unit) +
           sp->ky * KN_VDOT(s, sp->b_unit) * KN_VDOT(t, sp->b_unit) -
           sp->kz * KN_VDOT(s, sp->h_unit) * KN_VDOT(t, sp->h_unit);
}

/*
 * The side's shape operator in a tangent basis u, v: the quadric's
 * second form over the length of its gradient, negated so that a surface
 * bending away from its outward normal (round the neck) has negative
 * curvature; its eigenvectors are the principal directions.
 */
static void hyp_side_curve(struct hit_curvature *cvp, const struct hyp_specific *sp,
                           const fastf_t *q)
{
    vect_t g, n, u, v, e1, e2;
    double s;

    KN_VSET(g, sp->kx * q[HYP_X], sp->ky * q[HYP_Y], -sp->kz * q[HYP_Z]);
    s = -1.0 / KN_MAGNITUDE(g);
    hyp_side_normal(sp, q, n);
    kn_vec_ortho(u, n);
    KN_VCROSS(v, n, u);
    kn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, s * hyp_form(sp, u, u), s * hyp_form(sp, u, v),
                s * hyp_form(sp, v, v));
    KN_VCOMB2(cvp->pdir, e1[0], u, e1[1], v);
    kn_vec_unitize(cvp->pdir);
}

void rt_hyp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct hyp_specific *sp = (const struct hyp_specific *)stp->st_specific;

    switch (hitp->hit_surfno) {
    case RT_HYP_SIDE: hyp_side_curve(cvp, sp, hitp->hit_vpriv); break;
    case RT_HYP_TOP:
    case RT_HYP_FLOOR:
        cvp->c1 = cvp->c2 = 0.0;
        kn_vec_ortho(cvp->pdir, sp->h_unit);
        break;
    default: break;
    }
}

static double hyp_clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

void rt_hyp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct hyp_specific *sp = (const struct hyp_specific *)stp->st_specific;
    const fastf_t *q = hitp->hit_vpriv;
    double u, v = 0.0, rim;

    if (ap)
        RT_CK_APPLICATION(ap);
    u = (kn_atan2(-q[HYP_X] * sp->r2, sp->r1 * q[HYP_Y]) + M_PI) / (2.0 * M_PI);
    /* the caps' v: the section's radius ratio, 1 on the rim */
    rim = sqrt((sp->kx * q[HYP_X] * q[HYP_X] + sp->ky * q[HYP_Y] * q[HYP_Y]) /
               (sp->kz * q[HYP_Z] * q[HYP_Z] + 1.0));
    switch (hitp->hit_surfno) {
    case RT_HYP_SIDE: v = (sp->h_mag + q[HYP_Z]) / (2.0 * sp->h_mag); break;
    case RT_HYP_TOP: v = 1.0 - rim; break;
    case RT_HYP_FLOOR: v = rim; break;
    default: break;
    }
    uvp->u = hyp_clamp01(u);
    uvp->v = hyp_clamp01(v);
    uvp->du = uvp->dv = 0.0;
}

void rt_hyp_print(const struct soltab *stp)
{
    const struct hyp_specific *sp = (const struct hyp_specific *)stp->st_specific;
    const struct {
        const char *label;
        const fastf_t *v;
    } rows[4] = { { "V", sp->centre },
                  { "Hunit", sp->h_unit },
                  { "Aunit", sp->a_unit },
                  { "Bunit", sp->b_unit } };

    for (int i = 0; i < 4; i++) /* fixed text */
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", rows[i].label, rows[i].v[0], rows[i].v[1],
                rows[i].v[2]);
    fprintf(stderr, "h = %g\n", sp->h_mag); /* fixed text */
}

void rt_hyp_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "hyp_specific");
}
