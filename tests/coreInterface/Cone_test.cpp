/*
 * Cone_test.cpp: the cone wrapper's forms against their closed forms and
 * its validity steps on the cases at their bounds; cones stored, read back
 * and traced through a memory and a file database.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Combination.h"
#include "coreInterface/Cone.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"

using namespace KORVID;

namespace {

// The small tolerance leaves room for rounding in axes that a constructor computes from a height
// and radii.
void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_NEAR(v.components[0], x, 1e-12);
    EXPECT_NEAR(v.components[1], y, 1e-12);
    EXPECT_NEAR(v.components[2], z, 1e-12);
}

TEST(Cone, DefaultAndCircularForms)
{
    Cone c;
    // Axes 0 and 1 span the base and 2 and 3 the top. The default has a zero top, so it ends in a
    // point. Index 4 is past the last axis and reads as a zero vector.
    ExpectVec(c.SemiPrincipalAxis(0), 0, -1, 0);
    ExpectVec(c.SemiPrincipalAxis(1), -1, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(2), 0, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(3), 0, 0, 0);
    ExpectVec(c.SemiPrincipalAxis(4), 0, 0, 0);
    EXPECT_TRUE(c.IsValid());
    // Writing past the last axis is ignored; axis 0 is read again to show that the index does not
    // wrap round onto it.
    c.SetSemiPrincipalAxis(4, Vector3D(9, 9, 9));
    ExpectVec(c.SemiPrincipalAxis(0), 0, -1, 0);

    // A single radius applies to both ends. The axis directions are derived from the height: along
    // +z they come out as -y and -x.
    Cone cyl(Vector3D(), Vector3D(0, 0, 10), 2.0);
    ExpectVec(cyl.SemiPrincipalAxis(0), 0, -2, 0);
    ExpectVec(cyl.SemiPrincipalAxis(2), 0, -2, 0);
    ExpectVec(cyl.SemiPrincipalAxis(1), -2, 0, 0);
    ExpectVec(cyl.SemiPrincipalAxis(3), -2, 0, 0);
    EXPECT_TRUE(cyl.IsValid());
    // For a height along +x the derived axes are -z and -y, again perpendicular to the height and
    // to one another.
    Cone x(Vector3D(), Vector3D(3, 0, 0), 1.0, 1.0);
    ExpectVec(x.SemiPrincipalAxis(0), 0, 0, -1);
    ExpectVec(x.SemiPrincipalAxis(1), 0, -1, 0);
    // With both radii zero neither end has any area, so this is refused, unlike the cone below
    // that shrinks to a point at just one end.
    Cone flat(Vector3D(), Vector3D(0, 0, 1), 0.0, 0.0);
    EXPECT_FALSE(flat.IsValid());
}

TEST(Cone, RatiosAndValidityBounds)
{
    Vector3D v, h(0, 0, 1), a(1, 0, 0), b(0, 1, 0);
    Cone half(v, h, a, b, 0.5);
    // The ratio scales the base axes to give the top ones: 0.5 * (1, 0, 0).
    ExpectVec(half.SemiPrincipalAxis(2), 0.5, 0, 0);
    EXPECT_TRUE(half.IsValid());
    Cone point(v, h, a, b, 0.0, 0.0);
    EXPECT_TRUE(point.IsValid());
    // A negative ratio would turn the top axes against the base axes, and validity rejects that.
    Cone reversed(v, h, a, b, -1.0);
    EXPECT_FALSE(reversed.IsValid());

    // The first two rows bracket the limit on how far A and B may lean from a right angle: 0.0005
    // passes, 0.002 fails. In the third, A.B is 5, but divided by the lengths, 100 * 100, it is
    // 0.0005 again. The fourth has the same base with a top of equal size, and there the undivided
    // product 5 fails. In the last, the height lies almost in the base plane, leaving next to no
    // volume.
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
    // The axes were computed for the old height and are not derived again, so axis 0 keeps its
    // value. The cone now leans, which is still valid.
    c.SetHeight(Vector3D(1, 0, 10));
    ExpectVec(c.SemiPrincipalAxis(0), 0, -2, 0);
    ExpectVec(c.Height(), 1, 0, 10);
    EXPECT_TRUE(c.IsValid());
    Cone copy(c);
    // The base point is moved after the copy was made, to show that the copy holds its own values.
    c.SetBasePoint(Vector3D(5, 5, 5));
    ExpectVec(copy.BasePoint(), 0, 0, 0);
    Object *clone = c.Clone();
    EXPECT_EQ(clone->Type(), Cone::ClassName());
    clone->Destroy();
}

// Collects the distances of all reported hits, so that a test can also check that there was
// exactly one.
struct Chords : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        return true;
    }
};

/* A circular cone from radius 2 to 1 over (1, 2, 3), height 10: at
 * mid-height (z = 8) its radius is 1.5 about x = 1.  An elliptical one
 * about the origin, A (3, 0, 0) and B (0, 1, 0) halved at the top: at
 * z = 5 its semi-axis along y is 0.75. */
