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

#include "virer/rt_partition.h"
#include "virer/rt_shoot.h"
#include "prim_db_test_util.h"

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
            { pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist });
    return 1;
}

int on_miss(struct application *ap)
{
    ((Seen *)ap->a_user_ptr)->missed = true;
    return 0;
}

class PrimShoot : public PrimDbTest {};

TEST_F(PrimShoot, RegionsOfToriAndAHalfSpaceMatchTheClosedFormChords)
{
    /* the same torus moved 40 along y, so that the regions do not meet */
    load_tor_half_regions(0, 40);
    ASSERT_FALSE(HasFatalFailure());

    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(-1, 1);
    int rays = 0, with_hits = 0;
    for (int i = 0; i < 400; i++) {
        double target[3] = { 14 * u(rng), 20 + 34 * u(rng), 2.5 * u(rng) };
        double dir[3] = { u(rng), u(rng), 0.3 * u(rng) };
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
            (w.region == "/r_sub" ? want_sub : want_int).push_back({ std::max(w.in, 0.0), w.out });
        rays++;
        rt_shootray(&ap);
        EXPECT_EQ(seen.missed, want_sub.empty() && want_int.empty()) << "ray " << i;
        with_hits += !seen.missed;
        for (auto &w : { std::make_pair(std::string("/r_sub"), want_sub),
                         std::make_pair(std::string("/r_int"), want_int) }) {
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

} // namespace
