// The curve classes beside ON_NurbsCurve: line, arc, polyline and poly
// curves, the curve proxy and the Bezier curve, each against closed forms
// and against its own NURBS form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_bezier_curve.h"
#include "nurbs/kon_curve_proxy.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_polyline_curve.h"
#include "nurbs/kon_xform.h"
#include "nurbs_test_support.h"

using namespace kon;
using kontest::random_curve;
using kontest::rel_err;

namespace {

// Every point of the NURBS form of c at n parameters lies on c: the form's
// point at t equals c's point at t when the parameterisation is the same.
void expect_same_points(const ON_Curve &a, const ON_Curve &b, int n, double tol, const char *what)
{
    // The domains are compared exactly. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    ON_Interval d = a.Domain();
    ASSERT_EQ(d, b.Domain()) << what;
    for (int i = 0; i <= n; i++) {
        double t = d.ParameterAt((double)i / n);
        EXPECT_LE(rel_err(a.PointAt(t), b.PointAt(t)), tol) << what << " t " << t;
    }
}

} // namespace

// The line runs at unit speed: its start and end differ by (3, 4, 0), so the domain is [0, 5] and
// the derivative is (0.6, 0.8, 0) everywhere.
TEST(KonLineCurve, DomainIsTheLengthAndEvaluationIsLinear)
{
    ON_LineCurve l(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3));
    EXPECT_EQ(l.Domain(), ON_Interval(0.0, 5.0));
    EXPECT_EQ(l.Dimension(), 3);
    ON_3dPoint p;
    ON_3dVector d1, d2;
    ASSERT_TRUE(l.Ev2Der(2.5, p, d1, d2));
    EXPECT_EQ(p, ON_3dPoint(2.5, 4, 3));
    EXPECT_EQ(d1, ON_3dVector(0.6, 0.8, 0));
    EXPECT_EQ(d2, ON_3dVector(0, 0, 0));
    EXPECT_EQ(l.PointAtEnd(), ON_3dPoint(4, 6, 3));
    EXPECT_TRUE(l.IsLinear());
    EXPECT_FALSE(l.IsClosed());
    // 2-D points make a curve of dimension 2, whose Evaluate writes two numbers per point; PointAt
    // still answers a 3-D point with z = 0.
    ON_LineCurve flat(ON_2dPoint(0, 0), ON_2dPoint(0, 2));
    EXPECT_EQ(flat.Dimension(), 2);
    EXPECT_EQ(flat.Domain(), ON_Interval(0.0, 2.0));
    double v[2];
    ASSERT_TRUE(flat.Evaluate(1.0, 0, 2, v));
    EXPECT_EQ(v[1], 1.0);
    ASSERT_TRUE(flat.SetDomain(0.0, 1.0));
    EXPECT_EQ(flat.PointAt(0.25), ON_3dPoint(0, 0.5, 0));
    // A decreasing domain is refused, so the domain [0, 1] set above stays in force for the form
    // below.
    EXPECT_FALSE(flat.SetDomain(1.0, 0.0));
    ON_NurbsCurve nc;
    // The result 1 goes with a form that has the same point at the same parameter, which the
    // helper can then test.
    ASSERT_EQ(flat.GetNurbForm(nc), 1);
    EXPECT_EQ(nc.Dimension(), 2);
    expect_same_points(flat, nc, 10, 1e-15, "2-D line form");
    // Trimming keeps the parameters: the start is now the old point at 1, (1 + 0.6, 2 + 0.8, 3).
    // The domain is then [1, 2], so the wider [0, 3] is refused.
    ASSERT_TRUE(l.Trim(ON_Interval(1.0, 2.0)));
    EXPECT_EQ(l.PointAtStart(), ON_3dPoint(1.6, 2.8, 3));
    EXPECT_FALSE(l.Trim(ON_Interval(0.0, 3.0)));
    // Without length there is no domain to run over, so the line is invalid, evaluates to the
    // unset point and has no form.
    ON_LineCurve point(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1));
    EXPECT_FALSE(point.IsValid());
    EXPECT_EQ(point.PointAt(0.5), ON_3dPoint::UnsetPoint);
    EXPECT_EQ(point.GetNurbForm(nc), 0);
}

