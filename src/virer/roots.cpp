/*
 * roots.cpp: complex roots of real polynomials of degree up to 6 for the
 * ray intersection of curved surfaces.
 *
 * Invariant: works on fixed-size records only (it runs once per ray and
 * solid); the polynomial is made monic and deflated in place, and every
 * root stored has been accepted by the closed form's check or by the
 * iteration's convergence test.
 */
#include "virer/roots.h"
#include "kn/vmath.h"

#include "ku/log.h"

#define ROOTS_MAX_ITER     100
#define ROOTS_REFINE_STEPS 50
#define ROOTS_REFINE_STALE 10

static inline void cx_mul(kn_complex_t *out, const kn_complex_t *a, const kn_complex_t *b)
{
    double re = a->re * b->re - a->im * b->im;
    double im = a->re * b->im + a->im * b->re;
    out->re = re;
    out->im = im;
}

static inline double cx_ampsq(const kn_complex_t *a)
{
    return a->re * a->re + a->im * a->im;
}

/*
 * One Laguerre step at *z: the value p0 = p(Z) and the correction to
 * subtract from Z.  it (the step number) turns the safeguard step.
 */
static void roots_laguerre(const kn_poly_t *eqn, const kn_complex_t *z, int it, kn_complex_t *p0,
                           kn_complex_t *corr)
{
    int n = (int)eqn->degree;

    /* p0 = p(Z), p1 = p'(Z), p2 = p''(Z)/2 by synthetic division */
    kn_complex_t p1 = { 0.0, 0.0 }, p2 = { 0.0, 0.0 }, t;
    p0->re = eqn->coef[0];
    p0->im = 0.0;
    for (int j = 1; j <= n; j++) {
        cx_mul(&t, &p2, z);
        p2.re = t.re + p1.re;
        p2.im = t.im + p1.im;
        cx_mul(&t, &p1, z);
        p1.re = t.re + p0->re;
        p1.im = t.im + p0->im;
        cx_mul(&t, p0, z);
        p0->re = t.re + eqn->coef[j];
        p0->im = t.im;
    }

    /* H = (n-1)^2 p1^2 - n (n-1) p0 p2 */
    kn_complex_t h, p1sq, p0p2, s;
    cx_mul(&p1sq, &p1, &p1);
    cx_mul(&p0p2, p0, &p2);
    double k1 = (double)(n - 1) * (n - 1), k2 = (double)n * (n - 1);
    h.re = k1 * p1sq.re - k2 * p0p2.re;
    h.im = k1 * p1sq.im - k2 * p0p2.im;
    kn_cx_sqrt(&s, &h);

    kn_complex_t dp = { p1.re + s.re, p1.im + s.im };
    kn_complex_t dm = { p1.re - s.re, p1.im - s.im };
    const kn_complex_t *den = (cx_ampsq(&dm) > cx_ampsq(&dp)) ? &dm : &dp;

    if (KN_ZERO(den->re) && KN_ZERO(den->im)) {
        /* Both denominators vanish where p' and p'' do (x^6 - 1
		 * at the start guess 0): the division would throw Z out
		 * to 1e20, too far to come back in 100 iterations.  Step
		 * by 1 + |Z| in a direction that turns each time. */
        double len = 1.0 + sqrt(cx_ampsq(z));
        corr->re = len * cos((double)it);
        corr->im = len * sin((double)it);
    } else {
        corr->re = n * p0->re;
        corr->im = n * p0->im;
        kn_cx_div(corr, den);
    }
}

int rt_poly_findroot(kn_poly_t *eqn, kn_complex_t *nxZ, const char *name)
{
    kn_complex_t p0 = { 0.0, 0.0 }, corr = { 0.0, 0.0 };
    double b = 0.0, diff = 0.0;

    for (int it = 0; it < ROOTS_MAX_ITER; it++) {
        roots_laguerre(eqn, nxZ, it, &p0, &corr);
        nxZ->re -= corr.re;
        nxZ->im -= corr.im;

        diff = cx_ampsq(&corr);
        b = cx_ampsq(nxZ);
        if (diff <= b && (fabs(diff) < KN_NEAR_ZERO || diff <= (b - diff) * 1e-5))
            return it;
    }

    ku_log("rt_poly_findroot: solving for %s didn't converge in %d iterations, b=%g, diff=%g\n",
           name, ROOTS_MAX_ITER, b, diff);
    ku_log("nxZ=%gR+%gI, p0=%gR+%gI\n", nxZ->re, nxZ->im, p0.re, p0.im);
    return -1;
}

