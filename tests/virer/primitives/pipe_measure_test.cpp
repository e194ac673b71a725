/*
 * pipe_measure_test.cpp: the pipe's volume, centroid and surface area
 * against closed forms worked out by hand (rods, bored runs, a cone, a
 * bend between two legs, closed and open loops, junctions of bends of
 * different sizes) and, for a bored bend, against the sector integrated
 * numerically over its cross-section.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "kt_fatal.h"
#include "pipe_test_util.h"

namespace {

struct Measures {
    double vol, area;
    point_t cent;
};

Measures measure(const std::vector<PipePt> &pts)
{
    struct rt_db_internal in;
    pipe_internal(&in, pts, 0);
    Measures m;
    OBJ[ID_PIPE].ft_volume(&m.vol, &in);
    OBJ[ID_PIPE].ft_surf_area(&m.area, &in);
    OBJ[ID_PIPE].ft_centroid(&m.cent, &in);
    rt_db_free_internal(&in);
    return m;
}

const double kPi2 = M_PI * M_PI;

TEST(PipeMeasures, StraightRodsBoresAndACone)
{
    Measures m = measure({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } });
    EXPECT_NEAR(m.vol, 2500 * M_PI, 1e-9);
    EXPECT_NEAR(m.area, 1050 * M_PI, 1e-9);
    EXPECT_NEAR(m.cent[0], 50, 1e-12);
    EXPECT_NEAR(m.cent[1], 0, 1e-12);

    m = measure({ { 0, 0, 0, 4, 10, 20 }, { 100, 0, 0, 4, 10, 20 } });
    EXPECT_NEAR(m.vol, 2100 * M_PI, 1e-9);
    EXPECT_NEAR(m.area, 1442 * M_PI, 1e-9);

    /* frustum of radii 5 and 10 over 30: slant sqrt(925) */
    m = measure({ { 0, 0, 0, 0, 10, 20 }, { 0, 0, 30, 0, 20, 20 } });
    EXPECT_NEAR(m.vol, 1750 * M_PI, 1e-9);
    EXPECT_NEAR(m.cent[2], 30.0 * (25 + 100 + 300) / (4 * 175), 1e-12);
    EXPECT_NEAR(m.cent[2], 18.21, 0.005);
    EXPECT_NEAR(m.area, M_PI * 15 * sqrt(925.0) + 125 * M_PI, 1e-9);
}

TEST(PipeMeasures, BendBetweenTwoLegs)
{
    /* legs of 80 on both sides of a quarter bend of radius 20 */
    Measures m =
        measure({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 }, { 100, 100, 0, 0, 10, 20 } });
    EXPECT_NEAR(m.vol, 2 * 80 * 25 * M_PI + 250 * kPi2, 1e-9);
    EXPECT_NEAR(m.area, 2 * 800 * M_PI + 100 * kPi2 + 50 * M_PI, 1e-9);
    /* the sector's centroid at (R + r^2 / 4R) sin(th/2) / (th/2) from its
     * centre on the bisector, weighed with the legs */
    double rc = (20 + 25.0 / 80) * sin(M_PI / 4) / (M_PI / 4);
    double legs = 2000 * M_PI, bend = 250 * kPi2;
    double x = (legs * 40 + legs * 100 + bend * (80 + rc * M_SQRT1_2)) / (2 * legs + bend);
    EXPECT_NEAR(rc, 18.2877, 5e-5);
    EXPECT_NEAR(m.cent[0], x, 1e-9);
    EXPECT_NEAR(m.cent[1], 100 - x, 1e-9);
    EXPECT_NEAR(m.cent[0], 73.7636, 5e-5);
    EXPECT_NEAR(m.cent[2], 0, 1e-12);
}

