// Circles, arcs and ellipses with their NURBS forms: the stored layout of
// the circle's form, points of every form on the conic's implicit
// equation, span counts by sweep, the decreasing arc, the arc through
// three points and derivatives against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "nurbs/kon_arc.h"
#include "nurbs/kon_ellipse.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_xform.h"
#include "nurbs_test_support.h"

using namespace kon;
using kontest::rel_err;

namespace {

// |(x/a)^2 + (y/b)^2 - 1| of p in the ellipse's frame, and its height off
// the plane.
void expect_on_ellipse(const ON_Plane &pl, double a, double b, const ON_3dPoint &p,
                       const char *what)
{
    // The dot products with the frame's unit axes give the point's local coordinates, so one check
    // serves tilted planes as well as World_xy.
    ON_3dVector d = p - pl.origin;
    double x = d * pl.xaxis, y = d * pl.yaxis, z = d * pl.zaxis;
    // This residual has no unit, so the same bound fits any size of conic.
    EXPECT_LE(std::fabs((x / a) * (x / a) + (y / b) * (y / b) - 1.0), 1e-12) << what;
    // The height is a length, so its bound grows with the semi-axes and with the origin's distance
    // from zero, where rounding is coarser.
    EXPECT_LE(std::fabs(z), 1e-12 * (a + b + ON_3dVector(pl.origin).Length())) << what;
}

// The two directions are neither unit nor perpendicular (their dot product is 0.6), so the tests
// using this plane rely on its constructor to make the frame orthonormal.
ON_Plane odd_plane()
{
    return ON_Plane(ON_3dPoint(3, -2, 5), ON_3dVector(1, 2, 0.5), ON_3dVector(-1, 0.3, 2));
}

} // namespace