int rt_poly_checkroots(const kn_poly_t *eqn, const kn_complex_t *roots, int nroots)
{
    for (int m = 0; m < nroots; m++) {
        kn_complex_t v = { eqn->coef[0], 0.0 }, t;
        for (size_t i = 1; i <= eqn->degree; i++) {
            cx_mul(&t, &v, &roots[m]);
            v.re = t.re + eqn->coef[i];
            v.im = t.im;
        }
        /* written so that a NaN value fails too: a root of garbage is
		 * not a root */
        if (!(fabs(v.re) <= 1e-5) || !(fabs(v.im) <= 1e-5))
            return 1;
    }
    return 0;
}

/* Value and first derivative of p at z (Horner in complex arithmetic). */
static void roots_eval(const kn_poly_t *p, const kn_complex_t *z, kn_complex_t *v, kn_complex_t *dv)
{
    kn_complex_t t;

    v->re = p->coef[0];
    v->im = 0.0;
    dv->re = 0.0;
    dv->im = 0.0;
    for (size_t i = 1; i <= p->degree; i++) {
        cx_mul(&t, dv, z);
        dv->re = t.re + v->re;
        dv->im = t.im + v->im;
        cx_mul(&t, v, z);
        v->re = t.re + p->coef[i];
        v->im = t.im;
    }
}

/* Value and first derivative of p at the real x: the real parts of
 * roots_eval's at x + 0i, rounded the same way (its imaginary parts stay
 * zero), for a third of its work. */
static void roots_eval_real(const kn_poly_t *p, double x, double *v, double *dv)
{
    double val = p->coef[0], der = 0.0;

    for (size_t i = 1; i <= p->degree; i++) {
        der = der * x + val;
        val = val * x + p->coef[i];
    }
    *v = val;
    *dv = der;
}

/* roots_polish for a real root, in real arithmetic: the same steps and
 * the same stopping rule, so the same root to the last bit. */
static void roots_polish_real(const kn_poly_t *p, double *x)
{
    double v, dv;

    roots_eval_real(p, *x, &v, &dv);
    double best = v * v;
    for (int i = 0; i < 8 && best > 0.0; i++) {
        if (KN_ZERO(dv))
            return;
        double nx = *x - v / dv;
        roots_eval_real(p, nx, &v, &dv);
        double a = v * v;
        if (!(a < best))
            return;
        *x = nx;
        best = a;
    }
}

/*
 * Newton steps on p from *z while they make |p(z)| smaller.  The iteration's
 * convergence test stops once a correction is below about 0.3% of |Z|,
 * which leaves hit distances of a large torus wrong in the second decimal
 * and carries that error into every root deflated after it; a few Newton
 * steps restore full precision.  A real root stays real, a complex one
 * complex.
 */
static void roots_polish(const kn_poly_t *p, kn_complex_t *z)
{
    kn_complex_t v, dv;
    int real = (z->im == 0.0);

    if (real) {
        roots_polish_real(p, &z->re);
        return;
    }
    roots_eval(p, z, &v, &dv);
    double best = cx_ampsq(&v);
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
            /* a complex root stays complex (by the deflation's own
			 * test) and keeps its half plane, so that polishing never
			 * turns a near-tangent miss into two equal hits */
            if (!(fabs(nz.im) > 1e-5 * fabs(nz.re)) || ((nz.im > 0.0) != (z->im > 0.0)))
                return;
        }
        roots_eval(p, &nz, &v, &dv);
        double a = cx_ampsq(&v);
        if (!(a < best))
            return;
        *z = nz;
        best = a;
    }
}

/*
 * Further Laguerre steps on p from *z in complex arithmetic; *z becomes the
 * point of smallest |p| met.  The iteration stops up to about 0.3% of |Z|
 * from a root, while a root's kind is judged by its imaginary part against
 * 1e-5 of its real part: unrefined, a real root can look complex (its hits
 * lost, and the deflation by a false pair spoils the other roots) and a Z
 * stopped on the real axis beside a complex pair can look real (phantom
 * hits where a ray passes just over a large torus).  Beside such a pair
 * the steps may bounce along the axis, raising |p|, before one leaves it,
 * so the walk ends only when the steps become negligible or |p| has not
 * fallen for ROOTS_REFINE_STALE steps.
 */
static void roots_refine(const kn_poly_t *p, kn_complex_t *z)
{
    kn_complex_t v, dv, p0, corr, cur = *z;
    int stale = 0;

    roots_eval(p, z, &v, &dv);
    double best = cx_ampsq(&v);
    for (int i = 0; i < ROOTS_REFINE_STEPS && best > 0.0 && stale < ROOTS_REFINE_STALE; i++) {
        roots_laguerre(p, &cur, i, &p0, &corr);
        cur.re -= corr.re;
        cur.im -= corr.im;
        roots_eval(p, &cur, &v, &dv);
        double a = cx_ampsq(&v);
        if (a < best) {
            *z = cur;
            best = a;
            stale = 0;
        } else {
            stale++;
        }
        /* converged to the last bits: nothing more to gain */
        if (cx_ampsq(&corr) <= 1e-24 * cx_ampsq(&cur))
            break;
    }
}

