/*
 * prim_shoot_test.cpp: end to end through the engine: a database of
 * boxes (eight-vertex polyhedra), cylinders and cones, some with a pointed
 * end, combined into regions by subtraction, intersection and union, is
 * loaded, prepared and shot; the partitions must match a one-dimensional
 * interval evaluation of the same trees over the closed-form chords of
 * the solids.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "kt_fatal.h"
#include "prim_interval_model.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "zovavo/wdb.h"

namespace {

class PrimShootTest : public WalkDbTest {
protected:
    PrimModel model;
    struct rt_i *rtip = nullptr;
    struct resource res;

    void SetUp() override
    {
        WalkDbTest::SetUp();
        memset(&res, 0, sizeof(res));
    }
    void TearDown() override
    {
        if (rtip)
            rt_free_rti(rtip);
        if (res.re_magic)
            rt_clean_resource_complete(NULL, &res);
        WalkDbTest::TearDown();
    }
    int box(const char *name, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const double lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        EXPECT_EQ(mk_rpp(wdbp, name, lo, hi), 0);
        return model.box(name, lo, hi);
    }
    int cone(const char *name, const double base[3], const double h[3], double r0, double r1)
    {
        EXPECT_EQ(mk_trc_h(wdbp, name, base, h, r0, r1), 0);
        return model.cone(name, base, h, r0, r1);
    }
    int op(int o, int l, int r) { return model.op(o, l, r); }
    void region(const char *name, int root)
    {
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, name, model.text(root).c_str(), o), 0) << model.text(root);
        model.region(name, root);
    }
    /* Four regions in four slabs of x, so that none overlaps another. */
    void build()
    {
        const double up[3] = {0, 0, 8}, alongx[3] = {6, 0, 0}, tilted[3] = {1, 0.5, 6};
        const double c1[3] = {-5, 0, -4}, c2[3] = {1, 0, -3}, c3[3] = {6, 0, 0};
        const double c4[3] = {9, 0, 2.5}, c5[3] = {17, 0, -3}, h3[3] = {0, 0, 3};
        /* a box with a round hole */
        int a = op(OP_SUBTRACT, box("box1", -8, -3, -3, -2, 3, 3), cone("cyl1", c1, up, 1.5, 1.5));
        /* a cone cut to a box */
        int b = op(OP_INTERSECT, cone("cone1", c2, tilted, 3, 1),
                   box("box2", 0, -1.5, -2, 4, 1.5, 2));
        /* a lying cylinder with a slot, and a pointed cone on it */
        int slot = op(OP_SUBTRACT, cone("cyl2", c3, alongx, 2, 2), box("box3", 7, -1, -3, 9, 1, 3));
        int c = op(OP_UNION, slot, cone("cone2", c4, h3, 2, 0));
        /* a cone standing on its point, with a slot */
        const double h6[3] = {0, 0, 6};
        int d = op(OP_SUBTRACT, cone("cone3", c5, h6, 0, 3), box("box4", 16, -4, 1, 18, 4, 2));
        region("A", a);
        region("B", b);
        region("C", c);
        region("D", d);
        ASSERT_EQ(wt_comb(wdbp, "all", "u {u {l A} {l B}} {u {l C} {l D}}"), 0);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
    }
};

int pts_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    *(std::vector<ShootPt> *)ap->a_user_ptr = shoot_pts(PartHeadp);
    return 1;
}

int pts_miss(struct application *)
{
    return 0;
}

TEST_F(PrimShootTest, PartitionsMatchTheIntervalEvaluationOfClosedFormChords)
{
    {
        kt::LogCapture log;
        build();
        EXPECT_EQ(log.text, "NOTE: tgc(cone3): degenerate end exchanged\n");
    }
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1, 1);
    int compared = 0, degenerate = 0, hit = 0;
    for (int i = 0; i < 3000; i++) {
        double p[3], d[3], target[3];
        /* from a sphere around the model towards a point of its box */
        double dir[3] = {u(rng), u(rng), u(rng)};
        kn_vec_unitize(dir);
        const double centre[3] = {6, 0, 0};
        for (int k = 0; k < 3; k++) {
            p[k] = centre[k] + 30 * dir[k];
            target[k] = centre[k] + u(rng) * (k == 0 ? 14 : 4);
        }
        KN_VSUB2(d, target, p);
        kn_vec_unitize(d);
        std::vector<ShootPt> want;
        if (!model.truth(p, d, &want)) {
            degenerate++;
            continue;
        }
        std::vector<ShootPt> got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = pts_hit;
        ap.a_miss = pts_miss;
        ap.a_user_ptr = &got;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        compared++;
        hit += !want.empty();
        ASSERT_EQ(got.size(), want.size()) << "ray " << i;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_NEAR(got[k].in, want[k].in, 1e-6) << "ray " << i << " pt " << k;
            EXPECT_NEAR(got[k].out, want[k].out, 1e-6) << "ray " << i << " pt " << k;
            EXPECT_EQ(got[k].region, want[k].region) << "ray " << i << " pt " << k;
        }
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(hit, 1000);
    /* the cylinders went to their own row, the cones stayed cones */
    int recs = 0, tgcs = 0, arbs = 0;
    for (uint64_t i = 0; i < rtip->nsolids; i++) {
        recs += rtip->rti_Solids[i]->st_id == ID_REC;
        tgcs += rtip->rti_Solids[i]->st_id == ID_TGC;
        arbs += rtip->rti_Solids[i]->st_id == ID_ARB8;
    }
    EXPECT_EQ(recs, 2);
    EXPECT_EQ(tgcs, 3);
    EXPECT_EQ(arbs, 4);
}

}  // namespace
