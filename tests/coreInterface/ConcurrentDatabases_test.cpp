/*
 * ConcurrentDatabases_test.cpp: application threads that each load,
 * select, trace and release databases of their own at the same time, with
 * no coordination of their own: on one shared file (whose read-only opens
 * share one database record) and on separate writable databases (tree
 * loading and instance release reach the library's single-thread
 * resource).  Every chord is checked against the sphere's closed form; the
 * thread sanitizer build fails on any race.
 */
#include <math.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/Combination.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"

using namespace KORVID;

namespace {

const int kThreads = 8;

struct Chord : ConstDatabase::HitCallback {
    int hits = 0;
    double in = 0, out = 0;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        ++hits;
        in = h.InDistance();
        out = h.OutDistance();
        return true;
    }
};

void AddBall(Database &db, double radius)
{
    Sphere ball(Vector3D(0, 0, 0), radius);
    ball.SetName("ball");
    Combination region;
    region.SetName("ball.r");
    region.SetIsRegion(true);
    region.AddLeaf("ball");
    db.Add(ball);
    db.Add(region);
}

/* Rays along +x from x = -10 at heights y through a ball of the radius
 * about the origin; the number whose chord matches the closed form. */
int TraceBall(const ConstDatabase &db, double radius, int rays)
{
    int good = 0;
    for (int i = 0; i < rays; i++) {
        double y = radius * (i % 10) * 0.09;
        Ray3D ray;
        ray.start = Vector3D(-10, y, 0);
        ray.direction = Vector3D(1, 0, 0);
        Chord c;
        db.ShootRay(ray, c);
        double half = sqrt(radius * radius - y * y);
        if (c.hits == 1 && fabs(c.in - (10 - half)) < 1e-9 && fabs(c.out - (10 + half)) < 1e-9)
            good++;
    }
    return good;
}

TEST(ConcurrentDatabases, ThreadsOpenAndCloseOneFile)
{
    ci::ScratchDir dir;
    std::string path = dir.File("shared.g");
    {
        MemoryDatabase db;
        AddBall(db, 1.0);
        ASSERT_TRUE(db.Save(path.c_str()));
    }
    const int rounds = 6, rays = 20;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; r++) {
                ConstDatabase db;
                if (!db.Load(path.c_str()))
                    continue;
                db.Select("ball.r");
                good[t] += TraceBall(db, 1.0, rays);
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(good[t], rounds * rays) << "thread " << t;
}

TEST(ConcurrentDatabases, ThreadsLoadTreesAndReleaseTheirOwnDatabases)
{
    ci::ScratchDir dir;
    const int rounds = 4, rays = 20;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            double radius = 1.0 + 0.1 * t;
            std::string path = dir.File(("own" + std::to_string(t) + ".g").c_str());
            for (int r = 0; r < rounds; r++) {
                MemoryDatabase memory;
                AddBall(memory, radius);
                memory.Select("ball.r");
                good[t] += TraceBall(memory, radius, rays);
                memory.UnSelectAll();
                memory.Select("ball.r");
                good[t] += TraceBall(memory, radius, rays);

                FileDatabase file;
                if (!file.Load(path.c_str()))
                    continue;
                if (r == 0)
                    AddBall(file, radius);
                file.Select("ball.r");
                good[t] += TraceBall(file, radius, rays);
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(good[t], rounds * rays * 3) << "thread " << t;
}

} // namespace
