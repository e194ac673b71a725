/*
 * tor_half_shoot_test.cpp: the torus and half-space rows end to end: a
 * database of tori and a half-space combined into regions with
 * subtraction and intersection is loaded, prepared and shot through the
 * engine's shooter; the final partitions of every ray match the regions'
 * trees evaluated as intervals over the closed-form chords (the plane's,
 * and the torus's from the long-double reference) by the shared model.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/primitives/half.h"
#include "virer/primitives/tor.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "prim_interval_model.h"
#include "walk_test_util.h"

namespace {

typedef std::vector<std::pair<double, double>> Spans;

Spans normalise(Spans s)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (auto &p : s) {
        if (!out.empty() && p.first <= out.back().second + 1e-9)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    }
    return out;
}

/* What a_hit saw: the spans of each region, from the ray start on. */
struct Seen {
    std::map<std::string, Spans> spans;
    bool missed = false;
};

int on_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    Seen *seen = (Seen *)ap->a_user_ptr;
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw)
        seen->spans[pp->pt_regionp->reg_name].push_back(
            {pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist});
    return 1;
}

int on_miss(struct application *ap)
{
    ((Seen *)ap->a_user_ptr)->missed = true;
    return 0;
}

class PrimShoot : public WalkDbTest {
protected:
    struct rt_i *rtip = nullptr;
    void TearDown() override
    {
        if (rtip)
            rt_free_rti(rtip);
        WalkDbTest::TearDown();
    }
    void store_torus(const char *name, double ra, double rh)
    {
        struct rt_tor_internal *t =
            (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
        t->magic = RT_TOR_INTERNAL_MAGIC;
        KN_VSET(t->h, 0, 0, 1);
        t->r_a = t->r_b = ra;
        t->r_h = rh;
        KN_VSET(t->a, 0, -ra, 0);
        KN_VSET(t->b, ra, 0, 0);
        ASSERT_EQ(wdb_export(wdbp, name, t, ID_TOR, 1.0), 0);
    }
    void store_half(const char *name, double nx, double ny, double nz, double d)
    {
        struct rt_half_internal *h =
            (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "test half");
        h->magic = RT_HALF_INTERNAL_MAGIC;
        KN_HSET(h->eqn, nx, ny, nz, d);
        ASSERT_EQ(wdb_export(wdbp, name, h, ID_HALF, 1.0), 0);
    }
};

TEST_F(PrimShoot, RegionsOfToriAndAHalfSpaceMatchTheClosedFormChords)
{
    store_torus("tor1", 10, 2);
    store_half("half1", 1, 0, 0, 3);        /* x <= 3 */
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r_sub", "- {l tor1} {l half1}", reg), 0);
    /* the same torus moved 40 along y, so that the regions do not meet */
    std::string moved = "+ {l tor1 " + wt_xlate(0, 40, 0) + "} {l half1}";
    ASSERT_EQ(wt_comb(wdbp, "r_int", moved.c_str(), reg), 0);
    rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    const char *names[] = {"r_sub", "r_int"};
    ASSERT_EQ(rt_gettrees(rtip, 2, names, 1), 0);
    rt_prep(rtip);

    /* the same trees over the closed-form chords; the moved torus keeps
     * its leaf's name */
    const double c0[3] = {0, 0, 0}, c40[3] = {0, 40, 0}, z[3] = {0, 0, 1}, a[3] = {0, -1, 0};
    const double nx[3] = {1, 0, 0};
    PrimModel model;
    model.scene.prefix = "/";
    int half1 = model.half("half1", nx, 3);
    model.region("r_sub", model.op(OP_SUBTRACT, model.tor("tor1", tor_ref_make(c0, z, a, 10, 2)),
                                   half1));
    model.region("r_int", model.op(OP_INTERSECT,
                                   model.tor("tor1", tor_ref_make(c40, z, a, 10, 2)), half1));
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(-1, 1);
    int rays = 0, with_hits = 0;
    for (int i = 0; i < 400; i++) {
        double target[3] = {14 * u(rng), 20 + 34 * u(rng), 2.5 * u(rng)};
        double dir[3] = {u(rng), u(rng), 0.3 * u(rng)};
        if (KN_MAGSQ(dir) < 1e-3)
            continue;
        kn_vec_unitize(dir);
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_hit = on_hit;
        ap.a_miss = on_miss;
        Seen seen;
        ap.a_user_ptr = &seen;
        KN_VJOIN1(ap.a_ray.r_pt, target, -80, dir);
        KN_VMOVE(ap.a_ray.r_dir, dir);
        const double *pt = ap.a_ray.r_pt;

        /* the expected spans, ahead of the start */
        std::vector<ShootPt> want;
        if (!model.truth(pt, dir, &want))
            continue;
        Spans want_sub, want_int;
        for (const ShootPt &w : want)
            (w.region == "/r_sub" ? want_sub : want_int).push_back({std::max(w.in, 0.0), w.out});
        rays++;
        rt_shootray(&ap);
        EXPECT_EQ(seen.missed, want_sub.empty() && want_int.empty()) << "ray " << i;
        with_hits += !seen.missed;
        for (auto &w : {std::make_pair(std::string("/r_sub"), want_sub),
                        std::make_pair(std::string("/r_int"), want_int)}) {
            Spans got = normalise(seen.spans[w.first]);
            ASSERT_EQ(got.size(), w.second.size()) << w.first << " ray " << i;
            for (size_t k = 0; k < got.size(); k++) {
                EXPECT_NEAR(got[k].first, w.second[k].first, 1e-6) << w.first << " ray " << i;
                EXPECT_NEAR(got[k].second, w.second[k].second, 1e-6) << w.first << " ray " << i;
            }
        }
    }
    EXPECT_GT(rays, 300);
    EXPECT_GT(with_hits, 100);
}

}  // namespace
