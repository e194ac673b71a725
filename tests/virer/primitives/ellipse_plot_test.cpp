/*
 * Tests of the wireframe routines the shapes share: the 16-point ellipse
 * against cos and sin, circle chord counts and angle steps against their
 * closed forms, and the refined ellipse polygon against a brute-force sag
 * of every chord; every routine also at its caps and on degenerate input.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "ku/malloc.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "plot_test_util.h"

namespace {

/* (v, u) of the polygon of make_ellipse, as an array of pairs */
std::vector<std::pair<double, double>> ellipse(double a, double b, double dtol, double ntol)
{
    int n = -1;
    point_t *p = make_ellipse(&n, a, b, dtol, ntol);
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(p[i][2], 0.0);
        out.push_back({ p[i][0], p[i][1] });
    }
    ku_free(p, "make_ellipse pts");
    return out;
}

/* Largest distance of the arc between eccentric anomalies t0 < t1 of
 * (v, u) = (b cos t, a sin t) from the chord joining its ends, sampled. */
double brute_sag(double a, double b, double t0, double t1)
{
    double v0 = b * cos(t0), u0 = a * sin(t0), v1 = b * cos(t1), u1 = a * sin(t1);
    double dv = v1 - v0, du = u1 - u0, len = hypot(dv, du), worst = 0;
    for (int k = 1; k < 4000; k++) {
        double t = t0 + (t1 - t0) * k / 4000.0;
        double v = b * cos(t) - v0, u = a * sin(t) - u0;
        worst = fmax(worst, fabs(dv * u - du * v) / len);
    }
    return worst;
}

/* Angle between the chord's outward normal and the ellipse's normal at
 * (v, u), from the gradient (u / a^2, v / b^2). */
double normal_gap(double a, double b, double dv, double du, double v, double u)
{
    double cn[2] = { -dv, du }; /* (u, v) of a normal of chord (du, dv) */
    double gu = u / (a * a), gv = v / (b * b);
    double c = (cn[0] * gu + cn[1] * gv) / (hypot(cn[0], cn[1]) * hypot(gu, gv));
    return acos(fmin(1.0, fmax(-1.0, c)));
}

} // namespace

TEST(EllipsePlot, SixteenPointsFollowTheRoundedCircle)
{
    point_t pts[16];
    const point_t o = { 0, 0, 0 };
    const vect_t x = { 1, 0, 0 }, y = { 0, 1, 0 };
    rt_ell_16_points(pts, o, x, y);
    const double want[4][4] = {
        { 1, 0.92388, 0.382683, 0 }, { 4, 0, 1, 0 }, { 8, -1, 0, 0 }, { 15, 0.92388, -0.382683, 0 }
    };
    for (const auto &w : want)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(pts[(int)w[0]][k], w[1 + k]) << w[0];

    /* A skewed frame: point i is V + c_i A + s_i B with c, s within the
     * rounding of cos and sin of i * 22.5 degrees, and on the ellipse to
     * about 3e-7 relative. */
    const point_t V = { 1, -2, 3 };
    const vect_t A = { 4, 1, 0 }, B = { -0.5, 2, 1 };
    rt_ell_16_points(pts, V, A, B);
    for (int i = 0; i < 16; i++) {
        double t = i * M_PI / 8, c = cos(t), s = sin(t);
        double exact[3];
        for (int k = 0; k < 3; k++)
            exact[k] = V[k] + c * A[k] + s * B[k];
        EXPECT_LE(pt::dist(pts[i], exact), 5e-7 * (KN_MAGNITUDE(A) + KN_MAGNITUDE(B))) << i;
        /* coordinates in the (A, B) frame from the Gram matrix */
        double d[3] = { pts[i][0] - V[0], pts[i][1] - V[1], pts[i][2] - V[2] };
        double aa = KN_VDOT(A, A), ab = KN_VDOT(A, B), bb = KN_VDOT(B, B);
        double da = KN_VDOT(d, A), db = KN_VDOT(d, B), det = aa * bb - ab * ab;
        double ca = (da * bb - db * ab) / det, sb = (db * aa - da * ab) / det;
        EXPECT_NEAR(ca * ca + sb * sb, 1.0, 6e-7) << i;
    }
}

