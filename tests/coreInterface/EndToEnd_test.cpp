/*
 * EndToEnd_test.cpp: the object interface as an application uses it: a
 * torus, a box, an ellipsoid and a region over them added to a memory and
 * a file database, saved, reloaded, read back as their classes and ray
 * traced; partitions against the torus's closed form.  Also the torus and
 * polyhedron wrappers' own rules.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Arb8.h"
#include "coreInterface/Combination.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/Halfspace.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Torus.h"

using namespace KORVID;

namespace {

// Fill writes one fixed scene through the Database base class and Check reads it back through
// ConstDatabase, so the same pair serves a memory database saved to disk and a file database
// written directly. Both EndToEnd tests write inside an inner block, whose end destroys the
// writing database before a fresh one loads the path. Check fetches objects by name, then selects
// the region and collects ray hits in Chords. The remaining tests exercise Torus, Halfspace and
// Arb8 mostly without a database.
void Fill(Database &db)
{
    Torus torus(Vector3D(0, 0, 0), Vector3D(0, 0, 1), 2.0, 1.0);
    torus.SetName("torus");
    Arb8 box(Vector3D(0, 10, 0), Vector3D(1, 11, 1));
    box.SetName("box");
    Ellipsoid egg(Vector3D(0, -10, 0), 1.0);
    egg.SetName("egg");
    Combination region;
    region.SetName("all.r");
    region.SetIsRegion(true);
    // Leaves are named by string, so these must match the SetName calls above.
    region.AddLeaf("torus");
    region.AddLeaf("box");
    region.AddLeaf("egg");
    // A failed ASSERT returns from Fill only; the calling test carries on with whatever was added
    // so far.
    ASSERT_TRUE(db.Add(torus));
    ASSERT_TRUE(db.Add(box));
    ASSERT_TRUE(db.Add(egg));
    ASSERT_TRUE(db.Add(region));
}

// Records every hit it is handed. Both vectors grow together, so index i means the same hit in
// each. The hit is stored before the return value asks ShootRay to go on (true) or end (false), so
// a stopped trace still keeps its first hit.
struct Chords : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    std::vector<Vector3D> normals;
    bool stop = false;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        normals.push_back(h.InNormal());
        return !stop;
    }
};

void Check(ConstDatabase &db)
{
    Object *t = db.Get("torus");
    ASSERT_NE(t, nullptr);
    // The static_casts below are unchecked, so a wrong class has to end the function here.
    ASSERT_EQ(t->Type(), Torus::ClassName());
    EXPECT_DOUBLE_EQ(static_cast<Torus *>(t)->TubeCenterLineRadius(), 2.0);
    EXPECT_DOUBLE_EQ(static_cast<Torus *>(t)->Normal().components[2], 1.0);
    // Get hands the object to the caller, who ends it with Destroy.
    t->Destroy();
    Object *b = db.Get("box");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Type(), Arb8::ClassName());
    EXPECT_EQ(static_cast<Arb8 *>(b)->NumberOfVertices(), 8u);
    EXPECT_TRUE(b->IsValid());
    b->Destroy();
    Object *e = db.Get("egg");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type(), Ellipsoid::ClassName());
    e->Destroy();
    Object *r = db.Get("all.r");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Type(), Combination::ClassName());
    EXPECT_TRUE(static_cast<Combination *>(r)->IsRegion());
    r->Destroy();

    // ShootRay traces what has been selected, so this comes first.
    db.Select("all.r");
    Ray3D ray;
    ray.start = Vector3D(-10, 0, 0);
    ray.direction = Vector3D(1, 0, 0);
    Chords all;
    db.ShootRay(ray, all);
    ASSERT_EQ(all.seen.size(), 2u);
    // The ray runs along the x axis from x = -10. The tube, radius 1 around a circle of radius 2,
    // covers x from -3 to -1 and from 1 to 3, which gives distances 7 to 9 and 11 to 13. The box
    // (y from 10 to 11) and the egg (y from -11 to -9) lie off the ray, so there are two hits and
    // not more.
    EXPECT_NEAR(all.seen[0].first, 7, 1e-6);
    EXPECT_NEAR(all.seen[0].second, 9, 1e-6);
    EXPECT_NEAR(all.seen[1].first, 11, 1e-6);
    EXPECT_NEAR(all.seen[1].second, 13, 1e-6);
    EXPECT_NEAR(all.normals[0].components[0], -1, 1e-6);
    EXPECT_NEAR(all.normals[1].components[0], -1, 1e-6); // the inner wall at x = 1
    Chords first;
    // The callback now answers false at the first hit, so the second chord seen above must not be
    // delivered.
    first.stop = true;
    db.ShootRay(ray, first);
    EXPECT_EQ(first.seen.size(), 1u);
}

TEST(EndToEnd, MemoryDatabaseSavedAndReloaded)
{
    ci::ScratchDir dir;
    std::string path = dir.File("scene.g");
    {
        MemoryDatabase db;
        Fill(db);
        ASSERT_TRUE(db.Save(path.c_str()));
    }
    ConstDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    Check(db);
}

TEST(EndToEnd, FileDatabaseReopened)
{
    ci::ScratchDir dir;
    std::string path = dir.File("scene.g");
    {
        // Load has to succeed on a path this test has not written to. There is no Save call, so
        // what Fill adds must be in the file once this block ends.
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        Fill(db);
    }
    FileDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    Check(db);
}

TEST(Torus, SettersAndValidity)
{
    Torus t;
    EXPECT_TRUE(t.IsValid());
    t.SetNormal(Vector3D(0, 0, 2));
    EXPECT_DOUBLE_EQ(t.Normal().components[2], 1.0);
    // A length off by only 5e-8 is stored without rescaling, unlike the length 2 above, but
    // IsValid is stricter and rejects it.
    t.SetNormal(Vector3D(0, 0, 1.00000005));
    EXPECT_DOUBLE_EQ(t.Normal().components[2], 1.00000005);
    EXPECT_FALSE(t.IsValid());
    t.SetNormal(Vector3D(0, 0, 0));
    EXPECT_FALSE(t.IsValid());
    // The tube radius may equal the centre line radius but not exceed it: 2 over 1 fails, 1 over 1
    // passes.
    Torus fat(Vector3D(), Vector3D(0, 0, 1), 1.0, 2.0);
    EXPECT_FALSE(fat.IsValid());
    Torus equal(Vector3D(), Vector3D(0, 0, 1), 1.0, 1.0);
    EXPECT_TRUE(equal.IsValid());
}

TEST(Halfspace, NormalRulesAndStorage)
{
    Halfspace h;
    EXPECT_FALSE(h.IsValid()); // unnamed
    h.SetName("floor");
    EXPECT_TRUE(h.IsValid());
    h.Set(Vector3D(0, 0, 0), 5); // the normal is kept, the distance stored
    EXPECT_DOUBLE_EQ(h.Normal().components[2], 1);
    EXPECT_DOUBLE_EQ(h.DistanceFromOrigin(), 5);
    // Scaled to unit length: (0, 3, 4) has length 5, so y becomes 0.6. The distance of 5 set
    // earlier has to survive this call as well as the database below.
    h.SetNormal(Vector3D(0, 3, 4));
    EXPECT_DOUBLE_EQ(h.Normal().components[1], 0.6);
    MemoryDatabase db;
    ASSERT_TRUE(db.Add(h));
    Object *o = db.Get("floor");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Type(), Halfspace::ClassName());
    EXPECT_NEAR(static_cast<Halfspace *>(o)->DistanceFromOrigin(), 5, 1e-12);
    o->Destroy();
}

TEST(Arb8, LayoutsAndVertices)
{
    Arb8 box;
    EXPECT_EQ(box.NumberOfVertices(), 8u);
    EXPECT_DOUBLE_EQ(box.RawPoint(0).components[0], 1.0);
    EXPECT_FALSE(box.IsValid()); // unnamed
    box.SetName("b");
    EXPECT_TRUE(box.IsValid());
    // Two opposite corners given in either order make the same box, here from (0, 0, 1) to (2, 3,
    // 5). Raw point 6 carries the upper z.
    Arb8 a(Vector3D(2, 0, 5), Vector3D(0, 3, 1)), b(Vector3D(0, 3, 1), Vector3D(2, 0, 5));
    for (size_t i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(a.RawPoint(i).components[k], b.RawPoint(i).components[k]);
    EXPECT_DOUBLE_EQ(a.RawPoint(6).components[2], 5);

    Vector3D p1(0, 0, 0), p2(1, 0, 0), p3(0, 1, 0), p4(0, 0, 1);
    Arb8 tet(p1, p2, p3, p4);
    EXPECT_EQ(tet.NumberOfVertices(), 4u);
    // Point counts distinct vertices from 1, so 4 is p4, and 5 is past the end and reads as zero.
    // RawPoint counts the eight stored points from 0.
    EXPECT_DOUBLE_EQ(tet.Point(4).components[2], 1);
    EXPECT_DOUBLE_EQ(tet.Point(5).components[2], 0);
    EXPECT_DOUBLE_EQ(tet.RawPoint(3).components[0], 0);
    tet.SetPoint(2, p3); // onto another vertex: nothing
    EXPECT_DOUBLE_EQ(tet.Point(2).components[0], 1);

    /* Points that form no standard type: IsValid reads no face table. */
    Arb8 flat(p1, p1, p1, p1, p1, p1, p2, p2);
    // Named so that the failure below comes from the shape and not from a missing name.
    flat.SetName("f");
    EXPECT_EQ(flat.NumberOfVertices(), 0u);
    EXPECT_FALSE(flat.IsValid());
    EXPECT_EQ(flat.Point(1).components[0], 0.0);

    Arb8 cube(Vector3D(0, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(1, 0, 0),
              Vector3D(0, 0, 1), Vector3D(0, 1, 1), Vector3D(1, 1, 1), Vector3D(1, 0, 1));
    cube.SetName("c");
    EXPECT_TRUE(cube.IsValid());
    // The same unit cube with its bottom and top corners listed the other way round; validity
    // depends on the order of the points, not just on their positions.
    Arb8 wrong(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(1, 1, 0), Vector3D(0, 1, 0),
               Vector3D(0, 0, 1), Vector3D(1, 0, 1), Vector3D(1, 1, 1), Vector3D(0, 1, 1));
    wrong.SetName("w");
    EXPECT_FALSE(wrong.IsValid());
}

} // namespace
