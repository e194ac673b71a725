// ON_NurbsCurve: evaluation against the recursive basis definition and
// central differences, the invalid forms that must answer false without
// reading past the arrays, and the shape-keeping edits (knot insertion,
// trimming, degree raising, reversal, new domains).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"
#include "nurbs_test_support.h"

using namespace kon;
using kontest::random_curve;
using kontest::reference_point;
using kontest::rel_err;

namespace {

// Parameters across the domain, the knots themselves included.
std::vector<double> sample_params(const ON_NurbsCurve &c, int n)
{
    // Gives n + 1 even steps with both ends of the domain, then the knots, where the choice of
    // span matters most.
    std::vector<double> ts;
    ON_Interval d = c.Domain();
    for (int i = 0; i <= n; i++)
        ts.push_back(d.ParameterAt((double)i / n));
    // Only the knots from order - 2 to the point count - 1 bound the domain. For a cubic with 4
    // points these are knots 2 and 3 of six; the others may lie outside it.
    for (int i = c.Order() - 2; i < c.CVCount(); i++)
        ts.push_back(c.Knot(i));
    return ts;
}

ON_NurbsCurve cubic_bezier(const ON_3dPoint p[4])
{
    // Knots number order + points - 2, here 4 + 4 - 2 = 6 and not the 8 of the textbook form.
    // Three equal ones at each end make the curve start at p[0] and end at p[3].
    ON_NurbsCurve c(3, false, 4, 4);
    for (int i = 0; i < 6; i++)
        c.SetKnot(i, i < 3 ? 0.0 : 1.0);
    for (int i = 0; i < 4; i++)
        c.SetCV(i, p[i]);
    return c;
}

} // namespace

TEST(KonNurbsCurve, NewSetAndGetKeepTheStoredForm)
{
    ON_NurbsCurve *c = ON_NurbsCurve::New(3, true, 3, 4);
    ASSERT_NE(c, nullptr);
    // 3 + 4 - 2 = 5 knots, and below it 3 coordinates plus a weight make 4 numbers for each point.
    EXPECT_EQ(c->KnotCount(), 5);
    EXPECT_EQ(c->CVSize(), 4);
    EXPECT_EQ(c->Weight(2), 1.0); // new rational points weigh 1
    // Rational points are stored multiplied by their weight: (2, 4, 6) with weight 2 is the point
    // (1, 2, 3). Reading it as a 4d point gives the stored numbers back undivided.
    EXPECT_TRUE(c->SetCV(1, ON_4dPoint(2, 4, 6, 2)));
    ON_3dPoint p;
    ASSERT_TRUE(c->GetCV(1, p));
    EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
    ON_4dPoint h;
    ASSERT_TRUE(c->GetCV(1, h));
    EXPECT_EQ(h, ON_4dPoint(2, 4, 6, 2));
    EXPECT_TRUE(c->SetCV(2, ON_3dPoint(7, 8, 9)));
    EXPECT_EQ(c->CV(2)[3], 1.0);
    // Index 4 is the first past the points 0 to 3, and knot 5 the first past the knots 0 to 4.
    // Setters answer false, CV gives null and Knot the unset value, so no bad index reaches the
    // arrays.
    EXPECT_FALSE(c->SetCV(4, ON_3dPoint(0, 0, 0)));
    EXPECT_FALSE(c->SetKnot(5, 1.0));
    EXPECT_EQ(c->CV(-1), nullptr);
    EXPECT_EQ(c->Knot(99), ON_UNSET_VALUE);
    // Refused in turn: an order below 2, fewer points than the order, and a dimension of 0.
    EXPECT_EQ(ON_NurbsCurve::New(3, false, 1, 4), nullptr);
    EXPECT_EQ(ON_NurbsCurve::New(3, false, 4, 3), nullptr);
    EXPECT_EQ(ON_NurbsCurve::New(0, false, 2, 2), nullptr);
    // New hands the curve to the caller, who has to delete it.
    delete c;

    ON_NurbsCurve plain(2, false, 2, 2);
    EXPECT_TRUE(plain.SetCV(0, ON_4dPoint(2, 2, 0, 2))); // divided by w
    ASSERT_TRUE(plain.GetCV(0, p));
    EXPECT_EQ(p, ON_3dPoint(1, 1, 0));
    // A curve without weights must divide by w to store the point, so a weight of 0 has no stored
    // form.
    EXPECT_FALSE(plain.SetCV(0, ON_4dPoint(1, 1, 0, 0)));
    // Each point grows from 2 to 3 numbers. The new weight of 1 goes to index 2, and the
    // coordinates must survive the move to wider points.
    EXPECT_TRUE(plain.MakeRational());
    EXPECT_EQ(plain.CV(0)[2], 1.0);
    EXPECT_EQ(plain.CV(0)[0], 1.0);
}

