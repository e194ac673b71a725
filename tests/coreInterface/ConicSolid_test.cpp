/*
 * ConicSolid_test.cpp: the Paraboloid and Hyperboloid wrappers: defaults
 * through their Set forms, the semi-major axis setters (length taken
 * before normalising), the validity rules at their bounds, copies, clones
 * and assignment, and the road through a memory database (added, read
 * back as their classes, edited in place, ray traced against the unit
 * solids' known chords).
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Hyperboloid.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Paraboloid.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_EQ(v.components[0], x);
    EXPECT_EQ(v.components[1], y);
    EXPECT_EQ(v.components[2], z);
}

TEST(Paraboloid, DefaultsAxisSettersAndValidity)
{
    Paraboloid p;
    ExpectVec(p.BasePoint(), 0, 0, 0);
    ExpectVec(p.Height(), 0, 0, 1);
    ExpectVec(p.SemiMajorAxisDirection(), 0, 1, 0);
    EXPECT_EQ(p.SemiMajorAxisLength(), 1);
    EXPECT_EQ(p.SemiMinorAxisLength(), 1);
    EXPECT_TRUE(p.IsValid());
    EXPECT_STREQ(p.Type(), "Paraboloid");
    EXPECT_EQ(p.Type(), Paraboloid::ClassName());

    p.SetSemiMajorAxis(Vector3D(3, 0, 0));
    EXPECT_EQ(p.SemiMajorAxisLength(), 3);
    ExpectVec(p.SemiMajorAxisDirection(), 1, 0, 0);
    ExpectVec(p.SemiMajorAxis(), 3, 0, 0);
    p.SetSemiMajorAxisDirection(Vector3D(0, 2, 0));
    EXPECT_EQ(p.SemiMajorAxisLength(), 3);
    ExpectVec(p.SemiMajorAxisDirection(), 0, 1, 0);
    p.SetSemiMajorAxis(Vector3D(0, 0, 5), 2);
    ExpectVec(p.SemiMajorAxis(), 0, 0, 2);
    EXPECT_FALSE(p.IsValid()); /* along H */
    p.SetSemiMajorAxisDirection(Vector3D(1, 0, 0));
    EXPECT_TRUE(p.IsValid());

    /* a semi-minor axis of 0 is valid, one longer than r1 is not */
    p.SetSemiMinorAxisLength(0);
    EXPECT_TRUE(p.IsValid());
    p.SetSemiMinorAxisLength(2.5);
    EXPECT_FALSE(p.IsValid());
    p.SetSemiMinorAxisLength(1);
    /* the 0.001 bound is on the plain dot of the stored vectors */
    p.SetHeight(Vector3D(0, 0, 100));
    p.SetSemiMajorAxisDirection(Vector3D(1, 0, 0.00002));
    EXPECT_FALSE(p.IsValid()); /* H . Au = 0.002 */
    p.SetHeight(Vector3D(0, 0, 1));
    EXPECT_TRUE(p.IsValid());
    p.SetHeight(Vector3D(0, 0, 0));
    EXPECT_FALSE(p.IsValid());
    p.SetHeight(Vector3D(0, 0, 1));
    /* stored unchanged (within 2^-23 of unit) yet off by more than 1e-8 */
    p.SetSemiMajorAxisDirection(Vector3D(1.00000005, 0, 0));
    EXPECT_FALSE(p.IsValid());
    p.Set(Vector3D(1, 2, 3), Vector3D(0, 0, 4), Vector3D(0, 1, 0), 5, 2);
    ExpectVec(p.BasePoint(), 1, 2, 3);
    EXPECT_EQ(p.SemiMajorAxisLength(), 5);
    EXPECT_TRUE(p.IsValid());
    p.SetSemiMajorAxisLength(0);
    EXPECT_FALSE(p.IsValid());
}

TEST(Hyperboloid, DefaultsAndTheAsymptoteDistance)
{
    Hyperboloid h;
    ExpectVec(h.SemiMajorAxisDirection(), 0, 1, 0);
    EXPECT_EQ(h.SemiMajorAxisLength(), 1);
    EXPECT_EQ(h.ApexAsymptoteDistance(), 1);
    EXPECT_TRUE(h.IsValid());
    EXPECT_STREQ(h.Type(), "Hyperboloid");
    h.SetApexAsymptoteDistance(0);
    EXPECT_FALSE(h.IsValid());
    h.SetApexAsymptoteDistance(0.5);
    EXPECT_TRUE(h.IsValid());
    Hyperboloid g(Vector3D(), Vector3D(0, 0, 2), Vector3D(4, 0, 0), 3, 0.25);
    EXPECT_EQ(g.SemiMajorAxisLength(), 4);
    ExpectVec(g.SemiMajorAxisDirection(), 1, 0, 0);
    EXPECT_EQ(g.SemiMinorAxisLength(), 3);
    EXPECT_EQ(g.ApexAsymptoteDistance(), 0.25);
    Hyperboloid k(Vector3D(), Vector3D(0, 0, 2), Vector3D(0, 0.5, 0), 4, 3, 2);
    ExpectVec(k.SemiMajorAxis(), 0, 4, 0);
    EXPECT_TRUE(k.IsValid());
}

