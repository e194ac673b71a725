/*
 * rt_shoot_bounded_test.cpp: half-spaces that cut finite solids.  The
 * preparation bounds a half-space by the boxes of the regions that use
 * it when all of them are finite, and leaves it unbounded when one is
 * not; rays through such scenes give the partitions of the interval
 * model and of shooting every solid without the partition, and a ray
 * that misses every region's box shoots no half-space.
 */
#include <math.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "rt_db_test.h"
#include "rt_shoot_scene.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"

namespace {

struct Shot {
    int hit = 0;
    std::vector<ShootPt> pts;
};

int bounded_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
{
    Shot *s = (Shot *)ap->a_user_ptr;
    s->hit++;
    s->pts = shoot_pts(PartHeadp);
    return 1;
}

int bounded_miss(struct application *)
{
    return 0;
}

/* Distances equal within eps, or the same infinity. */
bool same_dist(double a, double b, double eps)
{
    if (isinf(a) || isinf(b))
        return a == b;
    return fabs(a - b) <= eps;
}

/* names: compare the solids and flips too; off where two boundaries lie
 * within eps of each other, so either may end a partition. */
void expect_same(const std::vector<ShootPt> &got, const std::vector<ShootPt> &want, double eps,
                 const std::string &what, bool names = true)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        /* A partition that holds the start begins where the last boundary
         * the walk met behind it lies; which solids the walk meets there
         * depends on the partition, so only the rest is compared. */
        bool behind = got[k].in < 0 && want[k].in < 0;
        EXPECT_TRUE(behind || same_dist(got[k].in, want[k].in, eps))
            << what << " pt " << k << ": " << got[k].in << " against " << want[k].in;
        EXPECT_TRUE(same_dist(got[k].out, want[k].out, eps))
            << what << " pt " << k << ": " << got[k].out << " against " << want[k].out;
        EXPECT_EQ(got[k].region, want[k].region) << what << " pt " << k;
        /* Ends at infinity may belong to any of the half-spaces there. */
        if (names && !behind && !isinf(want[k].in)) {
            EXPECT_EQ(got[k].insol, want[k].insol) << what << " pt " << k;
            EXPECT_EQ(got[k].inflip, want[k].inflip) << what << " pt " << k;
        }
        if (names && !isinf(want[k].out)) {
            EXPECT_EQ(got[k].outsol, want[k].outsol) << what << " pt " << k;
            EXPECT_EQ(got[k].outflip, want[k].outflip) << what << " pt " << k;
        }
    }
}

struct Ray {
    double p[3], d[3];
};

class BoundedHalfTest : public RtDbTest {
  protected:
    ShootScene scene;
    std::map<std::string, int> reg_bit;
    int nspheres = 0;

