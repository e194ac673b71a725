// Tolerant intersections, planes and boxes: lines and planes built to meet
// at known points, every return code, and the exact tolerance boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kn/mat.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "kn_test_support.h"

using kntest::raises_fatal;

namespace {

// Shared by nearly all the tests here and const, so a test that needs another value must copy it
// first. The cases below place its dist between 0.0004 and 0.0006 and its perp between 5e-7 and
// 2e-6.
const kn_tol kDef = KN_TOL_INIT_DEFAULT;

} // namespace

// The return code decides what the two outputs mean. For 1 they are signed distances from p and
// from q to the meeting point. For 0 both are measured from p, to q and to q + qdir. For -1 (skew)
// both are zero, and -2 stands for parallel lines that stay apart.
TEST(KnIsectLine3Line3, CrossingCollinearParallelSkew)
{
    // No case expects -9, so the first call cannot pass on outputs it left unwritten.
    fastf_t t = -9, u = -9;
    point_t o = { 0, 0, 0 }, q = { 1, 1, 0 };
    vect_t x = { 1, 0, 0 }, my = { 0, -1, 0 };
    // The lines meet at (1, 0, 0), one unit along x from o and one unit down from q.
    EXPECT_EQ(1, kn_isect_line3_line3(&t, &u, o, x, q, my, &kDef));
    EXPECT_NEAR(1.0, t, 1e-12);
    EXPECT_NEAR(1.0, u, 1e-12);

    point_t q2 = { 0, 1, 0 };
    vect_t x2 = { 3, 0, 0 };
    EXPECT_EQ(-2, kn_isect_line3_line3(&t, &u, o, x, q2, x2, &kDef));

    vect_t qd = { 2.5, 0, 0 };
    EXPECT_EQ(0, kn_isect_line3_line3(&t, &u, o, x, o, qd, &kDef));
    EXPECT_EQ(0.0, t);
    EXPECT_DOUBLE_EQ(2.5, u);
    // collinear, q behind p and q + qdir ahead of it
    point_t qb = { -2, 0, 0 };
    vect_t qf = { 5, 0, 0 };
    EXPECT_EQ(0, kn_isect_line3_line3(&t, &u, o, x, qb, qf, &kDef));
    EXPECT_DOUBLE_EQ(-2.0, t);
    EXPECT_DOUBLE_EQ(3.0, u);

    point_t qs = { 0, 0, 1 };
    vect_t ys = { 0, 1, 0 };
    EXPECT_EQ(-1, kn_isect_line3_line3(&t, &u, o, x, qs, ys, &kDef));
    EXPECT_EQ(0.0, t);
    EXPECT_EQ(0.0, u);
    // a gap just inside dist still meets; just outside is skew
    point_t qn = { 2, -1, 0.0004 }, qf2 = { 2, -1, 0.0006 };
    vect_t yy = { 0, 2, 0 };
    // At x = 2 the lines pass 0.0004 apart in z. yy has length 2 and crosses y = 0 at its middle,
    // so u is 0.5 * 2 = 1.
    EXPECT_EQ(1, kn_isect_line3_line3(&t, &u, o, x, qn, yy, &kDef));
    EXPECT_NEAR(2.0, t, 1e-12);
    EXPECT_NEAR(1.0, u, 1e-12); // distance along qdir, not the parameter
    EXPECT_EQ(-1, kn_isect_line3_line3(&t, &u, o, x, qf2, yy, &kDef));
}

TEST(KnIsectLine3Line3, RandomLinesBuiltThroughAKnownPoint)
{
    // The fixed seed makes a failure repeatable with the same standard library. The engine's
    // output is standardised, but the distribution's is not, so another library may draw other
    // lines.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> r(-50, 50);
    double worst = 0;
    for (int n = 0; n < 100; n++) {
        point_t hit = { r(rng), r(rng), r(rng) };
        vect_t pd = { r(rng), r(rng), r(rng) }, qd = { r(rng), r(rng), r(rng) };
        vect_t cr;
        KN_VCROSS(cr, pd, qd);
        // The cross product's length is |pd| |qd| sin(angle), so this drops pairs less than about
        // 5.7 degrees apart. Near-parallel lines magnify rounding error and would break the 1e-9
        // bound checked at the end.
        if (KN_MAGNITUDE(cr) < 0.1 * KN_MAGNITUDE(pd) * KN_MAGNITUDE(qd))
            continue;
        double s = r(rng) / 10, v = r(rng) / 10;
        point_t p, q;
        // Stepping back by s * pd from the meeting point puts it at p + s * pd. s runs from -5 to
        // 5, so it may also lie behind p.
        KN_VJOIN1(p, hit, -s, pd);
        KN_VJOIN1(q, hit, -v, qd);
        fastf_t t, u;
        ASSERT_EQ(1, kn_isect_line3_line3(&t, &u, p, pd, q, qd, &kDef));
        // s is a parameter in units of pd, while t is a distance, hence the factor |pd|. For s =
        // -2 and |pd| = 30 the expected t is -60.
        worst = std::fmax(worst, std::fabs(t - s * KN_MAGNITUDE(pd)));
        worst = std::fmax(worst, std::fabs(u - v * KN_MAGNITUDE(qd)));
    }
    EXPECT_LT(worst, 1e-9) << "worst distance error " << worst;
}

