/*
 * tor_shot_solver_test.cpp: the torus shot against the solve it replaced,
 * kept here: every root of the closed-form quartic polished in complex
 * arithmetic, no early reject.  Seeded rays at thin, common, fat and horn
 * tori of several sizes (random ones, rays grazing the tube at offsets
 * from 1e-12 to 1e-2 of the sweep radius, rays along the faces of the
 * shell the shot rejects outside of), at the default distance tolerance
 * and a coarse one: the same hit count, distances equal to the last bit.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_ray.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "prim_ray_test_util.h"

namespace {

/* ---- the former solve ---- */

void old_cx_mul(kn_complex_t *out, const kn_complex_t *a, const kn_complex_t *b)
{
    double re = a->re * b->re - a->im * b->im;
    double im = a->re * b->im + a->im * b->re;
    out->re = re;
    out->im = im;
}

double old_ampsq(const kn_complex_t *a)
{
    return a->re * a->re + a->im * a->im;
}

void old_eval(const kn_poly_t *p, const kn_complex_t *z, kn_complex_t *v, kn_complex_t *dv)
{
    kn_complex_t t;
    v->re = p->coef[0];
    v->im = 0.0;
    dv->re = dv->im = 0.0;
    for (size_t i = 1; i <= p->degree; i++) {
        old_cx_mul(&t, dv, z);
        dv->re = t.re + v->re;
        dv->im = t.im + v->im;
        old_cx_mul(&t, v, z);
        v->re = t.re + p->coef[i];
        v->im = t.im;
    }
}

/* Newton steps in complex arithmetic while |p| falls, for every root. */
void old_polish(const kn_poly_t *p, kn_complex_t *z)
{
    kn_complex_t v, dv;
    int real = (z->im == 0.0);
    old_eval(p, z, &v, &dv);
    double best = old_ampsq(&v);
    for (int i = 0; i < 8 && best > 0.0; i++) {
        if (KN_ZERO(dv.re) && KN_ZERO(dv.im))
            return;
        kn_complex_t nz;
        if (real) {
            nz.re = z->re - v.re / dv.re;
            nz.im = 0.0;
        } else {
            kn_complex_t step = v;
            kn_cx_div(&step, &dv);
            nz.re = z->re - step.re;
            nz.im = z->im - step.im;
            if (!(fabs(nz.im) > 1e-5 * fabs(nz.re)) || ((nz.im > 0.0) != (z->im > 0.0)))
                return;
        }
        old_eval(p, &nz, &v, &dv);
        double a = old_ampsq(&v);
        if (!(a < best))
            return;
        *z = nz;
        best = a;
    }
}

/* The former shot's roots, unit-space distances from pp, descending. */
int old_roots(const struct tor_specific *tor, const struct xray *rp, double tol, double k[4])
{
    vect_t dp, pp, rel, c;
    KN_MAT4X3VEC(dp, tor->SoR, rp->r_dir);
    kn_vec_unitize(dp);
    KN_VSUB2(rel, rp->r_pt, tor->v);
    KN_MAT4X3VEC(pp, tor->SoR, rel);
    double cor_proj = KN_VDOT(pp, dp);
    KN_VJOIN1(c, pp, -cor_proj, dp);
    double I = KN_VDOT(dp, dp), Hxy = dp[0] * dp[0] + dp[1] * dp[1];
    double K = dp[0] * c[0] + dp[1] * c[1], L = 2.0 * (dp[2] * c[2]) + 2.0 * K;
    double W = KN_VDOT(c, c) + 1.0 - tor->alpha * tor->alpha, E = c[0] * c[0] + c[1] * c[1];
    kn_poly_t q;
    memset(&q, 0, sizeof(q));
    q.magic = KN_POLY_MAGIC;
    q.degree = 4;
    q.coef[0] = I * I;
    q.coef[1] = 2.0 * L * I;
    q.coef[2] = L * L + 2.0 * W * I - 4.0 * Hxy;
    q.coef[3] = 2.0 * W * L - 8.0 * K;
    q.coef[4] = W * W - 4.0 * E;

    kn_complex_t roots[4];
    int n;
    kn_poly_t monic = q;
    /* the closed form's path as it ran; anything else through the
     * library's general solver, which never skipped a root */
    if (!KN_ZERO(monic.coef[0]) && !KN_ZERO(monic.coef[4])) {
        kn_poly_scale(&monic, 1.0 / monic.coef[0]);
        if (kn_poly_quartic_roots(roots, &monic) && rt_poly_checkroots(&monic, roots, 4) == 0) {
            for (int i = 0; i < 4; i++)
                old_polish(&monic, &roots[i]);
            n = 4;
        } else {
            n = rt_poly_roots(&q, roots, "ref");
        }
    } else {
        n = rt_poly_roots(&q, roots, "ref");
    }
    if (n != 4)
        return 0;
    int kept = 0;
    for (int i = 0; i < 4; i++)
        if (roots[i].im > -tol && roots[i].im < tol)
            k[kept++] = roots[i].re - cor_proj;
    if (kept == 1 || kept == 3)
        return 0;
    for (int i = 0; i + 1 < kept; i++)
        for (int j = 0; j + 1 < kept - i; j++)
            if (k[j] < k[j + 1]) {
                double s = k[j];
                k[j] = k[j + 1];
                k[j + 1] = s;
            }
    return kept;
}