TEST(KonCircle, NurbFormHasTheStoredLayout)
{
    ON_Circle c(ON_Plane::World_xy, 2.0);
    ON_NurbsCurve nc;
    // The result 2 goes with a form that has the right shape but runs at other parameters between
    // the quarter points; 0 means no form.
    ASSERT_EQ(c.GetNurbForm(nc), 2);
    EXPECT_EQ(nc.Order(), 3);
    // Four quadratic spans share their end points: 4 * 2 + 1 = 9.
    EXPECT_EQ(nc.CVCount(), 9);
    EXPECT_TRUE(nc.IsRational());
    const double pi = ON_PI;
    // There are order + CV count - 2 = 10 knots, with no extra knot at either end. Each quarter
    // angle is doubled, so every quarter is a Bezier arc of its own.
    const double knots[] = { 0, 0, pi / 2, pi / 2, pi, pi, 3 * pi / 2, 3 * pi / 2, 2 * pi, 2 * pi };
    ASSERT_EQ(nc.KnotCount(), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_DOUBLE_EQ(nc.Knot(i), knots[i]) << i;
    EXPECT_EQ(nc.Domain(), ON_Interval(0.0, 2 * pi));
    // Control points are stored multiplied by their weight: 2 * 0.707107 = 1.414214, with the
    // weight cos 45° in the fourth place.
    const double *corner = nc.CV(1); // the point at (2, 2, 0)
    EXPECT_NEAR(corner[0], 1.414214, 1e-6);
    EXPECT_NEAR(corner[1], 1.414214, 1e-6);
    EXPECT_EQ(corner[2], 0.0);
    EXPECT_NEAR(corner[3], 0.707107, 1e-6);
    // The cosine of the double nearest pi / 2 is about 6e-17, so quarter points taken from plain
    // cosines would fail these exact compares.
    EXPECT_EQ(nc.CV(2)[0], 0.0); // quarter points are exact
    EXPECT_EQ(nc.CV(2)[1], 2.0);
    EXPECT_EQ(nc.CV(4)[0], -2.0);
    EXPECT_EQ(nc.PointAtEnd(), ON_3dPoint(2, 0, 0));
    EXPECT_TRUE(nc.IsClosed());
    EXPECT_EQ(nc.SpanCount(), 4);
    ON_Circle bad(ON_Plane::World_xy, 0.0);
    EXPECT_EQ(bad.GetNurbForm(nc), 0);
}

TEST(KonCircle, FormPointsAndDerivativesMatchTheCircle)
{
    ON_Circle c(odd_plane(), 3.5);
    ASSERT_TRUE(c.IsValid());
    ON_NurbsCurve nc;
    ASSERT_EQ(c.GetNurbForm(nc), 2);
    // Between quarter points the form's parameter is not the angle, so the points are tested
    // against the conic's equation and not against c.PointAt(t).
    for (int i = 0; i <= 200; i++) {
        double t = nc.Domain().ParameterAt(i / 200.0);
        expect_on_ellipse(c.plane, 3.5, 3.5, nc.PointAt(t), "circle form");
    }
    // The circle's own derivatives by the angle: closed forms.
    for (double a : { 0.0, 0.3, 2.0, 4.5 }) {
        ON_3dVector d1 = c.DerivativeAt(1, a), d2 = c.DerivativeAt(2, a);
        ON_3dVector want1 =
            c.plane.xaxis * (-3.5 * std::sin(a)) + c.plane.yaxis * (3.5 * std::cos(a));
        EXPECT_LE(rel_err(d1, want1), 1e-15);
        EXPECT_LE(rel_err(d2, -(c.PointAt(a) - c.Center())), 1e-15);
    }
    ON_BoundingBox b = c.BoundingBox();
    // The 100 steps of 0.0628 go almost once round, so the box is tried on all sides of the tilted
    // circle.
    for (int i = 0; i < 100; i++)
        EXPECT_TRUE(b.IsPointIn(c.PointAt(i * 0.0628)));
    // The points run counterclockwise seen from +z, and their order fixes the sign of the normal.
    ON_Circle three(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(-1, 0, 0));
    EXPECT_LE(rel_err(three.Center(), ON_3dPoint(0, 0, 0)), 1e-15);
    EXPECT_NEAR(three.Radius(), 1.0, 1e-15);
    EXPECT_NEAR(three.Normal().z, 1.0, 1e-15);
}

TEST(KonArc, SpanCountFollowsTheSweep)
{
    struct Case {
        // The sweeps sit on each limit and 1e-9 past it. No case has three spans: just over pi the
        // count goes from two to four.
        double sweep;
        int spans;
    } cases[] = { { 0.1, 1 },          { ON_PI / 2, 1 },   { ON_PI / 2 + 1e-9, 2 }, { ON_PI, 2 },
                  { ON_PI + 1e-9, 4 }, { 1.9 * ON_PI, 4 }, { 2 * ON_PI, 4 } };
    ON_Plane pl = odd_plane();
    for (const Case &cs : cases) {
        // Starting at 0.4 and not at zero shows that the form's domain carries the arc's own
        // angles.
        ON_Arc a(ON_Circle(pl, 1.5), ON_Interval(0.4, 0.4 + cs.sweep));
        ASSERT_TRUE(a.IsValid()) << cs.sweep;
        ON_NurbsCurve nc;
        ASSERT_EQ(a.GetNurbForm(nc), 2) << cs.sweep;
        EXPECT_EQ(nc.SpanCount(), cs.spans) << cs.sweep;
        EXPECT_EQ(nc.CVCount(), 2 * cs.spans + 1);
        EXPECT_NEAR(nc.Domain()[0], 0.4, 1e-15);
        EXPECT_NEAR(nc.Domain()[1], 0.4 + cs.sweep, 1e-15);
        EXPECT_LE(rel_err(nc.PointAtStart(), a.StartPoint()), 1e-15);
        EXPECT_LE(rel_err(nc.PointAtEnd(), a.EndPoint()), 1e-15);
        for (int i = 0; i <= 64; i++) {
            ON_3dPoint p = nc.PointAt(nc.Domain().ParameterAt(i / 64.0));
            expect_on_ellipse(pl, 1.5, 1.5, p, "arc form");
            // Inside the arc's angle range.
            ON_3dVector d = p - pl.origin;
            // The conic's equation alone would also accept the other part of the circle, so the
            // angle is tested too. atan2 answers within -pi to pi, so whole turns are added until
            // the angle reaches the start; the 1e-12 slack keeps a start point rounded just below
            // 0.4 from gaining a turn.
            double ang = std::atan2(d * pl.yaxis, d * pl.xaxis);
            while (ang < 0.4 - 1e-12)
                ang += 2 * ON_PI;
            EXPECT_LE(ang, 0.4 + cs.sweep + 1e-12);
        }
    }
    // A sweep must be above zero and at most one turn; 7.0 is more than 2 * pi, about 6.283.
    EXPECT_FALSE(ON_Arc(ON_Circle(pl, 1.0), 0.0).IsValid());
    EXPECT_FALSE(ON_Arc(ON_Circle(pl, 1.0), 7.0).IsValid());
}

TEST(KonArc, DecreasingIntervalRunsFromTheFirstAngleToTheSecond)
{
    ON_Plane pl(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0));
    const double top = ON_PI / 2 - 0.3;
    ON_Arc a(ON_Circle(pl, 2.0), ON_Interval(top, 0.0));
    ASSERT_TRUE(a.IsValid());
    // The angle and the length stay positive although the interval decreases.
    EXPECT_DOUBLE_EQ(a.AngleRadians(), top);
    EXPECT_DOUBLE_EQ(a.Length(), 2.0 * top);
    // Moving the arc before taking its form shows that the form follows the arc's present plane.
    a.Translate(ON_3dVector(1, 1, 1));
    ON_NurbsCurve nc;
    ASSERT_EQ(a.GetNurbForm(nc), 2);
    // A NURBS domain has to increase, so the form runs over [0, top] and its point at t is the
    // arc's point at top - t. The ends therefore compare crosswise, and only the middle parameter,
    // top / 2, means the same point on both.
    EXPECT_EQ(nc.Domain(), ON_Interval(0.0, top));
    EXPECT_LE(rel_err(nc.PointAtStart(), a.PointAt(top)), 1e-15);
    EXPECT_LE(rel_err(nc.PointAtEnd(), a.PointAt(0.0)), 1e-15);
    EXPECT_LE(rel_err(nc.PointAt(top / 2), a.PointAt(top / 2)), 1e-12);
    for (int i = 0; i <= 32; i++)
        expect_on_ellipse(a.plane, 2.0, 2.0, nc.PointAt(top * i / 32), "decreasing arc");
}