TEST(KonNurbsCurve, PointsMatchTheBasisDefinitionOnRandomCurves)
{
    // A fixed seed, so that a failure comes back on the next run with the same curves.
    std::mt19937 rng(68);
    for (int order = 2; order <= 6; order++)
        for (bool rat : { false, true }) {
            ON_NurbsCurve c = random_curve(rng, order, 7, rat);
            ASSERT_TRUE(c.IsValid()) << order;
            for (double t : sample_params(c, 37)) {
                ON_3dPoint got = c.PointAt(t);
                // Compared with the recursive definition and not with stored numbers, which keeps
                // the check independent of how the evaluator finds its spans.
                EXPECT_LE(rel_err(got, reference_point(c, t)), 1e-12)
                    << "order " << order << " rational " << rat << " t " << t;
            }
        }
}

TEST(KonNurbsCurve, DerivativesMatchCentralDifferences)
{
    std::mt19937 rng(6801);
    // Starts at order 3, the lowest one whose second derivative is not zero throughout a plain
    // curve.
    for (int order = 3; order <= 5; order++) {
        ON_NurbsCurve c = random_curve(rng, order, 5, true);
        ON_Interval d = c.Domain();
        int checked = 0;
        for (int i = 1; i < 40; i++) {
            // The fractions run from 0.028 to 0.978, so the steps of 1e-5 to both sides stay
            // inside the domain.
            double t = d.ParameterAt(i / 40.0 + 0.003);
            // Stay off knots, where the second derivative may jump.
            bool near_knot = false;
            // The margin of 1e-3 is far wider than the step h, so t - h, t and t + h fall in one
            // span and the differences do not straddle a knot.
            for (int k = 0; k < c.KnotCount(); k++)
                near_knot |= std::fabs(c.Knot(k) - t) < 1e-3;
            if (near_knot)
                continue;
            ON_3dPoint p;
            ON_3dVector d1, d2;
            ASSERT_TRUE(c.Ev2Der(t, p, d1, d2));
            const double h = 1e-5;
            ON_3dPoint pm = c.PointAt(t - h), pp = c.PointAt(t + h);
            ON_3dVector fd1 = (pp - pm) / (2 * h);
            // Dividing by h * h = 1e-10 blows rounding errors of about 1e-16 up to about 1e-6,
            // hence the loose bound of 1e-3 for this estimate.
            ON_3dVector fd2 = (pp - p - (p - pm)) / (h * h);
            ON_3dVector d1m, d1p;
            c.Ev1Der(t - h, pm, d1m);
            c.Ev1Der(t + h, pp, d1p);
            // Differences of first derivatives are divided by 2h only and lose far fewer digits,
            // so this second estimate can be held to 1e-7. The calls above overwrite pm and pp,
            // which fd1 and fd2 have already used.
            ON_3dVector fd2b = (d1p - d1m) / (2 * h);
            EXPECT_LE(rel_err(d1, fd1), 1e-7) << order << " " << t;
            EXPECT_LE(rel_err(d2, fd2), 1e-3) << order << " " << t;
            EXPECT_LE(rel_err(d2, fd2b), 1e-7) << order << " " << t;
            checked++;
        }
        // Guards against the knot margin skipping so many parameters that hardly one is tested.
        EXPECT_GT(checked, 20) << order;
    }
}

