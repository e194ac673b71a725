/*
 * tor_ray.cpp: the ray-tracing slots of the torus row: preparation, single
 * and vector shots (a quartic in the torus's unit space), normal,
 * principal curvature, surface parameters, print and free.
 *
 * Invariant: a tor_specific describes a torus with perpendicular unit
 * axes and 0 < r2 <= r1; SoR takes model directions into unit space,
 * where the shot solves its quartic from the point of the ray nearest the
 * centre, unless the ray keeps clear of the shell round the torus (then
 * the quartic has no root it would keep).  Every hit carries its
 * unit-space point in hit_vpriv.  The
 * per-ray slots only read the record, allocate nothing but segments from
 * the caller's resource and take no lock.
 */
#include "virer/primitives/tor_ray.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/tor.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

static const struct kn_tol tor_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* |A| and |B| may differ by less than this. */
#define TOR_RAY_RADII_TOL 0.001

/* Name of the solid's object for messages. */
static const char *tor_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* The instance's distance tolerance, or the default one. */
static double tor_ray_tol(const struct application *ap)
{
    if (ap && ap->a_rt_i)
        return ap->a_rt_i->rti_tol.dist;
    return tor_ray_default_tol.dist;
}

static int tor_ray_finite3(const fastf_t *v)
{
    return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]);
}

/* f strictly inside (-tol, tol); NaN is outside. */
static int tor_ray_small(double f, double tol)
{
    return f > -tol && f < tol;
}

/* v made unit, scaled first so that its squared length can neither
 * overflow nor underflow: RT_PRIM_OK, or RT_TOR_REFUSED for a zero v. */
static int tor_ray_make_unit(vect_t v)
{
    double m = fmax(fabs(v[0]), fmax(fabs(v[1]), fabs(v[2]))), inv;

    if (!(m > KN_NEAR_ZERO))
        return RT_TOR_REFUSED;
    inv = 1.0 / m;
    KN_VSCALE(v, v, inv);
    inv = 1.0 / KN_MAGNITUDE(v);
    KN_VSCALE(v, v, inv);
    return RT_PRIM_OK;
}

/* Checks the copy *t of the caller's record and makes its h, a, b unit
 * (the caller's stay as they are): RT_PRIM_OK, or RT_TOR_REFUSED after
 * its message. */
static int tor_ray_check(struct rt_tor_internal *t, const char *name, double tol)
{
    double f;

    if (!tor_ray_finite3(t->v) || !tor_ray_finite3(t->h) || !tor_ray_finite3(t->a) ||
        !tor_ray_finite3(t->b) || !isfinite(t->r_a) || !isfinite(t->r_b) || !isfinite(t->r_h)) {
        ku_log("tor(%s):  non-finite value in the record\n", name);
        return RT_TOR_REFUSED;
    }
    /* directions from the vectors themselves, so that a radius changed
     * through the field table does not skew the frame */
    if (tor_ray_make_unit(t->h) != RT_PRIM_OK || tor_ray_make_unit(t->a) != RT_PRIM_OK ||
        tor_ray_make_unit(t->b) != RT_PRIM_OK) {
        ku_log("tor(%s):  zero length A, B, or H vector\n", name);
        return RT_TOR_REFUSED;
    }
    if (!tor_ray_small(t->r_a - t->r_b, TOR_RAY_RADII_TOL)) {
        ku_log("tor(%s):  (|A|=%f) != (|B|=%f) \n", name, t->r_a, t->r_b); /* fixed text */
        return RT_TOR_REFUSED;
    }
    f = KN_VDOT(t->a, t->b);
    if (!tor_ray_small(f, tol)) {
        ku_log("tor(%s):  A not perpendicular to B, f=%f\n", name, f); /* fixed text */
        return RT_TOR_REFUSED;
    }
    f = KN_VDOT(t->h, t->b);
    if (!tor_ray_small(f, tol)) {
        ku_log("tor(%s):  B not perpendicular to H, f=%f\n", name, f); /* fixed text */
        return RT_TOR_REFUSED;
    }
    f = KN_VDOT(t->h, t->a);
    if (!tor_ray_small(f, tol)) {
        ku_log("tor(%s):  A not perpendicular to H, f=%f\n", name, f); /* fixed text */
        return RT_TOR_REFUSED;
    }
    if (t->r_h <= 0.0 || t->r_a < t->r_h) {
        ku_log("r1 = %f, r2 = %f\n", t->r_a, t->r_h);         /* fixed text */
        ku_log("tor(%s):  0 < r2 <= r1 is not true\n", name); /* fixed text */
        return RT_TOR_REFUSED;
    }
    return RT_PRIM_OK;
}

/* R, the rotation with rows a, b, h of the checked copy t, and its
 * inverse: RT_PRIM_OK, or RT_TOR_REFUSED when they do not span space (a
 * tolerance wide enough to pass skewed axes must not make that fatal). */