TEST(KnIsectLine3Line3, ZeroDirectionIsFatal)
{
    fastf_t t, u;
    point_t o = { 0, 0, 0 };
    // tiny is not exactly zero: its length of 0.0004 is below dist, which is enough to be refused
    // as a direction.
    vect_t x = { 1, 0, 0 }, tiny = { 0.0004, 0, 0 };
    kntest::LogCapture log;
    EXPECT_EQ("kn_isect_line3_line3(): input vector(s) 'pdir' and/or 'qdir' is zero magnitude.\n",
              kntest::fatal_message([&] { kn_isect_line3_line3(&t, &u, o, tiny, o, x, &kDef); }));
    // The dump of all four inputs goes to the log, apart from the fatal message itself. It is
    // compared before the next fatal call can add a second dump.
    EXPECT_EQ("  p0 = 0 0 0\npdir = 0.0004 0 0\n  q0 = 0 0 0\nqdir = 1 0 0\n", log.text());
    EXPECT_TRUE(raises_fatal([&] { kn_isect_line3_line3(&t, &u, o, x, o, tiny, &kDef); }));
}

// Unlike the 3D version, a crossing here gives parameters in units of the direction vectors, and
// -1 rather than -2 marks parallel lines.
TEST(KnIsectLine2Line2, CrossingCollinearParallel)
{
    fastf_t dist[2];
    point2d_t p = { 1, 1 }, a = { 4, -1 };
    vect2d_t d = { 2, 0 }, c = { 0, 4 };
    // The lines meet at (4, 1): 1 + 1.5 * 2 = 4 along d, and -1 + 0.5 * 4 = 1 along c.
    ASSERT_EQ(1, kn_isect_line2_line2(dist, p, d, a, c, &kDef));
    EXPECT_DOUBLE_EQ(1.5, dist[0]);
    EXPECT_DOUBLE_EQ(0.5, dist[1]);

    // oblique: check p + t d == a + u c
    point2d_t p2 = { -3, 2 }, a2 = { 5, 7 };
    vect2d_t d2 = { 1, 0.5 }, c2 = { -2, -3 };
    // Solving by hand gives parameters 7 and 0.5, with both lines reaching (4, 5.5).
    ASSERT_EQ(1, kn_isect_line2_line2(dist, p2, d2, a2, c2, &kDef));
    for (int i = 0; i < 2; i++)
        EXPECT_NEAR(p2[i] + dist[0] * d2[i], a2[i] + dist[1] * c2[i], 1e-12);

    point2d_t a3 = { 0, 3 };
    vect2d_t c3 = { -1, 0 };
    // c3 points against d, so opposite directions count as parallel too.
    EXPECT_EQ(-1, kn_isect_line2_line2(dist, p, d, a3, c3, &kDef));

    point2d_t a4 = { 5, 1 };
    vect2d_t c4 = { -6, 0 };
    // For collinear lines the second output is no longer a parameter along c4. Both are in units
    // of d measured from p, here to the two ends of c4.
    ASSERT_EQ(0, kn_isect_line2_line2(dist, p, d, a4, c4, &kDef));
    EXPECT_DOUBLE_EQ(2.0, dist[0]);  // a4 = p + 2 d
    EXPECT_DOUBLE_EQ(-1.0, dist[1]); // a4 + c4 = p - d
}

