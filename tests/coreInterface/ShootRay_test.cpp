/*
 * ShootRay_test.cpp: rays through selected regions of spheres against the
 * closed forms of their chords, normals and colours; early stops,
 * overlaps, direction normalisation and shooting from several threads.
 */
#include <math.h>

#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Combination.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

struct Seen {
    std::string region;
    double in, out;
    Vector3D inNormal, outNormal, inPoint;
    bool hasColor;
    double red;
};

struct Collect : ConstDatabase::HitCallback {
    std::vector<Seen> seen;
    size_t stopAfter = 1000;
    bool throwIt = false;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        if (throwIt)
            throw 1;
        Seen s{ h.RegionName(), h.InDistance(), h.OutDistance(), h.InNormal(),
                h.OutNormal(),  h.InPoint(),    h.HasColor(),    h.Red() };
        seen.push_back(s);
        return seen.size() < stopAfter;
    }
};

void AddSphere(Database &db, const char *name, double x, double r)
{
    Sphere s(Vector3D(x, 0, 0), r);
    s.SetName(name);
    ASSERT_TRUE(db.Add(s));
}

void AddRegion(Database &db, const char *name, const char *a, const char *minus = nullptr,
               bool colored = false)
{
    Combination c;
    c.SetName(name);
    c.SetIsRegion(true);
    c.AddLeaf(a);
    if (minus)
        c.Tree().Apply(Combination::ConstTreeNode::Subtraction, minus);
    if (colored) {
        c.SetHasColor(true);
        c.SetRed(0.5);
    }
    ASSERT_TRUE(db.Add(c));
}

Ray3D AlongX(double length = 1.0)
{
    Ray3D ray;
    ray.start = Vector3D(-10, 0, 0);
    ray.direction = Vector3D(length, 0, 0);
    return ray;
}

/* Two unit spheres at x = 0 and x = 5 in regions r1 and r2 (r2 coloured),
 * a shell r3 = big - small at x = 20. */
class ShootRayTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        AddSphere(db, "s1", 0, 1);
        AddSphere(db, "s2", 5, 1);
        AddSphere(db, "big", 20, 2);
        AddSphere(db, "small", 20, 1);
        AddRegion(db, "r1", "s1");
        AddRegion(db, "r2", "s2", nullptr, true);
        AddRegion(db, "r3", "big", "small");
        AddRegion(db, "r1dup", "s1");
    }
    MemoryDatabase db;
};

TEST_F(ShootRayTest, PartitionsInDistanceOrder)
{
    Collect none;
    db.ShootRay(AlongX(), none);
    EXPECT_TRUE(none.seen.empty()); // nothing selected
    db.Select("r1");
    db.Select("r2");
    db.Select("r3");
    Collect c;
    db.ShootRay(AlongX(2.0), c); // a direction of length 2 is made unit
    ASSERT_EQ(c.seen.size(), 4u);
    EXPECT_EQ(c.seen[0].region, "/r1");
    EXPECT_NEAR(c.seen[0].in, 9, 1e-9);
    EXPECT_NEAR(c.seen[0].out, 11, 1e-9);
    EXPECT_NEAR(c.seen[0].inNormal.components[0], -1, 1e-9);
    EXPECT_NEAR(c.seen[0].outNormal.components[0], 1, 1e-9);
    EXPECT_NEAR(c.seen[0].inPoint.components[0], -1, 1e-9);
    EXPECT_FALSE(c.seen[0].hasColor);
    EXPECT_DOUBLE_EQ(c.seen[0].red, 1.0); // the default colour, not valid
    EXPECT_NEAR(c.seen[1].in, 14, 1e-9);
    EXPECT_TRUE(c.seen[1].hasColor);
    EXPECT_NEAR(c.seen[1].red, 128 / 255.0, 1e-6);
    /* The shell: out of the big sphere's entry, then the small sphere's
     * surface, where the region's normal points back towards -x. */
    EXPECT_NEAR(c.seen[2].in, 28, 1e-9);
    EXPECT_NEAR(c.seen[2].out, 29, 1e-9);
    EXPECT_NEAR(c.seen[2].outNormal.components[0], 1, 1e-9);
    EXPECT_NEAR(c.seen[3].in, 31, 1e-9);
    EXPECT_NEAR(c.seen[3].inNormal.components[0], -1, 1e-9); // flipped: out of the region

    Collect first;
    first.stopAfter = 1;
    db.ShootRay(AlongX(), first);
    EXPECT_EQ(first.seen.size(), 1u);
    Collect one;
    db.ShootRay(AlongX(), one, ConstDatabase::StopAfterFirstHit);
    ASSERT_GE(one.seen.size(), 1u);
    EXPECT_NEAR(one.seen[0].in, 9, 1e-9);
    Collect thrower;
    thrower.throwIt = true;
    EXPECT_NO_THROW(db.ShootRay(AlongX(), thrower));
    Collect again;
    db.ShootRay(AlongX(), again);
    EXPECT_EQ(again.seen.size(), 4u);
}