static int tor_ray_frame_of(mat_t R, mat_t invR, const struct rt_tor_internal *t, const char *name)
{
    int k;

    KN_MAT_IDN(R);
    for (k = 0; k < 3; k++) {
        R[k] = t->a[k];
        R[4 + k] = t->b[k];
        R[8 + k] = t->h[k];
    }
    if (!kn_mat_inverse(invR, R)) {
        ku_log("tor(%s):  A, B and H do not span space\n", name);
        return RT_TOR_REFUSED;
    }
    return RT_PRIM_OK;
}

int rt_tor_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &tor_ray_default_tol;
    struct rt_tor_internal t;
    struct rt_db_internal copy;
    struct tor_specific *tor;
    mat_t R, invR;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    RT_CK_TOR((const struct rt_tor_internal *)ip->idb_ptr);
    if (rtip)
        RT_CK_RTI(rtip);
    t = *(const struct rt_tor_internal *)ip->idb_ptr;
    if (tor_ray_check(&t, tor_ray_name(stp), tol->dist) != RT_PRIM_OK ||
        tor_ray_frame_of(R, invR, &t, tor_ray_name(stp)) != RT_PRIM_OK)
        return RT_TOR_REFUSED;

    tor = (struct tor_specific *)ku_calloc(1, sizeof(*tor), "tor_specific");
    tor->r1 = t.r_a;
    tor->r2 = t.r_h;
    tor->alpha = t.r_h / t.r_a;
    KN_VMOVE(tor->v, t.v);
    KN_VMOVE(tor->n, t.h);
    KN_MAT_COPY(tor->invR, invR);
    KN_MAT_COPY(tor->SoR, R);
    tor->SoR[15] = tor->r1;
    stp->st_specific = tor;

    KN_VMOVE(stp->st_center, t.v);
    stp->st_aradius = stp->st_bradius = tor->r1 + tor->r2;
    /* the box of the checked copy: unit h, whatever the caller's holds */
    copy = *ip;
    copy.idb_ptr = &t;
    return rt_tor_bbox(&copy, &stp->st_min, &stp->st_max, tol) == RT_PRIM_OK ? RT_PRIM_OK
                                                                             : RT_TOR_REFUSED;
}

/* The ray in unit space: unit direction dp, start pp, the distance
 * cor_proj from pp to the point c of the line nearest the centre. */
struct tor_ray_frame {
    vect_t dp;
    point_t pp;
    point_t c;
    double cor_proj;
};

/* The ray of rp in tor's unit space into *fr. */
static void tor_ray_frame_of_ray(struct tor_ray_frame *fr, const struct tor_specific *tor,
                                 const struct xray *rp)
{
    vect_t rel;

    KN_MAT4X3VEC(fr->dp, tor->SoR, rp->r_dir);
    kn_vec_unitize(fr->dp);
    KN_VSUB2(rel, rp->r_pt, tor->v);
    KN_MAT4X3VEC(fr->pp, tor->SoR, rel);
    fr->cor_proj = KN_VDOT(fr->pp, fr->dp);
    KN_VJOIN1(fr->c, fr->pp, -fr->cor_proj, fr->dp);
}

/* Clearance in unit space that a ray must keep from the torus for the
 * shell test below to pass it over.  The solver calls a root real when its
 * imaginary part is under tol; a line at distance d outside a tube of
 * radius alpha gives roots whose imaginary part is about sqrt(2 alpha d),
 * so below tol^2 / (2 alpha) it may still report a grazing hit.  The
 * clearance keeps well clear of that and of the solver's own rounding. */
static double tor_ray_clearance(const struct tor_specific *tor, double tol)
{
    return 1e-3 + 4.0 * tol * tol / tor->alpha;
}

/* 1 when the line of fr keeps at least m from every point of the torus:
 * it has no point within the shell |z| <= alpha + m, 1 - alpha - m <=
 * sqrt(x^2 + y^2) <= 1 + alpha + m holding every such point.  0 when it
 * might come nearer (the quartic decides). */
