// ON_NurbsSurface against the basis definition and central differences;
// knot insertion and trimming that move no point; boxes, iso-curves,
// planarity and size; and malformed forms that must fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"
#include "surface_test_support.h"

using namespace kon;

namespace {

// A parameter well inside a random span of direction dir (away from knots,
// so central differences see one polynomial piece).
double inner_param(std::mt19937 &rng, const ON_Surface &s, int dir)
{
    // A direction with n spans has n + 1 distinct knots, so the vector needs one slot more than
    // the span count.
    std::vector<double> sp(s.SpanCount(dir) + 1);
    s.GetSpanVector(dir, sp.data());
    std::uniform_int_distribution<int> pick(0, s.SpanCount(dir) - 1);
    std::uniform_real_distribution<double> f(0.2, 0.8);
    int k = pick(rng);
    // The fraction stays in [0.2, 0.8), so at least a fifth of the span lies between the parameter
    // and either knot, leaving room for the difference steps.
    return sp[k] + f(rng) * (sp[k + 1] - sp[k]);
}

// The corners run around the boundary, not row by row: a at (0,0), b at (1,0), c at (1,1), d at
// (0,1). Handing them over in row order would give a twisted patch. The natural normal at a
// follows (b - a) x (d - a), which the planarity test relies on.
ON_NurbsSurface bilinear(const ON_3dPoint &a, const ON_3dPoint &b, const ON_3dPoint &c,
                         const ON_3dPoint &d)
{
    // Order 2 with two control points takes order + count - 2 = 2 knots per direction, so the four
    // SetKnot calls fill both knot vectors and make the domain [0,1] x [0,1].
    ON_NurbsSurface s(3, false, 2, 2, 2, 2);
    s.SetKnot(0, 0, 0.0);
    s.SetKnot(0, 1, 1.0);
    s.SetKnot(1, 0, 0.0);
    s.SetKnot(1, 1, 1.0);
    s.SetCV(0, 0, a);
    s.SetCV(1, 0, b);
    s.SetCV(1, 1, c);
    s.SetCV(0, 1, d);
    return s;
}

} // namespace

TEST(KonNurbsSurface, PointsMatchTheBasisDefinition)
{
    std::mt19937 rng(6901);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int o0 = 2; o0 <= 5; o0++)
        for (int o1 = 2; o1 <= 4; o1++)
            for (int rat = 0; rat < 2; rat++) {
                ON_NurbsSurface s = kontest::random_surface(rng, o0, o1, 4, 3, rat == 1);
                ASSERT_TRUE(s.IsValid());
                for (int i = 0; i < 20; i++) {
                    // The distribution excludes 1.0, so the random samples do not aim at the far
                    // end of the domain; that corner gets its own check after the loop. Separate
                    // declarators also fix the order of the two draws.
                    double u = s.Domain(0).ParameterAt(f(rng)), v = s.Domain(1).ParameterAt(f(rng));
                    EXPECT_LE(kontest::rel_err(s.PointAt(u, v), kontest::reference_point(s, u, v)),
                              1e-12)
                        << o0 << " " << o1 << " " << rat;
                }
                // The far corner belongs to the last spans.
                double u1 = s.Domain(0)[1], v1 = s.Domain(1)[1];
                EXPECT_LE(kontest::rel_err(s.PointAt(u1, v1), kontest::reference_point(s, u1, v1)),
                          1e-12);
            }
}

