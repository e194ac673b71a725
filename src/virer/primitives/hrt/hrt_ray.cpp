/*
 * hrt_ray.cpp: preparation, ray intersection, normals, print and release
 * of the heart, and the box of its stored form.
 *
 * Invariant: the shot takes the sextic's roots only as candidates: each
 * stretch between candidates is judged by the sign of F evaluated
 * directly, and each sign change is refined by bisection of F, so the
 * triple roots at the bottom point and the dimple (which a root finder
 * returns as clusters, real or complex by rounding) give neither slivers
 * nor gaps.  The prepared record is only read after preparation.
 */
#include "virer/primitives/hrt.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The unit-frame box that holds the solid (its surface reaches about
 * +-1.1390, +-0.7193, -1 and 1.2367), and the radius of the sphere about
 * V that holds it, in units of the longest axis. */
static const double hrt_box_lo[3] = { -1.15, -0.73, -1.01 };
static const double hrt_box_hi[3] = { 1.15, 0.73, 1.25 };
#define HRT_RADIUS 1.425

/* At most six roots and the two box ends bound the stretches. */
#define HRT_MAX_CANDIDATES 8
#define HRT_MAX_CROSSINGS  8
/* Stretches sampled anew when the root finder gave fewer than six roots. */
#define HRT_FALLBACK_SAMPLES 64
#define HRT_BISECTIONS       64

struct hrt_specific {
    point_t v;
    mat_t SoR;               /* model to unit frame (directions; subtract V first) */
    mat_t invRSSR;           /* read only by the print slot */
    vect_t zunit;            /* the normal where the gradient vanishes, up to sign */
    double dist;             /* crossings closer than this are one */
    std::atomic<int> warned; /* the short-root-count message is logged once */
};

static const struct kn_tol hrt_default_tol = KN_TOL_INIT_DEFAULT;

long double rt_hrt_f(long double x, long double y, long double z)
{
    long double e = x * x + 2.0L * y * y + z * z - 1.0L;

    return e * e * e - (x * x + 2.0L * y * y / 20.0L) * z * z * z;
}

static const char *hrt_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* The unit-frame box of hip carried into the model, into min and max. */
static void hrt_box(const struct rt_hrt_internal *hip, fastf_t *min, fastf_t *max)
{
    int c;

    KN_VSETALL(min, INFINITY);
    KN_VSETALL(max, -INFINITY);
    for (c = 0; c < 8; c++) {
        point_t p;
        double x = (c & 1) ? hrt_box_hi[0] : hrt_box_lo[0];
        double y = (c & 2) ? hrt_box_hi[1] : hrt_box_lo[1];
        double z = (c & 4) ? hrt_box_hi[2] : hrt_box_lo[2];
        KN_VJOIN2(p, hip->v, x, hip->xdir, y, hip->ydir);
        KN_VJOIN1(p, p, z, hip->zdir);
        KN_VMINMAX(min, max, p);
    }
}

int rt_hrt_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_hrt_internal *hip;

    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    RT_CK_HRT(hip);
    hrt_box(hip, *min, *max);
    return RT_PRIM_OK;
}

