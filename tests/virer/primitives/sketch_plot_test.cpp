/*
 * sketch_plot_test.cpp: the sketch's wireframe: chord counts of circles
 * and arcs by tolerance, arc points on their circles, Bezier chains from
 * end to end, the NURBS interval clamp, bad segments counted while the
 * good ones are drawn, and the ray stubs that never hit.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "ku/list.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"
#include "plot_test_util.h"
#include "sketch_test_util.h"

namespace {

// Holds copies of the commands and the log, so a result stays usable after draw() has released the
// list and the sketch.
struct Drawn {
    int ret;
    std::vector<pt::Cmd> cmds;
    std::string log;
};

/* Plots sp and frees it unless keep is set. */
Drawn draw(rt_sketch_internal *sp, double abs_tol = 0, double rel = 0, double norm = 0,
           bool keep = false)
{
    rt_db_internal in;
    // in takes over sp, so releasing in releases the sketch too. With keep set, sp is left whole
    // for another draw() of the same sketch, and some later call has to free it.
    sk::hang(&in, sp);
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, abs_tol, rel, norm };
    pt::List l;
    kt::LogCapture log;
    Drawn d;
    d.ret = rt_sketch_plot(&l.head, &in, &ttol, nullptr, nullptr);
    d.cmds = l.cmds();
    d.log = log.text;
    if (!keep)
        rt_db_free_internal(&in);
    return d;
}

// Moves are not counted, so an unbroken chain of n chords gives n although it holds n + 1
// commands.
int draws(const Drawn &d)
{
    int n = 0;
    for (const pt::Cmd &c : d.cmds)
        n += c.cmd == KN_VLIST_LINE_DRAW;
    return n;
}

TEST(SketchPlot, CircleAndArcChordCountsByTolerance)
{
    struct Case {
        // Only the sign of r is looked at; both shapes below are built with radius 1.
        double r;      /* < 0: full circle; else arc of given sweep */
        double sweep;  /* degrees */
        double norm;
        int chords;
    };
    // With no tolerance given, 360 degrees make 8 chords and 180 make 4, which is 45 degrees each,
    // yet 30 degrees still make 3 and not 1. A norm of 10 splits the circle into 360 / 10 = 36.
    const Case cases[] = {
        { -1, 360, 0, 8 }, { 1, 180, 0, 4 }, { 1, 30, 0, 3 }, { -1, 360, 10, 36 },
    };
    for (const Case &c : cases) {
        rt_sketch_internal *sp;
        if (c.r < 0) {
            // A negative radius makes a full circle: the first index is a point on it, (3,2), and
            // the second its centre, (2,2).
            sp = sk::make({ { 3, 2 }, { 2, 2 } });
            sk::arc(sp, 0, 1, -1, 0, 0);
        } else {
            double a = c.sweep * M_PI / 180;
            sp = sk::make({ { 1, 0 }, { cos(a), sin(a) } });
            sk::arc(sp, 0, 1, 1, 1, 0);
        }
        Drawn d = draw(sp, 0, 0, c.norm);
        EXPECT_EQ(d.ret, 0);
        EXPECT_EQ(draws(d), c.chords) << c.sweep << " " << c.norm;
        EXPECT_EQ(d.cmds.front().cmd, KN_VLIST_LINE_MOVE);
    }
}

