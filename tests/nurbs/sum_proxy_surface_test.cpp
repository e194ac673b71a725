// ON_SumSurface against its NURBS form and central differences, and
// ON_SurfaceProxy views: remapped domains, scaled derivatives, trims of the
// view and copies of the viewed part.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "nurbs/kon_surface_proxy.h"
#include "nurbs/kon_xform.h"
#include "surface_test_support.h"

using namespace kon;

namespace {

// The first curve is built with the rational flag and the second without, so any surface made here
// mixes the two kinds. The 3 given for the second curve is its order, which is why the tests
// expect degree 2 in direction 1.
ON_SumSurface random_sum(std::mt19937 &rng)
{
    ON_NurbsCurve a = kontest::random_curve(rng, 4, 3, true);
    ON_NurbsCurve b = kontest::random_curve(rng, 3, 4, false);
    ON_SumSurface s;
    // A fatal ASSERT_TRUE can't be used here, because it returns nothing and this function returns
    // a surface. The callers read s.m_curve after a and b have been destroyed, so the surface must
    // not point at these locals.
    EXPECT_TRUE(s.Create(a, b));
    return s;
}

} // namespace

TEST(KonSumSurface, IsTheSumOfItsCurvesAndEqualsItsNurbsForm)
{
    std::mt19937 rng(6941);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int trial = 0; trial < 4; trial++) {
        ON_SumSurface s = random_sum(rng);
        ASSERT_TRUE(s.IsValid());
        ON_Interval u = s.Domain(0), v = s.Domain(1);
        // S(u, v0) is the first curve.
        EXPECT_LE(kontest::rel_err(s.PointAt(u.Mid(), v[0]), s.m_curve[0]->PointAt(u.Mid())),
                  1e-14);
        ON_NurbsSurface ns;
        ASSERT_EQ(s.GetNurbForm(ns), 1);
        // One rational curve is enough to make the whole surface rational, even though the other
        // has no weights.
        EXPECT_TRUE(ns.IsRational());
        for (int i = 0; i < 100; i++) {
            // Both forms get the same (a, b), so this checks that the conversion keeps the
            // parametrization as well as the shape.
            double a = u.ParameterAt(f(rng)), b = v.ParameterAt(f(rng));
            EXPECT_LE(kontest::rel_err(ns.PointAt(a, b), s.PointAt(a, b)), 1e-12);
        }
        ON_BoundingBox box = s.BoundingBox();
        // The box is tested without a tolerance. ASSERT ends the test at the first point outside
        // instead of reporting up to 10000 failures.
        for (int i = 0; i < 10000; i++)
            ASSERT_TRUE(box.IsPointIn(s.PointAt(u.ParameterAt(f(rng)), v.ParameterAt(f(rng)))));
        EXPECT_EQ(s.SpanCount(0), s.m_curve[0]->SpanCount());
        EXPECT_EQ(s.Degree(1), 2);
    }
}

