// Tolerant point, line and segment predicates: return codes, the tolerance
// field each one reads, and points placed exactly at the tolerance and just
// beyond it.
#include <gtest/gtest.h>

#include <cmath>

#include "kn/line.h"
#include "kn_test_support.h"

using kntest::DebugBits;
using kntest::LogCapture;
using kntest::raises_fatal;

namespace {

const kn_tol kDef = KN_TOL_INIT_DEFAULT;

kn_tol bad_tol()
{
    kn_tol t = KN_TOL_INIT_DEFAULT;
    t.magic = 0xdeadbeef;
    return t;
}

} // namespace

TEST(KnPnt3Equal, BoundaryIsInclusiveAndUsesDistSq)
{
    point_t a = { 1, 2, 3 };
    point_t b = { 1.0005, 2, 3 };
    point_t o = { 0, 0, 0 }, p = { 0.0005, 0, 0 };
    EXPECT_EQ(1, kn_pnt3_pnt3_equal(o, p, &kDef)); // exactly dist apart
    EXPECT_EQ(0, kn_3pnts_distinct(o, p, a, &kDef));
    point_t beyond = { 0.0005000001, 0, 0 };
    EXPECT_EQ(0, kn_pnt3_pnt3_equal(o, beyond, &kDef));
    (void)b;

    // dist_sq alone decides: a record whose dist disagrees
    kn_tol t = kDef;
    t.dist = 100.0;
    EXPECT_EQ(0, kn_pnt3_pnt3_equal(o, beyond, &t));
    t.dist_sq = 1.0;
    point_t diag = { 0.5, 0.5, 0.7 }; // squared 0.99
    EXPECT_EQ(1, kn_pnt3_pnt3_equal(o, diag, &t));
    // unchecked: a wrongly stamped record is still read
    kn_tol bad = bad_tol();
    EXPECT_EQ(1, kn_pnt3_pnt3_equal(o, p, &bad));
}

TEST(Kn3PntsDistinct, EachPairAndTolCheck)
{
    kn_tol t = kntest::exact_tol();
    point_t a = { 0, 0, 0 }, b = { 1, 0, 0 }, c = { 0, 1, 0 };
    EXPECT_EQ(1, kn_3pnts_distinct(a, b, c, &t));
    point_t c_on_b = { 1 + t.dist, 0, 0 }; // squared distance == dist_sq
    EXPECT_EQ(0, kn_3pnts_distinct(a, b, c_on_b, &t));
    point_t c_near_a = { 0, t.dist, 0 };
    EXPECT_EQ(0, kn_3pnts_distinct(a, b, c_near_a, &t));
    point_t c_apart = { 0, t.dist * 1.01, 0 };
    EXPECT_EQ(1, kn_3pnts_distinct(a, b, c_apart, &t));

    kn_tol bad = bad_tol();
    EXPECT_TRUE(raises_fatal([&] { kn_3pnts_distinct(a, b, c, &bad); }));
}

TEST(Kn3PntsCollinear, PerpendicularOffsetAgainstDistSq)
{
    point_t a = { 0, 0, 0 }, b = { 1e-4, 0, 0 }, c = { 0, 1, 0 };
    // short side 1e-4 is not below dist_sq; the offset test (1e-8) decides
    EXPECT_EQ(1, kn_3pnts_collinear(a, b, c, &kDef));

    point_t p0 = { 0, 0, 0 }, p1 = { 10, 0, 0 }, p2 = { 4, 0.0004, 0 };
    EXPECT_EQ(1, kn_3pnts_collinear(p0, p1, p2, &kDef)); // offset^2 1.6e-7
    point_t p3 = { 4, 0.0006, 0 };                       // offset^2 3.6e-7
    EXPECT_EQ(0, kn_3pnts_collinear(p0, p1, p3, &kDef));
    // the same triangle whichever vertex is the middle one
    EXPECT_EQ(0, kn_3pnts_collinear(p3, p0, p1, &kDef));
    EXPECT_EQ(0, kn_3pnts_collinear(p1, p3, p0, &kDef));

    point_t dup = { 10, 0, 1e-8 }; // coincident pair
    point_t far = { 3, 7, -2 };
    EXPECT_EQ(1, kn_3pnts_collinear(p1, dup, far, &kDef));
}

