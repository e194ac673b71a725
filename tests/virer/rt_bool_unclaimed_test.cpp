/*
 * rt_bool_unclaimed_test.cpp: the final pass's shortcuts over several
 * passes of one ray: a partition left unclaimed is not evaluated again
 * while its segments are the same, and a partition whose segments' solids
 * all serve one region is decided by that region without the region
 * table.  Every case runs with the shortcuts and without them
 * (rt_bool_keep_unclaimed = 0 and rt_bool_sole_union = 0, which build the
 * table and evaluate every partition on every pass, kept as the
 * reference), and the two runs must agree on all a caller sees: each
 * pass's return value, the final and the pending partitions (distances,
 * region, entry and exit segments, flips, covering segments) and the
 * overlap reports.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/bitv.h"
#include "rt_hand_scene.h"
#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree_internal.h"

namespace {

/* A run of several passes, and how often it met the shortcuts. */
struct PassRun : SeenRun {
    int skips_possible = 0; /* passes that met a partition unclaimed before */
    int sole = 0;           /* partitions whose solids serve one region, not all unions */
};

/* Restores the shortcuts whatever the test does. */
struct KeepUnclaimedSwitch {
    explicit KeepUnclaimedSwitch(int on)
    {
        rt_bool_keep_unclaimed = on;
        rt_bool_sole_union = on;
    }
    ~KeepUnclaimedSwitch()
    {
        rt_bool_keep_unclaimed = 1;
        rt_bool_sole_union = 1;
    }
};

/* A random tree over the solids: unions, intersections, subtractions and
 * exclusive-ors, so that many partitions go unclaimed. */
union tree *random_tree(std::mt19937 &rng, HandScene &s, const std::vector<struct soltab *> &sols)
{
    int first = (int)(rng() % sols.size());
    int n = 1 + (int)(rng() % 4);
    union tree *tp = s.leaf(sols[(size_t)first]);
    static const int ops[] = { OP_UNION, OP_INTERSECT, OP_SUBTRACT, OP_SUBTRACT, OP_XOR };
    for (int k = 1; k < n; k++) {
        struct soltab *stp = sols[(first + k) % sols.size()];
        int op = ops[rng() % 5];
        tp = rng() % 2 ? s.op(op, tp, s.leaf(stp)) : s.op(op, s.leaf(stp), tp);
    }
    return tp;
}

/* One seeded ray of the first-hit kind: its segments arrive in two to
 * five batches, as cell by cell, each woven (splitting or growing what
 * earlier passes left unclaimed) and followed by a final pass up to a
 * growing end with the batch's solids marked shot; a last pass to
 * infinity unless one was satisfied.  Ends sit on a coarse grid, some a
 * fraction of the tolerance apart, so that partitions meet and fuse. */
