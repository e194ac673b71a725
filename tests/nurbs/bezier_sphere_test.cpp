// ON_BezierSurface against de Casteljau's construction (also at orders in
// the hundreds) and its NURBS form; ON_Sphere's NURBS form point for point,
// on the sphere, with outward normals and its poles; ON_Torus's points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "nurbs/kon_bezier_surface.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_sphere.h"
#include "nurbs/kon_torus.h"
#include "nurbs/kon_xform.h"
#include "surface_test_support.h"

using namespace kon;

namespace {

// de Casteljau in long double on the homogeneous points, rows then column.
ON_3dPoint de_casteljau(const ON_BezierSurface &b, double s, double t)
{
    // CVSize counts the stored doubles per control point, so rational patches carry their weight
    // through every blend as one more coordinate.
    int n0 = b.Order(0), n1 = b.Order(1), cd = b.CVSize();
    std::vector<long double> col((size_t)n0 * cd);
    std::vector<long double> row((size_t)n1 * cd);
    for (int i = 0; i < n0; i++) {
        for (int j = 0; j < n1; j++)
            for (int c = 0; c < cd; c++)
                row[(size_t)j * cd + c] = b.CV(i, j)[c];
        // Each pass blends neighbours and leaves one point fewer. Working in place is sound
        // because j ascends: entry j reads j + 1 before this pass overwrites it. At order 3, the
        // first pass writes entries 0 and 1, the second entry 0 alone.
        for (int r = n1 - 1; r > 0; r--)
            for (int j = 0; j < r; j++)
                for (int c = 0; c < cd; c++)
                    row[(size_t)j * cd + c] =
                        (1 - (long double)t) * row[(size_t)j * cd + c] + t * row[(size_t)(j + 1) * cd + c];
        for (int c = 0; c < cd; c++)
            col[(size_t)i * cd + c] = row[c];
    }
    // col now holds one point per row i, already evaluated at t, so the same scheme in s leaves
    // the surface point in entry 0.
    for (int r = n0 - 1; r > 0; r--)
        for (int i = 0; i < r; i++)
            for (int c = 0; c < cd; c++)
                col[(size_t)i * cd + c] =
                    (1 - (long double)s) * col[(size_t)i * cd + c] + s * col[(size_t)(i + 1) * cd + c];
    // The weight is divided out only here, after all blending. Dividing earlier would blend
    // Euclidean points and give a different surface.
    long double w = b.IsRational() ? col[3] : 1.0L;
    return ON_3dPoint((double)(col[0] / w), (double)(col[1] / w), (double)(col[2] / w));
}

// Fills a patch from the caller's generator, so adding or reordering calls changes every patch and
// parameter drawn later in that test. Weights stay within 0.5 to 2, which keeps the blended
// denominator positive.
ON_BezierSurface random_bezier(std::mt19937 &rng, int o0, int o1, bool rational)
{
    std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0);
    ON_BezierSurface b(3, rational, o0, o1);
    for (int i = 0; i < o0; i++)
        for (int j = 0; j < o1; j++) {
            double w = rational ? weight(rng) : 1.0;
            // Coordinates are premultiplied by w because the point is homogeneous; de_casteljau
            // divides w out again.
            b.SetCV(i, j, ON_4dPoint(w * coord(rng), w * coord(rng), w * coord(rng), w));
        }
    return b;
}

} // namespace