TEST(KonArc, ThroughThreePoints)
{
    ON_3dPoint p(2, 0, 0), q(0, 2, 0), r(-2, 0, 0);
    ON_Arc a(p, q, r);
    ASSERT_TRUE(a.IsValid());
    EXPECT_LE(rel_err(a.Center(), ON_3dPoint(0, 0, 0)), 1e-15);
    EXPECT_NEAR(a.Radius(), 2.0, 1e-15);
    EXPECT_NEAR(a.AngleRadians(), ON_PI, 1e-15);
    EXPECT_LE(rel_err(a.StartPoint(), p), 1e-15);
    EXPECT_LE(rel_err(a.EndPoint(), r), 1e-15);
    EXPECT_LE(rel_err(a.MidPoint(), q), 1e-15);
    // The same points the other way round sweep the other half.
    ON_Arc b(r, ON_3dPoint(0, -2, 0), p);
    EXPECT_NEAR(b.AngleRadians(), ON_PI, 1e-15);
    EXPECT_LE(rel_err(b.MidPoint(), ON_3dPoint(0, -2, 0)), 1e-15);
    // A long way round: from p through a point just short of p.
    ON_3dPoint late(2 * std::cos(-0.2), 2 * std::sin(-0.2), 0);
    // The end lies 0.2 short of the start, so passing through (-2, 0, 0) takes 2 * pi - 0.2, about
    // 6.083. Taking the smaller angle between the ends would give 0.2.
    ON_Arc c(p, ON_3dPoint(-2, 0, 0), late);
    EXPECT_NEAR(c.AngleRadians(), 2 * ON_PI - 0.2, 1e-12);
    // Points on one line, or a point given twice, fix no circle, and the arc comes out invalid.
    ON_Arc line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2));
    EXPECT_FALSE(line.IsValid());
    ON_Arc twice(p, p, q);
    EXPECT_FALSE(twice.IsValid());
    ON_BoundingBox bb = a.BoundingBox();
    // The top at y = 2 lies inside the arc and not at an end, while y = 0 shows that the unused
    // lower half adds nothing.
    EXPECT_NEAR(bb.m_max.y, 2.0, 1e-15);
    EXPECT_NEAR(bb.m_min.y, 0.0, 1e-15);
}