TEST(KonArcCurve, UnitSpeedOverRadiusTimesAngleAndItsForm)
{
    ON_Plane pl(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 1), ON_3dVector(1, 0, 0));
    ON_Arc arc(ON_Circle(pl, 2.0), ON_Interval(0.25, 2.5));
    ON_ArcCurve c(arc);
    // The domain is the arc length, radius times sweep: 2 * 2.25 = 4.5. The sweep lies between pi
    // / 2 and pi, hence the two spans.
    EXPECT_DOUBLE_EQ(c.Domain()[1], 2.0 * 2.25);
    EXPECT_EQ(c.SpanCount(), 2);
    ON_Interval d = c.Domain();
    for (int i = 0; i <= 20; i++) {
        double t = d.ParameterAt(i / 20.0);
        ON_3dPoint p;
        ON_3dVector d1, d2;
        ASSERT_TRUE(c.Ev2Der(t, p, d1, d2));
        // Dividing the parameter by the radius turns length into angle: t = 4.5 gives 0.25 + 2.25
        // = 2.5, the arc's end.
        double a = 0.25 + t / 2.0;
        EXPECT_LE(rel_err(p, arc.PointAt(a)), 1e-15);
        EXPECT_NEAR(d1.Length(), 1.0, 1e-14);
        // Second derivative: towards the centre with size 1 / r.
        EXPECT_LE(rel_err(d2, (arc.Center() - p) / 4.0), 1e-14);
        const double h = 1e-6;
        ON_3dVector fd = (c.PointAt(t + h) - c.PointAt(t - h)) / (2 * h);
        // At the two ends one of the points at t - h and t + h would fall outside the domain, so
        // the difference is used only in between.
        if (i > 0 && i < 20)
            EXPECT_LE(rel_err(d1, fd), 1e-8);
    }
    ON_NurbsCurve nc;
    ASSERT_EQ(c.GetNurbForm(nc), 2);
    EXPECT_EQ(nc.Domain(), c.Domain());
    EXPECT_LE(rel_err(nc.PointAtStart(), c.PointAtStart()), 1e-15);
    EXPECT_LE(rel_err(nc.PointAtEnd(), c.PointAtEnd()), 1e-15);
    // Two spans have three bounds, so both arrays hold SpanCount() + 1 values.
    double spans[3], form_spans[3];
    ASSERT_TRUE(c.GetSpanVector(spans));
    ASSERT_TRUE(nc.GetSpanVector(form_spans));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(spans[i], form_spans[i], 1e-14);
    // A sub-domain is cut from the arc, so its ends are the arc's points.
    ON_Interval sub(1.0, 3.0);
    // The form of the sub-domain is a new curve that the caller must delete. Its domain is the
    // interval asked for and does not restart at zero.
    ON_NurbsCurve *part = c.NurbsCurve(nullptr, 0.0, &sub);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Domain(), sub);
    EXPECT_LE(rel_err(part->PointAtStart(), c.PointAt(1.0)), 1e-15);
    EXPECT_LE(rel_err(part->PointAtEnd(), c.PointAt(3.0)), 1e-15);
    delete part;
    ON_ArcCurve circle(ON_Circle(pl, 1.5));
    EXPECT_TRUE(circle.IsClosed());
    EXPECT_FALSE(c.IsClosed());
    EXPECT_FALSE(c.IsLinear());
    // A full turn at radius 1.5 has length 2 * pi * 1.5 = 3 * pi.
    EXPECT_DOUBLE_EQ(circle.Domain()[1], 3.0 * ON_PI);
    // An interval with equal ends sweeps nothing, so the curve has no spans and no points.
    ON_ArcCurve bad(ON_Arc(ON_Circle(pl, 1.0), ON_Interval(1.0, 1.0)));
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(bad.SpanCount(), 0);
    EXPECT_EQ(bad.PointAt(0.5), ON_3dPoint::UnsetPoint);
}

TEST(KonArcCurve, TrimAndTransform)
{
    ON_ArcCurve c(ON_Arc(ON_Circle(ON_Plane::World_xy, 1.0), ON_PI));
    // With radius 1 the parameter equals the angle. The point is taken before the trim so that it
    // can show the trimmed end is still the same place at the same parameter.
    ON_3dPoint mid = c.PointAt(ON_PI / 2);
    ASSERT_TRUE(c.Trim(ON_Interval(ON_PI / 4, ON_PI / 2)));
    EXPECT_LE(rel_err(c.PointAtEnd(), mid), 1e-15);
    EXPECT_NEAR(c.AngleRadians(), ON_PI / 4, 1e-15);
    ON_Xform move;
    move.Translation(ON_3dVector(0, 0, 5));
    ASSERT_TRUE(c.Transform(move));
    EXPECT_NEAR(c.PointAtEnd().z, 5.0, 1e-15);
    // Halving y alone turns the circle into an ellipse, which an arc curve cannot hold, so the
    // transform is refused.
    ON_Xform squash(1.0);
    squash[1][1] = 0.5;
    EXPECT_FALSE(c.Transform(squash)); // no longer a circle
}

