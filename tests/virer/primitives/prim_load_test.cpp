/*
 * prim_load_test.cpp: the torus and half-space rows through the engine's
 * own tree loading and preparation: a database of a torus (placed by a
 * matrix on one leaf) and a half-space combined into regions with
 * subtraction and intersection is loaded and prepared; then each
 * region's tree is evaluated as sets of intervals along random rays, from
 * the segments the prepared solids' shot slots give, and compared with
 * the same trees over the closed-form chords (the plane's, and the
 * torus's from the long-double reference).
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/primitives/half.h"
#include "virer/primitives/half_ray.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "kt_fatal.h"
#include "prim_db_test_util.h"
#include "prim_ray_test_util.h"
#include "tor_ref.h"
#include "walk_test_util.h"

namespace {

typedef std::vector<std::pair<double, double>> Spans;

/* Sorted, disjoint spans from any list of spans. */
Spans normalise(Spans s)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (auto &p : s) {
        if (!out.empty() && p.first <= out.back().second)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    }
    return out;
}

Spans unite(const Spans &a, const Spans &b)
{
    Spans all = a;
    all.insert(all.end(), b.begin(), b.end());
    return normalise(all);
}

Spans intersect(const Spans &a, const Spans &b)
{
    Spans out;
    for (auto &p : a)
        for (auto &q : b) {
            double lo = std::max(p.first, q.first), hi = std::min(p.second, q.second);
            if (lo < hi)
                out.push_back({ lo, hi });
        }
    return normalise(out);
}

Spans subtract(const Spans &a, const Spans &b)
{
    Spans out = a;
    for (auto &q : b) {
        Spans next;
        for (auto &p : out) {
            if (q.second <= p.first || q.first >= p.second) {
                next.push_back(p);
                continue;
            }
            if (p.first < q.first)
                next.push_back({ p.first, q.first });
            if (q.second < p.second)
                next.push_back({ q.second, p.second });
        }
        out = next;
    }
    return out;
}

/* A region's tree evaluated with leaf spans from leaf(stp). */
template <class F> Spans eval_tree(const union tree *tp, F &&leaf)
{
    switch (tp->tr_op) {
    case OP_SOLID: return leaf(tp->tr_a.tu_stp);
    case OP_UNION:
        return unite(eval_tree(tp->tr_b.tb_left, leaf), eval_tree(tp->tr_b.tb_right, leaf));
    case OP_INTERSECT:
        return intersect(eval_tree(tp->tr_b.tb_left, leaf), eval_tree(tp->tr_b.tb_right, leaf));
    case OP_SUBTRACT:
        return subtract(eval_tree(tp->tr_b.tb_left, leaf), eval_tree(tp->tr_b.tb_right, leaf));
    default: ADD_FAILURE() << "operator " << tp->tr_op; return Spans();
    }
}

class PrimLoad : public PrimDbTest {
  protected:
    /* A torus about z through the origin, its first radius along -y. */
    void store_torus(const char *name, double ra, double rh)
    {
        const double o[3] = { 0, 0, 0 }, a[3] = { 0, -1, 0 };
        tor(name, o, a, ra, rh);
    }
    struct region *find_region(const char *path)
    {
        struct region *regp;
        KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
        if (strcmp(regp->reg_name, path) == 0)
            return regp;
        return nullptr;
    }
};

