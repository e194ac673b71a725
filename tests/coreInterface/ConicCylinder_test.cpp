/*
 * ConicCylinder_test.cpp: the ParabolicCylinder and HyperbolicCylinder
 * wrappers: defaults, setters that store as given, the validity rules at
 * their bounds, copies, clones and assignment, and the road through a
 * memory database (added, read back as their classes, edited in place,
 * ray traced against the unit solids' known chords).
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/HyperbolicCylinder.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/ParabolicCylinder.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

// Exact comparison is right here, because these wrappers return the numbers they were given
// without computing on them.
void ExpectVec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_EQ(v.components[0], x);
    EXPECT_EQ(v.components[1], y);
    EXPECT_EQ(v.components[2], z);
}

TEST(ParabolicCylinder, DefaultsSettersAndValidity)
{
    ParabolicCylinder p;
    ExpectVec(p.BasePoint(), 0, 0, 0);
    ExpectVec(p.Height(), 0, 0, 1);
    ExpectVec(p.Depth(), 1, 0, 0);
    EXPECT_EQ(p.HalfWidth(), 1);
    EXPECT_TRUE(p.IsValid());
    EXPECT_STREQ(p.Type(), "ParabolicCylinder");
    // Beyond equal text, the type must be the very pointer that ClassName() returns, since code
    // identifies classes by comparing these addresses.
    EXPECT_EQ(p.Type(), ParabolicCylinder::ClassName());

    /* stored exactly as given: no normalising */
    p.SetHeight(Vector3D(0, 0, 0.5));
    // A depth slightly off the perpendicular, to test how much lean is accepted: 0.5 * 0.001 =
    // 0.0005 passes, while 100 * 0.01 = 1 below does not.
    p.SetDepth(Vector3D(1, 0, 0.001));
    ExpectVec(p.Height(), 0, 0, 0.5);
    EXPECT_TRUE(p.IsValid()); /* H . B = 0.0005 */
    // Set accepts values that fail the rules and stores them; the verdict comes from IsValid
    // alone.
    p.Set(Vector3D(1, 2, 3), Vector3D(0, 0, 100), Vector3D(1, 0, 0.01), 2);
    EXPECT_FALSE(p.IsValid()); /* H . B = 1 */
    ExpectVec(p.BasePoint(), 1, 2, 3);
    EXPECT_EQ(p.HalfWidth(), 2);
    // Validity follows from the current values, so mending the depth is enough to restore it.
    p.SetDepth(Vector3D(1, 0, 0));
    EXPECT_TRUE(p.IsValid());
    p.SetHalfWidth(0);
    EXPECT_FALSE(p.IsValid());
    p.SetHalfWidth(-1);
    EXPECT_FALSE(p.IsValid());
    // The half width is put back before the height is zeroed, and the height before the depth, so
    // that each failure has a single cause.
    p.SetHalfWidth(1);
    p.SetHeight(Vector3D(0, 0, 0));
    EXPECT_FALSE(p.IsValid());
    p.SetHeight(Vector3D(0, 0, 1));
    p.SetDepth(Vector3D(0, 0, 0));
    EXPECT_FALSE(p.IsValid());
}

TEST(HyperbolicCylinder, DefaultsSettersAndValidity)
{
    HyperbolicCylinder h;
    ExpectVec(h.Depth(), 1, 0, 0);
    EXPECT_EQ(h.HalfWidth(), 1);
    EXPECT_EQ(h.ApexAsymptoteDistance(), 1);
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(h.Type(), HyperbolicCylinder::ClassName());
    EXPECT_STREQ(h.Type(), "HyperbolicCylinder");
    h.SetApexAsymptoteDistance(0);
    EXPECT_FALSE(h.IsValid());
    // A tiny positive distance passes where zero fails, so the bound is not an everyday tolerance
    // such as 1e-9.
    h.SetApexAsymptoteDistance(1e-70);
    EXPECT_TRUE(h.IsValid());
    // The arguments run base point, height, depth, half width, apex distance. The different values
    // 4 and 5 would reveal the last two being swapped.
    h.Set(Vector3D(), Vector3D(0, 0, 2), Vector3D(0, 3, 0), 4, 5);
    ExpectVec(h.Height(), 0, 0, 2);
    ExpectVec(h.Depth(), 0, 3, 0);
    EXPECT_EQ(h.HalfWidth(), 4);
    EXPECT_EQ(h.ApexAsymptoteDistance(), 5);
    EXPECT_TRUE(h.IsValid());
    h.SetHalfWidth(0);
    EXPECT_FALSE(h.IsValid());
}