int rt_hrt_check(const struct rt_hrt_internal *hip, const char *name, const struct kn_tol *tol,
                 vect_t xu, vect_t yu, vect_t zu)
{
    double mx = KN_MAGSQ(hip->xdir), my = KN_MAGSQ(hip->ydir), mz = KN_MAGSQ(hip->zdir);
    const struct {
        const fastf_t *a, *b;
        const char *fmt;
    } perp[3] = {
        { xu, yu, "rt_hrt_prep(): hrt(%s) X not perpendicular to Y, f=%f\n" },
        { xu, zu, "rt_hrt_prep(): hrt(%s) X not perpendicular to Z, f=%f\n" },
        { yu, zu, "rt_hrt_prep(): hrt(%s) Z not perpendicular to Y, f=%f\n" },
    };
    int i;

    /* non-finite values from a file are refused with the axes' message */
    if (!(tol->dist_sq <= mx && tol->dist_sq <= my && tol->dist_sq <= mz) || !isfinite(mx) ||
        !isfinite(my) || !isfinite(mz) || !isfinite(KN_MAGSQ(hip->v))) {
        ku_log("rt_hrt_prep(): hrt(%s) near-zero length X(%g), Y(%g), or Z(%g) vector\n", name, mx,
               my, mz);
        return RT_HRT_PREP_REFUSED;
    }
    if (!(hip->d >= tol->dist) || !isfinite(hip->d)) {
        ku_log("rt_hrt_prep(): hrt(%s) near-zero length <d> distance to cusps (%g) causes "
               "problems\n",
               name, hip->d);
        return RT_HRT_PREP_REFUSED;
    }
    if (hip->d > 10000.0)
        ku_log("rt_hrt_prep(): hrt(%s) very large <d> distance to cusps (%g) causes problems\n",
               name, hip->d);
    KN_VSCALE(xu, hip->xdir, 1.0 / sqrt(mx));
    KN_VSCALE(yu, hip->ydir, 1.0 / sqrt(my));
    KN_VSCALE(zu, hip->zdir, 1.0 / sqrt(mz));
    for (i = 0; i < 3; i++) {
        double f = KN_VDOT(perp[i].a, perp[i].b);
        if (!(-tol->dist < f && f < tol->dist)) {
            ku_log(perp[i].fmt, name, f);
            return RT_HRT_PREP_REFUSED;
        }
    }
    return RT_PRIM_OK;
}

/* SoR and invRSSR of hs from the axes of hip and their unit vectors. */
static void hrt_frames(struct hrt_specific *hs, const struct rt_hrt_internal *hip, const vect_t xu,
                       const vect_t yu, const vect_t zu)
{
    const fastf_t *axes[3] = { hip->xdir, hip->ydir, hip->zdir };
    const fastf_t *units[3] = { xu, yu, zu };
    const double rscale[3] = { 0.8, 0.8, 1.0 };
    mat_t R, S, SR, Rt;
    int i, k;

    memcpy(hs->SoR, kn_mat_identity, sizeof(mat_t));
    memcpy(R, kn_mat_identity, sizeof(mat_t));
    memcpy(S, kn_mat_identity, sizeof(mat_t));
    for (i = 0; i < 3; i++) {
        double m2 = KN_MAGSQ(axes[i]);
        for (k = 0; k < 3; k++) {
            hs->SoR[4 * i + k] = axes[i][k] / m2;
            R[4 * i + k] = rscale[i] * units[i][k];
        }
        S[5 * i] = 1.0 / m2;
    }
    kn_mat_mul(SR, S, R);
    kn_mat_transpose(Rt, R);
    kn_mat_mul(hs->invRSSR, Rt, SR);
}

int rt_hrt_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &hrt_default_tol;
    const struct rt_hrt_internal *hip;
    struct hrt_specific *hs;
    vect_t xu, yu, zu;
    double longest;

    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    RT_CK_HRT(hip);
    if (rt_hrt_check(hip, hrt_name(stp), tol, xu, yu, zu) != RT_PRIM_OK)
        return RT_HRT_PREP_REFUSED;
    hs = (struct hrt_specific *)ku_calloc(1, sizeof(*hs), "hrt_specific");
    new (&hs->warned) std::atomic<int>(0);
    KN_VMOVE(hs->v, hip->v);
    hrt_frames(hs, hip, xu, yu, zu);
    KN_VMOVE(hs->zunit, zu);
    hs->dist = tol->dist;
    stp->st_specific = hs;
    KN_VMOVE(stp->st_center, hip->v);
    longest = fmax(KN_MAGNITUDE(hip->xdir), fmax(KN_MAGNITUDE(hip->ydir), KN_MAGNITUDE(hip->zdir)));
    stp->st_aradius = stp->st_bradius = HRT_RADIUS * longest;
    hrt_box(hip, stp->st_min, stp->st_max);
    return RT_PRIM_OK;
}

