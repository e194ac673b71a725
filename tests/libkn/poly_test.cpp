// Polynomial arithmetic, synthetic division, closed-form roots and complex
// helpers, checked against hand-expanded products and known roots.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <random>

#include "kn/poly.h"
#include "kn_test_support.h"

using kntest::LogCapture;

namespace {

// Coefficients go from the highest power down to the constant, so n values give degree n - 1. The
// list needs at least one value and at most KN_POLY_MAX_DEGREE + 1: an empty one would wrap the
// degree round, and a longer one would write past coef.
kn_poly_t make_poly(std::initializer_list<double> c)
{
    kn_poly_t p;
    p.magic = KN_POLY_MAGIC;
    p.degree = c.size() - 1;
    for (int i = 0; i <= KN_POLY_MAX_DEGREE; i++)
        p.coef[i] = 0.0;
    int i = 0;
    for (double v : c)
        p.coef[i++] = v;
    return p;
}

// Besides the named coefficients it requires zeros in the rest of the array, so a result that
// keeps old data beyond its degree fails. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void expect_poly(const kn_poly_t &p, std::initializer_list<double> c, const char *what)
{
    EXPECT_EQ(KN_POLY_MAGIC, p.magic) << what;
    ASSERT_EQ(c.size() - 1, p.degree) << what;
    int i = 0;
    for (double v : c) {
        EXPECT_DOUBLE_EQ(v, p.coef[i]) << what << " coef " << i;
        i++;
    }
    for (; i <= KN_POLY_MAX_DEGREE; i++)
        EXPECT_EQ(0.0, p.coef[i]) << what << " tail " << i;
}

} // namespace

TEST(KnPolyArith, AddSubAlignConstantTerms)
{
    kn_poly_t a = make_poly({ 1, 2, 3, 4 }); // x^3 + 2x^2 + 3x + 4
    kn_poly_t b = make_poly({ 10, 20 });     // 10x + 20
    kn_poly_t r;
    EXPECT_EQ(&r, kn_poly_add(&r, &a, &b));
    // Terms are matched from the constant end, not by array index: 3 + 10 = 13 and 4 + 20 = 24,
    // while the two leading terms pass through.
    expect_poly(r, { 1, 2, 13, 24 }, "a+b");
    kn_poly_add(&r, &b, &a);
    expect_poly(r, { 1, 2, 13, 24 }, "b+a");

    EXPECT_EQ(&r, kn_poly_sub(&r, &a, &b));
    expect_poly(r, { 1, 2, -7, -16 }, "a-b");
    kn_poly_sub(&r, &b, &a);
    // When the longer polynomial is subtracted, its unmatched leading terms must change sign as
    // well.
    expect_poly(r, { -1, -2, 7, 16 }, "b-a");

    kn_poly_sub(&r, &a, &a);
    // Leading zeros are not trimmed, so callers cannot take degree as proof of a nonzero leading
    // coefficient.
    expect_poly(r, { 0, 0, 0, 0 }, "a-a keeps the degree");

    // in place on the first operand
    kn_poly_add(&a, &a, &b);
    expect_poly(a, { 1, 2, 13, 24 }, "a+=b");
}

TEST(KnPolyArith, MulShortcutsGeneralAndOverflow)
{
    kn_poly_t r;
    kn_poly_t l1 = make_poly({ 2, -3 }), l2 = make_poly({ 1, 5 });
    // fill r with junk to see that the result is a clean record
    r = make_poly({ 9, 9, 9, 9, 9, 9, 9 });
    ASSERT_EQ(&r, kn_poly_mul(&r, &l1, &l2));
    expect_poly(r, { 2, 7, -15 }, "linear*linear");

    kn_poly_t q1 = make_poly({ 1, 0, -1 }), q2 = make_poly({ 1, 0, -4 });
    r = make_poly({ 9, 9, 9, 9, 9, 9, 9 });
    ASSERT_EQ(&r, kn_poly_mul(&r, &q1, &q2));
    expect_poly(r, { 1, 0, -5, 0, 4 }, "quadratic*quadratic");

    kn_poly_t c1 = make_poly({ 1, -1, 2, 3 }), c2 = make_poly({ 2, 0, 1, -1 });
    ASSERT_EQ(&r, kn_poly_mul(&r, &c1, &c2));
    // (x^3 - x^2 + 2x + 3)(2x^3 + x - 1), expanded by hand
    expect_poly(r, { 2, -2, 5, 4, 3, 1, -3 }, "cubic*cubic");

    kn_poly_t k = make_poly({ 1, 0, 0, 0, 1 }), s = make_poly({ 1, 1, 1, 1, 1, 1, 1 });
    // Degrees 3 and 4 would give 7, one more than the record can hold. The call returns null but
    // has already stored that degree in r, so r must not be used as a polynomial afterwards.
    EXPECT_EQ(nullptr, kn_poly_mul(&r, &c1, &k));
    EXPECT_EQ(7u, r.degree);
    EXPECT_EQ(nullptr, kn_poly_mul(&r, &l1, &s));
    kn_poly_t lin = make_poly({ 3, 1 });
    ASSERT_EQ(&r, kn_poly_mul(&r, &lin, &c1)); // degree 1 by 3: general loop
    // (3x + 1)(x^3 - x^2 + 2x + 3): the x^3 term is -3 + 1 = -2 and the x term 9 + 2 = 11.
    expect_poly(r, { 3, -2, 5, 11, 3 }, "linear*cubic");
}

