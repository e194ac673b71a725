/*
 * superell_ray.cpp: the ray-tracing slots of the superellipsoid:
 * preparation, the shot on the exact surface, normal from the gradient,
 * curvature from the Hessian, the ellipsoid's surface parameters, print
 * and free.
 *
 * Invariant: the shot works in the unit frame, where the surface is the
 * level 1 of the gauge G = pnorm(pnorm(|x|, |y|; 2/e), |z|; 2/n) inside
 * the cube |x|, |y|, |z| <= 1.  Each pnorm is taken as its largest
 * argument times a factor of at most 2^(1/p), so tiny exponents neither
 * overflow nor underflow.  When both norms are at least 1 the gauge is
 * convex along every line: a minimum search then finds one in/out pair,
 * grazing rays included.  Otherwise the ray is cut where it crosses the
 * solid's coordinate planes (the creases); when both norms are at most 1
 * the gauge is concave on each piece, which leaves at most two crossings
 * there and finds them exactly; the mixed solids are sampled per piece
 * with their local extrema refined.
 */
#include "virer/primitives/superell_ray.h"
#include "virer/primitives/common/prim.h"

#include <math.h>
#include <stdio.h>

#include <atomic>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ell_unit.h"
#include "virer/primitives/superell.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

static const struct kn_tol superell_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* Diagnostic lines of the shot left to print (one count per process). */
static std::atomic<int> superell_ray_realroot_lines(10);

/* Golden-section steps of the minimum search, samples of a pinched
 * solid's ray, and steps of one root refinement. */
#define SUPERELL_RAY_GOLDEN_STEPS 90
#define SUPERELL_RAY_SAMPLES      96
#define SUPERELL_RAY_ROOT_STEPS   200

static const char *superell_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* (a^p + b^p)^(1/p) for a, b >= 0, without overflow or underflow. */
static double superell_ray_pnorm(double a, double b, double p)
{
    double m = a > b ? a : b, r;

    if (m == 0.0)
        return 0.0;
    r = (a > b ? b : a) / m;
    if (p == 2.0)
        return m * sqrt(1.0 + r * r);
    if (p == 1.0)
        return m * (1.0 + r);
    if (r == 0.0)
        return m;
    return m * exp(log1p(pow(r, p)) / p);
}

static double superell_ray_gauge(const struct superell_specific *sp, const double u[3])
{
    return superell_ray_pnorm(superell_ray_pnorm(fabs(u[0]), fabs(u[1]), sp->p_xy), fabs(u[2]),
                              sp->p_z);
}

/* G - 1 at p + t d. */
static double superell_ray_f(const struct superell_specific *sp, const double p[3],
                             const double d[3], double t)
{
    double u[3] = { p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2] };

    return superell_ray_gauge(sp, u) - 1.0;
}

/* r^q for a ratio r in [0, 1]; a negative power of 0 stands for a large
 * finite slope (the cusp of a pinched solid). */
static double superell_ray_rpow(double r, double q)
{
    if (r > 0.0)
        return pow(r, q);
    return q > 0.0 ? 0.0 : (q == 0.0 ? 1.0 : 1e100);
}

/* Gradient of the gauge at the unit-frame point u. */
static void superell_ray_unit_gradient(const struct superell_specific *sp, const double u[3],
                                       vect_t g)
{
    double X = fabs(u[0]), Y = fabs(u[1]), Z = fabs(u[2]);
    double gxy = superell_ray_pnorm(X, Y, sp->p_xy), G = superell_ray_pnorm(gxy, Z, sp->p_z);
    double dg = 0.0, dz = 0.0, dx = 0.0, dy = 0.0;

    if (G > 0.0) {
        dg = superell_ray_rpow(gxy / G, sp->p_z - 1.0);
        dz = superell_ray_rpow(Z / G, sp->p_z - 1.0);
    }
    if (gxy > 0.0) {
        dx = superell_ray_rpow(X / gxy, sp->p_xy - 1.0);
        dy = superell_ray_rpow(Y / gxy, sp->p_xy - 1.0);
    }
    g[0] = copysign(dg * dx, u[0]);
    g[1] = copysign(dg * dy, u[1]);
    g[2] = copysign(dz, u[2]);
}