TEST(KonNurbsCurve, SideChoosesTheSpanAtAKink)
{
    // A degree-1 curve (0,0) -> (1,0) -> (1,1) with its corner at t = 1.
    ON_NurbsCurve c(2, false, 2, 3);
    const double k[] = { 0, 1, 2 };
    for (int i = 0; i < 3; i++)
        c.SetKnot(i, k[i]);
    c.SetCV(0, ON_3dPoint(0, 0, 0));
    c.SetCV(1, ON_3dPoint(1, 0, 0));
    c.SetCV(2, ON_3dPoint(1, 1, 0));
    double v[4];
    // The output holds the point in v[0] and v[1] and the derivative in v[2] and v[3]. Side -1
    // takes the span that ends at 1, with direction (1, 0); side 1 takes the one that starts
    // there, with (0, 1).
    ASSERT_TRUE(c.Evaluate(1.0, 1, 2, v, -1));
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[3], 0.0);
    ASSERT_TRUE(c.Evaluate(1.0, 1, 2, v, 1));
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 1.0);
    EXPECT_EQ(c.PointAtEnd(), ON_3dPoint(1, 1, 0));
    EXPECT_EQ(c.SpanCount(), 2);
    // A span vector has one value more than there are spans: here 0, 1 and 2.
    double s[3];
    ASSERT_TRUE(c.GetSpanVector(s));
    EXPECT_EQ(s[1], 1.0);
    // A hint from another span is checked, not trusted.
    int hint = 0;
    // The hint names the first span, but 1.5 lies in the second. The answer must come from the
    // right one, halfway from (1, 0) to (1, 1), and the hint is corrected to 1.
    ASSERT_TRUE(c.Evaluate(1.5, 0, 2, v, 0, &hint));
    EXPECT_EQ(v[1], 0.5);
    EXPECT_EQ(hint, 1);
}

TEST(KonNurbsCurve, InvalidFormsAnswerFalseEverywhere)
{
    // Six knots for order 3 and 5 points, with the domain running from knot 1 to knot 4. In the
    // last row knots 1 and 2 are equal, so the first span has no length.
    struct Case {
        const char *what;
        double knots[6];
    } cases[] = {
        { "decreasing", { 0, 0, 2, 1, 3, 3 } },
        { "nan", { 0, 0, NAN, 1, 2, 2 } },
        { "infinite", { 0, 0, 1, INFINITY, 2, 2 } },
        { "empty end span", { 0, 0, 0, 1, 2, 2 } },
    };
    for (const Case &cs : cases) {
        ON_NurbsCurve c(3, false, 3, 5);
        for (int i = 0; i < 6; i++)
            c.SetKnot(i, cs.knots[i]);
        ON_wString text;
        ON_TextLog log(text);
        EXPECT_FALSE(c.IsValid(&log)) << cs.what;
        // A rejection must also say why, so some text has to reach the log.
        EXPECT_GT(text.Length(), 0) << cs.what;
        // Room for the point and two derivatives of three numbers each.
        double v[9];
        EXPECT_FALSE(c.Evaluate(1.0, 2, 3, v)) << cs.what;
        EXPECT_EQ(c.PointAt(1.0), ON_3dPoint::UnsetPoint) << cs.what;
        EXPECT_EQ(c.SpanCount(), 0) << cs.what;
        EXPECT_FALSE(c.InsertKnot(1.0, 1)) << cs.what;
        EXPECT_FALSE(c.Trim(ON_Interval(0.5, 1.5))) << cs.what;
        EXPECT_FALSE(c.IsLinear()) << cs.what;
        ON_BoundingBox b;
        EXPECT_FALSE(c.GetBoundingBox(b)) << cs.what;
        ON_NurbsCurve copy;
        EXPECT_EQ(c.GetNurbForm(copy), 0) << cs.what;
    }
    ON_NurbsCurve empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.PointAt(0.0), ON_3dPoint::UnsetPoint);
    EXPECT_FALSE(empty.Domain().IsValid());

    // A sound form answers false for a NaN parameter and a zero weight.
    ON_NurbsCurve c(3, true, 2, 2);
    c.SetKnot(0, 0.0);
    c.SetKnot(1, 1.0);
    c.SetCV(0, ON_4dPoint(1, 0, 0, 1));
    c.SetCV(1, ON_4dPoint(0, 0, 0, 0));
    double v[3];
    EXPECT_FALSE(c.Evaluate(NAN, 0, 3, v));
    EXPECT_FALSE(c.Evaluate(1.0, 0, 3, v));
    EXPECT_FALSE(c.IsValid());
    // 100 results of three numbers would need 300 doubles, and v has 3. The count has to be
    // refused before anything is written.
    EXPECT_FALSE(c.Evaluate(0.5, 99, 3, v)); // more derivatives than handled
}

