/*
 * poly.cpp: arithmetic on small polynomials, synthetic division and the
 * closed-form roots of quadratics, cubics and quartics.
 *
 * Invariant: degrees stay within KN_POLY_MAX_DEGREE (a product that would
 * exceed it is refused), coefficients beyond the degree are zero in every
 * record built here, and nothing here allocates or fails fatally.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/poly.h"
#include "kn/vmath.h"

#include <string.h>

#include "ku/log.h"

/* A zeroed record of the given degree. */
static void poly_zero(kn_poly_t *p, size_t degree)
{
    // Clearing the whole record first is what keeps the coefficients beyond the degree at zero.
    memset(p, 0, sizeof(*p));
    p->magic = KN_POLY_MAGIC;
    p->degree = degree;
}

// coef[0] belongs to the highest power, so the shorter operand is shifted to line up the constant
// terms: {1,2,3} + {4,5} gives {1,6,8}. The result keeps the larger degree even if leading terms
// cancel.
kn_poly_t *kn_poly_add(kn_poly_t *sum, const kn_poly_t *a, const kn_poly_t *b)
{
    const kn_poly_t *hi = a, *lo = b;
    kn_poly_t h, l;

    if (b->degree > a->degree) {
        hi = b;
        lo = a;
    }
    // Working on copies lets sum be the same record as a or b.
    h = *hi;
    l = *lo;
    size_t shift = h.degree - l.degree;
    for (size_t i = 0; i <= l.degree; i++)
        h.coef[i + shift] += l.coef[i];
    *sum = h;
    return sum;
}

kn_poly_t *kn_poly_sub(kn_poly_t *diff, const kn_poly_t *a, const kn_poly_t *b)
{
    kn_poly_t r, x = *a, y = *b;

    poly_zero(&r, 0);
    // The shorter operand is again shifted to the low powers: {4,5} - {1,2,3} gives {-1,2,2}.
    if (x.degree < y.degree) {
        size_t shift = y.degree - x.degree;
        r.degree = y.degree;
        for (size_t i = 0; i <= x.degree; i++)
            r.coef[i + shift] = x.coef[i];
        for (size_t i = 0; i <= y.degree; i++)
            r.coef[i] -= y.coef[i];
    } else {
        size_t shift = x.degree - y.degree;
        r.degree = x.degree;
        for (size_t i = 0; i <= x.degree; i++)
            r.coef[i] = x.coef[i];
        for (size_t i = 0; i <= y.degree; i++)
            r.coef[i + shift] -= y.coef[i];
    }
    *diff = r;
    return diff;
}

kn_poly_t *kn_poly_mul(kn_poly_t *prod, const kn_poly_t *a, const kn_poly_t *b)
{
    kn_poly_t r, x = *a, y = *b;

    // Products of two linear or two quadratic factors are written out; other degrees use the
    // general convolution. Only the latter checks the limit, so KN_POLY_MAX_DEGREE must be at
    // least 4.
    poly_zero(&r, x.degree + y.degree);
    if (x.degree == 1 && y.degree == 1) {
        r.coef[0] = x.coef[0] * y.coef[0];
        r.coef[1] = x.coef[0] * y.coef[1] + x.coef[1] * y.coef[0];
        r.coef[2] = x.coef[1] * y.coef[1];
    } else if (x.degree == 2 && y.degree == 2) {
        r.coef[0] = x.coef[0] * y.coef[0];
        r.coef[1] = x.coef[0] * y.coef[1] + x.coef[1] * y.coef[0];
        r.coef[2] = x.coef[0] * y.coef[2] + x.coef[1] * y.coef[1] + x.coef[2] * y.coef[0];
        r.coef[3] = x.coef[1] * y.coef[2] + x.coef[2] * y.coef[1];
        r.coef[4] = x.coef[2] * y.coef[2];
    } else {
        // The refusal still overwrites prod, so callers have to test for NULL before using it.
        if (r.degree > KN_POLY_MAX_DEGREE) {
            *prod = r;
            return NULL;
        }
        for (size_t i = 0; i <= x.degree; i++)
            for (size_t j = 0; j <= y.degree; j++)
                r.coef[i + j] += x.coef[i] * y.coef[j];
    }
    *prod = r;
    return prod;
}

kn_poly_t *kn_poly_scale(kn_poly_t *poly, double factor)
{
    for (size_t i = 0; i <= poly->degree; i++)
        poly->coef[i] *= factor;
    return poly;
}