TEST(KnDistances, ClosedForms)
{
    point_t a = { 1, 2, 3 }, b = { 4, 6, 3 };
    EXPECT_DOUBLE_EQ(5.0, kn_dist_pnt3_pnt3(a, b));

    point_t t0 = { 0, 0, 0 }, t1 = { 4, 0, 0 }, t2 = { 1, 3, 0 };
    EXPECT_DOUBLE_EQ(6.0, kn_area_of_triangle(t0, t1, t2));
    point_t u0 = { 1, 1, 1 }, u1 = { 1, 3, 1 }, u2 = { 1, 1, 6 };
    EXPECT_DOUBLE_EQ(5.0, kn_area_of_triangle(u0, u1, u2));

    // line through (1, 1, 0) along (0, 0, 2); point at (4, 5, 9): distance 5
    point_t pt = { 1, 1, 0 };
    vect_t dir = { 0, 0, 2 };
    point_t q = { 4, 5, 9 };
    EXPECT_DOUBLE_EQ(25.0, kn_distsq_line3_pnt3(pt, dir, q));
    EXPECT_DOUBLE_EQ(5.0, kn_dist_line3_pnt3(pt, dir, q));
    point_t on = { 1, 1, -3 };
    EXPECT_EQ(0.0, kn_distsq_line3_pnt3(pt, dir, on));
    EXPECT_EQ(0.0, kn_dist_line3_pnt3(pt, dir, on));
    vect_t zero = { 0, 0, 0 };
    EXPECT_EQ(0.0, kn_distsq_line3_pnt3(pt, zero, q));
    EXPECT_EQ(0.0, kn_dist_line3_pnt3(pt, zero, q));

    point2d_t p2 = { 0, 0 }, a2 = { 3, 4 };
    vect2d_t d2 = { 1, 0 };
    EXPECT_DOUBLE_EQ(16.0, kn_distsq_line2_pnt2(p2, d2, a2));
    vect2d_t z2 = { 0, 0 };
    EXPECT_EQ(0.0, kn_distsq_line2_pnt2(p2, z2, a2));

    // along: plain dot product, in units of the direction's length
    vect_t d3 = { 0, 0, 2 };
    EXPECT_DOUBLE_EQ(18.0, kn_dist_pnt3_along_line3(pt, d3, q));
    vect2d_t d22 = { 2, 0 };
    EXPECT_DOUBLE_EQ(6.0, kn_dist_pnt2_along_line2(p2, d22, a2));
}