TEST(KonBezierSurface, MatchesDeCasteljauAndItsNurbsForm)
{
    std::mt19937 rng(6951);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    // The orders 200 and 300 expose evaluation that overflows or loses digits at high degree; each
    // is paired with a small order in the other direction.
    struct {
        int o0, o1;
        bool rat;
    } forms[] = { { 2, 2, false }, { 4, 3, true }, { 6, 5, false }, { 200, 3, false },
                  { 3, 300, true } };
    for (auto &fm : forms) {
        ON_BezierSurface b = random_bezier(rng, fm.o0, fm.o1, fm.rat);
        ASSERT_TRUE(b.IsValid());
        ON_NurbsSurface ns;
        ASSERT_TRUE(b.GetNurbForm(ns));
        EXPECT_EQ(ns.Domain(0), ON_Interval(0, 1));
        // A Bezier patch is a single span, so its NURBS form has as many control points per
        // direction as the order.
        EXPECT_EQ(ns.CVCount(1), fm.o1);
        for (int i = 0; i < 10; i++) {
            double s = f(rng), t = f(rng);
            ON_3dPoint want = de_casteljau(b, s, t);
            EXPECT_LE(kontest::rel_err(b.PointAt(s, t), want), 1e-12) << fm.o0 << "x" << fm.o1;
            EXPECT_LE(kontest::rel_err(ns.PointAt(s, t), want), 1e-12) << fm.o0 << "x" << fm.o1;
        }
        ON_BoundingBox box = b.BoundingBox();
        EXPECT_TRUE(box.IsPointIn(b.PointAt(0.3, 0.9)));
    }
}

TEST(KonBezierSurface, LoweredOrdersKeepTheirPointsAndRaisedOnesFail)
{
    std::mt19937 rng(6952);
    ON_BezierSurface b = random_bezier(rng, 5, 4, false);
    const double kept = b.CV(1, 2)[0];
    // The order is lowered in place without moving any points, so CV(1, 2) must still find the
    // same double. Row 3 now lies outside the valid rows 0 to 2 and must give null.
    b.m_order[0] = 3;
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.CV(1, 2)[0], kept);
    EXPECT_EQ(b.CV(3, 0), nullptr);
    // The reference reads its sizes through Order, so it too evaluates just the first three rows.
    EXPECT_LE(kontest::rel_err(b.PointAt(0.4, 0.6), de_casteljau(b, 0.4, 0.6)), 1e-12);
    ON_NurbsSurface ns;
    ASSERT_TRUE(b.GetNurbForm(ns));
    EXPECT_EQ(ns.Order(0), 3);
    // Orders beyond the stored points read nothing.
    b.m_order[1] = 9;
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.CV(0, 0), nullptr);
    EXPECT_FALSE(b.PointAt(0.5, 0.5).IsValid());
    EXPECT_FALSE(b.GetNurbForm(ns));
    // Order 1 would be degree 0, below the smallest order accepted; the patch constructed with
    // order 1 below is refused likewise.
    b.m_order[1] = 1;
    EXPECT_FALSE(b.IsValid());
    EXPECT_FALSE(b.GetNurbForm(ns));
    ON_BezierSurface bad(3, false, 1, 4);
    EXPECT_FALSE(bad.IsValid());
    EXPECT_FALSE(ON_BezierSurface().SetCV(0, 0, ON_3dPoint(1, 1, 1)));
}

TEST(KonBezierSurface, TransformsAndCopies)
{
    std::mt19937 rng(6953);
    ON_BezierSurface b = random_bezier(rng, 3, 4, true);
    ON_BezierSurface c(b);
    c.CV(0, 0)[0] += 1.0;
    EXPECT_NE(c.CV(0, 0)[0], b.CV(0, 0)[0]);
    ON_Xform x;
    // The axis passes through (1, 1, 1), so the motion includes a translation. On a rational patch
    // that tests whether the offset is scaled by each weight.
    x.Rotation(0.3, ON_3dVector(0, 0, 1), ON_3dPoint(1, 1, 1));
    ON_3dPoint p = b.PointAt(0.25, 0.75);
    ASSERT_TRUE(b.Transform(x));
    p.Transform(x);
    EXPECT_LE(kontest::rel_err(b.PointAt(0.25, 0.75), p), 1e-13);
}

