// The NURBS layer's value types: points and vectors, intervals, boxes,
// lines, planes and transformations, checked against closed forms and
// hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_interval.h"
#include "nurbs/kon_line.h"
#include "nurbs/kon_plane.h"
#include "nurbs/kon_polyline.h"
#include "nurbs/kon_xform.h"

using namespace kon;

namespace {

void expect_near3(const ON_3dPoint &a, const ON_3dPoint &b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Checks that the stored axes, origin and equation fit together. The cross product of x and y has
// to give z itself, which a left-handed frame fails with -z.
void expect_orthonormal_right_handed(const ON_Plane &p)
{
    EXPECT_TRUE(p.IsValid());
    EXPECT_NEAR(p.xaxis.Length(), 1.0, 1e-15);
    EXPECT_NEAR(p.yaxis.Length(), 1.0, 1e-15);
    EXPECT_NEAR(p.xaxis * p.yaxis, 0.0, 1e-15);
    ON_3dVector z = ON_CrossProduct(p.xaxis, p.yaxis);
    EXPECT_NEAR((z - p.zaxis).Length(), 0.0, 1e-15);
    // The last coefficient makes the equation vanish at the origin: with z axis (0, 0, 1) and
    // origin (1, 2, 3) it is -3.
    EXPECT_NEAR(p.plane_equation[3], -(p.zaxis * ON_3dVector(p.origin)), 1e-12);
}

} // namespace

TEST(KonConstants, UnsetAndZeroToleranceHoldTheirExactValues)
{
    EXPECT_EQ(ON_UNSET_VALUE, -1.23432101234321e+308);
    EXPECT_EQ(ON_ZERO_TOLERANCE, std::ldexp(1.0, -32));
    // The unset value is an ordinary finite double, so a plain finiteness test would accept it;
    // ON_IsValid has to reject it by value.
    EXPECT_FALSE(ON_IsValid(ON_UNSET_VALUE));
    EXPECT_FALSE(ON_IsValid(std::nan("")));
    EXPECT_FALSE(ON_IsValid(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(ON_IsValid(-1e308));
    ON::Begin();
    // Called twice because a repeated start has to be harmless.
    ON::Begin();
    EXPECT_TRUE(ON::IsBegun());
}

TEST(KonVector, UnitizeZeroAndNonFiniteAnswerFalseWithoutNaN)
{
    ON_3dVector z(0, 0, 0);
    EXPECT_FALSE(z.Unitize());
    // A failed Unitize leaves the vector as it was.
    EXPECT_EQ(z, ON_3dVector(0, 0, 0));
    ON_3dVector n(std::nan(""), 1, 0);
    EXPECT_FALSE(n.Unitize());
    ON_3dVector inf(std::numeric_limits<double>::infinity(), 0, 0);
    EXPECT_FALSE(inf.Unitize());
    // Huge and tiny components unitize without overflow or underflow.
    for (double s : { 1e300, 1e-300, 3.0 }) {
        // Squaring 3e300 overflows to infinity and squaring 3e-300 underflows to zero, so a plain
        // root of the sum of squares would fail at both scales. The direction is 3-4-5 each time,
        // hence 0.6 and 0.8.
        ON_3dVector v(3 * s, 4 * s, 0);
        ASSERT_TRUE(v.Unitize()) << s;
        EXPECT_NEAR(v.x, 0.6, 1e-15);
        EXPECT_NEAR(v.y, 0.8, 1e-15);
    }
    EXPECT_EQ(ON_3dVector::UnsetVector.x, ON_UNSET_VALUE);
    EXPECT_EQ(ON_3dPoint::UnsetPoint.z, ON_UNSET_VALUE);
}

TEST(KonVector, CrossDotAndDistance)
{
    ON_3dVector a(1, 2, 3), b(-4, 5, 0.5);
    ON_3dVector c = ON_CrossProduct(a, b);
    EXPECT_DOUBLE_EQ(c * a, 0.0);
    EXPECT_DOUBLE_EQ(c * b, 0.0);
    // By components this is (-14, -12.5, 13). Its product with a is -14 - 25 + 39 = 0.
    EXPECT_EQ(c, ON_3dVector(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4));
    EXPECT_DOUBLE_EQ(ON_DotProduct(a, b), -4 + 10 + 1.5);
    EXPECT_DOUBLE_EQ(ON_3dPoint(1, 1, 1).DistanceTo(ON_3dPoint(4, 5, 1)), 5.0);
    // The difference is 2e300, whose square is beyond the range of a double, so the distance can't
    // be formed by squaring it directly.
    EXPECT_DOUBLE_EQ(ON_3dPoint(1e300, 0, 0).DistanceTo(ON_3dPoint(-1e300, 0, 0)), 2e300);
    ON_3dPoint h(ON_4dPoint(2, 4, 6, 2));
    EXPECT_EQ(h, ON_3dPoint(1, 2, 3));
    // A weight of zero has no finite point; the conversion gives the unset point instead of
    // dividing.
    EXPECT_EQ(ON_3dPoint(ON_4dPoint(1, 1, 1, 0)), ON_3dPoint::UnsetPoint);
}

TEST(KonInterval, EndsKeepTheirOrderAndTestsRejectUnset)
{
    ON_Interval d(5.0, 1.0);
    EXPECT_EQ(d[0], 5.0);
    EXPECT_EQ(d.Min(), 1.0);
    EXPECT_EQ(d.Max(), 5.0);
    EXPECT_EQ(d.Mid(), 3.0);
    // The length is signed, second end minus first, so a decreasing interval has a negative one.
    EXPECT_EQ(d.Length(), -4.0);
    EXPECT_TRUE(d.IsDecreasing());
    // 5 + 0.25 * (1 - 5) = 4; the next check is the inverse of this map.
    EXPECT_EQ(d.ParameterAt(0.25), 4.0); // from the stored ends
    EXPECT_EQ(d.NormalizedParameterAt(4.0), 0.25);
    struct Case {
        double t;
        bool strict, want;
    } cases[] = { { 1.0, false, true },
                  { 1.0, true, false },
                  { 3.0, true, true },
                  { 5.0, false, true },
                  { 5.0, true, false },
                  { 0.999, false, false },
                  { std::nan(""), false, false },
                  { ON_UNSET_VALUE, false, false } };
    // The decreasing interval is tested as the range 1 to 5. The strict form leaves out both ends,
    // and NaN and the unset value are never inside.
    for (const Case &c : cases)
        EXPECT_EQ(d.Includes(c.t, c.strict), c.want) << c.t << " " << c.strict;
    ON_Interval unset;
    EXPECT_FALSE(unset.IsValid());
    EXPECT_FALSE(unset.Includes(0.0));
    // The two unset ends don't count as an interval of some length; the answer is zero.
    EXPECT_EQ(unset.Length(), 0.0);
    EXPECT_EQ(unset.ParameterAt(0.5), ON_UNSET_VALUE);
    // One bad end spoils the interval, even for a test at its good end.
    ON_Interval half(0.0, std::nan(""));
    EXPECT_FALSE(half.Includes(0.0));
}

TEST(KonInterval, IntersectionAndUnionTakeIncreasingForms)
{
    // The interval counts as 0 to 4, so its overlap with 2 to 6 is 2 to 4, stored increasing.
    ON_Interval a(4.0, 0.0);
    ASSERT_TRUE(a.Intersection(ON_Interval(2.0, 6.0)));
    EXPECT_EQ(a, ON_Interval(2.0, 4.0));
    ON_Interval b(0.0, 1.0);
    EXPECT_FALSE(b.Intersection(ON_Interval(2.0, 3.0)));
    // An empty intersection also overwrites b with an invalid interval, so the old ends can't be
    // used after the false.
    EXPECT_FALSE(b.IsValid());
    // An unset interval acts as the empty set: the union is the other interval, put in increasing
    // order.
    ON_Interval c;
    ASSERT_TRUE(c.Union(ON_Interval(3.0, 1.0)));
    EXPECT_EQ(c, ON_Interval(1.0, 3.0));
}

TEST(KonBoundingBox, GrowsSetsAndTransforms)
{
    ON_BoundingBox b;
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(b.Set(ON_3dPoint(1, 2, 3), true)); // invalid box: set, not grown
    EXPECT_EQ(b.m_min, ON_3dPoint(1, 2, 3));
    // Only x minimum and y maximum move, because the new point lies outside the box in just those
    // two directions.
    b.Set(ON_3dPoint(-1, 5, 3), true);
    EXPECT_EQ(b.m_min, ON_3dPoint(-1, 2, 3));
    EXPECT_EQ(b.m_max, ON_3dPoint(1, 5, 3));
    EXPECT_FALSE(b.Set(ON_3dPoint::UnsetPoint, true));
    // Rational points enter divided by their weights.
    const double hp[] = { 2, 2, 2, 2, 9, 0, 0, 3 };
    ON_BoundingBox r;
    ASSERT_TRUE(r.Set(3, true, 2, 4, hp, false));
    EXPECT_EQ(r.m_min, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(r.m_max, ON_3dPoint(3, 1, 1));
    const double zero_w[] = { 1, 1, 1, 0 };
    // The failed Set has to leave r alone, since the transformation below starts from the box set
    // before it.
    EXPECT_FALSE(r.Set(3, true, 1, 4, zero_w, false));
    ON_Xform rot;
    // A quarter turn about z takes (x, y) to (-y, x). The x range 1 to 3 becomes the y range, and
    // the y range 0 to 1 becomes x from -1 to 0.
    rot.Rotation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin);
    ASSERT_TRUE(r.Transform(rot));
    expect_near3(r.m_min, ON_3dPoint(-1, 1, 0), 1e-15);
    expect_near3(r.m_max, ON_3dPoint(0, 3, 1), 1e-15);
    double lo[3] = { -5, 0, 0 }, hi[3] = { -4, 0, 0 };
    // With the grow flag the given corners join the box: the lower x stays -5 because b starts at
    // -1, and the upper y rises from 0 to the 5 of b.
    ASSERT_TRUE(b.GetBBox(lo, hi, true));
    EXPECT_EQ(lo[0], -5);
    EXPECT_EQ(hi[1], 5);
}

TEST(KonLine, ClosestPointIsUnclampedAndDegenerateLinesFail)
{
    ON_Line l(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0));
    double t = 0;
    ASSERT_TRUE(l.ClosestPointTo(ON_3dPoint(5, 3, 0), &t));
    // The line runs from x = 0 to x = 2, so x = 5 is at 5 / 2 = 2.5, past its end.
    EXPECT_DOUBLE_EQ(t, 2.5);
    EXPECT_EQ(l.ClosestPointTo(ON_3dPoint(-1, 1, 1)), ON_3dPoint(-1, 0, 0));
    EXPECT_DOUBLE_EQ(l.DistanceTo(ON_3dPoint(1, 3, 4)), 5.0);
    ON_Line p(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1));
    // A marker value: a failed search must not write to t.
    t = 7;
    EXPECT_FALSE(p.ClosestPointTo(ON_3dPoint(0, 0, 0), &t));
    EXPECT_EQ(t, 7);
    EXPECT_FALSE(p.IsValid());
}

TEST(KonLine, IntersectLineLineGivesUnclampedParametersAndRejectsParallel)
{
    ON_Line a(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_Line b(ON_3dPoint(3, -1, 1), ON_3dPoint(3, 1, 1)); // skew, meets x = 3 above
    double s = 0, t = 0;
    // The lines pass each other at a distance of 1 in z. With tolerance 0 and the last flag false
    // they still count, and the parameters are those of the closest points: 3 lengths along a and
    // halfway along b.
    ASSERT_TRUE(ON_IntersectLineLine(a, b, &s, &t, 0.0, false));
    EXPECT_NEAR(s, 3.0, 1e-15);
    EXPECT_NEAR(t, 0.5, 1e-15);
    ON_Line c(ON_3dPoint(0, 1, 0), ON_3dPoint(5, 1, 0));
    EXPECT_FALSE(ON_IntersectLineLine(a, c, &s, &t, 0.0, false));
    // Opposite directions are as parallel as equal ones, so a test on the sign of the dot product
    // alone would miss this case.
    ON_Line anti(ON_3dPoint(0, 1, 0), ON_3dPoint(-5, 1, 0));
    EXPECT_FALSE(ON_IntersectLineLine(a, anti, &s, &t, 0.0, true));
    ON_Line pt(ON_3dPoint(0, 1, 0), ON_3dPoint(0, 1, 0));
    EXPECT_FALSE(ON_IntersectLineLine(a, pt, &s, &t, 0.0, false));
}

TEST(KonPlane, DefaultIsWorldXYAndNormalFormFollowsTheFixedRule)
{
    ON_Plane w;
    EXPECT_EQ(w.origin, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(w.xaxis, ON_3dVector::XAxis);
    EXPECT_EQ(w.zaxis, ON_3dVector::ZAxis);
    EXPECT_TRUE(w.IsValid());
    // The normal alone leaves the x axis free to turn, so the table pins which one is chosen.
    // Normals of length 2 and 3 check that the z axis is made a unit vector.
    struct Case {
        ON_3dVector n, x;
    } cases[] = { { ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0) },
                  { ON_3dVector(0, 0, -2), ON_3dVector(-1, 0, 0) },
                  { ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0) },
                  { ON_3dVector(0, 3, 0), ON_3dVector(0, 0, -1) } };
    for (const Case &c : cases) {
        ON_Plane p(ON_3dPoint(1, 2, 3), c.n);
        expect_orthonormal_right_handed(p);
        EXPECT_NEAR((p.xaxis - c.x).Length(), 0.0, 1e-15);
        EXPECT_NEAR((p.zaxis - c.n.UnitVector()).Length(), 0.0, 1e-15);
    }
    // No component is zero here, so the frame can't rely on a lucky axis-aligned normal.
    ON_3dVector odd(0.3, -0.7, 0.2);
    ON_Plane p(ON_3dPoint(1, 2, 3), odd);
    expect_orthonormal_right_handed(p);
    ON_Plane bad(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 0));
    EXPECT_FALSE(bad.IsValid());
}

