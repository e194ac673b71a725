/*
 * rt_bool_sole_union_test.cpp: the final pass hands a partition whose
 * every segment's solid serves one and the same all-union region to that
 * region without building the region table.  Every case here runs twice,
 * with that claim and without it (rt_bool_sole_union = 0, the general
 * path kept as the reference), and the two runs must agree on everything
 * a caller sees: the return value, the final and the pending partitions
 * (distances, region, entry and exit segments, flips, covering segments)
 * and the overlap reports.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt_hand_scene.h"
#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree_internal.h"

namespace {

/* What a caller can see of one partition; segments and regions by their
 * position in the scene, so that two scenes built alike compare. */
/* Restores the claim whatever the test does. */
struct SoleUnionSwitch {
    explicit SoleUnionSwitch(int on)
    {
        rt_bool_sole_union = on;
    }
    ~SoleUnionSwitch()
    {
        rt_bool_sole_union = 1;
    }
};

/* One seeded scene of the final pass: solids serving one region, solids
 * shared by two, all-union regions, regions with other operators, now and
 * then an air region; segments on a coarse grid (so that ends meet) with
 * some ends a fraction of the tolerance apart; evaluated whole or in two
 * windows, for full partitions and for a few a_onehit counts. */
SeenRun run_final(unsigned seed, int sole_union)
{
    SoleUnionSwitch sw(sole_union);
    std::mt19937 rng(seed);
    HandScene s;
    s.log_overlaps();
    std::vector<struct soltab *> sols;
    int nsol = 3 + (int)(rng() % 8);
    for (int i = 0; i < nsol; i++)
        sols.push_back(s.solid("s" + std::to_string(i)));
    int nreg = 1 + (int)(rng() % 4);
    for (int i = 0; i < nreg; i++) {
        /* Mostly unions over a run of solids; neighbouring regions share
         * a solid now and then. */
        int first = (int)(rng() % (unsigned)nsol);
        int n = 1 + (int)(rng() % 4);
        union tree *tp = s.leaf(sols[(size_t)first]);
        for (int k = 1; k < n; k++) {
            struct soltab *stp = sols[(size_t)((first + k) % nsol)];
            int op = rng() % 5 == 0 ? (rng() % 2 ? OP_INTERSECT : OP_SUBTRACT) : OP_UNION;
            tp = rng() % 2 ? s.op(op, tp, s.leaf(stp)) : s.op(op, s.leaf(stp), tp);
        }
        s.region("/r" + std::to_string(i), tp, rng() % 7 == 0 ? 1 : 0);
    }
    std::vector<struct seg *> segs;
    int nseg = 1 + (int)(rng() % 12);
    for (int i = 0; i < nseg; i++) {
        double a = (double)(rng() % 40), b = (double)(rng() % 40);
        if (a == b)
            b += 1;
        if (rng() % 4 == 0)
            a += 0.0002 * (double)(rng() % 3); /* within the distance tolerance */
        segs.push_back(s.seg(sols[rng() % sols.size()], std::min(a, b), std::max(a, b)));
    }
    static const int onehits[] = { 0, 0, 1, 1, 2, -1, 3 };
    s.ap.a_onehit = onehits[rng() % 7];
    s.weave(segs);
    SeenRun r;
    if (rng() % 2 == 0) {
        /* First-hit mode evaluates up to the end of a cell, then on. */
        double mid = (double)(rng() % 40) + 0.5;
        r.rets.push_back(s.boolfinal(-2, mid));
        r.rets.push_back(s.boolfinal(mid, INFINITY));
    } else {
        r.rets.push_back(s.boolfinal(-2, INFINITY));
    }
    seen_take(&r, s, segs);
    return r;
}

TEST(RtBoolSoleUnion, FinalPassGivesTheGeneralPathsPartitions)
{
    int claimed_alone = 0, merged = 0;
    for (unsigned trial = 0; trial < 3000; trial++) {
        SeenRun want = run_final(trial, 0);
        SeenRun got = run_final(trial, 1);
        std::string what = "trial " + std::to_string(trial);
        expect_same_run(got, want, what);
        claimed_alone += !want.finals.empty();
        for (const SeenPt &p : want.finals)
            merged += p.segs.size() > 1;
    }
    /* The scenes reach the claim and the merging of neighbours. */
    EXPECT_GT(claimed_alone, 1500);
    EXPECT_GT(merged, 500);
}

/* The shooter over a crowd of spheres and ellipsoids: one large union
 * region (like a model of many touching balls), a few smaller unions, a
 * region with another operator over solids of the large one, and an air
 * region; every ray shot with and without the claim, full partitions and
 * first hit. */
class SoleUnionShootTest : public RtDbTest {
  protected:
    ShootScene scene;

    int union_of(int first, int n)
    {
        int root = -1;
        for (int i = first; i < first + n; i++) {
            scene.nodes.push_back({ OP_SOLID, i, -1, -1 });
            int leaf = (int)scene.nodes.size() - 1;
            if (root < 0) {
                root = leaf;
                continue;
            }
            scene.nodes.push_back({ OP_UNION, -1, root, leaf });
            root = (int)scene.nodes.size() - 1;
        }
        return root;
    }

    void build(unsigned seed, int nsol, double w)
    {
        std::mt19937 rng(seed);
        scene.random(rng, nsol, 0, w, false);
        for (ShootSolid &s : scene.solids) {
            /* Small balls, so that the big union is a crowd. */
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    s.axes[j][k] *= 0.3;
        }
        int big = nsol * 3 / 4;
        scene.regions.push_back({ "big", union_of(0, big), 0, 0 });
        for (int first = big, i = 0; first + 4 <= nsol; first += 4, i++)
            scene.regions.push_back({ "u" + std::to_string(i), union_of(first, 4), i == 1, 0 });
        /* Over solids of the big union and of a small one: these solids
         * serve two regions. */
        scene.nodes.push_back({ OP_SOLID, 1, -1, -1 });
        scene.nodes.push_back({ OP_SOLID, big, -1, -1 });
        int n = (int)scene.nodes.size();
        scene.nodes.push_back({ OP_SUBTRACT, -1, n - 2, n - 1 });
        scene.regions.push_back({ "cut", n, 0, 0 });
        scene.write(wdbp);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
    }

    std::vector<ShootPt> shoot(const double p[3], const double d[3], int onehit, int sole)
    {
        SoleUnionSwitch sw(sole);
        return shoot_kept(rtip, &res, p, d, onehit);
    }
};

TEST_F(SoleUnionShootTest, CrowdedUnionGivesTheGeneralPathsPartitions)
{
    const double w = 40;
    build(77, 1500, w);
    std::mt19937 rng(5);
    int hit_rays = 0, long_lists = 0;
    for (int i = 0; i < 1500; i++) {
        double p[3], d[3];
        shoot_aimed_ray(rng, i, 4, 0.7, w, p, d);
        for (int onehit : { 0, 1 }) {
            std::vector<ShootPt> got = shoot(p, d, onehit, 1);
            std::vector<ShootPt> want = shoot(p, d, onehit, 0);
            std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
            ASSERT_TRUE(shoot_expect_same(got, want, what, SHOOT_DIST_CLOSE));
            hit_rays += onehit == 0 && !got.empty();
            long_lists += got.size() > 3;
        }
    }
    EXPECT_GT(hit_rays, 500) << hit_rays << " " << long_lists;
    EXPECT_GT(long_lists, 300) << hit_rays << " " << long_lists;
}

} // namespace