TEST(KonSphere, NurbsFormIsIndexedAsConvertersReadIt)
{
    ON_Sphere unit(ON_3dPoint(0, 0, 0), 1.0);
    ON_NurbsSurface ns;
    ASSERT_EQ(unit.GetNurbForm(ns), 2);
    ASSERT_EQ(ns.CVCount(0), 9);
    ASSERT_EQ(ns.CVCount(1), 5);
    EXPECT_EQ(ns.Order(0), 3);
    EXPECT_EQ(ns.Order(1), 3);
    const double h = ON_PI / 2;
    // Knot counts are control points + order - 2: 9 + 3 - 2 = 10 and 5 + 3 - 2 = 6. Each interior
    // knot is double, so every quarter turn is its own quadratic arc.
    const double uk[] = { 0, 0, h, h, 2 * h, 2 * h, 3 * h, 3 * h, 4 * h, 4 * h };
    const double vk[] = { -h, -h, 0, 0, h, h };
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(ns.Knot(0, i), uk[i]) << i;
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(ns.Knot(1, j), vk[j]) << j;
    const double r = std::sqrt(0.5);
    // Row i about z from +x, column j from the south pole to the north.
    const double ring[9][2] = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 },
                                { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 } };
    const double merid[5][2] = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 5; j++) {
            // A weight is the product of its two arcs' weights, where odd indices are arc corners.
            // The doubly odd case is a literal 0.5 because r * r rounds slightly above it and the
            // comparison is exact.
            double w = (i % 2 && j % 2) ? 0.5 : ((i % 2 || j % 2) ? r : 1.0);
            EXPECT_EQ(ns.Weight(i, j), w) << i << " " << j;
            ON_3dPoint p;
            ASSERT_TRUE(ns.GetCV(i, j, p));
            // The meridian's first coordinate scales the ring and its second gives z. For i = 1, j
            // = 1 this is (1, 1, -1); at j = 0 the scale is 0, so all nine points meet at the
            // south pole.
            ON_3dPoint want(merid[j][0] * ring[i][0], merid[j][0] * ring[i][1], merid[j][1]);
            EXPECT_LE(p.DistanceTo(want), 1e-15) << i << " " << j;
        }
}

