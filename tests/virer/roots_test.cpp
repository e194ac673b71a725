// Polynomial root finder: polynomials built from known roots (degrees 1 to
// 6, repeated roots, complex pairs, scaled leading coefficients) and the
// quartic of rays through a large torus, checked against the roots they
// were built from or against an independent scan of the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ku/bomb.h"
#include "ku/log.h"
#include "virer/roots.h"

namespace {

using cplx = std::complex<double>;

class LogCapture {
  public:
    LogCapture()
    {
        ku_log_add_hook(&LogCapture::hook, this);
    }
    ~LogCapture()
    {
        ku_log_delete_hook(&LogCapture::hook, this);
    }
    const std::string &text() const
    {
        return text_;
    }

  private:
    static int hook(void *d, const char *m)
    {
        static_cast<LogCapture *>(d)->text_ += m;
        return 0;
    }
    std::string text_;
};

// lead * prod (x - root), highest power first.
kn_poly_t poly_from_roots(double lead, const std::vector<cplx> &roots)
{
    std::vector<cplx> c(1, cplx(lead, 0));
    for (const cplx &r : roots) {
        std::vector<cplx> n(c.size() + 1, cplx(0, 0));
        for (size_t i = 0; i < c.size(); i++) {
            n[i] += c[i];
            n[i + 1] -= c[i] * r;
        }
        c = n;
    }
    kn_poly_t p;
    p.magic = KN_POLY_MAGIC;
    p.degree = c.size() - 1;
    for (int i = 0; i <= KN_POLY_MAX_DEGREE; i++)
        p.coef[i] = (i < (int)c.size()) ? c[i].real() : 0.0;
    return p;
}

// Worst distance, relative to max(1, |want|), when each wanted root is
// matched with the nearest found root not yet used.
double worst_match(const std::vector<cplx> &want, const kn_complex_t *got, int n, std::string *why)
{
    std::vector<bool> used(n, false);
    double worst = 0;
    std::ostringstream os;
    for (const cplx &w : want) {
        int best = -1;
        double bd = 1e300;
        for (int i = 0; i < n; i++) {
            if (used[i])
                continue;
            double d = std::abs(cplx(got[i].re, got[i].im) - w);
            if (d < bd) {
                bd = d;
                best = i;
            }
        }
        if (best < 0)
            return 1e300;
        used[best] = true;
        double rel = bd / std::fmax(1.0, std::abs(w));
        if (rel > worst) {
            worst = rel;
            os.str("");
            os << "want " << w << " got (" << got[best].re << "," << got[best].im << ")";
        }
    }
    *why = os.str();
    return worst;
}

struct KnownRoots {
    const char *name;
    double lead;
    std::vector<cplx> roots;
    double tol; // relative; a double root is only determined to ~sqrt(eps)
};

} // namespace