TEST(KnBetween, WidensOnlyCloseLimits)
{
    struct {
        double l, i, r;
        int want;
    } cases[] = {
        { 1, 1.00001, 1, 1 }, // widened to 0.99995 .. 1.00005
        { 1, 1.00006, 1, 0 },
        { 0, 2, 1, 0 },
        { 0, 0.5, 1, 1 },
        { 1, 0.5, 0, 1 },     // reversed limits
        { 0, 1.00001, 1, 0 }, // far limits are not widened
        { 0, 1, 1, 1 },       // inclusive
        { 2, 1.99996, 2.00001, 1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, kn_between(c.l, c.i, c.r, &kDef)) << c.l << " " << c.i << " " << c.r;

    LogCapture log;
    {
        DebugBits bits(KU_DEBUG_MATH);
        kn_between(0, 2, 1, &kDef);
    }
    EXPECT_EQ("kn_between(0.00000000000000000e+00, 2.00000000000000000e+00, "
              "1.00000000000000000e+00) ret=0 FAIL\n",
              log.text());

    kn_tol bad = bad_tol();
    EXPECT_TRUE(raises_fatal([&] { kn_between(0, 1, 2, &bad); }));
}

TEST(KnDistPnt3Line3, Codes)
{
    point_t a = { 1, 0, 0 };
    vect_t dir = { 0, 5, 0 };
    fastf_t d;
    point_t pca;

    point_t at_a = { 1.0001, 0, 0 };
    EXPECT_EQ(0, kn_dist_pnt3_line3(&d, pca, a, dir, at_a, &kDef));
    EXPECT_EQ(0.0, d);
    EXPECT_EQ(1.0, pca[0]);

    point_t on = { 1.0003, 7, 0 }; // 0.0003 off the line: within dist
    EXPECT_EQ(1, kn_dist_pnt3_line3(&d, pca, a, dir, on, &kDef));
    EXPECT_EQ(0.0, d);
    EXPECT_NEAR(7.0, pca[1], 1e-12);

    point_t off = { 4, -2, 4 };
    EXPECT_EQ(2, kn_dist_pnt3_line3(&d, pca, a, dir, off, &kDef));
    EXPECT_NEAR(5.0, d, 1e-12);
    EXPECT_NEAR(1.0, pca[0], 1e-12);
    EXPECT_NEAR(-2.0, pca[1], 1e-12);
    EXPECT_NEAR(0.0, pca[2], 1e-12);
}

TEST(KnDistPnt3Lseg3, EveryCodeWithItsDistance)
{
    point_t a = { 0, 0, 0 }, b = { 2, 0, 0 };
    struct {
        double p[3];
        int code;
        double dist;
        double pca0;
    } cases[] = {
        { { 1, 0, 0 }, 0, 0.5, 1 },         // on: fraction along the segment
        { { 0.0001, 0.0001, 0 }, 1, 0, 0 }, // at a
        { { 2, 0.0002, 0 }, 2, 0, 2 },      // at b
        { { -3, 4, 0 }, 3, 5, 0 },          // left of a: distance to a
        { { 5, 0, 4 }, 4, 5, 2 },           // right of b: distance to b
        { { 1.5, 3, 0 }, 5, 3, 1.5 },       // beside: distance to the line
    };
    for (const auto &c : cases) {
        fastf_t d = -1;
        point_t pca;
        EXPECT_EQ(c.code, kn_dist_pnt3_lseg3(&d, pca, a, b, c.p, &kDef)) << c.p[0] << "," << c.p[1];
        EXPECT_NEAR(c.dist, d, 1e-12) << "code " << c.code;
        EXPECT_NEAR(c.pca0, pca[0], 1e-12) << "code " << c.code;
    }
}

TEST(KnDistPnt2Lseg2, SquaredDistancesOutsideTheSegment)
{
    point2d_t a = { 0, 0 }, b = { 2, 0 };
    struct {
        double p[2];
        int code;
        double dist;
    } cases[] = {
        { { 1, 0 }, 0, 0.5 }, { { 0.0001, 0 }, 1, 0 }, { { 2, 0.0002 }, 2, 0 },
        { { -3, 4 }, 3, 25 }, { { 5, 4 }, 4, 25 },     { { 1.5, 3 }, 5, 9 },
        { { 0, 3 }, 3, 9 }, // t exactly 0 counts as left of a
    };
    for (const auto &c : cases) {
        fastf_t d = -1;
        point2d_t pca;
        EXPECT_EQ(c.code, kn_dist_pnt2_lseg2(&d, pca, a, b, c.p, &kDef)) << c.p[0] << "," << c.p[1];
        EXPECT_NEAR(c.dist, d, 1e-12) << "code " << c.code;
    }
    kn_tol bad = bad_tol();
    EXPECT_TRUE(raises_fatal([&] {
        fastf_t d;
        point2d_t pca;
        kn_dist_pnt2_lseg2(&d, pca, a, b, a, &bad);
    }));
}

TEST(KnIsectPntLseg, ThreeAndTwoDimensions)
{
    point_t a = { 1, 1, 1 }, b = { 5, 1, 1 };
    struct {
        double p[3];
        int code;
        double frac;
    } cases[] = {
        { { 2, 1, 1 }, 3, 0.25 },     { { 1.0001, 1, 1 }, 1, -9 },
        { { 5, 1.0004, 1 }, 2, -9 },  { { 7, 1, 1 }, -2, 1.5 },
        { { -1, 1, 1 }, -2, -0.5 },   { { 3, 1.001, 1 }, -1, -9 }, // off the line by more than dist
        { { 3, 1.0004, 1 }, 3, 0.5 },                              // within dist of the line
    };
    for (const auto &c : cases) {
        fastf_t f = -9;
        EXPECT_EQ(c.code, kn_isect_pnt3_lseg3(&f, a, b, c.p, &kDef)) << c.p[0] << "," << c.p[1];
        if (c.frac != -9)
            EXPECT_NEAR(c.frac, f, 1e-12);

        fastf_t f2 = -9;
        point2d_t a2 = { a[0], a[1] }, b2 = { b[0], b[1] }, p2 = { c.p[0], c.p[1] };
        EXPECT_EQ(c.code, kn_isect_pnt2_lseg2(&f2, a2, b2, p2, &kDef)) << c.p[0] << "," << c.p[1];
        if (c.frac != -9)
            EXPECT_NEAR(c.frac, f2, 1e-12);
    }
    point_t dg = { 1.0002, 1, 1 }, far = { 9, 9, 9 };
    fastf_t f = -9;
    EXPECT_EQ(-1, kn_isect_pnt3_lseg3(&f, a, dg, far, &kDef)); // degenerate segment
    EXPECT_EQ(-9, f);

    // tiny negative fractions: -1e-77 bound in 3D, 0 in 2D
    point_t back = { 1 - 0.0003, 1, 1 }; // at a? no: 0.0003^2 < dist_sq -> 1
    EXPECT_EQ(1, kn_isect_pnt3_lseg3(&f, a, b, back, &kDef));
}

TEST(KnLseg3Parallel, ClassesAndRatios)
{
    point_t o = { 0, 0, 0 };
    struct {
        double d[3], e[3];
        int want;
    } cases[] = {
        { { 1, 2, 3 }, { 2, 4, 6 }, 1 },
        { { 1, 2, 3 }, { -1, -2, -3 }, 1 }, // opposite senses count
        { { 1, 0, 0 }, { 0, 1, 0 }, 0 },
        { { 1, 2, 0 }, { 1, 2.01, 0 }, 0 },              // ratio differs by 0.01 > dist
        { { 1, 2, 0 }, { 1, 2.0004, 0 }, 1 },            // by 0.0004 <= dist
        { { 1e-4, 2e-4, 0 }, { 3e-4, -1e-4, 1e-4 }, 1 }, // all below dist
        { { 0, 0, 5 }, { 0, 0, -1 }, 1 },
        { { 0, 0, 5 }, { 0, 0.001, 1 }, 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, kn_lseg3_lseg3_parallel(o, c.d, o, c.e, &kDef))
            << c.d[0] << "," << c.d[1] << "," << c.d[2] << " vs " << c.e[0] << "," << c.e[1] << ","
            << c.e[2];

    // only the differences of the end points matter
    point_t p0 = { 5, 5, 5 }, p1 = { 6, 7, 8 }, q0 = { -1, 0, 2 }, q1 = { 1, 4, 8 };
    EXPECT_EQ(1, kn_lseg3_lseg3_parallel(p0, p1, q0, q1, &kDef));
}

TEST(Kn2Line3Colinear, DirectionAndFourDistances)
{
    point_t p1 = { 0, 0, 0 }, p2 = { 5, 0.0001, 0 };
    vect_t d1 = { 1, 0, 0 }, d2 = { -3, 0, 0 };
    EXPECT_EQ(1, kn_2line3_colinear(p1, d1, p2, d2, 100, &kDef));

    // slightly divergent: the far end points (range) separate them
    vect_t d3 = { 1, 0.0001, 0 };
    EXPECT_EQ(1, kn_2line3_colinear(p1, d1, p1, d3, 1, &kDef));
    EXPECT_EQ(0, kn_2line3_colinear(p1, d1, p1, d3, 100, &kDef));

    vect_t steep = { 1, 1, 0 }; // 45 degrees apart
    EXPECT_EQ(0, kn_2line3_colinear(p1, d1, p1, steep, 1, &kDef));
    point_t off = { 0, 1, 0 };
    EXPECT_EQ(0, kn_2line3_colinear(p1, d1, off, d1, 1, &kDef));

    EXPECT_EQ(0, kn_2line3_colinear(nullptr, d1, p2, d2, 1, &kDef));
    vect_t zero = { 0, 0, 0 };
    EXPECT_EQ("kn_2line3_colinear() mag1 zero\n",
              kntest::fatal_message([&] { kn_2line3_colinear(p1, zero, p2, d2, 1, &kDef); }));
    EXPECT_EQ("kn_2line3_colinear() mag2 zero\n",
              kntest::fatal_message([&] { kn_2line3_colinear(p1, d1, p2, zero, 1, &kDef); }));
}

TEST(KnDistsqLine3Line3, SkewParallelPerpendicular)
{
    fastf_t dist[3];
    point_t pt1, pt2;

    // x axis and the line x = 3, z = 4 along (0, 2, 0): closest (3,0,0)-(3,0,4)
    point_t P = { -1, 0, 0 }, Q = { 3, 6, 4 };
    vect_t D = { 2, 0, 0 }, E = { 0, 2, 0 };
    EXPECT_EQ(0, kn_distsq_line3_line3(dist, P, D, Q, E, pt1, pt2));
    EXPECT_NEAR(2.0, dist[0], 1e-12); // 4 units along a length-2 vector
    EXPECT_NEAR(-3.0, dist[1], 1e-12);
    EXPECT_NEAR(16.0, dist[2], 1e-12);
    EXPECT_NEAR(3.0, pt1[0], 1e-12);
    EXPECT_NEAR(4.0, pt2[2], 1e-12);

    // skew at an angle: check the gap is perpendicular to both lines
    point_t P2 = { 1, 2, 3 }, Q2 = { -2, 0, 1 };
    vect_t D2 = { 1, 1, 0 }, E2 = { 0, 1, 2 };
    EXPECT_EQ(0, kn_distsq_line3_line3(dist, P2, D2, Q2, E2, pt1, pt2));
    vect_t gap;
    KN_VSUB2(gap, pt1, pt2);
    EXPECT_NEAR(0.0, KN_VDOT(gap, D2), 1e-12);
    EXPECT_NEAR(0.0, KN_VDOT(gap, E2), 1e-12);
    EXPECT_NEAR(KN_MAGSQ(gap), dist[2], 1e-12);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(P2[i] + dist[0] * D2[i], pt1[i], 1e-12);
        EXPECT_NEAR(Q2[i] + dist[1] * E2[i], pt2[i], 1e-12);
    }

    // parallel: s = 0 and the foot of P on the other line
    point_t Q3 = { 0, 3, 0 };
    vect_t E3 = { -4, 0, 0 };
    EXPECT_EQ(1, kn_distsq_line3_line3(dist, P, D, Q3, E3, pt1, pt2));
    EXPECT_EQ(0.0, dist[0]);
    EXPECT_NEAR(0.25, dist[1], 1e-12);
    EXPECT_NEAR(9.0, dist[2], 1e-12);

    vect_t zero = { 0, 0, 0 };
    EXPECT_EQ("kn_distsq_line3_line3() called with zero length vector\n",
              kntest::fatal_message([&] { kn_distsq_line3_line3(dist, P, zero, Q, E, pt1, pt2); }));
    EXPECT_TRUE(raises_fatal([&] { kn_distsq_line3_line3(dist, P, D, Q, zero, pt1, pt2); }));
}
