/*
 * rt_shoot_cut_choice_test.cpp: how finely the partition is cut changes
 * which cells a ray walks, never what it finds.  Seeded scenes of many
 * small solids (spheres, ellipsoids, tori, cylinders, cones, boxes,
 * parallelepipeds, and half-spaces cutting finite solids) in regions built
 * with union, intersection, subtraction and exclusive-or are prepared twice
 * from one database: once as preparation cuts them, once with the
 * partition cut again by the former choices, kept here as the reference
 * (a cell at or below the count limit is never cut further; then the
 * empty side of mostly empty cells is cut off).  Every ray must
 * give the same partitions: regions, solids, flips, and distances equal to
 * 1e-9 relative; in first-hit mode the same entry of the first partition
 * (its exit may stop at a boundary that only some walks have met yet).
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cut_test_util.h"
#include "rt_shoot_scene.h"
#include "seeded_solid.h"
#include "virer/primitives/tor.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "zovavo/wdb.h"

namespace {

/* ---- The former cut choices (the reference) ---- */

/* Cutting of every leaf below cutp as it was done before cells at or below
 * the count limit could be cut further. */
void old_optim(struct rt_i *rtip, union cutter *cutp, size_t depth)
{
    for (;;) {
        if (cutp->cut_type == CUT_CUTNODE) {
            old_optim(rtip, cutp->cn.cut_left, depth + 1);
            cutp = cutp->cn.cut_right;
            depth++;
            continue;
        }
        size_t n = rt_ct_piece_count(cutp);
        if (n <= 1 || depth > rtip->rti_cut_depth)
            return;
        if (depth >= 6 && n <= rtip->rti_cut_len)
            return;
        bool cut = false;
        for (int i = 0; i < 3 && !cut; i++) {
            int axis = (int)((depth + (size_t)i) % 3);
            double where, off;
            if (cutp->bn.box_max[axis] - cutp->bn.box_min[axis] < 2.0)
                continue;
            if (!rt_ct_old_assess(cutp, axis, &where, &off))
                continue;
            cut = rt_ct_box(rtip, cutp, axis, where, 0) == 1;
        }
        if (!cut)
            return;
        if (rt_ct_piece_count(cutp->cn.cut_left) >= n && rt_ct_piece_count(cutp->cn.cut_right) >= n)
            return;
    }
}

/* The split of mostly empty cells, a side wider than half the cell cut
 * off at the contents (the scenes have no solids with pieces). */
int old_split_empty(struct rt_i *rtip, union cutter *cutp)
{
    if (cutp->cut_type == CUT_CUTNODE)
        return old_split_empty(rtip, cutp->cn.cut_left) +
               old_split_empty(rtip, cutp->cn.cut_right);
    if (cutp->bn.box_count == 0)
        return 0;
    double min[3] = { INFINITY, INFINITY, INFINITY }, max[3] = { -INFINITY, -INFINITY, -INFINITY };
    for (size_t i = 0; i < cutp->bn.box_count; i++)
        for (int k = 0; k < 3; k++) {
            min[k] = std::min(min[k], cutp->bn.box_solids[i]->st_min[k]);
            max[k] = std::max(max[k], cutp->bn.box_solids[i]->st_max[k]);
        }
    double gap[3];
    int high[3];
    for (int k = 0; k < 3; k++) {
        min[k] = std::max(min[k], cutp->bn.box_min[k]);
        max[k] = std::min(max[k], cutp->bn.box_max[k]);
        double lo = min[k] - cutp->bn.box_min[k], hi = cutp->bn.box_max[k] - max[k];
        high[k] = hi >= lo;
        gap[k] = high[k] ? hi : lo;
    }
    int axis = gap[2] > std::max(gap[0], gap[1]) ? 2 : gap[1] > gap[0] ? 1 : 0;
    double lo = cutp->bn.box_min[axis], hi = cutp->bn.box_max[axis];
    if (!(gap[axis] > 0.5 * (hi - lo)))
        return 0;
    double tol = rtip->rti_tol.dist;
    double where = high[axis] ? max[axis] + tol : min[axis] - tol;
    if (!(where < hi) || !(where > lo) || where - lo < 2.0 || hi - where < 2.0)
        return 0;
    if (!rt_ct_box(rtip, cutp, axis, where, 1))
        return 0;
    return 1 + old_split_empty(rtip, cutp->cn.cut_left) + old_split_empty(rtip, cutp->cn.cut_right);
}

/* Throw the prepared partition away and cut the model box again by the
 * former choices.  The walk then descends from the root (no links). */
void recut_the_old_way(struct rt_i *rtip)
{
    union cutter *root = &rtip->rti_cut_root;
    rt_fr_cut(rtip, root);
    rt_ct_release_storage(root);
    memset(root, 0, sizeof(*root));
    root->cut_type = CUT_BOXNODE;
    KN_VMOVE(root->bn.box_min, rtip->rti_model_min);
    KN_VMOVE(root->bn.box_max, rtip->rti_model_max);
    for (int h = 0; h < RT_NHASH; h++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[h])
        {
            ASSERT_EQ(0, stp->st_npieces);
            if (stp->st_aradius > 0)
                rt_cut_extend(root, stp, rtip);
        }
    }
    old_optim(rtip, root, 0);
    old_split_empty(rtip, root);
    rt_ct_settle(rtip);
    rtip->rti_cut_linked = 0;
}

/* Leaves and the entries they hold. */
void count_leaves(const struct rt_i *rtip, size_t *leaves, size_t *entries)
{
    std::vector<const union cutter *> v;
    cut_test_leaves(&rtip->rti_cut_root, &v);
    *leaves = v.size();
    *entries = 0;
    for (const union cutter *c : v)
        *entries += c->bn.box_count;
}

