// A second oracle for rational curve evaluation: the same random curves
// built in an independent geometry kernel, compared point, first and
// second derivative.  Skipped when that kernel is not installed.
#include <gtest/gtest.h>

#include <random>

#include "nurbs/kon_nurbs_curve.h"
#include "nurbs_test_support.h"

#ifdef KORVID_HAVE_OCCT
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "occt_curve.h"
#endif

using namespace kon;

#ifdef KORVID_HAVE_OCCT

namespace {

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
    EXPECT_EQ(compared, 6 * 4 * 50);
}

#else

TEST(KonOcctOracle, RandomRationalCurvesAgreeToTwoDerivatives)
{
    GTEST_SKIP() << "second kernel not installed (scripts/deps.sh occt)";
}

#endif
