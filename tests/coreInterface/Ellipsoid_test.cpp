/*
 * Ellipsoid_test.cpp: the ellipsoid and sphere wrappers against the
 * closed forms of their setters and validity rules.
 */
#include <math.h>

#include <gtest/gtest.h>

#include "coreInterface/Ellipsoid.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

// Checks the ellipsoid and sphere wrappers by themselves, without a database: a shape is built or
// set, its vectors are read back and IsValid is asked. Some setters ignore bad input and keep the
// old shape, while others store unusable axes that IsValid then rejects; the tests pin down which
// does which.
void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v.components[0], x);
    EXPECT_DOUBLE_EQ(v.components[1], y);
    EXPECT_DOUBLE_EQ(v.components[2], z);
}

TEST(Ellipsoid, DefaultsAreTheUnitSphere)
{
    Ellipsoid e;
    Sphere s;
    ExpectVec(e.Center(), 0, 0, 0);
    ExpectVec(e.SemiPrincipalAxis(0), 1, 0, 0);
    ExpectVec(e.SemiPrincipalAxis(1), 0, 1, 0);
    ExpectVec(e.SemiPrincipalAxis(2), 0, 0, 1);
    // Axes are numbered 0 to 2; an index past them gives the zero vector.
    ExpectVec(e.SemiPrincipalAxis(3), 0, 0, 0);
    EXPECT_TRUE(e.IsValid());
    EXPECT_DOUBLE_EQ(s.Radius(), 1.0);
    ExpectVec(s.Center(), 0, 0, 0);
    EXPECT_TRUE(s.IsValid());
}

TEST(Ellipsoid, RevolutionAndFoci)
{
    Ellipsoid e(Vector3D(1, 2, 3), Vector3D(0, 0, 2), 1.0);
    ExpectVec(e.Center(), 1, 2, 3);
    ExpectVec(e.SemiPrincipalAxis(0), 0, 0, 2);
    ExpectVec(e.SemiPrincipalAxis(1), 0, -1, 0);
    ExpectVec(e.SemiPrincipalAxis(2), 1, 0, 0);
    EXPECT_TRUE(e.IsValid());
    e.Set(Vector3D(9, 9, 9), Vector3D(0, 0, 0), 1.0); // zero axis: nothing changes
    ExpectVec(e.Center(), 1, 2, 3);

    e.SetFocals(Vector3D(-3, 0, 0), Vector3D(3, 0, 0), 5);
    ExpectVec(e.Center(), 0, 0, 0);
    ExpectVec(e.SemiPrincipalAxis(0), 5, 0, 0);
    // The foci lie 3 from the centre and the long half axis is 5, so the others measure sqrt(25 -
    // 9) = 4.
    ExpectVec(e.SemiPrincipalAxis(1), 0, 0, -4);
    ExpectVec(e.SemiPrincipalAxis(2), 0, 4, 0);
    EXPECT_TRUE(e.IsValid());
    // Coinciding foci give no direction; the result is a sphere of radius 2 about them.
    e.SetFocals(Vector3D(1, 1, 1), Vector3D(1, 1, 1), 2);
    ExpectVec(e.Center(), 1, 1, 1);
    ExpectVec(e.SemiPrincipalAxis(1), 0, 2, 0);
    e.SetFocals(Vector3D(-3, 0, 0), Vector3D(3, 0, 0), 0); // nothing
    ExpectVec(e.Center(), 1, 1, 1);
    // Half axis 2 is shorter than the focal distance 3: the root of 4 - 9 is NaN, and it is
    // stored.
    e.SetFocals(Vector3D(-3, 0, 0), Vector3D(3, 0, 0), 2);
    EXPECT_TRUE(isnan(e.SemiPrincipalAxis(1).components[2]));
    EXPECT_FALSE(e.IsValid());
}

TEST(Ellipsoid, ValidityUsesPlainDotProducts)
{
    Ellipsoid e(Vector3D(), Vector3D(1, 0, 0), Vector3D(0.0005, 1, 0), Vector3D(0, 0, 1));
    EXPECT_TRUE(e.IsValid());
    // The first shape scaled by 100: the angle is the same, but the dot product grows from 0.0005
    // to 5.
    e.Set(Vector3D(), Vector3D(100, 0, 0), Vector3D(0.05, 100, 0), Vector3D(0, 0, 100));
    EXPECT_FALSE(e.IsValid()); // A.B = 5
    Ellipsoid z(Vector3D(), 0.0);
    ExpectVec(z.SemiPrincipalAxis(0), 0, 0, 0);
    EXPECT_FALSE(z.IsValid());
}

TEST(Sphere, RadiusRules)
{
    Sphere s(Vector3D(1, 0, 0), 3);
    s.SetRadius(0);
    EXPECT_DOUBLE_EQ(s.Radius(), 3);
    // The sign is dropped, so the radius becomes 2, whereas the 0 above was ignored.
    s.SetRadius(-2);
    ExpectVec(s.Center(), 1, 0, 0);
    EXPECT_TRUE(s.IsValid());
    EXPECT_DOUBLE_EQ(s.Radius(), 2);
    Sphere zero(Vector3D(5, 5, 5), 0);
    // With radius 0 the constructor doesn't take the centre either.
    ExpectVec(zero.Center(), 0, 0, 0);
    EXPECT_FALSE(zero.IsValid());
}

TEST(Sphere, UnrelatedToEllipsoid)
{
    Sphere s(Vector3D(), 4);
    Ellipsoid e;
    static_cast<Object &>(e) = s;
    EXPECT_DOUBLE_EQ(e.SemiPrincipalAxis(0).components[0], 1);
    Object *c = s.Clone();
    EXPECT_EQ(c->Type(), Sphere::ClassName());
    c->Destroy();
}

} // namespace