TEST(KonNurbsSurface, DerivativesMatchCentralDifferences)
{
    std::mt19937 rng(6902);
    for (int trial = 0; trial < 12; trial++) {
        // Orders cycle with periods 3 and 4, so twelve trials meet each pairing of u order 3 to 5
        // with v order 2 to 5 once. Trial 7, for example, gives orders 4 and 5, and being odd it
        // is not rational.
        ON_NurbsSurface s = kontest::random_surface(rng, 3 + trial % 3, 2 + trial % 4, 3, 4,
                                                    trial % 2 == 0);
        for (int i = 0; i < 10; i++) {
            double u = inner_param(rng, s, 0), v = inner_param(rng, s, 1);
            ON_3dPoint p;
            ON_3dVector du, dv, duu, duv, dvv, du1, dv1;
            ASSERT_TRUE(s.Ev2Der(u, v, p, du, dv, duu, duv, dvv));
            ASSERT_TRUE(s.Ev1Der(u, v, p, du1, dv1));
            // The comparison is exact on purpose: asking for second derivatives as well must not
            // change the first ones, not even by rounding.
            EXPECT_EQ(du, du1);
            EXPECT_EQ(dv, dv1);
            kontest::Differences d = kontest::central_differences(s, u, v, 1e-5);
            EXPECT_LE(kontest::rel_err(du, d.du), 1e-7);
            EXPECT_LE(kontest::rel_err(dv, d.dv), 1e-7);
            // A second difference divides by the step squared, so rounding noise near 1e-16 grows
            // to about 1e-6 with a step of 1e-5 but only to 1e-8 with 1e-4. Hence the larger step
            // here, and a looser tolerance than for the first derivatives.
            kontest::Differences d2 = kontest::central_differences(s, u, v, 1e-4);
            EXPECT_LE(kontest::rel_err(duu, d2.duu), 1e-4);
            EXPECT_LE(kontest::rel_err(duv, d2.duv), 1e-4);
            EXPECT_LE(kontest::rel_err(dvv, d2.dvv), 1e-4);
        }
    }
}

// Low orders are evaluated with fixed loop bounds, three derivatives by the
// general loops; the lower slots of the latter are the same sums in the
// same order, so both must give the same bits, rational or not, on every
// order from 2 to 4 and at knots as well as inside spans.
TEST(KonNurbsSurface, FixedOrderEvaluationKeepsTheGeneralBits)
{
    std::mt19937 rng(6903);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    int compared = 0;
    for (int o0 = 2; o0 <= 4; o0++)
        for (int o1 = 2; o1 <= 4; o1++)
            for (int rat = 0; rat < 2; rat++) {
                ON_NurbsSurface s = kontest::random_surface(rng, o0, o1, 3, 2, rat == 1);
                std::vector<double> sp(s.SpanCount(0) + 1);
                s.GetSpanVector(0, sp.data());
                for (int i = 0; i < 12; i++) {
                    // The first two samples sit on the knot that ends the first span. Sample 0 is
                    // evaluated with side 0 and sample 1 with side 3, so the knot is approached
                    // from above and from below.
                    double u = i < 2 ? sp[1] : s.Domain(0).ParameterAt(f(rng));
                    double v = s.Domain(1).ParameterAt(f(rng));
                    // Derivatives up to order 3 in two variables fill 1 + 2 + 3 + 4 = 10 slots,
                    // each three doubles wide because the stride is 3.
                    double all[10 * 3];
                    ASSERT_TRUE(s.Evaluate(u, v, 3, 3, all, i % 2 == 0 ? 0 : 3));
                    for (int der = 0; der <= 2; der++) {
                        double few[6 * 3];
                        ASSERT_TRUE(s.Evaluate(u, v, der, 3, few, i % 2 == 0 ? 0 : 3));
                        // Slots are ordered by total derivative order, so a request for der fills
                        // the first 1, 3 or 6 of them. That prefix is what can be compared with
                        // the longer result.
                        const int slots = (der + 1) * (der + 2) / 2;
                        for (int k = 0; k < 3 * slots; k++)
                            ASSERT_EQ(few[k], all[k]) << o0 << " " << o1 << " " << rat << " "
                                                      << der << " " << k;
                        compared++;
                    }
                }
            }
    // Nine order pairs, two forms, twelve samples and three derivative counts make 648
    // comparisons; the total shows that no combination was skipped.
    EXPECT_EQ(compared, 3 * 3 * 2 * 12 * 3);
}

