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
#include "ku/parallel.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot/bot_engine.h"
#include "virer/primitives/bot_ray.h"
#include "virer/resource.h"
#include "virer/rt_htbl.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "rt_db_test.h"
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

class BotShoot : public RtDbTest {
  protected:
    void TearDown() override
    {
        unsetenv("VIRER_BOT_MINTIE");
        RtDbTest::TearDown();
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

static void bot_shoot_idle_worker(int, void *) {}

TEST_F(BotShoot, OneThreadLoadKeepsTheMeshOnTheCallingThread)
{
    // after a call on several workers the calling thread's slot keeps their
    // count, which a count of 0 inherits; a load asked for one thread must
    // not take them
    ku_parallel(bot_shoot_idle_worker, 4, nullptr);
    BotMesh m = bot_soup(60000, 0.05, 9); // above the sizes built on workers
    ASSERT_EQ(mk_bot(wdbp, "s.bot", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, m.v.size() / 3,
                     m.faces(), m.v.data(), m.f.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(mk_region1(wdbp, "s", "s.bot", nullptr, nullptr, nullptr), 0);
    const char *top = "s";
    for (int ncpu : { 1, 4 }) {
        if (rtip)
            rt_free_rti(rtip);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettrees(rtip, 1, &top, ncpu), 0);
        EXPECT_EQ(rtip->rti_load_ncpu, 0);
        rt_prep(rtip);
        ASSERT_EQ(rtip->nsolids, 1u);
        const struct bot_specific *bs =
            (const struct bot_specific *)rtip->rti_Solids[0]->st_specific;
        ASSERT_NE(bs->tie, nullptr);
        const size_t threads = ((const struct bot_engine *)bs->tie)->threads;
        if (ncpu == 1)
            EXPECT_EQ(threads, 1u);
        else
            EXPECT_GT(threads, 1u);
    }
}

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

/* What a first-hit test compares: the partitions a shot delivered and
 * how many segments the solid gave. */
struct Final {
    std::vector<double> d;   // in, out of each partition
    std::vector<int> faces;  // in and out face of each partition
    size_t segs = 0;
};

int collect_final(struct application *ap, struct partition *head, struct seg *segs)
{
    Final *out = (Final *)ap->a_user_ptr;
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        out->d.push_back(pp->pt_inhit->hit_dist);
        out->d.push_back(pp->pt_outhit->hit_dist);
        out->faces.push_back(pp->pt_inhit->hit_surfno);
        out->faces.push_back(pp->pt_outhit->hit_surfno);
    }
    for (struct ku_list *lp = segs->l.forw; lp != &segs->l; lp = lp->forw)
        out->segs++;
    return 1;
}

/* m with the faces of n appended (vertices renumbered). */
BotMesh joined(BotMesh m, const BotMesh &n)
{
    int base = (int)(m.v.size() / 3);
    m.v.insert(m.v.end(), n.v.begin(), n.v.end());
    for (int f : n.f)
        m.f.push_back(f + base);
    return m;
}

BotMesh flipped(BotMesh m)
{
    for (size_t k = 0; k < m.faces(); k++)
        std::swap(m.f[3 * k + 1], m.f[3 * k + 2]);
    return m;
}

BotMesh shifted(BotMesh m, double dx, double dy, double dz)
{
    for (size_t k = 0; k < m.v.size(); k += 3) {
        m.v[k] += dx;
        m.v[k + 1] += dy;
        m.v[k + 2] += dz;
    }
    return m;
}

class BotFirstHit : public BotShoot {
  protected:
    Final shoot_final(const double p[3], const double d[3], int onehit)
    {
        Final got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = collect_final;
        ap.a_miss = collect_miss;
        ap.a_onehit = onehit;
        ap.a_user_ptr = &got;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        return got;
    }
    void reload(const char *top)
    {
        if (rtip)
            rt_free_rti(rtip);
        rtip = nullptr;
        if (res.re_magic)
            rt_clean_resource_complete(NULL, &res);
        memset(&res, 0, sizeof(res));
        load(top);
    }
};

TEST_F(BotFirstHit, OnePartitionAsTheWholeRayGivesIt)
{
    // closed meshes of one or many shells, either winding, and a hollow
    // one; rays from outside and from inside, through the grid box's
    // vertices and edges too, and shells a tolerance apart.  A one-hit
    // shot gives the piece path's first partition, and the whole ray's
    // first entry bit for bit
    struct Mesh {
        BotMesh m;
        unsigned char orient;
    } meshes[] = {
        { bot_sphere(3, 48, 24), RT_BOT_CCW },
        { bot_torus(3, 1, 48, 16), RT_BOT_CCW },
        { flipped(bot_torus(3, 1, 48, 16)), RT_BOT_CW },
        { joined(bot_sphere(3, 40, 20), flipped(bot_sphere(2.999, 40, 20))), RT_BOT_CCW },
        { shifted(bot_grid_box(6), -3, -3, -3), RT_BOT_CCW },
        { joined(joined(bot_sphere(1, 24, 12), shifted(bot_sphere(1, 24, 12), 0, 0, 2.0005)),
                 shifted(bot_sphere(1, 24, 12), 0, 0, 4.5)),
          RT_BOT_CCW },
    };
    uint64_t seed = 23;
    int idx = 0;
    for (const Mesh &me : meshes) {
        char bot[32], reg[32];
        snprintf(bot, sizeof(bot), "m%d.bot", idx);
        snprintf(reg, sizeof(reg), "r%d", idx);
        idx++;
        ASSERT_EQ(mk_bot(wdbp, bot, RT_BOT_SOLID, me.orient, 0, me.m.v.size() / 3, me.m.faces(),
                         me.m.v.data(), me.m.f.data(), nullptr, nullptr),
                  0);
        ASSERT_EQ(mk_region1(wdbp, reg, bot, nullptr, nullptr, nullptr), 0);
        std::vector<std::vector<double>> rays;
        for (int i = 0; i < 1500; i++) {
            double d[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                            prim_rand(&seed, -1, 1) };
            double p[3] = { prim_rand(&seed, -3, 3), prim_rand(&seed, -3, 3),
                            prim_rand(&seed, -3, 6) };
            if (i % 3 == 0) { // from outside, aimed at the mesh
                kn_vec_unitize(d);
                KN_VJOIN1(p, p, -12, d);
            }
            if (i % 5 == 0) { // along an axis through grid vertices and edges
                KN_VSET(d, 0, 0, (i % 10) ? 1 : -1);
                p[0] = (double)((i / 5) % 7 - 3) + ((i % 4 == 0) ? 0.5 : 0);
                p[1] = (double)((i / 35) % 7 - 3);
                p[2] = d[2] > 0 ? -9 : 9;
            }
            kn_vec_unitize(d);
            rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
        }
        std::vector<Final> whole, first;
        reload(reg);
        ASSERT_NE(((const struct bot_specific *)rtip->rti_Solids[0]->st_specific)->tie, nullptr);
        for (auto &r : rays) {
            whole.push_back(shoot_final(r.data(), r.data() + 3, 0));
            first.push_back(shoot_final(r.data(), r.data() + 3, 1));
        }
        setenv("VIRER_BOT_MINTIE", "0", 1);
        reload(reg);
        unsetenv("VIRER_BOT_MINTIE");
        ASSERT_EQ(((const struct bot_specific *)rtip->rti_Solids[0]->st_specific)->tie, nullptr);
        int hits = 0;
        for (size_t i = 0; i < rays.size(); i++) {
            Final pieces = shoot_final(rays[i].data(), rays[i].data() + 3, 1);
            ASSERT_EQ(first[i].d.empty(), whole[i].d.empty()) << "mesh " << idx << " ray " << i;
            ASSERT_EQ(pieces.d.empty(), whole[i].d.empty()) << "mesh " << idx << " ray " << i;
            if (whole[i].d.empty())
                continue;
            hits++;
            ASSERT_GE(first[i].d.size(), 2u);
            // the whole ray's first entry; its exit may merge with the next
            // partition, which a one-hit evaluation never looks at
            EXPECT_EQ(first[i].d[0], whole[i].d[0]) << "mesh " << idx << " ray " << i;
            EXPECT_EQ(first[i].faces[0], whole[i].faces[0]) << "mesh " << idx << " ray " << i;
            for (int k = 0; k < 2; k++) {
                // the pieces shoot from the caller's start, the engine from the cell's
                EXPECT_NEAR(pieces.d[k], first[i].d[k], 1e-12 * (1 + fabs(first[i].d[k])))
                    << "mesh " << idx << " ray " << i;
                EXPECT_EQ(pieces.faces[k], first[i].faces[k]) << "mesh " << idx << " ray " << i;
            }
        }
        EXPECT_GT(hits, 150) << "mesh " << idx;
    }
}

TEST_F(BotFirstHit, StopsAtTheFirstShellOnlyWhenTheRegionIsAlone)
{
    // 40 closed boxes in a column: a one-hit ray down the column needs the
    // first box only, so the solid hands over its first segment alone;
    // the whole ray, or a second region beside, gets all 40
    BotMesh m;
    for (int k = 0; k < 40; k++)
        m = joined(m, shifted(bot_grid_box(1), 0, 0, 2.0 * k));
    ASSERT_EQ(mk_bot(wdbp, "col.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, m.v.size() / 3, m.faces(),
                     m.v.data(), m.f.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(mk_region1(wdbp, "col", "col.bot", nullptr, nullptr, nullptr), 0);
    BotMesh far = shifted(bot_grid_box(1), 10, 10, 0);
    ASSERT_EQ(mk_bot(wdbp, "far.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, far.v.size() / 3, far.faces(),
                     far.v.data(), far.f.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(mk_region1(wdbp, "far", "far.bot", nullptr, nullptr, nullptr), 0);
    const double p[3] = { 0.3, 0.6, -5 }, up[3] = { 0, 0, 1 };
    reload("col");
    Final one = shoot_final(p, up, 1), all = shoot_final(p, up, 0);
    ASSERT_EQ(all.d.size(), 80u);
    EXPECT_EQ(all.segs, 40u);
    ASSERT_EQ(one.d.size(), 2u);
    EXPECT_NEAR(one.d[0], 5.0, 1e-12);
    EXPECT_NEAR(one.d[1], 6.0, 1e-12);
    EXPECT_EQ(one.segs, 1u);
    // two regions: the mesh cannot know the evaluation stops at its box
    rt_free_rti(rtip);
    rtip = nullptr;
    rt_clean_resource_complete(NULL, &res);
    memset(&res, 0, sizeof(res));
    rtip = rt_new_rti(dbip);
    const char *both[] = { "col", "far" };
    ASSERT_EQ(rt_gettrees(rtip, 2, both, 1), 0);
    rt_prep(rtip);
    rt_init_resource(&res, 0, rtip);
    Final two = shoot_final(p, up, 1);
    ASSERT_GE(two.d.size(), 2u);
    EXPECT_NEAR(two.d[0], 5.0, 1e-12);
    EXPECT_NEAR(two.d[1], 6.0, 1e-12);
    EXPECT_EQ(two.segs, 40u);
}

TEST_F(BotFirstHit, SurfaceGivesTheWholeRaysFirstPartitionAndStopsThere)
{
    // surfaces: a soup, and sheets (box faces) fractions of the distance
    // tolerance, 1.4 and 2.4 tolerances apart, so hits weave together or
    // nearly; rays from outside, inside and from on a face.  A one-hit
    // shot gives the whole ray's first partition bit for bit and the
    // piece path's; down a column of 40 boxes it hands over one segment
    struct rt_i *fresh = rt_new_rti(dbip);
    const double tol = fresh->rti_tol.dist;
    rt_free_rti(fresh);
    BotMesh box = shifted(bot_grid_box(2), -1, -1, -1);
    BotMesh meshes[] = {
        bot_soup(4000, 0.4, 3),
        joined(box, shifted(box, 0.3 * tol, 0.2 * tol, 0.4 * tol)),
        joined(box, shifted(box, 0, 0, 0.6 * tol)),
        joined(box, shifted(box, 0, 0, 1.4 * tol)),
        joined(box, shifted(box, 0, 0, 2.4 * tol)),
    };
    uint64_t seed = 41;
    int idx = 0;
    for (const BotMesh &m : meshes) {
        char bot[32], reg[32];
        snprintf(bot, sizeof(bot), "s%d.bot", idx);
        snprintf(reg, sizeof(reg), "s%d", idx);
        idx++;
        ASSERT_EQ(mk_bot(wdbp, bot, RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, m.v.size() / 3,
                         m.faces(), m.v.data(), m.f.data(), nullptr, nullptr),
                  0);
        ASSERT_EQ(mk_region1(wdbp, reg, bot, nullptr, nullptr, nullptr), 0);
        std::vector<std::vector<double>> rays;
        for (int i = 0; i < 1500; i++) {
            double d[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                            prim_rand(&seed, -1, 1) };
            double p[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                            prim_rand(&seed, -1, 1) };
            kn_vec_unitize(d);
            if (i % 3 == 0) // from outside, aimed at the mesh
                KN_VJOIN1(p, p, -4, d);
            if (i % 5 == 0) { // along z, through grid vertices and edges
                KN_VSET(d, 0, 0, (i % 10) ? 1 : -1);
                p[0] = (double)((i / 5) % 3 - 1) + ((i % 4 == 0) ? 0.5 : 0);
                p[1] = (double)((i / 15) % 3 - 1);
                p[2] = d[2] > 0 ? -3 : 3;
            }
            if (i % 7 == 0) // from on the bottom face, or just behind or before it
                p[2] = -1 + (double)(i % 3 - 1) * 0.5 * tol;
            if (i % 11 == 0) { // up from half a tolerance below it
                KN_VSET(d, 0, 0, 1);
                p[2] = -1 - 0.5 * tol;
            }
            rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
        }
        std::vector<Final> whole, first;
        reload(reg);
        ASSERT_NE(((const struct bot_specific *)rtip->rti_Solids[0]->st_specific)->tie, nullptr);
        for (auto &r : rays) {
            whole.push_back(shoot_final(r.data(), r.data() + 3, 0));
            first.push_back(shoot_final(r.data(), r.data() + 3, 1));
        }
        setenv("VIRER_BOT_MINTIE", "0", 1);
        reload(reg);
        unsetenv("VIRER_BOT_MINTIE");
        int hits = 0;
        for (size_t i = 0; i < rays.size(); i++) {
            Final pieces = shoot_final(rays[i].data(), rays[i].data() + 3, 1);
            ASSERT_EQ(first[i].d.empty(), whole[i].d.empty()) << "mesh " << idx << " ray " << i;
            ASSERT_EQ(pieces.d.empty(), whole[i].d.empty()) << "mesh " << idx << " ray " << i;
            if (whole[i].d.empty())
                continue;
            hits++;
            ASSERT_GE(first[i].d.size(), 2u);
            ASSERT_GE(pieces.d.size(), 2u);
            for (int k = 0; k < 2; k++) {
                EXPECT_EQ(first[i].d[k], whole[i].d[k]) << "mesh " << idx << " ray " << i;
                EXPECT_EQ(first[i].faces[k], whole[i].faces[k]) << "mesh " << idx << " ray " << i;
                EXPECT_NEAR(pieces.d[k], first[i].d[k], 1e-12 * (1 + fabs(first[i].d[k])))
                    << "mesh " << idx << " ray " << i;
                EXPECT_EQ(pieces.faces[k], first[i].faces[k]) << "mesh " << idx << " ray " << i;
            }
        }
        EXPECT_GT(hits, 500) << "mesh " << idx;
    }

    BotMesh col;
    for (int k = 0; k < 40; k++)
        col = joined(col, shifted(bot_grid_box(1), 0, 0, 2.0 * k));
    ASSERT_EQ(mk_bot(wdbp, "scol.bot", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, col.v.size() / 3,
                     col.faces(), col.v.data(), col.f.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(mk_region1(wdbp, "scol", "scol.bot", nullptr, nullptr, nullptr), 0);
    reload("scol");
    const double p[3] = { 0.3, 0.6, -5 }, up[3] = { 0, 0, 1 };
    Final one = shoot_final(p, up, 1), all = shoot_final(p, up, 0);
    EXPECT_EQ(all.segs, 80u);
    ASSERT_GE(one.d.size(), 2u);
    EXPECT_NEAR(one.d[0], 5.0, 1e-12);
    EXPECT_EQ(one.segs, 1u);
}

TEST(BotFirstSegs, ALoneHitDecidesNothingAndLeavesTheTable)
{
    // entry, exit, grazing: a single hit of an oriented solid pairs with
    // nothing, whatever is known beyond it; the hit stays as it was
    struct bot_specific bs;
    memset(&bs, 0, sizeof(bs));
    bs.bot_mode = RT_BOT_SOLID;
    bs.bot_orientation = RT_BOT_CCW;
    bs.bot_dist = 0.0005;
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.st_specific = &bs;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    struct seg head;
    ku_list_init(&head.l);
    const double signs[] = { -1.0, 1.0, 0.0 };
    for (double x : signs) {
        struct rt_htbl tbl;
        rt_htbl_init(&tbl, 1, "lone hit");
        struct hit *h = rt_htbl_get(&tbl);
        memset(h, 0, sizeof(*h));
        h->hit_magic = RT_HIT_MAGIC;
        h->hit_dist = 3.0;
        h->hit_vpriv[0] = x;
        h->hit_surfno = 7;
        struct hit before = *h;
        for (double complete : { 2.0, 1e30 }) {
            double need = -1;
            EXPECT_EQ(rt_bot_first_segs(&tbl, &st, &ap, &head, complete, 0.25, &need), 0)
                << x << " " << complete;
            EXPECT_EQ(need, INFINITY);
            EXPECT_EQ(tbl.end, 1u);
            EXPECT_EQ(memcmp(&tbl.hits[0], &before, sizeof(before)), 0);
            EXPECT_EQ(head.l.forw, &head.l);
        }
        tbl.end = 0;
        double need = -1;
        EXPECT_EQ(rt_bot_first_segs(&tbl, &st, &ap, &head, 1e30, 0, &need), 0);
        EXPECT_EQ(need, INFINITY);
        rt_htbl_free(&tbl);
    }
}

} // namespace
