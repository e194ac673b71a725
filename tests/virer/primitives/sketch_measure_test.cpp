/*
 * sketch_measure_test.cpp: the sketch's area against closed forms (chord
 * polygons, circles, major and inward arcs, holes, Bezier parabolas,
 * either winding, open chains) and its grid centroid against exact
 * centroids, with the cases that have nothing inside.
 */
#include <math.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "kt_fatal.h"
#include "sketch_test_util.h"

namespace {

double area_of(rt_sketch_internal *sp)
{
    rt_db_internal in;
    sk::hang(&in, sp);
    fastf_t a = -1;
    rt_sketch_surf_area(&a, &in);
    rt_db_free_internal(&in);
    return a;
}

TEST(SketchArea, ClosedForms)
{
    EXPECT_NEAR(area_of(sk::square(0, 0, 2)), 4, 1e-12);
    /* clockwise square with one side stored backwards */
    rt_sketch_internal *cw = sk::make({ { 0, 0 }, { 0, 2 }, { 2, 2 }, { 2, 0 } });
    sk::line(cw, 0, 1);
    sk::line(cw, 2, 1);
    sk::line(cw, 2, 3);
    sk::line(cw, 3, 0);
    EXPECT_NEAR(area_of(cw), 4, 1e-12);

    rt_sketch_internal *circle = sk::make({ { 3, 2 }, { 2, 2 } });
    sk::arc(circle, 0, 1, -1, 0, 0);
    EXPECT_NEAR(area_of(circle), M_PI, 1e-12);

    rt_sketch_internal *half = sk::make({ { 1, 0 }, { -1, 0 } });
    sk::line(half, 1, 0);
    sk::arc(half, 0, 1, 1, 1, 0);
    EXPECT_NEAR(area_of(half), M_PI / 2, 1e-12);

    /* three quarters of the unit disc: the major arc from (1,0) to (0,-1) */
    rt_sketch_internal *tq = sk::make({ { 0, 0 }, { 1, 0 }, { 0, -1 } });
    sk::line(tq, 0, 1);
    sk::arc(tq, 1, 2, 1, 0, 0);
    sk::line(tq, 2, 0);
    EXPECT_NEAR(area_of(tq), 3 * M_PI / 4, 1e-12);

    /* a square of side 4 with a centred hole of radius 1 */
    rt_sketch_internal *holed = sk::make({ { -2, -2 }, { 2, -2 }, { 2, 2 }, { -2, 2 }, { 1, 0 }, { 0, 0 } });
    for (int i = 0; i < 4; i++)
        sk::line(holed, i, (i + 1) % 4);
    sk::arc(holed, 4, 5, -1, 0, 0);
    EXPECT_NEAR(area_of(holed), 16 - M_PI, 1e-12);

    /* a square of side 2 whose top bulges inward by a half circle */
    rt_sketch_internal *bite = sk::make({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } });
    sk::line(bite, 0, 1);
    sk::line(bite, 1, 2);
    sk::arc(bite, 2, 3, 1, 1, 1); /* clockwise from (2,2) to (0,2) about (1,2): dips down */
    sk::line(bite, 3, 0);
    EXPECT_NEAR(area_of(bite), 4 - M_PI / 2, 1e-12);
}

TEST(SketchArea, BezierLoopsOpenChainsAndEmptySketches)
{
    /* y = 2x - x^2 over [0, 2] closed by the x axis: 4/3 */
    rt_sketch_internal *par = sk::make({ { 0, 0 }, { 2, 0 }, { 1, 2 } });
    sk::line(par, 0, 1);
    sk::bez(par, { 1, 2, 0 });
    EXPECT_NEAR(area_of(par), 4.0 / 3.0, 1e-12);

    /* a cubic teardrop closed on itself, against the shoelace of its
     * densely sampled points */
    rt_sketch_internal *tear = sk::make({ { 0, 0 }, { 3, 1 }, { 1, 3 } });
    sk::bez(tear, { 0, 1, 2, 0 });
    double sum = 0, px = 0, py = 0;
    for (int i = 1; i <= 20000; i++) {
        double t = i / 20000.0, s = 1 - t;
        double x = 3 * s * s * t * 3 + 3 * s * t * t * 1, y = 3 * s * s * t * 1 + 3 * s * t * t * 3;
        sum += px * y - x * py;
        px = x;
        py = y;
    }
    EXPECT_NEAR(area_of(tear), fabs(sum) / 2, 1e-6);

    rt_sketch_internal *open = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
    sk::line(open, 0, 1);
    sk::line(open, 1, 2);
    EXPECT_EQ(area_of(open), 0);

    /* two separate squares add */
    rt_sketch_internal *two = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 5, 5 }, { 7, 5 }, { 7, 7 }, { 5, 7 } });
    for (int b = 0; b < 8; b += 4)
        for (int i = 0; i < 4; i++)
            sk::line(two, b + i, b + (i + 1) % 4);
    EXPECT_NEAR(area_of(two), 5, 1e-12);

    rt_db_internal in;
    sk::hang(&in, sk::make({}));
    fastf_t a = 42;
    rt_sketch_surf_area(&a, &in);
    EXPECT_EQ(a, 42);
    rt_db_free_internal(&in);
}