TEST(KonNurbsSurface, QuadrantSidesPickTheOneSidedSpan)
{
    // A bilinear-by-quadratic surface with a full-multiplicity interior knot
    // in u: a crease at u = 1, so the u derivative jumps there.
    ON_NurbsSurface s(3, false, 2, 2, 3, 2);
    // Order 2 with three control points takes three knots, so u has the spans [0,1] and [1,2], and
    // the single knot at 1 already has full multiplicity for degree 1.
    double k0[] = { 0, 1, 2 };
    for (int i = 0; i < 3; i++)
        s.SetKnot(0, i, k0[i]);
    s.SetKnot(1, 0, 0);
    s.SetKnot(1, 1, 1);
    // In u the control points go from (0,0) to (1,0) to (1,1) in the xy plane, and v lifts them
    // along z. The u derivative is therefore (1,0,0) before the crease and (0,1,0) after it.
    s.SetCV(0, 0, ON_3dPoint(0, 0, 0));
    s.SetCV(1, 0, ON_3dPoint(1, 0, 0));
    s.SetCV(2, 0, ON_3dPoint(1, 1, 0));
    s.SetCV(0, 1, ON_3dPoint(0, 0, 1));
    s.SetCV(1, 1, ON_3dPoint(1, 0, 1));
    s.SetCV(2, 1, ON_3dPoint(1, 1, 1));
    ON_3dPoint p;
    ON_3dVector du, dv;
    // NE and SE take the span above u = 1, NW and SW the one below.
    for (int side : { 0, 1, 4 }) {
        // Side 0, the unspecified one, has to agree with the sides above the knot.
        ASSERT_TRUE(s.Ev1Der(1.0, 0.5, p, du, dv, side));
        EXPECT_EQ(du, ON_3dVector(0, 1, 0)) << side;
    }
    for (int side : { 2, 3 }) {
        ASSERT_TRUE(s.Ev1Der(1.0, 0.5, p, du, dv, side));
        EXPECT_EQ(du, ON_3dVector(1, 0, 0)) << side;
    }
    ON_3dVector n;
    // With dv = (0,0,1), the normal du x dv is (0,-1,0) below the crease and (1,0,0) above it, so
    // the side must reach the normal as well as the derivatives.
    ASSERT_TRUE(s.EvNormal(1.0, 0.5, p, n, 2));
    EXPECT_LE((n - ON_3dVector(0, -1, 0)).Length(), 1e-15);
    ASSERT_TRUE(s.EvNormal(1.0, 0.5, p, n, 1));
    EXPECT_LE((n - ON_3dVector(1, 0, 0)).Length(), 1e-15);
}

TEST(KonNurbsSurface, InsertKnotAndTrimMoveNoPoint)
{
    std::mt19937 rng(6903);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int trial = 0; trial < 8; trial++) {
        ON_NurbsSurface s = kontest::random_surface(rng, 3 + trial % 2, 4 - trial % 2, 4, 3,
                                                    trial % 2 == 1);
        for (int dir = 0; dir < 2; dir++) {
            ON_NurbsSurface k(s);
            double t = s.Domain(dir).ParameterAt(0.37);
            // The last argument is the multiplicity wanted at t. Order - 1 is the degree, the
            // highest accepted, and since t is not yet a knot each copy brings one control point:
            // an order 3 direction gains two. The other direction must keep its count.
            ASSERT_TRUE(k.InsertKnot(dir, t, k.Order(dir) - 1));
            EXPECT_EQ(k.CVCount(dir), s.CVCount(dir) + k.Order(dir) - 1);
            EXPECT_EQ(k.CVCount(1 - dir), s.CVCount(1 - dir));
            ON_NurbsSurface tr(s);
            ON_Interval sub(s.Domain(dir).ParameterAt(0.21), s.Domain(dir).ParameterAt(0.83));
            ASSERT_TRUE(tr.Trim(dir, sub));
            // The new domain has to equal the requested interval exactly, not merely within
            // rounding, so callers can compare ends directly.
            EXPECT_EQ(tr.Domain(dir), sub);
            EXPECT_EQ(tr.Domain(1 - dir), s.Domain(1 - dir));
            for (int i = 0; i < 50; i++) {
                double u = s.Domain(0).ParameterAt(f(rng)), v = s.Domain(1).ParameterAt(f(rng));
                EXPECT_LE(kontest::rel_err(k.PointAt(u, v), s.PointAt(u, v)), 1e-12);
                double a[2] = { u, v };
                // The trimmed surface covers only sub in direction dir, so that coordinate is
                // drawn again from sub while the other keeps its value from the full domain.
                a[dir] = sub.ParameterAt(f(rng));
                EXPECT_LE(kontest::rel_err(tr.PointAt(a[0], a[1]), s.PointAt(a[0], a[1])), 1e-12);
            }
        }
    }
}