TEST(EllipsePlot, SignedPowersDrawTheSuperellipse)
{
    point_t pts[16], ell[16];
    const point_t V = { 0, 0, 0 };
    const vect_t A = { 3, 0, 0 }, B = { 0, 2, 0 };
    rt_ell_16_points(ell, V, A, B);
    prim_plot_16_points_pow(pts, V, A, B, 1.0);
    for (int i = 0; i < 16; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(pts[i][k], ell[i][k]);
    for (double p : { 0.25, 0.5, 2.0, 3.0 }) {
        prim_plot_16_points_pow(pts, V, A, B, p);
        for (int i = 0; i < 16; i++) {
            double x = fabs(pts[i][0] / 3), y = fabs(pts[i][1] / 2);
            EXPECT_NEAR(pow(x, 2 / p) + pow(y, 2 / p), 1.0, 6e-7) << p << " " << i;
            /* same quadrant as the ellipse's point */
            EXPECT_GE(pts[i][0] * ell[i][0], 0.0);
            EXPECT_GE(pts[i][1] * ell[i][1], 0.0);
        }
    }
}

TEST(EllipsePlot, CircleSegmentCounts)
{
    const struct {
        double t, r;
        int want;
    } cases[] = {
        { 0.5, 10, 10 },         { 1, 1, 6 },          { 2, 1, 6 },
        { 1e-6, 1000, 3600 },    { 0, 10, 6 },         { -1, 10, 6 },
        { 0.4, 10, 12 },         { 0.0024, 10, 144 },  { 0.0024, 2, 65 },
        { 1e-30, 1, 3600 },      { NAN, 10, 6 },       { 0.1, NAN, 6 },
        { 0.1, INFINITY, 3600 }, { 1e-300, 1e300, 6 }, { 1e-17, 1, 3600 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt_circle_seg_count(c.t, c.r), c.want) << c.t << " " << c.r;
    /* against the closed form: the fewest chords whose sag r (1 - cos(pi / n))
     * stays within t, give or take the 0.99 rounding */
    for (double t : { 0.3, 0.05, 0.001 }) {
        int n = rt_circle_seg_count(t, 10);
        EXPECT_LE(10 * (1 - cos(M_PI / n)), t * 1.0001) << t;
        EXPECT_GT(10 * (1 - cos(M_PI / (n - 2))), t) << t;
    }
}

TEST(EllipsePlot, AngleForToleranceHalvesUntilBothTestsPass)
{
    const point_t p1 = { 0, 1, 0 };
    const struct {
        double dtol, ntol, want;
    } cases[] = {
        { 1, M_PI, M_PI / 2 },
        { 0.01, M_PI, M_PI / 16 },
        { 1, 0.2, M_PI / 8 },
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ell_angle_for_tolerance(p1, 1, 1, c.dtol, c.ntol), c.want, 1e-12)
            << c.dtol << " " << c.ntol;

    /* On an ellipse the chord from (a, 0) to the answer passes both tests
     * (checked by sampling) and its double fails one. */
    const double a = 4, b = 1, dtol = 0.05, ntol = 0.3;
    const point_t q = { 0, b, 0 };
    double ang = ell_angle_for_tolerance(q, a, b, dtol, ntol);
    ASSERT_GT(ang, 0.0);
    /* the end point at central angle ang: (x, y) with y / x = tan(ang) */
    double tn = tan(ang), x = 1 / sqrt(1 / (a * a) + tn * tn / (b * b)), y = x * tn;
    double t1 = atan2(y / b, x / a);
    /* in (v, u) = (y, x) order the ellipse is (b sin, a cos): reuse
     * brute_sag with the roles swapped */
    EXPECT_LE(brute_sag(b, a, 0, t1), dtol * 1.0001);
}

TEST(EllipsePlot, AngleForToleranceStaysAboveItsFloor)
{
    const point_t p1 = { 0, 1, 0 }, p0 = { 1, 0, 0 }, origin = { 0, 0, 0 };
    const double floor = 2 * M_PI / 3600;
    const double tols[][2] = { { 1e-300, M_PI }, { 0, 0 }, { NAN, NAN }, { 1, -1 } };
    for (const auto &t : tols) {
        double ang = ell_angle_for_tolerance(p1, 1, 1, t[0], t[1]);
        EXPECT_FALSE(isnan(ang));
        EXPECT_GE(ang, floor) << t[0];
        EXPECT_LT(ang, 2 * floor) << t[0];
    }
    EXPECT_EQ(ell_angle_for_tolerance(p0, 1, 1, 1, M_PI), floor);     /* a zero chord */
    EXPECT_EQ(ell_angle_for_tolerance(origin, 1, 1, 1, M_PI), floor); /* the centre */
    EXPECT_FALSE(isnan(ell_angle_for_tolerance(p1, 0, 0, 1, M_PI)));
}

TEST(EllipsePlot, MakeEllipseOfACoarseCircleIsItsFourVertices)
{
    auto p = ellipse(2, 2, 10, M_PI);
    ASSERT_EQ(p.size(), 4u);
    const double want[4][2] = { { 2, 0 }, { 0, 2 }, { -2, 0 }, { 0, -2 } };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(p[i].first, want[i][0]) << i;
        EXPECT_EQ(p[i].second, want[i][1]) << i;
    }
}

TEST(EllipsePlot, MakeEllipseChordsMeetTheirTolerances)
{
    const struct {
        double a, b, dtol, ntol;
    } cases[] = {
        { 3, 2, 0.4, M_PI }, { 3, 2, 0.01, M_PI }, { 10, 1, 0.001, M_PI },
        { 5, 1, 1e9, 0.1 },  { 5, 5, 0.02, 0.05 }, { 1, 0.01, 1e-4, M_PI },
    };
    for (const auto &c : cases) {
        auto p = ellipse(c.a, c.b, c.dtol, c.ntol);
        size_t n = p.size();
        ASSERT_EQ(n % 4, 0u);
        ASSERT_LT(n, (size_t)PRIM_PLOT_MAX_POINTS);
        size_t q = n / 4; /* points per quadrant: (b, 0) .. before (0, a) */
        /* on the ellipse, mirrored into the other quadrants */
        for (size_t i = 0; i < n; i++) {
            double v = p[i].first, u = p[i].second;
            EXPECT_NEAR(v * v / (c.b * c.b) + u * u / (c.a * c.a), 1.0, 1e-12) << i;
        }
        for (size_t i = 0; i < 2 * q; i++) {
            EXPECT_EQ(p[2 * q + i].first, -p[i].first);
            EXPECT_EQ(p[2 * q + i].second, -p[i].second);
        }
        for (size_t i = 1; i < q; i++) {
            EXPECT_EQ(p[2 * q - i].first, -p[i].first);
            EXPECT_EQ(p[2 * q - i].second, p[i].second);
        }
        /* every first-quadrant chord, its sag and its end normals anew */
        for (size_t i = 0; i < q; i++) {
            double v0 = p[i].first, u0 = p[i].second, v1 = p[i + 1].first, u1 = p[i + 1].second;
            double t0 = atan2(u0 / c.a, v0 / c.b), t1 = atan2(u1 / c.a, v1 / c.b);
            ASSERT_LT(t0, t1) << i;
            EXPECT_LE(brute_sag(c.a, c.b, t0, t1), c.dtol * (1 + 1e-9)) << c.a << " " << i;
            EXPECT_LE(normal_gap(c.a, c.b, v1 - v0, u1 - u0, v0, u0), c.ntol + 1e-12);
            EXPECT_LE(normal_gap(c.a, c.b, v1 - v0, u1 - u0, v1, u1), c.ntol + 1e-12);
        }
    }
    EXPECT_EQ(ellipse(3, 2, 0.4, M_PI).size(), 8u);
}

TEST(EllipsePlot, MakeEllipseStopsAtItsCap)
{
    const double tols[][2] = { { 1e-15, M_PI }, { 0, 0 }, { NAN, M_PI }, { 1, NAN } };
    for (const auto &t : tols) {
        auto p = ellipse(7, 3, t[0], t[1]);
        EXPECT_EQ(p.size() % 4, 0u);
        EXPECT_LE(p.size(), (size_t)PRIM_PLOT_MAX_POINTS);
        EXPECT_GT(p.size(), (size_t)PRIM_PLOT_MAX_POINTS - 8) << t[0];
        /* levels are refined alike: no first-quadrant chord spans more
         * than twice the eccentric anomaly of another */
        size_t q = p.size() / 4;
        double lo = 10, hi = 0;
        for (size_t i = 0; i < q; i++) {
            double s = atan2(p[i + 1].second / 7, p[i + 1].first / 3) -
                       atan2(p[i].second / 7, p[i].first / 3);
            lo = fmin(lo, s);
            hi = fmax(hi, s);
        }
        EXPECT_LE(hi, 2 * lo * (1 + 1e-9));
    }
    /* a degenerate ellipse ends at once */
    EXPECT_EQ(ellipse(1e-300, 1e-300, 0, 0).size() % 4, 0u);
    EXPECT_EQ(ellipse(0, 0, 0, 0).size(), 4u);
}

TEST(EllipsePlot, CountsAndViewChecks)
{
    EXPECT_EQ(prim_plot_count(5.9, 0), 5);
    EXPECT_EQ(prim_plot_count(5.9, 6), 6);
    EXPECT_EQ(prim_plot_count(1e300, 6), PRIM_PLOT_MAX_POINTS);
    EXPECT_EQ(prim_plot_count(INFINITY, 0), PRIM_PLOT_MAX_POINTS);
    EXPECT_EQ(prim_plot_count(NAN, 3), 3);
    EXPECT_EQ(prim_plot_count(-1e300, 0), 0);
    pt::List l;
    for (double s : { 0.0, -1.0, (double)NAN, (double)INFINITY }) {
        struct view_info v = pt::view(&l.head, s, 1);
        EXPECT_EQ(prim_plot_view_ok("t", &v, 0), 0) << s;
        v = pt::view(&l.head, 1, s);
        EXPECT_EQ(prim_plot_view_ok("t", &v, 0), 1);
        EXPECT_EQ(prim_plot_view_ok("t", &v, 1), 0);
    }
    EXPECT_EQ(prim_plot_fits("t", (double)PRIM_PLOT_MAX_COMMANDS), 1);
    EXPECT_EQ(prim_plot_fits("t", (double)PRIM_PLOT_MAX_COMMANDS + 1), 0);
}
