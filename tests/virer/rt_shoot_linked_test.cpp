/*
 * rt_shoot_linked_test.cpp: the shooter on a finished (linked) partition,
 * which walks it with one descent and a stack and passes over empty cells,
 * gives the partitions of the walk that descends from the root for every
 * cell.  Seeded scenes mix spheres, ellipsoids, tori,
 * cylinders, cones, boxes, parallelepipeds and half-spaces in regions
 * built with union, intersection, subtraction and exclusive-or; every ray
 * is shot linked and unlinked (the old walk, kept as the reference), in
 * first-hit and full mode, and the partitions must hold the same regions,
 * solids and flips with distances equal to 1e-9 relative.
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
#include "virer/primitives/tor.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "zovavo/wdb.h"

namespace {

class LinkedWalkTest : public RtDbTest {
  protected:
    std::vector<std::string> solids;

    /* One solid of a seeded kind (seeded_solid.h) at c of size r. */
    void add_solid(std::mt19937 &rng, int kind, const double c[3], double r)
    {
        std::string name = "s" + std::to_string(solids.size());
        ASSERT_EQ(seeded_solid(wdbp, name, rng, kind, c, r), 0) << name;
        solids.push_back(name);
    }

    /* nreg regions of two or three solids each, every operator used; the
     * last one is a half-space beyond the solids minus a finite solid, so
     * that one region's box is unbounded. */
    void build(unsigned seed, int nreg, double w)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(-w, w), rad(1.0, w / 5);
        static const char *const ops[] = { "u", "+", "-", "^" };
        std::string all;
        for (int i = 0; i < nreg; i++) {
            double c[3] = { pos(rng), pos(rng), pos(rng) }, r = rad(rng);
            size_t first = solids.size();
            int nmem = 2 + (int)(rng() % 2);
            std::vector<const char *> op(nmem, "u");
            for (int k = 0; k < nmem; k++) {
                double ck[3] = { c[0] + 0.5 * r * (k - 1), c[1], c[2] + 0.3 * r * k };
                if (k > 0)
                    op[k] = i == nreg - 1 ? "-" : ops[rng() % 4];
                int kind = (int)(rng() % SEEDED_FINITE_KINDS);
                /* Half-spaces only where they cut a finite solid. */
                if (k > 0 && (op[k][0] == '+' || op[k][0] == '-') && rng() % 3 == 0)
                    kind = SEEDED_HALF_NEAR;
                if (i == nreg - 1 && k == 0)
                    kind = SEEDED_HALF_BEHIND;
                /* The far half-space lies beyond every solid of the cube. */
                add_solid(rng, kind, ck, kind == SEEDED_HALF_BEHIND ? w : r * (k == 0 ? 1.0 : 0.7));
            }
            std::string text = "l " + solids[first];
            for (int k = 1; k < nmem; k++)
                text = std::string(op[k]) + " {" + text + "} {l " + solids[first + (size_t)k] + "}";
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
        rt_init_resource(&res, 0, rtip);
        ASSERT_EQ(rtip->rti_cut_linked, 1);
    }

    std::vector<ShootPt> shoot(const double p[3], const double d[3], int onehit, int linked)
    {
        rtip->rti_cut_linked = linked;
        std::vector<ShootPt> pts = shoot_kept(rtip, &res, p, d, onehit);
        rtip->rti_cut_linked = 1;
        return pts;
    }

    /* nrays seeded rays from outside, from inside and along the axes;
     * returns the rays that hit something. */
    int compare_rays(unsigned seed, int nrays, double w)
    {
        std::mt19937 rng(seed);
        int hits = 0;
        for (int i = 0; i < nrays; i++) {
            double p[3], d[3];
            shoot_cell_ray(rng, i, w, p, d);
            for (int onehit : { 1, 0 }) {
                std::vector<ShootPt> got = shoot(p, d, onehit, 1);
                std::vector<ShootPt> want = shoot(p, d, onehit, 0);
                std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
                if (shoot_expect_same(got, want, what, SHOOT_DIST_CLOSE))
                    hits += onehit && !got.empty();
            }
        }
        return hits;
    }
};

TEST_F(LinkedWalkTest, EveryKindAndOperatorGivesTheUnlinkedPartitions)
{
    build(20261230, 48, 60);
    EXPECT_GT(compare_rays(7, 1500, 60), 150);
    EXPECT_EQ(0, res.re_rays_truncated);
}

TEST_F(LinkedWalkTest, ACrowdedSceneOfSmallSolidsGivesTheUnlinkedPartitions)
{
    /* Many small solids: a deep partition with many cells per ray. */
    build(4242, 240, 80);
    EXPECT_GT(compare_rays(8, 800, 80), 80);
    EXPECT_EQ(0, res.re_rays_truncated);
}

} // namespace
