/*
 * obr_test.cpp: the oriented bounding rectangle of coplanar points against
 * closed forms and against a brute-force search over the hull's edges, in
 * tilted planes, with the degenerate point and line sets.
 */
#include "kg/polygon.h"

#include <gtest/gtest.h>

#include <array>
#include <math.h>
#include <random>
#include <vector>

namespace {

using P3 = std::array<double, 3>;

struct Plane {
    double o[3], a[3], b[3]; /* origin and orthonormal in-plane axes */
    P3 at(double x, double y) const
    {
        return { o[0] + x * a[0] + y * b[0], o[1] + x * a[1] + y * b[1],
                 o[2] + x * a[2] + y * b[2] };
    }
};

const Plane flat = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };
/* a plane through (3, -1, 2) with axes (2, 1, 2)/3 and (-1, 2, 0)/sqrt 5 */
const Plane tilted = { { 3, -1, 2 },
                       { 2.0 / 3, 1.0 / 3, 2.0 / 3 },
                       { -1 / sqrt(5.0), 2 / sqrt(5.0), 0 } };

double dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double len(const double *a)
{
    return sqrt(dot(a, a));
}

struct Obr {
    point_t c;
    vect_t u, v;
    int rc;
};

Obr obr(const std::vector<P3> &p)
{
    Obr r;
    r.rc =
        kn_coplanar_obr(r.c, r.u, r.v, reinterpret_cast<const point_t *>(p.data()), (int)p.size());
    return r;
}

/* u and v are perpendicular, lie in the plane, and the rectangle holds
 * every point. */
void expect_encloses(const Obr &r, const std::vector<P3> &p, const Plane &pl, double tol)
{
    EXPECT_NEAR(dot(r.u, r.v), 0.0, 1e-9 * (1 + len(r.u) * len(r.v)));
    double n[3] = { pl.a[1] * pl.b[2] - pl.a[2] * pl.b[1], pl.a[2] * pl.b[0] - pl.a[0] * pl.b[2],
                    pl.a[0] * pl.b[1] - pl.a[1] * pl.b[0] };
    EXPECT_NEAR(dot(r.u, n), 0.0, 1e-9);
    EXPECT_NEAR(dot(r.v, n), 0.0, 1e-9);
    double lu = len(r.u), lv = len(r.v);
    for (auto &q : p) {
        double d[3] = { q[0] - r.c[0], q[1] - r.c[1], q[2] - r.c[2] };
        EXPECT_LE(fabs(dot(d, r.u)) / lu, lu + tol);
        EXPECT_LE(fabs(dot(d, r.v)) / lv, lv + tol);
        EXPECT_NEAR(dot(d, n), 0.0, 1e-9);
    }
}

/* Smallest area over rectangles with a side along a hull edge, the hull
 * edges found as the point pairs with every other point on one side. */
double brute_area(const std::vector<std::array<double, 2>> &p)
{
    double best = 1e300;
    for (size_t i = 0; i < p.size(); i++)
        for (size_t j = 0; j < p.size(); j++) {
            if (i == j)
                continue;
            double d[2] = { p[j][0] - p[i][0], p[j][1] - p[i][1] }, l = hypot(d[0], d[1]);
            if (l == 0)
                continue;
            bool edge = true;
            for (auto &q : p)
                edge = edge && d[0] * (q[1] - p[i][1]) - d[1] * (q[0] - p[i][0]) >= -1e-12;
            if (!edge)
                continue;
            d[0] /= l, d[1] /= l;
            double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
            for (auto &q : p) {
                double a = q[0] * d[0] + q[1] * d[1], b = -q[0] * d[1] + q[1] * d[0];
                a0 = fmin(a0, a), a1 = fmax(a1, a), b0 = fmin(b0, b), b1 = fmax(b1, b);
            }
            best = fmin(best, (a1 - a0) * (b1 - b0));
        }
    return best;
}

TEST(CoplanarObr, AxisAlignedTwoByOne)
{
    std::vector<P3> p = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 0, 1, 0 } };
    Obr r = obr(p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(r.c[0], 1.0, 1e-12);
    EXPECT_NEAR(r.c[1], 0.5, 1e-12);
    EXPECT_NEAR(r.c[2], 0.0, 1e-12);
    double lu = len(r.u), lv = len(r.v);
    EXPECT_NEAR(fmax(lu, lv), 1.0, 1e-12);
    EXPECT_NEAR(fmin(lu, lv), 0.5, 1e-12);
    /* along the sides */
    const vect_t &lng = lu > lv ? r.u : r.v;
    EXPECT_NEAR(fabs(lng[0]), 1.0, 1e-12);
    expect_encloses(r, p, flat, 1e-12);
}

