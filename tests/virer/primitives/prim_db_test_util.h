/*
 * prim_db_test_util.h: a database fixture for the end-to-end tests of the
 * primitive rows: writers for boxes, cones and cylinders, tori and
 * half-spaces that store each solid and record its closed form in an
 * interval model, region writing, loading and preparing, random rays at
 * the model and one shot's final partitions compared with the model's.
 *
 * Every solid written goes into the model too, so that a test that loads
 * what it wrote can ask the model about any ray.
 */
#ifndef PRIM_DB_TEST_UTIL_H
#define PRIM_DB_TEST_UTIL_H

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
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
#include "rt_db_test.h"
#include "walk_test_util.h"
#include "zovavo/wdb.h"

class PrimDbTest : public RtDbTest {
  protected:
    PrimModel model;

    int box(const char *name, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const double lo[3] = { x0, y0, z0 }, hi[3] = { x1, y1, z1 };
        EXPECT_EQ(mk_rpp(wdbp, name, lo, hi), 0);
        return model.box(name, lo, hi);
    }
    int cone(const char *name, const double base[3], const double h[3], double r0, double r1)
    {
        EXPECT_EQ(mk_trc_h(wdbp, name, base, h, r0, r1), 0);
        return model.cone(name, base, h, r0, r1);
    }
    int cyl(const char *name, const double base[3], const double h[3], double r)
    {
        EXPECT_EQ(mk_rcc(wdbp, name, base, h, r), 0);
        return model.cone(name, base, h, r, r);
    }
    /* A torus about the z axis through v, its first radius along the unit
     * in-plane a. */
    int tor(const char *name, const double v[3], const double a[3], double ra, double rh)
    {
        struct rt_tor_internal *t = (struct rt_tor_internal *)ku_calloc(1, sizeof(*t), "test tor");
        t->magic = RT_TOR_INTERNAL_MAGIC;
        const double z[3] = { 0, 0, 1 };
        double b[3];
        KN_VCROSS(b, z, a);
        KN_VMOVE(t->v, v);
        KN_VMOVE(t->h, z);
        t->r_a = t->r_b = ra;
        t->r_h = rh;
        KN_VSCALE(t->a, a, ra);
        KN_VSCALE(t->b, b, ra);
        EXPECT_EQ(wdb_export(wdbp, name, t, ID_TOR, 1.0), 0);
        return model.tor(name, tor_ref_make(v, z, a, ra, rh));
    }
    /* The half-space n . x <= d, stored with n made unit. */
    int half(const char *name, double nx, double ny, double nz, double d)
    {
        double n[3] = { nx, ny, nz };
        double len = KN_MAGNITUDE(n);
        KN_VSCALE(n, n, 1.0 / len);
        struct rt_half_internal *h =
            (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "test half");
        h->magic = RT_HALF_INTERNAL_MAGIC;
        KN_HSET(h->eqn, n[0], n[1], n[2], d / len);
        EXPECT_EQ(wdb_export(wdbp, name, h, ID_HALF, 1.0), 0);
        return model.half(name, n, d / len);
    }
    /* A region of the model's tree below root. */
    void region(const char *name, int root)
    {
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, name, model.text(root).c_str(), o), 0) << model.text(root);
        model.region(name, root);
    }
    /* Regions "A", "B", ... over the roots, in a group "all" that is
     * loaded. */
    void load_regions(const std::vector<int> &roots)
    {
        std::string all;
        for (size_t i = 0; i < roots.size(); i++) {
            std::string name(1, (char)('A' + i));
            region(name.c_str(), roots[i]);
            all = all.empty() ? "l " + name : "u {" + all + "} {l " + name + "}";
        }
        ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
        load("all");
    }
    /* Load and prepare the trees below the n names, with a resource to
     * shoot by. */
    void load(int n, const char **names)
    {
        rtip = rt_new_rti(dbip);
        ASSERT_NE(rtip, nullptr);
        ASSERT_EQ(rt_gettrees(rtip, n, names, 1), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
    }
    void load(const char *top)
    {
        load(1, &top);
    }
    /* tor1 (radii 10 and 2 about z, through the origin) and half1 (x <= 3)
     * in the regions r_sub = tor1 - half1 and r_int = (tor1 moved by
     * (dx, dy, 0)) + half1, in the model too, loaded by those names. */
    void load_tor_half_regions(double dx, double dy)
    {
        const double o[3] = { 0, 0, 0 }, moved[3] = { dx, dy, 0 }, z[3] = { 0, 0, 1 };
        const double a[3] = { 0, -1, 0 };
        model.scene.prefix = "/";
        int tor1 = tor("tor1", o, a, 10, 2);
        int half1 = half("half1", 1, 0, 0, 3);
        model.region("r_sub", model.op(OP_SUBTRACT, tor1, half1));
        int tor1_moved = model.tor("tor1", tor_ref_make(moved, z, a, 10, 2));
        model.region("r_int", model.op(OP_INTERSECT, tor1_moved, half1));
        wt_comb_opts reg;
        reg.region = 1;
        ASSERT_EQ(wt_comb(wdbp, "r_sub", "- {l tor1} {l half1}", reg), 0);
        std::string text = "+ {l tor1 " + wt_xlate(dx, dy, 0) + "} {l half1}";
        ASSERT_EQ(wt_comb(wdbp, "r_int", text.c_str(), reg), 0);
        const char *names[] = { "r_sub", "r_int" };
        load(2, names);
    }
    /* How many prepared solids went to row id. */
    int solids_of_row(int id) const
    {
        int n = 0;
        for (uint64_t i = 0; i < rtip->nsolids; i++)
            n += rtip->rti_Solids[i]->st_id == id;
        return n;
    }

    /* From a sphere of the radius about centre towards a point of the box
     * of half-widths extent about it. */
    static void random_ray(std::mt19937 &rng, const double centre[3], double radius,
                           const double extent[3], double p[3], double d[3])
    {
        std::uniform_real_distribution<double> u(-1, 1);
        double dir[3] = { u(rng), u(rng), u(rng) }, target[3];
        kn_vec_unitize(dir);
        for (int k = 0; k < 3; k++) {
            p[k] = centre[k] + radius * dir[k];
            target[k] = centre[k] + u(rng) * extent[k];
        }
        KN_VSUB2(d, target, p);
        kn_vec_unitize(d);
    }
    /* The final partitions of the ray p + t d. */
    std::vector<ShootPt> shoot(const double p[3], const double d[3])
    {
        std::vector<ShootPt> got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = prim_db_hit;
        ap.a_miss = prim_db_miss;
        ap.a_user_ptr = &got;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        return got;
    }
    /* Shoot n rays from random_ray and compare each clear one with the
     * model (see expect_same); the number compared, and in *hit how many
     * of those the model says hit. */
    int compare_rays(std::mt19937 &rng, int n, const double centre[3], double radius,
                     const double extent[3], bool solids, int *hit)
    {
        int compared = 0;
        *hit = 0;
        for (int i = 0; i < n && !HasFatalFailure(); i++) {
            double p[3], d[3];
            random_ray(rng, centre, radius, extent, p, d);
            std::vector<ShootPt> want;
            if (!model.truth(p, d, &want))
                continue;
            std::vector<ShootPt> got = shoot(p, d);
            compared++;
            *hit += !want.empty();
            expect_same(got, want, 1e-6, solids, i);
        }
        return compared;
    }
    /* got against want, to within tol: distances and regions, and the
     * entry and exit solids with their flips when asked. */
    static void expect_same(const std::vector<ShootPt> &got, const std::vector<ShootPt> &want,
                            double tol, bool solids, int ray)
    {
        ASSERT_EQ(got.size(), want.size()) << "ray " << ray;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_NEAR(got[k].in, want[k].in, tol) << "ray " << ray << " pt " << k;
            EXPECT_NEAR(got[k].out, want[k].out, tol) << "ray " << ray << " pt " << k;
            EXPECT_EQ(got[k].region, want[k].region) << "ray " << ray << " pt " << k;
            if (!solids)
                continue;
            EXPECT_EQ(got[k].insol, want[k].insol) << "ray " << ray << " pt " << k;
            EXPECT_EQ(got[k].outsol, want[k].outsol) << "ray " << ray << " pt " << k;
            EXPECT_EQ(got[k].inflip, want[k].inflip) << "ray " << ray << " pt " << k;
            EXPECT_EQ(got[k].outflip, want[k].outflip) << "ray " << ray << " pt " << k;
        }
    }

  private:
    static int prim_db_hit(struct application *ap, struct partition *PartHeadp, struct seg *)
    {
        *(std::vector<ShootPt> *)ap->a_user_ptr = shoot_pts(PartHeadp);
        return 1;
    }
    static int prim_db_miss(struct application *)
    {
        return 0;
    }
};

#endif /* PRIM_DB_TEST_UTIL_H */