TEST_F(ShootRayTest, OverlapsReportedPerRegion)
{
    db.Select("r1");
    db.Select("r1dup");
    db.Select("r2");
    Collect plain;
    db.ShootRay(AlongX(), plain);
    ASSERT_EQ(plain.seen.size(), 2u);
    Collect both;
    db.ShootRay(AlongX(), both, ConstDatabase::WithOverlaps);
    ASSERT_EQ(both.seen.size(), 3u);
    EXPECT_NE(both.seen[0].region, both.seen[1].region);
    EXPECT_EQ(both.seen[0].in, both.seen[1].in);
    EXPECT_NEAR(both.seen[2].in, 14, 1e-9);
    Collect stop;
    stop.stopAfter = 1;
    db.ShootRay(AlongX(), stop, ConstDatabase::WithOverlaps);
    EXPECT_EQ(stop.seen.size(), 1u); // the ordinary partitions are not reported
}

TEST_F(ShootRayTest, SelectionAndBox)
{
    db.Select("r1");
    EXPECT_FALSE(db.SelectionIsEmpty());
    Vector3D lo = db.BoundingBoxMinima();
    EXPECT_LE(lo.components[0], -1.0);
    db.Select("r2"); // after preparation nothing more is added
    Collect c;
    db.ShootRay(AlongX(), c);
    EXPECT_EQ(c.seen.size(), 1u);
    db.UnSelectAll();
    EXPECT_TRUE(db.SelectionIsEmpty());
    db.Select("r2");
    Collect d;
    db.ShootRay(AlongX(), d);
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_NEAR(d.seen[0].in, 14, 1e-9);
}

/* Each thread shoots through its own database: its own resource and its
 * own recovery point.  Loading, preparation and release are done one
 * thread at a time here so that the threads meet only in the shooting;
 * ConcurrentDatabases_test runs set-up and release at once. */
TEST(ShootRayThreads, EightThreadsEachWithItsDatabase)
{
    ci::ScratchDir dir;
    std::vector<std::string> paths;
    {
        MemoryDatabase db;
        AddSphere(db, "s1", 0, 1);
        AddRegion(db, "r1", "s1");
        for (int t = 0; t < 8; t++) {
            paths.push_back(dir.File(("t" + std::to_string(t) + ".g").c_str()));
            ASSERT_TRUE(db.Save(paths.back().c_str()));
        }
    }
    std::vector<int> good(8, 0);
    std::mutex setUp;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            ConstDatabase *owned;
            {
                std::lock_guard<std::mutex> lock(setUp);
                owned = new ConstDatabase;
                if (owned->Load(paths[t].c_str())) {
                    owned->Select("r1");
                    (void)owned->BoundingBoxMinima(); // prepares
                }
            }
            ConstDatabase &db = *owned;
            int ok = 0;
            for (int i = 0; i < 200; i++) {
                Collect c;
                Ray3D ray = AlongX();
                ray.start.components[1] = (i % 10) * 0.05;
                db.ShootRay(ray, c);
                double y = ray.start.components[1];
                double half = sqrt(1 - y * y);
                if (c.seen.size() == 1 && fabs(c.seen[0].in - (10 - half)) < 1e-9 &&
                    fabs(c.seen[0].inNormal.components[1] - y) < 1e-9)
                    ok++;
            }
            good[t] = ok;
            std::lock_guard<std::mutex> lock(setUp);
            delete owned;
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(good[t], 200) << "thread " << t;
}

} // namespace
