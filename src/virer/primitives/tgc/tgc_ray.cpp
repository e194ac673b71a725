/*
 * tgc_ray.cpp: the ray-tracing slots of the truncated general cone:
 * preparation (cylinders go to the cylinder code), single and vector
 * shots, normal, curvature, surface parameters, print and free, and the
 * rotation and sort helpers.
 *
 * Invariant: a tgc_specific describes a cone whose base is a true ellipse
 * (an end reduced to a point or a line is put on top), with A normal to B,
 * C normal to D, A along C and B along D; to_unit takes it into the frame
 * where the base is the unit circle at z = 0 and the top lies at z = 1.
 * Preparation works on a copy and never writes the caller's record.  The
 * per-ray slots only read the prepared record and take segments from the
 * caller's resource.
 */
#include "virer/primitives/tgc_ray.h"

#include <math.h>
#include <stdio.h>

#include <atomic>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/complex.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/common/prim.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define TGC_LEN_MIN   1e-8      /* vectors shorter than this count as zero */
#define TGC_AREA_MIN  1e-39     /* ends with a smaller |A||B| are points or lines */
#define TGC_COS_TOL   0.001     /* tolerance of the perpendicular / parallel tests */
#define TGC_DIR_ZERO  1e-10     /* unit-space direction parts read as zero */
#define TGC_PLATE_COS 0.001     /* rays this close to the end planes skip the plates */
#define TGC_IMAG_MAX  1e-5      /* imaginary parts of real roots */
#define TGC_TOP_POINT 1000000.0 /* |A|^2 / |C|^2 for a zero C */
#define TGC_ECC_TOL   1e-4      /* |d a - c b| below this: similar ends */
#define TGC_MAX_HITS  6         /* four side roots and two plates */
#define TGC_REPORTS   10        /* odd-hit reports before they are suppressed */

static const struct kn_tol tgc_default_tol = KN_TOL_INIT_DEFAULT;

/* Odd-hit reports so far, shared by every thread. */
static std::atomic<int> tgc_odd_reports(0);

static const char *tgc_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

void rt_tgc_rotate(const vect_t A, const vect_t B, const vect_t H, mat_t Rot, mat_t Inv,
                   struct tgc_specific *tgc)
{
    vect_t ua, ub, n;
    int k;

    KN_VMOVE(ua, A);
    kn_vec_unitize(ua);
    KN_VMOVE(ub, B);
    kn_vec_unitize(ub);
    KN_VJOIN2(n, H, -KN_VDOT(H, ua), ua, -KN_VDOT(H, ub), ub);
    kn_vec_unitize(n);
    KN_VMOVE(tgc->top_normal, n);
    KN_MAT_IDN(Rot);
    KN_MAT_IDN(Inv);
    for (k = 0; k < 3; k++) {
        Rot[k] = ua[k];
        Rot[4 + k] = ub[k];
        Rot[8 + k] = n[k];
        Inv[4 * k] = ua[k];
        Inv[4 * k + 1] = ub[k];
        Inv[4 * k + 2] = n[k];
    }
}

void rt_sort_desc(fastf_t t[], short count)
{
    int n, i;

    for (n = count - 1; n >= 1; n--)
        for (i = 0; i < n; i++)
            if (t[i] < t[i + 1]) {
                fastf_t x = t[i];
                t[i] = t[i + 1];
                t[i + 1] = x;
            }
}

/* The lengths the checks need, from the working copy. */
struct tgc_mags {
    double h, a, b, c, d; /* lengths */
    double ab, cd;        /* products of the end semi-axes */
};

static void tgc_mags_of(struct tgc_mags *m, const struct rt_tgc_internal *w)
{
    m->h = KN_MAGNITUDE(w->h);
    m->a = KN_MAGNITUDE(w->a);
    m->b = KN_MAGNITUDE(w->b);
    m->c = KN_MAGNITUDE(w->c);
    m->d = KN_MAGNITUDE(w->d);
    m->ab = m->a * m->b;
    m->cd = m->c * m->d;
}