TEST(PipeMeasures, BoredBendCentroidAgreesWithANumericalIntegration)
{
    /* the sector's volume and first moment along its bisector, from the
     * cross-section integrated on a fine grid: a ring element at distance
     * rho from the axis sweeps rho th of volume with moment rho^2 2 sin(th/2) */
    const double R = 20, ro = 5, ri = 3, th = M_PI / 2, h = 0.005;
    double v = 0, mb = 0;
    for (double u = -ro + h / 2; u < ro; u += h)
        for (double w = -ro + h / 2; w < ro; w += h) {
            double r2 = u * u + w * w;
            if (r2 > ro * ro || r2 < ri * ri)
                continue;
            double rho = R + u;
            v += rho * th * h * h;
            mb += rho * rho * 2 * sin(th / 2) * h * h;
        }
    Measures m =
        measure({ { 0, 0, 0, 6, 10, 20 }, { 100, 0, 0, 6, 10, 20 }, { 100, 100, 0, 6, 10, 20 } });
    double leg = 80 * M_PI * (ro * ro - ri * ri);
    EXPECT_NEAR(m.vol, 2 * leg + v, 1e-3 * m.vol);
    double bx = 80 + mb / v * M_SQRT1_2;
    double x = (leg * 40 + leg * 100 + v * bx) / (2 * leg + v);
    EXPECT_NEAR(m.cent[0], x, 2e-4);
    EXPECT_NEAR(m.cent[1], 100 - x, 2e-4);
    EXPECT_NEAR(m.cent[2], 0, 1e-12);
}

TEST(PipeMeasures, ClosedLoopHasNoCapsAndTheCornerStartedOneHas)
{
    /* a 100 x 50 rectangle of od 4 with bends of radius 10 */
    Measures closed = measure({ { 50, 0, 0, 0, 4, 10 },
                                { 100, 0, 0, 0, 4, 10 },
                                { 100, 50, 0, 0, 4, 10 },
                                { 0, 50, 0, 0, 4, 10 },
                                { 0, 0, 0, 0, 4, 10 },
                                { 50, 0, 0, 0, 4, 10 } });
    EXPECT_NEAR(closed.area, 2 * M_PI * 2 * 220 + 4 * 20 * kPi2, 1e-9);
    EXPECT_NEAR(closed.vol, 4 * M_PI * 220 + 4 * (M_PI / 2) * M_PI * 10 * 4, 1e-9);
    Measures corner = measure({ { 0, 0, 0, 0, 4, 10 },
                                { 100, 0, 0, 0, 4, 10 },
                                { 100, 50, 0, 0, 4, 10 },
                                { 0, 50, 0, 0, 4, 10 },
                                { 0, 0, 0, 0, 4, 10 } });
    EXPECT_NEAR(corner.area, 2 * M_PI * 2 * 240 + 3 * 20 * kPi2 + 2 * 4 * M_PI, 1e-9);
}

TEST(PipeMeasures, JunctionsOfBendsOfDifferentSizesAddTheExposedRings)
{
    /* od 10 into od 6: the ring from radius 3 to 5 is exposed */
    Measures m = measure({ { -50, 0, 0, 0, 10, 20 },
                           { 20, 0, 0, 0, 10, 20 },
                           { 20, 40, 0, 0, 6, 20 },
                           { 60, 40, 0, 0, 6, 20 } });
    double walls = M_PI * 10 * 50 + 2 * M_PI * (M_PI / 2) * 20 * 5 +
                   2 * M_PI * (M_PI / 2) * 20 * 3 + M_PI * 6 * 20;
    EXPECT_NEAR(m.area, walls + 25 * M_PI + 9 * M_PI + 16 * M_PI, 1e-9);
    /* equal outer, bore 2 into bore 4: the ring from radius 1 to 2 */
    m = measure({ { -50, 0, 0, 2, 10, 20 },
                  { 20, 0, 0, 2, 10, 20 },
                  { 20, 40, 0, 4, 10, 20 },
                  { 60, 40, 0, 4, 10, 20 } });
    EXPECT_NEAR(m.area, 928 * M_PI + 260 * kPi2, 1e-9);
}

TEST(PipeMeasures, PipesWithoutVolumeOrElements)
{
    Measures m = measure({ { 0, 0, 0, 0, 0, 20 }, { 10, 2, 4, 0, 0, 20 } });
    EXPECT_EQ(m.vol, 0);
    EXPECT_EQ(m.area, 0);
    EXPECT_NEAR(m.cent[0], 5, 1e-12);
    EXPECT_NEAR(m.cent[1], 1, 1e-12);
    EXPECT_NEAR(m.cent[2], 2, 1e-12);
    m = measure({ { 3, 4, 5, 0, 10, 20 } });
    EXPECT_EQ(m.vol, 0);
    EXPECT_EQ(m.area, 0);
    EXPECT_EQ(m.cent[0], 3);
    EXPECT_EQ(m.cent[2], 5);
    m = measure({});
    EXPECT_EQ(m.cent[0], 0);
}

} // namespace