// Positive codes are hits: 1 at a, 2 at the far end b, 3 in between. 0 is collinear, -1 and -2 are
// crossings beyond b and before a, -3 is parallel and -4 a segment too short to use.
TEST(KnIsectLine2Lseg2, EveryCode)
{
    // segment from (0, 0) to (2, 0); lines vertical unless noted
    point2d_t a = { 0, 0 };
    vect2d_t adir = { 2, 0 };
    vect2d_t up = { 0, 1 };
    struct {
        double px, py;
        int code;
        double d1;
    } cases[] = {
        { 1.0, -3, 3, 0.5 },    { 2.0, -3, 2, 1.0 },  // through b exactly
        { 2.0003, -3, 2, 1.0 },                       // within dist of b
        { 0.0, 5, 1, 0.0 },     { 3.0, -3, -1, 1.5 }, // crossing beyond b
        { -1.0, -3, -2, -0.5 },                       // before a
    };
    for (const auto &c : cases) {
        fastf_t dist[2] = { -9, -9 };
        point2d_t p = { c.px, c.py };
        EXPECT_EQ(c.code, kn_isect_line2_lseg2(dist, p, up, a, adir, &kDef)) << "x=" << c.px;
        // The comparison is exact because hits near an end are snapped: x = 2.0003 would give
        // 1.00015 but must return 1.0. d1 is compared only for hits.
        if (c.code >= 1)
            EXPECT_EQ(c.d1, dist[1]) << "x=" << c.px;
        // The distance along the line is expected even for a miss, since the line still crosses
        // the segment's carrier at y = 0.
        EXPECT_NEAR(-c.py, dist[0], 1e-12) << "x=" << c.px;
    }

    fastf_t dist[2];
    point2d_t p = { -5, 3 };
    vect2d_t horiz = { 1, 0 };
    EXPECT_EQ(-3, kn_isect_line2_lseg2(dist, p, horiz, a, adir, &kDef)); // parallel
    point2d_t pc = { -5, 0.0001 };
    vect2d_t h4 = { 4, 0 };
    ASSERT_EQ(0, kn_isect_line2_lseg2(dist, pc, h4, a, adir, &kDef)); // collinear
    // (a - p) . pdir = 5 * 4 = 20 and (b - p) . pdir = 7 * 4 = 28. They are not divided by |pdir|
    // squared, so a caller must not read them as parameters, which would be 1.25 and 1.75.
    EXPECT_DOUBLE_EQ(20.0, dist[0]); // plain dot products with pdir
    EXPECT_DOUBLE_EQ(28.0, dist[1]);
    vect2d_t shortseg = { 0.0004, 0.0002 };
    // The segment is about 0.00045 long, under dist, and gets its own code before any crossing is
    // reported.
    EXPECT_EQ(-4, kn_isect_line2_lseg2(dist, p, up, a, shortseg, &kDef));
}

// Both outputs are fractions of the segments when they cross (code 1). In the collinear overlap
// (code 0) they place q and q + qdir along p's segment. -1 is collinear but apart, -2 parallel, -3
// any other miss.
TEST(KnIsectLseg3Lseg3, CodesAndSnapping)
{
    fastf_t dist[2];
    point_t p = { 0, 0, 0 };
    vect_t px = { 1, 0, 0 };

    point_t q = { 1.0001, 0, 0 };
    vect_t qx = { 0.9999, 0, 0 };
    // The segments cover 0 to 1 and 1.0001 to 2 on the x axis. The gap of 0.0001 is within dist,
    // so they count as touching.
    ASSERT_EQ(0, kn_isect_lseg3_lseg3(dist, p, px, q, qx, &kDef));
    EXPECT_EQ(1.0, dist[0]); // snapped
    EXPECT_DOUBLE_EQ(2.0, dist[1]);

    point_t qfar = { 3, 0, 0 };
    // q runs from 3 to 3.9999, wholly past the end of p's segment; the next case lies wholly
    // before its start.
    EXPECT_EQ(-1, kn_isect_lseg3_lseg3(dist, p, px, qfar, qx, &kDef));
    point_t qbehind = { -3, 0, 0 };
    EXPECT_EQ(-1, kn_isect_lseg3_lseg3(dist, p, px, qbehind, qx, &kDef));

    point_t qpar = { 0, 1, 0 };
    EXPECT_EQ(-2, kn_isect_lseg3_lseg3(dist, p, px, qpar, qx, &kDef));

    // crossing: segment (0.25, -1, 0) to (0.25, 3, 0) meets at 1/4 and 1/4
    vect_t p4 = { 4, 0, 0 };
    point_t qc = { 1, -1, 0 };
    vect_t qd = { 0, 4, 0 };
    // q climbs from y = -1 to y = 3 at x = 1. It meets the x axis a quarter of the way up, and x =
    // 1 is a quarter of 4.
    ASSERT_EQ(1, kn_isect_lseg3_lseg3(dist, p, p4, qc, qd, &kDef));
    EXPECT_NEAR(0.25, dist[0], 1e-15);
    EXPECT_NEAR(0.25, dist[1], 1e-15);

    // lines cross but beyond the second segment
    point_t qc2 = { 1, 1, 0 };
    // q now starts at y = 1 and moves away, so the crossing falls at fraction -0.25 of it.
    EXPECT_EQ(-3, kn_isect_lseg3_lseg3(dist, p, p4, qc2, qd, &kDef));
    // skew
    point_t qs = { 1, -1, 1 };
    // Skew lines share code -3 with a crossing outside a segment, so the caller cannot tell the
    // two apart.
    EXPECT_EQ(-3, kn_isect_lseg3_lseg3(dist, p, p4, qs, qd, &kDef));

    // end point of one on the other within dist: snapped to exactly 0 and 1
    point_t qe = { 4.0002, -2, 0 };
    vect_t qe_d = { 0, 2.0001, 0 };
    // The raw fractions would be 4.0002 / 4 = 1.00005 and 2 / 2.0001 = 0.99995. Snapping acts from
    // both sides of the end, which lets callers compare with 1.0 exactly.
    ASSERT_EQ(1, kn_isect_lseg3_lseg3(dist, p, p4, qe, qe_d, &kDef));
    EXPECT_EQ(1.0, dist[0]);
    EXPECT_EQ(1.0, dist[1]);
}