TEST(KonNurbsCurve, KnotInsertionAndTrimMoveNoPoint)
{
    std::mt19937 rng(6802);
    for (int order = 2; order <= 5; order++) {
        ON_NurbsCurve c = random_curve(rng, order, 6, true);
        ON_Interval d = c.Domain();
        ON_NurbsCurve ins = c;
        double t = d.ParameterAt(0.37);
        // Raises t to a knot of multiplicity equal to the degree, which adds one point per
        // inserted knot: 3 more for a cubic.
        ASSERT_TRUE(ins.InsertKnot(t, order - 1));
        EXPECT_EQ(ins.CVCount(), c.CVCount() + order - 1);
        EXPECT_FALSE(ins.InsertKnot(t, order)); // beyond the degree
        // A parameter past the end of the domain is refused; the curve is not extended to reach
        // it.
        EXPECT_FALSE(ins.InsertKnot(d[1] + 1.0, 1));
        ON_NurbsCurve tr = c;
        ON_Interval sub(d.ParameterAt(0.2), d.ParameterAt(0.81));
        ASSERT_TRUE(tr.Trim(sub));
        // Compared exactly: the ends must be the very numbers asked for, not values recomputed
        // with rounding.
        EXPECT_EQ(tr.Domain(), sub);
        for (double s : sample_params(c, 50)) {
            EXPECT_LE(rel_err(ins.PointAt(s), c.PointAt(s)), 1e-12) << order << " " << s;
            // The trimmed curve is compared only within its own interval, since outside it the two
            // curves need not agree.
            if (sub.Includes(s))
                EXPECT_LE(rel_err(tr.PointAt(s), c.PointAt(s)), 1e-12) << order << " " << s;
        }
        // A reversed interval and one that starts below the domain are both refused.
        EXPECT_FALSE(tr.Trim(ON_Interval(sub[1], sub[0])));
        EXPECT_FALSE(tr.Trim(ON_Interval(d[0] - 1.0, sub[1])));
        ON_NurbsCurve part;
        ASSERT_EQ(c.GetNurbForm(part, 0.0, &sub), 1);
        EXPECT_EQ(part.Domain(), sub);
        // Given no curve to fill, NurbsCurve allocates one, and the test has to delete it.
        ON_NurbsCurve *sub_copy = c.NurbsCurve(nullptr, 0.0, &sub);
        ASSERT_NE(sub_copy, nullptr);
        EXPECT_LE(rel_err(sub_copy->PointAtStart(), c.PointAt(sub[0])), 1e-12);
        delete sub_copy;
    }
}