TEST(SketchPlot, ArcPointsLieOnTheirCircleAndMirrorsMatch)
{
    /* clockwise minor arc, centre right of the chord, from (2,0) to (0,2)
     * about (0,0) radius 2 */
    rt_sketch_internal *cw = sk::make({ { 2, 0 }, { 0, 2 } });
    // The start is vertex 1, (0,2), and the end vertex 0, (2,0), so the last command checked below
    // has x = 2.
    sk::arc(cw, 1, 0, 2, 0, 1);
    rt_sketch_internal *ccw = sk::make({ { 2, 0 }, { 0, 2 } });
    // The same quarter circle run the other way, with both flags flipped; the two must need the
    // same number of chords.
    sk::arc(ccw, 0, 1, 2, 1, 0);
    Drawn a = draw(cw, 0.001), b = draw(ccw, 0.001);
    EXPECT_EQ(draws(a), draws(b));
    // Three chords is what even a short arc gets with no tolerance, so more than three shows that
    // the 0.001 took effect.
    EXPECT_GT(draws(a), 3);
    for (const pt::Cmd &c : a.cmds)
        EXPECT_NEAR(hypot(c.p[0], c.p[1]), 2, 1e-12);
    EXPECT_NEAR(a.cmds.back().p[0], 2, 1e-12); /* ends at its end vertex */

    rt_sketch_internal *bad = sk::make({ { 0, 0 }, { 4, 0 } });
    // The chord is 4 long, so no circle of radius below 2 reaches both ends. The plot logs this
    // and draws nothing, but still returns 0, unlike a segment with a missing vertex.
    sk::arc(bad, 0, 1, 1, 0, 0); /* radius below half the chord */
    Drawn d = draw(bad);
    EXPECT_EQ(d.ret, 0);
    EXPECT_TRUE(d.cmds.empty());
    EXPECT_EQ(d.log, "Impossible radius for specified start and end points in circular arc\n");
}

TEST(SketchPlot, CircleIsPlacedByTheSketchPlane)
{
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 0, 0 } });
    // A sketch point (x, y) lands at V + x * u_vec + y * v_vec. The centre (0,0) goes to (10,0,0)
    // and the start (1,0) to (10,0,1), so the circle lies in the plane x = 10 and closes at z = 1.
    KN_VSET(sp->V, 10, 0, 0);
    KN_VSET(sp->u_vec, 0, 0, 1);
    KN_VSET(sp->v_vec, 0, 1, 0);
    sk::arc(sp, 0, 1, -1, 0, 0);
    Drawn d = draw(sp, 0.01);
    for (const pt::Cmd &c : d.cmds) {
        EXPECT_DOUBLE_EQ(c.p[0], 10);
        EXPECT_NEAR(hypot(c.p[1], c.p[2]), 1, 1e-12);
    }
    EXPECT_DOUBLE_EQ(d.cmds.back().p[2], 1); /* back to the start vertex */
}

TEST(SketchPlot, BezierChainRunsFromFirstToLastControlPoint)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 3 }, { 3, -1 }, { 4, 2 } });
    sk::bez(sp, { 0, 1, 2, 3 });
    Drawn d = draw(sp, 0.001);
    EXPECT_EQ(d.ret, 0);
    // An ASSERT, because front() and back() below need a list that is not empty.
    ASSERT_GT(d.cmds.size(), 8u);
    EXPECT_EQ(d.cmds.front().p[0], 0);
    EXPECT_DOUBLE_EQ(d.cmds.back().p[0], 4);
    EXPECT_DOUBLE_EQ(d.cmds.back().p[1], 2);
    EXPECT_EQ((d.cmds.size() - 1) % 3, 0u); /* three draws a piece */

    rt_sketch_internal *zero = sk::make({ { 0, 0 } });
    // One control point means degree 0, which has no curve to draw; it is logged by its degree and
    // also counted as a bad segment, hence the -1.
    sk::bez(zero, { 0 });
    d = draw(zero);
    EXPECT_EQ(d.ret, -1);
    EXPECT_NE(d.log.find("g_sketch: ERROR: Bezier curve with illegal degree (0)\n"),
              std::string::npos);
    EXPECT_NE(d.log.find("(1 segments reference"), std::string::npos);
}