// A ray from p against the segment a-b. 1, 2 and 3 are hits at a, at b and between them, and 0 is
// a collinear hit. -1 covers skew lines and hits behind p, -2 passes beyond b, -3 passes before a,
// and -4 is a segment shorter than dist.
TEST(KnIsectLineLseg, EveryCode)
{
    point_t a = { 2, -1, 0 }, b = { 2, 3, 0 };
    point_t p = { 0, 0, 0 };
    vect_t d = { 1, 0, 0 };
    fastf_t t = -9;

    EXPECT_EQ(3, kn_isect_line_lseg(&t, p, d, a, b, &kDef));
    EXPECT_NEAR(2.0, t, 1e-12);

    point_t pa = { 0, -1, 0 };
    EXPECT_EQ(1, kn_isect_line_lseg(&t, pa, d, a, b, &kDef));
    EXPECT_NEAR(2.0, t, 1e-12);
    point_t pb = { -1, 3.0003, 0 };
    // The ray passes 0.0003 above b, inside dist, so it still counts as a hit on b.
    EXPECT_EQ(2, kn_isect_line_lseg(&t, pb, d, a, b, &kDef));

    point_t above = { 0, 4, 0 };
    EXPECT_EQ(-2, kn_isect_line_lseg(&t, above, d, a, b, &kDef));
    point_t below = { 0, -2, 0 };
    EXPECT_EQ(-3, kn_isect_line_lseg(&t, below, d, a, b, &kDef));
    point_t behind = { 5, 0, 0 };
    EXPECT_EQ(-1, kn_isect_line_lseg(&t, behind, d, a, b, &kDef)); // hit behind p
    point_t skew = { 0, 0, 1 };
    EXPECT_EQ(-1, kn_isect_line_lseg(&t, skew, d, a, b, &kDef));

    // p on a itself
    EXPECT_EQ(1, kn_isect_line_lseg(&t, a, d, a, b, &kDef));
    EXPECT_NEAR(0.0, t, 1e-12);

    // collinear: nearest end ahead of p
    point_t c0 = { -5, 0, 0 };
    vect_t cd = { 2, 0, 0 };
    point_t ca = { 3, 0, 0 }, cb = { 1, 0, 0 };
    // From x = -5 the ends at 3 and 1 are 8 and 6 away. The nearer one wins although it is b, and
    // t is a distance: cd has length 2, so the parameter would be 3.
    EXPECT_EQ(0, kn_isect_line_lseg(&t, c0, cd, ca, cb, &kDef));
    EXPECT_DOUBLE_EQ(6.0, t);
    point_t cbh = { -9, 0, 0 }, cah = { -7, 0, 0 };
    EXPECT_EQ(-1, kn_isect_line_lseg(&t, c0, cd, cah, cbh, &kDef)); // both behind
    // The segment runs from -7 to 3 and so contains p. The end behind p is ignored and t is the
    // distance to the end ahead, 3 + 5 = 8, not 0.
    EXPECT_EQ(0, kn_isect_line_lseg(&t, c0, cd, cah, ca, &kDef));   // a behind, b ahead
    EXPECT_DOUBLE_EQ(8.0, t);

    point_t a2 = { 2, 0.0001, 0 }, b2 = { 2, 0.0004, 0 };
    EXPECT_EQ(-4, kn_isect_line_lseg(&t, p, d, a2, b2, &kDef));
    vect_t zero = { 0.0001, 0, 0 };
    EXPECT_EQ("kn_isect_line_lseg(): ray direction vector zero magnitude\n",
              kntest::fatal_message([&] { kn_isect_line_lseg(&t, p, zero, a, b, &kDef); }));
}

