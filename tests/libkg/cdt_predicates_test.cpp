/*
 * cdt_predicates_test.cpp: the exact orientation and in-circle signs
 * against integer arithmetic on inputs where plain doubles get them wrong,
 * at every scale of the double range, and against closed forms on inputs
 * that mix tiny and ordinary coordinates.
 */
#include "libkg/cdt.h"

#include <float.h>
#include <math.h>

#include <array>
#include <random>
#include <vector>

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

/* The near-line grid of the first test at scales from the bottom to the
 * top of the double range: scaling by a power of two keeps every
 * coordinate exact and the sign unchanged, while the products of the
 * determinant underflow (or overflow) at the ends. */
TEST(CdtPredicates, OrientationIsExactAtEveryScale)
{
    const double u = ldexp(1.0, -53);
    const i128 S = (i128)1 << 53;
    for (int e : { -1021, -1000, -800, -560, -540, -300, 0, 300, 540, 800, 1000, 1019 }) {
        int wrong = 0;
        for (int i = 0; i < 24; i++) {
            for (int j = 0; j < 24; j++) {
                double p[2] = { ldexp(0.5 + i * u, e), ldexp(0.5 + j * u, e) };
                double q[2] = { ldexp(12.0, e), ldexp(12.0, e) };
                double r[2] = { ldexp(24.0, e), ldexp(24.0, e) };
                i128 det = (S / 2 + i - 24 * S) * (12 * S - 24 * S) -
                           (S / 2 + j - 24 * S) * (12 * S - 24 * S);
                int want = sgn(det);
                wrong += sgn(kg_cdt_orient2d(p, q, r)) != want;
                wrong += sgn(kg_cdt_orient2d(q, r, p)) != want;
                wrong += sgn(kg_cdt_orient2d(q, p, r)) != -want;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale 2^" << e;
    }
}

TEST(CdtPredicates, InCircleIsExactAtEveryScale)
{
    /* the tangential offsets (integers below 2^30) and the quarter grid */
    const double R = 536870912.0;
    const double a[2] = { 0, R }, b[2] = { -R, 0 }, c[2] = { 0, -R };
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-40, 40);
    std::vector<std::array<double, 8>> grid;
    for (int k = 0; k < 2000; k++) {
        std::array<double, 8> g;
        for (double &v : g)
            v = coord(rng) * 0.25;
        grid.push_back(g);
    }
    for (int e : { -1070, -1040, -800, -400, -270, -100, 0, 100, 270, 400, 800, 990 }) {
        auto s = [e](const double *p, double *out) {
            out[0] = ldexp(p[0], e);
            out[1] = ldexp(p[1], e);
        };
        int wrong = 0;
        double sa[2], sb[2], sc[2], sd[2];
        s(a, sa);
        s(b, sb);
        s(c, sc);
        for (int i = -2; i <= 2; i++) {
            for (int j = -16; j <= 16; j++) {
                const double d[2] = { R + i, (double)j };
                s(d, sd);
                int want = sgn(incircle_truth(a, b, c, d, 0));
                wrong += sgn(kg_cdt_incircle(sa, sb, sc, sd)) != want;
                wrong += sgn(kg_cdt_incircle(sb, sc, sa, sd)) != want;
            }
        }
        if (e >= -1000) { /* quarter steps need two more bits at the bottom */
            for (const auto &g : grid) {
                const double *pa = &g[0], *pb = &g[2], *pc = &g[4], *pd = &g[6];
                if (kg_cdt_orient2d(pa, pb, pc) < 0)
                    std::swap(pa, pb);
                int want = sgn(incircle_truth(pa, pb, pc, pd, 2));
                double qa[2], qb[2], qc[2], qd[2];
                s(pa, qa);
                s(pb, qb);
                s(pc, qc);
                s(pd, qd);
                wrong += sgn(kg_cdt_incircle(qa, qb, qc, qd)) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale 2^" << e;
    }
}

/* Tiny and ordinary coordinates in one test, signs from closed forms.
 * a = (p, p) and b = (r, r) lie on y = x; c = (t, t') one unit in the last
 * place off it, so the orientation is (r - p)(t' - t): far below the
 * smallest double when t is tiny, whatever p and r are. */
TEST(CdtPredicates, OrientationWithTinyAndOrdinaryCoordinates)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> m(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-1040, 10);
    int wrong = 0;
    for (int k = 0; k < 4000; k++) {
        double p = ldexp(m(rng), ex(rng)), r = ldexp(m(rng), ex(rng)), t = ldexp(m(rng), ex(rng));
        if (k & 1)
            p = -p;
        if (k & 2)
            t = -t;
        if (p == r)
            continue;
        double t2 = nextafter(t, (k & 4) ? INFINITY : -INFINITY);
        const double a[2] = { p, p }, b[2] = { r, r }, c[2] = { t, t2 };
        int want = sgn(r - p) * sgn(t2 - t);
        wrong += sgn(kg_cdt_orient2d(a, b, c)) != want;
        wrong += sgn(kg_cdt_orient2d(c, a, b)) != want;
        wrong += sgn(kg_cdt_orient2d(b, a, c)) != -want;
        const double on[2] = { t, t };
        wrong += kg_cdt_orient2d(a, b, on) != 0;
    }
    EXPECT_EQ(wrong, 0);
}

/* The circle through (0, 0), (2, 0), (0, 2) is (x - 1)^2 + (y - 1)^2 = 2;
 * d = (s, -t) lies inside exactly when s^2 + t^2 < 2(s - t).  For tiny s
 * and t = s the square terms alone decide: outside. */
TEST(CdtPredicates, InCircleWithTinyAndOrdinaryCoordinates)
{
    const double a[2] = { 0, 0 }, b[2] = { 2, 0 }, c[2] = { 0, 2 };
    int wrong = 0;
    for (int e = -1074; e <= -60; e += 7) {
        double s = ldexp(1.0, e) * (e > -1020 ? 1.375 : 1.0);
        const double same[2] = { s, -s };
        wrong += kg_cdt_incircle(a, b, c, same) >= 0;
        wrong += kg_cdt_incircle(b, c, a, same) >= 0;
        const double below[2] = { s, -nextafter(s, 0.0) }; /* t < s: inside */
        if (below[1] != 0)
            wrong += kg_cdt_incircle(a, b, c, below) <= 0;
        const double mirror[2] = { -s, s }; /* s^2 + s^2 < 0 is false: outside */
        wrong += kg_cdt_incircle(a, b, c, mirror) >= 0;
        EXPECT_EQ(wrong, 0) << "s = 2^" << e;
    }
    /* four tiny points: the rhombus (+-s, 0), (0, +-0.9s) has the far
     * corner inside the circle of the other three */
    for (int e = -1000; e <= -60; e += 20) {
        double s = ldexp(1.0, e);
        const double p0[2] = { s, 0 }, p1[2] = { 0, 0.9 * s }, p2[2] = { -s, 0 };
        const double p3[2] = { 0, -0.9 * s };
        EXPECT_GT(kg_cdt_incircle(p0, p1, p2, p3), 0) << e;
        EXPECT_LT(kg_cdt_incircle(p1, p2, p3, p0), 0) << e;
    }
}

/* Coordinates near the largest double: differences overflow in the quick
 * evaluation, the signs must still come out. */
TEST(CdtPredicates, HugeCoordinates)
{
    const double M = DBL_MAX;
    const double a[2] = { -M, -M }, b[2] = { M, -M }, c[2] = { 0, M }, z[2] = { 0, 0 };
    EXPECT_GT(kg_cdt_orient2d(a, b, c), 0);
    EXPECT_LT(kg_cdt_orient2d(b, a, c), 0);
    EXPECT_GT(kg_cdt_orient2d(a, b, z), 0);
    const double m1[2] = { -M, M }, m2[2] = { M, -M }, mid[2] = { 0, 0 };
    EXPECT_EQ(kg_cdt_orient2d(m1, m2, mid), 0);
    EXPECT_GT(kg_cdt_incircle(a, b, c, z), 0);
    const double far[2] = { M, M };
    EXPECT_LT(kg_cdt_incircle(a, b, c, far), 0);
    const double sq[4][2] = { { -M, -M }, { M, -M }, { M, M }, { -M, M } };
    EXPECT_EQ(kg_cdt_incircle(sq[0], sq[1], sq[2], sq[3]), 0);
}

} // namespace
