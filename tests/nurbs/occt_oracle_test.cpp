// A second oracle for rational curve and surface evaluation: the same
// random curves and surfaces built in an independent geometry kernel,
// compared point and derivatives.  Skipped when that kernel is not
// installed.
#include <gtest/gtest.h>

#include <random>

#include "nurbs/kon_nurbs_curve.h"
#include "nurbs_test_support.h"
#include "surface_test_support.h"

#ifdef KORVID_HAVE_OCCT
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "occt_curve.h"
#include "occt_surface.h"
#endif

using namespace kon;

#ifdef KORVID_HAVE_OCCT

namespace {

// Checks curve and surface evaluation against Geom_BSplineCurve and Geom_BSplineSurface made from
// the same random NURBS data. Each test draws a shape, converts it with occt_curve or
// occt_surface, and evaluates both sides at the same parameter; the converters pass knot values on
// unchanged, so no parameter mapping is needed. vec turns the kernel's vectors into ON_3dVector so
// that rel_err can compare them. Without KORVID_HAVE_OCCT both test names are still registered and
// report a skip.
ON_3dVector vec(const gp_Vec &v)
{
    return ON_3dVector(v.X(), v.Y(), v.Z());
}

} // namespace

TEST(KonOcctOracle, RandomRationalCurvesAgreeToTwoDerivatives)
{
    std::mt19937 rng(6810);
    int compared = 0;
    for (int order = 2; order <= 7; order++)
        for (int trial = 0; trial < 4; trial++) {
            // Over the four trials the third argument runs 3, 5, 7, 9 and the flag alternates, so
            // each order sees both flag values twice.
            ON_NurbsCurve c = kontest::random_curve(rng, order, 3 + 2 * trial, trial % 2 == 0);
            Handle(Geom_BSplineCurve) g = kontest::occt_curve(c);
            ASSERT_FALSE(g.IsNull());
            ON_Interval d = c.Domain();
            std::uniform_real_distribution<double> u(0.0, 1.0);
            for (int i = 0; i < 50; i++) {
                double t = d.ParameterAt(u(rng));
                ON_3dPoint p;
                ON_3dVector d1, d2;
                ASSERT_TRUE(c.Ev2Der(t, p, d1, d2));
                gp_Pnt gp;
                gp_Vec g1, g2;
                g->D2(t, gp, g1, g2);
                EXPECT_LE(kontest::rel_err(p, ON_3dPoint(gp.X(), gp.Y(), gp.Z())), 1e-12)
                    << order << " " << t;
                EXPECT_LE(kontest::rel_err(d1, vec(g1)), 1e-12) << order << " " << t;
                EXPECT_LE(kontest::rel_err(d2, vec(g2)), 1e-12) << order << " " << t;
                compared++;
            }
        }
    // 6 orders, 4 trials and 50 samples make 1200 comparisons; the count fails if a changed loop
    // bound quietly compares less.
    EXPECT_EQ(compared, 6 * 4 * 50);
}

TEST(KonOcctOracle, RandomRationalSurfacesAgreeToFirstDerivatives)
{
    std::mt19937 rng(6960);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    int compared = 0;
    for (int o0 = 2; o0 <= 5; o0++)
        for (int o1 = 2; o1 <= 5; o1++) {
            // The remainders vary the two size arguments independently of each other: o0 = 2, 3,
            // 4, 5 gives 3, 4, 3, 4, while o1 = 2, 3, 4, 5 gives 4, 2, 3, 4.
            ON_NurbsSurface s = kontest::random_surface(rng, o0, o1, 3 + o0 % 2, 2 + o1 % 3, true);
            Handle(Geom_BSplineSurface) g = kontest::occt_surface(s);
            ASSERT_FALSE(g.IsNull());
            for (int i = 0; i < 50; i++) {
                double u = s.Domain(0).ParameterAt(f(rng)), v = s.Domain(1).ParameterAt(f(rng));
                ON_3dPoint p;
                ON_3dVector du, dv;
                ASSERT_TRUE(s.Ev1Der(u, v, p, du, dv));
                gp_Pnt gp;
                gp_Vec gu, gv;
                g->D1(u, v, gp, gu, gv);
                EXPECT_LE(kontest::rel_err(p, ON_3dPoint(gp.X(), gp.Y(), gp.Z())), 1e-12);
                EXPECT_LE(kontest::rel_err(du, vec(gu)), 1e-12) << o0 << " " << o1;
                EXPECT_LE(kontest::rel_err(dv, vec(gv)), 1e-12) << o0 << " " << o1;
                compared++;
            }
        }
    // Two orders from 2 to 5 make 16 pairs, so 800 comparisons.
    EXPECT_EQ(compared, 16 * 50);
}

#else

TEST(KonOcctOracle, RandomRationalCurvesAgreeToTwoDerivatives)
{
    GTEST_SKIP() << "second kernel not installed (scripts/deps.sh occt)";
}

TEST(KonOcctOracle, RandomRationalSurfacesAgreeToFirstDerivatives)
{
    GTEST_SKIP() << "second kernel not installed (scripts/deps.sh occt)";
}

#endif