TEST(KonPolylineCurve, SegmentsSidesAndForm)
{
    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(0, 0, 0));
    pts.Append(ON_3dPoint(2, 0, 0));
    pts.Append(ON_3dPoint(2, 3, 0));
    ON_PolylineCurve c(pts);
    // Each segment takes one unit of parameter whatever its length. The speed is therefore the
    // segment's length: 2 on the first and 3 on the second.
    EXPECT_EQ(c.Domain(), ON_Interval(0.0, 2.0));
    EXPECT_EQ(c.SpanCount(), 2);
    EXPECT_EQ(c.PointAt(1.5), ON_3dPoint(2, 1.5, 0));
    EXPECT_EQ(c.DerivativeAt(0.5), ON_3dVector(2, 0, 0));
    ON_3dPoint p;
    ON_3dVector d;
    // At the corner t = 1 the derivative depends on the side: -1 takes the segment that ends
    // there, 1 the one that starts there.
    ASSERT_TRUE(c.Ev1Der(1.0, p, d, -1));
    EXPECT_EQ(d, ON_3dVector(2, 0, 0));
    ASSERT_TRUE(c.Ev1Der(1.0, p, d, 1));
    EXPECT_EQ(d, ON_3dVector(0, 3, 0));
    ON_NurbsCurve nc;
    ASSERT_EQ(c.GetNurbForm(nc), 1);
    expect_same_points(c, nc, 16, 1e-15, "polyline form");
    EXPECT_FALSE(c.IsLinear());
    ON_PolylineCurve cut = c;
    ASSERT_TRUE(cut.Trim(ON_Interval(0.5, 1.5)));
    // The cut puts new ends at the middle of both segments and keeps the corner between them.
    EXPECT_EQ(cut.PointCount(), 3);
    EXPECT_EQ(cut.PointAtStart(), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(cut.PointAtEnd(), ON_3dPoint(2, 1.5, 0));
    ON_3dPointArray straight;
    for (int i = 0; i < 4; i++)
        straight.Append(ON_3dPoint(i, 2 * i, 0));
    EXPECT_TRUE(ON_PolylineCurve(straight).IsLinear());
    // Parameters that disagree with the points make it invalid, not unsafe.
    ON_PolylineCurve broken = c;
    // This leaves three points with two parameters, and evaluating must notice the mismatch before
    // it picks a segment.
    broken.m_t.Remove(2);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(broken.PointAt(0.5), ON_3dPoint::UnsetPoint);
    EXPECT_EQ(broken.SpanCount(), 0);
}