/* Drops the constant term: the polynomial divided by x. */
static void roots_drop_constant(kn_poly_t *eqn)
{
    eqn->coef[eqn->degree] = 0.0;
    eqn->degree--;
}

/* Polishes the n stored roots against the undeflated polynomial; returns n. */
static int roots_polish_all(const kn_poly_t *orig, kn_complex_t *roots, int n)
{
    for (int i = 0; i < n; i++)
        roots_polish(orig, &roots[i]);
    return n;
}

/* roots_polish_all, passing over roots whose imaginary part is at least
 * im_skip in size. */
static int roots_polish_near_real(const kn_poly_t *orig, kn_complex_t *roots, int n,
                                  double im_skip)
{
    for (int i = 0; i < n; i++)
        if (!(fabs(roots[i].im) >= im_skip))
            roots_polish(orig, &roots[i]);
    return n;
}

int rt_poly_roots(kn_poly_t *eqn, kn_complex_t roots[], const char *name)
{
    return rt_poly_roots_near_real(eqn, roots, name, INFINITY);
}

int rt_poly_roots_near_real(kn_poly_t *eqn, kn_complex_t roots[], const char *name,
                            double im_skip)
{
    int n = 0;

    while (eqn->degree > 0 && KN_ZERO(eqn->coef[0])) {
        for (size_t i = 0; i < eqn->degree; i++)
            eqn->coef[i] = eqn->coef[i + 1];
        eqn->coef[eqn->degree] = 0.0;
        eqn->degree--;
    }
    if (eqn->degree == 0)
        return 0;

    kn_poly_scale(eqn, 1.0 / eqn->coef[0]);
    kn_poly_t orig = *eqn;

    while (eqn->degree > 0 && KN_ZERO(eqn->coef[eqn->degree])) {
        roots[n].re = 0.0;
        roots[n].im = 0.0;
        n++;
        roots_drop_constant(eqn);
    }

    while (eqn->degree > 2) {
        if (eqn->degree == 4) {
            if (kn_poly_quartic_roots(&roots[n], eqn) && rt_poly_checkroots(eqn, &roots[n], 4) == 0)
                return roots_polish_near_real(&orig, roots, n + 4, im_skip);
        } else if (eqn->degree == 3) {
            if (kn_poly_cubic_roots(&roots[n], eqn) && rt_poly_checkroots(eqn, &roots[n], 3) == 0)
                return roots_polish_near_real(&orig, roots, n + 3, im_skip);
        }

        roots[n].re = 0.0;
        roots[n].im = 1e-39;
        if (rt_poly_findroot(eqn, &roots[n], name) < 0)
            return roots_polish_all(&orig, roots, n);
        roots_refine(eqn, &roots[n]);
        /* Deflate by an accurate root, or its error spreads to the rest;
		 * a root's kind is decided once it is refined, before it is
		 * polished. */
        kn_poly_t div;
        div.magic = KN_POLY_MAGIC;
        for (int i = 0; i <= KN_POLY_MAX_DEGREE; i++)
            div.coef[i] = 0.0;
        if (fabs(roots[n].im) > 1e-5 * fabs(roots[n].re)) {
            /* a complex pair: divide by x^2 - 2 Re x + |Z|^2 */
            roots_polish(eqn, &roots[n]);
            roots[n + 1].re = roots[n].re;
            roots[n + 1].im = -roots[n].im;
            div.degree = 2;
            div.coef[0] = 1.0;
            div.coef[1] = -2.0 * roots[n].re;
            div.coef[2] = roots[n].re * roots[n].re + roots[n].im * roots[n].im;
            n += 2;
        } else {
            roots[n].im = 0.0;
            roots_polish(eqn, &roots[n]);
            div.degree = 1;
            div.coef[0] = 1.0;
            div.coef[1] = -roots[n].re;
            n++;
        }
        kn_poly_t rem;
        kn_poly_synthetic_division(eqn, &rem, eqn, &div);
    }

    if (eqn->degree == 1) {
        roots[n].re = -eqn->coef[1];
        roots[n].im = 0.0;
        n++;
    } else if (eqn->degree == 2) {
        kn_poly_quadratic_roots(&roots[n], eqn);
        n += 2;
    }
    return roots_polish_all(&orig, roots, n);
}
