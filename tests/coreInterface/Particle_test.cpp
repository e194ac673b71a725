/*
 * Particle_test.cpp: the particle wrapper's kind derivation at its bounds
 * (seen through IsValid, the one rule that depends on it), its setters,
 * and round trips through a memory and a file database, with a ray traced
 * through the stored particle against its closed form.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Combination.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Particle.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_EQ(v.components[0], x);
    EXPECT_EQ(v.components[1], y);
    EXPECT_EQ(v.components[2], z);
}

TEST(Particle, DefaultIsTheUnitCylinder)
{
    Particle p;
    ExpectVec(p.BasePoint(), 0, 0, 0);
    ExpectVec(p.Height(), 0, 0, 1);
    EXPECT_EQ(p.BaseRadius(), 1.0);
    EXPECT_EQ(p.TopRadius(), 1.0);
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.Type(), Particle::ClassName());
    EXPECT_STREQ(Particle::ClassName(), "Particle");
}

/* Unequal radii are valid unless the particle counts as a sphere, which
 * it does when |H| is under a thousandth of the larger radius. */
TEST(Particle, KindAndValidityBounds)
{
    struct Case {
        double hz, base, top;
        bool valid;
    } cases[] = {
        { 0.0005, 1, 1, true },      // spherical, equal radii
        { 0.0005, 1, 0.5, false },   // spherical, unequal radii
        { 0.000999, 0.5, 1, false }, // just below the bound, either radius larger
        { 0.001, 1, 0.5, true },     // |H| = big / 1000 exactly: not spherical
        { 10, 2, 2.001, true },      // cylindrical
        { 10, 1, 2, true },          // conical
        { 10, 0, 1, true },          // a point at one end
        { 10, 0, 0, false },         // no radius
        { 10, 1, -0.1, false },      // negative radius
        { 0, 3, 3, true },           // zero height: a ball
    };
    for (const Case &k : cases) {
        Particle p(Vector3D(1, 2, 3), Vector3D(0, 0, k.hz), k.base, k.top);
        EXPECT_EQ(p.IsValid(), k.valid) << k.hz << " " << k.base << " " << k.top;
        ExpectVec(p.Height(), 0, 0, k.hz); // kept in every kind
        EXPECT_EQ(p.BaseRadius(), k.base);
        EXPECT_EQ(p.TopRadius(), k.top);
    }
}

TEST(Particle, EverySetterDerivesTheKindAgain)
{
    Particle p(Vector3D(), Vector3D(0, 0, 10), 1.0, 0.5);
    ASSERT_TRUE(p.IsValid());
    p.SetHeight(Vector3D(0, 0, 0.0001));
    EXPECT_FALSE(p.IsValid());
    p.SetTopRadius(1.0);
    EXPECT_TRUE(p.IsValid());
    p.SetBaseRadius(2.0);
    EXPECT_FALSE(p.IsValid());
    p.Set(Vector3D(), Vector3D(0, 0, 0.0001), 2.0, 2.0);
    EXPECT_TRUE(p.IsValid());
    p.SetBasePoint(Vector3D(4, 5, 6)); // the base point plays no part in the kind
    EXPECT_TRUE(p.IsValid());
    ExpectVec(p.BasePoint(), 4, 5, 6);

    Particle copy(p);
    p.SetBaseRadius(9);
    EXPECT_EQ(copy.BaseRadius(), 2.0);
    Sphere ball(Vector3D(), 1);
    copy = static_cast<const Object &>(ball); // another class: nothing changes
    EXPECT_EQ(copy.BaseRadius(), 2.0);
    Object *clone = p.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Type(), p.Type());
    EXPECT_EQ(static_cast<Particle *>(clone)->BaseRadius(), 9.0);
    clone->Destroy();
}

struct FirstChord : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        return true;
    }
};

struct Widen : Database::ObjectCallback {
    void operator()(Object &o) override
    {
        if (Particle *p = dynamic_cast<Particle *>(&o))
            p->SetTopRadius(2.0);
    }
};

/* A capsule from (0, 0, 0) to (0, 0, 10) of radius 1, stored, read back
 * as a Particle, traced, edited in place and read again. */
void RoundTrip(Database &db)
{
    Particle pill(Vector3D(0, 0, 0), Vector3D(0, 0, 10), 1.0, 1.0);
    pill.SetName("pill");
    pill.SetAttribute("note", "capsule");
    ASSERT_TRUE(db.Add(pill));
    Combination region;
    region.SetName("pill.r");
    region.SetIsRegion(true);
    region.AddLeaf("pill");
    ASSERT_TRUE(db.Add(region));

    Object *o = db.Get("pill");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Particle::ClassName());
    Particle *back = static_cast<Particle *>(o);
    ExpectVec(back->BasePoint(), 0, 0, 0);
    ExpectVec(back->Height(), 0, 0, 10);
    EXPECT_EQ(back->BaseRadius(), 1.0);
    EXPECT_EQ(back->TopRadius(), 1.0);
    EXPECT_TRUE(back->IsValid());
    EXPECT_STREQ(back->Attribute("note"), "capsule");
    o->Destroy();

    db.Select("pill.r");
    Ray3D across;
    across.start = Vector3D(-10, 0, 5);
    across.direction = Vector3D(1, 0, 0);
    FirstChord side;
    db.ShootRay(across, side);
    ASSERT_EQ(side.seen.size(), 1u);
    EXPECT_NEAR(side.seen[0].first, 9, 1e-6);
    EXPECT_NEAR(side.seen[0].second, 11, 1e-6);
    Ray3D along;
    along.start = Vector3D(0, 0, -10);
    along.direction = Vector3D(0, 0, 1);
    FirstChord axis;
    db.ShootRay(along, axis);
    ASSERT_EQ(axis.seen.size(), 1u);
    EXPECT_NEAR(axis.seen[0].first, 9, 1e-6); // the base cap reaches z = -1
    EXPECT_NEAR(axis.seen[0].second, 21, 1e-6);

    Widen widen;
    db.Get("pill", widen);
    o = db.Get("pill");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(static_cast<Particle *>(o)->TopRadius(), 2.0);
    EXPECT_EQ(static_cast<Particle *>(o)->BaseRadius(), 1.0);
    o->Destroy();
}

TEST(Particle, RoundTripThroughMemoryDatabase)
{
    MemoryDatabase db;
    RoundTrip(db);
}

TEST(Particle, RoundTripThroughFileDatabase)
{
    ci::ScratchDir dir;
    std::string path = dir.File("pill.g");
    {
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        RoundTrip(db);
    }
    ConstDatabase reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    Object *o = reread.Get("pill");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Particle::ClassName());
    EXPECT_EQ(static_cast<Particle *>(o)->TopRadius(), 2.0);
    ExpectVec(static_cast<Particle *>(o)->Height(), 0, 0, 10);
    o->Destroy();
}

} // namespace