TEST(RtPolyRoots, PolynomialsBuiltFromKnownRoots)
{
    const cplx i(0, 1);
    const std::vector<KnownRoots> cases = {
        { "linear", 3, { 2.5 }, 1e-12 },
        { "quadratic real", 1, { 1, -4 }, 1e-12 },
        { "quadratic complex", -2, { 1.0 + 2.0 * i, 1.0 - 2.0 * i }, 1e-12 },
        { "cubic real", 1, { 1, 2, 3 }, 1e-12 },
        { "cubic pair", 5, { -0.5, 2.0 + 3.0 * i, 2.0 - 3.0 * i }, 1e-12 },
        { "quartic real", 1, { -3, -1, 2, 7 }, 1e-12 },
        { "quartic two pairs", 0.25, { 1.0 + i, 1.0 - i, -2.0 + 0.5 * i, -2.0 - 0.5 * i }, 1e-12 },
        { "quartic double roots", 1, { 1, 1, 2, 2 }, 1e-7 },
        { "quintic", 1, { -4, 0.5, 3, 1.0 + 1.0 * i, 1.0 - 1.0 * i }, 1e-12 },
        { "quintic distinct real", 2, { -2, -1, 1, 4, 6 }, 1e-12 },
        { "sextic real", 1, { 1, 2, 3, 4, 5, 6 }, 1e-12 },
        { "sextic three pairs",
          1,
          { 2.0 * i, -2.0 * i, 1.0 + 1.0 * i, 1.0 - 1.0 * i, -3.0 + 0.5 * i, -3.0 - 0.5 * i },
          1e-12 },
        { "sextic scaled", 1e-6, { -10, -3, 0.25, 8, 20, 50 }, 1e-12 },
        { "sextic double pair", 1, { 3, 3, -1, 5, 0.5 + 2.0 * i, 0.5 - 2.0 * i }, 1e-7 },
        // The iteration stops within about 0.3% of a root, which can leave
        // a real root with an imaginary part above the 1e-5 relative bound
        // of the kind test, or a complex root with one below it: each must
        // still come out as what it is.
        { "quartic close real pair",
          -6.9097524866972826,
          { 224.5893875 + 399.853355 * i, 224.5893875 - 399.853355 * i, -695.7674267,
            -708.9877379 },
          1e-9 },
        { "quartic near-tangent pair",
          -9.9722409248222785,
          { 388.2190592 + 997.0958838 * i, 388.2190592 - 997.0958838 * i,
            899.8304819 + 0.8719083857 * i, 899.8304819 - 0.8719083857 * i },
          1e-9 },
        { "quintic three real",
          3.8162075140588958,
          { 0.8995932322, 0.1811508011 + 0.2733197218 * i, 0.1811508011 - 0.2733197218 * i,
            0.7265191217, 0.9893595874 },
          1e-9 },
        { "quintic one real",
          7.6850539341965014,
          { 9.131762078 + 1.2715363 * i, 9.131762078 - 1.2715363 * i,
            0.7143521079 + 2.629400656 * i, 0.7143521079 - 2.629400656 * i, 7.091646929 },
          1e-9 },
    };
    for (const KnownRoots &c : cases) {
        kn_poly_t p = poly_from_roots(c.lead, c.roots);
        kn_complex_t got[KN_POLY_MAX_DEGREE];
        LogCapture log;
        int n = rt_poly_roots(&p, got, c.name);
        ASSERT_EQ((int)c.roots.size(), n) << c.name << "\n" << log.text();
        std::string why;
        double worst = worst_match(c.roots, got, n, &why);
        EXPECT_LT(worst, c.tol) << c.name << ": worst relative error " << worst << " (" << why
                                << ")";
    }
}

TEST(RtPolyRoots, ClosedFormCasesAndDegenerateInput)
{
    kn_complex_t r[6];
    kn_poly_t p = poly_from_roots(1, {});
    p.degree = 4;
    double q[5] = { 1, 0, -5, 0, 4 };
    for (int k = 0; k < 5; k++)
        p.coef[k] = q[k];
    ASSERT_EQ(4, rt_poly_roots(&p, r, "x^4-5x^2+4"));
    std::string why;
    EXPECT_LT(worst_match({ 1, -1, 2, -2 }, r, 4, &why), 1e-12) << why;

    // 2x^3: made monic, then three roots at zero taken off the constant end
    kn_poly_t c = poly_from_roots(2, { 0, 0, 0 });
    ASSERT_EQ(3, rt_poly_roots(&c, r, "2x^3"));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(0.0, r[k].re);
        EXPECT_EQ(0.0, r[k].im);
    }

    // leading coefficients below 1e-77 are dropped; all of them: no roots
    kn_poly_t z = poly_from_roots(1, {});
    z.degree = 3;
    z.coef[0] = 1e-80;
    z.coef[1] = -1e-90;
    z.coef[2] = 0;
    z.coef[3] = 5;
    EXPECT_EQ(0, rt_poly_roots(&z, r, "tiny"));

    // a vanishing leading term lowers the degree: 1e-80 x^3 + x^2 - 1
    kn_poly_t lo = poly_from_roots(1, {});
    lo.degree = 3;
    lo.coef[0] = 1e-80;
    lo.coef[1] = 1;
    lo.coef[2] = 0;
    lo.coef[3] = -1;
    ASSERT_EQ(2, rt_poly_roots(&lo, r, "lowered"));
    EXPECT_LT(worst_match({ 1, -1 }, r, 2, &why), 1e-14) << why;

    // x^6 - 1: through iteration and deflation
    kn_poly_t s = poly_from_roots(1, {});
    s.degree = 6;
    s.coef[6] = -1;
    {
        // p' and p'' vanish at the start guess: no division by zero
        LogCapture log;
        ASSERT_EQ(6, rt_poly_roots(&s, r, "x^6-1"));
        EXPECT_EQ("", log.text());
    }
    std::vector<cplx> six;
    for (int k = 0; k < 6; k++)
        six.push_back(std::polar(1.0, k * M_PI / 3));
    double w = worst_match(six, r, 6, &why);
    EXPECT_LT(w, 1e-9) << "worst " << w << " " << why;
    int real = 0;
    for (int k = 0; k < 6; k++)
        if (r[k].im == 0.0)
            real++;
    EXPECT_EQ(2, real);
}