/* Gradient of the gauge with respect to model coordinates at P. */
static void superell_ray_model_gradient(const struct superell_specific *sp, const point_t P,
                                        vect_t out)
{
    vect_t rel, u, g;

    KN_VSUB2(rel, P, sp->center);
    KN_MAT4X3VEC(u, sp->to_unit, rel);
    superell_ray_unit_gradient(sp, u, g);
    KN_VCOMB2(out, g[0] / sp->len[0], sp->unit_a, g[1] / sp->len[1], sp->unit_b);
    KN_VJOIN1(out, out, g[2] / sp->len[2], sp->unit_c);
}

/* Refuses what cannot be traced, with the message of the first fault. */
static int superell_ray_check(const struct rt_superell_internal *sip, const char *name,
                              const struct kn_tol *tol, vect_t ua, vect_t ub, vect_t uc, vect_t len)
{
    double a2 = KN_MAGSQ(sip->a), b2 = KN_MAGSQ(sip->b), c2 = KN_MAGSQ(sip->c), f;

    if (tol->dist_sq > a2 || tol->dist_sq > b2 || tol->dist_sq > c2) {
        ku_log("rt_superell_prep():  superell(%s) near-zero length A(%g), B(%g), or C(%g) "
               "vector\n",
               name, a2, b2, c2); /* fixed text */
        return 1;
    }
    if (!(sip->n > 0.0) || !(sip->e > 0.0) || !isfinite(sip->n) || !isfinite(sip->e) ||
        !isfinite(a2) || !isfinite(b2) || !isfinite(c2)) {
        ku_log("rt_superell_prep():  superell(%s) exponents <%g, %g> or semi-axes not "
               "positive and finite\n",
               name, sip->n, sip->e);
        return 1;
    }
    if (sip->n < tol->dist || sip->e < tol->dist)
        ku_log("rt_superell_prep():  superell(%s) near-zero length <n, e> curvature (%g, %g) "
               "causes problems\n",
               name, sip->n, sip->e); /* fixed text */
    if (sip->n > 10000.0 || sip->e > 10000.0)
        ku_log("rt_superell_prep():  superell(%s) very large <n, e> curvature (%g, %g) "
               "causes problems\n",
               name, sip->n, sip->e); /* fixed text */
    KN_VSET(len, sqrt(a2), sqrt(b2), sqrt(c2));
    KN_VSCALE(ua, sip->a, 1.0 / len[0]);
    KN_VSCALE(ub, sip->b, 1.0 / len[1]);
    KN_VSCALE(uc, sip->c, 1.0 / len[2]);
    if (!((f = KN_VDOT(ua, ub)) > -tol->dist && f < tol->dist)) {
        ku_log("rt_superell_prep():  superell(%s) A not perpendicular to B, f=%f\n", name, f);
        return 1;
    }
    if (!((f = KN_VDOT(ub, uc)) > -tol->dist && f < tol->dist)) {
        ku_log("rt_superell_prep():  superell(%s) B not perpendicular to C, f=%f\n", name, f);
        return 1;
    }
    if (!((f = KN_VDOT(ua, uc)) > -tol->dist && f < tol->dist)) {
        ku_log("rt_superell_prep():  superell(%s) A not perpendicular to C, f=%f\n", name, f);
        return 1;
    }
    return 0;
}

int rt_superell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &superell_ray_default_tol;
    const struct rt_superell_internal *sip;
    struct superell_specific *sp;
    vect_t ua, ub, uc, len;
    double rmax;

    RT_CK_DB_INTERNAL(ip);
    sip = (const struct rt_superell_internal *)ip->idb_ptr;
    RT_CK_SUPERELL(sip);
    if (rtip)
        RT_CK_RTI(rtip);
    if (superell_ray_check(sip, superell_ray_name(stp), tol, ua, ub, uc, len))
        return 1;

    sp = (struct superell_specific *)ku_calloc(1, sizeof(*sp), "superell_specific");
    KN_VMOVE(sp->center, sip->v);
    KN_VMOVE(sp->unit_a, ua);
    KN_VMOVE(sp->unit_b, ub);
    KN_VMOVE(sp->unit_c, uc);
    KN_VMOVE(sp->len, len);
    sp->n = sip->n;
    sp->e = sip->e;
    sp->p_xy = 2.0 / sip->e;
    sp->p_z = 2.0 / sip->n;
    sp->convex = sp->p_xy >= 1.0 && sp->p_z >= 1.0;
    sp->concave = sp->p_xy <= 1.0 && sp->p_z <= 1.0;
    rt_ell_unit_matrix(sp->to_unit, sip->a, sip->b, sip->c);
    stp->st_specific = sp;

    KN_VMOVE(stp->st_center, sip->v);
    rmax = len[0] > len[1] ? len[0] : len[1];
    if (len[2] > rmax)
        rmax = len[2];
    stp->st_aradius = stp->st_bradius = (sip->n >= 1.0 && sip->e >= 1.0) ? rmax : KN_MAGNITUDE(len);
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1;
    return 0;
}