TEST(KonNurbsSurface, TrimAndInsertKnotRefuseBadIntervals)
{
    std::mt19937 rng(6904);
    ON_NurbsSurface s = kontest::random_surface(rng, 3, 3, 3, 3, true);
    ON_Interval d = s.Domain(0);
    // In order: starts before the domain, ends after it, has no length, runs backwards, and is
    // default constructed.
    const ON_Interval bad[] = { ON_Interval(d[0] - 1, d[1]), ON_Interval(d[0], d[1] + 0.5),
                                ON_Interval(d.Mid(), d.Mid()), ON_Interval(d[1], d[0]),
                                ON_Interval() };
    for (const ON_Interval &b : bad) {
        ON_NurbsSurface t(s);
        EXPECT_FALSE(t.Trim(0, b));
        // A refusal must leave the surface as it was. The point is compared exactly because
        // untouched knots and control points have to give the same bits.
        EXPECT_EQ(t.CVCount(0), s.CVCount(0));
        EXPECT_EQ(t.Domain(0), d);
        EXPECT_EQ(t.PointAt(d.Mid(), s.Domain(1).Mid()), s.PointAt(d.Mid(), s.Domain(1).Mid()));
    }
    ON_NurbsSurface t(s);
    // Directions are 0 and 1 only, so 2 is refused even with a good interval.
    EXPECT_FALSE(t.Trim(2, d));
    EXPECT_FALSE(t.InsertKnot(0, d[1] + 1.0, 1));
    // Order 3 means degree 2, so a multiplicity of 3 is one more than a knot inside the domain may
    // have.
    EXPECT_FALSE(t.InsertKnot(0, d.Mid(), 3));
    // Ordered comparisons with NaN are false, so a range check written as two rejections would let
    // it through; it has to be refused all the same.
    EXPECT_FALSE(t.InsertKnot(0, std::nan(""), 1));
    EXPECT_EQ(t.CVCount(0), s.CVCount(0));
    EXPECT_TRUE(t.Trim(0, d)); // the whole domain changes nothing
    EXPECT_EQ(t.CVCount(0), s.CVCount(0));
}

TEST(KonNurbsSurface, BoxHoldsSamplesAndIsTheBilinearCorners)
{
    std::mt19937 rng(6905);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_NurbsSurface s = kontest::random_surface(rng, 4, 3, 5, 4, true);
    ON_BoundingBox b = s.BoundingBox();
    ASSERT_TRUE(b.IsValid());
    for (int i = 0; i < 10000; i++) {
        ON_3dPoint p = s.PointAt(s.Domain(0).ParameterAt(f(rng)), s.Domain(1).ParameterAt(f(rng)));
        // The containment test is given no tolerance, so a sample outside by a rounding error
        // would fail. ASSERT stops at the first miss instead of reporting thousands.
        ASSERT_TRUE(b.IsPointIn(p)) << i;
    }
    ON_NurbsSurface q = bilinear(ON_3dPoint(0, 0, 0), ON_3dPoint(2, -1, 0), ON_3dPoint(3, 4, 5),
                                 ON_3dPoint(-1, 2, 1));
    ON_BoundingBox qb;
    ASSERT_TRUE(q.GetBoundingBox(qb));
    // The extremes come from different corners: the least x from the fourth, the least y from the
    // second, and the largest values from the third.
    EXPECT_EQ(qb.m_min, ON_3dPoint(-1, -1, 0));
    EXPECT_EQ(qb.m_max, ON_3dPoint(3, 4, 5));
    // Growing keeps what was there.
    ON_BoundingBox g(ON_3dPoint(-5, 0, 0), ON_3dPoint(0, 0, 9));
    ASSERT_TRUE(q.GetBoundingBox(g, true));
    EXPECT_EQ(g.m_min, ON_3dPoint(-5, -1, 0));
    EXPECT_EQ(g.m_max, ON_3dPoint(3, 4, 9));
    // Clearing may only drop a remembered box, never the geometry, so the next query has to give
    // the same corner again.
    q.ClearBoundingBox();
    EXPECT_EQ(q.BoundingBox().m_max, ON_3dPoint(3, 4, 5));
}