TEST(KnIsectLine3Plane, EnterLeaveAndParallel)
{
    // plane z = 2 with its normal up: below is inside
    plane_t pl = { 0, 0, 1, 2 };
    fastf_t dist = -9;
    point_t start = { 1, 1, 5 };
    vect_t down = { 0.3, 0, -2 };
    ASSERT_EQ(1, kn_isect_line3_plane(&dist, start, down, pl, &kDef));
    // From z = 5 down to z = 2 at 2 per unit of parameter is 3 / 2 = 1.5; the direction is not
    // normalised first.
    EXPECT_DOUBLE_EQ(1.5, dist); // parameter along the raw direction
    point_t hit;
    KN_VJOIN1(hit, start, dist, down);
    EXPECT_DOUBLE_EQ(2.0, hit[2]);

    point_t low = { 0, 0, -1 };
    vect_t up = { 0, 0, 4 };
    ASSERT_EQ(2, kn_isect_line3_plane(&dist, low, up, pl, &kDef));
    // From z = -1 up to z = 2 at 4 per unit is 3 / 4.
    EXPECT_DOUBLE_EQ(0.75, dist);

    vect_t flat = { 1, 1, 0 };
    point_t in = { 3, 3, 2.0004 };
    EXPECT_EQ(0, kn_isect_line3_plane(&dist, in, flat, pl, &kDef));
    EXPECT_EQ(0.0, dist);
    point_t above = { 3, 3, 2.001 };
    EXPECT_EQ(-2, kn_isect_line3_plane(&dist, above, flat, pl, &kDef));
    point_t under = { 3, 3, 1.999 };
    EXPECT_EQ(-1, kn_isect_line3_plane(&dist, under, flat, pl, &kDef));

    // cosine below perp counts as parallel even though s is not zero
    vect_t grazing = { 1, 0, 5e-7 };
    EXPECT_EQ(-2, kn_isect_line3_plane(&dist, above, grazing, pl, &kDef));
    vect_t steeper = { 1, 0, 2e-6 };
    // The cosine of 2e-6 is above perp, so the line does cross, 0.001 / 2e-6 = 500 units along.
    // The start lies under the plane, hence code 2.
    EXPECT_EQ(2, kn_isect_line3_plane(&dist, under, steeper, pl, &kDef));
}

TEST(KnMakePlane3Pnts, UnitNormalInTraversalOrder)
{
    plane_t pl;
    point_t a = { 1, 0, 0 }, b = { 0, 2, 0 }, c = { 0, 0, 3 };
    // (b - a) x (c - a) = (-1, 2, 0) x (-1, 0, 3) = (6, 3, 2), whose length is 7.
    ASSERT_EQ(0, kn_make_plane_3pnts(pl, a, b, c, &kDef));
    // x + y/2 + z/3 = 1: normal (6, 3, 2)/7, distance 6/7
    EXPECT_NEAR(6.0 / 7, pl[0], 1e-15);
    EXPECT_NEAR(3.0 / 7, pl[1], 1e-15);
    EXPECT_NEAR(2.0 / 7, pl[2], 1e-15);
    EXPECT_NEAR(6.0 / 7, pl[3], 1e-15);
    // Swapping two points reverses the normal, so the order of the arguments decides which side of
    // the plane is inside.
    ASSERT_EQ(0, kn_make_plane_3pnts(pl, a, c, b, &kDef));
    EXPECT_NEAR(-6.0 / 7, pl[0], 1e-15);

    point_t m = { 0.5, 1, 0 }; // midpoint of a-b: collinear
    EXPECT_EQ(-1, kn_make_plane_3pnts(pl, a, b, m, &kDef));
    point_t near_a = { 1.0004, 0, 0 };
    // near_a is 0.0004 from a, too close to serve as a separate third point.
    EXPECT_EQ(-1, kn_make_plane_3pnts(pl, a, b, near_a, &kDef));
    // Degenerate points give a return code, but a tolerance with a wrong magic number is a fatal
    // error.
    kn_tol bad = kDef;
    bad.magic = 1;
    EXPECT_TRUE(raises_fatal([&] { kn_make_plane_3pnts(pl, a, b, c, &bad); }));
}