TEST(KonPlane, FrameAndPointFormsAndTheirMaps)
{
    // The second vector isn't perpendicular to the first. Taking its x part away from (1, 3, 0)
    // leaves (0, 3, 0), which gives the y axis (0, 1, 0).
    ON_Plane p(ON_3dPoint(1, 1, 0), ON_3dVector(2, 0, 0), ON_3dVector(1, 3, 0));
    expect_orthonormal_right_handed(p);
    EXPECT_EQ(p.yaxis, ON_3dVector(0, 1, 0));
    // Three points: the first is the origin, the second sets x to (0, 0, 1), and the third gives y
    // as (0, 1, 0). Their cross product is (-1, 0, 0).
    ON_Plane q(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 5), ON_3dPoint(0, 1, 1));
    expect_orthonormal_right_handed(q);
    EXPECT_NEAR((q.zaxis - ON_3dVector(-1, 0, 0)).Length(), 0.0, 1e-15);
    ON_3dPoint x = p.PointAt(2.0, -3.0);
    EXPECT_EQ(x, ON_3dPoint(3, -2, 0));
    double s = 0, t = 0;
    // The point is 7 above the plane. It projects to the point computed above, so the same
    // parameters 2 and -3 come back.
    ASSERT_TRUE(p.ClosestPointTo(ON_3dPoint(3, -2, 7), &s, &t));
    EXPECT_DOUBLE_EQ(s, 2.0);
    EXPECT_DOUBLE_EQ(t, -3.0);
    EXPECT_DOUBLE_EQ(p.DistanceTo(ON_3dPoint(3, -2, 7)), 7.0);
    // The second vector is a multiple of the first, so nothing is left for a y axis and the plane
    // is invalid.
    ON_Plane par(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(-2, 0, 0));
    EXPECT_FALSE(par.IsValid());
    EXPECT_FALSE(par.ClosestPointTo(ON_3dPoint(0, 0, 0), &s, &t));
}

