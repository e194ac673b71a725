/*
 * conic_ell_measure.cpp: the curved surface's area of the elliptical
 * paraboloid and hyperboloid.
 *
 * With the base semi-axes A = r1 Au, B = r2 Bunit and the height h, the
 * surface is V + d(rho) Hunit + rho (cos th A + sin th B), rho in [0, 1],
 * and its area element is rho sqrt(a + q d'(rho)^2) drho dth with
 * a = (r1 r2)^2 and q(th) = r2^2 cos^2 th + r1^2 sin^2 th.  The
 * paraboloid (d = h (1 - rho^2)) integrates in rho in closed form; the
 * hyperboloid (d = c + h - sqrt(c^2 + k rho^2), k = (2c + h) h) does not.
 *
 * Invariant: nothing here allocates; every loop is bounded, whatever the
 * values (non-finite input gives a non-finite area, never a hang).
 */
#include <math.h>

#include "kn/vmath.h"
#include "virer/primitives/common/conic_ell.h"

/* The angle's trapezoid rule doubles from this many points ... */
#define CEM_MIN_ANGLES 8
/* ... to at most this many, until two estimates agree to CEM_REL. */
#define CEM_MAX_ANGLES (1 << 16)
#define CEM_REL        1e-13

struct cem_shape {
    double a, r1sq, r2sq, h, c, k;
    int hyperbolic;
};

/* The paraboloid's rho integral at q: ((a + b)^1.5 - a^1.5) / (3b) with
 * b = 4 h^2 q, written as (x^2 + x y + y^2) / (3 (x + y)), x = sqrt(a + b),
 * y = sqrt(a), so that a flat solid loses no digits. */
static double cem_parabolic(const struct cem_shape *m, double q)
{
    double x = sqrt(m->a + 4.0 * m->h * m->h * q), y = sqrt(m->a);
    return (x * x + x * y + y * y) / (3.0 * (x + y));
}

/* Ten-point Gauss-Legendre rule on [-1, 1]: nodes and weights. */
static const double cem_gl_x[5] = { 0.1488743389816312, 0.4333953941292472, 0.6794095682990244,
                                    0.8650633666889845, 0.9739065285171717 };
static const double cem_gl_w[5] = { 0.2955242247147529, 0.2692667193099963, 0.2190863625159820,
                                    0.1494513491505806, 0.0666713443086881 };

/* The smallest first panel of the hyperboloid's profile integral. */
#define CEM_MIN_PANEL 0x1p-60

/* The hyperboloid's integrand in w = rho^2 (the element is half of it). */
static double cem_hyp_element(const struct cem_shape *m, double q, double w)
{
    return 0.5 * sqrt(m->a + q * m->k * m->k * w / (m->c * m->c + m->k * w));
}

/* The element integrated over [lo, hi] by the ten-point rule. */
static double cem_gl(const struct cem_shape *m, double q, double lo, double hi)
{
    double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo), sum = 0.0;

    for (int i = 0; i < 5; i++)
        sum += cem_gl_w[i] * (cem_hyp_element(m, q, mid - half * cem_gl_x[i]) +
                              cem_hyp_element(m, q, mid + half * cem_gl_x[i]));
    return sum * half;
}

/* The rho integral of the hyperboloid at q.  The element is
 * sqrt((a c^2 + (a k + Q) w) / (c^2 + k w)) / 2, Q = q k^2, whose branch
 * point -a c^2 / (a k + Q) may lie close to w = 0; panels doubling in
 * length from the branch point's distance keep it at least a panel's
 * length away from each, where the rule converges fast. */
static double cem_hyperbolic(const struct cem_shape *m, double q)
{
    double c2 = m->c * m->c;
    double lo = 0.0, len = m->a * c2 / (m->a * m->k + q * m->k * m->k), sum = 0.0;

    if (!(len >= CEM_MIN_PANEL))
        len = CEM_MIN_PANEL; /* also a branch point that is not a number */
    while (lo < 1.0) {
        double hi = lo + len < 1.0 ? lo + len : 1.0;
        sum += cem_gl(m, q, lo, hi);
        lo = hi;
        len *= 2.0;
    }
    return sum;
}

static double cem_inner(const struct cem_shape *m, double th)
{
    double cs = cos(th), sn = sin(th);
    double q = m->r2sq * cs * cs + m->r1sq * sn * sn;
    return m->hyperbolic ? cem_hyperbolic(m, q) : cem_parabolic(m, q);
}

/* The trapezoid rule over the whole turn, doubled until it settles. */
static double cem_turn(const struct cem_shape *m)
{
    int n = CEM_MIN_ANGLES;
    double sum = 0.0, est;

    for (int i = 0; i < n; i++)
        sum += cem_inner(m, 2.0 * M_PI * i / n);
    est = 2.0 * M_PI * sum / n;
    while (n < CEM_MAX_ANGLES) {
        /* the new points lie halfway between the old */
        for (int i = 0; i < n; i++)
            sum += cem_inner(m, 2.0 * M_PI * (i + 0.5) / n);
        n *= 2;
        double next = 2.0 * M_PI * sum / n;
        int settled = fabs(next - est) <= CEM_REL * fabs(next);
        est = next;
        if (settled || !isfinite(est))
            break;
    }
    return est;
}

double rt_conic_ell_lateral_area(const struct conic_ell *ce)
{
    struct cem_shape m;
    double h = KN_MAGNITUDE(ce->H), r1 = ce->r1, r2 = ce->r2;

    if (!ce->hyperbolic && r1 == r2) {
        double r = r1;
        /* (pi r / (6 h^2)) ((r^2 + 4h^2)^1.5 - r^3), as in cem_parabolic */
        struct cem_shape p = { r * r * r * r, r * r, r * r, h, 0.0, 0.0, 0 };
        return 2.0 * M_PI * cem_parabolic(&p, r * r);
    }
    m.a = r1 * r1 * r2 * r2;
    m.r1sq = r1 * r1;
    m.r2sq = r2 * r2;
    m.h = h;
    m.c = ce->c;
    m.k = (2.0 * ce->c + h) * h;
    m.hyperbolic = ce->hyperbolic;
    return cem_turn(&m);
}