TEST(KnMakePnt3Planes, MeetAtKnownPoint)
{
    point_t want = { 1.5, -2, 7 };
    // normals of any length: their distances are given along the unit normal
    vect_t n[3] = { { 2, 0, 0 }, { 1, 1, 0 }, { 0.3, -0.4, 1.2 } };
    plane_t pl[3];
    for (int i = 0; i < 3; i++) {
        double len = KN_MAGNITUDE(n[i]);
        KN_VMOVE(pl[i], n[i]);
        // The normal stays unnormalised while the distance is divided by its length. For the first
        // plane that is 3 / 2 = 1.5, the x coordinate of want.
        pl[i][3] = KN_VDOT(n[i], want) / len;
    }
    point_t got;
    ASSERT_EQ(0, kn_make_pnt_3planes(got, pl[0], pl[1], pl[2]));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(want[i], got[i], 1e-12);

    plane_t par = { 4, 0, 0, 9 };
    // (4, 0, 0) and (2, 0, 0) are parallel, so no single point lies on all three planes, whatever
    // their distances.
    EXPECT_EQ(-1, kn_make_pnt_3planes(got, pl[0], par, pl[2]));
}

// 1 means the whole box is on the inner side, against the normal, 3 that it is wholly on the outer
// side, and 2 that it straddles or touches the plane.
TEST(KnHalfspaceClassifyBox, BelowAboveStraddleAndTouching)
{
    kn_tol t = kntest::exact_tol();
    plane_t pl = { 0, 0, 1, 0 };
    point_t mn = { -1, -1, 1 }, mx = { 1, 1, 2 };
    EXPECT_EQ(3, kn_halfspace_classify_box(pl, mn, mx, &t));
    point_t mn2 = { -1, -1, -3 }, mx2 = { 1, 1, -1 };
    EXPECT_EQ(1, kn_halfspace_classify_box(pl, mn2, mx2, &t));
    point_t mn3 = { -1, -1, -3 }, mx3 = { 1, 1, 3 };
    EXPECT_EQ(2, kn_halfspace_classify_box(pl, mn3, mx3, &t));

    point_t touch = { -1, -1, t.dist }; // one face exactly dist above
    // A gap of exactly dist still counts as touching; the box must be farther away than dist to be
    // classed as above.
    EXPECT_EQ(2, kn_halfspace_classify_box(pl, touch, mx, &t));
    point_t clear = { -1, -1, t.dist * 1.5 };
    EXPECT_EQ(3, kn_halfspace_classify_box(pl, clear, mx, &t));

    // a tilted plane cutting only one corner off
    plane_t tilt = { 1 / sqrt(3.0), 1 / sqrt(3.0), 1 / sqrt(3.0), 1.5 };
    point_t u0 = { 0, 0, 0 }, u1 = { 1, 1, 1 };
    EXPECT_EQ(2, kn_halfspace_classify_box(tilt, u0, u1, &t));
    tilt[3] = 1.8;
    EXPECT_EQ(1, kn_halfspace_classify_box(tilt, u0, u1, &t));
}

TEST(KnFitPlane, PlanePointsAndDegenerateCounts)
{
    point_t pts[4] = { { 0, 0, 1 }, { 2, 0, 1 }, { 2, 3, 1 }, { 0, 3, 1 } };
    point_t cen;
    vect_t nrm;
    ASSERT_EQ(0, kn_fit_plane(cen, nrm, 4, pts));
    EXPECT_NEAR(1.0, cen[0], 1e-15);
    EXPECT_NEAR(1.5, cen[1], 1e-15);
    EXPECT_NEAR(1.0, cen[2], 1e-15);
    // A fitted plane has no preferred side, so the normal's sign is left open and only its
    // absolute value is compared.
    EXPECT_NEAR(1.0, std::fabs(nrm[2]), 1e-12);
    EXPECT_NEAR(1.0, KN_MAGNITUDE(nrm), 1e-12);

    EXPECT_EQ(-1, kn_fit_plane(cen, nrm, 0, pts));
    EXPECT_EQ(-1, kn_fit_plane(cen, nrm, -2, pts));
    EXPECT_EQ(-1, kn_fit_plane(nullptr, nrm, 4, pts));
    EXPECT_EQ(-1, kn_fit_plane(cen, nullptr, 4, pts));
    EXPECT_EQ(-1, kn_fit_plane(cen, nrm, 4, nullptr));

    // one and two points: a third singular vector still exists and is
    // perpendicular to the points' spread (read within bounds)
    ASSERT_EQ(0, kn_fit_plane(cen, nrm, 1, pts));
    EXPECT_NEAR(1.0, KN_MAGNITUDE(nrm), 1e-12);
    EXPECT_EQ(0.0, cen[0]);
    ASSERT_EQ(0, kn_fit_plane(cen, nrm, 2, pts));
    EXPECT_NEAR(1.0, KN_MAGNITUDE(nrm), 1e-12);
    EXPECT_NEAR(0.0, nrm[0], 1e-12); // perpendicular to the x-spread
}