TEST(KnPolyArith, ScaleInPlace)
{
    kn_poly_t p = make_poly({ 2, -4, 6 });
    EXPECT_EQ(&p, kn_poly_scale(&p, 0.5));
    expect_poly(p, { 1, -2, 3 }, "scaled");
}

TEST(KnPolySyntheticDivision, QuotientAndRemainderRebuildDividend)
{
    kn_poly_t quo, rem;
    kn_poly_t cub = make_poly({ 1, -6, 11, -6 }), lin = make_poly({ 1, -1 });
    // The dividend is (x - 1)(x - 2)(x - 3), so dividing by x - 1 leaves x^2 - 5x + 6 and a
    // remainder of degree 0.
    kn_poly_synthetic_division(&quo, &rem, &cub, &lin);
    expect_poly(quo, { 1, -5, 6 }, "quotient");
    expect_poly(rem, { 0 }, "remainder");

    // The divisors include leading coefficients other than 1, which the division must scale by,
    // and one of the same degree as its dividend, where the quotient is a constant.
    struct {
        kn_poly_t num, den;
    } cases[] = {
        { make_poly({ 3, 0, -2, 7, 1 }), make_poly({ 2, 1 }) },
        { make_poly({ 1, 2, 3, 4, 5, 6, 7 }), make_poly({ 1, -0.5, 2 }) },
        { make_poly({ -4, 1, 0, 9 }), make_poly({ 0.5, 3, -1 }) },
        { make_poly({ 1, 1, 1 }), make_poly({ 2, 1, 1 }) },
    };
    for (auto &c : cases) {
        kn_poly_synthetic_division(&quo, &rem, &c.num, &c.den);
        ASSERT_EQ(c.num.degree - c.den.degree, quo.degree);
        kn_poly_t back, sum;
        ASSERT_NE(nullptr, kn_poly_mul(&back, &quo, &c.den));
        // quotient * divisor + remainder must give back the dividend, which checks both outputs
        // without working them out by hand.
        kn_poly_add(&sum, &back, &rem);
        ASSERT_EQ(c.num.degree, sum.degree);
        for (size_t i = 0; i <= sum.degree; i++)
            EXPECT_NEAR(c.num.coef[i], sum.coef[i], 1e-12) << "coef " << i;
    }

    // the quotient may replace the dividend
    kn_poly_t p = make_poly({ 1, -6, 11, -6 });
    kn_poly_synthetic_division(&p, &rem, &p, &lin);
    expect_poly(p, { 1, -5, 6 }, "in place");
}

TEST(KnPolyQuadratic, RootsAndOrdering)
{
    kn_complex_t r[2];
    kn_poly_t p = make_poly({ 1, -3, 2 });
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_DOUBLE_EQ(1.0, r[0].re);
    EXPECT_DOUBLE_EQ(2.0, r[1].re);
    EXPECT_EQ(0.0, r[0].im);

    p = make_poly({ 1, 0, 1 });
    // For complex roots the one with the positive imaginary part comes first, and the real part is
    // exactly zero here.
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_EQ(0.0, r[0].re);
    EXPECT_DOUBLE_EQ(1.0, r[0].im);
    EXPECT_DOUBLE_EQ(-1.0, r[1].im);

    p = make_poly({ 0, 2, -4 });
    // With a zero leading coefficient the equation is linear, 2x - 4 = 0. Its single root fills
    // both slots and the call still succeeds.
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_DOUBLE_EQ(2.0, r[0].re);
    EXPECT_DOUBLE_EQ(2.0, r[1].re);

    p = make_poly({ 0, 0, 5 });
    // A constant has no roots to report, so the call returns 0.
    EXPECT_EQ(0, kn_poly_quadratic_roots(r, &p));

    p = make_poly({ 1, 0, -4 }); // b near zero: larger root first
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_DOUBLE_EQ(2.0, r[0].re);
    EXPECT_DOUBLE_EQ(-2.0, r[1].re);

    p = make_poly({ 4, -12, 9 }); // double root 1.5
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_DOUBLE_EQ(1.5, r[0].re);
    EXPECT_DOUBLE_EQ(1.5, r[1].re);

    // widely separated roots keep full precision (no cancellation)
    p = make_poly({ 1, -1e8, 1 });
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_NEAR(1e-8, r[0].re, 1e-22);
    EXPECT_NEAR(1e8, r[1].re, 1e-6);

    p = make_poly({ 2, 4, 10 }); // -1 +- 2i
    ASSERT_EQ(1, kn_poly_quadratic_roots(r, &p));
    EXPECT_DOUBLE_EQ(-1.0, r[0].re);
    EXPECT_DOUBLE_EQ(2.0, r[0].im);
    EXPECT_DOUBLE_EQ(-2.0, r[1].im);
}