// One random sum surface serves as the reference throughout; trims and transformations are applied
// to copies of it.
TEST(KonSumSurface, DerivativesIsoCurvesTrimsAndTransforms)
{
    std::mt19937 rng(6942);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_SumSurface s = random_sum(rng);
    ON_Interval u = s.Domain(0), v = s.Domain(1);
    for (int i = 0; i < 20; i++) {
        // Inside spans: sample the middle of the domain's quarters.
        double a = u.ParameterAt(0.3 + 0.01 * i), b = v.ParameterAt(0.6 + 0.01 * i);
        ON_3dPoint p;
        ON_3dVector du, dv, duu, duv, dvv;
        ASSERT_TRUE(s.Ev2Der(a, b, p, du, dv, duu, duv, dvv));
        // The surface is a function of u plus a function of v, so the mixed partial vanishes
        // identically. It is tested for exact zero, not for being small.
        EXPECT_TRUE(duv.IsZero());
        // Only the first partials are compared. With h = 1e-6 a second difference divides rounding
        // errors near 1e-16 by 1e-12, which leaves errors near 1e-4, far above the tolerance used
        // here.
        kontest::Differences d = kontest::central_differences(s, a, b, 1e-6);
        EXPECT_LE(kontest::rel_err(du, d.du), 1e-7);
        EXPECT_LE(kontest::rel_err(dv, d.dv), 1e-7);
    }
    for (int dir = 0; dir < 2; dir++) {
        // dir is the parameter that varies along the curve and c fixes the other one, hence the
        // domain of 1 - dir. For dir 0 the curve is S(t, c), for dir 1 it is S(c, t).
        double c = s.Domain(1 - dir).ParameterAt(0.4);
        ON_Curve *iso = s.IsoCurve(dir, c);
        ASSERT_NE(iso, nullptr);
        for (int i = 0; i < 20; i++) {
            double t = s.Domain(dir).ParameterAt(f(rng));
            EXPECT_LE(kontest::rel_err(iso->PointAt(t), dir == 0 ? s.PointAt(t, c) : s.PointAt(c, t)),
                      1e-13);
        }
        // The caller owns the curve that IsoCurve returns.
        delete iso;
    }
    ON_SumSurface t(s);
    ON_Interval sub(v.ParameterAt(0.25), v.ParameterAt(0.5));
    ASSERT_TRUE(t.Trim(1, sub));
    // After the trim, direction 1 runs only from 0.25 to 0.5 of v, so the full v reaches outside
    // it and a trim can't widen the domain again.
    EXPECT_FALSE(t.Trim(1, v));
    // Both ends lie in the untrimmed domain of direction 0; the interval is refused because it is
    // decreasing.
    EXPECT_FALSE(t.Trim(0, ON_Interval(u[1], u[0])));
    EXPECT_LE(kontest::rel_err(t.PointAt(u.Mid(), sub.Mid()), s.PointAt(u.Mid(), sub.Mid())),
              1e-12);
    ON_Xform x;
    x.Rotation(1.1, ON_3dVector(0, 1, 1), ON_3dPoint(3, 2, 1));
    // The last column holds the translation, so this moves the rotated result by 5 in x. A
    // translation must reach the sum once, not once for each curve, or the surface would land off
    // by the displacement.
    x.m_xform[0][3] += 5.0;
    ON_SumSurface m(s);
    ASSERT_TRUE(m.Transform(x));
    // The point comes from s after m was transformed. If the copy shared its curves with s, s
    // would have moved too and p would be transformed twice.
    ON_3dPoint p = s.PointAt(u.Mid(), v.Mid());
    p.Transform(x);
    EXPECT_LE(kontest::rel_err(m.PointAt(u.Mid(), v.Mid()), p), 1e-13);
    ON_Xform persp;
    // An entry in the bottom row makes the weight 1 + 0.1x. Such a perspective map doesn't carry
    // sums to sums, so the surface has to refuse it.
    persp.m_xform[3][0] = 0.1;
    EXPECT_FALSE(m.Transform(persp));
    // Without curves, evaluation answers with an invalid point and the conversion returns 0.
    ON_SumSurface empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.PointAt(0, 0).IsValid());
    ON_NurbsSurface ns;
    EXPECT_EQ(empty.GetNurbForm(ns), 0);
}

