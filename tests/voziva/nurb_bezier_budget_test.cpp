/*
 * nurb_bezier_budget_test.cpp: the line intersection of a Bezier curve
 * within its depth and work bounds.  A straight curve probed along its
 * own line keeps sign changes in every piece (rounding decides each side)
 * and once halved without end; it must now stop within the budget.
 * Ordinary crossings still come out exact against the curve's equation
 * and cost a small part of the budget; a piece the budget cuts off
 * counts by the sides of its ends.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "voziva/nmg.h"
#include "voziva/nurb_bezier.h"

namespace {

struct Roots {
    int n = 0;
    point2d_t *pts = nullptr, *nrm = nullptr;
    ~Roots()
    {
        if (pts)
            nmg_free(pts, "roots");
        if (nrm)
            nmg_free(nrm, "normals");
    }
};

/* Control points on the line through the origin at angle a. */
std::vector<point2d_t> straight(int n, double a)
{
    std::vector<point2d_t> w(n + 1);
    for (int i = 0; i <= n; i++) {
        double s = 0.37 * i + 0.013 * (i * i % 5);
        w[i][0] = s * cos(a);
        w[i][1] = s * sin(a);
    }
    return w;
}

TEST(BezierBudget, AStraightCurveProbedAlongItsLineStopsWithinTheBudget)
{
    for (int n : { 3, 8, 20 }) {
        for (double a : { 0.7, 1.1 }) {
            SCOPED_TRACE("degree " + std::to_string(n) + " angle " + std::to_string(a));
            std::vector<point2d_t> w = straight(n, a);
            point2d_t dir = { cos(a), sin(a) }, perp = { dir[1], -dir[0] };
            point2d_t start = { 0.1 * dir[0], 0.1 * dir[1] };
            long work = BEZIER_ROOTS_WORK;
            Roots r;
            r.n = bezier_roots_budget(w.data(), n, &r.pts, &r.nrm, start, dir, perp, 0, 1e-8,
                                      &work);
            EXPECT_GE(work, 0);
            long cost = (long)(n + 1) * (n + 2) / 2;
            EXPECT_LE(r.n, BEZIER_ROOTS_WORK / cost + 66);
            /* every point reported lies on the curve's stretch of the line */
            double end = 0.37 * n + 0.013 * (n * n % 5);
            for (int i = 0; i < r.n; i++) {
                double along = r.pts[i][0] * dir[0] + r.pts[i][1] * dir[1];
                double off = r.pts[i][0] * perp[0] + r.pts[i][1] * perp[1];
                EXPECT_NEAR(off, 0.0, 1e-12);
                EXPECT_GE(along, -1e-12);
                EXPECT_LE(along, end + 1e-12);
            }
            /* the plain call spends the same fixed budget */
            Roots p;
            p.n = bezier_roots(w.data(), n, &p.pts, &p.nrm, start, dir, perp, 0, 1e-8);
            EXPECT_EQ(p.n, r.n);
        }
    }
}

/* y(t) of the cubic with control heights c, by its Bernstein form. */
double cubic_y(const double c[4], double t)
{
    double s = 1 - t;
    return s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3];
}

TEST(BezierBudget, OrdinaryCrossingsAreExactAndCheap)
{
    /* x = t scaled by 3, y crossing zero three times: roots by bisection
     * of y on brackets found by sampling. */
    const double c[4] = { -1, 3, -3, 1 };
    point2d_t w[4];
    for (int i = 0; i < 4; i++) {
        w[i][0] = i;
        w[i][1] = c[i];
    }
    std::vector<double> truth;
    const int steps = 1000;
    for (int k = 0; k < steps; k++) {
        double a = (double)k / steps, b = (double)(k + 1) / steps;
        if ((cubic_y(c, a) < 0) == (cubic_y(c, b) < 0))
            continue;
        for (int it = 0; it < 200; it++) {
            double m = 0.5 * (a + b);
            if ((cubic_y(c, a) < 0) == (cubic_y(c, m) < 0))
                a = m;
            else
                b = m;
        }
        truth.push_back(3 * 0.5 * (a + b)); /* x = 3 t for these x's */
    }
    ASSERT_EQ(truth.size(), 3u);
    point2d_t start = { -1, 0 }, dir = { 1, 0 }, perp = { 0, -1 };
    long work = BEZIER_ROOTS_WORK;
    Roots r;
    r.n = bezier_roots_budget(w, 3, &r.pts, &r.nrm, start, dir, perp, 0, 1e-10, &work);
    ASSERT_EQ(r.n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(r.pts[i][0], truth[i], 1e-6);
        EXPECT_NEAR(r.pts[i][1], 0.0, 1e-9);
    }
    EXPECT_LT(BEZIER_ROOTS_WORK - work, BEZIER_ROOTS_WORK / 100);
}

TEST(BezierBudget, APieceCutOffCountsByItsEnds)
{
    /* With nothing to spend, the whole curve is one piece. */
    const point2d_t cross[3] = { { 0, -1 }, { 1, 3 }, { 2, 1 } }; /* ends on both sides */
    const point2d_t touch[3] = { { 0, -1 }, { 1, 3 }, { 2, -1 } }; /* both ends below */
    point2d_t start = { -1, 0 }, dir = { 1, 0 }, perp = { 0, -1 };
    long none = 0;
    Roots a;
    a.n = bezier_roots_budget(cross, 2, &a.pts, &a.nrm, start, dir, perp, 0, 1e-10, &none);
    ASSERT_EQ(a.n, 1);
    EXPECT_DOUBLE_EQ(a.pts[0][0], 1.0); /* the curve's point at t = 0.5 */
    EXPECT_DOUBLE_EQ(a.pts[0][1], 1.5);
    Roots b;
    none = 0;
    b.n = bezier_roots_budget(touch, 2, &b.pts, &b.nrm, start, dir, perp, 0, 1e-10, &none);
    EXPECT_EQ(b.n, 0);
    EXPECT_EQ(none, 0);
    /* Given enough, the touching arch has its two crossings. */
    long enough = BEZIER_ROOTS_WORK;
    Roots c;
    c.n = bezier_roots_budget(touch, 2, &c.pts, &c.nrm, start, dir, perp, 0, 1e-10, &enough);
    EXPECT_EQ(c.n, 2);
    /* Past the depth limit a piece is not halved either. */
    Roots d;
    d.n = bezier_roots(touch, 2, &d.pts, &d.nrm, start, dir, perp, 64, 1e-10);
    EXPECT_EQ(d.n, 0);
}

} // namespace
