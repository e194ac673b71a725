/*
 * ehy_test.cpp: what the elliptical hyperboloid's storage and measures do
 * beyond its paraboloid twin's: its writers' perpendicularity test (the
 * cosine, as validity tests it, still taking what the plain dot took), the
 * transform of a long hyperboloid, the whole surface's area against
 * brute-force triangles and high-precision quadrature, its approach to the paraboloid's as c grows,
 * and the closed-form centroid.
 */
#include <math.h>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "conic_ell_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* Au tilted out of the plane across H so that cos(Au, H) = cs. */
CeShape tilted(double hmag, double cs)
{
    CeShape s = { { 0, 0, 0 }, { 0, 0, hmag }, { sqrt(1 - cs * cs), 0, cs }, 2, 1, 3 };
    return s;
}

int export_both(const CeShape &s)
{
    CeForm f(s);
    struct ku_external e4 = KU_EXTERNAL_INIT_ZERO, e5 = KU_EXTERNAL_INIT_ZERO;
    int r4 = rt_ehy_export4(&e4, &f.in, 1.0, nullptr, nullptr);
    int r5 = rt_ehy_export5(&e5, &f.in, 1.0, nullptr, nullptr);
    EXPECT_EQ(r4, r5);
    if (r4 == 0) {
        ku_free_external(&e4);
        ku_free_external(&e5);
    }
    return r4;
}

TEST(EhyStorage, WritersTestTheCosineOfAuAndH)
{
    /* |H| = 100, cosine 1e-4 (H . Au = 0.01): valid and now written */
    CeShape longh = tilted(100, 1e-4);
    CeForm f(longh);
    EXPECT_TRUE(ehy_is_valid((const struct rt_ehy_internal *)f.in.idb_ptr));
    EXPECT_EQ(export_both(longh), 0);
    /* a cosine of 0.002 is refused however long H is */
    kt::LogCapture log;
    EXPECT_EQ(export_both(tilted(100, 0.002)), -1);
    EXPECT_EQ(log.text, "rt_ehy_export4: Au and H are not perpendicular!\n"
                        "rt_ehy_export4: Au and H are not perpendicular!\n");
    /* |H| = 0.01 with H . Au = 0.0005 (cosine 0.05): the plain dot took it,
     * so it is still written */
    EXPECT_EQ(export_both(tilted(0.01, 0.05)), 0);
    EXPECT_EQ(export_both(tilted(1, 1e-4)), 0);
}

/* A version 4 record holds Au in floats: (0.6f, 0.8f, 0) is 2.4e-8 long
 * of unit, more than the writers allow, so what was read must come back
 * unit or it could not be written again. */
TEST(EhyStorage, AnAxisReadFromFloatsIsWrittenAgain)
{
    CeShape s = { { 1, 2, 3 }, { 0, 0, 5 }, { 0.6, 0.8, 0 }, 2, 1, 3 };
    CeForm f(s);
    struct ku_external e4 = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ehy_export4(&e4, &f.in, 1.0, nullptr, nullptr), 0);
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_ehy_import4(&back, &e4, nullptr, nullptr, nullptr), 0);
    const struct rt_ehy_internal *ehy = (const struct rt_ehy_internal *)back.idb_ptr;
    EXPECT_NEAR(KN_MAGNITUDE(ehy->Au), 1.0, 1e-15);
    EXPECT_NEAR(ehy->Au[0], 0.6, 1e-7);
    EXPECT_NEAR(ehy->Au[1], 0.8, 1e-7);
    struct ku_external again = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_ehy_export4(&again, &back, 1.0, nullptr, nullptr), 0);
    ku_free_external(&again);
    ku_free_external(&e4);
    rt_db_free_internal(&back);
}

TEST(EhyStorage, LongHyperboloidsTransformThroughTheirWriters)
{
    struct db_i v5 = ot_fake_dbi(5), v4 = ot_fake_dbi(4);
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    for (struct db_i *dbip : { &v5, &v4 }) {
        SCOPED_TRACE(dbip->dbi_version);
        CeForm f(tilted(100, 1e-4));
        ASSERT_EQ(OBJ[ID_EHY].ft_xform(&f.in, m, &f.in, 0, dbip), 0);
        CeShape got = ce_shape_of(&f.in);
        EXPECT_FLOAT_EQ(got.V[0], 20);
        EXPECT_FLOAT_EQ(got.H[2], 200);
        EXPECT_FLOAT_EQ(got.c, 6);
    }
}

struct Measures {
    double area;
    point_t cent;
};

Measures measure(const CeShape &s)
{
    CeForm f(s);
    Measures m;
    rt_ehy_surf_area(&m.area, &f.in);
    rt_ehy_centroid(&m.cent, &f.in);
    return m;
}

