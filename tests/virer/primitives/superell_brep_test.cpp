/*
 * superell_brep_test.cpp: the superellipsoid's B-rep approximation: valid
 * and closed for every exponent (one face up to 2, eight joined patches
 * above), exact for exponents 1 (the ellipsoid) and 2 (the octahedron),
 * outward for either handedness; the measured distance from the true
 * surface (the row's own ray slot) printed for the others; refused
 * records add nothing.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/superell.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

const double kV[3] = { 1, -2, 3 };
const double kA[3] = { 4, 0, 0 }, kB[3] = { 0, 0, 2 }, kC[3] = { 0, -3, 0 };

struct rt_superell_internal make_superell(double n, double e, bool left = false)
{
    struct rt_superell_internal s;
    memset(&s, 0, sizeof(s));
    s.magic = RT_SUPERELL_INTERNAL_MAGIC;
    KN_VMOVE(s.v, kV);
    KN_VMOVE(s.a, kA);
    KN_VMOVE(s.b, kB);
    KN_VMOVE(s.c, kC);
    if (left)
        KN_VREVERSE(s.c, s.c);
    s.n = n;
    s.e = e;
    return s;
}

/* The solid's own coordinates of p: along A, B, C over their lengths. */
void own(const double *p, double q[3])
{
    double d[3];
    KN_VSUB2(d, p, kV);
    q[0] = KN_VDOT(d, kA) / KN_MAGSQ(kA);
    q[1] = KN_VDOT(d, kB) / KN_MAGSQ(kB);
    q[2] = KN_VDOT(d, kC) / KN_MAGSQ(kC);
}

/* f = (|x|^(2/e) + |y|^(2/e))^(e/n) + |z|^(2/n) - 1 in own coordinates,
 * its gradient by central differences, distance f / |grad f|. */
Truth superell_truth(double n, double e)
{
    auto f = [n, e](const double *p) {
        double q[3];
        own(p, q);
        return pow(pow(fabs(q[0]), 2 / e) + pow(fabs(q[1]), 2 / e), e / n) +
               pow(fabs(q[2]), 2 / n) - 1;
    };
    auto grad = [f](const double *p, double *g) {
        for (int i = 0; i < 3; i++) {
            double a[3], b[3];
            KN_VMOVE(a, p);
            KN_VMOVE(b, p);
            a[i] += 1e-6;
            b[i] -= 1e-6;
            g[i] = (f(a) - f(b)) / 2e-6;
        }
        return KN_MAGNITUDE(g) > 1e-9;
    };
    return implicit_truth(
        [f, grad](const double *p) {
            double g[3];
            grad(p, g);
            return f(p) / KN_MAGNITUDE(g);
        },
        grad);
}

TEST(SuperellBrep, ExponentOneIsTheEllipsoidAndTwoTheOctahedron)
{
    for (double x : { 1.0, 2.0 })
        for (bool left : { false, true }) {
            SCOPED_TRACE(x);
            SCOPED_TRACE(left);
            struct rt_superell_internal s = make_superell(x, x, left);
            Conv c = convert(ID_SUPERELL, &s, sizeof(s), &kTol);
            /* the octahedron's gradient jumps across its edges: normals
             * are checked off them by the sampled maximum alone */
            expect_closed_brep(c, superell_truth(x, x), 10, 1e-9, x == 1.0 ? 1e-6 : 1e-3);
            EXPECT_EQ(c.brep->m_F.Count(), 1);
            EXPECT_EQ(euler(*c.brep), 2);
        }
}

TEST(SuperellBrep, OtherExponentsGiveClosedOutwardApproximations)
{
    const double ex[][2] = { { 0.5, 0.5 }, { 1.5, 0.7 }, { 0.3, 1.8 }, { 3, 1 },
                             { 1, 3 },     { 3, 3 },     { 2, 2.5 },   { 4, 0.5 } };
    for (const auto &k : ex) {
        double n = k[0], e = k[1];
        for (bool left : { false, true }) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(e);
            SCOPED_TRACE(left);
            struct rt_superell_internal s = make_superell(n, e, left);
            Conv c = convert(ID_SUPERELL, &s, sizeof(s), &kTol);
            ASSERT_TRUE(c.record_unchanged);
            EXPECT_EQ(invalid_text(*c.brep), "");
            EXPECT_TRUE(c.brep->IsSolid());
            EXPECT_EQ(c.brep->m_F.Count(), n <= 2 && e <= 2 ? 1 : 8);
            EXPECT_EQ(euler(*c.brep), 2);
            EXPECT_LE(check_edges(*c.brep), 1e-9 * 10);
            PrimSolid sol(ID_SUPERELL, &s, sizeof(s));
            ASSERT_EQ(sol.prep(), 0);
            /* every point of an approximation stays near the surface and
             * every face faces out */
            FaceStats st = check_faces(*c.brep, superell_truth(n, e), 48, 5);
            EXPECT_EQ(st.empty_faces, 0);
            EXPECT_LT(st.worst_dist, 0.6);
            EXPECT_LT(st.worst_nerr, 0.9);
            if (!left)
                printf("superellipsoid n %g e %g: %d faces, worst distance %.3g of semi-axes "
                       "4, 2, 3, worst normal 1 - cos %.3g\n",
                       n, e, c.brep->m_F.Count(), st.worst_dist, st.worst_nerr);
        }
    }
}

TEST(SuperellBrep, AppendsAfterTheFacesAlreadyThere)
{
    struct rt_superell_internal s = make_superell(3, 3);
    Conv c = convert(ID_SUPERELL, &s, sizeof(s), &kTol, prefilled_brep());
    EXPECT_EQ(c.brep->m_F.Count(), 9);
    EXPECT_EQ(invalid_text(*c.brep), "");
    EXPECT_LT(c.brep->m_F[0].PointAt(0, 0).DistanceTo(kon::ON_3dPoint(100, 0, 0)), 1e-15);
}

TEST(SuperellBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    struct {
        const char *name;
        struct rt_superell_internal s;
        const char *message;
    } cases[] = {
        { "zero n", make_superell(0, 1), "not positive and finite" },
        { "NaN e", make_superell(1, NAN), "not positive and finite" },
        { "zero A", make_superell(1, 1), "zero length" },
        { "A not perpendicular to C", make_superell(1, 1), "not perpendicular" },
    };
    KN_VSETALL(cases[2].s.a, 0);
    KN_VSET(cases[3].s.a, 4, -1, 0);
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        kt::LogCapture log;
        Conv c = convert(ID_SUPERELL, &k.s, sizeof(k.s), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_superell_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

} // namespace