namespace {

// Quartic in t of the ray o + t d (d unit) against the torus about the z
// axis with radii R and r, expanded by hand.
kn_poly_t torus_quartic(const double o[3], const double d[3], double R, double r)
{
    double a = 2 * (o[0] * d[0] + o[1] * d[1] + o[2] * d[2]);
    double b = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] + R * R - r * r;
    double e = d[0] * d[0] + d[1] * d[1];
    double f = 2 * (o[0] * d[0] + o[1] * d[1]);
    double g = o[0] * o[0] + o[1] * o[1];
    kn_poly_t p;
    p.magic = KN_POLY_MAGIC;
    p.degree = 4;
    p.coef[0] = 1;
    p.coef[1] = 2 * a;
    p.coef[2] = a * a + 2 * b - 4 * R * R * e;
    p.coef[3] = 2 * a * b - 4 * R * R * f;
    p.coef[4] = b * b - 4 * R * R * g;
    p.coef[5] = p.coef[6] = 0;
    return p;
}

// Signed distance of o + t d from the torus surface.
double torus_sdf(const double o[3], const double d[3], double R, double r, double t)
{
    double x = o[0] + t * d[0], y = o[1] + t * d[1], z = o[2] + t * d[2];
    return hypot(hypot(x, y) - R, z) - r;
}

// Surface crossings along the ray by sampling and bisection: the truth the
// root finder is checked against.
std::vector<double> torus_crossings(const double o[3], const double d[3], double R, double r,
                                    double tmax)
{
    std::vector<double> out;
    const int steps = 200000;
    double prev_t = 0, prev = torus_sdf(o, d, R, r, 0);
    for (int k = 1; k <= steps; k++) {
        double t = tmax * k / steps;
        double v = torus_sdf(o, d, R, r, t);
        if ((prev < 0) != (v < 0)) {
            double lo = prev_t, hi = t;
            for (int it = 0; it < 200; it++) {
                double mid = 0.5 * (lo + hi);
                if ((torus_sdf(o, d, R, r, mid) < 0) == (prev < 0))
                    lo = mid;
                else
                    hi = mid;
            }
            out.push_back(0.5 * (lo + hi));
        }
        prev_t = t;
        prev = v;
    }
    return out;
}

} // namespace

