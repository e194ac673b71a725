/*
 * rt_shoot_everywhere_test.cpp: regions whose boxes are unbounded (a
 * half-space minus, with or alone beside finite solids) put their
 * half-spaces in every cell; once a ray has shot one cell, the stacked
 * walk passes over cells that list nothing else.  Seeded scenes of every
 * finite kind under every operator, with such walls, shot with that
 * passing over and without it (rt_walk_skip_everywhere 0, the reference):
 * the partitions must be the same to the last bit, and so must the
 * resource's counts of shots and skips.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "seeded_solid.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_walk_internal.h"
#include "zovavo/wdb.h"

namespace {

class EverywhereShootTest : public RtDbTest {
  protected:
    std::vector<std::string> solids;
    struct resource on_res, off_res;

    void SetUp() override
    {
        RtDbTest::SetUp();
        memset(&on_res, 0, sizeof(on_res));
        memset(&off_res, 0, sizeof(off_res));
    }
    void TearDown() override
    {
        rt_walk_skip_everywhere = 1;
        /* Freeing the instance resets its resources; what they hold goes
         * with them. */
        if (rtip)
            rt_free_rti(rtip);
        rtip = nullptr;
        for (struct resource *r : { &on_res, &off_res })
            if (r->re_magic)
                rt_clean_resource_complete(NULL, r);
        RtDbTest::TearDown();
    }

    void add_solid(std::mt19937 &rng, int kind, const double c[3], double r)
    {
        std::string name = "s" + std::to_string(solids.size());
        ASSERT_EQ(seeded_solid(wdbp, name, rng, kind, c, r), 0) << name;
        solids.push_back(name);
    }

    /* nreg finite regions of two or three solids under every operator,
     * then nwall regions with an unbounded box: a far half-space minus a
     * finite solid, with one unioned, or alone. */
    void build(unsigned seed, int nreg, int nwall, double w)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(-w, w), rad(1.0, w / 5);
        static const char *const ops[] = { "u", "+", "-", "^" };
        std::string all;
        for (int i = 0; i < nreg + nwall; i++) {
            const bool wall = i >= nreg;
            double c[3] = { pos(rng), pos(rng), pos(rng) }, r = rad(rng);
            size_t first = solids.size();
            int nmem = wall ? 1 + (i - nreg) % 3 : 2 + (int)(rng() % 2);
            std::vector<const char *> op((size_t)nmem, "u");
            for (int k = 0; k < nmem; k++) {
                double ck[3] = { c[0] + 0.5 * r * (k - 1), c[1], c[2] + 0.3 * r * k };
                if (k > 0)
                    op[(size_t)k] = wall ? (k == 1 ? "-" : "u") : ops[rng() % 4];
                int kind = (int)(rng() % SEEDED_FINITE_KINDS);
                if (!wall && k > 0 && (op[(size_t)k][0] == '+' || op[(size_t)k][0] == '-') &&
                    rng() % 3 == 0)
                    kind = SEEDED_HALF_NEAR;
                if (wall && k == 0)
                    kind = SEEDED_HALF_BEHIND;
                add_solid(rng, kind, ck, kind == SEEDED_HALF_BEHIND ? w : r * (k == 0 ? 1.0 : 0.7));
            }
            std::string text = "l " + solids[first];
            for (int k = 1; k < nmem; k++)
                text = std::string(op[(size_t)k]) + " {" + text + "} {l " +
                       solids[first + (size_t)k] + "}";
            wt_comb_opts o;
            o.region = 1;
            o.region_id = i + 1;
            std::string rname = "r" + std::to_string(i);
            ASSERT_EQ(wt_comb(wdbp, rname.c_str(), text.c_str(), o), 0) << text;
            all = all.empty() ? "l " + rname : "u {" + all + "} {l " + rname + "}";
        }
        ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&on_res, 0, rtip);
        rt_init_resource(&off_res, 1, rtip);
        ASSERT_EQ(rtip->rti_cut_linked, 1);
    }

    /* Leaves the walk may pass over. */
    size_t marked_leaves(const union cutter *cutp)
    {
        if (cutp->cut_type == CUT_CUTNODE)
            return marked_leaves(cutp->cn.cut_left) + marked_leaves(cutp->cn.cut_right);
        return (cutp->bn.box_walk_skip & RT_CELL_SKIP_EVERYWHERE) ? 1 : 0;
    }

    std::vector<ShootPt> shoot(const double p[3], const double d[3], int onehit, double length,
                               int skip)
    {
        std::vector<ShootPt> pts;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = skip ? &on_res : &off_res;
        ap.a_hit = shoot_keep_hit;
        ap.a_miss = shoot_keep_miss;
        ap.a_user_ptr = &pts;
        ap.a_onehit = onehit;
        ap.a_ray_length = length;
        ap.a_logoverlap = shoot_quiet_overlap;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_walk_skip_everywhere = skip;
        rt_shootray(&ap);
        rt_walk_skip_everywhere = 1;
        return pts;
    }

    /* nrays seeded rays from outside and inside, some parallel to cell
     * faces, in first-hit, two-hit and full mode, some with a length;
     * returns the first-hit rays that hit something. */
    int compare_rays(unsigned seed, int nrays, double w)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        int hits = 0;
        for (int i = 0; i < nrays; i++) {
            double p[3], d[3];
            shoot_cell_ray(rng, i, w, p, d);
            const double length = i % 7 == 0 ? w * (1 + u(rng)) : 0;
            for (int onehit : { 1, 2, 0 }) {
                std::vector<ShootPt> got = shoot(p, d, onehit, length, 1);
                std::vector<ShootPt> want = shoot(p, d, onehit, length, 0);
                std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
                if (shoot_expect_same(got, want, what, SHOOT_DIST_EQUAL))
                    hits += onehit == 1 && !got.empty();
            }
        }
        return hits;
    }

    void expect_same_counts()
    {
        EXPECT_EQ(off_res.re_solid_shots, on_res.re_solid_shots);
        EXPECT_EQ(off_res.re_solid_hits, on_res.re_solid_hits);
        EXPECT_EQ(off_res.re_solid_misses, on_res.re_solid_misses);
        EXPECT_EQ(off_res.re_box_prunes, on_res.re_box_prunes);
        EXPECT_EQ(off_res.re_dup_skips, on_res.re_dup_skips);
        EXPECT_EQ(off_res.re_empty_cells, on_res.re_empty_cells);
        EXPECT_EQ(0, on_res.re_rays_truncated);
    }
};

TEST_F(EverywhereShootTest, WallsGiveTheSamePartitionsToTheLastBit)
{
    build(20261230, 60, 3, 60);
    EXPECT_GT(marked_leaves(&rtip->rti_cut_root), 5u);
    EXPECT_GT(compare_rays(17, 1500, 60), 300);
    expect_same_counts();
}

TEST_F(EverywhereShootTest, ACrowdedSceneBeforeOneWallGivesTheSamePartitions)
{
    /* Many small solids: many cells per ray, most listing the wall. */
    build(4243, 240, 1, 80);
    EXPECT_GT(marked_leaves(&rtip->rti_cut_root), 5u);
    EXPECT_GT(compare_rays(18, 800, 80), 150);
    expect_same_counts();
}

} // namespace