/* The ray's parameter range inside the unit cube; 0 when it misses. */
static int superell_ray_cube(const double p[3], const double d[3], double *t0, double *t1)
{
    double lo = -INFINITY, hi = INFINITY;
    int k;

    for (k = 0; k < 3; k++) {
        if (d[k] == 0.0) {
            if (p[k] < -1.0 || p[k] > 1.0)
                return 0;
            continue;
        }
        double a = (-1.0 - p[k]) / d[k], b = (1.0 - p[k]) / d[k];
        if (a > b) {
            double s = a;
            a = b;
            b = s;
        }
        lo = a > lo ? a : lo;
        hi = b < hi ? b : hi;
    }
    *t0 = lo;
    *t1 = hi;
    return lo < hi;
}

/* The crossing of f = 0 between lo (f(lo) = flo) and hi of the other
 * sign: regula falsi with the Illinois halving, to adjacent doubles. */
static double superell_ray_root(const struct superell_specific *sp, const double p[3],
                                const double d[3], double lo, double flo, double hi, double fhi)
{
    int i, side = 0;

    for (i = 0; i < SUPERELL_RAY_ROOT_STEPS; i++) {
        double t = (fhi - flo) != 0.0 ? lo - flo * (hi - lo) / (fhi - flo) : 0.5 * (lo + hi);
        double ft;
        if (!(t > fmin(lo, hi) && t < fmax(lo, hi)))
            t = 0.5 * (lo + hi);
        if (t == lo || t == hi)
            break;
        ft = superell_ray_f(sp, p, d, t);
        if (ft == 0.0)
            return t;
        if ((ft < 0.0) == (flo < 0.0)) {
            lo = t;
            flo = ft;
            if (side == -1)
                fhi *= 0.5;
            side = -1;
        } else {
            hi = t;
            fhi = ft;
            if (side == 1)
                flo *= 0.5;
            side = 1;
        }
        if (fabs(hi - lo) <= 4e-16 * (fabs(lo) + fabs(hi)))
            break;
    }
    return fabs(flo) < fabs(fhi) ? lo : hi;
}

/* A point of [t0, t1] where sense * f is negative (sense 1: inside,
 * -1: outside), by golden-section search of the minimum of sense * f,
 * which is exact when sense * f is convex there; 0 when none is found. */