TEST(KonPolyCurve, AppendedSegmentsEvaluateAndJoinIntoOneForm)
{
    ON_PolyCurve pc;
    // A null piece is refused and adds no segment, as the count of 3 below confirms.
    EXPECT_FALSE(pc.Append(nullptr));
    ASSERT_TRUE(pc.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0))));
    // Angle 0 of this frame points along -y and pi / 2 along +x, so the arc runs from (2, 0, 0) to
    // (3, 1, 0) and meets both lines end to end.
    ON_Arc quarter(
        ON_Circle(ON_Plane(ON_3dPoint(2, 1, 0), ON_3dVector(0, -1, 0), ON_3dVector(1, 0, 0)), 1.0),
        ON_Interval(0.0, ON_PI / 2));
    ASSERT_TRUE(pc.Append(new ON_ArcCurve(quarter)));
    ASSERT_TRUE(pc.Append(new ON_LineCurve(ON_3dPoint(3, 1, 0), ON_3dPoint(3, 4, 0))));
    EXPECT_EQ(pc.SegmentCount(), 3);
    // Each appended piece keeps the length of its own domain and starts where the last one ends: 2
    // + 1.571 + 3 = 6.571.
    EXPECT_NEAR(pc.Domain()[1], 2.0 + ON_PI / 2 + 3.0, 1e-15);
    EXPECT_LE(rel_err(pc.PointAt(2.0 + ON_PI / 2), ON_3dPoint(3, 1, 0)), 1e-15);
    EXPECT_EQ(pc.PointAt(1.0), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(pc.SpanCount(), 3);
    // The highest degree among the pieces counts, and the lines are raised to it in the joined
    // form.
    EXPECT_EQ(pc.Degree(), 2);
    ON_NurbsCurve nc;
    // One arc is enough to make the result 2, since inside it the form's parameter no longer
    // matches the curve's.
    ASSERT_EQ(pc.GetNurbForm(nc), 2);
    EXPECT_EQ(nc.Degree(), 2);
    EXPECT_EQ(nc.Domain(), pc.Domain());
    // The line pieces keep their parameters; the arc piece stays on the arc.
    for (int i = 0; i <= 20; i++) {
        double t = 2.0 * i / 20;
        EXPECT_LE(rel_err(nc.PointAt(t), pc.PointAt(t)), 1e-14) << t;
        double u = 2.0 + ON_PI / 2 + 3.0 * i / 20;
        EXPECT_LE(rel_err(nc.PointAt(u), pc.PointAt(u)), 1e-14) << u;
        // Across the arc's stretch only the distance from its centre is tested, because the points
        // agree in shape but not in parameter.
        double a = 2.0 + ON_PI / 2 * i / 20;
        EXPECT_NEAR(nc.PointAt(a).DistanceTo(ON_3dPoint(2, 1, 0)), 1.0, 1e-14) << a;
    }
    // The trim works on a copy, so pc remains as the reference. The cuts fall in the first line
    // and in the last, which starts at about 3.571, so all three segments survive.
    ON_PolyCurve copy = pc;
    ASSERT_TRUE(copy.Trim(ON_Interval(1.0, 6.0)));
    EXPECT_EQ(copy.SegmentCount(), 3);
    EXPECT_EQ(copy.PointAtStart(), ON_3dPoint(1, 0, 0));
    EXPECT_LE(rel_err(copy.PointAtEnd(), pc.PointAt(6.0)), 1e-15);
    EXPECT_FALSE(pc.IsLinear());
    EXPECT_FALSE(pc.IsClosed());
    ON_BoundingBox b = pc.BoundingBox();
    EXPECT_EQ(b.m_max, ON_3dPoint(3, 4, 0));
}

TEST(KonPolyCurve, GapsLeaveNoFormAndStraightChainsAreLinear)
{
    ON_PolyCurve gap;
    gap.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    // The second line starts 1e-6 beside the end of the first. Append takes it all the same, but
    // no single form is made across the gap.
    gap.Append(new ON_LineCurve(ON_3dPoint(1, 1e-6, 0), ON_3dPoint(2, 0, 0)));
    ON_NurbsCurve nc;
    EXPECT_EQ(gap.GetNurbForm(nc), 0);
    EXPECT_EQ(gap.NurbsCurve(), nullptr);
    ON_PolyCurve line;
    // Both pieces lie on the line x = y and run the same way, so the chain counts as linear and
    // its form keeps the parameters.
    line.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0)));
    line.Append(new ON_LineCurve(ON_3dPoint(1, 1, 0), ON_3dPoint(3, 3, 0)));
    EXPECT_TRUE(line.IsLinear());
    ASSERT_EQ(line.GetNurbForm(nc), 1);
    expect_same_points(line, nc, 30, 1e-15, "chain of lines");
    // A rational piece after a plain one: weights joined, shape kept.
    std::mt19937 rng(6805);
    // The fixed seed gives the same curve on every run.
    ON_NurbsCurve r = random_curve(rng, 4, 3, true);
    ON_3dPoint start;
    // GetCV divides by the weight and so gives the real start point; the line below has to end
    // there or the pieces would leave a gap.
    r.GetCV(0, start);
    ON_NurbsCurve *scaled = new ON_NurbsCurve(r);
    // All four stored numbers are scaled, the weighted coordinates and the weight alike, so the
    // factor cancels on division. The joint then has one weight from the line and another from the
    // cubic, and joining them must scale one whole piece to match.
    for (int i = 0; i < scaled->CVCount(); i++)
        for (int k = 0; k < 4; k++)
            scaled->CV(i)[k] *= 3.0; // the same curve with weights times 3
    ON_PolyCurve mixed;
    mixed.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), start));
    mixed.Append(scaled);
    ASSERT_EQ(mixed.GetNurbForm(nc), 1);
    // The line is raised to degree 3 to share one control polygon with the cubic.
    EXPECT_EQ(nc.Degree(), 3);
    expect_same_points(mixed, nc, 60, 1e-12, "line then rational cubic");
}