TEST(ConicSolidWrappers, CopiesClonesAndAssignment)
{
    Hyperboloid a(Vector3D(1, 1, 1), Vector3D(0, 0, 3), Vector3D(2, 0, 0), 0.5, 0.25);
    a.SetName("a");
    Hyperboloid b(a);
    EXPECT_STREQ(b.Name(), "a");
    EXPECT_EQ(b.ApexAsymptoteDistance(), 0.25);
    Object *c = a.Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Type(), a.Type());
    EXPECT_EQ(static_cast<Hyperboloid *>(c)->SemiMajorAxisLength(), 2);
    c->Destroy();

    Hyperboloid d;
    d = static_cast<const Object &>(a);
    EXPECT_EQ(d.SemiMinorAxisLength(), 0.5);
    /* another class changes nothing */
    Paraboloid p;
    p = static_cast<const Object &>(Sphere(Vector3D(), 7));
    EXPECT_EQ(p.SemiMajorAxisLength(), 1);
    p = static_cast<const Object &>(a);
    EXPECT_EQ(p.SemiMajorAxisLength(), 1);
    Paraboloid q(Vector3D(), Vector3D(0, 0, 1), Vector3D(3, 0, 0), 1);
    p = q;
    EXPECT_EQ(p.SemiMajorAxisLength(), 3);
    Object *pc = q.Clone();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->Type(), Paraboloid::ClassName());
    pc->Destroy();
}

struct Chords : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    std::vector<Vector3D> in_normals;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        in_normals.push_back(h.InNormal());
        return true;
    }
};

struct Stretch : Database::ObjectCallback {
    void operator()(Object &object) override
    {
        ASSERT_EQ(object.Type(), Paraboloid::ClassName());
        static_cast<Paraboloid &>(object).SetHeight(Vector3D(0, 0, 2));
    }
};

TEST(ConicSolidWrappers, ThroughAMemoryDatabase)
{
    MemoryDatabase db;
    Paraboloid p; /* the unit solid */
    p.SetName("p");
    Hyperboloid h(Vector3D(0, 10, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0), 1, 1);
    h.SetName("h");
    ASSERT_TRUE(db.Add(p));
    ASSERT_TRUE(db.Add(h));

    Object *got = db.Get("h");
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Type(), Hyperboloid::ClassName());
    Hyperboloid *gh = static_cast<Hyperboloid *>(got);
    ExpectVec(gh->BasePoint(), 0, 10, 0);
    EXPECT_EQ(gh->ApexAsymptoteDistance(), 1);
    EXPECT_TRUE(gh->IsValid());
    got->Destroy();
    got = db.Get("p");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Type(), Paraboloid::ClassName());
    got->Destroy();

    /* down the axis from (x, y, 2) at 0.5 off it: the paraboloid's entry
     * at 2 - 0.75, the twin's at 2 - sqrt(0.75 + 1) + 1, out at 2 */
    for (const char *name : { "p", "h" }) {
        db.UnSelectAll();
        db.Select(name);
        Ray3D ray;
        ray.start = Vector3D(0.5, name[0] == 'h' ? 10 : 0, 2);
        ray.direction = Vector3D(0, 0, -1);
        Chords c;
        db.ShootRay(ray, c);
        ASSERT_EQ(c.seen.size(), 1u) << name;
        EXPECT_NEAR(c.seen[0].first, name[0] == 'h' ? sqrt(1.75) : 1.25, 1e-9);
        EXPECT_NEAR(c.seen[0].second, 2, 1e-9);
        EXPECT_GT(c.in_normals[0].components[2], 0);
    }

    /* edited in place: twice as high, the same ray enters at 2 - 1.5 */
    Stretch stretch;
    db.Get("p", stretch);
    db.UnSelectAll();
    db.Select("p");
    Ray3D ray;
    ray.start = Vector3D(0.5, 0, 2);
    ray.direction = Vector3D(0, 0, -1);
    Chords c;
    db.ShootRay(ray, c);
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_NEAR(c.seen[0].first, 0.5, 1e-9);

    /* invalid records are refused by the writers */
    Paraboloid bad;
    bad.SetName("bad");
    bad.SetSemiMinorAxisLength(2);
    EXPECT_FALSE(db.Add(bad));
    Hyperboloid badh;
    badh.SetName("badh");
    badh.SetApexAsymptoteDistance(0);
    EXPECT_FALSE(db.Add(badh));
}

} // namespace
