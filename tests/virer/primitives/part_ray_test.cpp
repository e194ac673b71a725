/*
 * part_ray_test.cpp: the particle's ray slots against an independent
 * model: the particle is the union of the balls of centre V + tH and
 * radius r_v + t(r_h - r_v), t in [0, 1], so f(P) = min over t of
 * |P - V - tH| - r(t) is convex and <= 0 exactly inside; along a ray it is
 * minimized and its roots bisected in long double.  Normals are checked
 * against f's gradient, curvatures against closed forms; the prepared
 * numbers of the 10/5 cone, rays along generators and through the apex,
 * rays parallel to a cone's axis (also against the converted B-rep),
 * zero-radius ends, enclosed spheres, tiny and huge particles, and a
 * particle shot end to end through the engine.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/part.h"
#include "virer/primitives/part_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/wdb.h"
#include "walk_test_util.h"
#include "brep_ray_test_util.h"
#include "nurbs/kon_brep.h"

namespace {

typedef long double ld;

/* A particle read back through the import (so its type is derived), a
 * solid for it, prepared. */
struct PartSolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    double v[3], h[3], a, b;
    int prep_result;

    PartSolid(const double v_[3], const double h_[3], double a_, double b_)
    {
        memcpy(v, v_, sizeof(v));
        memcpy(h, h_, sizeof(h));
        a = a_;
        b = b_;
        uint8_t body[64];
        double vals[8] = { v[0], v[1], v[2], h[0], h[1], h[2], a, b };
        ku_cv_htond(body, vals, 8);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = body;
        ext.ext_nbytes = 64;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_part_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_PARTICLE;
        st.st_functab = &OBJ[ID_PARTICLE];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("p1");
        st.st_dp = &dir;
        prep_result = rt_part_prep(&st, &in, nullptr);
    }
    const struct part_specific *prepared() const
    {
        return (const struct part_specific *)st.st_specific;
    }
    /* f of the union-of-balls model at p. */
    ld f(const ld p[3]) const
    {
        auto g = [&](ld t) {
            ld d2 = 0;
            for (int k = 0; k < 3; k++) {
                ld d = p[k] - v[k] - t * h[k];
                d2 += d * d;
            }
            return sqrtl(d2) - (a + t * ((ld)b - a));
        };
        ld lo = 0, hi = 1;
        for (int i = 0; i < 200 && hi - lo > 1e-19L; i++) {
            ld m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (g(m1) < g(m2))
                hi = m2;
            else
                lo = m1;
        }
        return fminl(g((lo + hi) / 2), fminl(g(0), g(1)));
    }
    ~PartSolid()
    {
        rt_part_free(&st);
        rt_db_free_internal(&in);
    }
    PartSolid(const PartSolid &) = delete;
    PartSolid &operator=(const PartSolid &) = delete;
};

struct Shot {
    struct resource res;
    struct application ap;
    struct seg head;
    Shot()
    {
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 2, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        ku_list_init(&head.l);
    }
    /* The segment of one shot, or null. */
    struct seg *shoot(PartSolid &s, const double p[3], const double d[3], int *ret = nullptr)
    {
        recycle();
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        kn_vec_unitize(ap.a_ray.r_dir);
        int r = rt_part_shot(&s.st, &ap.a_ray, &ap, &head);
        if (ret)
            *ret = r;
        if (ku_list_is_empty(&head.l))
            return nullptr;
        EXPECT_EQ(head.l.forw->forw, &head.l) << "one segment";
        return (struct seg *)head.l.forw;
    }
    void recycle()
    {
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    ~Shot()
    {
        recycle();
        rt_clean_resource_complete(NULL, &res);
    }
};

/* The model's segment along p + s d: false for a miss; *depth the
 * minimum of f along the line (how far inside it goes). */
bool reference(const PartSolid &s, const double p[3], const double d0[3], ld span, ld *in, ld *out,
               ld *depth)
{
    ld d[3], n = sqrtl((ld)d0[0] * d0[0] + (ld)d0[1] * d0[1] + (ld)d0[2] * d0[2]);
    for (int k = 0; k < 3; k++)
        d[k] = d0[k] / n;
    auto g = [&](ld t) {
        ld q[3] = { p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2] };
        return s.f(q);
    };
    ld lo = -span, hi = span;
    for (int i = 0; i < 300 && hi - lo > span * 1e-19L; i++) {
        ld m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (g(m1) < g(m2))
            hi = m2;
        else
            lo = m1;
    }
    ld tm = (lo + hi) / 2;
    *depth = g(tm);
    if (*depth > 0)
        return false;
    auto root = [&](ld outside, ld inside) {
        for (int i = 0; i < 80; i++) {
            ld mid = (outside + inside) / 2;
            if (g(mid) <= 0)
                inside = mid;
            else
                outside = mid;
        }
        return (outside + inside) / 2;
    };
    *in = root(-span, tm);
    *out = root(span, tm);
    return true;
}