TEST(KonPolyCurve, TwoDimensionalLoopOfTrims)
{
    // A parameter-space loop as B-rep trims hold it: 2-D lines round the
    // unit square, viewed through a reversed proxy.
    const ON_2dPoint c[5] = { ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1),
                              ON_2dPoint(0, 1), ON_2dPoint(0, 0) };
    ON_PolyCurve loop;
    for (int i = 0; i < 4; i++) {
        ON_LineCurve *l = new ON_LineCurve(c[i], c[i + 1]);
        // Each side gets one unit of parameter, so the corners fall on the whole numbers 0 to 4.
        l->SetDomain(0.0, 1.0);
        ASSERT_TRUE(loop.Append(l));
    }
    EXPECT_EQ(loop.Dimension(), 2);
    EXPECT_EQ(loop.Domain(), ON_Interval(0.0, 4.0));
    EXPECT_TRUE(loop.IsClosed());
    double v[4];
    // At 2.5 the loop is halfway along its third side, from (1, 1) to (0, 1). The array holds the
    // point and then the derivative, two numbers each: (0.5, 1) and (-1, 0).
    ASSERT_TRUE(loop.Evaluate(2.5, 1, 2, v));
    EXPECT_EQ(v[0], 0.5);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], -1.0);
    ON_NurbsCurve nc;
    ASSERT_EQ(loop.GetNurbForm(nc), 1);
    EXPECT_EQ(nc.Dimension(), 2);
    // Four straight pieces share their corners, and the closing corner is stored at both ends: 5
    // points.
    EXPECT_EQ(nc.CVCount(), 5);
    expect_same_points(loop, nc, 40, 1e-15, "2-D loop");
    double spans[5];
    ASSERT_TRUE(loop.GetSpanVector(spans));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(spans[i], (double)i);
    // The proxy only points at the loop, which lives on the stack and must outlast it.
    ON_CurveProxy back(&loop);
    // Reversing turns the domain [0, 4] into [-4, 0], and the proxy's point at t is the loop's at
    // -t. So -3.5 reads the loop at 3.5, halfway down the last side, and the derivative (0, -1)
    // changes sign.
    back.Reverse();
    EXPECT_EQ(back.PointAt(-0.5), ON_3dPoint(0.5, 0, 0));
    EXPECT_EQ(back.PointAt(-3.5), ON_3dPoint(0, 0.5, 0));
    EXPECT_EQ(back.DerivativeAt(-3.5), ON_3dVector(0, 1, 0));
    ON_BoundingBox b;
    ASSERT_TRUE(back.GetBoundingBox(b));
    EXPECT_EQ(b.m_max, ON_3dPoint(1, 1, 0));
}