TEST(KonXform, RowMajorTranslationRotationAndIdentityTolerance)
{
    const double m16[16] = { 1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 };
    ON_Xform t(m16);
    EXPECT_EQ(t[0][3], 10.0);
    EXPECT_EQ(t * ON_3dPoint(1, 2, 3), ON_3dPoint(11, 22, 33));
    // The translation applies to points but not to vectors, which have no position.
    EXPECT_EQ(t * ON_3dVector(1, 2, 3), ON_3dVector(1, 2, 3));
    EXPECT_FALSE(t.IsIdentity(0.0));
    ON_Xform id;
    EXPECT_TRUE(id.IsIdentity(0.0));
    id[1][2] = 1e-9;
    EXPECT_FALSE(id.IsIdentity(0.0));
    EXPECT_TRUE(id.IsIdentity(1e-8));
    ON_Xform r;
    // The axis has length 2 and must not scale the result. About (1, 0, 0) the point (2, 0, 5) has
    // offset (1, 0, 5), which turns to (0, 1, 5) and gives (1, 1, 5).
    r.Rotation(ON_PI / 2, ON_3dVector(0, 0, 2), ON_3dPoint(1, 0, 0));
    expect_near3(r * ON_3dPoint(2, 0, 5), ON_3dPoint(1, 1, 5), 1e-15);
    ON_Xform inv = r;
    ASSERT_TRUE(inv.Invert());
    EXPECT_TRUE((inv * r).IsIdentity(1e-15));
    EXPECT_NEAR(r.Determinant(), 1.0, 1e-15);
    ON_Xform sing(0.0);
    EXPECT_FALSE(sing.Invert());
    ON_Xform proj;
    // The bottom row now yields x as the weight, so a point with x = 0 has weight 0 and no finite
    // image.
    proj[3][0] = 1.0;
    proj[3][3] = 0.0;
    EXPECT_EQ(proj * ON_3dPoint(0, 1, 1), ON_3dPoint::UnsetPoint);
}

