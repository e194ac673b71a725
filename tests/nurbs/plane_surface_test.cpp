// ON_PlaneSurface: the domain-to-extents map, its NURBS form, box, trims,
// transformations and planarity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_xform.h"
#include "surface_test_support.h"

using namespace kon;

namespace {

// Exercises ON_PlaneSurface on one tilted rectangle whose domain and extents differ, so that
// confusing the two shows up. In u the domain -100..100 maps linearly to -2..5 along the plane's x
// axis, in v to 1..4 along its y axis. Each test builds its own copy, because several edit it, and
// most expected values come straight from m_plane or from the surface before the edit. Refused
// edits are checked as well as accepted ones.
ON_PlaneSurface tilted()
{
    ON_PlaneSurface p(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 1)));
    p.SetDomain(0, -100, 100);
    p.SetDomain(1, -100, 100);
    p.SetExtents(0, ON_Interval(-2, 5));
    p.SetExtents(1, ON_Interval(1, 4));
    return p;
}

} // namespace

TEST(KonPlaneSurface, DomainMapsOntoTheExtents)
{
    ON_PlaneSurface p = tilted();
    EXPECT_EQ(p.PointAt(-100, -100), p.m_plane.PointAt(-2, 1));
    EXPECT_EQ(p.PointAt(100, 100), p.m_plane.PointAt(5, 4));
    // The middle of the domain lands on the middle of the extents: (-2 + 5) / 2 = 1.5 and (1 + 4)
    // / 2 = 2.5.
    EXPECT_LE(p.PointAt(0, 0).DistanceTo(p.m_plane.PointAt(1.5, 2.5)), 1e-14);
    ON_3dPoint q;
    ON_3dVector du, dv;
    ASSERT_TRUE(p.Ev1Der(10, 20, q, du, dv));
    // The derivative is the plane axis times extent length over domain length, here 7 / 200 =
    // 0.035.
    EXPECT_LE((du - p.m_plane.xaxis * (7.0 / 200)).Length(), 1e-16);
    EXPECT_LE((dv - p.m_plane.yaxis * (3.0 / 200)).Length(), 1e-16);
    EXPECT_EQ(p.SpanCount(0), 1);
    EXPECT_EQ(p.Degree(1), 1);
    // Synced extents become the domain too.
    ASSERT_TRUE(p.SetExtents(1, ON_Interval(0, 8), true));
    EXPECT_EQ(p.Domain(1), ON_Interval(0, 8));
    // An empty interval and a direction other than 0 or 1 are refused, and the extents must still
    // be 0..8 afterwards.
    EXPECT_FALSE(p.SetExtents(1, ON_Interval(3, 3)));
    EXPECT_FALSE(p.SetExtents(2, ON_Interval(0, 1)));
    EXPECT_FALSE(p.SetDomain(0, 1, 1));
    EXPECT_EQ(p.Extents(1), ON_Interval(0, 8));
}

TEST(KonPlaneSurface, EqualsItsNurbsFormAndItsCornerBox)
{
    ON_PlaneSurface p = tilted();
    ON_NurbsSurface ns;
    ASSERT_EQ(p.GetNurbForm(ns), 1);
    std::mt19937 rng(6921);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int i = 0; i < 100; i++) {
        double u = p.Domain(0).ParameterAt(f(rng)), v = p.Domain(1).ParameterAt(f(rng));
        EXPECT_LE(kontest::rel_err(ns.PointAt(u, v), p.PointAt(u, v)), 1e-14);
    }
    ON_BoundingBox b = p.BoundingBox();
    ON_BoundingBox want;
    // The two low bits of i pick the corner: 0 is (-2, 1), 1 is (5, 1), 2 is (-2, 4), 3 is (5, 4).
    // The first corner starts the box and the others grow it.
    for (int i = 0; i < 4; i++)
        want.Set(p.m_plane.PointAt(i & 1 ? 5 : -2, i & 2 ? 4 : 1), i > 0);
    EXPECT_EQ(b.m_min, want.m_min);
    EXPECT_EQ(b.m_max, want.m_max);
}