TEST(KonNurbsSurface, IsoCurvesTraceTheSurface)
{
    std::mt19937 rng(6906);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_NurbsSurface s = kontest::random_surface(rng, 4, 3, 4, 3, true);
    for (int dir = 0; dir < 2; dir++) {
        // The first argument of IsoCurve names the direction that varies and the second fixes the
        // other one, which is why c is taken from the domain of 1 - dir.
        double c = s.Domain(1 - dir).ParameterAt(0.61);
        ON_Curve *iso = s.IsoCurve(dir, c);
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->Domain(), s.Domain(dir));
        for (int i = 0; i < 30; i++) {
            double t = s.Domain(dir).ParameterAt(f(rng));
            ON_3dPoint want = dir == 0 ? s.PointAt(t, c) : s.PointAt(c, t);
            EXPECT_LE(kontest::rel_err(iso->PointAt(t), want), 1e-12);
        }
        // The curve is a new object that the caller owns.
        delete iso;
        // A constant outside the domain gives a null pointer, not a curve on an extension of the
        // surface.
        EXPECT_EQ(s.IsoCurve(dir, s.Domain(1 - dir)[1] + 1.0), nullptr);
    }
}

TEST(KonNurbsSurface, PlanarityFollowsTheNaturalNormal)
{
    ON_NurbsSurface q = bilinear(ON_3dPoint(0, 0, 1), ON_3dPoint(2, 0, 1), ON_3dPoint(3, 4, 1),
                                 ON_3dPoint(-1, 2, 1));
    ON_Plane pl;
    ASSERT_TRUE(q.IsPlanar(&pl));
    // Here (b - a) x (d - a) = (2,0,0) x (-1,2,0) = (0,0,4), so the unit normal points up.
    EXPECT_LE((pl.zaxis - ON_3dVector(0, 0, 1)).Length(), 1e-15);
    // The point (7,7,1) lies outside the patch but on its plane z = 1, so this checks the plane
    // equation as well as the axis.
    EXPECT_NEAR(pl.DistanceTo(ON_3dPoint(7, 7, 1)), 0.0, 1e-15);
    // Swapping the directions turns the natural normal over.
    ON_NurbsSurface r = bilinear(ON_3dPoint(0, 0, 1), ON_3dPoint(-1, 2, 1), ON_3dPoint(3, 4, 1),
                                 ON_3dPoint(2, 0, 1));
    ASSERT_TRUE(r.IsPlanar(&pl));
    EXPECT_LE((pl.zaxis - ON_3dVector(0, 0, -1)).Length(), 1e-15);
    // One corner raised: planar only within a tolerance above the lift.
    ON_NurbsSurface w = bilinear(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0.01),
                                 ON_3dPoint(0, 1, 0));
    // The plane argument may be null when only the yes or no answer is wanted.
    EXPECT_FALSE(w.IsPlanar(nullptr, 1e-3));
    EXPECT_TRUE(w.IsPlanar(nullptr, 0.01));
}