TEST(KonCurveProxy, ViewsPartOfACurveForwardsAndBackwards)
{
    std::mt19937 rng(6806);
    ON_NurbsCurve c = random_curve(rng, 4, 6, true);
    ON_Interval d = c.Domain();
    ON_Interval part(d.ParameterAt(0.2), d.ParameterAt(0.7));
    ON_CurveProxy p(&c, part);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.Domain(), part);
    EXPECT_EQ(p.PointAt(part[0]), c.PointAt(part[0]));
    // Only the view gets a new domain; c keeps its own, and a parameter s in [0, 1] now reads c at
    // part.ParameterAt(s).
    ASSERT_TRUE(p.SetDomain(0.0, 1.0));
    EXPECT_EQ(p.PointAtEnd(), c.PointAt(part[1]));
    ON_3dPoint a, b;
    ON_3dVector da, db;
    ASSERT_TRUE(p.Ev1Der(0.5, a, da));
    ASSERT_TRUE(c.Ev1Der(part.ParameterAt(0.5), b, db));
    EXPECT_EQ(a, b);
    // By the chain rule the derivative grows by the length of c's domain that one unit of the view
    // covers.
    EXPECT_LE(rel_err(da, db * part.Length()), 1e-14);
    // The copy views the same c, so p can serve as the reference for the reversed one: r at -0.25
    // is p at 0.25, with the derivative negated.
    ON_CurveProxy r = p;
    ASSERT_TRUE(r.Reverse());
    EXPECT_TRUE(r.ProxyCurveIsReversed());
    EXPECT_EQ(r.Domain(), ON_Interval(-1.0, 0.0));
    ASSERT_TRUE(r.Ev1Der(-0.25, a, da));
    ASSERT_TRUE(p.Ev1Der(0.25, b, db));
    EXPECT_LE(rel_err(a, b), 1e-15);
    EXPECT_LE(rel_err(da, -db), 1e-14);
    int spans = c.SpanCount();
    EXPECT_GE(p.SpanCount(), 1);
    // A view of part of the curve may miss some spans but cannot gain any.
    EXPECT_LE(p.SpanCount(), spans);
    for (const ON_CurveProxy *v : { &p, &r }) {
        ON_NurbsCurve form;
        // Both views run their parameter linearly over c, forwards or backwards, so their forms
        // keep the parameters and the result is 1.
        ASSERT_EQ(v->GetNurbForm(form), 1);
        expect_same_points(*v, form, 40, 1e-12, "proxy form");
        // The duplicate is a curve of its own that the caller must delete.
        ON_Curve *dup = v->DuplicateCurve();
        ASSERT_NE(dup, nullptr);
        expect_same_points(*v, *dup, 40, 1e-12, "proxy copy");
        delete dup;
        // The reversed view has to negate the bounds and turn their order round, or they would not
        // increase from one domain end to the other.
        std::vector<double> sv(v->SpanCount() + 1);
        ASSERT_TRUE(v->GetSpanVector(sv.data()));
        EXPECT_EQ(sv.front(), v->Domain()[0]);
        EXPECT_EQ(sv.back(), v->Domain()[1]);
        for (size_t i = 1; i < sv.size(); i++)
            EXPECT_LT(sv[i - 1], sv[i]);
    }
    ON_Xform x;
    // The proxy refuses to be transformed; p and r both look at the same c, so moving it through
    // one would move the other.
    EXPECT_FALSE(p.Transform(x));
    ON_CurveProxy none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.PointAt(0.0), ON_3dPoint::UnsetPoint);
    // The interval starts one unit before c's domain, where there is no curve to view.
    ON_CurveProxy outside(&c, ON_Interval(d[0] - 1.0, d[1]));
    EXPECT_FALSE(outside.IsValid());
}

TEST(KonBezierCurve, WeightsAreStoredAsGiven)
{
    // The 3 only reserves room; the points are counted as they are appended, which gives order 3.
    ON_3dPointArray pts(3);
    pts.Append(ON_3dPoint(0, 0, 0));
    pts.Append(ON_3dPoint(1, 1, 0));
    pts.Append(ON_3dPoint(2, 0, 0));
    ON_BezierCurve b(pts);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.Order(), 3);
    ASSERT_TRUE(b.MakeRational());
    ON_3dPoint p;
    ASSERT_TRUE(b.GetCV(1, p));
    EXPECT_EQ(p, ON_3dPoint(1, 1, 0)); // points kept, weights 1
    EXPECT_EQ(b.Weight(1), 1.0);
    // SetWeight changes the weight alone and leaves the stored coordinates, so the point itself
    // moves: (1, 1, 0) / 0.5 = (2, 2, 0).
    ASSERT_TRUE(b.SetWeight(1, 0.5));
    ASSERT_TRUE(b.GetCV(1, p));
    EXPECT_EQ(p, ON_3dPoint(2, 2, 0)); // stored (1, 1, 0) over the new weight
    // A zero weight would leave a control point nothing to divide by, and index 3 is past the last
    // of the three points; both are refused.
    EXPECT_FALSE(b.SetWeight(1, 0.0));
    EXPECT_FALSE(b.SetWeight(3, 2.0));
    // The rational quadratic with middle weight w0 = 0.5 and stored point
    // (1, 1): at t = 1/2 the point is (0.25 (0,0) + 0.5 (1,1) + 0.25 (2,0)) /
    // (0.25 + 0.5 * 0.5 + 0.25).
    ON_3dPoint mid = b.PointAt(0.5);
    EXPECT_LE(rel_err(mid, ON_3dPoint(1.0 / 0.75, 0.5 / 0.75, 0)), 1e-15);
    ON_NurbsCurve nc;
    ASSERT_EQ(b.GetNurbForm(nc), 1);
    EXPECT_EQ(nc.Domain(), ON_Interval(0.0, 1.0));
    // The form takes over the stored weight without rescaling.
    EXPECT_EQ(nc.CV(1)[3], 0.5);
    EXPECT_LE(rel_err(nc.PointAt(0.3), b.PointAt(0.3)), 1e-15);
}