// The operands are copied first, so quo and rem may overlap them. The divisor's leading
// coefficient must be nonzero, as it is divided by.
void kn_poly_synthetic_division(kn_poly_t *quo, kn_poly_t *rem, const kn_poly_t *dividend,
                                const kn_poly_t *divisor)
{
    kn_poly_t q = *dividend, d = *divisor, r;
    size_t n = q.degree, m = d.degree;

    poly_zero(&r, 0);
    /* Division by a constant, or by something of higher degree, has the
	 * plain answers; the general loop below would index past the record. */
    if (m == 0) {
        kn_poly_scale(&q, 1.0 / d.coef[0]);
        *quo = q;
        *rem = r;
        return;
    }
    if (m > n) {
        r = q;
        r.magic = KN_POLY_MAGIC;
        poly_zero(&q, 0);
        *quo = q;
        *rem = r;
        return;
    }

    // q starts as the dividend and is reduced in place: quotient terms form at the front and the
    // remainder is left behind them. For {1,-3,5} by {1,-1} it becomes {1,-2,3}, the quotient x -
    // 2 and remainder 3.
    q.degree = n - m;
    r.degree = (m - 1 < n) ? m - 1 : n;
    for (size_t i = 0; i <= q.degree; i++) {
        q.coef[i] /= d.coef[0];
        for (size_t j = 1; j <= m; j++)
            q.coef[i + j] -= d.coef[j] * q.coef[i];
    }
    // The remainder moves to its own record, and its old slots are cleared so that nothing stays
    // beyond the quotient's degree.
    for (size_t i = 0; i <= r.degree; i++) {
        r.coef[i] = q.coef[q.degree + 1 + i];
        q.coef[q.degree + 1 + i] = 0.0;
    }
    *quo = q;
    *rem = r;
}

// Returns success, not a number of roots. A linear equation stores its one root twice; without any
// power of x left the answer is 0 and roots is not written.
int kn_poly_quadratic_roots(kn_complex_t roots[2], const kn_poly_t *poly)
{
    double a = poly->coef[0], b = poly->coef[1], c = poly->coef[2];

    if (KN_ZERO(a)) {
        if (KN_ZERO(b))
            return 0;
        roots[0].re = roots[1].re = -c / b;
        roots[0].im = roots[1].im = 0.0;
        return 1;
    }

    double d = b * b - 4.0 * a * c;
    double e = 0.5 / a;

    if (d > 0.0) {
        double h = sqrt(d);
        if (KN_ZERO(b)) {
            // Here the positive root comes first, whereas the branch below sorts upwards. For x^2
            // - 3x + 2 that one has q=2, hence roots 1 and 2.
            roots[0].re = fabs(h * e);
            roots[1].re = -roots[0].re;
        } else {
            /* the form that avoids cancellation between b and h */
            double q = (b > 0.0) ? -0.5 * (b + h) : -0.5 * (b - h);
            double r1 = c / q, r2 = q / a;
            roots[0].re = (r1 < r2) ? r1 : r2;
            roots[1].re = (r1 < r2) ? r2 : r1;
        }
        roots[0].im = roots[1].im = 0.0;
    } else if (KN_ZERO(d)) {
        roots[0].re = roots[1].re = -b * e;
        roots[0].im = roots[1].im = 0.0;
    } else {
        // Conjugate pair: x^2 + 2x + 5 has d=-16, giving -1 + 2i and -1 - 2i.
        roots[0].re = roots[1].re = -b * e;
        roots[0].im = sqrt(-d) * e;
        roots[1].im = -roots[0].im;
    }
    return 1;
}

/* Real cube root with the sign of x; a value not above zero counts as
 * negative. */
static double poly_cbrt(double x)
{
    // pow() yields NaN for a negative base with a fractional exponent, so the sign is handled
    // apart.
    return (x > 0.0) ? pow(x, 1.0 / 3.0) : -pow(-x, 1.0 / 3.0);
}

