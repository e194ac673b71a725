// Surfaces filled with garbage, as a malformed file would leave them:
// random orders, counts, knots (decreasing, repeated, not finite) and
// points (infinite, zero weights).  Every member must answer without
// reading past its arrays (the sanitizer build checks that) and without
// reporting a non-finite result as success.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_surface_proxy.h"
#include "nurbs/kon_xform.h"

using namespace kon;

namespace {

// Each special value comes up once in 20 draws on average; the other 16 kinds give an ordinary
// number between -3 and 3. Mostly ordinary data lets some surfaces get past the validity checks
// and reach the evaluation code.
double garbage(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_real_distribution<double> f(-3.0, 3.0);
    switch (kind(rng)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity();
    case 2:
        return 0.0;
    // Finite itself, but its square overflows to infinity, so it tests products and lengths where
    // a check of the input alone would pass.
    case 3:
        return 1e300;
    default:
        return f(rng);
    }
}

// Calls the surface's members with parameters in and out of its domain. A failed ASSERT leaves
// only this function; the calling test goes on with its next step.
void exercise(const ON_Surface &s, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> f(-4.0, 4.0);
    // Room for second derivatives: 6 vectors of 3 doubles. The count 3(der + 1)(der + 2)/2 gives
    // 3, 9 and 18 for der 0, 1 and 2.
    double v[18];
    for (int i = 0; i < 20; i++) {
        double a = f(rng), b = f(rng);
        for (int der = 0; der <= 2; der++)
            if (s.Evaluate(a, b, der, 3, v, i % 5))
                for (int k = 0; k < 3 * (der + 1) * (der + 2) / 2; k++)
                    ASSERT_TRUE(std::isfinite(v[k]));
        ON_3dPoint p;
        ON_3dVector n;
        // A refusal is a fair answer to garbage. Only a reported success has to come with a unit
        // normal.
        if (s.EvNormal(a, b, p, n, i % 5))
            ASSERT_TRUE(n.IsUnitVector());
        ON_Plane fr;
        s.FrameAt(a, b, fr);
    }
    // Direction 2 doesn't exist, and neither do sides -1 and 4 below. They are passed on purpose
    // to see that indices are checked before use.
    for (int dir = 0; dir < 3; dir++) {
        int n = s.SpanCount(dir);
        // A span count of zero or less still gives a vector of one element, and GetSpanVector is
        // then not called.
        std::vector<double> sp((size_t)(n > 0 ? n : 0) + 1);
        if (n > 0)
            s.GetSpanVector(dir, sp.data());
        s.IsClosed(dir);
        // Deleting a null pointer does nothing, so a refused curve needs no test of its own.
        delete s.IsoCurve(dir, f(rng));
    }
    for (int side = -1; side < 5; side++)
        s.IsSingular(side);
    s.IsPlanar(nullptr, 0.01);
    double w, h;
    s.GetSurfaceSize(&w, &h);
    s.BoundingBox();
    ON_NurbsSurface ns;
    s.GetNurbForm(ns);
    ON_Surface *d = s.DuplicateSurface();
    delete d;
}

} // namespace

TEST(KonSurfaceGarbage, NurbsSurfacesAnswerWithoutOverreading)
{
    std::mt19937 rng(6980);
    // Adding -1 to the order asks for fewer control points than the order. With order 1 that is a
    // count of 0.
    std::uniform_int_distribution<int> order(1, 5), extra(-1, 4);
    for (int trial = 0; trial < 400; trial++) {
        int o0 = order(rng), o1 = order(rng);
        ON_NurbsSurface s;
        bool made = s.Create(3, trial % 2 == 0, o0, o1, o0 + extra(rng), o1 + extra(rng));
        // Create may turn down such counts, and then there is no surface to fill.
        if (!made)
            continue;
        for (int d = 0; d < 2; d++) {
            // Mostly increasing knots with garbage sprinkled in.
            double t = 0.0;
            for (int i = 0; i < s.KnotCount(d); i++) {
                // Every third trial adds raw garbage, so knots can decrease. The others add an
                // absolute value at odd i and zero at even i, which pairs the knots up: 0, a, a,
                // b, b. Infinity times zero is NaN, and once t is NaN it stays so for the rest of
                // the vector.
                t += (trial % 3 == 0) ? garbage(rng) : std::fabs(garbage(rng)) * (i % 2);
                s.SetKnot(d, i, t);
            }
        }
        // Garbage weights are used when trial is a multiple of 4. Such trials are even, so those
        // surfaces were created rational and have weights to spoil.
        for (int i = 0; i < s.CVCount(0); i++)
            for (int j = 0; j < s.CVCount(1); j++)
                s.SetCV(i, j, ON_4dPoint(garbage(rng), garbage(rng), garbage(rng),
                                         trial % 4 == 0 ? garbage(rng) : 1.0));
        exercise(s, rng);
        ON_SurfaceProxy p(&s);
        exercise(p, rng);
        // The edits get random arguments and may be refused, so their results are ignored. What
        // counts is that the surface still answers in whatever state they leave it.
        ON_NurbsSurface t(s);
        std::uniform_real_distribution<double> f(-4.0, 4.0);
        t.Trim(trial % 2, ON_Interval(f(rng), f(rng)));
        t.InsertKnot(trial % 2, f(rng), 1 + trial % 3);
        t.SetDomain(trial % 2, f(rng), f(rng));
        ON_Xform x(2.0);
        t.Transform(x);
        exercise(t, rng);
    }
}

TEST(KonSurfaceGarbage, KnotEditsOneByOneJudgeKnotsAsAFreshCheckDoes)
{
    // The knot state follows each SetKnot locally; a copy checks the whole
    // vector afresh.  Both must agree after any edit sequence.
    std::mt19937 rng(6981);
    std::uniform_int_distribution<int> order(2, 5), extra(0, 4);
    int valid = 0, invalid = 0;
    for (int trial = 0; trial < 300; trial++) {
        int o0 = order(rng), o1 = order(rng);
        ON_NurbsSurface s(3, false, o0, o1, o0 + extra(rng), o1 + extra(rng));
        // Knot i starts with the value i, so the edits begin from a strictly increasing vector.
        for (int d = 0; d < 2; d++)
            for (int i = 0; i < s.KnotCount(d); i++)
                s.SetKnot(d, i, i);
        for (int e = 0; e < 6; e++) {
            int d = e % 2;
            // Built anew for each edit because the two directions can have different knot counts.
            std::uniform_int_distribution<int> at(0, s.KnotCount(d) - 1);
            int i = at(rng);
            // Four trials in five keep the knot or lower it by 1. From 0 1 2 3, lowering knot 2
            // gives the repeated 0 1 1 3, and lowering it again gives the decreasing 0 1 0 3.
            // Every fifth trial writes raw garbage instead.
            double x = trial % 5 == 0 ? garbage(rng) : s.Knot(d, i) + (garbage(rng) > 0 ? 0.0 : -1.0);
            s.SetKnot(d, i, x);
            ON_NurbsSurface fresh(s);
            ASSERT_EQ(s.SpanCount(0), fresh.SpanCount(0)) << trial << " " << e;
            ASSERT_EQ(s.SpanCount(1), fresh.SpanCount(1)) << trial << " " << e;
            ASSERT_EQ(s.IsValid(), fresh.IsValid()) << trial << " " << e;
            (s.SpanCount(0) > 0 ? valid : invalid)++;
        }
    }
    // Agreement would prove little if nearly all states were of one kind, so of the 1800 checked
    // states more than 100 must fall on each side.
    EXPECT_GT(valid, 100);
    EXPECT_GT(invalid, 100);
}