static int superell_ray_extreme(const struct superell_specific *sp, const double p[3],
                                const double d[3], double t0, double t1, double sense,
                                double *tm, double *fm)
{
    const double g = 0.6180339887498949;
    double a = t0, b = t1, x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = sense * superell_ray_f(sp, p, d, x1), f2 = sense * superell_ray_f(sp, p, d, x2);
    int i;

    for (i = 0; i < SUPERELL_RAY_GOLDEN_STEPS; i++) {
        if (f1 < 0.0 || f2 < 0.0) {
            *tm = f1 < f2 ? x1 : x2;
            *fm = sense * (f1 < f2 ? f1 : f2);
            return 1;
        }
        if (f1 < f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - g * (b - a);
            f1 = sense * superell_ray_f(sp, p, d, x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (b - a);
            f2 = sense * superell_ray_f(sp, p, d, x2);
        }
    }
    return 0;
}

/* The walk along a ray: the last point visited and the crossings so far. */
struct superell_ray_walk {
    const struct superell_specific *sp;
    const double *p, *d;
    double t, f;
    int n;
    double *out;
};

/* Visits the next point along the ray, adding the crossing since the
 * last one when the sign of f changed. */
static void superell_ray_visit(struct superell_ray_walk *w, double t, double f)
{
    if ((f < 0.0) != (w->f < 0.0) && w->n < SUPERELL_MAX_CROSSINGS)
        w->out[w->n++] = superell_ray_root(w->sp, w->p, w->d, w->t, w->f, t, f);
    w->t = t;
    w->f = f;
}

/* [t0, t1] cut where the ray crosses the solid's coordinate planes, in
 * order: between two cuts every coordinate keeps its sign, so f is
 * smooth there and the creases lie on the cuts.  Returns the count. */
static int superell_ray_cuts(const double p[3], const double d[3], double t0, double t1,
                             double cut[5])
{
    int n = 0, k, j;

    cut[n++] = t0;
    for (k = 0; k < 3; k++) {
        double t;
        if (d[k] == 0.0)
            continue;
        t = -p[k] / d[k];
        if (!(t > t0 && t < t1))
            continue;
        for (j = n; j > 1 && cut[j - 1] > t; j--)
            cut[j] = cut[j - 1];
        cut[j] = t;
        n++;
    }
    cut[n++] = t1;
    return n;
}

/* One piece of a solid whose norms are both at most 1: the gauge is
 * concave there, so the outside is one interval and the inside a prefix
 * and a suffix; only when both ends are inside can an outside part lie
 * between them. */
static void superell_ray_concave_piece(struct superell_ray_walk *w, double b, double fb)
{
    double tm, fm;

    if (w->f < 0.0 && fb < 0.0 &&
        superell_ray_extreme(w->sp, w->p, w->d, w->t, b, -1.0, &tm, &fm))
        superell_ray_visit(w, tm, fm);
    superell_ray_visit(w, b, fb);
}

/* One piece of a solid with one norm below 1 and one above: no shape to
 * lean on, so samples, each local extremum of one sign refined in case a
 * thin part of the other sign lies between the samples. */
static void superell_ray_sampled_piece(struct superell_ray_walk *w, double b, double fb,
                                       int samples)
{
    double a = w->t, t_prev = w->t, f_prev = w->f, tm, fm;
    int i;

    for (i = 1; i <= samples; i++) {
        double t = i == samples ? b : a + (b - a) * i / samples;
        double f = i == samples ? fb : superell_ray_f(w->sp, w->p, w->d, t);
        if (i >= 2 && (f_prev < 0.0) == (w->f < 0.0) && (f < 0.0) == (w->f < 0.0)) {
            double sense = w->f < 0.0 ? -1.0 : 1.0;
            if (sense * f_prev < sense * w->f && sense * f_prev < sense * f &&
                superell_ray_extreme(w->sp, w->p, w->d, w->t, t, sense, &tm, &fm)) {
                if (tm < t_prev) {
                    superell_ray_visit(w, tm, fm);
                    superell_ray_visit(w, t_prev, f_prev);
                } else {
                    superell_ray_visit(w, t_prev, f_prev);
                    superell_ray_visit(w, tm, fm);
                }
                t_prev = t;
                f_prev = f;
                continue;
            }
        }
        if (i >= 2)
            superell_ray_visit(w, t_prev, f_prev);
        t_prev = t;
        f_prev = f;
    }
    superell_ray_visit(w, t_prev, f_prev);
}

/* Crossings of the surface in order along the ray; their number (even). */
static int superell_ray_crossings(const struct superell_specific *sp, const double p[3],
                                  const double d[3], double t0, double t1,
                                  double out[SUPERELL_MAX_CROSSINGS])
{
    struct superell_ray_walk w = { sp, p, d, t0, superell_ray_f(sp, p, d, t0), 0, out };
    double f1 = superell_ray_f(sp, p, d, t1), cut[5];
    int i, ncut;

    if (sp->convex) {
        double tm, fm;
        if (!superell_ray_extreme(sp, p, d, t0, t1, 1.0, &tm, &fm))
            return 0;
        out[0] = superell_ray_root(sp, p, d, t0, w.f, tm, fm);
        out[1] = superell_ray_root(sp, p, d, tm, fm, t1, f1);
        return 2;
    }
    ncut = superell_ray_cuts(p, d, t0, t1, cut);
    for (i = 1; i < ncut; i++) {
        double b = cut[i], fb = i == ncut - 1 ? f1 : superell_ray_f(sp, p, d, b);
        if (!(b > w.t))
            continue;
        if (sp->concave)
            superell_ray_concave_piece(&w, b, fb);
        else
            superell_ray_sampled_piece(&w, b, fb, SUPERELL_RAY_SAMPLES / (ncut - 1));
    }
    return w.n & ~1;
}

int rt_superell_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead)
{
    const struct superell_specific *sp = (const struct superell_specific *)stp->st_specific;
    double cross[SUPERELL_MAX_CROSSINGS], t0, t1;
    vect_t rel, p, d;
    int n, i;

    KU_ASSERT(seghead != NULL);
    KN_VSUB2(rel, rp->r_pt, sp->center);
    KN_MAT4X3VEC(p, sp->to_unit, rel);
    KN_MAT4X3VEC(d, sp->to_unit, rp->r_dir);
    if (!superell_ray_cube(p, d, &t0, &t1))
        return 0;
    n = superell_ray_crossings(sp, p, d, t0, t1, cross);
    for (i = 0; i < n; i += 2) {
        if (superell_ray_realroot_lines.load(std::memory_order_relaxed) > 0 &&
            superell_ray_realroot_lines.fetch_sub(1, std::memory_order_relaxed) > 0)
            ku_log("rt_superell_shot():  realroot in %f out %f\n", cross[i], cross[i + 1]);
        rt_seg_append(seghead, rt_seg_take(ap->a_resource), stp, cross[i], cross[i + 1]);
    }
    return n;
}