TEST(RtPolyRoots, LargeTorusQuartic)
{
    const double R = 1000, r = 100;
    struct Ray {
        double o[3], d[3];
    } rays[] = {
        { { -2000, 0, 0 }, { 1, 0, 0 } }, // along a diameter: 900, 1100, 2900, 3100
        { { -2000, 300, 20 }, { 1, 0, 0 } },
        { { -1500, -1500, 60 }, { M_SQRT1_2, M_SQRT1_2, 0 } },
        { { 0, -2500, 900 }, { 0, 0.8, -0.6 } }, // dives through one side of the tube
        { { -2000, 950, -99 }, { 1, 0, 0 } },    // grazes the bottom of the tube
        { { -2000, 0, 99.99 }, { 1, 0, 0 } },    // close pairs just under the top
        { { -2000, 0, 100.01 }, { 1, 0, 0 } },   // misses just over the top
        { { -1658.0615205029312, 906.79249442498792, 100.01068597124456 },
          { 0.90622684764308192, -0.42279179345261941, 0 } },
        { { 257.83370214413571, -385.20550792347888, 100.00024653156299 },
          { -0.76340417827800044, -0.64592109470715597, 0 } },
        { { -348.81583570913222, -524.87412445474138, 100.00165044586251 },
          { 0.70726752441762009, 0.70694600140616892, 0 } },
    };
    double worst = 0;
    std::string where;
    for (const Ray &ray : rays) {
        std::vector<double> want = torus_crossings(ray.o, ray.d, R, r, 6000);
        kn_poly_t p = torus_quartic(ray.o, ray.d, R, r);
        kn_complex_t got[4];
        LogCapture log;
        int n = rt_poly_roots(&p, got, "torus");
        ASSERT_EQ(4, n) << log.text();
        // real roots are the crossings; complex ones must be clearly complex
        std::vector<double> real;
        for (int k = 0; k < n; k++)
            if (std::fabs(got[k].im) < 1e-6 * std::fmax(1.0, std::fabs(got[k].re)))
                real.push_back(got[k].re);
        ASSERT_EQ(want.size(), real.size())
            << "ray from " << ray.o[0] << "," << ray.o[1] << "," << ray.o[2];
        std::sort(real.begin(), real.end());
        for (size_t k = 0; k < want.size(); k++) {
            double err = std::fabs(real[k] - want[k]);
            if (err > worst) {
                worst = err;
                std::ostringstream os;
                os << "ray from " << ray.o[0] << "," << ray.o[1] << "," << ray.o[2] << " root " << k
                   << " want " << want[k] << " got " << real[k];
                where = os.str();
            }
        }
    }
    // millimetre model, distances in the thousands: far below the 0.0005
    // distance tolerance
    EXPECT_LT(worst, 1e-8) << "worst hit-distance error " << worst << " at " << where;
}

TEST(RtPolyFindroot, ConvergesOrReportsFailure)
{
    kn_poly_t p = poly_from_roots(1, { 2, -3, 5 });
    kn_complex_t z = { 0, 1e-39 };
    int it = rt_poly_findroot(&p, &z, "cubic");
    EXPECT_GE(it, 0);
    EXPECT_LT(it, 100);
    double best = 1e300;
    for (double w : { 2.0, -3.0, 5.0 })
        best = std::fmin(best, std::abs(cplx(z.re, z.im) - w));
    EXPECT_LT(best, 1e-9);

    kn_poly_t bad = poly_from_roots(1, { 1, 2, 3, 4, 5 });
    bad.coef[2] = NAN;
    kn_complex_t zb = { 0, 1e-39 };
    LogCapture log;
    EXPECT_EQ(-1, rt_poly_findroot(&bad, &zb, "nan poly"));
    EXPECT_NE(std::string::npos,
              log.text().find(
                  "rt_poly_findroot: solving for nan poly didn't converge in 100 iterations, b="));
    EXPECT_NE(std::string::npos, log.text().find("nxZ="));
}

TEST(RtPolyRoots, NonFiniteCoefficientsGiveNoRoots)
{
    for (int deg : { 3, 4, 6 }) {
        std::vector<cplx> rs;
        for (int k = 0; k < deg; k++)
            rs.push_back(k + 1.0);
        kn_poly_t p = poly_from_roots(1, rs);
        p.coef[1] = NAN;
        kn_complex_t r[6];
        LogCapture log;
        EXPECT_EQ(0, rt_poly_roots(&p, r, "nan")) << "degree " << deg;
    }
}