TEST(KnFitPlane, TiltedPlaneFromScatteredPoints)
{
    vect_t n = { 2, -1, 3 };
    // n must have unit length before the cross product below, and before the dot products that
    // compare it with the fit and measure the distance off the plane.
    kn_vec_unitize(n);
    vect_t u, v;
    kn_vec_ortho(u, n);
    KN_VCROSS(v, n, u);
    point_t origin = { 10, -20, 5 };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> r(-100, 100);
    std::vector<double> buf(3 * 50);
    // point_t is an array type, which std::vector cannot hold as an element. The points therefore
    // live in a flat buffer of three doubles each, viewed as point_t; buf must not be resized
    // while pts is in use.
    point_t *pts = reinterpret_cast<point_t *>(buf.data());
    for (int i = 0; i < 50; i++) {
        double s = r(rng), t = r(rng);
        KN_VJOIN2(pts[i], origin, s, u, t, v);
    }
    point_t cen;
    vect_t got;
    ASSERT_EQ(0, kn_fit_plane(cen, got, 50, pts));
    EXPECT_NEAR(1.0, std::fabs(KN_VDOT(got, n)), 1e-12);
    // the centroid lies in the plane
    vect_t off;
    KN_VSUB2(off, cen, origin);
    EXPECT_NEAR(0.0, KN_VDOT(off, n), 1e-9);
}

TEST(KnTransformPlane, PointsOnPlaneStayOnIt)
{
    plane_t in = { 0, 0.6, 0.8, 5 };
    mat_t m;
    kn_mat_angles(m, 25, -40, 70);
    // Elements 3, 7 and 11 hold the translation. They are set after kn_mat_angles has filled the
    // matrix with the rotation.
    m[3] = 3;
    m[7] = -4;
    m[11] = 12;
    plane_t out;
    kn_transform_plane(out, m, in);
    // a few points of the input plane map onto the output plane
    const double uv[][2] = { { 0, 0 }, { 5, -2 }, { -7, 3 } };
    // a and b span the plane's directions: b . N = 0.8 * 0.6 - 0.6 * 0.8 = 0.
    vect_t a = { 1, 0, 0 }, b = { 0, 0.8, -0.6 };
    for (const auto &c : uv) {
        point_t p, q;
        // The normal scaled by the distance is the plane point nearest the origin, here (0, 3, 4).
        KN_VSCALE(p, in, in[3]);
        KN_VJOIN2(p, p, c[0], a, c[1], b);
        KN_MAT4X3PNT(q, m, p);
        EXPECT_NEAR(out[3], KN_VDOT(out, q), 1e-12);
    }
    EXPECT_NEAR(1.0, KN_MAGNITUDE(out), 1e-12);

    // a global scale of 2 in element 15 halves everything: distance 2.5
    mat_t s;
    std::memcpy(s, kn_mat_identity, sizeof(mat_t));
    s[15] = 2.0;
    // The point (0, 3, 4) maps to (0, 1.5, 2) and the normal becomes (0, 0.3, 0.4). Their dot
    // product is 0.45 + 0.8 = 1.25, so N . x = d still holds, but with a normal of length 0.5.
    kn_transform_plane(out, s, in);
    EXPECT_DOUBLE_EQ(0.3, out[1]);  // normal divided by element 15, not renormalised
    EXPECT_DOUBLE_EQ(1.25, out[3]); // (N/2).(N d / 2)
}

TEST(KnTransformBbox, WidensCallerInitialisedBox)
{
    mat_t m;
    kn_mat_angles(m, 0, 0, 45);
    m[3] = 10;
    point_t imin = { -1, -1, 0 }, imax = { 1, 1, 2 };
    // The box starts inside out, so the first transformed corner replaces both limits. The
    // function only widens, and a caller that starts from zeros would get a box that also holds
    // the origin.
    point_t omin = { 1e30, 1e30, 1e30 }, omax = { -1e30, -1e30, -1e30 };
    kn_transform_bbox(omin, omax, m, imin, imax);
    // Turned by 45 degrees, the corners at (1, 1) and (-1, -1) and their partners lie sqrt(2) from
    // the z axis; the translation then shifts x by 10.
    EXPECT_NEAR(10 - sqrt(2.0), omin[0], 1e-12);
    EXPECT_NEAR(10 + sqrt(2.0), omax[0], 1e-12);
    EXPECT_NEAR(-sqrt(2.0), omin[1], 1e-12);
    EXPECT_NEAR(0.0, omin[2], 1e-12);
    EXPECT_NEAR(2.0, omax[2], 1e-12);

    // not reset: an already larger box keeps its extent
    point_t bmin = { -100, 0, 0 }, bmax = { 0, 0, 100 };
    kn_transform_bbox(bmin, bmax, m, imin, imax);
    EXPECT_EQ(-100.0, bmin[0]);
    EXPECT_EQ(100.0, bmax[2]);
    EXPECT_NEAR(10 + sqrt(2.0), bmax[0], 1e-12);
}