/* Gradient of f at p by central differences, unit. */
void ref_normal(const PartSolid &s, const point_t p, double scale, ld n[3])
{
    ld e = scale * 1e-7L, len = 0;
    for (int k = 0; k < 3; k++) {
        ld q1[3] = { p[0], p[1], p[2] }, q2[3] = { p[0], p[1], p[2] };
        q1[k] += e;
        q2[k] -= e;
        n[k] = (s.f(q1) - s.f(q2)) / (2 * e);
        len += n[k] * n[k];
    }
    len = sqrtl(len);
    for (int k = 0; k < 3; k++)
        n[k] /= len;
}

TEST(PartRay, PreparedNumbersOfTheTenFiveCone)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 100 };
    PartSolid s(v, h, 10, 5);
    ASSERT_EQ(s.prep_result, 0);
    const struct part_specific *p = s.prepared();
    EXPECT_EQ(p->part_int.part_type, PART_TYPE_CONE);
    EXPECT_NEAR(p->part_v_tanz, 0.005, 1e-15);
    EXPECT_NEAR(p->part_h_tanz, 1.0025, 1e-15);
    EXPECT_NEAR(p->part_hrad_unit, 0.5, 1e-15);
    EXPECT_EQ(p->part_vrad_unit, 1);
    EXPECT_NEAR(p->part_cosf, sqrt(1 - 0.0025), 1e-15);
    EXPECT_NEAR(p->part_v_conerad, 10 / sqrt(1 - 0.0025), 1e-13);
    /* the bounding sphere holds the whole particle, the V pole too */
    EXPECT_GE(s.st.st_bradius,
              hypot(s.st.st_center[2] + 10, hypot(s.st.st_center[0], s.st.st_center[1])));
}

TEST(PartRay, CylinderAcrossAndAlongTheAxis)
{
    const double v[3] = { 1, 2, 3 }, h[3] = { 0, 10, 0 };
    PartSolid s(v, h, 2, 2);
    ASSERT_EQ(s.prep_result, 0);
    Shot shot;
    const double p[3] = { -20, 7, 3 }, d[3] = { 1, 0, 0 };
    int ret;
    struct seg *sg = shot.shoot(s, p, d, &ret);
    ASSERT_NE(sg, nullptr);
    EXPECT_EQ(ret, 2);
    EXPECT_NEAR(sg->seg_in.hit_dist, 19, 1e-12);
    EXPECT_NEAR(sg->seg_out.hit_dist, 23, 1e-12);
    for (struct hit *hp : { &sg->seg_in, &sg->seg_out }) {
        EXPECT_EQ(hp->hit_surfno, PART_SURF_BODY);
        EXPECT_NEAR(hypot(hp->hit_vpriv[0], hp->hit_vpriv[1]), 1.0, 1e-14);
        rt_part_norm(hp, &s.st, &shot.ap.a_ray);
        EXPECT_NEAR(KN_VDOT(hp->hit_normal, h), 0, 1e-14);
        EXPECT_NEAR(KN_MAGNITUDE(hp->hit_normal), 1, 1e-14);
        struct hit_curvature cv;
        rt_part_curve(&cv, hp, &s.st);
        EXPECT_EQ(cv.c1, 0);
        EXPECT_NEAR(cv.c2, -0.5, 1e-14);
        EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-14); /* along the generator */
    }
    EXPECT_NEAR(sg->seg_in.hit_normal[0], -1, 1e-14);

    const double pa[3] = { 1, -50, 3 }, da[3] = { 0, 1, 0 };
    sg = shot.shoot(s, pa, da);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, 52 - 2, 1e-12); /* V - r u */
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_VHEMI);
    EXPECT_NEAR(sg->seg_out.hit_dist, 52 + 10 + 2, 1e-12); /* V + H + r u */
    EXPECT_EQ(sg->seg_out.hit_surfno, PART_SURF_HHEMI);
    struct hit_curvature cv;
    rt_part_norm(&sg->seg_in, &s.st, &shot.ap.a_ray);
    EXPECT_NEAR(sg->seg_in.hit_normal[1], -1, 1e-14);
    rt_part_curve(&cv, &sg->seg_in, &s.st);
    EXPECT_NEAR(cv.c1, -0.5, 1e-15);
    EXPECT_NEAR(cv.c2, -0.5, 1e-15);

    /* from inside: a negative entry */
    const double pi[3] = { 1, 5, 3 };
    sg = shot.shoot(s, pi, d);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, -2, 1e-12);
    EXPECT_NEAR(sg->seg_out.hit_dist, 2, 1e-12);
    /* touching the body's extension and the end sphere: misses */
    const double pt[3] = { -20, 7, 5 };
    EXPECT_EQ(shot.shoot(s, pt, d), nullptr);
    const double ps[3] = { -20, -1, 3 };
    EXPECT_EQ(shot.shoot(s, ps, d), nullptr);
    /* pointing away: nothing in front of the start */
    const double pf[3] = { -20, 7, 3 }, dback[3] = { -1, 0, 0 };
    sg = shot.shoot(s, pf, dback);
    if (sg)
        EXPECT_LT(sg->seg_out.hit_dist, 0);
    /* from inside the body, pointing away from the V sphere along the
     * axis: the V cap behind the start is the entry */
    const double pb[3] = { 1, 4, 3 };
    sg = shot.shoot(s, pb, da);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, -4, 1e-12);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_VHEMI);
    EXPECT_NEAR(sg->seg_out.hit_dist, 10, 1e-12);
}