/* Put the degenerate end on top of the working copy. */
static void tgc_exchange_ends(struct rt_tgc_internal *w)
{
    vect_t t;

    KN_VADD2(w->v, w->v, w->h);
    KN_VREVERSE(w->h, w->h);
    KN_VMOVE(t, w->a);
    KN_VMOVE(w->a, w->c);
    KN_VMOVE(w->c, t);
    KN_VMOVE(t, w->b);
    KN_VMOVE(w->b, w->d);
    KN_VMOVE(w->d, t);
}

/* 1 - (u . v) / (|u| |v|) or (u . v) / (|u| |v|) outside the tolerance. */
static int tgc_off(double f)
{
    return !(fabs(f) < TGC_COS_TOL);
}

/* Checks of the working copy, exchanging a degenerate base; 0 when it is a
 * cone, else 1 with the message. */
static int tgc_check(struct rt_tgc_internal *w, struct tgc_mags *m, const char *name)
{
    vect_t axb;
    double f;

    tgc_mags_of(m, w);
    if (!(m->h >= TGC_LEN_MIN)) {
        ku_log("tgc(%s):  zero length H vector\n", name); /* fixed text */
        return 1;
    }
    if (m->a < TGC_LEN_MIN && m->c < TGC_LEN_MIN) {
        ku_log("tgc(%s):  vectors A, C zero length\n", name); /* fixed text */
        return 1;
    }
    if (m->b < TGC_LEN_MIN && m->d < TGC_LEN_MIN) {
        ku_log("tgc(%s):  vectors B, D zero length\n", name); /* fixed text */
        return 1;
    }
    if (m->ab <= TGC_AREA_MIN) {
        if (m->cd <= TGC_AREA_MIN) {
            ku_log("tgc(%s):  Both ends degenerate\n", name); /* fixed text */
            return 1;
        }
        tgc_exchange_ends(w);
        ku_log("NOTE: tgc(%s): degenerate end exchanged\n", name); /* fixed text */
        tgc_mags_of(m, w);
    }
    KN_VCROSS(axb, w->a, w->b);
    f = KN_VDOT(axb, w->h) / (m->ab * m->h);
    if (!(fabs(f) >= TGC_COS_TOL)) {
        ku_log("tgc(%s):  H lies in A-B plane\n", name); /* fixed text */
        return 1;
    }
    if (m->ab > TGC_AREA_MIN && tgc_off(f = KN_VDOT(w->a, w->b) / m->ab)) {
        ku_log("tgc(%s):  A not perpendicular to B, f=%g\n", name, f); /* fixed text */
        ku_log("tgc: dot=%g / a*b=%g\n", KN_VDOT(w->a, w->b), m->ab);  /* fixed text */
        return 1;
    }
    if (m->cd > TGC_AREA_MIN && tgc_off(f = KN_VDOT(w->c, w->d) / m->cd)) {
        ku_log("tgc(%s):  C not perpendicular to D, f=%g\n", name, f); /* fixed text */
        ku_log("tgc: dot=%g / c*d=%g\n", KN_VDOT(w->c, w->d), m->cd);  /* fixed text */
        return 1;
    }
    if (m->a * m->c > TGC_AREA_MIN && tgc_off(f = 1.0 - KN_VDOT(w->a, w->c) / (m->a * m->c))) {
        ku_log("tgc(%s):  A not parallel to C, f=%g\n", name, f); /* fixed text */
        return 1;
    }
    if (m->b * m->d > TGC_AREA_MIN && tgc_off(f = 1.0 - KN_VDOT(w->b, w->d) / (m->b * m->d))) {
        ku_log("tgc(%s):  B not parallel to D, f=%g\n", name, f); /* fixed text */
        return 1;
    }
    return 0;
}