int centroid_of(rt_sketch_internal *sp, point_t c)
{
    int passes = rt_sketch_centroid_estimate(sp, c);
    rt_sketch_free_record(sp);
    return passes;
}

TEST(SketchCentroid, AgreesWithExactCentroids)
{
    point_t c;
    EXPECT_GT(centroid_of(sk::square(0, 0, 10), c), 0);
    EXPECT_NEAR(c[0], 5, 0.005);
    EXPECT_NEAR(c[1], 5, 0.005);
    EXPECT_EQ(c[2], 0);

    /* an L of unit squares: three cells at (0.5,0.5), (1.5,0.5), (0.5,1.5) */
    rt_sketch_internal *l = sk::make({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } });
    for (int i = 0; i < 6; i++)
        sk::line(l, i, (i + 1) % 6);
    EXPECT_GT(centroid_of(l, c), 0);
    EXPECT_NEAR(c[0], 5.0 / 6.0, 0.005);
    EXPECT_NEAR(c[1], 5.0 / 6.0, 0.005);

    /* a half disc above the x axis: y = 4 / (3 pi) */
    rt_sketch_internal *half = sk::make({ { 1, 0 }, { -1, 0 } });
    sk::line(half, 1, 0);
    sk::arc(half, 0, 1, 1, 1, 0);
    EXPECT_GT(centroid_of(half, c), 0);
    EXPECT_NEAR(c[0], 0, 0.005);
    EXPECT_NEAR(c[1], 4 / (3 * M_PI), 0.005);

    /* a centroid at the origin ends after one pass */
    EXPECT_EQ(centroid_of(sk::square(-1, -1, 2), c), 1);
    EXPECT_NEAR(c[0], 0, 0.005);
}

TEST(SketchCentroid, NothingInsideEndsAtTheOrigin)
{
    point_t c = { 9, 9, 9 };
    kt::LogCapture log;
    EXPECT_EQ(centroid_of(sk::make({}), c), 0);
    EXPECT_EQ(c[0], 0);
    /* an open line: the crossing rule still finds samples beside it, and
     * the refinement ends within its bound */
    rt_sketch_internal *line = sk::make({ { 0, 0 }, { 3, 1 } });
    sk::line(line, 0, 1);
    int passes = centroid_of(line, c);
    EXPECT_GT(passes, 0);
    EXPECT_LE(passes, 8);
    rt_sketch_internal *bez = sk::make({ { 0, 0 }, { 3, 1 }, { 1, 3 } });
    sk::bez(bez, { 0, 1, 2, 0 }); /* contains skips Bezier segments */
    EXPECT_EQ(centroid_of(bez, c), 0);
    EXPECT_FALSE(log.text.empty());

    /* a zero-length segment bounds no area and leaves the grid as it is */
    rt_sketch_internal *sq = sk::square(0, 0, 2);
    sk::line(sq, 0, 0);
    EXPECT_GT(centroid_of(sq, c), 0);
    EXPECT_NEAR(c[0], 1, 0.005);

    /* through the slot */
    rt_db_internal in;
    sk::hang(&in, sk::square(2, 2, 2));
    point_t s;
    rt_sketch_centroid(&s, &in);
    EXPECT_NEAR(s[0], 3, 0.005);
    rt_db_free_internal(&in);
}

} // namespace