TEST(KnAngleMeasure, FullTurnRange)
{
    vect_t x = { 1, 0, 0 }, y = { 0, 1, 0 };
    struct {
        double v[3], want;
    } cases[] = {
        { { 1, 0, 0 }, 0.0 },
        { { 0, 1, 0 }, M_PI / 2 },
        { { -1, 0, 0 }, M_PI },
        { { 0, -1, 0 }, 1.5 * M_PI },
        { { 1, -1e-9, 0 }, 2 * M_PI - 1e-9 },
        { { 1, 1, 7 }, M_PI / 4 }, // component off the plane ignored
    };
    for (const auto &c : cases) {
        double a = kn_angle_measure(c.v, x, y);
        EXPECT_NEAR(c.want, a, 1e-12) << c.v[0] << "," << c.v[1];
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 2 * M_PI);
    }
}

TEST(KnIsectLine2Line2, ParallelismDecidedByPara)
{
    // directions 5e-4 radians apart: |cos| ~ 1 - 1.25e-7, parallel under
    // the default para but crossing under a stricter one
    fastf_t dist[2];
    point2d_t p = { 0, 0 }, a = { 0, 1 };
    vect2d_t d = { 1, 0 }, c = { 2, 1e-3 };
    EXPECT_EQ(-1, kn_isect_line2_line2(dist, p, d, a, c, &kDef));
    kn_tol strict = kDef;
    // 1 - 1e-10 corresponds to about 1.4e-5 radians, far less than the 5e-4 between these
    // directions.
    strict.para = 1.0 - 1e-10;
    ASSERT_EQ(1, kn_isect_line2_line2(dist, p, d, a, c, &strict));
    // c climbs 0.001 per unit, so it comes down from y = 1 to 0 at -1000, where x = 2 * -1000.
    EXPECT_NEAR(-2000, dist[0], 1e-9);
    EXPECT_NEAR(-1000, dist[1], 1e-9);
}

TEST(KnMathTrace, TracingNeverChangesResults)
{
    // the same calls with and without KU_DEBUG_MATH; the traces go to the log
    auto run = [] {
        int codes[6];
        fastf_t v[8];
        point_t a = { 0, 0, 0 }, b = { 2, 0, 0 }, p = { 1, 0.0001, 0 }, pca;
        codes[0] = kn_dist_pnt3_lseg3(&v[0], pca, a, b, p, &kDef);
        point2d_t a2 = { 0, 0 }, p2 = { 1, -3 };
        vect2d_t ad = { 2, 0 }, up = { 0, 1 };
        fastf_t dist[2] = { 0, 0 };
        codes[1] = kn_isect_line2_lseg2(dist, p2, up, a2, ad, &kDef);
        v[1] = dist[0];
        v[2] = dist[1];
        vect_t pd = { 4, 0, 0 }, qd = { 0, 4, 0 };
        point_t q = { 1, -1, 0 };
        codes[2] = kn_isect_lseg3_lseg3(&v[3], a, pd, q, qd, &kDef);
        codes[3] = kn_between(0, 2, 1, &kDef);
        vect_t dir = { 0, 1, 0 };
        codes[4] = kn_dist_pnt3_line3(&v[5], pca, a, dir, b, &kDef);
        v[6] = kn_distsq_line3_pnt3(a, dir, b);
        codes[5] = kn_2line3_colinear(a, dir, b, dir, 1, &kDef);
        v[7] = kn_dist_line3_pnt3(a, dir, b);
        std::vector<double> out(codes, codes + 6);
        out.insert(out.end(), v, v + 8);
        return out;
    };
    std::vector<double> quiet = run();
    kntest::LogCapture log;
    std::vector<double> traced;
    {
        kntest::DebugBits bits(KU_DEBUG_MATH);
        traced = run();
    }
    // Exact equality is intended: both runs do the same arithmetic, so not even the last bit may
    // differ.
    EXPECT_EQ(quiet, traced);
    EXPECT_NE(std::string::npos, log.text().find("  ON lseg\n"));
    EXPECT_NE(std::string::npos,
              log.text().find("kn_isect_lseg3_lseg3(): HIT, line segments intersect!\n"));
    EXPECT_NE(std::string::npos,
              log.text().find("kn_isect_line2_lseg2() dist[0]=3, dist[1]=0.5, ret=3\n"));
    // The trace spells the name without the second underscore, unlike the function. The lines are
    // parallel but 2 apart, hence ret=0.
    EXPECT_NE(std::string::npos, log.text().find("kn_2line3colinear(range=1) ret=0\n"));
}