TEST(KnPolyCubic, RealAndComplexRoots)
{
    kn_complex_t r[3];
    kn_poly_t p = make_poly({ 1, -6, 11, -6 });
    ASSERT_EQ(1, kn_poly_cubic_roots(r, &p));
    // Three real roots come out in descending order here, with imaginary parts that are exactly
    // zero.
    EXPECT_NEAR(3.0, r[0].re, 1e-14);
    EXPECT_NEAR(2.0, r[1].re, 1e-14);
    EXPECT_NEAR(1.0, r[2].re, 1e-14);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(0.0, r[i].im);

    // (x - 2)(x^2 + 2x + 5): 2 and -1 +- 2i
    p = make_poly({ 1, 0, 1, -10 });
    ASSERT_EQ(1, kn_poly_cubic_roots(r, &p));
    EXPECT_NEAR(2.0, r[0].re, 1e-14);
    EXPECT_NEAR(-1.0, r[1].re, 1e-14);
    // Either member of the conjugate pair may come first, so the size is checked here and the
    // exact mirror image below.
    EXPECT_NEAR(2.0, std::fabs(r[1].im), 1e-14);
    EXPECT_EQ(r[1].re, r[2].re);
    EXPECT_EQ(-r[1].im, r[2].im);

    // (x - 1)^2 (x + 2): the discriminant vanishes
    p = make_poly({ 1, 0, -3, 2 });
    ASSERT_EQ(1, kn_poly_cubic_roots(r, &p));
    // The simple root comes first and the double root fills the other two slots.
    EXPECT_NEAR(-2.0, r[0].re, 1e-14);
    EXPECT_NEAR(1.0, r[1].re, 1e-14);
    EXPECT_NEAR(1.0, r[2].re, 1e-14);

    // leading coefficient is not read: monic assumed
    p = make_poly({ 7, -6, 11, -6 });
    ASSERT_EQ(1, kn_poly_cubic_roots(r, &p));
    EXPECT_NEAR(3.0, r[0].re, 1e-14);

    p = make_poly({ 1, 1e37, 0, 0 });
    // A coefficient of 1e37 is refused with 0 instead of letting its powers overflow.
    EXPECT_EQ(0, kn_poly_cubic_roots(r, &p));
    p = make_poly({ 1, 0, -2e18, 0 }); // p^2 above 1e36
    EXPECT_EQ(0, kn_poly_cubic_roots(r, &p));
}

TEST(KnPolyQuartic, SplitsIntoQuadratics)
{
    kn_complex_t r[4];
    kn_poly_t p = make_poly({ 1, 0, -5, 0, 4 }); // (x^2 - 1)(x^2 - 4)
    ASSERT_EQ(1, kn_poly_quartic_roots(r, &p));
    double want[4] = { -2, -1, 1, 2 };
    double got[4];
    for (int i = 0; i < 4; i++) {
        got[i] = r[i].re;
        EXPECT_EQ(0.0, r[i].im);
    }
    // The order of the roots depends on how the quartic was split into quadratics, so they are
    // sorted before being compared.
    std::sort(got, got + 4);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(want[i], got[i], 1e-13);

    // (x - 1)(x - 3)(x^2 + 1) = x^4 - 4x^3 + 4x^2 - 4x + 3
    p = make_poly({ 1, -4, 4, -4, 3 });
    ASSERT_EQ(1, kn_poly_quartic_roots(r, &p));
    int complex_roots = 0;
    for (int i = 0; i < 4; i++) {
        std::complex<double> z(r[i].re, r[i].im);
        // Putting each root into the factored form gives nearly zero for a true root, so neither
        // the order nor the type of the roots has to be known.
        std::complex<double> v = (z - 1.0) * (z - 3.0) * (z * z + 1.0);
        EXPECT_LT(std::abs(v), 1e-12) << "root " << i;
        // Exact zero works as the test for a real root, because real roots are returned with no
        // imaginary residue.
        if (r[i].im != 0.0)
            complex_roots++;
    }
    EXPECT_EQ(2, complex_roots);
}