TEST(KonNurbsCurve, DegreeRaisingReversalAndDomainKeepTheShape)
{
    std::mt19937 rng(6803);
    ON_NurbsCurve c = random_curve(rng, 3, 5, true);
    ON_NurbsCurve up = c;
    // From degree 2 to 5. The raised curve has other points and knots, but must pass through the
    // same place at the same parameter, as the loop below checks.
    ASSERT_TRUE(up.IncreaseDegree(5));
    EXPECT_EQ(up.Degree(), 5);
    EXPECT_EQ(up.Domain(), c.Domain());
    ON_NurbsCurve rev = c;
    ASSERT_TRUE(rev.Reverse());
    ON_Interval d = c.Domain();
    // Reversal negates the domain, so the point once at s is now at -s. That is why the loop
    // evaluates rev at -s.
    EXPECT_EQ(rev.Domain(), ON_Interval(-d[1], -d[0]));
    ON_NurbsCurve moved = c;
    ASSERT_TRUE(moved.SetDomain(10.0, 11.0));
    EXPECT_EQ(moved.Domain(), ON_Interval(10.0, 11.0));
    EXPECT_FALSE(moved.SetDomain(2.0, 2.0));
    // Knots that the new domain's rounding would merge: refused, unchanged.
    ON_NurbsCurve tight(3, false, 2, 3);
    const double tk[] = { 0.0, 1e-300, 1.0 };
    for (int i = 0; i < 3; i++)
        tight.SetKnot(i, tk[i]);
    // Near 1e20 neighbouring doubles are 16384 apart, so the knots 0 and 1e-300 would land on the
    // same number and leave an empty span. The middle knot is then read back to show that nothing
    // was half changed.
    EXPECT_FALSE(tight.SetDomain(1e20, 1e20 + 1e5));
    EXPECT_EQ(tight.Knot(1), 1e-300);
    EXPECT_TRUE(tight.IsValid());
    for (double s : sample_params(c, 40)) {
        ON_3dPoint p = c.PointAt(s);
        EXPECT_LE(rel_err(up.PointAt(s), p), 1e-12) << s;
        EXPECT_LE(rel_err(rev.PointAt(-s), p), 1e-12) << s;
        EXPECT_LE(rel_err(moved.PointAt(10.0 + d.NormalizedParameterAt(s)), p), 1e-12) << s;
    }
    // up has degree 5 by now, and a request for a lower degree is refused.
    EXPECT_FALSE(up.IncreaseDegree(2));
    // Beyond the evaluator's stack sizes (order 20) the same answers.
    ON_NurbsCurve high = c;
    // Degree 19 is order 20. The bounds below are looser than before, because raising by 17
    // degrees gathers more rounding, and the derivative more than the point.
    ASSERT_TRUE(high.IncreaseDegree(19));
    for (double s : sample_params(c, 25)) {
        ON_3dPoint p, q;
        ON_3dVector dp, dq;
        ASSERT_TRUE(high.Ev1Der(s, p, dp));
        ASSERT_TRUE(c.Ev1Der(s, q, dq));
        EXPECT_LE(rel_err(p, q), 1e-11) << s;
        EXPECT_LE(rel_err(dp, dq), 1e-9) << s;
    }
    ON_NurbsCurve flat = c;
    // Dropping to two dimensions leaves x as it was and makes z read as 0. The curve is rational,
    // so the weights must move down together with the coordinates.
    ASSERT_TRUE(flat.ChangeDimension(2));
    EXPECT_EQ(flat.Dimension(), 2);
    EXPECT_EQ(flat.PointAt(d.Mid()).z, 0.0);
    EXPECT_NEAR(flat.PointAt(d.Mid()).x, c.PointAt(d.Mid()).x, 1e-12);
}

TEST(KonNurbsCurve, LinearityAndClosedness)
{
    ON_NurbsCurve line(3, true, 3, 3);
    const double k[] = { 0, 0, 1, 1 };
    for (int i = 0; i < 4; i++)
        line.SetKnot(i, k[i]);
    line.SetCV(0, ON_3dPoint(0, 0, 0));
    // The stored numbers (2, 2, 2) are off the middle of the chord, but the point they stand for
    // is on the line. The test therefore has to divide by the weight first.
    line.SetCV(1, ON_4dPoint(2, 2, 2, 2)); // (1, 1, 1) with weight 2
    line.SetCV(2, ON_3dPoint(3, 3, 3));
    EXPECT_TRUE(line.IsLinear(1e-12));
    // The point is now about 0.0008 away from the line, which is more than the tolerance of 1e-6
    // and less than that of 0.01.
    line.SetCV(1, ON_3dPoint(1, 1.001, 1));
    EXPECT_FALSE(line.IsLinear(1e-6));
    EXPECT_TRUE(line.IsLinear(0.01));
    EXPECT_FALSE(line.IsClosed());
    // A triangle of straight pieces whose last point repeats the first: closed, but not linear.
    ON_NurbsCurve loop(3, false, 2, 4);
    const double lk[] = { 0, 1, 2, 3 };
    for (int i = 0; i < 4; i++)
        loop.SetKnot(i, lk[i]);
    loop.SetCV(0, ON_3dPoint(0, 0, 0));
    loop.SetCV(1, ON_3dPoint(1, 0, 0));
    loop.SetCV(2, ON_3dPoint(0, 1, 0));
    loop.SetCV(3, ON_3dPoint(0, 0, 0));
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_FALSE(loop.IsLinear());
}