TEST(KonEllipse, FormLiesOnTheEllipseAndThinOnesHaveNone)
{
    ON_Plane pl = odd_plane();
    ON_Ellipse e(pl, 5.0, 0.75);
    ON_NurbsCurve nc;
    ASSERT_EQ(e.GetNurbForm(nc), 2);
    EXPECT_EQ(nc.CVCount(), 9);
    EXPECT_EQ(nc.Domain(), ON_Interval(0.0, 2 * ON_PI));
    for (int i = 0; i <= 300; i++)
        expect_on_ellipse(pl, 5.0, 0.75, nc.PointAt(2 * ON_PI * i / 300), "ellipse form");
    // The form and the ellipse agree in parameter at the quarter points, so here the points can be
    // compared directly.
    for (int q = 0; q < 4; q++)
        EXPECT_LE(rel_err(nc.PointAt(q * ON_PI / 2), e.PointAt(q * ON_PI / 2)), 1e-15);
    EXPECT_LE(rel_err(e.DerivativeAt(1, 0.0), pl.yaxis * 0.75), 1e-15);
    // The limit itself, 2^-32 or about 2.3e-10, is refused on either axis, and twice that passes.
    const double tiny = std::ldexp(1.0, -32);
    EXPECT_EQ(ON_Ellipse(pl, tiny, 1.0).GetNurbForm(nc), 0);
    EXPECT_EQ(ON_Ellipse(pl, 1.0, tiny).GetNurbForm(nc), 0);
    EXPECT_EQ(ON_Ellipse(pl, 1.0, 2 * tiny).GetNurbForm(nc), 2);
    // Every ordered compare with NaN is false, so a check that only looks for too small an axis
    // would let this through.
    EXPECT_EQ(ON_Ellipse(pl, 1.0, NAN).GetNurbForm(nc), 0);
}

TEST(KonCircle, TransformKeepsCirclesAndRefusesShears)
{
    ON_Circle c(odd_plane(), 2.0);
    ON_Xform r;
    // The rotation's centre is not the circle's, so both the centre and the frame must move.
    r.Rotation(1.1, ON_3dVector(0, 1, 1), ON_3dPoint(4, 4, 4));
    ON_Circle m = c;
    ASSERT_TRUE(m.Transform(r));
    EXPECT_NEAR(m.Radius(), 2.0, 1e-13);
    // Equal points at the same angle show that the axes turned with the circle; a correct centre
    // and radius alone would not.
    EXPECT_LE(rel_err(m.PointAt(0.7), r * c.PointAt(0.7)), 1e-13);
    ON_Xform shear;
    shear[0][1] = 0.5;
    ON_Circle s(ON_Plane::World_xy, 1.0);
    EXPECT_FALSE(s.Transform(shear));
    // A refused transform must leave the radius untouched.
    EXPECT_EQ(s.Radius(), 1.0);
}