TEST(KonNurbsSurface, SizeIsTheLongestIsoCurve)
{
    // A bilinear trapezoid: u edges 2 (v = 0) and 4 (v = 1), v edges sqrt 2.
    ON_NurbsSurface q = bilinear(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 0),
                                 ON_3dPoint(-1, 1, 0));
    double w = 0, h = 0;
    // The width has to be the 4 of the longer edge, not the 3 of the middle iso-curve. In v the
    // two edges are the longest as well: the iso-curve at u = 1/2 runs from (1,0) to (1,1) and has
    // length 1 only.
    ASSERT_TRUE(q.GetSurfaceSize(&w, &h));
    EXPECT_NEAR(w, 4.0, 1e-12);
    EXPECT_NEAR(h, std::sqrt(2.0), 1e-12);
    // All four corners on one point: no size.
    ON_3dPoint o(1, 1, 1);
    ON_NurbsSurface z = bilinear(o, o, o, o);
    // A surface shrunk to a point has coinciding ends and no normal. It must count neither as
    // closed nor as planar, so callers never get a meaningless plane.
    EXPECT_FALSE(z.GetSurfaceSize(&w, &h));
    EXPECT_FALSE(z.IsClosed(0));
    EXPECT_FALSE(z.IsPlanar());
}

TEST(KonNurbsSurface, DomainChangesMapEveryKnot)
{
    std::mt19937 rng(6907);
    ON_NurbsSurface s = kontest::random_surface(rng, 3, 3, 3, 2, false);
    ON_NurbsSurface t(s);
    ASSERT_TRUE(t.SetDomain(1, ON_Interval(10.0, 20.0)));
    EXPECT_EQ(t.Domain(1), ON_Interval(10.0, 20.0));
    ON_Interval d = s.Domain(1);
    // The remapping is linear, so the middle of the new domain, 15, must meet the point at the
    // middle of the old one.
    EXPECT_LE(kontest::rel_err(t.PointAt(s.Domain(0).Mid(), 15.0),
                               s.PointAt(s.Domain(0).Mid(), d.Mid())),
              1e-12);
    // An empty or infinite domain cannot be mapped onto and is refused. The checks below show that
    // the earlier [10, 20] is still in place, with both end knots exact.
    EXPECT_FALSE(t.SetDomain(1, 5.0, 5.0));
    EXPECT_FALSE(t.SetDomain(0, 1.0, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(t.SpanCount(1), s.SpanCount(1));
    std::vector<double> sp(t.SpanCount(1) + 1);
    ASSERT_TRUE(t.GetSpanVector(1, sp.data()));
    EXPECT_EQ(sp.front(), 10.0);
    EXPECT_EQ(sp.back(), 20.0);
}

TEST(KonNurbsSurface, MalformedFormsAreInvalidAndEvaluateNothing)
{
    // The arguments are dimension, rational flag, two orders and two counts. Refused are an order
    // below 2, fewer control points than the order (3 against 2), and a dimension of 0.
    EXPECT_EQ(ON_NurbsSurface::New(3, false, 1, 2, 2, 2), nullptr);
    EXPECT_EQ(ON_NurbsSurface::New(3, false, 3, 2, 2, 2), nullptr);
    EXPECT_EQ(ON_NurbsSurface::New(0, false, 2, 2, 2, 2), nullptr);
    // Each case spoils one knot of an otherwise good surface. In the third, order 3 makes the
    // domain begin at knot 1, so a knot 2 of the same value leaves the first span without length.
    struct Case {
        const char *what;
        int dir, knot;
        double value;
    } cases[] = {
        { "decreasing", 0, 1, -1.0 },
        { "not finite", 1, 0, std::numeric_limits<double>::quiet_NaN() },
        { "empty end span", 0, 2, 0.0 },
        { "infinite", 1, 3, std::numeric_limits<double>::infinity() },
    };
    std::mt19937 rng(6908);
    for (const Case &c : cases) {
        ON_NurbsSurface s = kontest::random_surface(rng, 3, 3, 2, 2, true);
        // SetKnot checks the index but not the value, since knots are set one at a time and may be
        // out of order in between. Judging the whole vector is left to IsValid and the evaluators.
        ASSERT_TRUE(s.SetKnot(c.dir, c.knot, c.value)) << c.what;
        ON_wString text;
        ON_TextLog log(text);
        EXPECT_FALSE(s.IsValid(&log)) << c.what;
        EXPECT_FALSE(text.IsEmpty()) << c.what;
        ON_3dPoint p;
        ON_3dVector du, dv;
        EXPECT_FALSE(s.Ev1Der(0.5, 0.5, p, du, dv)) << c.what;
        EXPECT_FALSE(s.BoundingBox().IsValid()) << c.what;
        // Direction 0 must report no spans even when the bad knot is in direction 1: the form is
        // refused as a whole.
        EXPECT_EQ(s.SpanCount(0), 0) << c.what;
        EXPECT_FALSE(s.Trim(0, ON_Interval(0.1, 0.2))) << c.what;
        EXPECT_EQ(s.IsoCurve(0, 0.5), nullptr) << c.what;
    }
    ON_NurbsSurface s = kontest::random_surface(rng, 3, 3, 2, 2, false);
    EXPECT_FALSE(s.SetKnot(0, s.KnotCount(0), 1.0));
    EXPECT_FALSE(s.SetKnot(2, 0, 1.0));
    // Out of range reads answer with the unset value or a null pointer, so callers have to test
    // the result before using it.
    EXPECT_EQ(s.Knot(1, -1), ON_UNSET_VALUE);
    EXPECT_EQ(s.CV(s.CVCount(0), 0), nullptr);
    EXPECT_EQ(s.CV(0, -1), nullptr);
    EXPECT_FALSE(s.SetCV(0, 9, ON_3dPoint(1, 2, 3)));
    // This surface stores no weights, so a homogeneous point must be divided by its weight first,
    // which a weight of 0 does not allow.
    EXPECT_FALSE(s.SetCV(0, 0, ON_4dPoint(1, 2, 3, 0)));
    double v[9];
    EXPECT_FALSE(s.Evaluate(0.1, 0.1, 1, 2, v)); // stride below the dimension
    EXPECT_FALSE(s.Evaluate(ON_UNSET_VALUE, 0.1, 0, 3, v));
    EXPECT_FALSE(s.Evaluate(0.1, std::nan(""), 0, 3, v));
    // A non-finite control point makes the evaluation fail, not NaN.
    s.CV(1, 1)[2] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(s.IsValid());
    EXPECT_FALSE(s.Evaluate(s.Domain(0).Mid(), s.Domain(1).Mid(), 0, 3, v));
    ON_NurbsSurface empty;
    EXPECT_FALSE(empty.IsValid());
    ON_3dPoint p;
    EXPECT_FALSE(empty.EvPoint(0, 0, p));
}

TEST(KonNurbsSurface, VanishingDenominatorAnswersFalse)
{
    // Weights 1, -1 along u: the denominator is zero at u = 1/2.
    ON_NurbsSurface s(3, true, 2, 2, 2, 2);
    for (int d = 0; d < 2; d++) {
        s.SetKnot(d, 0, 0.0);
        s.SetKnot(d, 1, 1.0);
    }
    // The points are homogeneous, with the weight already multiplied in: (-1,0,0,-1) stands for
    // the Euclidean point (1,0,0).
    s.SetCV(0, 0, ON_4dPoint(0, 0, 0, 1));
    s.SetCV(0, 1, ON_4dPoint(0, 1, 0, 1));
    s.SetCV(1, 0, ON_4dPoint(-1, 0, 0, -1));
    s.SetCV(1, 1, ON_4dPoint(-1, -1, 0, -1));
    ON_3dPoint p;
    ON_3dVector du, dv;
    EXPECT_FALSE(s.Ev1Der(0.5, 0.3, p, du, dv));
    // PointAt has no return flag, so it reports the failure through a point that is not valid.
    EXPECT_FALSE(s.PointAt(0.5, 0.3).IsValid());
    // At u = 1/4 the denominator is 3/4 - 1/4 = 1/2, and the point comes out as (-0.5, 0.3, 0): a
    // negative weight alone is no reason to fail.
    ASSERT_TRUE(s.EvPoint(0.25, 0.3, p));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // A zero weight written by a converter: no NaN either.
    s.SetCV(1, 0, ON_4dPoint(0, 0, 0, 0));
    s.SetCV(1, 1, ON_4dPoint(0, 0, 0, 0));
    // At u = 1 only the second row counts, so numerator and denominator are both 0.
    EXPECT_FALSE(s.EvPoint(1.0, 0.5, p));
}

TEST(KonNurbsSurface, TransformAndRationalFormKeepPoints)
{
    std::mt19937 rng(6909);
    ON_NurbsSurface s = kontest::random_surface(rng, 3, 4, 2, 3, false);
    ON_NurbsSurface r(s);
    ASSERT_TRUE(r.MakeRational());
    EXPECT_TRUE(r.IsRational());
    EXPECT_EQ(r.Weight(1, 1), 1.0);
    ON_Xform x;
    x.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, 0, -1));
    ON_NurbsSurface m(s);
    // Rotating the control points must give the same surface as rotating each evaluated point,
    // which is how the loop below checks it.
    ASSERT_TRUE(m.Transform(x));
    for (double u : { 0.1, 0.5, 0.9 })
        for (double v : { 0.2, 0.7 }) {
            double a = s.Domain(0).ParameterAt(u), b = s.Domain(1).ParameterAt(v);
            EXPECT_LE(kontest::rel_err(r.PointAt(a, b), s.PointAt(a, b)), 1e-14);
            ON_3dPoint p = s.PointAt(a, b);
            p.Transform(x);
            EXPECT_LE(kontest::rel_err(m.PointAt(a, b), p), 1e-13);
        }
    // Setting a Euclidean point on a rational surface gives it weight 1.
    ASSERT_TRUE(r.SetCV(0, 0, ON_3dPoint(4, 5, 6)));
    // The weight is stored after the three coordinates, at index 3.
    EXPECT_EQ(r.CV(0, 0)[3], 1.0);
    EXPECT_EQ(r.CV(0, 0)[0], 4.0);
}