TEST(CoplanarObr, RotatedSquareInATiltedPlane)
{
    double t = M_PI / 6;
    std::vector<P3> p;
    for (int i = 0; i < 4; i++) {
        double a = t + i * M_PI / 2;
        p.push_back(
            tilted.at(1.5 * sqrt(2.0) * cos(a + M_PI / 4), 1.5 * sqrt(2.0) * sin(a + M_PI / 4)));
    }
    p.push_back(tilted.at(0.2, -0.3)); /* an inner point */
    Obr r = obr(p);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(len(r.u), 1.5, 1e-9);
    EXPECT_NEAR(len(r.v), 1.5, 1e-9);
    /* the axes follow the square's sides: at 30 degrees to the plane's own axes */
    double side[3];
    for (int k = 0; k < 3; k++)
        side[k] = cos(t) * tilted.a[k] + sin(t) * tilted.b[k];
    double cu = fabs(dot(r.u, side)) / len(r.u), cv = fabs(dot(r.v, side)) / len(r.v);
    EXPECT_NEAR(fmax(cu, cv), 1.0, 1e-9);
    EXPECT_NEAR(fmin(cu, cv), 0.0, 1e-9);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r.c[k], tilted.o[k], 1e-9);
    expect_encloses(r, p, tilted, 1e-9);
}

TEST(CoplanarObr, RandomSetsMatchTheBestHullEdgeRectangle)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 30; trial++) {
        int n = 3 + trial * 4;
        double ang = 0.21 * trial, c = cos(ang), s = sin(ang);
        std::vector<std::array<double, 2>> q;
        std::vector<P3> p;
        for (int i = 0; i < n; i++) {
            double x = 5 * u(rng), y = 2 * u(rng);
            if (trial % 3 == 0)
                y = copysign(fabs(y), y) * (1 - fabs(x) / 5); /* a rhombus-like spread */
            q.push_back({ c * x - s * y, s * x + c * y });
            p.push_back(tilted.at(q.back()[0], q.back()[1]));
        }
        Obr r = obr(p);
        ASSERT_EQ(r.rc, 0) << trial;
        double area = 4 * len(r.u) * len(r.v);
        EXPECT_NEAR(area, brute_area(q), 1e-9 * area) << "trial " << trial << " n " << n;
        expect_encloses(r, p, tilted, 1e-9);
    }
}

TEST(CoplanarObr, LineAndPointSets)
{
    /* exactly on a line: a rectangle 0.001 wide along it, centred */
    std::vector<P3> line;
    for (int i = 0; i <= 6; i++)
        line.push_back(tilted.at(-2 + i, 0.0));
    Obr r = obr(line);
    ASSERT_EQ(r.rc, 0);
    double lu = len(r.u), lv = len(r.v);
    EXPECT_NEAR(lu, 3.0, 1e-9);
    EXPECT_NEAR(lv, 0.0005, 1e-12);
    EXPECT_NEAR(fabs(dot(r.u, tilted.a)), 3.0, 1e-9);
    P3 mid = tilted.at(1.0, 0.0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r.c[k], mid[k], 1e-9);

    /* along a line within the tolerance */
    std::vector<P3> near_line;
    for (int i = 0; i <= 10; i++)
        near_line.push_back(flat.at(i, (i % 2) * 1e-5));
    r = obr(near_line);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(fmax(len(r.u), len(r.v)), 5.0, 1e-6);
    EXPECT_NEAR(fmin(len(r.u), len(r.v)), 0.0005, 1e-9);

    /* a cluster smaller than the tolerance: a 0.001 square on it */
    std::vector<P3> blob = { tilted.at(0, 0), tilted.at(1e-4, 0), tilted.at(0, 1e-4),
                             tilted.at(-1e-4, 5e-5) };
    r = obr(blob);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(len(r.u), 0.0005, 1e-12);
    EXPECT_NEAR(len(r.v), 0.0005, 1e-12);
    EXPECT_NEAR(dot(r.u, r.v), 0.0, 1e-15);
    P3 mean = tilted.at(0, 0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r.c[k], mean[k], 1e-4);
}

TEST(CoplanarObr, Errors)
{
    std::vector<P3> same(5, P3{ 1, 2, 3 });
    EXPECT_EQ(obr(same).rc, -2);
    EXPECT_EQ(obr({}).rc, -1);
    point_t c;
    vect_t u, v;
    EXPECT_EQ(kn_coplanar_obr(c, u, v, nullptr, 3), -1);
    std::vector<P3> one = { { 1, 1, 1 } };
    EXPECT_EQ(obr(one).rc, -2);
}

} // namespace
