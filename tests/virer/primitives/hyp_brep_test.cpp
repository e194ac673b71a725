/*
 * hyp_brep_test.cpp: the one-sheet hyperboloid's B-rep: a valid closed
 * solid of the side and two caps sharing the rim edges, random points on
 * the hyperboloid and the end planes (closed form) with outward normals,
 * agreeing with the ray slot, for necks down to a tenth of the ends and
 * the straight cylinder (bnr 1); refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/hyp.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "swept_conic_brep_check.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

struct rt_hyp_internal make_hyp(const double v[3], const double h[3], const double a[3], double b,
                                double bnr)
{
    struct rt_hyp_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_HYP_INTERNAL_MAGIC;
    KN_VMOVE(p.V, v);
    KN_VMOVE(p.H, h);
    KN_VMOVE(p.A, a);
    p.b = b;
    p.bnr = bnr;
    return p;
}

/* About the neck centre: (x/r1)^2 + (y/r2)^2 = 1 + (c z / r1)^2 with
 * r1 = |A| bnr, r2 = b bnr, c^2 = 4 |A|^2 (1 - bnr^2) / |H|^2; caps at
 * z = +-|H|/2. */
Truth hyp_truth(const struct rt_hyp_internal &p)
{
    swept_conic_brep_check::Frame f;
    KN_VJOIN1(f.o, p.V, 0.5, p.H);
    KN_VMOVE(f.ux, p.A);
    kn_vec_unitize(f.ux);
    KN_VMOVE(f.uz, p.H);
    kn_vec_unitize(f.uz);
    KN_VCROSS(f.uy, f.uz, f.ux);
    double hm = KN_MAGNITUDE(p.H), am = KN_MAGNITUDE(p.A);
    f.cap0 = f.cap1 = true;
    f.z0 = -hm / 2;
    f.z1 = hm / 2;
    double r1 = am * p.bnr, r2 = p.b * p.bnr, c2 = 4 * am * am * (1 - p.bnr * p.bnr) / (hm * hm);
    return swept_conic_brep_check::truth(
        f, [r1, r2, c2](double x, double y, double z, double g[3]) {
            g[0] = 2 * x / (r1 * r1);
            g[1] = 2 * y / (r2 * r2);
            g[2] = -2 * c2 * z / (r1 * r1);
            return x * x / (r1 * r1) + y * y / (r2 * r2) - 1 - c2 * z * z / (r1 * r1);
        });
}

TEST(HypBrep, RandomRecordsGiveClosedSolidsOnTheHyperboloid)
{
    uint64_t seed = 8131;
    for (int n = 0; n < 12; n++) {
        SCOPED_TRACE(n);
        double x[3], y[3], z[3], v[3], h[3], a[3];
        random_frame(&seed, n % 2 == 1, x, y, z);
        double lh = prim_rand(&seed, 0.5, 20), la = prim_rand(&seed, 0.5, 10);
        double b = prim_rand(&seed, 0.5, 10), bnr = n == 0 ? 1.0 : prim_rand(&seed, 0.1, 0.99);
        for (int i = 0; i < 3; i++)
            v[i] = prim_rand(&seed, -30, 30), h[i] = lh * z[i], a[i] = la * x[i];
        struct rt_hyp_internal p = make_hyp(v, h, a, b, bnr);
        Conv c = convert(ID_HYP, &p, sizeof(p), &kTol);
        double scale = KN_MAGNITUDE(v) + lh + la + b;
        expect_closed_brep(c, hyp_truth(p), scale, 1e-9, 1e-9, 48, 3 + n);
        EXPECT_EQ(c.brep->m_F.Count(), 3);
        EXPECT_EQ(euler(*c.brep), 2);
        if (bnr < 1) {
            PrimSolid s(ID_HYP, &p, sizeof(p));
            ASSERT_EQ(s.prep(), 0);
            FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * fmin(la, b) * bnr), 16, 5 + n);
            EXPECT_LE(st.worst_dist, 1e-7 * scale);
            EXPECT_LE(st.worst_nerr, 1e-6);
        }
    }
}

TEST(HypBrep, InvalidRecordsAreRefusedWithNothingAdded)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 5 }, a[3] = { 2, 0, 0 },
                 tilted[3] = { 2, 0, 1 };
    struct {
        const char *name;
        struct rt_hyp_internal p;
    } cases[] = {
        { "ratio above 1", make_hyp(v, h, a, 1, 1.5) },
        { "zero ratio", make_hyp(v, h, a, 1, 0) },
        { "A along H", make_hyp(v, h, tilted, 1, 0.5) },
        { "zero b", make_hyp(v, h, a, 0, 0.5) },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        kt::LogCapture log;
        Conv c = convert(ID_HYP, &k.p, sizeof(k.p), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_hyp_brep()"), std::string::npos) << log.text;
    }
}

} // namespace