static int tor_ray_clears(const struct tor_ray_frame *fr, const struct tor_specific *tor, double m)
{
    const double *d = fr->dp, *c = fr->c;
    const double zlim = tor->alpha + m, outer = 1.0 + zlim, inner = 1.0 - zlim;
    double t0 = -INFINITY, t1 = INFINITY;

    /* the stretch of the line inside the slab */
    if (fabs(d[2]) > 1e-12) {
        double ta = (-zlim - c[2]) / d[2], tb = (zlim - c[2]) / d[2];
        t0 = fmin(ta, tb);
        t1 = fmax(ta, tb);
    } else if (!(fabs(c[2]) <= zlim)) {
        return 1;
    }
    /* squared distance from the axis along it: E + 2 K t + H t^2 */
    const double H = d[0] * d[0] + d[1] * d[1];
    const double K = d[0] * c[0] + d[1] * c[1];
    const double E = c[0] * c[0] + c[1] * c[1];
    double tm = H > 0.0 ? -K / H : 0.0;
    tm = fmin(fmax(tm, t0), t1);
    const double nearest = E + tm * (2.0 * K + H * tm);
    if (nearest > outer * outer)
        return 1;
    if (inner > 0.0 && isfinite(t0) && isfinite(t1)) {
        const double r0 = E + t0 * (2.0 * K + H * t0), r1 = E + t1 * (2.0 * K + H * t1);
        if (fmax(r0, r1) < inner * inner)
            return 1;
    }
    return 0;
}

/* The quartic in t, the distance along dp from c, into *q. */
static void tor_ray_quartic(kn_poly_t *q, const struct tor_ray_frame *fr,
                            const struct tor_specific *tor)
{
    const double *c = fr->c;
    double I, Hxy, K, L, W, E;

    I = KN_VDOT(fr->dp, fr->dp);
    Hxy = fr->dp[0] * fr->dp[0] + fr->dp[1] * fr->dp[1];
    K = fr->dp[0] * c[0] + fr->dp[1] * c[1];
    L = 2.0 * (fr->dp[2] * c[2]) + 2.0 * K;
    W = KN_VDOT(c, c) + 1.0 - tor->alpha * tor->alpha;
    E = c[0] * c[0] + c[1] * c[1];
    q->magic = KN_POLY_MAGIC;
    q->degree = 4;
    q->coef[0] = I * I;
    q->coef[1] = 2.0 * L * I;
    q->coef[2] = L * L + 2.0 * W * I - 4.0 * Hxy;
    q->coef[3] = 2.0 * W * L - 8.0 * K;
    q->coef[4] = W * W - 4.0 * E;
    q->coef[5] = q->coef[6] = 0.0;
}

/* Roots this far off the real axis are misses whatever polishing does:
 * the closed form puts them within about 1e-4 of their place even where
 * four roots crowd together, and they count as hits only under tol. */
#define TOR_RAY_IM_SKIP 1e-2

/* Root messages of the shots: only the single shot reports reductions. */
#define TOR_RAY_REPORT_REDUCED 1
#define TOR_RAY_QUIET_REDUCED  0

/* The real roots of the ray through tor, as unit-space distances from pp,
 * in descending order into k: 0, 2 or 4 of them. */
static int tor_ray_roots(double k[4], struct tor_ray_frame *fr, const struct tor_specific *tor,
                         const struct xray *rp, double tol, const char *name, int report)
{
    kn_poly_t q;
    kn_complex_t roots[4];
    int n, i, j, kept = 0;

    tor_ray_frame_of_ray(fr, tor, rp);
    if (tor_ray_clears(fr, tor, tor_ray_clearance(tor, tol)))
        return 0;
    tor_ray_quartic(&q, fr, tor);
    n = rt_poly_roots_near_real(&q, roots, name, TOR_RAY_IM_SKIP + 8.0 * tol);
    if (n != 4) {
        if (n > 0) {
            ku_log("tor:  rt_poly_roots() 4!=%d\n", n); /* fixed text */
            kn_print_roots(name, roots, n);
        }
        return 0;
    }
    for (i = 0; i < 4; i++)
        if (tor_ray_small(roots[i].im, tol))
            k[kept++] = roots[i].re - fr->cor_proj;
    if (kept == 1 || kept == 3) {
        if (report == TOR_RAY_REPORT_REDUCED) {
            ku_log("rt_tor_shot: reduced 4 to %d roots\n", kept); /* fixed text */
            kn_print_roots(name, roots, 4);
        }
        return 0;
    }
    for (i = 0; i + 1 < kept; i++)
        for (j = 0; j + 1 < kept - i; j++)
            if (k[j] < k[j + 1]) {
                double s = k[j];
                k[j] = k[j + 1];
                k[j + 1] = s;
            }
    return kept;
}

/* One hit at unit-space distance kk: model distance and hit_vpriv. */
static void tor_ray_hit(struct hit *hitp, const struct tor_ray_frame *fr,
                        const struct tor_specific *tor, double kk, int surfno)
{
    hitp->hit_magic = RT_HIT_MAGIC;
    hitp->hit_dist = kk * tor->r1;
    hitp->hit_surfno = surfno;
    KN_VJOIN1(hitp->hit_vpriv, fr->pp, kk, fr->dp);
}

/* Segment segp through stp entering at unit-space distance kin and leaving
 * at kout, both hits on surface surfno. */