    int add_sphere(double x, double y, double z, double r)
    {
        ShootSolid s{};
        s.name = "sph" + std::to_string(scene.solids.size());
        s.v[0] = x;
        s.v[1] = y;
        s.v[2] = z;
        for (int j = 0; j < 3; j++)
            s.axes[j][j] = r;
        scene.solids.push_back(s);
        return (int)scene.solids.size() - 1;
    }
    /* The half-space n . p <= n . c + off, n unit. */
    int add_half(const double n[3], const double c[3], double off)
    {
        ShootSolid s{};
        s.name = "half" + std::to_string(scene.solids.size());
        s.half = true;
        double l = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++)
            s.n[k] = n[k] / l;
        s.d = s.n[0] * c[0] + s.n[1] * c[1] + s.n[2] * c[2] + off;
        scene.solids.push_back(s);
        return (int)scene.solids.size() - 1;
    }
    int leaf(int solid)
    {
        scene.nodes.push_back({ OP_SOLID, solid, -1, -1 });
        return (int)scene.nodes.size() - 1;
    }
    int node(int op, int l, int r)
    {
        scene.nodes.push_back({ op, -1, l, r });
        return (int)scene.nodes.size() - 1;
    }
    void region(int root)
    {
        ShootRegion rg;
        rg.name = "r" + std::to_string(scene.regions.size());
        rg.root = root;
        rg.aircode = 0;
        rg.nest = 0;
        scene.regions.push_back(rg);
    }

    /* Twelve spheres cut by half-spaces in every bounded form, and two
     * half-spaces that an unbounded region also uses. */
    void build(std::mt19937 &rng)
    {
        std::uniform_real_distribution<double> pos(-20, 20), rad(2, 5), u(-1, 1);
        std::vector<int> sph, half;
        for (int i = 0; i < 12; i++) {
            double c[3] = { pos(rng), pos(rng), pos(rng) }, r = rad(rng);
            double n[3] = { u(rng), u(rng), u(rng) + 0.05 };
            sph.push_back(add_sphere(c[0], c[1], c[2], r));
            half.push_back(add_half(n, c, 0.6 * r * u(rng)));
        }
        nspheres = 12;
        for (int i = 0; i < 12; i++) {
            int s = leaf(sph[i]), h = leaf(half[i]);
            switch (i % 4) {
            case 0: region(node(OP_INTERSECT, s, h)); break;
            case 1: region(node(OP_SUBTRACT, s, h)); break;
            case 2: region(node(OP_UNION, node(OP_INTERSECT, s, h), leaf(sph[(i + 1) % 12])));
                break;
            default: region(node(OP_SUBTRACT, s, node(OP_UNION, h, leaf(sph[(i + 5) % 12]))));
            }
        }
        /* A wall behind everything with a hole, and a half-space that a
         * finite and an unbounded region share. */
        double wn[3] = { 0, -1, 0.2 }, wc[3] = { 0, 40, 0 };
        int wall = add_half(wn, wc, 0);
        int hole = add_sphere(0, 40, 0, 15);
        region(node(OP_SUBTRACT, leaf(wall), leaf(hole)));
        double sn[3] = { 1, 0.3, 0 }, sc[3] = { 0, 0, 0 };
        int shared = add_half(sn, sc, 0);
        int cap = add_sphere(30, -30, 30, 6);
        region(node(OP_INTERSECT, leaf(cap), leaf(shared)));
        region(node(OP_XOR, leaf(shared), leaf(add_sphere(-30, 30, -30, 4))));
    }

    void load()
    {
        scene.write(wdbp);
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettree(rtip, "all"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
        struct region *regp;
        KU_LIST_FOR(regp, struct region, &rtip->HeadRegion)
        reg_bit[regp->reg_name] = regp->reg_bit;
    }
    struct soltab *solid(const std::string &name)
    {
        for (uint64_t i = 0; i < rtip->nsolids; i++)
            if (name == rtip->rti_Solids[i]->st_dp->d_namep)
                return rtip->rti_Solids[i];
        return nullptr;
    }
    Shot shoot(const Ray &r, int onehit)
    {
        Shot s;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = bounded_hit;
        ap.a_miss = bounded_miss;
        ap.a_user_ptr = &s;
        ap.a_onehit = onehit;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = r.p[k];
            ap.a_ray.r_dir[k] = r.d[k];
        }
        rt_shootray(&ap);
        return s;
    }
    /* The result without the space partition. */
    std::vector<ShootPt> shoot_every_solid(const Ray &r)
    {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = r.p[k];
            ap.a_ray.r_dir[k] = r.d[k];
        }
        return ::shoot_every_solid(&ap);
    }
    static Ray random_ray(std::mt19937 &rng, double w, bool inside)
    {
        std::uniform_real_distribution<double> u(-1, 1);
        Ray r;
        double target[3], l = 0;
        for (int k = 0; k < 3; k++) {
            target[k] = u(rng) * w;
            r.p[k] = inside ? u(rng) * w : 0;
        }
        if (!inside) {
            double dir[3] = { u(rng), u(rng), u(rng) }, dl = 0;
            for (int k = 0; k < 3; k++)
                dl += dir[k] * dir[k];
            dl = sqrt(dl);
            for (int k = 0; k < 3; k++)
                r.p[k] = dir[k] / dl * 3 * w;
        }
        for (int k = 0; k < 3; k++) {
            r.d[k] = target[k] - r.p[k];
            l += r.d[k] * r.d[k];
        }
        l = sqrt(l);
        for (int k = 0; k < 3; k++)
            r.d[k] /= l;
        return r;
    }
};

TEST_F(BoundedHalfTest, HalfSpacesOfFiniteRegionsTakeTheirRegionsBoxes)
{
    std::mt19937 rng(777);
    build(rng);
    load();
    int bounded = 0, unbounded = 0;
    for (uint64_t i = 0; i < rtip->nsolids; i++) {
        struct soltab *stp = rtip->rti_Solids[i];
        if (stp->st_id != ID_HALF)
            continue;
        std::string name = stp->st_dp->d_namep;
        int idx = -1;
        for (size_t k = 0; k < scene.solids.size(); k++)
            if (scene.solids[k].name == name)
                idx = (int)k;
        ASSERT_GE(idx, 0);
        if (idx < 2 * nspheres) {
            /* its sphere's box (and, for the unions, its neighbour's) */
            EXPECT_TRUE(isfinite(stp->st_aradius)) << name;
            struct soltab *sph = solid(scene.solids[(size_t)idx - 1].name);
            ASSERT_NE(sph, nullptr);
            for (int k = 0; k < 3; k++) {
                EXPECT_LE(stp->st_min[k], sph->st_min[k]) << name;
                EXPECT_GE(stp->st_max[k], sph->st_max[k]) << name;
            }
            bounded++;
        } else {
            EXPECT_TRUE(isinf(stp->st_aradius)) << name;
            unbounded++;
        }
    }
    EXPECT_EQ(bounded, 12);
    EXPECT_EQ(unbounded, 2);
    /* Only the two unbounded half-spaces are met outside every cell. */
    EXPECT_EQ(rtip->rti_infinite_box.bn.box_count, 2u);
}