void rt_superell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct superell_specific *sp = (const struct superell_specific *)stp->st_specific;
    vect_t g;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    superell_ray_model_gradient(sp, hitp->hit_point, g);
    KN_VSCALE(hitp->hit_normal, g, 1.0 / KN_MAGNITUDE(g));
}

void rt_superell_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct superell_specific *sp = (const struct superell_specific *)stp->st_specific;
    double h = 1e-5 * KN_MAGNITUDE(sp->len), s, a, b, c;
    vect_t u, v, g, gp, gm, hu, hv, e1, e2;
    point_t q;

    if (!cvp || !hitp || !stp)
        return;
    superell_ray_model_gradient(sp, hitp->hit_point, g);
    s = -1.0 / KN_MAGNITUDE(g);
    kn_vec_ortho(u, hitp->hit_normal);
    KN_VCROSS(v, hitp->hit_normal, u);
    /* the Hessian along the tangents by central differences of the
     * gradient: the second fundamental form of any implicit function */
    KN_VJOIN1(q, hitp->hit_point, h, u);
    superell_ray_model_gradient(sp, q, gp);
    KN_VJOIN1(q, hitp->hit_point, -h, u);
    superell_ray_model_gradient(sp, q, gm);
    KN_VSUB2(hu, gp, gm);
    KN_VSCALE(hu, hu, 0.5 / h);
    KN_VJOIN1(q, hitp->hit_point, h, v);
    superell_ray_model_gradient(sp, q, gp);
    KN_VJOIN1(q, hitp->hit_point, -h, v);
    superell_ray_model_gradient(sp, q, gm);
    KN_VSUB2(hv, gp, gm);
    KN_VSCALE(hv, hv, 0.5 / h);
    a = KN_VDOT(u, hu) * s;
    b = 0.5 * (KN_VDOT(v, hu) + KN_VDOT(u, hv)) * s;
    c = KN_VDOT(v, hv) * s;
    kn_eigen2x2(&cvp->c1, &cvp->c2, e1, e2, a, b, c);
    KN_VCOMB2(cvp->pdir, e1[0], u, e1[1], v);
    kn_vec_unitize(cvp->pdir);
}

void rt_superell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp)
{
    const struct superell_specific *sp;
    double beam = 0.0, diverge = 0.0;

    if (ap) {
        RT_CK_APPLICATION(ap);
        beam = ap->a_beam_radius;
        diverge = ap->a_beam_divergence;
    }
    if (!stp || !hitp || !uvp)
        return;
    sp = (const struct superell_specific *)stp->st_specific;
    rt_ell_unit_uv(&uvp->u, &uvp->v, sp->to_unit, sp->center, hitp->hit_point);
    uvp->du = uvp->dv = rt_ell_uv_spread(beam, diverge, hitp->hit_dist, stp->st_bradius);
}

void rt_superell_print(const struct soltab *stp)
{
    const struct superell_specific *sp = (const struct superell_specific *)stp->st_specific;

    /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", sp->center[0], sp->center[1], sp->center[2]);
}

void rt_superell_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "superell_specific");
}