/* The ratios and the matrices into unit space. */
static void tgc_frame(struct tgc_specific *tgc, const struct rt_tgc_internal *w,
                      const struct tgc_mags *m)
{
    mat_t Rot, Inv, Shear, trnShear, Scale, tmp;
    double c2 = m->c * m->c, d2 = m->d * m->d;

    KN_VMOVE(tgc->vertex, w->v);
    tgc->mag_a = m->a;
    tgc->mag_b = m->b;
    tgc->mag_c = m->c;
    tgc->mag_d = m->d;
    tgc->a2_over_c2 = KN_ZERO(c2) ? TGC_TOP_POINT : (m->a * m->a) / c2;
    tgc->b2_over_d2 = KN_ZERO(d2) ? TGC_TOP_POINT : (m->b * m->b) / d2;
    tgc->equal_eccentricity = fabs(m->d * m->a - m->c * m->b) < TGC_ECC_TOL;

    rt_tgc_rotate(w->a, w->b, w->h, Rot, Inv, tgc);
    tgc->sheared_height = KN_VDOT(&Rot[8], w->h) / Rot[15];
    tgc->c_over_a_minus_1 = m->c / m->a - 1.0;
    if (KN_ZERO(tgc->c_over_a_minus_1))
        tgc->c_over_a_minus_1 = 0.0;
    tgc->d_over_b_minus_1 = m->d / m->b - 1.0;
    if (KN_ZERO(tgc->d_over_b_minus_1))
        tgc->d_over_b_minus_1 = 0.0;

    if (KN_ZERO(tgc->sheared_height))
        ku_bomb("rt_tgc_shear() divide by zero\n"); /* fixed text */
    KN_MAT_IDN(Shear);
    Shear[2] = -(KN_VDOT(&Rot[0], w->h) / Rot[15]) / tgc->sheared_height;
    Shear[6] = -(KN_VDOT(&Rot[4], w->h) / Rot[15]) / tgc->sheared_height;
    KN_MAT_IDN(trnShear);
    trnShear[8] = Shear[2];
    trnShear[9] = Shear[6];
    KN_MAT_IDN(Scale);
    Scale[0] = 1.0 / m->a;
    Scale[5] = 1.0 / m->b;
    Scale[10] = 1.0 / tgc->sheared_height;
    kn_mat_mul(tmp, Shear, Rot);
    kn_mat_mul(tgc->to_unit, Scale, tmp);
    kn_mat_mul(tmp, trnShear, Scale);
    kn_mat_mul(tgc->normal_xform, Inv, tmp);
}

int rt_tgc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &tgc_default_tol;
    struct rt_tgc_internal w;
    struct tgc_specific *tgc;
    struct tgc_mags m;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    RT_CK_TGC((const struct rt_tgc_internal *)ip->idb_ptr);
    if (rtip)
        RT_CK_RTI(rtip);
    if (rt_rec_prep(stp, ip, rtip) == RT_REC_PREP_OK)
        return RT_TGC_PREP_OK;

    /* the caller's record stays as it was: the end exchange is ours */
    w = *(const struct rt_tgc_internal *)ip->idb_ptr;
    if (tgc_check(&w, &m, tgc_name(stp)) != 0)
        return RT_TGC_PREP_REFUSED;

    tgc = (struct tgc_specific *)ku_calloc(1, sizeof(*tgc), "tgc_specific");
    stp->st_specific = tgc;
    if (rt_debug & RT_DEBUG_SOLIDS)
        /* fixed text */
        ku_log("%s: a is %.20f, b is %.20f, c is %.20f, d is %.20f\n", tgc_name(stp), m.a * m.a,
               m.b * m.b, m.c * m.c, m.d * m.d);
    tgc_frame(tgc, &w, &m);

    /* the box of the exchanged record is the box of the stored one */
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return RT_TGC_PREP_REFUSED;
    rt_prim_bound_spheres(stp);
    return RT_TGC_PREP_OK;
}

/* The hits of one ray, in unit-space parameters along the unit d'. */
struct tgc_hits {
    int n;
    double t[TGC_MAX_HITS];
    int surf[TGC_MAX_HITS];
    double s;    /* unit-space parameter to model distance */
    vect_t p, d; /* ray start and unit direction in unit space */
    double up;   /* top_normal . ray direction */
};

/* Three coefficients (highest power first) of (k1 t + k0)^2. */
static void tgc_square(double out[3], double k1, double k0)
{
    out[0] = k1 * k1;
    out[1] = 2.0 * k1 * k0;
    out[2] = k0 * k0;
}