TEST(PartRay, SphereEndCurvatureIsTheReciprocalRadius)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 20 };
    PartSolid s(v, h, 4, 2);
    Shot shot;
    const double p[3] = { 0, 0, -30 }, d[3] = { 0, 0, 1 };
    struct seg *sg = shot.shoot(s, p, d);
    ASSERT_NE(sg, nullptr);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_VHEMI);
    EXPECT_NEAR(sg->seg_in.hit_dist, 26, 1e-12);
    EXPECT_NEAR(sg->seg_out.hit_dist, 52, 1e-12);
    rt_part_norm(&sg->seg_in, &s.st, &shot.ap.a_ray);
    struct hit_curvature cv;
    rt_part_curve(&cv, &sg->seg_in, &s.st);
    EXPECT_NEAR(cv.c1, -0.25, 1e-15);
    EXPECT_NEAR(cv.c2, -0.25, 1e-15);
    rt_part_norm(&sg->seg_out, &s.st, &shot.ap.a_ray);
    rt_part_curve(&cv, &sg->seg_out, &s.st);
    EXPECT_NEAR(cv.c1, -0.5, 1e-15);
}

TEST(PartRay, ConeBodyNormalAndCurvatureAgainstTheModel)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 100 };
    PartSolid s(v, h, 10, 5);
    Shot shot;
    const double p[3] = { -50, 0, 40 }, d[3] = { 1, 0, 0 };
    struct seg *sg = shot.shoot(s, p, d);
    ASSERT_NE(sg, nullptr);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_BODY);
    rt_part_norm(&sg->seg_in, &s.st, &shot.ap.a_ray);
    ld n[3];
    ref_normal(s, sg->seg_in.hit_point, 1, n);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(sg->seg_in.hit_normal[k], (double)n[k], 1e-7) << k;
    /* the generator leans by f: sin f = 0.05 */
    EXPECT_NEAR(sg->seg_in.hit_normal[2], 0.05, 1e-12);
    struct hit_curvature cv;
    rt_part_curve(&cv, &sg->seg_in, &s.st);
    double rho = hypot(sg->seg_in.hit_point[0], sg->seg_in.hit_point[1]);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_NEAR(cv.c2, -sqrt(1 - 0.0025) / rho, 1e-13);
    EXPECT_NEAR(KN_VDOT(cv.pdir, sg->seg_in.hit_normal), 0, 1e-14);
}