TEST(KonNurbsCurve, EvTangentFallsBackToTheSecondDerivative)
{
    const ON_3dPoint p[4] = { ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(4, 5, 0),
                              ON_3dPoint(7, 2, 3) };
    // With the first two points equal, the first derivative at 0 vanishes. The second is 6 (P2 -
    // P0) = 6 (3, 4, 0), so the tangent has to be (0.6, 0.8, 0).
    ON_NurbsCurve c = cubic_bezier(p);
    ON_3dPoint at;
    ON_3dVector t;
    ASSERT_TRUE(c.EvTangent(0.0, at, t));
    EXPECT_EQ(at, p[0]);
    EXPECT_LE(rel_err(t, (p[2] - p[0]).UnitVector()), 1e-15);
    // At the far end with P2 = P3 the curve arrives along P3 - P1.
    const ON_3dPoint q[4] = { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0), ON_3dPoint(3, 3, 1),
                              ON_3dPoint(3, 3, 1) };
    ON_NurbsCurve e = cubic_bezier(q);
    // Here the second derivative is 6 (P1 - P3) and points back along the curve, so its sign must
    // be turned: the tangent follows (2, 1, 1), not its opposite.
    ASSERT_TRUE(e.EvTangent(1.0, at, t));
    EXPECT_LE(rel_err(t, (q[3] - q[1]).UnitVector()), 1e-15);
    EXPECT_LE(rel_err(e.TangentAt(1.0), (q[3] - q[1]).UnitVector()), 1e-15);
    // A curve that is a point has no tangent.
    const ON_3dPoint z[4] = { ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1),
                              ON_3dPoint(1, 1, 1) };
    ON_NurbsCurve pt = cubic_bezier(z);
    // With no derivative to fall back on, the call answers false and still sets t to zero, so the
    // caller is not left with the tangent of an earlier call.
    EXPECT_FALSE(pt.EvTangent(0.5, at, t));
    EXPECT_EQ(t, ON_3dVector::ZeroVector);
    EXPECT_EQ(pt.TangentAt(0.5), ON_3dVector::ZeroVector);
}

TEST(KonNurbsCurve, TransformBoxAndDump)
{
    std::mt19937 rng(6804);
    ON_NurbsCurve c = random_curve(rng, 4, 4, true);
    ON_Xform r;
    // The centre is not the origin, so the matrix holds a translation besides the turn.
    r.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, -1, 2));
    ON_NurbsCurve m = c;
    ASSERT_TRUE(m.Transform(r));
    ON_BoundingBox box = m.BoundingBox();
    ASSERT_TRUE(box.IsValid());
    for (double s : sample_params(c, 30)) {
        ON_3dPoint want = r * c.PointAt(s);
        EXPECT_LE(rel_err(m.PointAt(s), want), 1e-12);
        // Checked without a tolerance, so the box may not cut off even a rounding error of the
        // curve.
        EXPECT_TRUE(box.IsPointIn(m.PointAt(s)));
    }
    // A projective map makes a plain curve rational and still maps points.
    ON_NurbsCurve plain = random_curve(rng, 3, 3, false);
    ON_Xform proj;
    // An x term in the bottom row makes the divisor change from point to point. Coordinates alone
    // cannot hold that, so the curve has to take on weights.
    proj[3][0] = 0.01;
    ON_NurbsCurve pm = plain;
    ASSERT_TRUE(pm.Transform(proj));
    EXPECT_TRUE(pm.IsRational());
    double s = plain.Domain().Mid();
    EXPECT_LE(rel_err(pm.PointAt(s), proj * plain.PointAt(s)), 1e-12);
    ON_wString text;
    ON_TextLog log(text);
    c.Dump(log);
    ON_String narrow(text);
    EXPECT_NE(std::string(narrow.Array()).find("order = 4"), std::string::npos);
    // The casts start from a base pointer, so they must find the class at run time and return the
    // same address.
    ON_Object *o = &c;
    EXPECT_EQ(ON_NurbsCurve::Cast(o), &c);
    EXPECT_EQ(ON_Curve::Cast(o), &c);
    EXPECT_TRUE(c.IsKindOf(ON_CLASS_RTTI(ON_Geometry)));
    ON_Curve *dup = c.DuplicateCurve();
    ASSERT_NE(dup, nullptr);
    // s comes from the other curve's domain. That does no harm, since the copy and the original
    // only have to agree with each other.
    EXPECT_EQ(dup->PointAt(s), c.PointAt(s));
    delete dup;
}