TEST(KonSphere, NurbsFormLiesOnTheSphereWithOutwardNormals)
{
    ON_Sphere s(ON_3dPoint(1, -2, 3), 2.5);
    ON_NurbsSurface ns;
    ASSERT_EQ(s.GetNurbForm(ns), 2);
    std::mt19937 rng(6954);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int i = 0; i < 1000; i++) {
        double u = ns.Domain(0).ParameterAt(f(rng)), v = ns.Domain(1).ParameterAt(f(rng));
        ON_3dPoint p;
        ON_3dVector n;
        ASSERT_TRUE(ns.EvNormal(u, v, p, n));
        EXPECT_LE(std::fabs(p.DistanceTo(s.Center()) - 2.5) / 2.5, 1e-12);
        // The outward unit normal of a sphere is the offset from its centre over the radius, so a
        // flipped normal would miss by length 2.
        EXPECT_LE((n - (p - s.Center()) / 2.5).Length(), 1e-12);
    }
    // Poles, seams and the size the mesher scales by.
    ON_Interval u = ns.Domain(0), v = ns.Domain(1);
    // Sides run south, east, north, west: the two v ends collapse to poles, while the u ends are
    // full meridians that coincide.
    EXPECT_TRUE(ns.IsSingular(0));
    EXPECT_FALSE(ns.IsSingular(1));
    EXPECT_TRUE(ns.IsSingular(2));
    EXPECT_FALSE(ns.IsSingular(3));
    EXPECT_TRUE(ns.IsClosed(0));
    EXPECT_FALSE(ns.IsClosed(1));
    ON_3dPoint p;
    ON_3dVector n;
    // Su vanishes at a pole, so the plain cross product of the derivatives is zero and the normal
    // has to come from a limit.
    ASSERT_TRUE(ns.EvNormal(u.Mid(), v[0], p, n));
    EXPECT_LE((n - ON_3dVector(0, 0, -1)).Length(), 1e-12);
    ASSERT_TRUE(ns.EvNormal(u[1], v[1], p, n, 1));
    EXPECT_LE((n - ON_3dVector(0, 0, 1)).Length(), 1e-12);
    double w = 0, h = 0;
    ASSERT_TRUE(ns.GetSurfaceSize(&w, &h));
    // The width is the equator, 2 * pi * 2.5, and the height half a meridian circle, pi * 2.5.
    EXPECT_LE(std::fabs(w - 2 * ON_PI * 2.5) / w, 1e-9);
    EXPECT_LE(std::fabs(h - ON_PI * 2.5) / h, 1e-9);
    // The frame at a point: x along Su, z out.
    ON_Plane fr;
    ASSERT_TRUE(ns.FrameAt(u.ParameterAt(0.1), 0.3, fr));
    EXPECT_LE((fr.zaxis - (fr.origin - s.Center()) / 2.5).Length(), 1e-12);
    // At a pole the x axis is the u direction just beside it.
    ASSERT_TRUE(ns.FrameAt(u[0], v[0], fr));
    EXPECT_LE((fr.zaxis - ON_3dVector(0, 0, -1)).Length(), 1e-12);
    // At u[0] the ring leaves +x towards +y. Half way round it leaves -x towards -y, hence the
    // opposite x axis checked at the north pole below.
    EXPECT_LE((fr.xaxis - ON_3dVector(0, 1, 0)).Length(), 1e-12);
    ASSERT_TRUE(ns.FrameAt(u.Mid(), v[1], fr));
    EXPECT_LE((fr.zaxis - ON_3dVector(0, 0, 1)).Length(), 1e-12);
    EXPECT_LE((fr.xaxis - ON_3dVector(0, -1, 0)).Length(), 1e-12);
    EXPECT_FALSE(ON_Sphere(ON_3dPoint(0, 0, 0), 0.0).GetNurbForm(ns));
    EXPECT_LE(s.PointAt(0.4, -0.2).DistanceTo(s.Center() + s.NormalAt(0.4, -0.2) * 2.5), 1e-15);
    ON_BoundingBox b = s.BoundingBox();
    EXPECT_LE(b.m_max.DistanceTo(ON_3dPoint(3.5, 0.5, 5.5)), 1e-15);
}

TEST(KonTorus, PointsAndNormals)
{
    ON_Plane pl(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 1));
    ON_Torus t(pl, 4.0, 1.5);
    ASSERT_TRUE(t.IsValid());
    for (double a : { 0.0, 1.0, 4.0 })
        for (double b : { 0.0, 2.0, -1.0 }) {
            ON_3dPoint p = t.PointAt(a, b);
            ON_3dVector d = p - pl.origin;
            // Splits the offset into height z along the axis and distance rho from it, which works
            // for this tilted plane without using the torus's own angles.
            double z = d * pl.zaxis;
            double rho = (d - pl.zaxis * z).Length();
            EXPECT_NEAR(std::hypot(rho - 4.0, z), 1.5, 1e-14);
            ON_3dVector n = t.NormalAt(a, b);
            EXPECT_NEAR(n.Length(), 1.0, 1e-15);
            // Stepping back 1.5 along the normal must land on the tube's centre circle, found by
            // rescaling the in-plane offset from length rho to 4. Since rho is at least 2.5, the
            // division is well defined.
            EXPECT_LE((p - n * 1.5).DistanceTo(pl.origin + (d - pl.zaxis * z) * (4.0 / rho)),
                      1e-13);
        }
    // The minor radius must be positive and smaller than the major one.
    EXPECT_FALSE(ON_Torus(pl, 1.0, 2.0).IsValid());
    EXPECT_FALSE(ON_Torus(pl, 1.0, 0.0).IsValid());
}