/* The curved area by brute force (small triangles), plus the base. */
double area_by_triangles(const CeShape &s, int nt, int nr)
{
    CeFrame fr(s);
    ld k = (2 * (ld)s.c + fr.h) * fr.h;
    auto P = [&](ld th, ld rho, ld out[3]) {
        ld d = s.c + fr.h - sqrtl((ld)s.c * s.c + k * rho * rho);
        for (int j = 0; j < 3; j++)
            out[j] = d * fr.hu[j] + rho * (cosl(th) * s.r1 * fr.au[j] + sinl(th) * s.r2 * fr.bu[j]);
    };
    ld sum = 0;
    for (int i = 0; i < nt; i++)
        for (int j = 0; j < nr; j++) {
            /* rings crowd towards the apex, where the profile bends most */
            ld t0 = 2 * M_PI * i / nt, t1 = 2 * M_PI * (i + 1) / nt;
            ld r0 = powl((ld)j / nr, 1.5L), r1 = powl((ld)(j + 1) / nr, 1.5L);
            ld a[3], b[3], c[3], d[3];
            P(t0, r0, a);
            P(t1, r0, b);
            P(t1, r1, c);
            P(t0, r1, d);
            for (int tri = 0; tri < 2; tri++) {
                ld *q = tri ? d : b;
                ld u[3] = { q[0] - a[0], q[1] - a[1], q[2] - a[2] };
                ld v[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
                ld x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
                   z = u[0] * v[1] - u[1] * v[0];
                sum += 0.5L * sqrtl(x * x + y * y + z * z);
            }
        }
    return (double)(sum + M_PI * s.r1 * s.r2);
}

TEST(EhyMeasures, WholeSurfaceAreaAndCentroid)
{
    const struct {
        CeShape s;
        double area, height;
    } cases[] = {
        { kUnitEhy, 8.1845854262473080, 5.0 / 16 },
        { { { 0, 0, 0 }, { 0, 0, 3 }, { 1, 0, 0 }, 2, 1, 0.5 }, 23.571672518828173, 0.833333 },
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.area);
        Measures m = measure(t.s);
        EXPECT_NEAR(m.area, t.area, 1e-9 * t.area);
        EXPECT_NEAR(m.area, area_by_triangles(t.s, 500, 500), 2e-5 * m.area);
        EXPECT_NEAR(m.cent[2], t.height, 1e-6);
        EXPECT_EQ(m.cent[0], 0);
        EXPECT_EQ(m.cent[1], 0);
    }
    /* tilted, off the origin, a small c: against the triangles */
    const double s = sqrt(0.5);
    CeShape odd = { { 1, 2, 3 }, { 0, 2, 0 }, { s, 0, s }, 3, 0.5, 0.05 };
    Measures m = measure(odd);
    EXPECT_NEAR(m.area, area_by_triangles(odd, 600, 600), 2e-5 * m.area);
    /* a high-precision quadrature's value */
    EXPECT_NEAR(m.area, 18.481230319853063, 1e-9 * m.area);
    double h = 2, c = 0.05, d = h * (4 * c + h) / (4 * (3 * c + h));
    EXPECT_NEAR(m.cent[1], 2 + d, 1e-12);
}

TEST(EhyMeasures, RoundBasesMatchTheSurfaceOfRevolutionsIntegral)
{
    /* 2 pi int rho sqrt(1 + d'(rho)^2) drho plus the base, by Simpson's
     * rule in t (rho = t^2, graded towards the apex) in long double */
    for (double c : { 1.0, 0.01, 30.0 }) {
        CeShape sh = { { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, 1.5, 1.5, c };
        ld h = 2, r = 1.5, k = (2 * (ld)c + h) * h;
        auto f = [&](ld t) {
            ld rho = t * t, q = rho / r;
            ld dd = k * q / (r * sqrtl((ld)c * c + k * q * q)); /* |d'(rho)| */
            return rho * sqrtl(1 + dd * dd) * 2 * t;
        };
        const int n = 400000;
        ld T = sqrtl(r), step = T / n, sum = f(0) + f(T);
        for (int i = 1; i < n; i++)
            sum += (i % 2 ? 4 : 2) * f(i * step);
        double want = (double)(2 * M_PI * sum * step / 3 + M_PI * r * r);
        EXPECT_NEAR(measure(sh).area, want, 1e-9 * want) << c;
    }
}

TEST(EhyMeasures, CentroidMatchesTheVolumesMomentAndApproachesTheParaboloids)
{
    /* the mean height of the solid by quadrature of its cross-sections */
    for (double c : { 0.01, 0.3, 2.0, 1e6 }) {
        CeShape sh = { { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, 1, 1, c };
        CeFrame fr(sh);
        ld vol = 0, mom = 0;
        const int n = 200000;
        for (int i = 0; i < n; i++) {
            ld d = fr.h * (i + 0.5L) / n, a = ce_factor_sq(sh, fr.h, d);
            vol += a;
            mom += a * d;
        }
        Measures m = measure(sh);
        EXPECT_NEAR(m.cent[2], (double)(mom / vol), 1e-8) << c;
    }
    /* as c grows the whole area tends to the paraboloid's curved area
     * plus its base */
    CeShape far = kUnitEhy;
    far.c = 1e7;
    CeForm p(kUnitEpa);
    double parea;
    rt_epa_surf_area(&parea, &p.in);
    EXPECT_NEAR(measure(far).area, parea + M_PI, 1e-5);
    EXPECT_NEAR(measure(far).cent[2], 1.0 / 3, 1e-6);
}

} // namespace