TEST(KonPolyline, RationalLengthDividesByWeights)
{
    // (0,0,0), (3,4,0) and (3,4,12) with weights 1, 2, 4, stored homogeneous.
    const double pts[] = { 0, 0, 0, 1, 6, 8, 0, 2, 12, 16, 48, 4 };
    double len = 0;
    ASSERT_TRUE(ON_GetPolylineLength(3, true, 3, 4, pts, &len));
    EXPECT_DOUBLE_EQ(len, 5.0 + 12.0);
    // Starting at the second point with dimension 2 and no weights, this reads (6, 8) and (12, 16)
    // as they stand, a length of 10. The stride skips the other two values.
    ASSERT_TRUE(ON_GetPolylineLength(2, false, 2, 4, pts + 4, &len));
    EXPECT_DOUBLE_EQ(len, std::hypot(12 - 6, 16 - 8));
    const double zero_w[] = { 0, 0, 0, 1, 1, 1, 1, 0 };
    EXPECT_FALSE(ON_GetPolylineLength(3, true, 2, 4, zero_w, &len));
    EXPECT_FALSE(ON_GetPolylineLength(3, true, 2, 3, pts, &len)); // stride too short
    // No points at all is a failure, not a length of zero.
    EXPECT_FALSE(ON_GetPolylineLength(3, false, 0, 3, pts, &len));

    ON_3dPointArray a;
    a.Append(ON_3dPoint(0, 0, 0));
    a.Append(ON_3dPoint(1, 0, 0));
    a.Append(ON_3dPoint(1, 2, 0));
    ON_Polyline pl(a);
    EXPECT_EQ(pl.SegmentCount(), 2);
    EXPECT_DOUBLE_EQ(pl.Length(), 3.0);
    // The integer part picks the segment and the fraction the place on it: 1.5 is halfway from (1,
    // 0, 0) to (1, 2, 0).
    EXPECT_EQ(pl.PointAt(1.5), ON_3dPoint(1, 1, 0));
    EXPECT_FALSE(pl.IsClosed());
}