/* prod = a * b for two quadratics. */
static void tgc_mul22(double prod[5], const double a[3], const double b[3])
{
    int i, j;

    for (i = 0; i < 5; i++)
        prod[i] = 0.0;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++)
            prod[i + j] += a[i] * b[j];
}

/* The side roots along q + t d': their number (at most four). */
static int tgc_side_roots(const struct tgc_specific *tgc, const vect_t q, const vect_t d,
                          double roots[4], const char *name)
{
    double alpha = tgc->c_over_a_minus_1, beta = tgc->d_over_b_minus_1;
    double X2[3], Y2[3], Q2[3], R2[3], a2, a1, a0;
    double p1[5], p2[5], p3[5];
    kn_poly_t eqn;
    kn_complex_t z[4];
    int i, n, nr = 0;

    tgc_square(X2, d[0], q[0]);
    tgc_square(Y2, d[1], q[1]);
    tgc_square(Q2, alpha * d[2], 1.0 + alpha * q[2]);
    tgc_square(R2, beta * d[2], 1.0 + beta * q[2]);
    a2 = X2[0] + Y2[0] - Q2[0];
    if (tgc->equal_eccentricity && !(fabs(a2) < TGC_DIR_ZERO)) {
        double disc;

        a1 = X2[1] + Y2[1] - Q2[1];
        a0 = X2[2] + Y2[2] - Q2[2];
        disc = a1 * a1 - 4.0 * a2 * a0;
        if (disc < 0.0)
            return 0;
        roots[0] = (sqrt(disc) - a1) / (2.0 * a2);
        roots[1] = -(a1 + sqrt(disc)) / (2.0 * a2);
        return 2;
    }
    tgc_mul22(p1, X2, R2);
    tgc_mul22(p2, Y2, Q2);
    tgc_mul22(p3, Q2, R2);
    eqn.magic = KN_POLY_MAGIC;
    eqn.degree = 4;
    for (i = 0; i <= KN_POLY_MAX_DEGREE; i++)
        eqn.coef[i] = i < 5 ? p1[i] + p2[i] - p3[i] : 0.0;
    n = rt_poly_roots(&eqn, z, name);
    for (i = 0; i < n && nr < 4; i++)
        if (z[i].im > -TGC_IMAG_MAX && z[i].im < TGC_IMAG_MAX)
            roots[nr++] = z[i].re;
    return nr;
}

static void tgc_add(struct tgc_hits *h, double t, int surf)
{
    h->t[h->n] = t;
    h->surf[h->n] = surf;
    h->n++;
}

/* The plate hits: base then top, each inside its ellipse. */
static void tgc_plates(const struct tgc_specific *tgc, struct tgc_hits *h)
{
    const double *p = h->p, *d = h->d;
    double t, x, y;

    if (!(fabs(d[2]) >= KN_NEAR_ZERO) || !(fabs(h->up) >= TGC_PLATE_COS))
        return;
    t = -p[2] / d[2];
    x = d[0] * t + p[0];
    y = d[1] * t + p[1];
    if (x * x + y * y <= 1.0)
        tgc_add(h, t, RT_TGC_SURF_BASE);
    t = (1.0 - p[2]) / d[2];
    x = d[0] * t + p[0];
    y = d[1] * t + p[1];
    if (x * x * tgc->a2_over_c2 + y * y * tgc->b2_over_d2 <= 1.0)
        tgc_add(h, t, RT_TGC_SURF_TOP);
}

/* Sort the hits into descending t, surfaces with them. */
static void tgc_sort(struct tgc_hits *h)
{
    int n, i;

    for (n = h->n - 1; n >= 1; n--)
        for (i = 0; i < n; i++)
            if (h->t[i] < h->t[i + 1]) {
                double x = h->t[i];
                int s = h->surf[i];
                h->t[i] = h->t[i + 1];
                h->surf[i] = h->surf[i + 1];
                h->t[i + 1] = x;
                h->surf[i + 1] = s;
            }
}

