/*
 * eto_brep_test.cpp: the elliptical torus's B-rep: one valid closed face
 * on a surface of revolution, its random points on the revolved ellipse
 * (closed form in the half-plane, C's tilt sign kept) with the normal
 * along the outward gradient and agreeing with the ray slot; records
 * differing in the sign of C's axial component give mirror images;
 * refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/eto.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

struct rt_eto_internal make_eto(const double v[3], const double n[3], const double c[3], double r,
                                double rd)
{
    struct rt_eto_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.n, n);
    KN_VMOVE(t.c, c);
    t.r = r;
    t.rd = rd;
    return t;
}

/* In the half-plane through p: q = (rho - r, z), the ellipse's axes e1
 * (C's radial and axial parts) and e2 across it;
 * f = (q.e1)^2 / |C|^2 + (q.e2)^2 / rd^2 - 1, its gradient by central
 * differences, the distance f / |grad f|. */
Truth eto_truth(const struct rt_eto_internal &t)
{
    auto f = [t](const double *p) {
        double nu[3], d[3], rad[3], cr[3];
        KN_VMOVE(nu, t.n);
        kn_vec_unitize(nu);
        KN_VSUB2(d, p, t.v);
        double z = KN_VDOT(d, nu);
        KN_VJOIN1(rad, d, -z, nu);
        double rho = KN_MAGNITUDE(rad);
        double m = KN_VDOT(t.c, nu);
        KN_VJOIN1(cr, t.c, -m, nu);
        double a = KN_MAGNITUDE(cr), lc = KN_MAGNITUDE(t.c);
        double q0 = rho - t.r, q1 = z;
        double x = (q0 * a + q1 * m) / lc, y = (-q0 * m + q1 * a) / lc;
        return x * x / (lc * lc) + y * y / (t.rd * t.rd) - 1;
    };
    auto grad = [f, t](const double *p, double *g) {
        double h = 1e-6 * (KN_MAGNITUDE(t.c) + t.r);
        for (int i = 0; i < 3; i++) {
            double a[3], b[3];
            KN_VMOVE(a, p);
            KN_VMOVE(b, p);
            a[i] += h;
            b[i] -= h;
            g[i] = (f(a) - f(b)) / (2 * h);
        }
        return true;
    };
    return implicit_truth(
        [f, grad](const double *p) {
            double g[3];
            grad(p, g);
            return f(p) / KN_MAGNITUDE(g);
        },
        grad);
}

struct EtoCase {
    const char *name;
    double v[3], n[3], c[3], r, rd;
};

const EtoCase kCases[] = {
    { "C along N", { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 3 }, 10, 2 },
    { "C against N", { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, -3 }, 10, 2 },
    { "C radial", { 1, 2, 3 }, { 0, 0, 2 }, { 3, 0, 0 }, 10, 1 },
    { "tilted up", { -5, 4, 0 }, { 1, 1, 0 }, { 2, 0, 2 }, 8, 1.5 },
    { "tilted down", { -5, 4, 0 }, { 1, 1, 0 }, { 2, 0, -2 }, 8, 1.5 },
    { "circular", { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 2 }, 5, 2 },
};

double eto_scale(const struct rt_eto_internal &t)
{
    return KN_MAGNITUDE(t.v) + t.r + KN_MAGNITUDE(t.c);
}

TEST(EtoBrep, TableOfRecordsGivesOneClosedFaceAsTraced)
{
    for (const EtoCase &k : kCases) {
        SCOPED_TRACE(k.name);
        struct rt_eto_internal t = make_eto(k.v, k.n, k.c, k.r, k.rd);
        Conv c = convert(ID_ETO, &t, sizeof(t), &kTol);
        double scale = eto_scale(t);
        expect_closed_brep(c, eto_truth(t), scale, 1e-9, 1e-6);
        ASSERT_EQ(c.brep->m_F.Count(), 1);
        EXPECT_EQ(c.brep->m_V.Count(), 1);
        EXPECT_EQ(c.brep->m_E.Count(), 2);
        EXPECT_EQ(euler(*c.brep), 0);
        PrimSolid s(ID_ETO, &t, sizeof(t));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * k.rd), 32, 17);
        EXPECT_GT(st.samples, 0);
        EXPECT_LE(st.worst_dist, 1e-7 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

/* Mirroring the record through the plane of the centre (V fixed, N's
 * component of C reversed) mirrors every surface point. */
TEST(EtoBrep, OppositeAxialSignsGiveMirrorImages)
{
    const double v[3] = { 0, 0, 0 }, n[3] = { 0, 0, 1 }, up[3] = { 2, 0, 2 },
                 down[3] = { 2, 0, -2 };
    struct rt_eto_internal a = make_eto(v, n, up, 8, 1.5), b = make_eto(v, n, down, 8, 1.5);
    Conv ca = convert(ID_ETO, &a, sizeof(a), &kTol), cb = convert(ID_ETO, &b, sizeof(b), &kTol);
    ASSERT_EQ(ca.brep->m_F.Count(), 1);
    ASSERT_EQ(cb.brep->m_F.Count(), 1);
    /* a's points mirrored in z lie on b's surface, many well off a's */
    Truth tb = eto_truth(b), ta = eto_truth(a);
    uint64_t seed = 3;
    const kon::ON_BrepFace &f = ca.brep->m_F[0];
    double worst_b = 0, far_a = 0;
    for (int i = 0; i < 64; i++) {
        double u = prim_rand(&seed, f.Domain(0)[0], f.Domain(0)[1]);
        double w = prim_rand(&seed, f.Domain(1)[0], f.Domain(1)[1]);
        kon::ON_3dPoint p = f.PointAt(u, w);
        double m[3] = { p.x, p.y, -p.z }, nn[3] = { 0, 0, 1 }, d = 0, ne = 0;
        tb(m, nn, &d, &ne);
        worst_b = fmax(worst_b, d);
        ta(m, nn, &d, &ne);
        far_a = fmax(far_a, d);
    }
    EXPECT_LE(worst_b, 1e-9 * 12);
    EXPECT_GT(far_a, 0.3);
}

TEST(EtoBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    const double v[3] = { 0, 0, 0 }, n[3] = { 0, 0, 1 };
    const double along[3] = { 0, 0, 3 }, radial[3] = { 3, 0, 0 }, zero[3] = { 0, 0, 0 };
    struct {
        const char *name;
        struct rt_eto_internal t;
        const char *message;
    } cases[] = {
        { "r_d above |C|", make_eto(v, n, along, 10, 3 + 1e-6), "invalid record" },
        { "r too small", make_eto(v, n, along, 1e-9, 2), "invalid record" },
        { "zero N", make_eto(v, zero, along, 10, 2), "invalid record" },
        { "crosses the axis (radial C)", make_eto(v, n, radial, 2, 1), "overlaps itself" },
        { "crosses the axis (C along N)", make_eto(v, n, along, 1.5, 2), "overlaps itself" },
        { "NaN V", make_eto(v, n, along, 10, 2), "not finite" },
    };
    cases[5].t.v[1] = NAN;
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        kt::LogCapture log;
        Conv c = convert(ID_ETO, &k.t, sizeof(k.t), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_eto_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

} // namespace