TEST_F(BoundedHalfTest, RaysGiveThePartitionsOfTheIntervalModel)
{
    std::mt19937 rng(4242);
    build(rng);
    load();
    kt::LogCapture quiet;
    int compared = 0, hits = 0;
    for (int i = 0; i < 1500 && !HasFailure(); i++) {
        Ray r = random_ray(rng, 30, i % 4 == 0);
        std::string what = "ray " + std::to_string(i);
        Shot s = shoot(r, 0);
        std::vector<ShootEnd> ends = scene.chords(r.p, r.d);
        bool degenerate = ShootScene::degenerate(ends);
        /* Near-coincident boundaries merge in the order the walk meets
         * them: within the distance tolerance either may stand. */
        expect_same(s.pts, shoot_every_solid(r), degenerate ? rtip->rti_tol.dist : 1e-9,
                    what + " without partition", !degenerate);
        Shot first = shoot(r, 1);
        ASSERT_EQ(first.pts.empty(), s.pts.empty()) << what;
        if (!s.pts.empty()) {
            EXPECT_TRUE(s.pts[0].in < 0 || same_dist(first.pts[0].in, s.pts[0].in, 1e-9))
                << what;
            EXPECT_EQ(first.pts[0].region, s.pts[0].region) << what;
        }
        if (degenerate)
            continue;
        compared++;
        hits += !s.pts.empty();
        expect_same(s.pts, scene.truth(ends, reg_bit, rtip->rti_tol.dist), 1e-7, what);
    }
    EXPECT_GT(compared, 1200);
    EXPECT_GT(hits, 600);
}

TEST_F(BoundedHalfTest, ARayMissingEveryRegionBoxShootsNoHalfSpace)
{
    /* Only bounded regions: a sphere cut by a half-space and a sphere
     * minus one. */
    double n[3] = { 0, 0, 1 }, c1[3] = { 0, 0, 0 }, c2[3] = { 50, 0, 0 };
    int s1 = add_sphere(0, 0, 0, 5), h1 = add_half(n, c1, 1);
    int s2 = add_sphere(50, 0, 0, 5), h2 = add_half(n, c2, -1);
    region(node(OP_INTERSECT, leaf(s1), leaf(h1)));
    region(node(OP_SUBTRACT, leaf(s2), leaf(h2)));
    load();
    EXPECT_EQ(rtip->rti_infinite_box.bn.box_count, 0u);
    /* Between the spheres and below them: the planes are crossed, the
     * boxes are not. */
    Ray r = { { 25, -100, -20 }, { 0, 1, 0.1 } };
    double l = sqrt(1.01);
    r.d[1] /= l;
    r.d[2] /= l;
    res.re_solid_shots = 0;
    Shot s = shoot(r, 0);
    EXPECT_TRUE(s.pts.empty());
    EXPECT_EQ(res.re_solid_shots, 0);
    /* Through the first sphere's cap: in at the sphere, out at the plane. */
    Ray t = { { 0, -100, 0 }, { 0, 1, 0 } };
    s = shoot(t, 0);
    ASSERT_EQ(s.pts.size(), 1u);
    EXPECT_NEAR(s.pts[0].in, 95, 1e-9);
    EXPECT_NEAR(s.pts[0].out, 105, 1e-9);
    Ray up = { { 0, 0, -100 }, { 0, 0, 1 } };
    s = shoot(up, 0);
    ASSERT_EQ(s.pts.size(), 1u);
    EXPECT_NEAR(s.pts[0].in, 95, 1e-9);
    EXPECT_NEAR(s.pts[0].out, 101, 1e-9);
    EXPECT_EQ(s.pts[0].outsol, scene.solids[(size_t)h1].name);
}

TEST_F(BoundedHalfTest, AHoleCutIntoAnUnboundedRegionIsMet)
{
    /* A wall y >= 40 with a hole of radius 15 at (0, 40, 0), beside a
     * small sphere region: the hole lies outside every bounded region. */
    double n[3] = { 0, -1, 0 }, c[3] = { 0, 40, 0 };
    int wall = add_half(n, c, 0);
    int hole = add_sphere(0, 40, 0, 15);
    region(node(OP_SUBTRACT, leaf(wall), leaf(hole)));
    region(leaf(add_sphere(100, 0, 0, 2)));
    load();
    /* Through the hole's middle: the wall begins where the hole ends. */
    Ray r = { { 0, -100, 0 }, { 0, 1, 0 } };
    Shot s = shoot(r, 0);
    ASSERT_EQ(s.pts.size(), 1u);
    EXPECT_NEAR(s.pts[0].in, 155, 1e-9);
    EXPECT_EQ(s.pts[0].insol, scene.solids[(size_t)hole].name);
    /* Beside the hole: the wall's face. */
    Ray b = { { 0, -100, 20 }, { 0, 1, 0 } };
    s = shoot(b, 0);
    ASSERT_EQ(s.pts.size(), 1u);
    EXPECT_NEAR(s.pts[0].in, 140, 1e-9);
    EXPECT_EQ(s.pts[0].insol, scene.solids[(size_t)wall].name);
}

} // namespace
