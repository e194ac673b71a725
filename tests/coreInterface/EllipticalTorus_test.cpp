/*
 * EllipticalTorus_test.cpp: the elliptical torus wrapper's defaults,
 * normal rule and validity tests at their bounds, and round trips through
 * a memory and a file database with rays traced against closed forms.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Combination.h"
#include "coreInterface/EllipticalTorus.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Torus.h"

using namespace KORVID;

namespace {

// Tests the elliptical torus first as a plain object, then stored in a database and ray traced.
// RoundTrip does the shared work for both kinds of database: it adds a ring and a region around
// it, reads the ring back, shoots rays and finally widens the ring in place. The file test then
// relies on that last edit, since it opens the file again and expects the wider ring. Vectors are
// compared exactly, so components that need rounding are checked with EXPECT_NEAR instead.
void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_EQ(v.components[0], x);
    EXPECT_EQ(v.components[1], y);
    EXPECT_EQ(v.components[2], z);
}

TEST(EllipticalTorus, DefaultsAndNormal)
{
    EllipticalTorus e;
    ExpectVec(e.Center(), 0, 0, 0);
    ExpectVec(e.Normal(), 0, 0, 1);
    EXPECT_EQ(e.TubeCenterLineRadius(), 2.0);
    ExpectVec(e.TubeSemiMajorAxis(), 1, 0, 0);
    EXPECT_EQ(e.TubeSemiMinorAxis(), 1.0);
    EXPECT_TRUE(e.IsValid());
    EXPECT_STREQ(EllipticalTorus::ClassName(), "EllipticalTorus");

    e.SetNormal(Vector3D(0, 0, 2));
    ExpectVec(e.Normal(), 0, 0, 1);
    e.SetNormal(Vector3D(3, 0, 4));
    // (3, 0, 4) has length 5, so the unit normal is (0.6, 0, 0.8), subject to rounding.
    EXPECT_NEAR(e.Normal().components[0], 0.6, 1e-15);
    EXPECT_NEAR(e.Normal().components[2], 0.8, 1e-15);
    // A zero vector has no direction to normalise; the setter accepts it and IsValid reports the
    // result.
    e.SetNormal(Vector3D(0, 0, 0));
    EXPECT_FALSE(e.IsValid());
    EllipticalTorus built(Vector3D(1, 2, 3), Vector3D(0, 5, 0), 4, Vector3D(0, 0, 1), 0.5);
    ExpectVec(built.Normal(), 0, 1, 0);
    ExpectVec(built.TubeSemiMajorAxis(), 0, 0, 1); // stored as given
    EXPECT_EQ(built.TubeSemiMinorAxis(), 0.5);
}

TEST(EllipticalTorus, ValidityBounds)
{
    // With the normal along z, q in the notes is the part of C lying across the normal. The other
    // measure is how far the short axis leans inward, rd times the cosine between C and the
    // normal: for C = (1, 0, 1.5) that is 1.5 / 1.803, about 0.83. Neither may exceed r, though q
    // may equal it.
    struct Case {
        Vector3D c;
        double r, rd;
        bool valid;
    } cases[] = {
        { Vector3D(1, 0, 1.5), 2, 1, true },         // q = 1, cos * rd about 0.83
        { Vector3D(1, 0, 0), 0.9, 1, false },        // q = 1 exceeds r
        { Vector3D(1, 0, 0), 1, 1, true },           // q = r: touching the axis
        { Vector3D(0.1, 0, 5), 0.5, 1, false },      // leaning along N: 0.9998 rd > r
        { Vector3D(0.1, 0, 5), 1.5, 1, true },       // within a wider ring
        { Vector3D(1, 0, 0), 2, 0.00005, false },    // rd too short
        { Vector3D(1, 0, 0), 0.00005, 1, false },    // r too short
        { Vector3D(0.00005, 0, 0), 2, 1, false },    // |C| too short
        { Vector3D(0.0002, 0, 0), 2, 0.0002, true }, // small but long enough
    };
    for (const Case &k : cases) {
        EllipticalTorus e(Vector3D(), Vector3D(0, 0, 1), k.r, k.c, k.rd);
        EXPECT_EQ(e.IsValid(), k.valid)
            << k.c.components[0] << "," << k.c.components[2] << " r " << k.r << " rd " << k.rd;
    }
    EllipticalTorus e;
    e.SetNormal(Vector3D(0, 0, 1e-78)); // too short to normalise: zero
    EXPECT_FALSE(e.IsValid());
}

// Collects entry and exit distances for each hit. It returns true each time, and a ray across the
// ring then delivers both of its chords.
struct Chords : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        return true;
    }
};

// An object of another class is left alone, which the later check for radius 3 would show.
struct Grow : Database::ObjectCallback {
    void operator()(Object &o) override
    {
        if (EllipticalTorus *e = dynamic_cast<EllipticalTorus *>(&o))
            e->SetTubeCenterLineRadius(3.0);
    }
};

// Hits only what is selected in db, so callers select first. Distances count from the start point,
// and the directions used here have length 1.
std::vector<std::pair<double, double>> Shoot(ConstDatabase &db, Vector3D from, Vector3D dir)
{
    Ray3D ray;
    ray.start = from;
    ray.direction = dir;
    Chords c;
    db.ShootRay(ray, c);
    return c.seen;
}

/* Centre-line radius 2, cross-section 1 wide radially and 0.5 high. */
void RoundTrip(Database &db)
{
    EllipticalTorus ring(Vector3D(), Vector3D(0, 0, 1), 2.0, Vector3D(1, 0, 0), 0.5);
    ring.SetName("ring");
    ASSERT_TRUE(db.Add(ring));
    Combination region;
    region.SetName("ring.r");
    region.SetIsRegion(true);
    // The region refers to the ring by name and holds no copy, so it follows later changes to the
    // ring.
    region.AddLeaf("ring");
    ASSERT_TRUE(db.Add(region));

    Object *o = db.Get("ring");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), EllipticalTorus::ClassName());
    const EllipticalTorus *back = static_cast<EllipticalTorus *>(o);
    ExpectVec(back->Center(), 0, 0, 0);
    ExpectVec(back->Normal(), 0, 0, 1);
    EXPECT_EQ(back->TubeCenterLineRadius(), 2.0);
    ExpectVec(back->TubeSemiMajorAxis(), 1, 0, 0);
    EXPECT_EQ(back->TubeSemiMinorAxis(), 0.5);
    EXPECT_TRUE(back->IsValid());
    o->Destroy();

    db.Select("ring.r");
    // The tube covers 1 to 3 from the axis on either side. From x = -10 the ray meets x = -3 to -1
    // at 7 to 9, and x = 1 to 3 at 11 to 13.
    std::vector<std::pair<double, double>> across =
        Shoot(db, Vector3D(-10, 0, 0), Vector3D(1, 0, 0));
    ASSERT_EQ(across.size(), 2u);
    EXPECT_NEAR(across[0].first, 7, 1e-6);
    EXPECT_NEAR(across[0].second, 9, 1e-6);
    EXPECT_NEAR(across[1].first, 11, 1e-6);
    EXPECT_NEAR(across[1].second, 13, 1e-6);
    // At x = 2 the ray runs through the middle of the tube, from z = -0.5 to 0.5, which is 9.5 to
    // 10.5 from the start.
    std::vector<std::pair<double, double>> down = Shoot(db, Vector3D(2, 0, -10), Vector3D(0, 0, 1));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(down[0].first, 9.5, 1e-6);
    EXPECT_NEAR(down[0].second, 10.5, 1e-6);

    // Must stay after the rays, whose distances assume radius 2.
    Grow grow;
    db.Get("ring", grow);
    o = db.Get("ring");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(static_cast<EllipticalTorus *>(o)->TubeCenterLineRadius(), 3.0);
    o->Destroy();
}