PassRun run_passes(unsigned seed, int keep)
{
    KeepUnclaimedSwitch sw(keep);
    std::mt19937 rng(seed);
    HandScene s;
    s.log_overlaps();
    std::vector<struct soltab *> sols;
    int nsol = 2 + (int)(rng() % 7);
    for (int i = 0; i < nsol; i++)
        sols.push_back(s.solid("s" + std::to_string(i)));
    int nreg = 1 + (int)(rng() % 4);
    for (int i = 0; i < nreg; i++)
        s.region("/r" + std::to_string(i), random_tree(rng, s, sols), rng() % 7 == 0 ? 1 : 0);
    static const int onehits[] = { 1, 1, 1, 2, 3, 4, -1, -2 };
    s.ap.a_onehit = onehits[rng() % 8];

    std::vector<struct seg *> segs;
    int nbatch = 2 + (int)(rng() % 4);
    double end = 0;
    PassRun r;
    for (int b = 0; b < nbatch; b++) {
        std::vector<struct seg *> batch;
        int nseg = 1 + (int)(rng() % 5);
        for (int i = 0; i < nseg; i++) {
            double a = (double)(rng() % 30), c = (double)(rng() % 30);
            if (a == c)
                c += 1;
            if (rng() % 4 == 0)
                a += 0.0002 * (double)(rng() % 3); /* within the distance tolerance */
            struct soltab *stp = sols[rng() % sols.size()];
            batch.push_back(s.seg(stp, std::min(a, c), std::max(a, c)));
            KU_BITV_SET(s.bits, stp->st_bit);
        }
        segs.insert(segs.end(), batch.begin(), batch.end());
        s.weave(batch);
        double start = end;
        end += 1 + (double)(rng() % 12) + (rng() % 3 == 0 ? 0.0003 : 0.0);
        for (const struct partition *pp = s.input.pt_forw; pp != &s.input; pp = pp->pt_forw)
            r.skips_possible += pp->pt_unclaimed_segs != 0;
        for (const struct partition *pp = s.input.pt_forw; pp != &s.input; pp = pp->pt_forw) {
            std::set<const void *> regs;
            bool one_each = true;
            for (int64_t i = 0; i < pp->pt_seglist.end; i++) {
                const struct ku_ptbl *t =
                    &((const struct seg *)pp->pt_seglist.buffer[i])->seg_stp->st_regions;
                one_each = one_each && t->end == 1;
                for (int64_t j = 0; j < t->end; j++)
                    regs.insert(t->buffer[j]);
            }
            r.sole += one_each && regs.size() == 1 &&
                      !((const struct region *)*regs.begin())->reg_all_unions;
        }
        int ret = s.boolfinal(b == 0 ? -2 : start, end);
        r.rets.push_back(ret);
        if (ret == 1)
            break;
    }
    if (r.rets.back() != 1)
        r.rets.push_back(s.boolfinal(end, INFINITY));
    seen_take(&r, s, segs);
    return r;
}

TEST(RtBoolUnclaimed, LaterPassesGiveTheEvaluatingPathsPartitions)
{
    int reached = 0, sole = 0, claimed = 0;
    for (unsigned trial = 0; trial < 4000; trial++) {
        PassRun want = run_passes(trial, 0);
        PassRun got = run_passes(trial, 1);
        std::string what = "trial " + std::to_string(trial);
        expect_same_run(got, want, what);
        reached += got.skips_possible > 0;
        sole += got.sole > 0;
        claimed += !want.finals.empty();
    }
    /* The rays reach both shortcuts often, and claims after them. */
    EXPECT_GT(reached, 1000) << reached << " " << sole << " " << claimed;
    EXPECT_GT(sole, 1000) << reached << " " << sole << " " << claimed;
    EXPECT_GT(claimed, 2000) << reached << " " << sole << " " << claimed;
}

/* The shooter in first-hit mode over overlapping spheres and ellipsoids
 * under every operator, with and without the shortcuts: the same
 * partitions, bit for bit. */
class KeepUnclaimedShootTest : public RtDbTest {
  protected:
    ShootScene scene;

    std::vector<ShootPt> shoot(const double p[3], const double d[3], int onehit, int keep)
    {
        KeepUnclaimedSwitch sw(keep);
        return shoot_kept(rtip, &res, p, d, onehit);
    }
};

TEST_F(KeepUnclaimedShootTest, FirstHitRaysGiveTheEvaluatingPathsPartitions)
{
    const double w = 40;
    std::mt19937 rng(91);
    scene.random(rng, 400, 160, w, true);
    scene.write(wdbp);
    rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep(rtip);
    rt_init_resource(&res, 0, rtip);
    int hit_rays = 0;
    for (int i = 0; i < 2000; i++) {
        double p[3], d[3];
        shoot_aimed_ray(rng, i, 4, 0.7, w, p, d);
        for (int onehit : { 1, 2, -1 }) {
            std::vector<ShootPt> got = shoot(p, d, onehit, 1);
            std::vector<ShootPt> want = shoot(p, d, onehit, 0);
            std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
            ASSERT_TRUE(shoot_expect_same(got, want, what, SHOOT_DIST_EQUAL));
            hit_rays += !got.empty();
        }
    }
    EXPECT_GT(hit_rays, 1500);
}

} // namespace