TEST(KnPrintRoots, ExactText)
{
    LogCapture log;
    kn_complex_t r[2] = { { 1.5, 0 }, { -2, 0.25 } };
    kn_print_roots("eqn", r, 2);
    EXPECT_EQ("eqn: 2 roots:\n"
              "   0 1.500000e+00 + i * 0.000000e+00\n"
              "   1 -2.000000e+00 + i * 2.500000e-01\n",
              log.text());
}

TEST(KnCxDiv, ScaledDivisionAndZeroDivisor)
{
    struct {
        double p, q, a, b;
    } cases[] = {
        { 1, 0, 0, 2 },     { 3, 4, 1, -2 }, { -1, 2, 5, 0.5 }, { 1e200, 1e200, 1e200, 1e-200 },
        { 7, -3, -0.1, 4 },
    };
    for (const auto &c : cases) {
        kn_complex_t num = { c.p, c.q }, den = { c.a, c.b };
        // The quotient replaces the numerator, so the expected value is worked out from the table
        // and not from num.
        kn_cx_div(&num, &den);
        std::complex<double> want = std::complex<double>(c.p, c.q) / std::complex<double>(c.a, c.b);
        EXPECT_NEAR(want.real(), num.re, 1e-14 * std::abs(want))
            << c.p << "," << c.q << " / " << c.a << "," << c.b;
        EXPECT_NEAR(want.imag(), num.im, 1e-14 * std::abs(want))
            << c.p << "," << c.q << " / " << c.a << "," << c.b;
    }
    kn_complex_t n = { 1, 0 }, d = { 0, 2 };
    kn_cx_div(&n, &d);
    // 1 / (2i) = -0.5i, with a divisor whose real part is zero, so the scaling must use the
    // imaginary part.
    EXPECT_EQ(0.0, n.re);
    EXPECT_EQ(-0.5, n.im);

    LogCapture log;
    kn_complex_t n1 = { 1, 1 }, z = { 0, 0 };
    kn_cx_div(&n1, &z);
    // Division by zero does not stop the program: both parts become 1e20 and a message is logged,
    // leaving the caller with finite numbers.
    EXPECT_EQ(1e20, n1.re);
    EXPECT_EQ(1e20, n1.im);
    EXPECT_EQ("kn_cx_div: division by zero: 1R+1I / 0R+0I\n", log.text());
}

TEST(KnCxSqrt, PrincipalRootWithNonNegativeImaginaryPart)
{
    kn_complex_t out, in = { -4, 0 };
    kn_cx_sqrt(&out, &in);
    EXPECT_EQ(0.0, out.re);
    EXPECT_EQ(2.0, out.im);
    in = { 0, -2 };
    kn_cx_sqrt(&out, &in);
    // (-1 + i)^2 = -2i. The root with the non-negative imaginary part is chosen, whereas std::sqrt
    // would return 1 - i.
    EXPECT_EQ(-1.0, out.re);
    EXPECT_EQ(1.0, out.im);
    in = { 0, 8 };
    kn_cx_sqrt(&out, &in);
    EXPECT_EQ(2.0, out.re);
    EXPECT_EQ(2.0, out.im);
    in = { 9, 0 };
    kn_cx_sqrt(&out, &in);
    EXPECT_EQ(3.0, out.re);
    EXPECT_EQ(0.0, out.im);
    in = { 0, 0 };
    kn_cx_sqrt(&out, &in);
    EXPECT_EQ(0.0, out.re);
    EXPECT_EQ(0.0, out.im);

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int i = 0; i < 200; i++) {
        kn_complex_t z = { u(rng), u(rng) };
        kn_cx_sqrt(&out, &z);
        EXPECT_GE(out.im, 0.0);
        std::complex<double> s(out.re, out.im);
        std::complex<double> sq = s * s;
        // Squaring the root must give z back. The bound scales with |z|, since the rounding error
        // grows with it.
        EXPECT_NEAR(z.re, sq.real(), 1e-12 * hypot(z.re, z.im));
        EXPECT_NEAR(z.im, sq.imag(), 1e-12 * hypot(z.re, z.im));
    }
}