/* ---- Scenes and rays ---- */

/* One prepared instance of the shared database and its resource. */
struct Prepared {
    struct rt_i *rtip = nullptr;
    struct resource res;
};

class CutChoiceShootTest : public WalkDbTest {
  protected:
    Prepared now, old;
    int nsolids = 0;

    void TearDown() override
    {
        for (Prepared *p : { &now, &old }) {
            if (p->rtip)
                rt_free_rti(p->rtip);
            if (p->res.re_magic)
                rt_clean_resource_complete(NULL, &p->res);
        }
        WalkDbTest::TearDown();
    }

    /* One small solid of a seeded kind (seeded_solid.h) at c of size r. */
    std::string add_solid(std::mt19937 &rng, int kind, const double c[3], double r)
    {
        std::string name = "s" + std::to_string(nsolids++);
        EXPECT_EQ(seeded_solid(wdbp, name, rng, kind, c, r), 0) << name;
        return name;
    }

    /* nreg regions of one to three small solids each (radius 0.8 to rmax)
     * in the cube of half-width w, in clusters so that cells crowd; every
     * operator used, half-spaces only where they cut a finite solid.  Then
     * both instances are prepared. */
    void build(unsigned seed, int nreg, double w, double rmax)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(-w, w), rad(0.8, rmax), near(-6, 6);
        static const char *const ops[] = { "u", "+", "-", "^" };
        std::vector<std::array<double, 3>> centres;
        for (int i = 0; i < 12; i++)
            centres.push_back({ pos(rng), pos(rng), pos(rng) });
        std::string all;
        for (int i = 0; i < nreg; i++) {
            double c[3];
            for (int k = 0; k < 3; k++)
                c[k] = i % 4 == 0 ? pos(rng) : centres[rng() % centres.size()][k] + 2 * near(rng);
            double r = rad(rng);
            int nmem = 1 + (int)(rng() % 3);
            std::string text;
            for (int k = 0; k < nmem; k++) {
                double ck[3] = { c[0] + 0.5 * r * k, c[1] - 0.3 * r * k, c[2] };
                const char *op = k == 0 ? "" : ops[rng() % 4];
                int kind = (int)(rng() % SEEDED_FINITE_KINDS);
                if (k > 0 && (op[0] == '+' || op[0] == '-') && rng() % 3 == 0)
                    kind = SEEDED_HALF_NEAR; /* cutting the region's finite solid */
                std::string s = add_solid(rng, kind, ck, k == 0 ? r : 0.7 * r);
                text = k == 0 ? "l " + s : std::string(op) + " {" + text + "} {l " + s + "}";
            }
            wt_comb_opts o;
            o.region = 1;
            o.region_id = i + 1;
            std::string rname = "r" + std::to_string(i);
            ASSERT_EQ(wt_comb(wdbp, rname.c_str(), text.c_str(), o), 0) << text;
            all = all.empty() ? "l " + rname : "u {" + all + "} {l " + rname + "}";
        }
        ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
        for (Prepared *p : { &now, &old }) {
            memset(&p->res, 0, sizeof(p->res));
            p->rtip = rt_new_rti(dbip);
            ASSERT_NE(p->rtip, nullptr);
            ASSERT_EQ(rt_gettree(p->rtip, "all"), 0);
            rt_prep(p->rtip);
            rt_init_resource(&p->res, 0, p->rtip);
        }
        recut_the_old_way(old.rtip);
    }

    std::vector<ShootPt> shoot(Prepared *p, const double pt[3], const double d[3], int onehit)
    {
        return shoot_kept(p->rtip, &p->res, pt, d, onehit);
    }

    /* nrays seeded rays from outside, from inside and parallel to cell
     * faces, on both instances; returns the first-hit rays that hit. */
    int compare_rays(unsigned seed, int nrays, double w)
    {
        std::mt19937 rng(seed);
        int hits = 0;
        for (int i = 0; i < nrays; i++) {
            double p[3], d[3];
            shoot_cell_ray(rng, i, w, p, d);
            for (int onehit : { 1, 0 }) {
                std::vector<ShootPt> got = shoot(&now, p, d, onehit);
                std::vector<ShootPt> want = shoot(&old, p, d, onehit);
                std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
                /* A first hit ends where the next piece of the ray
                 * begins among the solids shot so far, before pieces of
                 * the same region are merged: its exit depends on the
                 * cells walked.  The exits are compared in full. */
                if (shoot_expect_same(got, want, what, SHOOT_DIST_CLOSE, !onehit))
                    hits += onehit && !got.empty();
            }
        }
        return hits;
    }

    /* The partitions differ (else nothing was compared), the finer one
     * shoots fewer solids, and neither walk gave up on a ray. */
    void expect_finer()
    {
        size_t nl, ne, ol, oe;
        count_leaves(now.rtip, &nl, &ne);
        count_leaves(old.rtip, &ol, &oe);

        EXPECT_GT(nl, ol);
        EXPECT_LT(now.res.re_solid_shots, old.res.re_solid_shots);
        EXPECT_EQ(0, now.res.re_rays_truncated);
        EXPECT_EQ(0, old.res.re_rays_truncated);
    }
};

TEST_F(CutChoiceShootTest, ClustersOfSmallSolidsGiveTheFormerPartitions)
{
    build(9101, 700, 60, 2.5);
    EXPECT_GT(compare_rays(17, 1500, 60), 300);
    expect_finer();
}

TEST_F(CutChoiceShootTest, DenseSmallSolidsGiveTheFormerPartitions)
{
    /* Denser: cells the count limit leaves whole hold several solids. */
    build(3131, 1200, 35, 2.0);
    EXPECT_GT(compare_rays(29, 1200, 35), 500);
    expect_finer();
}

} // namespace