static void tgc_odd_report(const struct tgc_hits *h, const struct xray *rp, const char *name)
{
    int k = tgc_odd_reports.fetch_add(1);
    int i;

    if (k > TGC_REPORTS)
        return;
    if (k == TGC_REPORTS) {
        ku_log("Too many grazings.  Suppressing further TGC odd hit reports.\n"); /* fixed text */
        return;
    }
    /* fixed text */
    ku_log("Root solver reported %d intersections != {0, 2, 4} on %s\n", h->n, name);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\tshooting point (units mm): ", rp->r_pt[0],
            rp->r_pt[1], rp->r_pt[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\tshooting direction:        ", rp->r_dir[0],
            rp->r_dir[1], rp->r_dir[2]);
    for (i = 0; i < h->n; i++)
        ku_log("\t%g", h->t[i] * h->s);
    ku_log("\n");
}

/* Make the count even: a graze is doubled, near pairs of an odd count
 * merged.  0 when the hits cannot be paired (reported). */
static int tgc_pair(struct tgc_hits *h, double tol, const struct xray *rp, const char *name)
{
    while (h->n & 1) {
        int j;

        if (h->n == 1) {
            tgc_add(h, h->t[0] + KN_NEAR_ZERO, h->surf[0]);
            tgc_sort(h);
            break;
        }
        for (j = h->n - 1; j >= 1; j--)
            if (h->t[j - 1] - h->t[j] < tol)
                break;
        if (j < 1) {
            tgc_odd_report(h, rp, name);
            return 0;
        }
        for (; j < h->n - 1; j++) {
            h->t[j] = h->t[j + 1];
            h->surf[j] = h->surf[j + 1];
        }
        h->n--;
    }
    return 1;
}

/* All hits of the ray, sorted into descending t and paired; 0 for a miss. */
static int tgc_find(const struct tgc_specific *tgc, const struct xray *rp, double tol,
                    const char *name, struct tgc_hits *h)
{
    double t_scale, c, roots[4];
    vect_t rel, q;
    int i, k, nr;

    h->n = 0;
    KN_MAT4X3VEC(h->d, tgc->to_unit, rp->r_dir);
    t_scale = KN_MAGNITUDE(h->d);
    if (KN_ZERO(t_scale)) {
        ku_log("tgc(%s) dprime=(%g, %g, %g), t_scale=%e, miss.\n", name, h->d[0], /* fixed text */
               h->d[1], h->d[2], t_scale);
        return 0;
    }
    h->s = 1.0 / t_scale;
    KN_VSCALE(h->d, h->d, h->s);
    if (fabs(h->d[2]) < TGC_DIR_ZERO)
        h->d[2] = 0.0;
    KN_VSUB2(rel, rp->r_pt, tgc->vertex);
    KN_MAT4X3VEC(h->p, tgc->to_unit, rel);
    h->up = KN_VDOT(tgc->top_normal, rp->r_dir);

    /* solve about the point of the line nearest the origin, for accuracy */
    c = -KN_VDOT(h->p, h->d);
    KN_VJOIN1(q, h->p, c, h->d);
    for (k = 0; k < 3; k++) {
        if (fabs(h->d[k]) < TGC_DIR_ZERO)
            h->d[k] = 0.0;
        if (KN_ZERO(q[k]))
            q[k] = 0.0;
    }
    nr = tgc_side_roots(tgc, q, h->d, roots, name);
    for (i = 0; i < nr; i++) {
        double t = roots[i] + c, z = h->d[2] * t + h->p[2];
        if (z > 0.0 && z < 1.0)
            tgc_add(h, t, RT_TGC_SURF_SIDE);
    }
    tgc_plates(tgc, h);
    if (h->n == 0)
        return 0;
    tgc_sort(h);
    return tgc_pair(h, tol, rp, name);
}

/* Hit i of h into hp. */
static void tgc_store(struct hit *hp, const struct tgc_hits *h, int i)
{
    hp->hit_magic = RT_HIT_MAGIC;
    hp->hit_dist = h->t[i] * h->s;
    hp->hit_surfno = h->surf[i];
    if (h->surf[i] == RT_TGC_SURF_SIDE)
        KN_VJOIN1(hp->hit_vpriv, h->p, h->t[i], h->d);
}

