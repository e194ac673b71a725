/*
 * shape_brep_shoot_test.cpp: converted B-reps traced against the shapes
 * they came from: the same random rays through both must give the same
 * solid intervals (the union of each side's segments), their ends within
 * 1e-6 of the shape's size, on rays whose hits all cross at |D.N| of 0.1
 * or more: extrusions (holes, slanted sweeps) and straight pipes.
 */
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_ray_test_util.h"
#include "extrude_test_util.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "pipe_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/functab.h"

namespace {

using kon::ON_Brep;

typedef std::vector<std::pair<double, double>> Spans;

Spans merged(Spans s, double eps)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (const auto &p : s)
        if (!out.empty() && p.first <= out.back().second + eps)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    return out;
}

/* "" when rays random rays aimed through the box [lo, hi] cut shape and
 * brep alike; else the first disagreement.  *compared counts the rays
 * that crossed both without grazing. */
std::string shoot_fault(PrimSolid &shape, ON_Brep *brep, const double lo[3], const double hi[3],
                        int rays, unsigned seed, int *compared)
{
    BrepSolid bs;
    if (bs.prep(brep) != 0)
        return "the B-rep does not prepare";
    PrimShot ps;
    BrepShot bsh;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    double c[3], size = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (lo[k] + hi[k]);
        size = fmax(size, hi[k] - lo[k]);
    }
    const double eps = 1e-6 * size;
    *compared = 0;
    for (int r = 0; r < rays; r++) {
        double from[3], to[3], dir[3], len = 0;
        double ang = 2 * M_PI * u01(rng), z = 2 * u01(rng) - 1, s = sqrt(1 - z * z);
        double w[3] = { s * cos(ang), s * sin(ang), z };
        for (int k = 0; k < 3; k++) {
            from[k] = c[k] + 2 * size * w[k];
            to[k] = lo[k] + (hi[k] - lo[k]) * u01(rng);
            dir[k] = to[k] - from[k];
            len += dir[k] * dir[k];
        }
        len = sqrt(len);
        for (double &d : dir)
            d /= len;
        ps.aim(from, dir);
        Spans a, b;
        bool grazing = false;
        for (struct seg *sg : ps.shoot(shape)) {
            for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                shape.norm(h, &ps.ap.a_ray);
                if (fabs(h->hit_normal[0] * dir[0] + h->hit_normal[1] * dir[1] +
                         h->hit_normal[2] * dir[2]) < 0.1)
                    grazing = true;
            }
            a.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
        }
        for (const BrepSeg &sg : bsh.shoot(bs, from, dir)) {
            for (const double *n : { sg.in_n, sg.out_n })
                if (fabs(n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2]) < 0.1)
                    grazing = true;
            b.push_back({ sg.in, sg.out });
        }
        if (grazing)
            continue;
        Spans ma = merged(a, eps), mb = merged(b, eps);
        if (ma.size() != mb.size())
            return "ray " + std::to_string(r) + ": " + std::to_string(ma.size()) +
                   " spans through the shape, " + std::to_string(mb.size()) + " through the B-rep";
        for (size_t i = 0; i < ma.size(); i++)
            if (fabs(ma[i].first - mb[i].first) > eps || fabs(ma[i].second - mb[i].second) > eps)
                return "ray " + std::to_string(r) + " span " + std::to_string(i) + ": (" +
                       std::to_string(ma[i].first) + ", " + std::to_string(ma[i].second) +
                       ") against (" + std::to_string(mb[i].first) + ", " +
                       std::to_string(mb[i].second) + ")";
        if (!ma.empty())
            (*compared)++;
    }
    return "";
}

ON_Brep *convert(int id, struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    OBJ[id].ft_brep(&b, ip, &tol);
    return b;
}

TEST(ShapeBrepShoot, ExtrusionWithAHoleTracesLikeItsBrep)
{
    auto sketch = [] {
        rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
        ex::add_square(sp, 2, 1, 2, true);
        return sp;
    };
    const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 }, u[3] = { 0, 1, 0 }, v[3] = { 1, 0, 0 };
    struct rt_db_internal ip;
    ex::hang(&ip, ex::make(sketch(), V, h, u, v));
    ON_Brep *b = convert(ID_EXTRUDE, &ip);
    ASSERT_EQ(b->m_F.Count(), 10);
    PrimSolid s(ID_EXTRUDE, ex::make(sketch(), V, h, u, v));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { 1, 1, 1 }, hi[3] = { 5.5, 7.5, 4 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 3000, 3, &compared), "");
    EXPECT_GT(compared, 1000);
    rt_db_free_internal(&ip);
}

TEST(ShapeBrepShoot, StraightPipeTracesLikeItsBrep)
{
    std::vector<PipePt> pts = { { 0, 0, 0, 0, 3, 4 }, { 10, 0, 0, 0, 3, 4 } };
    struct rt_db_internal ip;
    pipe_internal(&ip, pts);
    ON_Brep *b = convert(ID_PIPE, &ip);
    PrimSolid s(ID_PIPE, pipe_rec(pts));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { -1, -2, -2 }, hi[3] = { 11, 2, 2 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 2000, 2, &compared), "");
    EXPECT_GT(compared, 500);
    rt_db_free_internal(&ip);
}

} // namespace