TEST(RtPolyCheckroots, AbsoluteBoundOnTheValue)
{
    kn_poly_t p = poly_from_roots(1, { 1, 2 });
    kn_complex_t good[2] = { { 1, 0 }, { 2, 0 } };
    EXPECT_EQ(0, rt_poly_checkroots(&p, good, 2));
    kn_complex_t near[2] = { { 1 + 5e-6, 0 }, { 2, 0 } }; // |p| = 5e-6
    EXPECT_EQ(0, rt_poly_checkroots(&p, near, 2));
    kn_complex_t off[2] = { { 1, 0 }, { 2 + 2e-5, 0 } };
    EXPECT_EQ(1, rt_poly_checkroots(&p, off, 2));
    kn_complex_t cx[1] = { { 1.5, 1e-3 } }; // imaginary part of p(z) is 0, real -0.25
    EXPECT_EQ(1, rt_poly_checkroots(&p, cx, 1));
    kn_complex_t nan[1] = { { NAN, 0 } };
    EXPECT_EQ(1, rt_poly_checkroots(&p, nan, 1));
}

// Roots far off the real axis may be left unpolished, nothing else: the
// real roots and the near ones come out bit for bit as rt_poly_roots gives
// them, the far ones still within 1e-9 of where they were built, and an
// infinite bound is rt_poly_roots itself.  Seeded quartics and cubics of
// real roots and pairs near and far from the axis, at the scale of a ray
// through a unit torus, where the closed forms can be off in the last bits.
TEST(RtPolyRoots, NearRealSkipsOnlyFarComplexRoots)
{
    std::mt19937_64 rng(91);
    std::uniform_real_distribution<double> u(-2.5, 2.5), im(0.02, 1.5), lead(0.2, 4);
    int compared_real = 0;
    for (int c = 0; c < 600; c++) {
        std::vector<cplx> roots;
        int kind = c % 4;
        if (kind != 3)
            roots.push_back(u(rng));
        if (kind == 0 || kind == 3) {
            roots.push_back(u(rng));
            roots.push_back(u(rng));
        }
        if (kind != 0) {
            /* a pair, near the axis on every fourth case */
            double re = u(rng), y = (c % 8 == 1) ? 1e-4 : im(rng);
            roots.push_back(cplx(re, y));
            roots.push_back(cplx(re, -y));
        }
        if (roots.size() < 4 && kind == 3)
            roots.push_back(u(rng));
        for (double skip : { 0.01, 0.3, (double)INFINITY }) {
            SCOPED_TRACE("case " + std::to_string(c) + " skip " + std::to_string(skip));
            kn_poly_t a = poly_from_roots(lead(rng), roots), b = a;
            kn_complex_t ra[KN_POLY_MAX_DEGREE], rb[KN_POLY_MAX_DEGREE];
            int na = rt_poly_roots(&a, ra, "all");
            int nb = rt_poly_roots_near_real(&b, rb, "near", skip);
            ASSERT_EQ(na, (int)roots.size());
            ASSERT_EQ(nb, na);
            for (int k = 0; k < na; k++) {
                if (std::isinf(skip) || std::fabs(ra[k].im) < 0.5 * skip) {
                    compared_real += ra[k].im == 0;
                    EXPECT_EQ(rb[k].re, ra[k].re) << k;
                    EXPECT_EQ(rb[k].im, ra[k].im) << k;
                } else {
                    EXPECT_NEAR(rb[k].re, ra[k].re, 1e-9 * std::fmax(1.0, std::fabs(ra[k].re)));
                    EXPECT_NEAR(rb[k].im, ra[k].im, 1e-9 * std::fmax(1.0, std::fabs(ra[k].im)));
                }
            }
            std::string why;
            EXPECT_LE(worst_match(roots, rb, nb, &why), 1e-6) << why;
        }
    }
    EXPECT_GT(compared_real, 2000);
}