TEST(KonSimpleArray, GrowsKeepsSelfAppendAndRemoves)
{
    ON_SimpleArray<double> a;
    for (int i = 0; i < 100; i++)
        ASSERT_TRUE(a.Append(i));
    a.Append(a[0]); // an element of the array itself, across a growth
    EXPECT_EQ(a.Count(), 101);
    EXPECT_EQ(a[100], 0.0);
    // Removal closes the gap, so the array becomes 1 to 99 followed by the appended 0, which is
    // 100 elements.
    EXPECT_TRUE(a.Remove(0));
    EXPECT_EQ(a[0], 1.0);
    EXPECT_FALSE(a.Remove(500));
    EXPECT_EQ(a.At(-1), nullptr);
    ON_SimpleArray<double> b = a;
    EXPECT_EQ(b.Count(), 100);
    EXPECT_TRUE(b.Insert(0, -1.0));
    EXPECT_EQ(b[0], -1.0);
    EXPECT_EQ(b[1], 1.0);
    // Before this b is -1, 1 to 99, 0; reversed, it starts with that final 0.
    b.Reverse();
    EXPECT_EQ(*b.First(), 0.0);
    // The element added by AppendNew starts at zero, not with leftover memory.
    EXPECT_EQ(b.AppendNew(), 0.0);
}