/* The ray in the unit frame: P + t D, t the model distance. */
static void hrt_unit_ray(const struct hrt_specific *hs, const struct xray *rp, point_t P, vect_t D)
{
    vect_t rel;

    KN_VSUB2(rel, rp->r_pt, hs->v);
    KN_MAT4X3VEC(P, hs->SoR, rel);
    KN_MAT4X3VEC(D, hs->SoR, rp->r_dir);
}

/* [*t0, *t1] of P + t D inside the unit-frame box: 1, or 0 for a miss. */
static int hrt_clip(const point_t P, const vect_t D, double *t0, double *t1)
{
    int k;

    *t0 = -INFINITY;
    *t1 = INFINITY;
    for (k = 0; k < 3; k++) {
        /* slightly wider than the box, so that its faces are never hit */
        double lo = hrt_box_lo[k] - 0.01, hi = hrt_box_hi[k] + 0.01;
        if (fabs(D[k]) < 1e-300) {
            if (P[k] < lo || P[k] > hi)
                return 0;
            continue;
        }
        double a = (lo - P[k]) / D[k], b = (hi - P[k]) / D[k];
        if (a > b) {
            double t = a;
            a = b;
            b = t;
        }
        *t0 = fmax(*t0, a);
        *t1 = fmin(*t1, b);
    }
    return *t0 < *t1;
}

/* The sextic F(P + t D), highest power first. */
static void hrt_sextic(kn_poly_t *s, const point_t P, const vect_t D)
{
    double e2 = D[0] * D[0] + 2 * D[1] * D[1] + D[2] * D[2];
    double e1 = 2 * P[0] * D[0] + 4 * P[1] * D[1] + 2 * P[2] * D[2];
    double e0 = P[0] * P[0] + 2 * P[1] * P[1] + P[2] * P[2] - 1;
    double b2 = D[0] * D[0] + 2 * D[1] * D[1] / 20;
    double b1 = 2 * P[0] * D[0] + 4 * P[1] * D[1] / 20;
    double b0 = P[0] * P[0] + 2 * P[1] * P[1] / 20;
    double c3 = D[2] * D[2] * D[2], c2 = 3 * D[2] * D[2] * P[2], c1 = 3 * D[2] * P[2] * P[2];
    double c0 = P[2] * P[2] * P[2];

    s->magic = KN_POLY_MAGIC;
    s->degree = 6;
    s->coef[0] = e2 * e2 * e2;
    s->coef[1] = 3 * e2 * e2 * e1 - b2 * c3;
    s->coef[2] = 3 * (e1 * e1 * e2 + e2 * e2 * e0) - (b2 * c2 + b1 * c3);
    s->coef[3] = 6 * e0 * e1 * e2 + e1 * e1 * e1 - (b2 * c1 + b1 * c2 + b0 * c3);
    s->coef[4] = 3 * (e0 * e0 * e2 + e1 * e1 * e0) - (b2 * c0 + b1 * c1 + b0 * c2);
    s->coef[5] = 3 * e1 * e0 * e0 - (b1 * c0 + b0 * c1);
    s->coef[6] = e0 * e0 * e0 - b0 * c0;
}

static long double hrt_f_at(const point_t P, const vect_t D, long double t)
{
    return rt_hrt_f(P[0] + t * D[0], P[1] + t * D[1], P[2] + t * D[2]);
}

/* The distance in [a, b] where the sign of F changes, F(a) < 0 == in_a. */
static double hrt_refine(const point_t P, const vect_t D, double a, double b, int in_a)
{
    long double lo = a, hi = b;
    int i;

    for (i = 0; i < HRT_BISECTIONS && hi - lo > 4e-16L * (fabsl(lo) + fabsl(hi)); i++) {
        long double mid = 0.5L * (lo + hi);
        if ((hrt_f_at(P, D, mid) < 0) == in_a)
            lo = mid;
        else
            hi = mid;
    }
    return (double)(0.5L * (lo + hi));
}

