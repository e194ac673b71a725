/*
 * rt_shoot_inline_sph_test.cpp: the shooter's inline sphere shot against
 * the sphere row's shot slot: seeded crowds of spheres mixed with
 * ellipsoids and half-spaces, in regions of every operator and an air
 * region, shot full and first hit with the inline path on and off; the
 * partitions (regions, bounding solids, flips, distances to the last
 * bit) and the shot counts must be the same.
 *
 * Invariant: the switch is back on whatever a test does.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree_internal.h"

namespace {

struct InlineSphSwitch {
    explicit InlineSphSwitch(int on)
    {
        rt_shoot_inline_sph = on;
    }
    ~InlineSphSwitch()
    {
        rt_shoot_inline_sph = 1;
    }
};

/* What one shot gave: its partitions and the resource's shot counts. */
struct InlineSphRun {
    std::vector<ShootPt> pts;
    int shots, hits, misses;
};

class InlineSphShootTest : public RtDbTest {
  protected:
    ShootScene scene;

    /* nsol random solids (two in three spheres) in nreg random regions of
     * every operator, then nhalf half-spaces each intersected with one
     * sphere and subtracted from another. */
    void build(unsigned seed, int nsol, int nreg, int nhalf, double w)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        scene.random(rng, nsol, nreg, w, true);
        for (int i = 0; i < nhalf; i++) {
            ShootSolid h;
            h.name = "h" + std::to_string(i);
            h.half = true;
            for (int k = 0; k < 3; k++)
                h.n[k] = u(rng);
            double len = sqrt(h.n[0] * h.n[0] + h.n[1] * h.n[1] + h.n[2] * h.n[2]);
            for (int k = 0; k < 3; k++)
                h.n[k] /= len;
            int a = (int)(rng() % (unsigned)nsol), b = (int)(rng() % (unsigned)nsol);
            h.d = h.n[0] * scene.solids[a].v[0] + h.n[1] * scene.solids[a].v[1] +
                  h.n[2] * scene.solids[a].v[2];
            scene.solids.push_back(h);
            int hs = (int)scene.solids.size() - 1;
            for (int op : { OP_INTERSECT, OP_SUBTRACT }) {
                scene.nodes.push_back({ OP_SOLID, op == OP_INTERSECT ? a : b, -1, -1 });
                scene.nodes.push_back({ OP_SOLID, hs, -1, -1 });
                int n = (int)scene.nodes.size();
                scene.nodes.push_back({ op, -1, n - 2, n - 1 });
                scene.regions.push_back(
                    { "c" + std::to_string(i) + (op == OP_INTERSECT ? "i" : "s"), n, 0, 0 });
            }
        }
        scene.write(wdbp);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
    }

    InlineSphRun shoot(const double p[3], const double d[3], int onehit, int on)
    {
        InlineSphSwitch sw(on);
        InlineSphRun r;
        int s0 = res.re_solid_shots, h0 = res.re_solid_hits, m0 = res.re_solid_misses;
        r.pts = shoot_kept(rtip, &res, p, d, onehit);
        r.shots = res.re_solid_shots - s0;
        r.hits = res.re_solid_hits - h0;
        r.misses = res.re_solid_misses - m0;
        return r;
    }

    /* Every ray with and without the inline path; returns how many full
     * rays had partitions. */
    int compare(const std::vector<std::vector<double>> &rays)
    {
        int hit_rays = 0;
        long inline_shots = 0;
        for (size_t i = 0; i < rays.size(); i++) {
            const double *p = &rays[i][0], *d = &rays[i][3];
            for (int onehit : { 0, 1 }) {
                InlineSphRun got = shoot(p, d, onehit, 1);
                InlineSphRun want = shoot(p, d, onehit, 0);
                std::string what = "ray " + std::to_string(i) + " onehit " + std::to_string(onehit);
                EXPECT_EQ(got.shots, want.shots) << what;
                EXPECT_EQ(got.hits, want.hits) << what;
                EXPECT_EQ(got.misses, want.misses) << what;
                inline_shots += onehit == 0 ? got.shots : 0;
                if (shoot_expect_same(got.pts, want.pts, what, SHOOT_DIST_BITS))
                    hit_rays += onehit == 0 && !got.pts.empty();
            }
        }
        EXPECT_GT(inline_shots, 20 * (long)rays.size());
        return hit_rays;
    }
};