TEST(SketchPlot, NurbsIsEvaluatedOnItsCurveAndClamped)
{
    /* rational quadratic quarter circle */
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 1, 1 }, { 0, 1 } });
    double w = sqrt(0.5);
    nurb_seg *n = sk::nurb(sp, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 }, { 1, w, 1 });
    /* rational control points are homogeneous: scale the middle one */
    sp->verts[1][0] = w;
    // With the weight w = 0.7071 the stored (w, w) stands for the point (1,1). Halfway along, x
    // and y are both 0.25 + 0.5 * w = 0.6036 and the weight is 0.8536, which gives 0.7071 each and
    // a distance of 1 from the origin.
    sp->verts[1][1] = w;
    (void)n;
    // Kept, since the same sketch is drawn again below with a far smaller tolerance; that second
    // call frees it.
    Drawn d = draw(sp, 1e-4, 0, 0, true);
    EXPECT_EQ(d.ret, 0);
    ASSERT_GE(d.cmds.size(), 4u);
    for (const pt::Cmd &c : d.cmds)
        EXPECT_NEAR(hypot(c.p[0], c.p[1]), 1, 1e-12);

    d = draw(sp, 1e-30);
    // 500 intervals are 500 draws, plus the opening move.
    EXPECT_EQ(d.cmds.size(), 501u);
    EXPECT_NE(d.log.find("clamped to 500\n"), std::string::npos);

    /* knots that do not fit are never evaluated: a bad segment */
    rt_sketch_internal *bad = sk::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
    // Order 3 with three control points needs 3 + 3 = 6 knots. The first curve has five, the
    // second falls from 2 to 1, and the third holds a NaN, which compares false with everything
    // and so has to be caught as well.
    sk::nurb(bad, 3, { 0, 0, 1, 1, 1 }, { 0, 1, 2 });
    sk::nurb(bad, 3, { 0, 0, 0, 2, 1, 1 }, { 0, 1, 2 });
    sk::nurb(bad, 3, { 0, 0, 0, NAN, 1, 1 }, { 0, 1, 2 });
    sk::line(bad, 0, 2);
    d = draw(bad);
    EXPECT_EQ(d.ret, -1);
    EXPECT_NE(d.log.find("(3 segments reference"), std::string::npos);
    // The good line still comes out, as one move and one draw.
    EXPECT_EQ(d.cmds.size(), 2u);

    /* order 2: the control polygon */
    rt_sketch_internal *poly = sk::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
    sk::nurb(poly, 2, { 0, 0, 0.5, 1, 1 }, { 0, 1, 2 });
    d = draw(poly);
    ASSERT_EQ(d.cmds.size(), 3u);
    // The middle control point (1,1) is itself on the curve, because order 2 joins the control
    // points with straight lines.
    EXPECT_EQ(d.cmds[1].p[1], 1);
}

TEST(SketchPlot, BadSegmentsAreCountedAndOthersDrawn)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 } });
    sk::line(sp, 0, 1);
    // Only vertices 0 and 1 exist. The bad line sits between two good ones to show that drawing
    // goes on after it: 2 lines of 2 commands each make 4.
    sk::line(sp, 0, 2);
    sk::line(sp, 1, 0);
    Drawn d = draw(sp);
    EXPECT_EQ(d.ret, -1);
    EXPECT_EQ(d.log, "WARNING: Errors in sketch (1 segments reference non-existent vertices)\n");
    EXPECT_EQ(d.cmds.size(), 4u);
    rt_sketch_internal *empty = sk::make({});
    d = draw(empty);
    EXPECT_EQ(d.ret, 0);
    EXPECT_TRUE(d.cmds.empty());
}

TEST(SketchRay, StubsFindNoHit)
{
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    // Any non-null pointer will do: it lets the check after prep see that the field was cleared.
    st.st_specific = &st;
    EXPECT_EQ(rt_sketch_prep(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(rt_sketch_prep(&st, nullptr, nullptr), 0);
    EXPECT_EQ(st.st_specific, nullptr);
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_VSET(ray.r_pt, 1, 2, 3);
    KN_VSET(ray.r_dir, 0, 0, 1);
    EXPECT_EQ(rt_sketch_shot(&st, &ray, nullptr, nullptr), 0);
    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    // The hit point is the ray's start plus distance times direction, so z = 3 + 2 * 1 = 5.
    h.hit_dist = 2;
    KN_VSET(h.hit_normal, 0, 0, 1);
    rt_sketch_norm(&h, &st, &ray);
    EXPECT_DOUBLE_EQ(h.hit_point[2], 5);
    struct hit_curvature cv;
    // Set to 7 first, so the zeros below can only come from the call.
    cv.c1 = cv.c2 = 7;
    rt_sketch_curve(&cv, &h, &st);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, h.hit_normal), 0, 1e-15);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-15);
    // Both are called with st_specific already null from prep; the test asks only that they
    // return.
    rt_sketch_print(&st);
    rt_sketch_free(&st);
}

} // namespace