/* ---- the scenes ---- */

void unit_random(std::mt19937_64 &rng, double out[3])
{
    std::normal_distribution<double> g(0, 1);
    do {
        for (int k = 0; k < 3; k++)
            out[k] = g(rng);
    } while (KN_MAGNITUDE(out) < 1e-6);
    kn_vec_unitize(out);
}

struct rt_tor_internal *make_tor(const double v[3], const double h[3], const double a[3], double R,
                                 double r)
{
    struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
    t->magic = RT_TOR_INTERNAL_MAGIC;
    KN_VMOVE(t->v, v);
    KN_VMOVE(t->h, h);
    t->r_a = t->r_b = R;
    t->r_h = r;
    KN_VSCALE(t->a, a, R);
    vect_t b;
    KN_VCROSS(b, h, a);
    KN_VSCALE(t->b, b, R);
    return t;
}

/* A torus of sweep radius R and tube alpha R in a random frame. */
struct Case {
    double v[3], h[3], a[3], b[3], R, alpha;
};

Case make_case(std::mt19937_64 &rng, double R, double alpha)
{
    Case c;
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 3; k++)
        c.v[k] = 3 * R * u(rng);
    unit_random(rng, c.h);
    kn_vec_ortho(c.a, c.h);
    KN_VCROSS(c.b, c.h, c.a);
    c.R = R;
    c.alpha = alpha;
    return c;
}

/* Model point of the torus frame's (x, y, z), in units of R. */
void model_point(const Case &c, double x, double y, double z, double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = c.v[k] + c.R * (x * c.a[k] + y * c.b[k] + z * c.h[k]);
}