/* Random rays from outside and from inside the crowd, and rays grazing a
 * sphere: tangent to the surface, a few ulps inside and outside it, and
 * from a point on it. */
TEST_F(InlineSphShootTest, CrowdGivesTheShotSlotsPartitions)
{
    const double w = 40;
    build(91, 900, 140, 12, w);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<std::vector<double>> rays;
    for (int i = 0; i < 1200; i++) {
        double p[3], d[3];
        shoot_aimed_ray(rng, i, 3, 0.6, w, p, d);
        rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
    }
    int grazing = 0;
    for (size_t s = 0; s < scene.solids.size() && grazing < 600; s++) {
        const ShootSolid &sol = scene.solids[s];
        if (sol.half || sol.axes[0][1] != 0 || sol.axes[0][2] != 0 || sol.axes[1][2] != 0)
            continue;
        double r = sol.axes[0][0];
        /* A direction and a unit vector perpendicular to it. */
        double d[3] = { u(rng), u(rng), u(rng) };
        kn_vec_unitize(d);
        double t[3] = { u(rng), u(rng), u(rng) }, q[3];
        double td = t[0] * d[0] + t[1] * d[1] + t[2] * d[2];
        for (int k = 0; k < 3; k++)
            q[k] = t[k] - td * d[k];
        kn_vec_unitize(q);
        for (double f : { 1.0, 1.0 - 4e-16, 1.0 + 4e-16, 1.0 - 1e-12, 1.0 + 1e-12 }) {
            double p[3];
            for (int k = 0; k < 3; k++)
                p[k] = sol.v[k] + f * r * q[k] - 3 * w * d[k];
            rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
            grazing++;
        }
        /* From a point on the surface, inwards and outwards. */
        for (double sgn : { 1.0, -1.0 }) {
            double p[3], dd[3];
            for (int k = 0; k < 3; k++) {
                p[k] = sol.v[k] + r * q[k];
                dd[k] = sgn * q[k];
            }
            rays.push_back({ p[0], p[1], p[2], dd[0], dd[1], dd[2] });
        }
    }
    EXPECT_GT(grazing, 500);
    int hit_rays = compare(rays);
    EXPECT_GT(hit_rays, 700);
}

/* A crowd of small balls only, most listed spheres missed: the path the
 * inline shot serves. */
TEST_F(InlineSphShootTest, SmallBallsGiveTheShotSlotsPartitions)
{
    const double w = 30;
    std::mt19937 rng(3);
    scene.random(rng, 1500, 0, w, false);
    std::vector<int> balls;
    for (size_t i = 0; i < scene.solids.size(); i++) {
        ShootSolid &s = scene.solids[i];
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                s.axes[j][k] *= 0.25;
        int leaf = (int)scene.nodes.size();
        scene.nodes.push_back({ OP_SOLID, (int)i, -1, -1 });
        if (i % 2 == 0) {
            balls.push_back(leaf);
            continue;
        }
        scene.regions.push_back({ "b" + std::to_string(i), leaf, 0, 0 });
    }
    int root = balls[0];
    for (size_t i = 1; i < balls.size(); i++) {
        scene.nodes.push_back({ OP_UNION, -1, root, balls[i] });
        root = (int)scene.nodes.size() - 1;
    }
    scene.regions.push_back({ "crowd", root, 0, 0 });
    scene.write(wdbp);
    rtip = rt_new_rti(dbip);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep(rtip);
    rt_init_resource(&res, 0, rtip);

    std::vector<std::vector<double>> rays;
    for (int i = 0; i < 1500; i++) {
        double p[3], d[3];
        shoot_aimed_ray(rng, i, 4, 0.8, w, p, d);
        rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
    }
    int hit_rays = compare(rays);
    EXPECT_GT(hit_rays, 800);
}

} // namespace