TEST(KonNurbsSurface, CopiesAreDeepAndThreadsShareConstMembers)
{
    std::mt19937 rng(6910);
    ON_NurbsSurface s = kontest::random_surface(rng, 4, 4, 6, 6, true);
    ON_NurbsSurface c;
    c = s;
    // The write goes through the copy's own array; if assignment shared the storage, the original
    // would change with it.
    c.CV(0, 0)[0] += 1.0;
    EXPECT_NE(c.CV(0, 0)[0], s.CV(0, 0)[0]);
    // The expected values are computed on one thread before the pool starts. Dividing by 63 makes
    // the 64 samples include both ends of the domain.
    std::vector<double> want(64);
    for (int i = 0; i < 64; i++)
        want[i] = s.PointAt(s.Domain(0).ParameterAt(i / 63.0), s.Domain(1).Mid()).x;
    std::vector<std::thread> pool;
    // Each thread counts into its own int, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; t++)
        pool.emplace_back([&, t] {
            for (int rep = 0; rep < 200; rep++)
                for (int i = 0; i < 64; i++) {
                    // Clearing the box while other threads evaluate the same surface is part of
                    // the test: it must not disturb their results.
                    s.ClearBoundingBox();
                    double x = s.PointAt(s.Domain(0).ParameterAt(i / 63.0), s.Domain(1).Mid()).x;
                    // The comparison is exact because the same arithmetic on unchanged data has to
                    // repeat bit for bit; a NaN would be counted too.
                    bad[t] += x != want[i];
                }
        });
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(bad[t], 0);
}
