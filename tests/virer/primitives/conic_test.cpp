/*
 * conic_test.cpp: the conic point routines: the refinements of parabolic
 * and hyperbolic arcs checked against the curves' equations and a dense
 * brute-force measure of every chord's distance and normal angle, their
 * ending at extreme tolerances, and the ellipse loop.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic.h"
#include "kt_fatal.h"

namespace {

struct Curve {
    double r, b, c; /* c == 0: the parabola */
    /* z on the curve at y */
    double z(double y) const
    {
        if (c == 0)
            return b * y * y / (r * r) - b;
        return sqrt(c * c + b * (b + 2 * c) * y * y / (r * r)) - b - c;
    }
    /* residual of the curve's equation at (y, z), relative to its size */
    double residual(double y, double zz) const
    {
        return fabs(zz - z(y)) / (b + r);
    }
    /* unit normal (ny, nz) of the curve at y, from a central difference */
    void normal(double y, double *ny, double *nz) const
    {
        double e = 1e-6 * r;
        double slope = (z(y + e) - z(y - e)) / (2 * e);
        double len = hypot(slope, 1.0);
        *ny = slope / len;
        *nz = -1 / len;
    }
};

/* The symmetric chord from (-r, 0) to (r, 0), refined. */
struct Refined {
    std::vector<double> y, z;
    int count;
    Refined(const Curve &cv, double dtol, double ntol)
    {
        struct rt_pnt_node *list = rt_conic_node(-cv.r, 0.0);
        list->next = rt_conic_node(cv.r, 0.0);
        if (cv.c == 0)
            count = rt_parabola_subdivide(list, cv.r, cv.b, dtol, ntol);
        else
            count = rt_hyperbola_subdivide(list, cv.r, cv.b, cv.c, dtol, ntol);
        for (struct rt_pnt_node *p = list; p; p = p->next) {
            EXPECT_EQ(p->p[0], 0.0);
            y.push_back(p->p[1]);
            z.push_back(p->p[2]);
        }
        rt_pnt_list_free(list);
    }
};

/* Largest distance of the curve from the chord i .. i+1, sampled densely. */
double chord_error(const Curve &cv, const Refined &rf, size_t i)
{
    double y0 = rf.y[i], z0 = rf.z[i], y1 = rf.y[i + 1], z1 = rf.z[i + 1];
    double len = hypot(y1 - y0, z1 - z0), worst = 0;
    for (int k = 1; k < 200; k++) {
        double y = y0 + (y1 - y0) * k / 200.0;
        double d = fabs((y1 - y0) * (cv.z(y) - z0) - (z1 - z0) * (y - y0)) / len;
        worst = fmax(worst, d);
    }
    return worst;
}

/* Every node on the curve, y strictly increasing, count matching. */
void expect_on_curve_in_order(const Curve &cv, const Refined &rf)
{
    ASSERT_EQ((int)rf.y.size(), rf.count + 2);
    for (size_t i = 0; i < rf.y.size(); i++) {
        EXPECT_LT(cv.residual(rf.y[i], rf.z[i]), 1e-12) << i;
        if (i > 0)
            EXPECT_GT(rf.y[i], rf.y[i - 1]) << i;
    }
}

const Curve kCurves[] = { { 1, 1, 0 }, { 1, 1, 1 }, { 3, 0.5, 0 }, { 0.5, 2, 0.25 }, { 2, 1, 50 } };

TEST(ConicSubdivide, FirstSplitOfTheSymmetricChordIsTheVertex)
{
    for (const Curve &cv : { Curve{ 1, 1, 0 }, Curve{ 1, 1, 1 } }) {
        SCOPED_TRACE(cv.c);
        /* the chord lies 1 from the vertex; the two halves within 0.5 */
        Refined rf(cv, 0.5, M_PI);
        ASSERT_EQ(rf.count, 1);
        EXPECT_EQ(rf.y[1], 0.0);
        EXPECT_NEAR(rf.z[1], -1.0, 1e-15);
    }
}

TEST(ConicSubdivide, EveryChordEndsWithinTheDistanceTolerance)
{
    for (const Curve &cv : kCurves)
        for (double dtol : { 0.3, 0.01, 1e-4 }) {
            SCOPED_TRACE(testing::Message() << cv.r << " " << cv.b << " " << cv.c << " " << dtol);
            Refined rf(cv, dtol, M_PI);
            expect_on_curve_in_order(cv, rf);
            for (size_t i = 0; i + 1 < rf.y.size(); i++)
                EXPECT_LE(chord_error(cv, rf, i), dtol * (1 + 1e-9)) << i;
            /* splitting only where needed: the coarsest tolerance that
             * still splits the chord uses few points */
            EXPECT_LT(rf.count, 4.0 * sqrt((cv.b + cv.r) / dtol) + 4);
        }
}

TEST(ConicSubdivide, ChordsWithinToleranceGainNothing)
{
    for (const Curve &cv : kCurves) {
        Refined rf(cv, 10.0, M_PI);
        EXPECT_EQ(rf.count, 0);
    }
    /* a normal tolerance of pi never splits, whatever the angles */
    Refined rf(Curve{ 1, 5, 0 }, 100.0, M_PI);
    EXPECT_EQ(rf.count, 0);
}