TEST(EllipticalTorus, RoundTripThroughMemoryDatabase)
{
    MemoryDatabase db;
    RoundTrip(db);
}

TEST(EllipticalTorus, RoundTripThroughFileDatabase)
{
    ci::ScratchDir dir;
    std::string path = dir.File("ring.g");
    {
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        // A failed ASSERT inside RoundTrip leaves only that function, so the checks below still
        // run.
        RoundTrip(db);
    }
    ConstDatabase reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    Object *o = reread.Get("ring");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), EllipticalTorus::ClassName());
    EXPECT_EQ(static_cast<EllipticalTorus *>(o)->TubeCenterLineRadius(), 3.0);
    o->Destroy();
    // The selection made in RoundTrip belonged to the other database object, so this one needs its
    // own.
    reread.Select("ring.r");
    std::vector<std::pair<double, double>> across =
        Shoot(reread, Vector3D(-10, 0, 0), Vector3D(1, 0, 0));
    ASSERT_EQ(across.size(), 2u);
    // At radius 3 the tube covers 2 to 4 from the axis, so the near side is x = -4 to -2, or 6 to
    // 8 from the start. The region was stored before the edit and still shows the wider ring.
    EXPECT_NEAR(across[0].first, 6, 1e-6);
    EXPECT_NEAR(across[0].second, 8, 1e-6);
}

} // namespace