TEST_F(PrimLoad, RegionsOfATorusAndAHalfSpaceMatchTheirClosedFormChords)
{
    load_tor_half_regions(5, 0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(rtip->nregions, 2u);
    /* the torus placed twice, the half-space shared */
    EXPECT_EQ(rtip->nsolids, 3u);

    struct region *sub = find_region("/r_sub"), *inter = find_region("/r_int");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(inter, nullptr);
    /* the bounded part of the model: both tori */
    EXPECT_LE(rtip->rti_model_min[0], -12);
    EXPECT_GE(rtip->rti_model_max[0], 17);
    EXPECT_TRUE(isfinite(rtip->rti_model_min[0]) && isfinite(rtip->rti_model_max[0]));

    const double c0[3] = { 0, 0, 0 }, c5[3] = { 5, 0, 0 }, z[3] = { 0, 0, 1 }, a[3] = { 0, -1, 0 };
    TorRef at0 = tor_ref_make(c0, z, a, 10, 2), at5 = tor_ref_make(c5, z, a, 10, 2);

    PrimShot shot;
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<long double> roots;
    int compared = 0, nonempty = 0;
    for (int i = 0; i < 400; i++) {
        double target[3] = { 5 + 14 * u(rng), 14 * u(rng), 2.5 * u(rng) };
        double dir[3] = { u(rng), u(rng), 0.3 * u(rng) };
        if (KN_MAGSQ(dir) < 1e-3)
            continue;
        kn_vec_unitize(dir);
        double pt[3];
        KN_VJOIN1(pt, target, -60, dir);
        shot.aim(pt, dir);
        const struct xray *rp = &shot.ap.a_ray;

        /* spans of a solid from its prepared shot slot */
        auto shot_spans = [&](struct soltab *stp) {
            shot.recycle();
            stp->st_functab->ft_shot(stp, &shot.ap.a_ray, &shot.ap, &shot.seghead);
            Spans s;
            for (struct ku_list *lp = shot.seghead.l.forw; lp != &shot.seghead.l; lp = lp->forw) {
                struct seg *sp = (struct seg *)lp;
                EXPECT_EQ(sp->seg_stp, stp);
                s.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
            }
            return normalise(s);
        };
        /* the same from closed forms: which solid it is, by its type and
         * its placement */
        bool clear = true;
        auto exact_spans = [&](struct soltab *stp) {
            Spans s;
            if (stp->st_id == ID_HALF) {
                double dn = rp->r_dir[0], s0 = rp->r_pt[0] - 3;
                double t = -s0 / dn;
                if (dn > 0)
                    s.push_back({ -INFINITY, t });
                else
                    s.push_back({ t, INFINITY });
                return s;
            }
            const TorRef &ref = stp->st_center[0] == 5 ? at5 : at0;
            if (!tor_ref_roots(ref, rp->r_pt, rp->r_dir, &roots))
                clear = false;
            for (size_t k = 0; k + 1 < roots.size(); k += 2)
                s.push_back({ (double)roots[k], (double)roots[k + 1] });
            return s;
        };
        for (struct region *regp : { sub, inter }) {
            Spans got = eval_tree(regp->reg_treetop, shot_spans);
            Spans want = eval_tree(regp->reg_treetop, exact_spans);
            if (!clear)
                break;
            compared++;
            nonempty += !want.empty();
            ASSERT_EQ(got.size(), want.size()) << regp->reg_name << " ray " << i;
            for (size_t k = 0; k < got.size(); k++) {
                EXPECT_NEAR(got[k].first, want[k].first, 1e-7) << regp->reg_name << " ray " << i;
                EXPECT_NEAR(got[k].second, want[k].second, 1e-7) << regp->reg_name << " ray " << i;
            }
        }
    }
    EXPECT_GT(compared, 600);
    EXPECT_GT(nonempty, 200);
}

TEST_F(PrimLoad, InvalidTorusIsDroppedByPreparation)
{
    /* a tube wider than the sweep circle reads, but does not prepare */
    store_torus("fat", 2, 3);
    half("half1", 0, 0, 1, 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l fat} {l half1}", reg), 0);
    rtip = rt_new_rti(dbip);
    kt::LogCapture log;
    rt_gettree(rtip, "r");
    EXPECT_NE(log.text.find("tor(fat):  0 < r2 <= r1 is not true\n"), std::string::npos)
        << log.text;
    /* no prepared solid of it is left to be shot */
    int prepared_fat = 0;
    for (int i = 0; i < RT_NHASH; i++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i])
        prepared_fat += strcmp(stp->st_dp->d_namep, "fat") == 0 && stp->st_specific;
    }
    EXPECT_EQ(prepared_fat, 0);
}

} // namespace