void model_dir(const Case &c, const double d[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = d[0] * c.a[k] + d[1] * c.b[k] + d[2] * c.h[k];
}

struct Tally {
    int rays = 0, hits = 0, mismatched = 0;
};

/* Shoots pt along dir at the torus both ways and compares. */
void compare_ray(PrimSolid &s, PrimShot &shot, const double pt[3], const double dir[3], double tol,
                 Tally *tl)
{
    shot.aim(pt, dir);
    const struct tor_specific *tor = (const struct tor_specific *)s.st.st_specific;
    double k[4];
    int want = old_roots(tor, &shot.ap.a_ray, tol, k);
    int got = -1;
    std::vector<struct seg *> segs = shot.shoot(s, &got);
    tl->rays++;
    tl->hits += want > 0;
    bool same = got == want && (int)segs.size() == want / 2;
    for (int j = 0; same && j < want; j++) {
        const struct seg *sp = segs[j / 2];
        double d = (j % 2 == 0) ? sp->seg_in.hit_dist : sp->seg_out.hit_dist;
        double ref = k[want - 1 - j] * tor->r1;
        same = d == ref;
    }
    if (!same) {
        tl->mismatched++;
        ADD_FAILURE() << "ray (" << pt[0] << ", " << pt[1] << ", " << pt[2] << ") dir (" << dir[0]
                      << ", " << dir[1] << ", " << dir[2] << "): " << got << " hits, before "
                      << want;
    }
}

/* Random rays: starts in a box round the torus, and rays from afar aimed
 * near the tube's centre circle. */
void random_rays(PrimSolid &s, PrimShot &shot, const Case &c, std::mt19937_64 &rng, int n,
                 double tol, Tally *tl)
{
    std::uniform_real_distribution<double> u(-1, 1);
    double span = 1 + c.alpha;
    for (int i = 0; i < n; i++) {
        double pt[3], dir[3], d[3];
        if (i % 2 == 0) {
            model_point(c, 1.5 * span * u(rng), 1.5 * span * u(rng), 1.5 * span * u(rng), pt);
            unit_random(rng, dir);
        } else {
            double ang = M_PI * u(rng), off[3], target[3];
            unit_random(rng, off);
            double x = cos(ang) + 1.3 * c.alpha * u(rng) * off[0];
            double y = sin(ang) + 1.3 * c.alpha * u(rng) * off[1];
            double z = 1.3 * c.alpha * u(rng) * off[2];
            model_point(c, x, y, z, target);
            unit_random(rng, d);
            model_dir(c, d, dir);
            for (int k = 0; k < 3; k++)
                pt[k] = target[k] - 4 * span * c.R * dir[k];
        }
        compare_ray(s, shot, pt, dir, tol, tl);
    }
}

/* Rays tangent to the tube at a random point, moved off it along the
 * normal by each offset (in units of R, both ways). */
void grazing_rays(PrimSolid &s, PrimShot &shot, const Case &c, std::mt19937_64 &rng, int n,
                  double tol, Tally *tl)
{
    static const double offsets[] = { 0, 1e-12, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
                                      1e-5, 1e-4, 3e-4, 1e-3, 3e-3, 1e-2 };
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    for (int i = 0; i < n; i++) {
        double th = u(rng), ph = u(rng);
        /* point and outward normal in the frame */
        double nrm[3] = { cos(ph) * cos(th), cos(ph) * sin(th), sin(ph) };
        double p[3] = { cos(th) + c.alpha * nrm[0], sin(th) + c.alpha * nrm[1],
                        c.alpha * nrm[2] };
        double w[3], tan[3];
        unit_random(rng, w);
        KN_VCROSS(tan, nrm, w);
        kn_vec_unitize(tan);
        double dir[3];
        model_dir(c, tan, dir);
        for (double off : offsets) {
            for (int sign = -1; sign <= 1; sign += 2) {
                if (off == 0 && sign > 0)
                    continue;
                double q[3], pt[3];
                for (int k = 0; k < 3; k++)
                    q[k] = p[k] + sign * off * nrm[k];
                model_point(c, q[0], q[1], q[2], pt);
                for (int k = 0; k < 3; k++)
                    pt[k] -= 3 * (1 + c.alpha) * c.R * dir[k];
                compare_ray(s, shot, pt, dir, tol, tl);
            }
        }
    }
}

/* Rays along the faces of the shell round the torus (the slab's planes,
 * the outer and inner cylinders), a little inside and outside each, and
 * rays through the hole just inside the inner cylinder. */
void shell_rays(PrimSolid &s, PrimShot &shot, const Case &c, std::mt19937_64 &rng, int n,
                double tol, Tally *tl)
{
    static const double margins[] = { 0, 1e-4, 5e-4, 1e-3, 2e-3, 1e-2, 5e-2 };
    std::uniform_real_distribution<double> u(-1, 1), ang(0, 2 * M_PI);
    for (int i = 0; i < n; i++) {
        for (double m : margins) {
            for (int sign = -1; sign <= 1; sign += 2) {
                double e = m * sign, d[3], q[3], pt[3], dir[3];
                /* in a plane z = +-(alpha + e) */
                double th = ang(rng);
                d[0] = cos(th);
                d[1] = sin(th);
                d[2] = 0;
                double side = u(rng) < 0 ? -1 : 1;
                double off = 0.9 * u(rng);
                q[0] = off * -d[1] - 3 * d[0];
                q[1] = off * d[0] - 3 * d[1];
                q[2] = side * (c.alpha + e);
                model_point(c, q[0], q[1], q[2], pt);
                model_dir(c, d, dir);
                compare_ray(s, shot, pt, dir, tol, tl);
                /* tangent to the cylinder of radius 1 + alpha + e, at any
                 * slope */
                double rad = 1 + c.alpha + e;
                th = ang(rng);
                double slope = 0.5 * u(rng);
                d[0] = -sin(th);
                d[1] = cos(th);
                d[2] = slope;
                kn_vec_unitize(d);
                q[0] = rad * cos(th) - 3 * d[0];
                q[1] = rad * sin(th) - 3 * d[1];
                q[2] = c.alpha * u(rng) - 3 * d[2];
                model_point(c, q[0], q[1], q[2], pt);
                model_dir(c, d, dir);
                compare_ray(s, shot, pt, dir, tol, tl);
                /* through the hole near the inner cylinder */
                rad = 1 - c.alpha - e;
                if (rad > 0) {
                    th = ang(rng);
                    double r0 = rad * (0.999 + 0.001 * u(rng));
                    d[0] = 0.1 * u(rng);
                    d[1] = 0.1 * u(rng);
                    d[2] = 1;
                    kn_vec_unitize(d);
                    q[0] = r0 * cos(th) - 3 * d[0];
                    q[1] = r0 * sin(th) - 3 * d[1];
                    q[2] = -3 * d[2];
                    model_point(c, q[0], q[1], q[2], pt);
                    model_dir(c, d, dir);
                    compare_ray(s, shot, pt, dir, tol, tl);
                }
            }
        }
    }
}

/* Every scene at every torus shape and size, at distance tolerance tol
 * (null rtip: the default). */
Tally run_all(uint64_t seed, struct rt_i *rtip, double tol)
{
    static const double alphas[] = { 0.005, 0.02, 0.15, 0.4, 0.8, 1.0 };
    static const double sizes[] = { 1.0, 12.5, 800.0 };
    std::mt19937_64 rng(seed);
    Tally tl;
    for (double R : sizes) {
        for (double alpha : alphas) {
            Case c = make_case(rng, R, alpha);
            PrimSolid s(ID_TOR, make_tor(c.v, c.h, c.a, R, alpha * R));
            EXPECT_EQ(s.prep(rtip), 0);
            PrimShot shot;
            shot.ap.a_rt_i = rtip;
            random_rays(s, shot, c, rng, 800, tol, &tl);
            grazing_rays(s, shot, c, rng, 30, tol, &tl);
            shell_rays(s, shot, c, rng, 40, tol, &tl);
        }
    }
    return tl;
}

TEST(TorShotSolver, SameHitsAsTheFormerSolveAtTheDefaultTolerance)
{
    Tally tl = run_all(91, nullptr, 0.0005);
    EXPECT_EQ(tl.mismatched, 0) << "of " << tl.rays;
    EXPECT_GT(tl.hits, tl.rays / 5);
    EXPECT_GT(tl.rays, 30000);
}

TEST(TorShotSolver, SameHitsAsTheFormerSolveAtACoarseTolerance)
{
    /* only the tolerance of the instance is read by the shot */
    struct rt_i *rtip = (struct rt_i *)ku_calloc(1, sizeof(struct rt_i), "test rt_i");
    rtip->rti_magic = RT_I_MAGIC;
    rtip->rti_tol.magic = KN_TOL_MAGIC;
    rtip->rti_tol.dist = 0.05;
    rtip->rti_tol.dist_sq = 0.05 * 0.05;
    rtip->rti_tol.perp = 1e-6;
    rtip->rti_tol.para = 1 - 1e-6;
    Tally tl = run_all(92, rtip, 0.05);
    EXPECT_EQ(tl.mismatched, 0) << "of " << tl.rays;
    EXPECT_GT(tl.hits, tl.rays / 5);
    ku_free(rtip, "test rt_i");
}

} // namespace