/* Random particles, random rays aimed into the box, against the model. */
TEST(PartRay, RandomRaysAgreeWithTheUnionOfBalls)
{
    struct Case {
        double h[3], a, b, scale;
    } cases[] = {
        { { 0, 0, 10 }, 3, 3, 1 },     /* cylinder */
        { { 3, 4, 5 }, 4, 1, 1 },      /* cone */
        { { 3, 4, 5 }, 1, 4, 1 },      /* cone, larger at H */
        { { 0, 10, 0 }, 0, 5, 1 },     /* zero radius at V */
        { { 10, 0, 0 }, 5, 0, 1 },     /* zero radius at H */
        { { 0, 0, 5 }, 8, 1, 1 },      /* V sphere encloses the H one */
        { { 0, 0, 5 }, 1, 6, 1 },      /* H sphere encloses the V one */
        { { 1, 1, 1 }, 2, 2.5, 1e-6 }, /* tiny */
        { { 1, 1, 1 }, 2, 0.5, 1e6 },  /* huge */
        { { 0, 0, 0.5 }, 3, 1, 1 },    /* steep cone */
        { { 0, 0, 1 }, 1, 1, 1 },      /* short cylinder */
    };
    std::mt19937_64 rng(1636);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case &c : cases) {
        const double v[3] = { 1.5 * c.scale, -2 * c.scale, 0.5 * c.scale };
        double h[3] = { c.h[0] * c.scale, c.h[1] * c.scale, c.h[2] * c.scale };
        PartSolid s(v, h, c.a * c.scale, c.b * c.scale);
        ASSERT_EQ(s.prep_result, 0);
        Shot shot;
        double ext = KN_MAGNITUDE(h) + 2 * fmax(c.a, c.b) * c.scale;
        int hits = 0, checked = 0;
        for (int i = 0; i < 300; i++) {
            double target[3], p[3], d[3];
            for (int k = 0; k < 3; k++)
                target[k] = s.st.st_min[k] + (u(rng) + 1) / 2 * (s.st.st_max[k] - s.st.st_min[k]);
            bool inside = i % 5 == 0;
            for (int k = 0; k < 3; k++) {
                d[k] = u(rng);
                p[k] = inside ? target[k] : target[k] - 3 * ext * d[k];
            }
            ld in, out, depth;
            bool hit = reference(s, p, d, 8 * ext, &in, &out, &depth);
            if (fabsl(depth) < 1e-6 * ext)
                continue; /* grazing: either answer is right */
            checked++;
            struct seg *sg = shot.shoot(s, p, d);
            if (!hit || out <= 0) {
                if (sg) /* a body behind the start may come back */
                    EXPECT_LT(sg->seg_out.hit_dist, 1e-9 * ext) << i;
                continue;
            }
            ASSERT_EQ(sg != nullptr, hit)
                << c.a << "/" << c.b << " ray " << i << " p " << p[0] << " " << p[1] << " " << p[2]
                << " d " << d[0] << " " << d[1] << " " << d[2] << " ref " << (double)in << " "
                << (double)out;
            if (!hit)
                continue;
            hits++;
            EXPECT_NEAR(sg->seg_in.hit_dist, (double)in, 1e-9 * ext) << i;
            EXPECT_NEAR(sg->seg_out.hit_dist, (double)out, 1e-9 * ext) << i;
            for (struct hit *hp : { &sg->seg_in, &sg->seg_out }) {
                ASSERT_TRUE(hp->hit_surfno >= 1 && hp->hit_surfno <= 3);
                rt_part_norm(hp, &s.st, &shot.ap.a_ray);
                ld n[3];
                ref_normal(s, hp->hit_point, c.scale, n);
                ld dot = 0;
                for (int k = 0; k < 3; k++)
                    dot += n[k] * hp->hit_normal[k];
                EXPECT_GT((double)dot, 1 - 1e-6) << "normal, ray " << i;
                struct hit_curvature cv;
                rt_part_curve(&cv, hp, &s.st);
                EXPECT_TRUE(isfinite(cv.c1) && isfinite(cv.c2));
                EXPECT_LE(cv.c2, 0);
                struct hit_uv uv;
                shot.ap.a_beam_radius = 0.1 * c.scale;
                rt_part_uv(&shot.ap, &s.st, hp, &uv);
                EXPECT_TRUE(uv.u >= 0 && uv.u <= 1 && isfinite(uv.v) && isfinite(uv.du))
                    << uv.u << " " << uv.v << " " << uv.du;
            }
        }
        EXPECT_GT(checked, 220);
        EXPECT_GT(hits, 50) << c.a << "/" << c.b;
    }
}