TEST(ConicSubdivide, NormalToleranceHoldsAtEveryChordEnd)
{
    const double ntol = 0.1;
    for (const Curve &cv : kCurves) {
        SCOPED_TRACE(testing::Message() << cv.r << " " << cv.b << " " << cv.c);
        Refined loose(cv, 10.0, M_PI), rf(cv, 10.0, ntol);
        expect_on_curve_in_order(cv, rf);
        EXPECT_GT(rf.count, loose.count);
        for (size_t i = 0; i + 1 < rf.y.size(); i++) {
            double m = (rf.z[i + 1] - rf.z[i]) / (rf.y[i + 1] - rf.y[i]);
            /* the chord's unit normal (m, -1) / |(m, -1)| */
            double cy = m / hypot(m, 1.0), cz = -1.0 / hypot(m, 1.0);
            for (size_t e = i; e <= i + 1; e++) {
                double ny, nz;
                cv.normal(rf.y[e], &ny, &nz);
                EXPECT_LE(acos(fmin(1.0, cy * ny + cz * nz)), ntol + 1e-6) << i;
            }
        }
    }
}

TEST(ConicSubdivide, ExtremeTolerancesEndCappedWithAMessage)
{
    for (const Curve &cv : { Curve{ 1, 1, 0 }, Curve{ 1, 1, 1 } }) {
        for (double ntol : { M_PI, 1e-9 }) {
            SCOPED_TRACE(testing::Message() << cv.c << " " << ntol);
            kt::LogCapture log;
            Refined rf(cv, 1e-300, ntol);
            EXPECT_EQ(rf.count, RT_CONIC_MAX_POINTS - 2);
            EXPECT_NE(log.text.find("3600 points on one curve"), std::string::npos) << log.text;
            expect_on_curve_in_order(cv, rf);
            /* spread over the whole curve, not piled at one end */
            size_t left = 0;
            for (double y : rf.y)
                left += y < 0;
            EXPECT_GT(left, rf.y.size() / 3);
            EXPECT_LT(left, 2 * rf.y.size() / 3);
        }
    }
}

TEST(ConicSubdivide, TinySolidsAndNearZeroValuesStayOnTheCurve)
{
    /* a 0.01 mm parabola at relative 1e-5, and the unit hyperbola at the
     * chord tolerance a normal tolerance of 0.01 leaves */
    const struct {
        Curve cv;
        double dtol, ntol;
    } cases[] = {
        { { 0.01, 0.01, 0 }, 2e-7, M_PI },
        { { 0.01, 0.01, 0.01 }, 2e-7, M_PI },
        { { 1, 1, 1 }, 0.2, 0.01 },
        { { 1, 1, 0 }, 0.2, 0.01 },
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << t.cv.r << " " << t.cv.c << " " << t.ntol);
        kt::LogCapture log;
        Refined rf(t.cv, t.dtol, t.ntol);
        EXPECT_EQ(log.text, "");
        EXPECT_LT(rf.count, RT_CONIC_MAX_POINTS - 2);
        expect_on_curve_in_order(t.cv, rf);
        for (size_t i = 0; i + 1 < rf.y.size(); i++)
            EXPECT_LE(chord_error(t.cv, rf, i), t.dtol * (1 + 1e-9)) << i;
    }
}

TEST(ConicSubdivide, DegenerateChordsAreKept)
{
    for (int hyper = 0; hyper < 2; hyper++) {
        /* coincident ends: no slope */
        struct rt_pnt_node *list = rt_conic_node(0.5, -0.75);
        list->next = rt_conic_node(0.5, -0.75);
        /* a node beyond the chord is not touched */
        list->next->next = rt_conic_node(1.0, 0.0);
        int n = hyper ? rt_hyperbola_subdivide(list, 1, 1, 1, 1e-6, 0.01)
                      : rt_parabola_subdivide(list, 1, 1, 1e-6, 0.01);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(list->next->next->next, nullptr);
        rt_pnt_list_free(list);
        /* a list of one node */
        list = rt_conic_node(0, -1);
        EXPECT_EQ(hyper ? rt_hyperbola_subdivide(list, 1, 1, 1, 1e-6, 0.01)
                        : rt_parabola_subdivide(list, 1, 1, 1e-6, 0.01),
                  0);
        rt_pnt_list_free(list);
    }
}

TEST(ConicEllLoop, PointsAtEqualStepsClosingTheLoop)
{
    const double c[3] = { 0, 0, 0 }, A[3] = { 1, 0, 0 }, B[3] = { 0, 1, 0 };
    double out[15];
    rt_ell_loop(out, c, A, B, 4);
    const double want[5][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 }, { 1, 0, 0 } };
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(out[3 * i + k], want[i][k], 1e-15) << i;
    EXPECT_EQ(out[12], out[0]);

    const double c2[3] = { 1, 2, 3 }, A2[3] = { 0, 2, 0 }, B2[3] = { 0, 0, 3 };
    double ring[3 * 37];
    rt_ell_loop(ring, c2, A2, B2, 36);
    for (int i = 0; i <= 36; i++) {
        double u = (ring[3 * i + 1] - 2) / 2, v = (ring[3 * i + 2] - 3) / 3;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-14) << i;
        EXPECT_EQ(ring[3 * i], 1.0);
    }

    double untouched[3] = { 7, 7, 7 };
    rt_ell_loop(untouched, c, A, B, 0);
    rt_ell_loop(untouched, c, A, B, -3);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[2], 7);
}

} // namespace