/* The sign change of F between a and b (F(a) < 0 == in_a) next to the
 * candidate c between them: first within a narrow bracket about c, where
 * a good candidate puts it, so the bisection takes few steps; else over
 * all of [a, b]. */
static double hrt_refine_near(const point_t P, const vect_t D, double a, double c, double b,
                              int in_a)
{
    double eps = 1e-7 * (1.0 + fabs(c));
    double lo = fmax(a, c - eps), hi = fmin(b, c + eps);

    if (lo < hi && (hrt_f_at(P, D, lo) < 0) == in_a && (hrt_f_at(P, D, hi) < 0) != in_a)
        return hrt_refine(P, D, lo, hi, in_a);
    return hrt_refine(P, D, a, b, in_a);
}

static int hrt_cmp_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;

    return (x > y) - (x < y);
}

/* The candidate distances in (t0, t1): the real parts of the sextic's
 * roots, or an even spread when the root finder gave fewer than six;
 * sorted, with t0 and t1 at the ends.  Their count. */
static int hrt_candidates(double *c, const point_t P, const vect_t D, double t0, double t1,
                          struct hrt_specific *hs, const char *name)
{
    kn_poly_t s;
    kn_complex_t roots[6];
    int n, i, nc = 0;

    hrt_sextic(&s, P, D);
    n = rt_poly_roots(&s, roots, name);
    c[nc++] = t0;
    if (n == 6) {
        for (i = 0; i < n; i++)
            if (roots[i].re > t0 && roots[i].re < t1)
                c[nc++] = roots[i].re;
        qsort(c, (size_t)nc, sizeof(double), hrt_cmp_double);
        c[nc++] = t1;
        return nc;
    }
    if (n > 0 && !hs->warned.exchange(1))
        ku_log("hrt:  rt_poly_roots() 6!=%d\n", n);
    return -1;
}

/* Crossings of F along P + t D within [t0, t1] into x (alternately in and
 * out, the first an entry), crossings closer than dist merged: their
 * count. */
static int hrt_crossings(double *x, const point_t P, const vect_t D, double t0, double t1,
                         struct hrt_specific *hs, const char *name)
{
    double c[HRT_FALLBACK_SAMPLES + 2];
    int nc = hrt_candidates(c, P, D, t0, t1, hs, name);
    int i, nx = 0, prev_in = 0;
    double prev_mid = t0;

    if (nc < 0) {
        nc = HRT_FALLBACK_SAMPLES + 1;
        for (i = 0; i < nc; i++)
            c[i] = t0 + (t1 - t0) * i / (nc - 1);
    }
    for (i = 0; i + 1 < nc; i++) {
        double mid = 0.5 * (c[i] + c[i + 1]);
        int in;
        if (!(c[i + 1] > c[i]))
            continue;
        in = hrt_f_at(P, D, mid) < 0;
        if (in != prev_in) {
            double t = hrt_refine_near(P, D, prev_mid, c[i], mid, prev_in);
            /* a crossing this close to the previous one undoes it */
            if (nx > 0 && t - x[nx - 1] < hs->dist)
                nx--;
            else if (nx < HRT_MAX_CROSSINGS)
                x[nx++] = t;
            prev_in = in;
        }
        prev_mid = mid;
    }
    /* the box holds the solid, so a last entry without its exit is noise */
    return nx & ~1;
}