/* Rays aimed at points of the two circles where the caps meet the body,
 * from many directions, against the reference: the crossing at the seam
 * is kept, whichever surface its rounding falls on. */
TEST(PartRay, RaysThroughTheSeamsKeepTheirCrossing)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 10 };
    const double a = 2, b = 4, sinf = (a - b) / 10, cosf = sqrt(1 - sinf * sinf);
    PartSolid s(v, h, a, b);
    ASSERT_EQ(s.prep_result, 0);
    Shot shot;
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-1, 1);
    int checked = 0;
    for (int i = 0; i < 400; i++) {
        /* a seam point: on the V sphere (even i) or the H sphere (odd i) */
        double r = i % 2 ? b : a, cz = i % 2 ? 10 : 0, phi = 0.37 * i;
        double seam[3] = { r * cosf * cos(phi), r * cosf * sin(phi), cz + r * sinf };
        double d[3] = { u(rng), u(rng), u(rng) }, p[3];
        kn_vec_unitize(d);
        for (int k = 0; k < 3; k++)
            p[k] = seam[k] - 30 * d[k];
        ld in, out, depth;
        bool hit = reference(s, p, d, 100, &in, &out, &depth);
        if (!hit || fabsl(depth) < 1e-6 || out - in < 1e-6)
            continue; /* grazing */
        checked++;
        struct seg *sg = shot.shoot(s, p, d);
        ASSERT_NE(sg, nullptr) << i;
        EXPECT_NEAR(sg->seg_in.hit_dist, (double)in, 1e-9) << i;
        EXPECT_NEAR(sg->seg_out.hit_dist, (double)out, 1e-9) << i;
    }
    EXPECT_GT(checked, 100);
}

TEST(PartRay, RaysAlongAGeneratorAndThroughTheApex)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 100 };
    PartSolid s(v, h, 10, 5);
    const struct part_specific *sp = s.prepared();
    Shot shot;
    /* parallel to the generator in the xz plane, 3 inside it: A = 0 */
    double vc = sp->part_v_conerad, hc = sp->part_h_conerad;
    double d[3] = { hc - vc, 0, 100 };
    double p[3] = { vc - 3 - 2 * d[0], 0, -2 * d[2] };
    ld in, out, depth;
    ASSERT_TRUE(reference(s, p, d, 2000, &in, &out, &depth));
    struct seg *sg = shot.shoot(s, p, d);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, (double)in, 1e-9);
    EXPECT_NEAR(sg->seg_out.hit_dist, (double)out, 1e-9);
    /* through the apex of the extended cone (z 200), steeper than the
     * generators: D = 0, and the ray crosses both caps */
    const double pa[3] = { 0, 0, 300 }, da[3] = { 0.01, 0, -1 };
    ASSERT_TRUE(reference(s, pa, da, 2000, &in, &out, &depth));
    sg = shot.shoot(s, pa, da);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, (double)in, 1e-9);
    EXPECT_NEAR(sg->seg_out.hit_dist, (double)out, 1e-9);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_HHEMI);
    EXPECT_EQ(sg->seg_out.hit_surfno, PART_SURF_VHEMI);
}

/* A cone particle's body leans, so a ray parallel to the axis but off it
 * enters one end sphere and leaves through the body (or the reverse).
 * Rays at several offsets, both ways, for the larger end at V and at H,
 * and a few oblique ones, against the union-of-balls model, the closed
 * form of the meridian, the model's normal and the converted B-rep's
 * shot. */