// The leading coefficient is taken as 1 and never read. Substituting x = y - a/3 leaves y^3 + p*y
// + q, and the sign of D selects the solution. Inputs too large for the powers below return 0.
int kn_poly_cubic_roots(kn_complex_t roots[3], const kn_poly_t *poly)
{
    double a = poly->coef[1], b = poly->coef[2], c = poly->coef[3];

    if (fabs(a) > 1e36)
        return 0;
    double s = a * 0.3333333333333333;
    double p = b - s * a;
    if (fabs(p) > 1e36)
        return 0;
    double q = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) * 0.037037037037037035;
    if (fabs(q) > 1e36 || p * p > 1e36)
        return 0;

    double D = p * p * p * 0.037037037037037035 + q * q * 0.25;

    // One real root and a conjugate pair by Cardano's formula: x^3 - 1 has D=0.25, A=1 and B=0,
    // giving 1 and -0.5 +/- 0.866i.
    if (D > 0.0) {
        double r = sqrt(D), h = -q * 0.5;
        double A = poly_cbrt(h + r), B = poly_cbrt(h - r);
        roots[0].re = A + B;
        roots[0].im = 0.0;
        roots[1].re = roots[2].re = -(A + B) * 0.5;
        roots[1].im = (A - B) * KN_SQRT3 * 0.5;
        roots[2].im = -roots[1].im;
    } else if (KN_ZERO(D)) {
        // A repeated root: x^3 - 3x + 2 has q=2, so g=-2 and the other two are 1.
        double g = 2.0 * poly_cbrt(-q * 0.5);
        roots[0].re = g;
        roots[1].re = roots[2].re = -g * 0.5;
        roots[0].im = roots[1].im = roots[2].im = 0.0;
    } else {
        if (p >= 0.0) {
            roots[0].re = roots[1].re = roots[2].re = 0.0;
        } else {
            double m = sqrt(-p / 3.0);
            double u = (-q * 0.5) / (m * (-p / 3.0));
            double v;
            // Rounding can push u just outside -1..1, where acos() gives NaN; the limits use
            // acos(1)/3 = 0 and acos(-1)/3 = pi/3.
            if (u >= 1.0)
                v = 0.0;
            else if (u <= -1.0)
                v = 1.0471975511965979;
            else
                v = acos(u) / 3.0;
            double c1 = cos(v), s1 = KN_SQRT3 * sin(v);
            roots[0].re = 2.0 * m * c1;
            roots[1].re = (s1 - c1) * m;
            roots[2].re = (-s1 - c1) * m;
        }
        roots[0].im = roots[1].im = roots[2].im = 0.0;
    }
    // Undoes the substitution; being real, the shift leaves the imaginary parts alone.
    for (int i = 0; i < 3; i++)
        roots[i].re -= s;
    return 1;
}

// Ferrari's method for a leading coefficient of 1, which is not read. Note that c holds the x^2
// term and b the x term. A root y of the resolvent cubic splits the quartic into two quadratics.
// For x^4 - 5x^2 + 4, y=4 gives (x^2 - 3x + 2)(x^2 + 3x + 2).
int kn_poly_quartic_roots(kn_complex_t roots[4], const kn_poly_t *poly)
{
    double a = poly->coef[1], c = poly->coef[2], b = poly->coef[3], d = poly->coef[4];
    kn_poly_t cube, quad1, quad2;
    kn_complex_t u[3];

    poly_zero(&cube, 3);
    cube.coef[0] = 1.0;
    cube.coef[1] = -c;
    cube.coef[2] = a * b - 4.0 * d;
    cube.coef[3] = 4.0 * c * d - b * b - a * a * d;
    if (!kn_poly_cubic_roots(u, &cube))
        return 0;

    double y;
    // With three real roots the largest is taken, as it keeps h and l from going negative;
    // otherwise u[0] is the only real one.
    if (KN_ZERO(u[1].im)) {
        y = u[0].re;
        if (u[1].re > y)
            y = u[1].re;
        if (u[2].re > y)
            y = u[2].re;
    } else {
        y = u[0].re;
    }

    double h = a * a * 0.25 + y - c;
    double l = y * y * 0.25 - d;
    // Small negative values down to -1e-8 are treated as rounding and become 0 below; anything
    // lower fails.
    if (h < -1e-8 || l < -1e-8)
        return 0;
    double m = (h < 0.0) ? 0.0 : sqrt(h);
    double o = (l < 0.0) ? 0.0 : sqrt(l);

    double a1 = a * 0.5 - m, a2 = a * 0.5 + m;
    double r = y * 0.5 + o, g = y * 0.5 - o;
    double k1, k2;
    // The x term of the product, a1*k2 + a2*k1, must equal b, and this decides which constant goes
    // with which factor.
    if (KN_NEAR_EQUAL(a1 * r + a2 * g - b, 0.0, 1e-8)) {
        k1 = g;
        k2 = r;
    } else if (KN_NEAR_EQUAL(a1 * g + a2 * r - b, 0.0, 1e-8)) {
        k1 = r;
        k2 = g;
    } else {
        return 0;
    }

    poly_zero(&quad1, 2);
    quad1.coef[0] = 1.0;
    quad1.coef[1] = a1;
    quad1.coef[2] = k1;
    poly_zero(&quad2, 2);
    quad2.coef[0] = 1.0;
    quad2.coef[1] = a2;
    quad2.coef[2] = k2;
    // The results can be ignored, since a leading 1 never takes the failing path. Roots are
    // grouped by factor, not sorted over all four.
    kn_poly_quadratic_roots(&roots[0], &quad1);
    kn_poly_quadratic_roots(&roots[2], &quad2);
    return 1;
}

void kn_print_roots(const char *title, const kn_complex_t *roots, int n)
{
    ku_log("%s: %d roots:\n", title, n);
    for (int i = 0; i < n; i++)
        ku_log("%4d %e + i * %e\n", i, roots[i].re, roots[i].im);
}