static void tor_ray_fill(struct seg *segp, struct soltab *stp, const struct tor_ray_frame *fr,
                         const struct tor_specific *tor, double kin, double kout, int surfno)
{
    tor_ray_hit(&segp->seg_in, fr, tor, kin, surfno);
    tor_ray_hit(&segp->seg_out, fr, tor, kout, surfno);
    segp->seg_stp = stp;
}

int rt_tor_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct tor_specific *tor = (const struct tor_specific *)stp->st_specific;
    struct resource *resp = ap ? ap->a_resource : NULL;
    struct tor_ray_frame fr;
    struct seg *segp;
    double k[4];
    int n;

    KU_ASSERT(seghead != NULL);
    n = tor_ray_roots(k, &fr, tor, rp, tor_ray_tol(ap), tor_ray_name(stp), TOR_RAY_REPORT_REDUCED);
    if (n == 0)
        return 0;
    /* the nearest piece first, so that the list runs along the ray; a
     * lone pair is surface 0, of two the far one keeps 0 and the near 1 */
    if (n == 4) {
        segp = rt_seg_take(resp);
        tor_ray_fill(segp, stp, &fr, tor, k[3], k[2], 1);
        ku_list_insert(&seghead->l, &segp->l);
    }
    segp = rt_seg_take(resp);
    tor_ray_fill(segp, stp, &fr, tor, k[1], k[0], 0);
    ku_list_insert(&seghead->l, &segp->l);
    return n;
}

void rt_tor_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    double tol = tor_ray_tol(ap);
    int i;

    for (i = 0; i < n; i++) {
        const struct tor_specific *tor;
        struct tor_ray_frame fr;
        double k[4];
        int got;

        if (!stp[i])
            continue;
        tor = (const struct tor_specific *)stp[i]->st_specific;
        got = tor_ray_roots(k, &fr, tor, rp[i], tol, tor_ray_name(stp[i]), TOR_RAY_QUIET_REDUCED);
        if (got == 0)
            segp[i].seg_stp = NULL;
        else if (got == 2)
            tor_ray_fill(&segp[i], stp[i], &fr, tor, k[1], k[0], 0);
        else
            tor_ray_fill(&segp[i], stp[i], &fr, tor, k[3], k[2], 1);
    }
}

void rt_tor_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct tor_specific *tor = (const struct tor_specific *)stp->st_specific;
    const fastf_t *p = hitp->hit_vpriv;
    double w;
    vect_t n;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    w = KN_VDOT(p, p) + 1.0 - tor->alpha * tor->alpha;
    KN_VSET(n, p[0] * (w - 2.0), p[1] * (w - 2.0), p[2] * w);
    kn_vec_unitize(n);
    KN_MAT3X3VEC(hitp->hit_normal, tor->invR, n);
}

void rt_tor_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct tor_specific *tor = (const struct tor_specific *)stp->st_specific;
    vect_t w, q, t;
    double h;

    KN_VSUB2(w, hitp->hit_point, tor->v);
    KN_VJOIN1(q, w, -KN_VDOT(w, tor->n), tor->n);
    h = KN_MAGNITUDE(q);
    cvp->c2 = -1.0 / tor->r2;
    if (h < KN_UNIT_LEN_MIN * tor->r1) {
        /* the centre of a horn torus: every direction is the tube's */
        kn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2;
        return;
    }
    cvp->c1 = (tor->r1 - h) / (h * tor->r2);
    /* the curvature c1 belongs to the circle round the axis */
    KN_VCROSS(t, tor->n, q);
    KN_VSCALE(cvp->pdir, t, 1.0 / KN_MAGNITUDE(t));
}

void rt_tor_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct tor_specific *tor = (const struct tor_specific *)stp->st_specific;
    vect_t rel, pp, e, g;

    if (!hitp || !uvp)
        return;
    KN_VSUB2(rel, hitp->hit_point, tor->v);
    KN_MAT4X3VEC(pp, tor->SoR, rel);
    uvp->u = atan2(pp[1], pp[0]) / KN_TWO_PI + 0.5;
    KN_VSET(e, pp[0], pp[1], 0.0);
    kn_vec_unitize(e);
    KN_VSUB2(g, pp, e);
    kn_vec_unitize(g);
    uvp->v = atan2(g[2], KN_VDOT(e, g)) / KN_TWO_PI + 0.5;
}

void rt_tor_print(const struct soltab *stp)
{
    const struct tor_specific *tor = (const struct tor_specific *)stp->st_specific;

    ku_log("r2/r1 (alpha) = %f\n", tor->alpha); /* fixed text */
    ku_log("r1 = %f\n", tor->r1);               /* fixed text */
    ku_log("r2 = %f\n", tor->r2);               /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", tor->v[0], tor->v[1], tor->v[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "N", tor->n[0], tor->n[1], tor->n[2]);
    kn_mat_print("S o R", tor->SoR);
    kn_mat_print("invR", tor->invR);
}

void rt_tor_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "tor_specific");
}
