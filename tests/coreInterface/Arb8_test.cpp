/*
 * Arb8_test.cpp: the polyhedra of 5, 6 and 7 vertices built from their
 * points: slot layouts written out by hand, logical vertex access, faces
 * checked by IsValid, and each solid stored, read back and traced along a
 * vertical ray whose entry and exit follow from the solid's planes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Arb8.h"
#include "coreInterface/Combination.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"

using namespace KORVID;

namespace {

bool Same(const Vector3D &a, const Vector3D &b)
{
    return a.components[0] == b.components[0] && a.components[1] == b.components[1] &&
           a.components[2] == b.components[2];
}

/* The unit square at z = 0, wound as a valid solid's base. */
const Vector3D b1(0, 0, 0), b2(0, 1, 0), b3(1, 1, 0), b4(1, 0, 0);

struct Solid {
    const char *name;
    Arb8 arb;
    size_t vertices;
    std::vector<int> slots; // argument number (1-based) held by each raw slot
    std::vector<Vector3D> points;
    double x, y, top; // a vertical ray at (x, y) leaves the solid at z = top
};

/* Pyramid with apex over the centre; wedge with its ridge over y = 0.5
 * (roof z = 1 - 2|y - 0.5|); a block whose sides lean in (x >= z / 4,
 * x <= 1 - z / 4) until their top edges meet at (0.5, 0, 2) in front,
 * under the roof z = 2 - y. */
std::vector<Solid> Solids()
{
    Vector3D apex(0.5, 0.5, 1);
    Vector3D r1(0, 0.5, 1), r2(1, 0.5, 1);
    Vector3D t1(0.5, 0, 2), t2(0.25, 1, 1), t3(0.75, 1, 1);
    std::vector<Solid> s;
    s.push_back({ "pyramid",
                  Arb8(b1, b2, b3, b4, apex),
                  5,
                  { 1, 2, 3, 4, 5, 5, 5, 5 },
                  { b1, b2, b3, b4, apex },
                  0.5,
                  0.5,
                  1.0 });
    s.push_back({ "wedge",
                  Arb8(b1, b2, b3, b4, r1, r2),
                  6,
                  { 1, 2, 3, 4, 5, 5, 6, 6 },
                  { b1, b2, b3, b4, r1, r2 },
                  0.5,
                  0.25,
                  0.5 });
    s.push_back({ "cut",
                  Arb8(b1, b2, b3, b4, t1, t2, t3),
                  7,
                  { 1, 2, 3, 4, 5, 6, 7, 5 },
                  { b1, b2, b3, b4, t1, t2, t3 },
                  0.5,
                  0.25,
                  1.75 });
    return s;
}

TEST(Arb8, FewerVerticesLayoutsAndFaces)
{
    for (Solid &s : Solids()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.arb.NumberOfVertices(), s.vertices);
        for (size_t slot = 0; slot < 8; slot++)
            EXPECT_TRUE(Same(s.arb.RawPoint(slot), s.points[s.slots[slot] - 1])) << slot;
        for (size_t i = 1; i <= s.vertices; i++)
            EXPECT_TRUE(Same(s.arb.Point(i), s.points[i - 1])) << i;
        EXPECT_TRUE(Same(s.arb.Point(s.vertices + 1), Vector3D(0, 0, 0)));
        EXPECT_FALSE(s.arb.IsValid()); // unnamed
        s.arb.SetName(s.name);
        EXPECT_TRUE(s.arb.IsValid());

        /* The base wound the other way round faces inwards. */
        Arb8 turned(s.arb);
        turned.SetRawPoint(1, b4);
        turned.SetRawPoint(3, b2);
        EXPECT_EQ(turned.NumberOfVertices(), s.vertices);
        EXPECT_FALSE(turned.IsValid());
    }
}

TEST(Arb8, SetPointMovesEveryRepeatedSlot)
{
    Arb8 cut(b1, b2, b3, b4, Vector3D(0.5, 0, 2), Vector3D(0.25, 1, 1), Vector3D(0.75, 1, 1));
    Vector3D q(0.5, 0, 3);
    cut.SetPoint(5, q);
    EXPECT_TRUE(Same(cut.RawPoint(4), q));
    EXPECT_TRUE(Same(cut.RawPoint(7), q));
    Vector3D r(2, 0, 0);
    cut.SetPoint(4, r);
    EXPECT_TRUE(Same(cut.RawPoint(3), r));
    EXPECT_TRUE(Same(cut.RawPoint(7), q));
    EXPECT_EQ(cut.NumberOfVertices(), 7u);

    Arb8 pyramid(b1, b2, b3, b4, Vector3D(0.5, 0.5, 1));
    pyramid.SetPoint(5, Vector3D(0.5, 0.5, 3));
    for (size_t slot = 4; slot < 8; slot++)
        EXPECT_EQ(pyramid.RawPoint(slot).components[2], 3.0) << slot;
    pyramid.SetPoint(5, b1); // onto a base vertex: nothing
    EXPECT_EQ(pyramid.Point(5).components[2], 3.0);

    Arb8 wedge(b1, b2, b3, b4, Vector3D(0, 0.5, 1), Vector3D(1, 0.5, 1));
    wedge.SetPoint(6, Vector3D(1, 0.5, 2));
    EXPECT_EQ(wedge.RawPoint(6).components[2], 2.0);
    EXPECT_EQ(wedge.RawPoint(7).components[2], 2.0);
    EXPECT_EQ(wedge.RawPoint(5).components[2], 1.0);
    EXPECT_EQ(wedge.NumberOfVertices(), 6u);
}

struct Chords : ConstDatabase::HitCallback {
    std::vector<std::pair<double, double>> seen;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        seen.push_back({ h.InDistance(), h.OutDistance() });
        return true;
    }
};

void StoreAndTrace(Database &db)
{
    for (Solid &s : Solids()) {
        SCOPED_TRACE(s.name);
        s.arb.SetName(s.name);
        ASSERT_TRUE(db.Add(s.arb));
        std::string region = std::string(s.name) + ".r";
        Combination c;
        c.SetName(region.c_str());
        c.SetIsRegion(true);
        c.AddLeaf(s.name);
        ASSERT_TRUE(db.Add(c));

        Object *o = db.Get(s.name);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Type(), Arb8::ClassName());
        const Arb8 *back = static_cast<const Arb8 *>(o);
        EXPECT_EQ(back->NumberOfVertices(), s.vertices);
        for (size_t slot = 0; slot < 8; slot++)
            EXPECT_TRUE(Same(back->RawPoint(slot), s.arb.RawPoint(slot))) << slot;
        EXPECT_TRUE(back->IsValid());
        o->Destroy();

        db.UnSelectAll();
        db.Select(region.c_str());
        Ray3D ray;
        ray.start = Vector3D(s.x, s.y, -10);
        ray.direction = Vector3D(0, 0, 1);
        Chords hits;
        db.ShootRay(ray, hits);
        ASSERT_EQ(hits.seen.size(), 1u);
        EXPECT_NEAR(hits.seen[0].first, 10, 1e-9);
        EXPECT_NEAR(hits.seen[0].second, 10 + s.top, 1e-9);
    }
}

TEST(Arb8, FewerVerticesThroughMemoryDatabase)
{
    MemoryDatabase db;
    StoreAndTrace(db);
}

TEST(Arb8, FewerVerticesThroughFileDatabase)
{
    ci::ScratchDir dir;
    std::string path = dir.File("arbs.g");
    FileDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    StoreAndTrace(db);
}

} // namespace