static double tgc_tol(const struct soltab *stp)
{
    return stp->st_rtip ? stp->st_rtip->rti_tol.dist : tgc_default_tol.dist;
}

int rt_tgc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct tgc_specific *tgc = (const struct tgc_specific *)stp->st_specific;
    struct tgc_hits h;
    int i, nseg = 0;

    KU_ASSERT(seghead != NULL);
    if (!tgc_find(tgc, rp, tgc_tol(stp), tgc_name(stp), &h))
        return 0;
    /* nearest pair first: (n-1 in, n-2 out), (n-3 in, n-4 out), ... */
    for (i = h.n - 1; i >= 1; i -= 2) {
        struct seg *segp = rt_seg_take(ap ? ap->a_resource : NULL);
        tgc_store(&segp->seg_in, &h, i);
        tgc_store(&segp->seg_out, &h, i - 1);
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
        nseg++;
    }
    return nseg;
}

void rt_tgc_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    int i;

    for (i = 0; i < n; i++) {
        struct tgc_hits h;

        if (!stp[i]) {
            segp[i].seg_stp = NULL;
            continue;
        }
        if (!tgc_find((const struct tgc_specific *)stp[i]->st_specific, rp[i], tgc_tol(stp[i]),
                      tgc_name(stp[i]), &h)) {
            segp[i].seg_stp = NULL;
            continue;
        }
        /* the near pair, as the single-ray slot gives it first */
        tgc_store(&segp[i].seg_in, &h, h.n - 1);
        tgc_store(&segp[i].seg_out, &h, h.n - 2);
        segp[i].seg_stp = stp[i];
    }
}

/* The unit-space gradient of the side at the private point of hitp. */
static void tgc_gradient(vect_t g, const struct tgc_specific *tgc, const struct hit *hitp)
{
    double x = hitp->hit_vpriv[0], y = hitp->hit_vpriv[1], z = hitp->hit_vpriv[2];
    double alpha = tgc->c_over_a_minus_1, beta = tgc->d_over_b_minus_1;
    double Q = 1.0 + alpha * z, R = 1.0 + beta * z;

    KN_VSET(g, x * R * R, y * Q * Q, (y * y - R * R) * Q * alpha + (x * x - Q * Q) * R * beta);
}

void rt_tgc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct tgc_specific *tgc = (const struct tgc_specific *)stp->st_specific;
    vect_t g;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
    case RT_TGC_SURF_SIDE:
        tgc_gradient(g, tgc, hitp);
        KN_MAT4X3VEC(hitp->hit_normal, tgc->normal_xform, g);
        kn_vec_unitize(hitp->hit_normal);
        break;
    case RT_TGC_SURF_TOP: KN_VMOVE(hitp->hit_normal, tgc->top_normal); break;
    case RT_TGC_SURF_BASE: KN_VREVERSE(hitp->hit_normal, tgc->top_normal); break;
    default:
        ku_log("rt_tgc_norm: bad surfno=%d\n", hitp->hit_surfno); /* fixed text */
        break;
    }
}

/* (upper 3x3 of m applied to t) / m[15]. */
static void tgc_apply(vect_t out, const mat_t m, const vect_t t)
{
    KN_MAT4X3VEC(out, m, t);
}

