/*
 * rhc_brep_test.cpp: the right hyperbolic cylinder's B-rep: a valid closed
 * solid of four faces (two ends, body, rectangle) sharing their edges,
 * random points on the hyperbolic cylinder (closed form, so the arc's
 * middle control point and weight are the conic's) with outward normals,
 * agreeing with the ray slot; refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/rhc.h"
#include "brep_conv_check.h"
#include "conic_cyl_brep_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Copies the given numbers into a zeroed record and checks none of them, so the refusal test can
// build its bad records here as well. The vectors are copied, and fields not set below stay zero.
struct rt_rhc_internal make_rhc(const double v[3], const double h[3], const double b[3], double r,
                                double cc = 1.0)
{
    struct rt_rhc_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_RHC_INTERNAL_MAGIC;
    KN_VMOVE(p.V, v);
    KN_VMOVE(p.H, h);
    KN_VMOVE(p.B, b);
    p.r = r;
    p.c = cc;
    return p;
}

/* x^2 / r^2 = ((c + |B| - t)^2 - c^2) / (|B| (|B| + 2c)) on the
 * hyperbola: vertex at t = |B|, through (+-r, 0). */
Truth rhc_truth(const struct rt_rhc_internal &p)
{
    // k is the value that u * u - c * c takes at the rectangle, where t = 0 and u = c + |B|. With
    // |B| = 1 and c = 1, k is 1 * (1 + 2) = 3 and u * u - c * c is 4 - 1 = 3, so the quotient is 1
    // and the curve passes x = +-r. At t = |B|, u equals c, the quotient is 0 and x must be 0.
    double mb = KN_MAGNITUDE(p.B), r = p.r, c = p.c, k = mb * (mb + 2 * c);
    return conic_cyl_brep_check::truth(conic_cyl_brep_check::frame(p.V, p.H, p.B),
                                       [mb, r, c, k](double x, double t, double *dx, double *dt) {
                                           // u falls as t grows, so the minus sign before the
                                           // quotient turns positive in dt. The function is
                                           // negative inside the section (-1 at x = 0, t = 0),
                                           // which makes (dx, dt) point outward.
                                           double u = c + mb - t;
                                           *dx = 2 * x / (r * r);
                                           *dt = 2 * u / k;
                                           return x * x / (r * r) - (u * u - c * c) / k;
                                       });
}

// Each record is checked twice: against the closed form of rhc_truth, then against the solid
// prepared from the same record for the ray slot.
TEST(RhcBrep, RandomRecordsGiveClosedSolidsOnTheHyperbolicCylinder)
{
    uint64_t seed = 8109;
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        double x[3], y[3], z[3], v[3], h[3], b[3];
        random_frame(&seed, n % 2 == 1, x, y, z);
        double lh = prim_rand(&seed, 0.5, 20), lb = prim_rand(&seed, 0.1, 10);
        double r = prim_rand(&seed, 0.1, 10), cc = prim_rand(&seed, 0.05, 20);
        for (int i = 0; i < 3; i++)
            v[i] = prim_rand(&seed, -30, 30);
        // H and B are taken along two axes of one random frame, so they are perpendicular, as a
        // valid record requires, whatever lengths are drawn.
        KN_VSCALE(h, z, lh);
        KN_VSCALE(b, x, lb);
        struct rt_rhc_internal p = make_rhc(v, h, b, r, cc);
        Conv c = convert(ID_RHC, &p, sizeof(p), &kTol);
        // The distance tolerances are multiplied by this sum of the record's lengths, because
        // rounding error grows with the size and position of the solid.
        double scale = KN_MAGNITUDE(v) + lh + lb + r;
        expect_closed_brep(c, rhc_truth(p), scale, 1e-9, 1e-9, 48, 9 + n);
        EXPECT_EQ(c.brep->m_F.Count(), 4);
        // Four corners, six shared edges and four faces give 4 - 6 + 4 = 2, the Euler number of a
        // closed surface without holes.
        EXPECT_EQ(euler(*c.brep), 2);
        PrimSolid s(ID_RHC, &p, sizeof(p));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * fmin(lb, r)), 16, 3 + n);
        EXPECT_LE(st.worst_dist, 1e-8 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(RhcBrep, AppendsAfterTheFacesAlreadyThere)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 }, b[3] = { 1, 0, 0 };
    struct rt_rhc_internal p = make_rhc(v, h, b, 1);
    Conv c = convert(ID_RHC, &p, sizeof(p), &kTol, prefilled_brep());
    // The four faces of the solid follow the one that was already in the brep.
    EXPECT_EQ(c.brep->m_F.Count(), 5);
    EXPECT_EQ(invalid_text(*c.brep), "");
    FaceStats st = check_faces(*c.brep, rhc_truth(p), 24, 9, 1);
    EXPECT_EQ(st.empty_faces, 0);
    EXPECT_LE(st.worst_dist, 1e-12);
}

TEST(RhcBrep, InvalidRecordsAreRefusedWithNothingAdded)
{
    // bh makes an angle of 45 degrees with h, far from perpendicular, while passing h as B makes
    // the two parallel.
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 }, b[3] = { 1, 0, 0 }, bh[3] = { 1, 0, 1 };
    struct {
        const char *name;
        struct rt_rhc_internal p;
    } cases[] = {
        { "zero r", make_rhc(v, h, b, 0) },    { "zero c", make_rhc(v, h, b, 1, 0) },
        { "B along H", make_rhc(v, h, h, 1) }, { "B not across H", make_rhc(v, h, bh, 1) },
        { "NaN V", make_rhc(v, h, b, 1) },
    };
    // The index is that of the NaN row above, so a row inserted before it must move this index
    // too.
    cases[4].p.V[0] = NAN;
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        kt::LogCapture log;
        // The brep already holds geometry, so a refusal that clears it is told apart from one that
        // leaves it alone.
        Conv c = convert(ID_RHC, &k.p, sizeof(k.p), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_rhc_brep(): invalid record"), std::string::npos) << log.text;
    }
}

} // namespace