TEST(PartRay, RaysParallelToAConesAxisMeetItsBody)
{
    struct Ray {
        double p[3], d[3];
    };
    const Ray rays[] = {
        { { -20, 2.5, 0 }, { 1, 0, 0 } },    /* the V sphere in, the body out */
        { { 30, 2.5, 0 }, { -1, 0, 0 } },    /* the reverse */
        { { -20, 0, 2.9 }, { 1, 0, 0 } },    /* just inside the V radius */
        { { -20, -1.2, 1.4 }, { 1, 0, 0 } }, /* over both spheres */
        { { 30, 0, -2.2 }, { -1, 0, 0 } },   /* past the H radius */
        { { -20, 0, 0 }, { 1, 0, 0 } },      /* on the axis */
        { { 4, 2.5, 0 }, { 1, 0, 0 } },      /* from inside, through the body */
        { { -20, -1, 1 }, { 1, 0.1, -0.05 } },
        { { 5, -20, 0.5 }, { 0.02, 1, 0 } },
        { { -10, -10, -10 }, { 1, 0.8, 0.9 } },
    };
    const double v[3] = { 0, 0, 0 }, h[3] = { 10, 0, 0 }, hr[3] = { -10, 0, 0 },
                 vr[3] = { 10, 0, 0 };
    /* the same cone twice: the larger end at V, then the record turned
     * round so that it is at H */
    for (int turned = 0; turned < 2; turned++) {
        PartSolid s(turned ? vr : v, turned ? hr : h, turned ? 2 : 3, turned ? 3 : 2);
        ASSERT_EQ(s.prep_result, 0);
        ASSERT_EQ(s.prepared()->part_int.part_type, PART_TYPE_CONE);
        struct rt_part_internal rec = *(const struct rt_part_internal *)s.in.idb_ptr;
        kon::ON_Brep *b = new kon::ON_Brep();
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        struct rt_db_internal bin = s.in;
        bin.idb_ptr = &rec;
        OBJ[ID_PARTICLE].ft_brep(&b, &bin, &tol);
        BrepSolid bs;
        ASSERT_EQ(bs.prep(b), 0);
        BrepShot bshot;
        Shot shot;
        for (const Ray &r : rays) {
            SCOPED_TRACE(testing::Message() << "turned " << turned << " ray from " << r.p[0] << " "
                                            << r.p[1] << " " << r.p[2]);
            ld in, out, depth;
            ASSERT_TRUE(reference(s, r.p, r.d, 200, &in, &out, &depth));
            struct seg *sg = shot.shoot(s, r.p, r.d);
            ASSERT_NE(sg, nullptr);
            EXPECT_NEAR(sg->seg_in.hit_dist, (double)in, 1e-9);
            EXPECT_NEAR(sg->seg_out.hit_dist, (double)out, 1e-9);
            for (struct hit *hp : { &sg->seg_in, &sg->seg_out }) {
                rt_part_norm(hp, &s.st, &shot.ap.a_ray);
                ld n[3];
                ref_normal(s, hp->hit_point, 1, n);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(hp->hit_normal[k], (double)n[k], 1e-6) << k;
            }
            if (in < 0)
                continue; /* the B-rep's shot reports what lies ahead */
            std::vector<BrepSeg> bsegs = bshot.shoot(bs, r.p, r.d);
            ASSERT_EQ(bsegs.size(), 1u);
            EXPECT_NEAR(sg->seg_in.hit_dist, bsegs[0].in, 1e-6);
            EXPECT_NEAR(sg->seg_out.hit_dist, bsegs[0].out, 1e-6);
        }
    }
    /* the first ray in closed form: into the radius-3 sphere at x =
     * -sqrt(9 - 2.5^2), out where the body's meridian x sin f + rho cos f
     * = 3 (sin f = 0.1) reaches rho = 2.5 */
    PartSolid s(v, h, 3, 2);
    Shot shot;
    struct seg *sg = shot.shoot(s, rays[0].p, rays[0].d);
    ASSERT_NE(sg, nullptr);
    const double sinf = 0.1, cosf = sqrt(0.99);
    EXPECT_NEAR(sg->seg_in.hit_dist, 20 - sqrt(9 - 6.25), 1e-12);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_VHEMI);
    EXPECT_NEAR(sg->seg_out.hit_dist, 20 + (3 - 2.5 * cosf) / sinf, 1e-12);
    EXPECT_EQ(sg->seg_out.hit_surfno, PART_SURF_BODY);
    rt_part_norm(&sg->seg_out, &s.st, &shot.ap.a_ray);
    EXPECT_NEAR(sg->seg_out.hit_normal[0], sinf, 1e-14);
    EXPECT_NEAR(sg->seg_out.hit_normal[1], cosf, 1e-14);
    EXPECT_NEAR(sg->seg_out.hit_normal[2], 0, 1e-14);
    sg = shot.shoot(s, rays[1].p, rays[1].d);
    ASSERT_NE(sg, nullptr);
    EXPECT_NEAR(sg->seg_in.hit_dist, 30 - (3 - 2.5 * cosf) / sinf, 1e-12);
    EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_BODY);
    EXPECT_NEAR(sg->seg_out.hit_dist, 30 + sqrt(9 - 6.25), 1e-12);
}

