/*
 * extrude_shoot_test.cpp: extrusions stored with their sketch, loaded by
 * the engine and shot beside shapes known to be the same solid: a
 * parallelogram profile against the eight-vertex polyhedron on its
 * corners, a tilted circle against the general cone on its axes.  Rays
 * at random, along h, and aimed at vertices and edges from random
 * directions give the same partitions (grazes of no length aside).
 */
#include <math.h>
#include <string.h>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "extrude_test_util.h"
#include "ku/malloc.h"
#include "prim_ray_test_util.h"
#include "virer/db_i.h"
#include "virer/primitives/tgc.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

namespace {

typedef std::vector<std::pair<double, double>> Spans;

int shoot_hit(struct application *ap, struct partition *pp, struct seg *)
{
    Spans *s = (Spans *)ap->a_user_ptr;
    for (struct partition *p = pp->pt_forw; p != pp; p = p->pt_forw) {
        double a = p->pt_inhit->hit_dist, b = p->pt_outhit->hit_dist;
        if (b - a < 1e-9)
            continue; /* a graze along an edge: no volume */
        if (!s->empty() && fabs(s->back().second - a) < 1e-9)
            s->back().second = b;
        else
            s->push_back({ a, b });
    }
    return 1;
}

int shoot_miss(struct application *)
{
    return 0;
}

/* A loaded, prepared tree top with a resource of its own. */
struct Loaded {
    struct rt_i *rtip;
    struct resource res;
    Loaded(struct db_i *dbip, const char *top)
    {
        rtip = rt_new_rti(dbip);
        EXPECT_EQ(rt_gettree(rtip, top), 0) << top;
        rt_prep(rtip);
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 0, rtip);
    }
    ~Loaded()
    {
        rt_free_rti(rtip);
        rt_clean_resource_complete(NULL, &res);
    }
    Spans shoot(const double p[3], const double d[3])
    {
        Spans s;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = shoot_hit;
        ap.a_miss = shoot_miss;
        ap.a_user_ptr = &s;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        kn_vec_unitize(ap.a_ray.r_dir);
        rt_shootray(&ap);
        return s;
    }
};

void unit(double d[3])
{
    double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++)
        d[k] /= l;
}

/* Shoots both trees with rays at random, along h, and at each target
 * point from random directions; the partitions must agree. */
void compare(struct db_i *dbip, const double h[3], const std::vector<std::vector<double>> &targets,
             double span, uint64_t seed)
{
    Loaded ex(dbip, "ex"), ref(dbip, "ref");
    uint64_t rs = seed;
    int nonempty = 0;
    for (int r = 0; r < 600; r++) {
        double p[3], d[3];
        int kind = r % 3;
        const std::vector<double> &t = targets[(size_t)r % targets.size()];
        for (int k = 0; k < 3; k++)
            d[k] = prim_rand(&rs, -1, 1);
        unit(d);
        if (kind == 1)
            for (int k = 0; k < 3; k++)
                d[k] = h[k];
        unit(d);
        double aim[3];
        for (int k = 0; k < 3; k++)
            aim[k] = kind == 2 ? t[k] : prim_rand(&rs, -span, span) + (kind == 1 ? 0 : t[k]);
        for (int k = 0; k < 3; k++)
            p[k] = aim[k] - 4 * span * d[k];
        Spans a = ex.shoot(p, d), b = ref.shoot(p, d);
        ASSERT_EQ(a.size(), b.size()) << "ray " << r << " kind " << kind;
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_NEAR(a[i].first, b[i].first, 1e-7) << "ray " << r;
            EXPECT_NEAR(a[i].second, b[i].second, 1e-7) << "ray " << r;
        }
        nonempty += !a.empty();
    }
    EXPECT_GT(nonempty, 100);
}

TEST(ExtrudeShoot, ParallelogramPrismIsItsPolyhedron)
{
    struct db_i *dbip = db_open_inmem();
    const double V[3] = { 1, 2, -1 }, u[3] = { 2, 0.5, 0 }, v[3] = { 0.6, 1.5, 0.3 },
                 h[3] = { 0.8, -0.4, 3 };
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "sk", sk::square(0, 0, 1), ID_SKETCH, 1.0), 0);
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "ex", ex::make(nullptr, V, h, u, v, "sk"), ID_EXTRUDE, 1.0),
              0);
    const double sq[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    fastf_t pts[24];
    std::vector<std::vector<double>> targets;
    for (int top = 0; top < 2; top++)
        for (int i = 0; i < 4; i++) {
            std::vector<double> c(3);
            for (int k = 0; k < 3; k++) {
                c[k] = V[k] + sq[i][0] * u[k] + sq[i][1] * v[k] + top * h[k];
                pts[12 * top + 3 * i + k] = c[k];
            }
            targets.push_back(c);
        }
    for (int i = 0; i < 4; i++) { /* the midpoints of the side edges */
        std::vector<double> c(3);
        for (int k = 0; k < 3; k++)
            c[k] = 0.5 * (targets[(size_t)i][k] + targets[(size_t)i + 4][k]);
        targets.push_back(c);
    }
    ASSERT_EQ(mk_arb8(dbip->dbi_wdb, "ref", pts), 0);
    compare(dbip, h, targets, 2.5, 5);
    wdb_close(dbip->dbi_wdb);
}

TEST(ExtrudeShoot, TiltedCircleIsItsGeneralCone)
{
    struct db_i *dbip = db_open_inmem();
    const double al = 0.6, R = 1.25;
    const double V[3] = { 0.5, -1, 0 }, u[3] = { 1, 0, 0 }, v[3] = { 0, cos(al), sin(al) },
                 h[3] = { 0, 0, 4 };
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "sk", ex::circle(0, 0, R), ID_SKETCH, 1.0), 0);
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "ex", ex::make(nullptr, V, h, u, v, "sk"), ID_EXTRUDE, 1.0),
              0);
    rt_tgc_internal *t = (rt_tgc_internal *)ku_calloc(1, sizeof(*t), "test tgc");
    t->magic = RT_TGC_INTERNAL_MAGIC;
    KN_VMOVE(t->v, V);
    KN_VMOVE(t->h, h);
    KN_VSCALE(t->a, u, R);
    KN_VSCALE(t->b, v, R);
    KN_VMOVE(t->c, t->a);
    KN_VMOVE(t->d, t->b);
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "ref", t, ID_TGC, 1.0), 0);
    std::vector<std::vector<double>> targets;
    for (int i = 0; i < 8; i++) {
        double a = i * M_PI / 4;
        std::vector<double> c(3);
        for (int k = 0; k < 3; k++)
            c[k] = V[k] + R * cos(a) * u[k] + R * sin(a) * v[k] + 0.5 * h[k];
        targets.push_back(c);
    }
    compare(dbip, h, targets, 2, 11);
    /* along y through the axis at mid-height: +-R cos(al) about it */
    Loaded ex(dbip, "ex");
    const double p[3] = { V[0], -10, 2 }, d[3] = { 0, 1, 0 };
    Spans s = ex.shoot(p, d);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 10 + V[1] - R * cos(al), 1e-9);
    EXPECT_NEAR(s[0].second, 10 + V[1] + R * cos(al), 1e-9);
    wdb_close(dbip->dbi_wdb);
}

} // namespace