TEST(KonBezierCurve, EvaluateAndSplitAgreeWithTheWholeCurve)
{
    ON_2dPointArray pts;
    pts.Append(ON_2dPoint(0, 0));
    pts.Append(ON_2dPoint(1, 3));
    pts.Append(ON_2dPoint(4, 3));
    pts.Append(ON_2dPoint(5, -1));
    ON_BezierCurve b(pts);
    EXPECT_EQ(b.Dimension(), 2);
    b.MakeRational();
    // One uneven weight makes the curve truly rational, so the derivatives below must follow the
    // quotient rule.
    b.SetWeight(2, 1.7);
    // The six numbers are the point, the first and the second derivative, two coordinates each.
    double v[6];
    ASSERT_TRUE(b.Evaluate(0.4, 2, 2, v));
    const double h = 1e-5;
    ON_3dPoint pm = b.PointAt(0.4 - h), pp = b.PointAt(0.4 + h);
    ON_3dVector fd = (pp - pm) / (2 * h);
    EXPECT_LE(rel_err(ON_3dVector(v[2], v[3], 0), fd), 1e-8);
    ON_3dVector fd2 =
        ((pp - ON_3dPoint(v[0], v[1], 0)) - (ON_3dPoint(v[0], v[1], 0) - pm)) / (h * h);
    // Dividing by h * h = 1e-10 magnifies the rounding in the points, hence a much looser bound
    // than for the first derivative.
    EXPECT_LE(rel_err(ON_3dVector(v[4], v[5], 0), fd2), 1e-3);
    ON_BezierCurve left, right;
    ASSERT_TRUE(b.Split(0.3, left, right));
    for (int i = 0; i <= 10; i++) {
        double s = i / 10.0;
        // Each half runs over its own [0, 1]: the left covers 0 to 0.3 of the whole, the right 0.3
        // to 1.
        EXPECT_LE(rel_err(left.PointAt(s), b.PointAt(0.3 * s)), 1e-14);
        EXPECT_LE(rel_err(right.PointAt(s), b.PointAt(0.3 + 0.7 * s)), 1e-14);
    }
    ON_BezierCurve self = b;
    ON_BezierCurve other;
    // Input and output are the same object, so Split must finish reading its points before it
    // writes. The check uses b, since self no longer holds the whole curve.
    ASSERT_TRUE(self.Split(0.5, self, other)); // the left piece replaces self
    EXPECT_LE(rel_err(self.PointAt(1.0), b.PointAt(0.5)), 1e-15);
    // A cut at either end would leave one piece without length, so both are refused.
    EXPECT_FALSE(b.Split(0.0, left, right));
    EXPECT_FALSE(b.Split(1.0, left, right));
    // End derivatives: degree × (P1 - P0) at 0 for a plain curve.
    ON_BezierCurve plain(pts);
    // At the start 3 * ((1, 3) - (0, 0)) = (3, 9), and at the end 3 * ((5, -1) - (4, 3)) = (3,
    // -12).
    EXPECT_LE(rel_err(plain.DerivativeAt(0.0), ON_3dVector(3, 9, 0)), 1e-15);
    EXPECT_LE(rel_err(plain.DerivativeAt(1.0), ON_3dVector(3, -12, 0)), 1e-15);
    ON_BezierCurve empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.PointAt(0.5), ON_3dPoint::UnsetPoint);
    ON_NurbsCurve none;
    EXPECT_EQ(empty.GetNurbForm(none), 0);
}

TEST(KonBezierCurve, TangentWhereTheFirstTwoPointsMeet)
{
    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(1, 0, 0));
    pts.Append(ON_3dPoint(1, 0, 0));
    pts.Append(ON_3dPoint(3, 2, 1));
    pts.Append(ON_3dPoint(6, 0, 0));
    ON_BezierCurve b(pts);
    ON_NurbsCurve nc;
    ASSERT_EQ(b.GetNurbForm(nc), 1);
    // The first two points coincide, so the first derivative at 0 vanishes and cannot give a
    // direction. The tangent then comes from the second derivative, which points from the first
    // point to the third: (2, 2, 1) / 3.
    EXPECT_LE(rel_err(nc.TangentAt(0.0), (pts[2] - pts[0]).UnitVector()), 1e-15);
}