TEST(PartRay, ZeroRadiusEndAndEnclosedSphere)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 10 };
    {
        PartSolid s(v, h, 0, 5);
        ASSERT_EQ(s.prep_result, 0);
        EXPECT_EQ(s.prepared()->part_swapped, 1);
        Shot shot;
        const double p[3] = { 0, 0, 30 }, d[3] = { 0, 0, -1 };
        struct seg *sg = shot.shoot(s, p, d);
        ASSERT_NE(sg, nullptr);
        EXPECT_NEAR(sg->seg_in.hit_dist, 15, 1e-12);
        EXPECT_EQ(sg->seg_in.hit_surfno, PART_SURF_HHEMI); /* the record's H end */
        EXPECT_NEAR(sg->seg_out.hit_dist, 30, 1e-9);
        rt_part_norm(&sg->seg_in, &s.st, &shot.ap.a_ray);
        EXPECT_NEAR(sg->seg_in.hit_normal[2], 1, 1e-14);
        struct hit_uv uv;
        rt_part_uv(&shot.ap, &s.st, &sg->seg_in, &uv);
        EXPECT_GT(uv.v, 0.9); /* v runs from the record's V */
        EXPECT_LT(uv.v, 1.0);
        EXPECT_TRUE(isfinite(uv.du));
    }
    {
        /* the V sphere holds the H one: the ball of radius 8 at V */
        const double h5[3] = { 0, 0, 5 };
        PartSolid s(v, h5, 8, 1);
        ASSERT_EQ(s.prep_result, 0);
        EXPECT_EQ(s.prepared()->part_int.part_type, PART_TYPE_SPHERE);
        EXPECT_EQ(((struct rt_part_internal *)s.in.idb_ptr)->part_type, PART_TYPE_CONE);
        Shot shot;
        const double p[3] = { 0, 0, 30 }, d[3] = { 0, 0, -1 };
        struct seg *sg = shot.shoot(s, p, d);
        ASSERT_NE(sg, nullptr);
        EXPECT_NEAR(sg->seg_in.hit_dist, 22, 1e-12);
        EXPECT_NEAR(sg->seg_out.hit_dist, 38, 1e-12);
    }
    {
        /* equality: |r_v - r_h| = |H| */
        PartSolid s(v, h, 12, 2);
        ASSERT_EQ(s.prep_result, 0);
        Shot shot;
        const double p[3] = { 30, 0, 0 }, d[3] = { -1, 0, 0 };
        struct seg *sg = shot.shoot(s, p, d);
        ASSERT_NE(sg, nullptr);
        EXPECT_NEAR(sg->seg_in.hit_dist, 18, 1e-12);
        EXPECT_NEAR(sg->seg_out.hit_dist, 42, 1e-12);
    }
}

int e2e_hit(struct application *ap, struct partition *pp, struct seg *)
{
    struct partition *p = pp->pt_forw;
    double *io = (double *)ap->a_user_ptr;
    io[0] = p->pt_inhit->hit_dist;
    io[1] = p->pt_outhit->hit_dist;
    return 1;
}

int e2e_miss(struct application *)
{
    return 0;
}

class PartTree : public WalkDbTest {};

TEST_F(PartTree, ShotThroughTheEngine)
{
    struct rt_part_internal *p = (struct rt_part_internal *)ku_calloc(1, sizeof(*p), "test part");
    p->magic = RT_PART_INTERNAL_MAGIC;
    KN_VSET(p->part_H, 0, 0, 10);
    p->part_vrad = 2;
    p->part_hrad = 1;
    p->part_type = PART_TYPE_CONE;
    ASSERT_EQ(wdb_export(wdbp, "p.s", p, ID_PARTICLE, 1.0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "p.r", "l p.s", reg), 0);
    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_EQ(rt_gettree(rtip, "p.r"), 0);
    rt_prep(rtip);
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    double io[2] = { 0, 0 };
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_hit = e2e_hit;
    ap.a_miss = e2e_miss;
    ap.a_user_ptr = io;
    KN_VSET(ap.a_ray.r_pt, 0, 0, -10);
    KN_VSET(ap.a_ray.r_dir, 0, 0, 1);
    EXPECT_EQ(rt_shootray(&ap), 1);
    EXPECT_NEAR(io[0], 8, 1e-9);
    EXPECT_NEAR(io[1], 21, 1e-9);
    rt_free_rti(rtip);
    rt_clean_resource_complete(NULL, &res);
}

} // namespace