TEST(ConicCylinderWrappers, CopiesClonesAndAssignment)
{
    HyperbolicCylinder a(Vector3D(1, 1, 1), Vector3D(0, 0, 3), Vector3D(2, 0, 0), 0.5, 0.25);
    a.SetName("a");
    HyperbolicCylinder b(a);
    EXPECT_STREQ(b.Name(), "a");
    EXPECT_EQ(b.ApexAsymptoteDistance(), 0.25);
    Object *c = a.Clone();
    ASSERT_NE(c, nullptr);
    // The clone arrives as a plain Object; matching types are what permit the cast on the next
    // line.
    EXPECT_EQ(c->Type(), a.Type());
    EXPECT_EQ(static_cast<HyperbolicCylinder *>(c)->HalfWidth(), 0.5);
    c->Destroy();

    HyperbolicCylinder d;
    const Object &as_object = a;
    // Through the base reference the source's class is known only at run time, so this reaches the
    // assignment that has to check it before taking any values.
    d = as_object;
    EXPECT_EQ(d.HalfWidth(), 0.5);
    /* another class changes nothing */
    ParabolicCylinder p;
    // Binding the temporary to a const reference keeps it alive until the end of the test.
    const Object &sphere = Sphere(Vector3D(), 7);
    p = sphere;
    EXPECT_EQ(p.HalfWidth(), 1);
    // The source is a close relative that also has a half width, 0.5, yet p keeps its own 1: the
    // class must match, not just the fields.
    p = static_cast<const Object &>(a);
    EXPECT_EQ(p.HalfWidth(), 1);
    ParabolicCylinder q(Vector3D(), Vector3D(0, 0, 1), Vector3D(1, 0, 0), 3);
    p = q;
    EXPECT_EQ(p.HalfWidth(), 3);
}

// The entry normals are kept alongside the distances; in_normals[i] belongs to seen[i], as both
// are filled in the same call.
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

// Edits the object that the database passes in. The type is checked first because the cast itself
// checks nothing, and a failed ASSERT returns before it.
struct Widen : Database::ObjectCallback {
    void operator()(Object &object) override
    {
        ASSERT_EQ(object.Type(), ParabolicCylinder::ClassName());
        ParabolicCylinder &p = static_cast<ParabolicCylinder &>(object);
        p.SetHalfWidth(2);
    }
};

TEST(ConicCylinderWrappers, ThroughAMemoryDatabase)
{
    MemoryDatabase db;
    ParabolicCylinder p; /* the unit solid */
    p.SetName("p");
    // Placed at y = 10, away from the other solid at the origin, so the rays for the two run along
    // separate lines.
    HyperbolicCylinder h(Vector3D(0, 10, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0), 1, 1);
    h.SetName("h");
    ASSERT_TRUE(db.Add(p));
    ASSERT_TRUE(db.Add(h));

    Object *got = db.Get("h");
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Type(), HyperbolicCylinder::ClassName());
    HyperbolicCylinder *gh = static_cast<HyperbolicCylinder *>(got);
    ExpectVec(gh->BasePoint(), 0, 10, 0);
    EXPECT_EQ(gh->ApexAsymptoteDistance(), 1);
    EXPECT_TRUE(gh->IsValid());
    got->Destroy();

    /* across the rectangle into the body: 1 .. 2 for both */
    for (const char *name : { "p", "h" }) {
        db.UnSelectAll();
        db.Select(name);
        Ray3D ray;
        // The rays run at mid-height, z = 0.5, and from x = -1. The body spans x = 0 to 1 on that
        // line, which gives the distances 1 and 2. The first letter of the name picks the y of the
        // solid.
        ray.start = Vector3D(-1, name[0] == 'h' ? 10 : 0, 0.5);
        ray.direction = Vector3D(1, 0, 0);
        Chords c;
        db.ShootRay(ray, c);
        ASSERT_EQ(c.seen.size(), 1u) << name;
        EXPECT_NEAR(c.seen[0].first, 1, 1e-9);
        EXPECT_NEAR(c.seen[0].second, 2, 1e-9);
        // The normal at the entry points out of the body, against the ray's direction +x.
        EXPECT_NEAR(c.in_normals[0].components[0], -1, 1e-9);
    }

    /* edited in place: the body across y now reaches +-sqrt(0.5) * 2 */
    Widen widen;
    // The change made inside the callback ends up in the database. The solid is selected again
    // afterwards, so the ray below meets the widened shape.
    db.Get("p", widen);
    db.UnSelectAll();
    db.Select("p");
    Ray3D ray;
    // The half width shrinks from 2 at x = 0 to nothing at x = 1 as 2 * sqrt(1 - x). At x = 0.5
    // that is about 1.414, so the ray coming down from y = 5 enters at about 3.586 and leaves at
    // about 6.414.
    ray.start = Vector3D(0.5, 5, 0.5);
    ray.direction = Vector3D(0, -1, 0);
    Chords c;
    db.ShootRay(ray, c);
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_NEAR(c.seen[0].first, 5 - 2 * sqrt(0.5), 1e-9);
    EXPECT_NEAR(c.seen[0].second, 5 + 2 * sqrt(0.5), 1e-9);

    /* an invalid record is refused by the writer */
    ParabolicCylinder bad;
    bad.SetName("bad");
    // The setter takes the negative value without complaint; the refusal comes when the solid is
    // added, as a false result.
    bad.SetHalfWidth(-1);
    EXPECT_FALSE(db.Add(bad));
}

} // namespace