TEST(KonSurfaceProxy, ViewsRemapTheDomainAndScaleDerivatives)
{
    std::mt19937 rng(6943);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_NurbsSurface s = kontest::random_surface(rng, 4, 3, 4, 3, true);
    // The proxy keeps a pointer to s, so s has to outlive it.
    ON_SurfaceProxy p(&s);
    EXPECT_EQ(p.Domain(0), s.Domain(0));
    EXPECT_EQ(p.PointAt(s.Domain(0).Mid(), s.Domain(1).Mid()),
              s.PointAt(s.Domain(0).Mid(), s.Domain(1).Mid()));
    ASSERT_TRUE(p.SetDomain(0, 0.0, 10.0));
    ASSERT_TRUE(p.SetDomain(1, ON_Interval(-1.0, 1.0)));
    // Chain rule factors: a step of 1 in the view is a step of length/10 in u and length/2 in v on
    // the surface. With a surface domain of length 4 in u, fu would be 0.4.
    double fu = s.Domain(0).Length() / 10.0, fv = s.Domain(1).Length() / 2.0;
    for (int i = 0; i < 30; i++) {
        double a = f(rng), b = f(rng);
        ON_3dPoint q, r;
        ON_3dVector pu, pv, pn, su, sv, sn;
        // The fraction a is 10a in [0, 10] and b is -1 + 2b in [-1, 1]. The surface gets the same
        // fractions of its own domain, which SetDomain on the view has left alone.
        ASSERT_TRUE(p.Ev1Der(10.0 * a, -1.0 + 2.0 * b, q, pu, pv));
        ASSERT_TRUE(s.Ev1Der(s.Domain(0).ParameterAt(a), s.Domain(1).ParameterAt(b), r, su, sv));
        EXPECT_LE(kontest::rel_err(q, r), 1e-13);
        EXPECT_LE(kontest::rel_err(pu, su * fu), 1e-12);
        EXPECT_LE(kontest::rel_err(pv, sv * fv), 1e-12);
        ASSERT_TRUE(p.EvNormal(10.0 * a, -1.0 + 2.0 * b, q, pn));
        ASSERT_TRUE(s.EvNormal(s.Domain(0).ParameterAt(a), s.Domain(1).ParameterAt(b), r, sn));
        // Positive scaling of the partials changes their lengths but not their directions, so the
        // unit normals are compared without a factor.
        EXPECT_LE((pn - sn).Length(), 1e-12);
    }
    // n spans have n + 1 boundaries.
    std::vector<double> sp(p.SpanCount(0) + 1);
    ASSERT_TRUE(p.GetSpanVector(0, sp.data()));
    EXPECT_EQ(p.SpanCount(0), s.SpanCount(0));
    EXPECT_EQ(sp.front(), 0.0);
    EXPECT_EQ(sp.back(), 10.0);
    // The identity would change nothing and is still refused, so the refusal doesn't depend on the
    // matrix.
    ON_Xform id;
    EXPECT_FALSE(p.Transform(id));
}

TEST(KonSurfaceProxy, TrimsNarrowTheViewAndCopiesTakeThePart)
{
    std::mt19937 rng(6944);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_NurbsSurface s = kontest::random_surface(rng, 3, 3, 5, 4, false);
    ON_SurfaceProxy p(&s);
    ON_Interval u = s.Domain(0), v = s.Domain(1);
    ON_Interval su(u.ParameterAt(0.3), u.ParameterAt(0.7)), sv(v.ParameterAt(0.1), v[1]);
    ASSERT_TRUE(p.Trim(0, su));
    ASSERT_TRUE(p.Trim(1, sv));
    // u was the valid domain before the trim, but it is now wider than the view.
    EXPECT_FALSE(p.Trim(0, u));
    EXPECT_EQ(p.Domain(0), su);
    // The view's own domain and the part of the surface it shows agree here because no SetDomain
    // has remapped the view.
    EXPECT_EQ(p.ProxySurfaceDomain(0), su);
    EXPECT_LT(p.SpanCount(0), s.SpanCount(0));
    ON_NurbsSurface part;
    ASSERT_EQ(p.GetNurbForm(part), 1);
    EXPECT_EQ(part.Domain(0), su);
    // The copy belongs to the caller. It keeps the surface's parameters, so the loop can pass the
    // same (a, b) to s, part and dup.
    ON_Surface *dup = p.DuplicateSurface();
    ASSERT_NE(dup, nullptr);
    ON_BoundingBox box = p.BoundingBox(), whole = s.BoundingBox();
    for (int i = 0; i < 1000; i++) {
        double a = su.ParameterAt(f(rng)), b = sv.ParameterAt(f(rng));
        ON_3dPoint want = s.PointAt(a, b);
        EXPECT_LE(kontest::rel_err(part.PointAt(a, b), want), 1e-12);
        EXPECT_LE(kontest::rel_err(dup->PointAt(a, b), want), 1e-12);
        ASSERT_TRUE(box.IsPointIn(want));
    }
    delete dup;
    // A box lies inside another when both of its extreme corners do.
    EXPECT_TRUE(whole.IsPointIn(box.m_min) && whole.IsPointIn(box.m_max));
    // A copy of the proxy shares the viewed surface (a view, not an owner).
    ON_SurfaceProxy q;
    // Default construction followed by assignment exercises operator=, not the copy constructor.
    q = p;
    EXPECT_EQ(q.ProxySurface(), &s);
    ON_SurfaceProxy none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.PointAt(0, 0).IsValid());
    EXPECT_EQ(none.DuplicateSurface(), nullptr);
}