TEST(KonPlaneSurface, TrimCutsTheExtentsAndRefusesOutside)
{
    ON_PlaneSurface p = tilted();
    ON_3dPoint at = p.PointAt(-50, 30);
    ASSERT_TRUE(p.Trim(0, ON_Interval(-60, 0)));
    EXPECT_EQ(p.Domain(0), ON_Interval(-60, 0));
    EXPECT_LE(p.PointAt(-50, 30).DistanceTo(at), 1e-13);
    // The domain is now -60..0, so -70 lies outside although the untrimmed domain contained it.
    EXPECT_FALSE(p.Trim(0, ON_Interval(-70, 0)));
    EXPECT_FALSE(p.Trim(1, ON_Interval(10, 10)));
    EXPECT_FALSE(p.Trim(1, ON_Interval(10, -10)));
    EXPECT_EQ(p.Domain(1), ON_Interval(-100, 100));
}

TEST(KonPlaneSurface, TransformsScaleTheExtentsAndShearsAreRefused)
{
    ON_PlaneSurface p = tilted();
    ON_3dPoint a = p.PointAt(30, -70);
    ON_Xform s(2.0);
    s.m_xform[0][3] = 1.0;
    ASSERT_TRUE(p.Transform(s));
    a.Transform(s);
    EXPECT_LE(p.PointAt(30, -70).DistanceTo(a), 1e-13);
    // Only one entry is set, so the shear relies on a default ON_Xform being the identity.
    ON_Xform shear;
    shear.m_xform[0][1] = 0.5;
    ON_PlaneSurface before = p;
    EXPECT_FALSE(p.Transform(shear));
    EXPECT_EQ(p.Extents(0), before.Extents(0));
}

TEST(KonPlaneSurface, IsPlanarGivesTheNaturalNormal)
{
    ON_PlaneSurface p = tilted();
    ON_Plane pl;
    ASSERT_TRUE(p.IsPlanar(&pl));
    EXPECT_LE((pl.zaxis - p.m_plane.zaxis).Length(), 1e-15);
    // Extents running backwards in u turn the natural normal over.
    p.SetExtents(0, ON_Interval(5, -2));
    ASSERT_TRUE(p.IsPlanar(&pl));
    // The sum vanishes only if the normal is the exact opposite of the plane's z axis.
    EXPECT_LE((pl.zaxis + p.m_plane.zaxis).Length(), 1e-15);
    ON_3dPoint q;
    ON_3dVector n;
    ASSERT_TRUE(p.EvNormal(0, 0, q, n));
    EXPECT_LE((n + p.m_plane.zaxis).Length(), 1e-15);
}

TEST(KonPlaneSurface, IsoCurvesRunAlongTheDomain)
{
    ON_PlaneSurface p = tilted();
    for (int dir = 0; dir < 2; dir++) {
        // The caller owns the returned curve and deletes it below.
        ON_Curve *iso = p.IsoCurve(dir, 25.0);
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->Domain(), p.Domain(dir));
        for (double t : { -100.0, -3.0, 60.0, 100.0 }) {
            ON_3dPoint want = dir == 0 ? p.PointAt(t, 25.0) : p.PointAt(25.0, t);
            EXPECT_LE(iso->PointAt(t).DistanceTo(want), 1e-13);
        }
        delete iso;
    }
    // 101 lies outside the domain -100..100, so there is no curve and nothing to delete.
    EXPECT_EQ(p.IsoCurve(0, 101.0), nullptr);
    EXPECT_FALSE(p.IsClosed(0));
    EXPECT_FALSE(p.IsSingular(1));
    double w = 0, h = 0;
    ASSERT_TRUE(p.GetSurfaceSize(&w, &h));
    // Sizes are measured along the extents, 5 - (-2) = 7 and 4 - 1 = 3, not along the 200 units of
    // domain.
    EXPECT_NEAR(w, 7.0, 1e-12);
    EXPECT_NEAR(h, 3.0, 1e-12);
}