int rt_hrt_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    struct hrt_specific *hs = (struct hrt_specific *)stp->st_specific;
    point_t P;
    vect_t D;
    double t0, t1, x[HRT_MAX_CROSSINGS];
    int nx, i;

    hrt_unit_ray(hs, rp, P, D);
    if (!hrt_clip(P, D, &t0, &t1))
        return 0;
    nx = hrt_crossings(x, P, D, t0, t1, hs, hrt_name(stp));
    KU_ASSERT(seghead != NULL);
    /* the farthest segment first */
    for (i = nx - 2; i >= 0; i -= 2) {
        struct seg *segp = rt_seg_take(ap ? ap->a_resource : NULL);
        segp->seg_in.hit_magic = RT_HIT_MAGIC;
        segp->seg_out.hit_magic = RT_HIT_MAGIC;
        segp->seg_in.hit_dist = x[i];
        segp->seg_out.hit_dist = x[i + 1];
        KN_VJOIN1(segp->seg_in.hit_vpriv, P, x[i], D);
        KN_VJOIN1(segp->seg_out.hit_vpriv, P, x[i + 1], D);
        segp->seg_in.hit_surfno = segp->seg_out.hit_surfno = 0;
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
    }
    return nx;
}

void rt_hrt_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct hrt_specific *hs = (const struct hrt_specific *)stp->st_specific;
    double x = hitp->hit_vpriv[0], y = hitp->hit_vpriv[1], z = hitp->hit_vpriv[2];
    double e = x * x + 2 * y * y + z * z - 1;
    vect_t g;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    g[0] = 6 * x * e * e - 2 * x * z * z * z;
    g[1] = 12 * y * e * e - (4 * y / 20) * z * z * z;
    g[2] = 6 * z * e * e - 3 * (x * x + 2 * y * y / 20) * z * z;
    /* transpose of SoR's upper 3 x 3 */
    hitp->hit_normal[0] = hs->SoR[0] * g[0] + hs->SoR[4] * g[1] + hs->SoR[8] * g[2];
    hitp->hit_normal[1] = hs->SoR[1] * g[0] + hs->SoR[5] * g[1] + hs->SoR[9] * g[2];
    hitp->hit_normal[2] = hs->SoR[2] * g[0] + hs->SoR[6] * g[1] + hs->SoR[10] * g[2];
    if (!(KN_MAGSQ(hitp->hit_normal) > 1e-30)) {
        /* the gradient vanishes at the bottom point and the dimple */
        KN_VSCALE(hitp->hit_normal, hs->zunit, z < 0 ? -1.0 : 1.0);
        return;
    }
    kn_vec_unitize(hitp->hit_normal);
}

void rt_hrt_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    int i;

    for (i = 0; i < n; i++) {
        struct hrt_specific *hs;
        point_t P;
        vect_t D;
        double t0, t1, x[HRT_MAX_CROSSINGS];
        if (!stp[i]) {
            segp[i].seg_stp = NULL;
            continue;
        }
        hs = (struct hrt_specific *)stp[i]->st_specific;
        hrt_unit_ray(hs, rp[i], P, D);
        if (!hrt_clip(P, D, &t0, &t1) ||
            hrt_crossings(x, P, D, t0, t1, hs, hrt_name(stp[i])) == 0) {
            segp[i].seg_stp = NULL;
            continue;
        }
        segp[i].seg_in.hit_magic = segp[i].seg_out.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_in.hit_dist = x[0];
        segp[i].seg_out.hit_dist = x[1];
        KN_VJOIN1(segp[i].seg_in.hit_vpriv, P, x[0], D);
        KN_VJOIN1(segp[i].seg_out.hit_vpriv, P, x[1], D);
        segp[i].seg_in.hit_surfno = segp[i].seg_out.hit_surfno = 0;
        segp[i].seg_stp = stp[i];
    }
}

void rt_hrt_print(const struct soltab *stp)
{
    const struct hrt_specific *hs = (const struct hrt_specific *)stp->st_specific;

    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", hs->v[0], hs->v[1], hs->v[2]);
    kn_mat_print("S o R", hs->SoR);
    kn_mat_print("invRSSR", hs->invRSSR);
}

void rt_hrt_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "hrt_specific");
}
