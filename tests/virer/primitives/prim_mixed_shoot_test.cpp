/*
 * prim_mixed_shoot_test.cpp: end to end through the engine with every
 * kind of solid in one database: boxes, cylinders, tori and half-spaces
 * combined into regions by subtraction, intersection and union are
 * loaded, prepared and shot; each ray's partitions (distances, entry and
 * exit solids and their flips, regions) must match the interval
 * evaluation of the same trees over the closed-form chords.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "prim_interval_model.h"
#include "virer/functab.h"
#include "virer/primitives/half.h"
#include "virer/primitives/tor.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "zovavo/wdb.h"

namespace {

class PrimMixedShoot : public WalkDbTest {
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
    int box(const char *name, const double lo[3], const double hi[3])
    {
        EXPECT_EQ(mk_rpp(wdbp, name, lo, hi), 0);
        return model.box(name, lo, hi);
    }
    int cyl(const char *name, const double base[3], const double h[3], double r)
    {
        EXPECT_EQ(mk_rcc(wdbp, name, base, h, r), 0);
        return model.cone(name, base, h, r, r);
    }
    /* A torus about the z axis through v. */
    int tor(const char *name, const double v[3], double ra, double rh)
    {
        struct rt_tor_internal *t =
            (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
        t->magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(t->v, v);
        KN_VSET(t->h, 0, 0, 1);
        t->r_a = t->r_b = ra;
        t->r_h = rh;
        KN_VSET(t->a, ra, 0, 0);
        KN_VSET(t->b, 0, ra, 0);
        EXPECT_EQ(wdb_export(wdbp, name, t, ID_TOR, 1.0), 0);
        const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
        return model.tor(name, tor_ref_make(v, z, x, ra, rh));
    }
    /* The half-space n . x <= d, n made unit. */
    int half(const char *name, double nx, double ny, double nz, double d)
    {
        double n[3] = {nx, ny, nz};
        double len = KN_MAGNITUDE(n);
        KN_VSCALE(n, n, 1.0 / len);
        struct rt_half_internal *h =
            (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "test half");
        h->magic = RT_HALF_INTERNAL_MAGIC;
        KN_HSET(h->eqn, n[0], n[1], n[2], d / len);
        EXPECT_EQ(wdb_export(wdbp, name, h, ID_HALF, 1.0), 0);
        return model.half(name, n, d / len);
    }
    void region(const char *name, int root)
    {
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, name, model.text(root).c_str(), o), 0) << model.text(root);
        model.region(name, root);
    }
    /* Four regions apart in x, each mixing two or more kinds. */
    void build()
    {
        const double b1lo[3] = {-20, -3, -3}, b1hi[3] = {-12, 3, 3}, c1[3] = {-16, 0, -4};
        const double up8[3] = {0, 0, 8}, o[3] = {0, 0, 0}, c2[3] = {14, 0, -4};
        const double b2lo[3] = {12.5, -1, 2}, b2hi[3] = {15.5, 1, 6}, t2[3] = {14, 0, 0};
        const double b3lo[3] = {22, -4, -4}, b3hi[3] = {30, 4, 4}, c3[3] = {26, 0, -5};
        const double up10[3] = {0, 0, 10};
        /* a box with a round hole */
        int a = model.op(OP_SUBTRACT, box("box1", b1lo, b1hi), cyl("cyl1", c1, up8, 1.5));
        /* a torus cut by a plane */
        int b = model.op(OP_INTERSECT, tor("tor1", o, 5, 1.5), half("half1", 1, 0, 0, 1));
        /* a standing cylinder with a groove round its waist, and a box
         * standing out of its top */
        int groove = model.op(OP_SUBTRACT, cyl("cyl2", c2, up8, 3), tor("tor2", t2, 3, 1));
        int c = model.op(OP_UNION, groove, box("box2", b2lo, b2hi));
        /* a box cut on a slant, with a hole through it */
        int slant = model.op(OP_INTERSECT, box("box3", b3lo, b3hi), half("half2", 1, 0, 1, 26));
        int d = model.op(OP_SUBTRACT, slant, cyl("cyl3", c3, up10, 1));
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

int mixed_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    *(std::vector<ShootPt> *)ap->a_user_ptr = shoot_pts(PartHeadp);
    return 1;
}

int mixed_miss(struct application *)
{
    return 0;
}

TEST_F(PrimMixedShoot, PartitionsOfBoxesCylindersToriAndHalfSpacesMatchTheIntervalModel)
{
    build();
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> u(-1, 1);
    int compared = 0, hit = 0;
    for (int i = 0; i < 4000; i++) {
        /* from a sphere around the model towards a point of its box */
        double dir[3] = {u(rng), u(rng), u(rng)};
        kn_vec_unitize(dir);
        const double centre[3] = {5, 0, 0};
        double p[3], d[3], target[3];
        for (int k = 0; k < 3; k++) {
            p[k] = centre[k] + 60 * dir[k];
            target[k] = centre[k] + u(rng) * (k == 0 ? 27 : 6);
        }
        KN_VSUB2(d, target, p);
        kn_vec_unitize(d);
        std::vector<ShootPt> want;
        if (!model.truth(p, d, &want))
            continue;
        std::vector<ShootPt> got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = mixed_hit;
        ap.a_miss = mixed_miss;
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
            EXPECT_EQ(got[k].insol, want[k].insol) << "ray " << i << " pt " << k;
            EXPECT_EQ(got[k].outsol, want[k].outsol) << "ray " << i << " pt " << k;
            EXPECT_EQ(got[k].inflip, want[k].inflip) << "ray " << i << " pt " << k;
            EXPECT_EQ(got[k].outflip, want[k].outflip) << "ray " << i << " pt " << k;
        }
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(hit, 1500);
    /* each kind went to its own row */
    int ids[4] = {ID_ARB8, ID_REC, ID_TOR, ID_HALF}, want_n[4] = {3, 3, 2, 2};
    for (int j = 0; j < 4; j++) {
        int n = 0;
        for (uint64_t i = 0; i < rtip->nsolids; i++)
            n += rtip->rti_Solids[i]->st_id == ids[j];
        EXPECT_EQ(n, want_n[j]) << "row " << ids[j];
    }
    EXPECT_EQ(rtip->nsolids, 10u);
}

}  // namespace