void rt_tgc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct tgc_specific *tgc = (const struct tgc_specific *)stp->st_specific;
    double x = hitp->hit_vpriv[0], y = hitp->hit_vpriv[1], z = hitp->hit_vpriv[2];
    double alpha = tgc->c_over_a_minus_1, beta = tgc->d_over_b_minus_1;
    double Q = 1.0 + alpha * z, R = 1.0 + beta * z, scale, a, b, c;
    mat_t M, tmp, M1;
    vect_t g, gm, u, v, wu, wv, e1, e2;

    if (hitp->hit_surfno != RT_TGC_SURF_SIDE) {
        kn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2 = 0.0;
        return;
    }
    /* half the Hessian of the side function */
    KN_MAT_ZERO(M);
    M[0] = R * R;
    M[5] = Q * Q;
    M[2] = M[8] = 2.0 * R * beta * x;
    M[6] = M[9] = 2.0 * Q * alpha * y;
    M[10] = alpha * alpha * y * y + beta * beta * x * x - beta * beta * Q * Q -
            alpha * alpha * R * R - 4.0 * alpha * beta * Q * R;
    M[15] = 1.0;
    kn_mat_mul(tmp, M, tgc->to_unit);
    kn_mat_mul(M1, tgc->normal_xform, tmp);

    tgc_gradient(g, tgc, hitp);
    tgc_apply(gm, tgc->normal_xform, g);
    scale = -1.0 / KN_MAGNITUDE(gm);

    kn_vec_ortho(u, hitp->hit_normal);
    KN_VCROSS(v, hitp->hit_normal, u);
    tgc_apply(wu, M1, u);
    tgc_apply(wv, M1, v);
    a = KN_VDOT(u, wu) * scale;
    b = KN_VDOT(v, wu) * scale;
    c = KN_VDOT(v, wv) * scale;
    kn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, a, b, c);
    KN_VCOMB2(cvp->pdir, e1[0], u, e1[1], v);
    kn_vec_unitize(cvp->pdir);
}

static double tgc_clamp01(double t)
{
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

void rt_tgc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct tgc_specific *tgc = (const struct tgc_specific *)stp->st_specific;
    vect_t rel, p;
    double x, y, z, xp, yp;

    KN_VSUB2(rel, hitp->hit_point, tgc->vertex);
    KN_MAT4X3VEC(p, tgc->to_unit, rel);
    x = p[0];
    y = p[1];
    z = p[2];
    switch (hitp->hit_surfno) {
    case RT_TGC_SURF_SIDE:
        xp = x * tgc->mag_a / (z * tgc->mag_c + (1.0 - z) * tgc->mag_a);
        yp = y * tgc->mag_b / (z * tgc->mag_d + (1.0 - z) * tgc->mag_b);
        uvp->u = atan2(yp, xp) / KN_TWO_PI + 0.5;
        uvp->v = z;
        break;
    case RT_TGC_SURF_TOP:
        xp = x * tgc->mag_a / tgc->mag_c;
        yp = y * tgc->mag_b / tgc->mag_d;
        uvp->u = atan2(yp, xp) / KN_TWO_PI + 0.5;
        uvp->v = sqrt(xp * xp + yp * yp);
        break;
    case RT_TGC_SURF_BASE:
        uvp->u = atan2(y, x) / KN_TWO_PI + 0.5;
        uvp->v = 1.0 - sqrt(x * x + y * y);
        break;
    default: return;
    }
    uvp->u = tgc_clamp01(uvp->u);
    uvp->v = tgc_clamp01(uvp->v);
    uvp->du = uvp->dv = 0.0;
}

void rt_tgc_print(const struct soltab *stp)
{
    const struct tgc_specific *tgc = (const struct tgc_specific *)stp->st_specific;

    /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", tgc->vertex[0], tgc->vertex[1], tgc->vertex[2]);
    ku_log("mag sheared H = %f\n", tgc->sheared_height);
    ku_log("mag A = %f\n", tgc->mag_a);
    ku_log("mag B = %f\n", tgc->mag_b);
    ku_log("mag C = %f\n", tgc->mag_c);
    ku_log("mag D = %f\n", tgc->mag_d);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Top normal", tgc->top_normal[0], tgc->top_normal[1],
            tgc->top_normal[2]);
    kn_mat_print("Sc o Sh o R", tgc->to_unit);
    kn_mat_print("invR o trnSh o Sc", tgc->normal_xform);
    if (tgc->equal_eccentricity)
        ku_log("A*D == C*B.  Equal eccentricities gives quadratic equation.\n");
    else
        ku_log("A*D != C*B.  Quartic equation.\n");
    ku_log("(C/A - 1) = %f\n", tgc->c_over_a_minus_1);
    ku_log("(D/B - 1) = %f\n", tgc->d_over_b_minus_1);
    ku_log("(|A|**2)/(|C|**2) = %f\n", tgc->a2_over_c2);
    ku_log("(|B|**2)/(|D|**2) = %f\n", tgc->b2_over_d2);
}

void rt_tgc_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "tgc_specific");
}
