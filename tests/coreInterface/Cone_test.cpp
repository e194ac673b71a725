/*
 * Cone_test.cpp: the cone wrapper's forms against their closed forms and
 * its validity steps on the cases at their bounds.
 */
#include <gtest/gtest.h>

#include "coreInterface/Cone.h"

using namespace KORVID;

namespace {

void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_NEAR(v.components[0], x, 1e-12);
    EXPECT_NEAR(v.components[1], y, 1e-12);
    EXPECT_NEAR(v.components[2], z, 1e-12);
}

TEST(Cone, DefaultAndCircularForms)
{
    Cone c;
    ExpectVec(c.SemiPrincipalAxis(0), 0, -1, 0);
    ExpectVec(c.SemiPrincipalAxis(1), -1, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(2), 0, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(3), 0, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(4), 0, 0, 0);
    EXPECT_TRUE(c.IsValid());
    c.SetSemiPrincipalAxis(4, Vector3D(9, 9, 9));
    ExpectVec(c.SemiPrincipalAxis(0), 0, -1, 0);

    Cone cyl(Vector3D(), Vector3D(0, 0, 10), 2.0);
    ExpectVec(cyl.SemiPrincipalAxis(0), 0, -2, 0);
    ExpectVec(cyl.SemiPrincipalAxis(2), 0, -2, 0);
    ExpectVec(cyl.SemiPrincipalAxis(1), -2, 0, 0);
    ExpectVec(cyl.SemiPrincipalAxis(3), -2, 0, 0);
    EXPECT_TRUE(cyl.IsValid());
    Cone x(Vector3D(), Vector3D(3, 0, 0), 1.0, 1.0);
    ExpectVec(x.SemiPrincipalAxis(0), 0, 0, -1);
    ExpectVec(x.SemiPrincipalAxis(1), 0, -1, 0);
    Cone flat(Vector3D(), Vector3D(0, 0, 1), 0.0, 0.0);
    EXPECT_FALSE(flat.IsValid());
}

TEST(Cone, RatiosAndValidityBounds)
{
    Vector3D v, h(0, 0, 1), a(1, 0, 0), b(0, 1, 0);
    Cone half(v, h, a, b, 0.5);
    ExpectVec(half.SemiPrincipalAxis(2), 0.5, 0, 0);
    EXPECT_TRUE(half.IsValid());
    Cone point(v, h, a, b, 0.0, 0.0);
    EXPECT_TRUE(point.IsValid());
    Cone reversed(v, h, a, b, -1.0);
    EXPECT_FALSE(reversed.IsValid());

    struct Case {
        Vector3D a, b, h;
        double ratio;
        bool valid;
    } cases[] = {
        { Vector3D(1, 0, 0), Vector3D(0.0005, 1, 0), Vector3D(0, 0, 1), 0.0, true },
        { Vector3D(1, 0, 0), Vector3D(0.002, 1, 0), Vector3D(0, 0, 1), 0.0, false },
        { Vector3D(100, 0, 0), Vector3D(0.05, 100, 0), Vector3D(0, 0, 1), 0.0, true },
        { Vector3D(100, 0, 0), Vector3D(0.05, 100, 0), Vector3D(0, 0, 1), 1.0, false }, // C.D = 5
        { Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 0, 0.0001), 1.0, false },
    };
    for (const Case &k : cases) {
        Cone c(v, k.h, k.a, k.b, k.ratio);
        EXPECT_EQ(c.IsValid(), k.valid);
    }
}

TEST(Cone, SettersStoreOnly)
{
    Cone c(Vector3D(), Vector3D(0, 0, 10), 2.0);
    c.SetHeight(Vector3D(1, 0, 10));
    ExpectVec(c.SemiPrincipalAxis(0), 0, -2, 0);
    ExpectVec(c.Height(), 1, 0, 10);
    EXPECT_TRUE(c.IsValid());
    Cone copy(c);
    c.SetBasePoint(Vector3D(5, 5, 5));
    ExpectVec(copy.BasePoint(), 0, 0, 0);
    Object *clone = c.Clone();
    EXPECT_EQ(clone->Type(), Cone::ClassName());
    clone->Destroy();
}

} // namespace
