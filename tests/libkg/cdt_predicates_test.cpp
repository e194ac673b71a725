/*
 * cdt_predicates_test.cpp: the exact orientation and in-circle signs
 * against integer arithmetic on inputs where plain doubles get them wrong.
 */
#include "libkg/cdt.h"

#include <math.h>

#include <random>

#include <gtest/gtest.h>

namespace {

typedef __int128 i128;

int sgn(double v)
{
    return (v > 0) - (v < 0);
}
int sgn(i128 v)
{
    return (v > 0) - (v < 0);
}

/* Points near the line y = x, one unit in the last place apart: the naive
 * determinant mixes up signs here, the exact one must not.  Scaled by 2^53
 * every coordinate is an integer, so the truth fits in 128 bits. */
TEST(CdtPredicates, OrientationNearALineMatchesIntegerTruth)
{
    const double u = ldexp(1.0, -53);
    const double q[2] = { 12.0, 12.0 }, r[2] = { 24.0, 24.0 };
    const i128 S = (i128)1 << 53;
    int naive_wrong = 0;

    for (int i = 0; i < 64; i++) {
        for (int j = 0; j < 64; j++) {
            double p[2] = { 0.5 + i * u, 0.5 + j * u };
            i128 px = S / 2 + i, py = S / 2 + j;
            i128 qx = 12 * S, qy = 12 * S, rx = 24 * S, ry = 24 * S;
            i128 det = (px - rx) * (qy - ry) - (py - ry) * (qx - rx);
            int want = sgn(det);
            EXPECT_EQ(sgn(kg_cdt_orient2d(p, q, r)), want) << i << "," << j;
            double naive = (p[0] - r[0]) * (q[1] - r[1]) - (p[1] - r[1]) * (q[0] - r[0]);
            naive_wrong += sgn(naive) != want;
        }
    }
    /* The grid really is one where rounding matters. */
    EXPECT_GT(naive_wrong, 0);
}

TEST(CdtPredicates, OrientationSignsAndSymmetry)
{
    const double a[2] = { 0, 0 }, b[2] = { 1, 0 }, c[2] = { 0, 1 }, m[2] = { 0.5, 0 };
    EXPECT_GT(kg_cdt_orient2d(a, b, c), 0);
    EXPECT_LT(kg_cdt_orient2d(a, c, b), 0);
    EXPECT_EQ(kg_cdt_orient2d(a, b, m), 0);
    EXPECT_EQ(kg_cdt_orient2d(a, a, c), 0);
    /* exactly collinear far from the origin, where differences round */
    const double f1[2] = { 1e15 + 1, 3e15 + 3 }, f2[2] = { 2e15 + 2, 6e15 + 6 },
                 f3[2] = { 4e15 + 4, 12e15 + 12 };
    EXPECT_EQ(kg_cdt_orient2d(f1, f2, f3), 0);
}

/* In-circle determinant in integers; every coordinate times 2^shift must
 * be an integer of at most 30 bits so the result fits in 128 bits. */
i128 incircle_truth(const double *a, const double *b, const double *c, const double *d, int shift)
{
    auto s = [shift](double v) { return (i128)llround(ldexp(v, shift)); };
    i128 adx = s(a[0]) - s(d[0]), ady = s(a[1]) - s(d[1]);
    i128 bdx = s(b[0]) - s(d[0]), bdy = s(b[1]) - s(d[1]);
    i128 cdx = s(c[0]) - s(d[0]), cdy = s(c[1]) - s(d[1]);
    return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
           (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
           (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

/* d = (R + i, j) against the circle through (0, R), (-R, 0), (0, -R):
 * for i = 0 it lies j^2 / (2R) off the circle, far below the rounding
 * error of the plain determinant at R = 2^29. */
TEST(CdtPredicates, InCircleTangentialOffsetsMatchIntegerTruth)
{
    const double R = 536870912.0;
    const double a[2] = { 0, R }, b[2] = { -R, 0 }, c[2] = { 0, -R };
    int naive_wrong = 0;

    for (int i = -2; i <= 2; i++) {
        for (int j = -64; j <= 64; j++) {
            const double d[2] = { R + i, (double)j };
            int want = sgn(incircle_truth(a, b, c, d, 0));
            EXPECT_EQ(sgn(kg_cdt_incircle(a, b, c, d)), want) << i << "," << j;
            double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
            double cdx = c[0] - d[0], cdy = c[1] - d[1];
            double naive = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                           (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                           (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
            naive_wrong += sgn(naive) != want;
        }
    }
    EXPECT_GT(naive_wrong, 0);
}

TEST(CdtPredicates, InCircleOnAGridMatchesIntegerTruth)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-40, 40);

    /* Small integer grids are full of cocircular quadruples. */
    int zero = 0;
    for (int k = 0; k < 20000; k++) {
        double pts[4][2];
        for (auto &p : pts) {
            p[0] = coord(rng) * 0.25;
            p[1] = coord(rng) * 0.25;
        }
        const double *a = pts[0], *b = pts[1], *c = pts[2], *d = pts[3];
        if (kg_cdt_orient2d(a, b, c) < 0)
            std::swap(a, b);
        i128 want = incircle_truth(a, b, c, d, 2);
        EXPECT_EQ(sgn(kg_cdt_incircle(a, b, c, d)), sgn(want)) << k;
        zero += want == 0;
    }
    EXPECT_GT(zero, 0);
}

TEST(CdtPredicates, InCircleExactlyCocircularIsZero)
{
    /* Squares and Pythagorean triples: exactly on one circle. */
    const double sq[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    EXPECT_EQ(kg_cdt_incircle(sq[0], sq[1], sq[2], sq[3]), 0);

    const double big = 1 << 24;
    const double pt[4][2] = { { 5 * big + 0.5, 0.5 },
                              { 0.5, 5 * big + 0.5 },
                              { -5 * big + 0.5, 0.5 },
                              { 3 * big + 0.5, 4 * big + 0.5 } };
    EXPECT_EQ(kg_cdt_incircle(pt[0], pt[1], pt[2], pt[3]), 0);

    const double in[2] = { 0.5, 0.5 }, out[2] = { 2, 2 };
    EXPECT_GT(kg_cdt_incircle(sq[0], sq[1], sq[2], in), 0);
    EXPECT_LT(kg_cdt_incircle(sq[0], sq[1], sq[2], out), 0);
    /* a clockwise triple flips the sign */
    EXPECT_LT(kg_cdt_incircle(sq[0], sq[2], sq[1], in), 0);
}

TEST(CdtPredicates, InCircleOneUlpOffACircle)
{
    /* (3, 4), (5, 0), (-5, 0) span the circle of radius 5 about the
     * origin; (0, 5) moved by one unit in the last place goes in or out. */
    const double a[2] = { 5, 0 }, b[2] = { 3, 4 }, c[2] = { -5, 0 };
    double on[2] = { 0, 5 };
    double in[2] = { 0, nextafter(5.0, 0.0) };
    double out[2] = { 0, nextafter(5.0, 10.0) };
    EXPECT_EQ(kg_cdt_incircle(a, b, c, on), 0);
    EXPECT_GT(kg_cdt_incircle(a, b, c, in), 0);
    EXPECT_LT(kg_cdt_incircle(a, b, c, out), 0);
}

} // namespace
