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

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "kt_fatal.h"
#include "rt_shoot_scene.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "zovavo/wdb.h"

namespace {

/* One solid of the scene with its chord in closed form. */
struct PSolid {
    std::string name;
    bool box;
    double lo[3], hi[3];            /* box */
    double base[3], h[3], r0, r1;   /* right circular cone or cylinder */
};

/* The interval of the ray p + t d inside the solid: false when none. */
bool chord(const PSolid &s, const double p[3], const double d[3], double *in, double *out)
{
    double lo = -INFINITY, hi = INFINITY;
    if (s.box) {
        for (int k = 0; k < 3; k++) {
            if (d[k] == 0) {
                if (p[k] < s.lo[k] || p[k] > s.hi[k])
                    return false;
                continue;
            }
            double a = (s.lo[k] - p[k]) / d[k], b = (s.hi[k] - p[k]) / d[k];
            lo = std::max(lo, std::min(a, b));
            hi = std::min(hi, std::max(a, b));
        }
        *in = lo;
        *out = hi;
        return lo < hi;
    }
    double L = KN_MAGNITUDE(s.h), ax[3], rel[3], e[3], f[3];
    KN_VSCALE(ax, s.h, 1.0 / L);
    KN_VSUB2(rel, p, s.base);
    double w0 = KN_VDOT(rel, ax), wd = KN_VDOT(d, ax);
    KN_VJOIN1(e, rel, -w0, ax);
    KN_VJOIN1(f, d, -wd, ax);
    /* between the end planes */
    if (fabs(wd) < 1e-15) {
        if (w0 < 0 || w0 > L)
            return false;
    } else {
        double a = -w0 / wd, b = (L - w0) / wd;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    }
    /* radius r(w) = g0 + g1 t must stay non-negative */
    double k = (s.r1 - s.r0) / L, g0 = s.r0 + k * w0, g1 = k * wd;
    if (g1 > 0)
        lo = std::max(lo, -g0 / g1);
    else if (g1 < 0)
        hi = std::min(hi, -g0 / g1);
    else if (g0 < 0)
        return false;
    /* |e + t f|^2 <= (g0 + g1 t)^2 */
    double qa = KN_VDOT(f, f) - g1 * g1, qb = 2 * (KN_VDOT(e, f) - g0 * g1),
           qc = KN_VDOT(e, e) - g0 * g0;
    if (fabs(qa) < 1e-14) {
        if (fabs(qb) < 1e-14)
            return qc <= 0 && lo < hi && ((*in = lo), (*out = hi), true);
        double t = -qc / qb;
        if (qb > 0)
            hi = std::min(hi, t);
        else
            lo = std::max(lo, t);
    } else {
        double disc = qb * qb - 4 * qa * qc;
        if (disc < 0) {
            if (qa > 0)
                return false;
        } else {
            double sq = sqrt(disc), t1 = (-qb - sq) / (2 * qa), t2 = (-qb + sq) / (2 * qa);
            if (t1 > t2)
                std::swap(t1, t2);
            if (qa > 0) {
                lo = std::max(lo, t1);
                hi = std::min(hi, t2);
            } else {
                /* inside outside (t1, t2): one side only, the nappe of
                 * non-negative radius */
                bool left = lo < std::min(hi, t1), right = std::max(lo, t2) < hi;
                if (left == right)
                    return false;
                if (left)
                    hi = std::min(hi, t1);
                else
                    lo = std::max(lo, t2);
            }
        }
    }
    *in = lo;
    *out = hi;
    return lo < hi;
}

/* A region tree over solids: a leaf (op 0) or op 'u', '+', '-'. */
struct PNode {
    int op;
    int solid;
    int l, r;
};

bool eval(const std::vector<PNode> &n, int i, const std::set<int> &in)
{
    switch (n[i].op) {
    case 'u': return eval(n, n[i].l, in) || eval(n, n[i].r, in);
    case '+': return eval(n, n[i].l, in) && eval(n, n[i].r, in);
    case '-': return eval(n, n[i].l, in) && !eval(n, n[i].r, in);
    default: return in.count(n[i].solid) != 0;
    }
}

class PrimShootTest : public WalkDbTest {
protected:
    std::vector<PSolid> solids;
    std::vector<PNode> nodes;
    std::vector<std::pair<std::string, int>> regions;   /* name, root node */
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
        PSolid s{name, true, {x0, y0, z0}, {x1, y1, z1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        EXPECT_EQ(mk_rpp(wdbp, name, s.lo, s.hi), 0);
        solids.push_back(s);
        return leaf((int)solids.size() - 1);
    }
    int cone(const char *name, const double base[3], const double h[3], double r0, double r1)
    {
        PSolid s{name, false, {0, 0, 0}, {0, 0, 0}, {base[0], base[1], base[2]},
                 {h[0], h[1], h[2]}, r0, r1};
        EXPECT_EQ(mk_trc_h(wdbp, name, base, h, r0, r1), 0);
        solids.push_back(s);
        return leaf((int)solids.size() - 1);
    }
    int leaf(int solid)
    {
        nodes.push_back({0, solid, -1, -1});
        return (int)nodes.size() - 1;
    }
    int op(int o, int l, int r)
    {
        nodes.push_back({o, -1, l, r});
        return (int)nodes.size() - 1;
    }
    std::string text(int i) const
    {
        if (nodes[i].op == 0)
            return "l " + solids[nodes[i].solid].name;
        return std::string(1, (char)nodes[i].op) + " {" + text(nodes[i].l) + "} {" +
               text(nodes[i].r) + "}";
    }
    void region(const char *name, int root)
    {
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, name, text(root).c_str(), o), 0) << text(root);
        regions.push_back({name, root});
    }
    /* Four regions in four slabs of x, so that none overlaps another. */
    void build()
    {
        const double up[3] = {0, 0, 8}, alongx[3] = {6, 0, 0}, tilted[3] = {1, 0.5, 6};
        const double c1[3] = {-5, 0, -4}, c2[3] = {1, 0, -3}, c3[3] = {6, 0, 0};
        const double c4[3] = {9, 0, 2.5}, c5[3] = {17, 0, -3}, h3[3] = {0, 0, 3};
        /* a box with a round hole */
        int a = op('-', box("box1", -8, -3, -3, -2, 3, 3), cone("cyl1", c1, up, 1.5, 1.5));
        /* a cone cut to a box */
        int b = op('+', cone("cone1", c2, tilted, 3, 1), box("box2", 0, -1.5, -2, 4, 1.5, 2));
        /* a lying cylinder with a slot, and a pointed cone on it */
        int c = op('u', op('-', cone("cyl2", c3, alongx, 2, 2), box("box3", 7, -1, -3, 9, 1, 3)),
                   cone("cone2", c4, h3, 2, 0));
        /* a cone standing on its point, with a slot */
        const double h6[3] = {0, 0, 6};
        int d = op('-', cone("cone3", c5, h6, 0, 3), box("box4", 16, -4, 1, 18, 4, 2));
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
    /* The partitions of the ray by interval evaluation; empty with
     * *degenerate set when chord ends come too close to judge. */
    std::vector<ShootPt> truth(const double p[3], const double d[3], bool *degenerate) const
    {
        struct End {
            double t;
            int solid;
            bool exit;
        };
        std::vector<End> ends;
        for (size_t i = 0; i < solids.size(); i++) {
            double in, out;
            if (chord(solids[i], p, d, &in, &out)) {
                ends.push_back({in, (int)i, false});
                ends.push_back({out, (int)i, true});
            }
        }
        std::sort(ends.begin(), ends.end(), [](const End &x, const End &y) { return x.t < y.t; });
        *degenerate = false;
        for (size_t i = 0; i < ends.size(); i++)
            if (ends[i].t < 1e-3 || (i > 0 && ends[i].t - ends[i - 1].t < 1e-3))
                *degenerate = true;
        std::vector<ShootPt> out;
        std::set<int> inside;
        for (size_t i = 0; i + 1 < ends.size(); i++) {
            if (ends[i].exit)
                inside.erase(ends[i].solid);
            else
                inside.insert(ends[i].solid);
            for (const auto &rg : regions) {
                if (!eval(nodes, rg.second, inside))
                    continue;
                std::string path = "/all/" + rg.first;
                if (!out.empty() && out.back().region == path && out.back().out == ends[i].t)
                    out.back().out = ends[i + 1].t;
                else
                    out.push_back({ends[i].t, ends[i + 1].t, path, "", "", 0, 0});
            }
        }
        return out;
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
        bool degen;
        std::vector<ShootPt> want = truth(p, d, &degen);
        if (degen) {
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