struct Stored {
    const char *name;
    Cone cone;
    Vector3D from, dir;
    double in, out;
};

// The cones are built anew on each call, so StoreAndTrace can name its own set without affecting
// the other test.
std::vector<Stored> Cones()
{
    std::vector<Stored> c;
    // The ray starts at x = -10 and meets the surface at x = 1 - 1.5 = -0.5 and x = 1 + 1.5 = 2.5,
    // hence distances 9.5 and 12.5.
    c.push_back({ "frustum", Cone(Vector3D(1, 2, 3), Vector3D(0, 0, 10), 2.0, 1.0),
                  Vector3D(-10, 2, 8), Vector3D(1, 0, 0), 9.5, 12.5 });
    // Starting at y = -10, the ray meets the surface at y = -0.75 and 0.75, hence 9.25 and 10.75.
    c.push_back({ "oval",
                  Cone(Vector3D(), Vector3D(0, 0, 10), Vector3D(3, 0, 0), Vector3D(0, 1, 0), 0.5),
                  Vector3D(0, -10, 5), Vector3D(0, 1, 0), 9.25, 10.75 });
    return c;
}

// Takes the base class so that the memory and the file database go through the same steps. A
// failed ASSERT leaves this function but not the test that called it.
void StoreAndTrace(Database &db)
{
    for (Stored &s : Cones()) {
        SCOPED_TRACE(s.name);
        s.cone.SetName(s.name);
        ASSERT_TRUE(db.Add(s.cone));
        std::string region = std::string(s.name) + ".r";
        Combination r;
        r.SetName(region.c_str());
        r.SetIsRegion(true);
        // The region refers to the cone by name, so this name must match the one the cone was
        // stored under.
        r.AddLeaf(s.name);
        ASSERT_TRUE(db.Add(r));

        Object *o = db.Get(s.name);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Type(), Cone::ClassName());
        const Cone *back = static_cast<const Cone *>(o);
        for (int k = 0; k < 3; k++) {
            // The comparison is exact: storing and reading back must not round any component.
            EXPECT_EQ(back->BasePoint().components[k], s.cone.BasePoint().components[k]);
            EXPECT_EQ(back->Height().components[k], s.cone.Height().components[k]);
            for (size_t i = 0; i < 4; i++)
                EXPECT_EQ(back->SemiPrincipalAxis(i).components[k],
                          s.cone.SemiPrincipalAxis(i).components[k])
                    << i;
        }
        EXPECT_TRUE(back->IsValid());
        o->Destroy();

        // Drops the region of the previous round. The oval's ray also crosses the frustum, whose
        // radius at z = 5 is 1.8 about (1, 2), so leaving it selected would disturb the single
        // chord expected below.
        db.UnSelectAll();
        db.Select(region.c_str());
        Ray3D ray;
        ray.start = s.from;
        ray.direction = s.dir;
        Chords hits;
        db.ShootRay(ray, hits);
        ASSERT_EQ(hits.seen.size(), 1u);
        EXPECT_NEAR(hits.seen[0].first, s.in, 1e-9);
        EXPECT_NEAR(hits.seen[0].second, s.out, 1e-9);
    }
}

TEST(Cone, RoundTripThroughMemoryDatabase)
{
    MemoryDatabase db;
    StoreAndTrace(db);
}

TEST(Cone, RoundTripThroughFileDatabase)
{
    ci::ScratchDir dir;
    std::string path = dir.File("cones.g");
    {
        // The inner block ends the writing database before the file is opened again, so what
        // follows is read from the file and not from the object that wrote it.
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        StoreAndTrace(db);
    }
    ConstDatabase reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    Object *o = reread.Get("oval");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Cone::ClassName());
    // The top axis is A halved, 3 * 0.5 = 1.5. That is exact in binary, so no tolerance is needed.
    EXPECT_EQ(static_cast<Cone *>(o)->SemiPrincipalAxis(2).components[0], 1.5);
    o->Destroy();
}

} // namespace
