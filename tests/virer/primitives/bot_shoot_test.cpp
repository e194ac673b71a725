// Triangle meshes stored in a database, loaded and shot through
// rt_shootray: a closed torus in pieces and through the engine, and a
// plate mesh in pieces whose segments are made once, checked against a
// long-double brute force of the mesh and against hand-worked plates.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "ku/bitv.h"
#include "ku/log.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "walk_test_util.h"
#include "zovavo/mk_bot.h"
#include "zovavo/wdb.h"

namespace {

struct Part {
    double in, out;
};

int collect_hit(struct application *ap, struct partition *head, struct seg *)
{
    std::vector<Part> *out = (std::vector<Part> *)ap->a_user_ptr;
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        out->push_back({ pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist });
    return 1;
}

int collect_miss(struct application *)
{
    return 0;
}

class BotShoot : public WalkDbTest {
  protected:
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
        unsetenv("VIRER_BOT_MINTIE");
        WalkDbTest::TearDown();
    }
    void load(const char *top)
    {
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, top), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
    }
    std::vector<Part> shoot(const double p[3], const double d[3])
    {
        std::vector<Part> got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = collect_hit;
        ap.a_miss = collect_miss;
        ap.a_user_ptr = &got;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        return got;
    }
};

class BotShootPaths : public BotShoot, public ::testing::WithParamInterface<const char *> {};

TEST_P(BotShootPaths, TorusInLengthsMatchTheBruteForce)
{
    setenv("VIRER_BOT_MINTIE", GetParam(), 1);
    const bool engine = strcmp(GetParam(), "0") != 0;
    BotMesh m = bot_torus(3, 1, 48, 16);
    ASSERT_EQ(mk_bot(wdbp, "t.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, m.v.size() / 3, m.faces(),
                     m.v.data(), m.f.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(mk_region1(wdbp, "r", "t.bot", nullptr, nullptr, nullptr), 0);
    load("r");
    ASSERT_EQ(rtip->nsolids, 1u);
    struct soltab *stp = rtip->rti_Solids[0];
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    EXPECT_EQ(bs->tie != nullptr, engine);
    EXPECT_EQ(stp->st_npieces > 1, !engine);
    uint64_t seed = 17;
    int hits = 0;
    for (int i = 0; i < 3000; i++) {
        double u[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1) };
        kn_vec_unitize(u);
        double p[3], d[3], tgt[3] = { prim_rand(&seed, -4, 4), prim_rand(&seed, -4, 4),
                                      prim_rand(&seed, -1, 1) };
        KN_VSCALE(p, u, 9);
        KN_VSUB2(d, tgt, p);
        kn_vec_unitize(d);
        std::vector<Part> got = shoot(p, d);
        double len = 0;
        for (const Part &pt : got)
            len += pt.out - pt.in;
        long double want = bot_brute_inside_length(m, p, d);
        ASSERT_NEAR(len, (double)want, 1e-7) << "ray " << i;
        hits += !got.empty();
    }
    EXPECT_GT(hits, 1000);
}

INSTANTIATE_TEST_SUITE_P(PiecesAndEngine, BotShootPaths, ::testing::Values("0", "100"));

TEST_F(BotShoot, PlatePiecesMakeTheirSegmentsOnce)
{
    // 40 plates of thickness 0.5 (append) stacked along z, in pieces: a
    // ray down the stack gets 40 partitions, each one plate thick
    BotMesh m;
    for (int k = 0; k < 40; k++)
        m.tri(m.vert(-1, -1, k), m.vert(1, -1, k), m.vert(0, 1, k));
    std::vector<double> th(40, 0.5);
    struct ku_bitv *fm = ku_bitv_new(40);
    for (int k = 0; k < 40; k++)
        KU_BITV_SET(fm, k);
    ASSERT_EQ(mk_bot(wdbp, "p.bot", RT_BOT_PLATE_NOCOS, RT_BOT_UNORIENTED, 0, m.v.size() / 3,
                     m.faces(), m.v.data(), m.f.data(), th.data(), fm),
              0);
    ku_bitv_free(fm);
    ASSERT_EQ(mk_region1(wdbp, "r", "p.bot", nullptr, nullptr, nullptr), 0);
    setenv("VIRER_BOT_MINTIE", "0", 1); // the pieces
    load("r");
    ASSERT_GT(rtip->rti_Solids[0]->st_npieces, 1);
    const double p[3] = { 0.1, -0.2, -3 }, up[3] = { 0, 0, 1 };
    std::vector<Part> got = shoot(p, up);
    ASSERT_EQ(got.size(), 40u);
    for (int k = 0; k < 40; k++) {
        EXPECT_NEAR(got[k].in, 3 + k, 1e-9);
        EXPECT_NEAR(got[k].out, 3.5 + k, 1e-9);
    }
}

} // namespace
