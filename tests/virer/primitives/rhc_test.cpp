/*
 * rhc_test.cpp: what the right hyperbolic cylinder's storage and measures
 * do beyond its parabolic twin's: the box shared with the twin, the face
 * area, volume, arc and surface area against the values of the unit solid
 * and against quadrature, the face area's approach to the parabola's as
 * c grows, and the closed-form centroid (shallow solids included).
 */
#include <math.h>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "conic_cyl_test_util.h"

namespace {

struct Measures {
    double vol, area;
    point_t cent;
};

Measures measure(const CcShape &s)
{
    CcForm f(s);
    Measures m;
    rt_rhc_volume(&m.vol, &f.in);
    rt_rhc_surf_area(&m.area, &f.in);
    rt_rhc_centroid(&m.cent, &f.in);
    return m;
}

/* The face's area and its centroid's fraction of |B| by quadrature. */
void face_by_quadrature(const CcShape &s, ld *area, ld *frac)
{
    const int n = 200000;
    ld r = s.r, h = 2 * r / n, a = 0, mom = 0;
    for (int i = 0; i <= n; i++) {
        ld y = -r + i * h, w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        ld d = cc_depth(s, y);
        a += w * d;
        mom += w * d * d / 2;
    }
    *area = a * h / 3;
    *frac = mom / a / cc_bmag(s);
}

TEST(RhcBbox, SameAsTheParabolicTwins)
{
    CcShape s = { { 1, 2, 3 }, { 0, 3, 4 }, { 2, 0, 0 }, 0.5, 0 };
    CcForm p(s);
    s.c = 7;
    CcForm h(s);
    point_t plo, phi, hlo, hhi;
    ASSERT_EQ(rt_rpc_bbox(&p.in, &plo, &phi, nullptr), 0);
    ASSERT_EQ(rt_rhc_bbox(&h.in, &hlo, &hhi, nullptr), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(plo[k], hlo[k]);
        EXPECT_EQ(phi[k], hhi[k]);
    }
}

TEST(RhcMeasures, UnitSolid)
{
    Measures m = measure(kUnitTwin);
    EXPECT_NEAR(m.vol, 1.239654, 1e-6);
    EXPECT_NEAR(m.area, 7.388824, 1e-6);
    /* the arc alone: area less the rectangle and both faces */
    EXPECT_NEAR(m.area - 2 - 2 * m.vol, 2.909516, 1e-6);
    EXPECT_NEAR(m.cent[0], 0.386647, 1e-6);
    EXPECT_EQ(m.cent[1], 0);
    EXPECT_NEAR(m.cent[2], 0.5, 1e-15);
}

TEST(RhcMeasures, FaceTendsToTheParabolasAsCGrows)
{
    const struct {
        double c, area, frac;
    } cases[] = { { 1, 1.239654, 0.386647 },
                  { 10, 1.320547, 0.398334 },
                  { 1000, 1.333200, 0.399983 } };
    double last = 0;
    for (const auto &t : cases) {
        SCOPED_TRACE(t.c);
        CcShape s = kUnitTwin;
        s.c = t.c;
        Measures m = measure(s);
        EXPECT_NEAR(m.vol, t.area, 1e-6);
        EXPECT_NEAR(m.cent[0], t.frac, 1e-6);
        EXPECT_GT(m.vol, last);
        EXPECT_LT(m.vol, 4.0 / 3.0);
        last = m.vol;
    }
}

TEST(RhcMeasures, ClosedFormsAgreeWithQuadrature)
{
    const CcShape shapes[] = {
        { { 1, -2, 0.5 }, { 0, 0, 3 }, { 0, 2, 0 }, 0.7, 0.3 },
        { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 0, -0.5 }, 3, 20 },
        { { 0, 0, 0 }, { 0, 0, 1 }, { 4, 0, 0 }, 0.25, 0.01 },
    };
    for (const CcShape &s : shapes) {
        SCOPED_TRACE(testing::Message() << s.r << " " << s.c);
        Measures m = measure(s);
        ld area, frac;
        face_by_quadrature(s, &area, &frac);
        ld hm = sqrtl((ld)KN_MAGSQ(s.H));
        EXPECT_NEAR(m.vol, (double)(area * hm), 1e-9 * m.vol);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(m.cent[k], (double)(s.V[k] + frac * s.B[k] + 0.5L * s.H[k]), 1e-8) << k;
    }
}

TEST(RhcMeasures, ShallowSolidsHaveACentroidToo)
{
    /* |B| at and below 1e-4: the parabola's two fifths in the limit */
    for (double b : { 1e-4, 1e-5, 1e-7 }) {
        SCOPED_TRACE(b);
        CcShape s = kUnitTwin;
        s.B[0] = b;
        Measures m = measure(s);
        ASSERT_TRUE(isfinite(m.cent[0]));
        EXPECT_NEAR(m.cent[0] / b, 0.4, 1e-3);
        EXPECT_NEAR(m.vol, 4.0 / 3.0 * b, 1e-3 * b);
    }
}

TEST(RhcMeasures, NullArgumentsWriteNothing)
{
    CcForm f(kUnitTwin);
    double v = -1;
    point_t c = { -1, -1, -1 };
    rt_rhc_volume(&v, nullptr);
    rt_rhc_surf_area(&v, nullptr);
    rt_rhc_centroid(&c, nullptr);
    rt_rhc_volume(nullptr, &f.in);
    rt_rhc_surf_area(nullptr, &f.in);
    rt_rhc_centroid(nullptr, &f.in);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(c[0], -1);
}

} // namespace