TEST(KonNurbsCurve, ConstEvaluationIsSafeOnManyThreads)
{
    // A fresh curve has not yet cached its knot check: the first calls race
    // to fill it, which must be harmless.
    std::mt19937 rng(6807);
    ON_NurbsCurve c = random_curve(rng, 4, 20, true);
    ON_Interval d = c.Domain();
    // Taken from c, so that fresh itself is not evaluated before the threads start.
    ON_3dPoint want = c.PointAt(d.Mid());
    ON_NurbsCurve fresh(c);
    std::vector<std::thread> threads;
    std::atomic<int> bad{ 0 };
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&fresh, &bad, d, want] {
            // i % 97 over 96 runs from 0 to 1 with both ends, so the threads keep moving between
            // spans. The midpoint is compared exactly: a race must not change even the last bit.
            for (int i = 0; i < 2000; i++) {
                ON_3dPoint p;
                ON_3dVector d1, d2;
                if (!fresh.Ev2Der(d.ParameterAt((i % 97) / 96.0), p, d1, d2) ||
                    !(fresh.PointAt(d.Mid()) == want) || fresh.SpanCount() < 1)
                    bad++;
            }
        });
    // The threads hold references to fresh and bad, so they must finish before the count is read
    // and before both go out of scope.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(KonNurbsCurve, GarbageFormsNeverReadPastTheirArrays)
{
    // Knots and points as a file might hold them: every member must stay
    // inside the arrays (the sanitizer build checks), and an invalid curve
    // must answer false everywhere.
    std::mt19937 rng(6808);
    // Nine values, matching the range 0 to 8 of pick below; a change to one needs a change to the
    // other.
    const double odd[] = { 0.0, 1.0, -1.0, 1e308, -1e308, NAN, INFINITY, ON_UNSET_VALUE, 1e-300 };
    std::uniform_int_distribution<int> pick(0, 8), small(2, 6), coin(0, 1);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 400; trial++) {
        // The count lies between order and order + 4, so the sizes are lawful and only the numbers
        // in the arrays are bad.
        int order = small(rng), count = order + small(rng) - 2;
        ON_NurbsCurve c(1 + coin(rng) + coin(rng), coin(rng) != 0, order, count);
        double k = 0.0;
        for (int i = 0; i < c.KnotCount(); i++) {
            // About half of the steps are zero and give repeated knots; the others may go either
            // way.
            k += coin(rng) ? u(rng) : 0.0; // sometimes decreasing
            // Every fifth trial takes knots from the odd values and every seventh takes its point
            // values from them, so trials such as 0 and 35 have both.
            c.SetKnot(i, trial % 5 == 0 ? odd[pick(rng)] : k);
        }
        for (int i = 0; i < count; i++)
            for (int j = 0; j < c.CVSize(); j++)
                c.CV(i)[j] = trial % 7 == 0 ? odd[pick(rng)] : u(rng);
        bool valid = c.IsValid();
        // Enough for the largest case: a point and three derivatives with a stride of 3, 4 * 3 =
        // 12.
        double v[12];
        const double ts[] = { u(rng), 0.0, NAN, INFINITY, c.Knot(0), c.Knot(c.KnotCount() - 1) };
        for (double t : ts) {
            bool ok = c.Evaluate(t, 3, 3, v, coin(rng) ? -1 : 1);
            if (!valid && ok) {
                // Only bad point values may slip through to a finite answer
                // when the knots are sound; bad knots never do.
                ON_NurbsCurve knots_only = c;
                // With the points replaced by (1, 1, 1) of weight 1, validity depends on the knots
                // alone. An answer from an invalid curve is accepted only if its knots are sound.
                for (int i = 0; i < count; i++)
                    knots_only.SetCV(i, ON_3dPoint(1, 1, 1));
                EXPECT_TRUE(knots_only.IsValid()) << trial;
            }
            ON_3dPoint p;
            ON_3dVector tan;
            c.EvTangent(t, p, tan);
        }
        // An invalid curve has 0 spans, and the extra element keeps the buffer from being empty.
        std::vector<double> spans(c.SpanCount() + 1);
        c.GetSpanVector(spans.data());
        ON_NurbsCurve e = c;
        // The edits run one after another on the same copy, so each also meets whatever the one
        // before it left. Their answers are ignored, because only stray reads and writes matter
        // here.
        e.InsertKnot(c.Domain().Mid(), 1);
        e.Trim(ON_Interval(c.Domain().ParameterAt(0.25), c.Domain().ParameterAt(0.75)));
        e.IncreaseDegree(order + 1);
        e.Reverse();
        e.IsLinear();
        e.IsClosed();
        e.BoundingBox();
        e.SetDomain(0.0, 1.0);
    }
}
