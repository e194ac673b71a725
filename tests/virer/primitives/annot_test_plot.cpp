/*
 * annot_test_plot.cpp: the annotation's screen-space drawing: the frame
 * of display-space and model-space commands, lines, circles and arcs
 * against their closed forms, Bezier curves against the Bernstein form,
 * NURBS curves against a de Boor evaluation of the test's own (the
 * interval floor and clamp included), label placement for every
 * position, and the segments that cannot be drawn: counted, skipped,
 * never fatal.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "kn/vectfont.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"
#include "virer/rtg.h"
#include "annot_test_util.h"
#include "aux_test_util.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

// What one plot call left behind. body is filled only when the list holds at least two commands,
// so an empty body means nothing was drawn between the frame commands.
struct Drawn {
    int ret;
    std::vector<pt::Cmd> cmds; /* the whole list */
    std::vector<pt::Cmd> body; /* without the two frame commands */
    std::string log;
};

// Plots f without taking it over, so one record can be plotted several times. The arguments after
// f are the absolute, relative and normal tolerances, all zero unless a test sets them.
Drawn draw_form(const an::Form &f, double abs_tol = 0, double rel = 0, double norm = 0)
{
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, abs_tol, rel, norm };
    pt::List l;
    kt::LogCapture log;
    Drawn d;
    // The plot takes a non-const record, hence the cast.
    // TwoPlotsAreIdenticalAndLeaveTheRecordAlone checks that the record comes out unchanged.
    d.ret = rt_annot_plot(&l.head, const_cast<rt_db_internal *>(&f.in), &ttol, nullptr, nullptr);
    d.cmds = l.cmds();
    // With fewer than two commands, begin() + 1 and end() - 1 would not form a valid range.
    if (d.cmds.size() >= 2)
        d.body.assign(d.cmds.begin() + 1, d.cmds.end() - 1);
    d.log = log.text;
    return d;
}

/* Plots a (freed afterwards). */
Drawn draw(rt_annot_internal *a, double abs_tol = 0, double rel = 0, double norm = 0)
{
    // f owns a from here and releases it on return, so a caller must not touch a or its segments
    // after draw.
    an::Form f(a);
    return draw_form(f, abs_tol, rel, norm);
}

int count(const std::vector<pt::Cmd> &c, int cmd)
{
    int n = 0;
    for (const pt::Cmd &x : c)
        n += x.cmd == cmd;
    return n;
}

// Checks one command. z must be exactly 0, because the drawing is flat, and a tol of 0 demands the
// exact x and y too.
void expect_at(const pt::Cmd &c, int cmd, double x, double y, double tol = 1e-12)
{
    EXPECT_EQ(c.cmd, cmd);
    EXPECT_NEAR(c.p[0], x, tol);
    EXPECT_NEAR(c.p[1], y, tol);
    EXPECT_EQ(c.p[2], 0.0);
}

// The whole log expected when exactly one segment is counted. Tests compare it for equality, so an
// extra message fails them as well.
const char kWarn1[] =
    "WARNING: Errors in annotation (1 segments reference non-existent vertices)\n";

TEST(AnnotPlot, NoSegmentsGiveTheFrameOnly)
{
    // The last three arguments of make come back as the point of the display-space command; the
    // vertex (1, 1) is used by no segment and must not show up.
    Drawn d = draw(an::make({ { 1, 1 } }, 5, 6, 7));
    EXPECT_EQ(d.ret, 0);
    ASSERT_EQ(d.cmds.size(), 2u);
    EXPECT_EQ(d.cmds[0].cmd, KN_VLIST_DISPLAY_SPACE);
    EXPECT_EQ(d.cmds[0].p[0], 5);
    EXPECT_EQ(d.cmds[0].p[1], 6);
    EXPECT_EQ(d.cmds[0].p[2], 7);
    EXPECT_EQ(d.cmds[1].cmd, KN_VLIST_MODEL_SPACE);
    EXPECT_EQ(d.log, "");
}

TEST(AnnotPlot, LineIsOneMoveAndOneDrawInDisplaySpace)
{
    // The anchor is far from the origin so that a drawing that added it to the vertices would be
    // noticed: the line has to run from (0, 0) to (10, 0), not from (100, 200).
    rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 } }, 100, 200, 300);
    an::line(a, 0, 1, 1); /* the reverse flag does not change the drawing */
    Drawn d = draw(a);
    EXPECT_EQ(d.ret, 0);
    ASSERT_EQ(d.cmds.size(), 4u);
    EXPECT_EQ(d.cmds[0].cmd, KN_VLIST_DISPLAY_SPACE);
    expect_at(d.cmds[1], KN_VLIST_LINE_MOVE, 0, 0, 0);
    expect_at(d.cmds[2], KN_VLIST_LINE_DRAW, 10, 0, 0);
    EXPECT_EQ(d.cmds[3].cmd, KN_VLIST_MODEL_SPACE);
}

TEST(AnnotPlot, SegmentsNamingMissingVerticesAreCountedAndSkipped)
{
    struct Case {
        const char *what;
        void (*add)(rt_annot_internal *);
    };
    // Each record below has vertices 0 and 1 only, so index 2 is the first one missing. Each entry
    // adds a single segment with one bad index.
    const Case cases[] = {
        { "line end = count", [](rt_annot_internal *a) { an::line(a, 0, 2); } },
        { "line start < 0", [](rt_annot_internal *a) { an::line(a, -1, 1); } },
        { "arc", [](rt_annot_internal *a) { an::arc(a, 2, 0, 1, 0, 0); } },
        { "circle", [](rt_annot_internal *a) { an::arc(a, 0, 7, -1, 0, 0); } },
        { "nurb",
          [](rt_annot_internal *a) {
              // Four knots for two points of order 2 is a well-formed knot vector, which leaves
              // index 5 as the only reason to refuse the curve.
              an::nurb(a, 2, { 0, 0, 1, 1 }, { 0, 5 });
          } },
        { "bezier",
          [](rt_annot_internal *a) {
              an::bez(a, { 0, 1, 2 });
          } },
        { "text", [](rt_annot_internal *a) { an::txt(a, 2, 1, "x"); } },
    };
    for (const Case &c : cases) {
        // Built anew for each case, since draw frees the record.
        rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 } });
        c.add(a);
        Drawn d = draw(a);
        EXPECT_EQ(d.ret, -1) << c.what;
        EXPECT_EQ(d.cmds.size(), 2u) << c.what;
        EXPECT_EQ(d.log, kWarn1) << c.what;
    }
    /* the total is counted over the list, and the good segments drawn */
    rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 } });
    // The good line stands between two bad segments, so the plot has to carry on past the first
    // failure. The two body commands are its move and draw, and the return value stays -1 however
    // many segments are counted.
    an::line(a, 0, 2);
    an::line(a, 0, 1);
    an::txt(a, 9, 1, "x");
    Drawn d = draw(a);
    EXPECT_EQ(d.ret, -1);
    EXPECT_EQ(d.body.size(), 2u);
    EXPECT_EQ(d.log,
              "WARNING: Errors in annotation (2 segments reference non-existent vertices)\n");
}

TEST(AnnotPlot, FullCircleIsEightChordsBackToTheStart)
{
    // A radius field of zero or below selects a full circle: vertex 0 lies on it and vertex 1 is
    // its centre. Here (3, 2) around (2, 2) gives radius 1.
    for (double field : { 0.0, -3.0 }) {
        rt_annot_internal *a = an::make({ { 3, 2 }, { 2, 2 } });
        an::arc(a, 0, 1, field, 0, 0);
        Drawn d = draw(a);
        EXPECT_EQ(d.ret, 0);
        // One move and eight draws of 45 degrees each; point 2, for instance, is (2, 3).
        ASSERT_EQ(d.body.size(), 9u) << field;
        expect_at(d.body[0], KN_VLIST_LINE_MOVE, 3, 2);
        for (int i = 1; i < 8; i++)
            expect_at(d.body[i], KN_VLIST_LINE_DRAW, 2 + cos(i * M_PI / 4), 2 + sin(i * M_PI / 4));
        // Tolerance 0: the last chord must return to the start vertex itself, not to a point
        // rounded by cos and sin, or the circle would not close exactly.
        expect_at(d.body[8], KN_VLIST_LINE_DRAW, 3, 2, 0);
    }
}

TEST(AnnotPlot, ArcCentresAndChordCounts)
{
    struct Case {
        double s[2], e[2];
        int left, cw;
        double c[2];
        int chords;
        double sweep; /* signed, radians */
    };
    // The radius is 10 throughout. left puts the centre to the left of the direction from start to
    // end, and cw makes the sweep negative. From (10, 0) to (0, 10) the left centre is (0, 0) and
    // the right one (10, 10). A half turn takes 4 chords and three quarters 6, as at 45 degrees a
    // step, but a quarter turn takes 3, not 2.
    const Case cases[] = {
        { { 10, 0 }, { 0, 10 }, 1, 0, { 0, 0 }, 3, M_PI / 2 },
        { { 10, 0 }, { 0, 10 }, 0, 0, { 10, 10 }, 6, 1.5 * M_PI },
        { { -10, 0 }, { 10, 0 }, 1, 0, { 0, 0 }, 4, M_PI },
        { { 10, 0 }, { 0, 10 }, 1, 1, { 0, 0 }, 6, -1.5 * M_PI },
        { { 10, 0 }, { 0, 10 }, 0, 1, { 10, 10 }, 3, -M_PI / 2 },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({ { c.s[0], c.s[1] }, { c.e[0], c.e[1] } });
        an::arc(a, 0, 1, 10, c.left, c.cw);
        Drawn d = draw(a);
        EXPECT_EQ(d.ret, 0);
        ASSERT_EQ((int)d.body.size(), c.chords + 1) << c.left << c.cw;
        expect_at(d.body[0], KN_VLIST_LINE_MOVE, c.s[0], c.s[1], 0);
        // Angle of the start point seen from the centre. In the second case it is -90 degrees, so
        // with six chords over 270 degrees point 2 lies at 0 degrees, which is (20, 10).
        double a0 = atan2(c.s[1] - c.c[1], c.s[0] - c.c[0]);
        for (int i = 1; i <= c.chords; i++) {
            double t = a0 + c.sweep * i / c.chords;
            expect_at(d.body[i], KN_VLIST_LINE_DRAW, c.c[0] + 10 * cos(t), c.c[1] + 10 * sin(t),
                      1e-9);
        }
        // The arc is given by centre and sweep, so arriving at the end vertex confirms that both
        // were chosen consistently.
        expect_at(d.body.back(), KN_VLIST_LINE_DRAW, c.e[0], c.e[1], 1e-9);
    }
}

TEST(AnnotPlot, ArcsThatCannotBeDrawnAreLoggedNotCounted)
{
    struct Case {
        double e[2], r;
        const char *msg;
    };
    // The points are 10 apart, so a radius of 4 is below the 5 needed to span them. NAN has to end
    // in the same refusal. A radius of 1e-78 is also too short for the chord, yet must give its
    // own message, so the size check has to come before the fit check.
    const Case cases[] = {
        { { 10, 0 }, 4, "Impossible radius for specified start and end points in circular arc\n" },
        { { 10, 0 },
          NAN,
          "Impossible radius for specified start and end points in circular arc\n" },
        { { 10, 0 }, 1e-78, "Radius too small in annotation!\n" },
        { { 0, 0 },
          5,
          "start and end points are too close together in circular arc of annotation\n" },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({ { 0, 0 }, { c.e[0], c.e[1] } });
        an::arc(a, 0, 1, c.r, 1, 0);
        Drawn d = draw(a);
        // Unlike a missing vertex, such an arc leaves the return value at 0, and no stray move may
        // remain in the list.
        EXPECT_EQ(d.ret, 0) << c.r;
        EXPECT_EQ(d.body.size(), 0u) << c.r;
        EXPECT_EQ(d.log, c.msg);
    }
}

TEST(AnnotPlot, TolerancesSetTheAngleStepWithinABound)
{
    /* a 10 degree normal tolerance: 36 chords a circle */
    rt_annot_internal *a = an::make({ { 1, 0 }, { 0, 0 } });
    an::arc(a, 0, 1, 0, 0, 0);
    EXPECT_EQ(count(draw(a, 0, 0, 10).body, KN_VLIST_LINE_DRAW), 36);
    /* an absolute tolerance far below the radius asks for a step that
     * rounds to zero: the chord count stays bounded */
    a = an::make({ { 0, 0 }, { 1e150, 0 } });
    // The chord equals the radius, so the arc spans 60 degrees. The square of 1e150 is 1e300,
    // which a double still holds, so the centre can be computed and the arc gets as far as
    // choosing its step.
    an::arc(a, 0, 1, 1e150, 1, 0);
    Drawn d = draw(a, 1e-3);
    EXPECT_EQ(d.ret, 0);
    EXPECT_EQ(count(d.body, KN_VLIST_LINE_DRAW), 3600);
}

/* ---- Bezier ---- */

TEST(AnnotPlot, BezierDegreeOneAndIllegalDegrees)
{
    rt_annot_internal *a = an::make({ { 1, 2 }, { 3, 4 } });
    an::bez(a, { 0, 1 });
    Drawn d = draw(a);
    ASSERT_EQ(d.body.size(), 2u);
    // Degree one is a straight line between its two control points, which must come through
    // without rounding.
    expect_at(d.body[0], KN_VLIST_LINE_MOVE, 1, 2, 0);
    expect_at(d.body[1], KN_VLIST_LINE_DRAW, 3, 4, 0);

    a = an::make({ { 1, 2 } });
    // One control point means degree 0. It is reported by its own message and also counted in the
    // closing warning, though its vertex exists.
    an::bez(a, { 0 });
    d = draw(a);
    EXPECT_EQ(d.ret, -1);
    EXPECT_EQ(d.body.size(), 0u);
    EXPECT_EQ(d.log,
              std::string("g_annot: ERROR: Bezier curve with illegal degree (0)\n") + kWarn1);

    /* degree 0 naming a missing vertex counts twice */
    a = an::make({ { 1, 2 } });
    bezier_seg *b = an::bez(a, { 4 });
    // f keeps a and b alive for the direct call below and frees them at the end of the test.
    an::Form f(a);
    pt::List l;
    kt::LogCapture log;
    // Called directly because rt_annot_plot returns -1 for one problem or many, while the segment
    // call returns the count itself.
    EXPECT_EQ(rt_annot_seg_to_vlist(&l.head, nullptr, a, b), 2);
    EXPECT_TRUE(l.cmds().empty());
}

TEST(AnnotPlot, BezierPiecesEndOnTheCurve)
{
    /* (0,0) (0.5,0) (1,1) is the parabola (t, t^2); the cubic with these
     * points is (t, 3t^2 (1 - t) / 2 + t^3)... checked by Bernstein sums */
    struct Case {
        std::vector<std::pair<double, double>> p;
    };
    // The second curve has x = 3t and y = 9t(1 - t)(1 - 2t). It crosses its own chord at t = 0.5,
    // so a flatness test that looked at the midpoint alone would take it for a line.
    const Case cases[] = {
        { { { 0, 0 }, { 0.5, 0 }, { 1, 1 } } },
        { { { 0, 0 }, { 1, 3 }, { 2, -3 }, { 3, 0 } } },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({});
        a->vert_count = c.p.size();
        // The record owns its arrays and frees them with ku_free, so they have to come from
        // ku_malloc.
        a->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * c.p.size(), "verts");
        std::vector<int> idx;
        for (size_t i = 0; i < c.p.size(); i++) {
            a->verts[i][0] = c.p[i].first;
            a->verts[i][1] = c.p[i].second;
        }
        bezier_seg *b = (bezier_seg *)ku_calloc(1, sizeof(*b), "bez");
        b->magic = CURVE_BEZIER_MAGIC;
        b->degree = (int)c.p.size() - 1;
        b->ctl_points = (int *)ku_malloc(sizeof(int) * c.p.size(), "ctl");
        for (size_t i = 0; i < c.p.size(); i++)
            b->ctl_points[i] = (int)i;
        an::push(a, b);
        // Read now, because draw frees b along with the record.
        int deg = b->degree;
        Drawn d = draw(a, 1e-4);
        EXPECT_EQ(d.ret, 0);
        ASSERT_GT(d.body.size(), 1u);
        size_t draws = d.body.size() - 1;
        // Each piece adds deg draws and starts where the one before ended, so piece k ends at
        // body[k * deg]. A cubic in 4 pieces has 12 draws and its ends at 3, 6, 9 and 12. The
        // points in between are control points and need not lie on the curve.
        ASSERT_EQ(draws % deg, 0u);
        size_t pieces = draws / deg;
        // Without a split only the two end points would be checked, and they are on the curve
        // anyway.
        EXPECT_GT(pieces, 1u);
        expect_at(d.body[0], KN_VLIST_LINE_MOVE, c.p[0].first, c.p[0].second, 0);
        expect_at(d.body.back(), KN_VLIST_LINE_DRAW, c.p.back().first, c.p.back().second, 1e-12);
        /* the x of each curve is t for these points (evenly spaced x), so
         * each piece's end point must be B(x) */
        for (size_t k = 1; k <= pieces; k++) {
            const pt::Cmd &q = d.body[k * deg];
            // Recovering t from x keeps the check independent of where the drawing chose to split.
            double t = q.p[0] / c.p.back().first;
            double y = 0;
            for (int i = 0; i <= deg; i++) {
                // tgamma(n + 1) is n!, so the quotient is the binomial coefficient. At the ends
                // pow(0, 0) is 1, which leaves just the first or last control point.
                double bern = tgamma(deg + 1) / (tgamma(i + 1) * tgamma(deg - i + 1)) * pow(t, i) *
                              pow(1 - t, deg - i);
                y += bern * c.p[i].second;
            }
            EXPECT_NEAR(q.p[1], y, 1e-12) << k;
        }
    }
}

TEST(AnnotPlot, BeziersThatCannotBeDrawnAreCountedAndEnd)
{
    /* a point that is not finite, and a missing control array */
    rt_annot_internal *a = an::make({ { 0, 0 }, { NAN, 1 }, { 2, 0 } });
    an::bez(a, { 0, 1, 2 });
    Drawn d = draw(a, 1e-3);
    EXPECT_EQ(d.ret, -1);
    // The first control point is finite, so an empty body shows that the points are checked before
    // the opening move is written.
    EXPECT_EQ(d.body.size(), 0u);
    a = an::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
    bezier_seg *b = an::bez(a, { 0, 1, 2 });
    ku_free(b->ctl_points, "ctl");
    // Cleared so that freeing the record does not free the array twice. The degree stays 2, so the
    // segment claims points it does not have.
    b->ctl_points = nullptr;
    d = draw(a, 1e-3);
    EXPECT_EQ(d.ret, -1);
    EXPECT_EQ(d.body.size(), 0u);
    /* coordinates far beyond a tiny tolerance never get flat: the drawing
     * still ends, within its piece allowance */
    a = an::make({ { 0, 0 }, { 1e300, 1e300 }, { 2e300, 0 } });
    an::bez(a, { 0, 1, 2 });
    d = draw(a, 1e-300);
    EXPECT_EQ(d.ret, 0);
    // One move and at most 4096 pieces of two draws each.
    EXPECT_LE(d.body.size(), 1u + 2 * 4096);
}

/* ---- NURBS ---- */

/* The test's own de Boor evaluation of a curve of order k over knots
 * with control points p (homogeneous: w last when rational). */
std::vector<double> de_boor(int k, const std::vector<double> &kn,
                            std::vector<std::vector<double>> p, double t)
{
    int n = (int)p.size();
    // s is the knot span holding t. It stops at n - 1, so t at the last knot still uses the last
    // span with a width: with knots 0 0 0 1 1 1 and order 3, s stays 2 even for t = 1.
    int s = k - 1;
    while (s + 1 < n && kn[s + 1] <= t)
        s++;
    // Only these k control points influence span s.
    std::vector<std::vector<double>> d(p.begin() + (s - k + 1), p.begin() + s + 1);
    // j runs downwards because d is overwritten in place and d[j - 1] must still hold the value of
    // the round before. For the parabola (0,0) (1,1) (2,0) at t = 0.5, round 1 gives (0.5, 0.5)
    // and (1.5, 0.5), round 2 gives (1, 0.5).
    for (int r = 1; r < k; r++)
        for (int j = k - 1; j >= r; j--) {
            int i = s - k + 1 + j;
            double den = kn[i + k - r] - kn[i];
            // Repeated knots make den zero; a factor of 0 avoids the division.
            double al = den > 0 ? (t - kn[i]) / den : 0;
            for (size_t c = 0; c < d[j].size(); c++)
                d[j][c] = (1 - al) * d[j - 1][c] + al * d[j][c];
        }
    // Homogeneous points come back undivided, so a rational caller would have to divide by w
    // itself.
    return d[k - 1];
}

/* eps for nmg_cnurb_par_edge to give the step 1 / m on the parabola
 * (0,0) (1,1) (2,0): its second derivative is 4 in y, the step is
 * sqrt(2 eps / (sqrt(3) 4)) / 2. */
double eps_for(double m)
{
    // The step formula solved for eps: setting it to 1 / m gives 2 eps / (4 sqrt(3)) = (2 / m)^2.
    // For m = 1.5 eps is about 6.16.
    return 2.0 * sqrt(3.0) * (2.0 / m) * (2.0 / m);
}

TEST(AnnotPlot, NurbsIntervalsHaveAFloorAndACap)
{
    struct Case {
        double m; /* 1 / step */
        int points;
        const char *log;
    };
    // 1.5 rounds up to 2 intervals, which the floor lifts to 3, hence 4 points; 999.5 rounds up to
    // 1000, which the cap cuts to 500, hence 501. The halves keep rounding in eps from tipping the
    // count to a neighbour.
    const Case cases[] = {
        { 1.5, 4, "" },
        { 999.5, 501, "num_intervals was 1000, clamped to 500\n" },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
        an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 });
        Drawn d = draw(a, eps_for(c.m));
        EXPECT_EQ(d.ret, 0);
        ASSERT_EQ((int)d.body.size(), c.points) << c.m;
        EXPECT_EQ(d.log, c.log);
        std::vector<std::vector<double>> p = { { 0, 0 }, { 1, 1 }, { 2, 0 } };
        for (int i = 0; i < c.points; i++) {
            // The parameters are evenly spaced and include both ends, so point i belongs to i /
            // (points - 1).
            std::vector<double> q = de_boor(3, { 0, 0, 0, 1, 1, 1 }, p, (double)i / (c.points - 1));
            expect_at(d.body[i], i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE, q[0], q[1], 1e-12);
        }
    }
}

TEST(AnnotPlot, NurbsPointsAgreeWithDeBoor)
{
    /* a cubic with an inner knot, and a rational quarter circle */
    rt_annot_internal *a = an::make({ { 0, 0 }, { 1, 2 }, { 3, 3 }, { 4, 0 }, { 6, 1 } });
    // Nine knots for five points of order 4. The inner knot 0.4 makes two spans, so both
    // evaluations have to switch control points on the way.
    an::nurb(a, 4, { 0, 0, 0, 0, 0.4, 1, 1, 1, 1 }, { 0, 1, 2, 3, 4 });
    Drawn d = draw(a, 1e-3);
    EXPECT_EQ(d.ret, 0);
    // The interval count is taken from the drawing; the loop then checks that the points sit at
    // equal parameter steps.
    int n = (int)d.body.size() - 1;
    ASSERT_GE(n, 3);
    std::vector<std::vector<double>> p = { { 0, 0 }, { 1, 2 }, { 3, 3 }, { 4, 0 }, { 6, 1 } };
    for (int i = 0; i <= n; i++) {
        std::vector<double> q = de_boor(4, { 0, 0, 0, 0, 0.4, 1, 1, 1, 1 }, p, (double)i / n);
        expect_at(d.body[i], i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE, q[0], q[1], 1e-12);
    }

    /* the vertices of a rational curve are its homogeneous points: the
     * middle one is (1, 1) weighted by sqrt(1/2) */
    const double h = sqrt(0.5);
    a = an::make({ { 1, 0 }, { h, h }, { 0, 1 } });
    // The weights only divide, since the vertices already carry them: (h, h) / h is the corner (1,
    // 1). At t = 0.5 the sum is about (0.604, 0.604) with weight 0.854, which gives (0.707, 0.707)
    // on the unit circle.
    an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 }, { 1, h, 1 });
    d = draw(a, 1e-4);
    EXPECT_EQ(d.ret, 0);
    ASSERT_GE(d.body.size(), 4u);
    for (const pt::Cmd &c : d.body)
        EXPECT_NEAR(hypot(c.p[0], c.p[1]), 1.0, 1e-12);
    expect_at(d.body[0], KN_VLIST_LINE_MOVE, 1, 0);
    expect_at(d.body.back(), KN_VLIST_LINE_DRAW, 0, 1);
}

TEST(AnnotPlot, LowOrderNurbsIsItsControlPolygon)
{
    rt_annot_internal *a = an::make({ { 2, 4 }, { 6, 8 }, { 3, 3 } });
    // Each vertex is divided by its weight: (2, 4) / 2 is (1, 2) and (6, 8) / 4 is (1.5, 2). These
    // quotients are exact in binary, so tolerance 0 holds.
    an::nurb(a, 2, { 0, 0, 1, 2, 2 }, { 0, 1, 2 }, { 2, 4, 1 });
    Drawn d = draw(a);
    ASSERT_EQ(d.body.size(), 3u);
    expect_at(d.body[0], KN_VLIST_LINE_MOVE, 1, 2, 0);
    expect_at(d.body[1], KN_VLIST_LINE_DRAW, 1.5, 2, 0);
    expect_at(d.body[2], KN_VLIST_LINE_DRAW, 3, 3, 0);
}

TEST(AnnotPlot, NurbsThatCannotBeEvaluatedAreCountedNotFatal)
{
    struct Case {
        const char *what;
        int order;
        std::vector<double> knots;
        int npts;
        bool rational_without_weights;
    };
    // Where possible a case breaks one rule and keeps the others. Six knots match two points of
    // order 4, so only the shortage of points is wrong there, and the infinite knots are still in
    // order and of the right number.
    const Case cases[] = {
        { "no control points", 3, { 0, 0, 0 }, 0, false },
        { "no control points, low order", 2, {}, 0, false },
        { "too few knots", 3, { 0, 1 }, 3, false },
        { "no knots", 3, {}, 3, false },
        { "knots not non-decreasing", 3, { 0, 0, 0, 1, 0.5, 1 }, 3, false },
        { "knot count not points + order", 3, { 0, 0, 0, 0.5, 1, 1, 1 }, 3, false },
        { "fewer points than the order", 4, { 0, 0, 0, 1, 1, 1 }, 2, false },
        { "knot not finite", 3, { 0, 0, 0, INFINITY, INFINITY, INFINITY }, 3, false },
        { "rational without weights", 3, { 0, 0, 0, 1, 1, 1 }, 3, true },
    };
    for (const Case &c : cases) {
        rt_annot_internal *a = an::make({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
        // Filled in by hand because the cases need inconsistent sizes. ku_calloc leaves the knot,
        // control and weight pointers null wherever a case does not set them.
        nurb_seg *n = (nurb_seg *)ku_calloc(1, sizeof(*n), "nurb");
        n->magic = CURVE_NURB_MAGIC;
        n->order = c.order;
        n->pt_type = c.rational_without_weights ? 1 : 0;
        n->k.k_size = (int)c.knots.size();
        if (!c.knots.empty()) {
            n->k.knots = (fastf_t *)ku_malloc(sizeof(fastf_t) * c.knots.size(), "knots");
            for (size_t i = 0; i < c.knots.size(); i++)
                n->k.knots[i] = c.knots[i];
        }
        n->c_size = c.npts;
        if (c.npts) {
            n->ctl_points = (int *)ku_malloc(sizeof(int) * c.npts, "ctl");
            for (int i = 0; i < c.npts; i++)
                n->ctl_points[i] = i;
        }
        an::push(a, n);
        Drawn d;
        // d is declared outside the lambda so that the result can be checked after the call.
        EXPECT_FALSE(kt::raises_fatal([&] { d = draw(a, 1e-3); })) << c.what;
        EXPECT_EQ(d.ret, -1) << c.what;
        EXPECT_EQ(d.body.size(), 0u) << c.what;
        EXPECT_EQ(d.log, kWarn1) << c.what;
    }
}

/* ---- text ---- */

/* The largest x and y of the label drawn from (x, y), measured here. */
void measure(const char *label, double x, double y, double *w, double *h)
{
    pt::List l;
    // Size 5 and rotation 0 have to match what the plot uses, or the expected anchors would be
    // off.
    kn_vlist_2d_text(&l.head, rt_vlfree(), label, x, y, 5.0, 0.0);
    double mx = -INFINITY, my = -INFINITY;
    for (const pt::Cmd &c : l.cmds()) {
        mx = fmax(mx, c.p[0]);
        my = fmax(my, c.p[1]);
    }
    *w = mx - x;
    *h = my - y;
}

TEST(AnnotPlot, LabelsStartAtTheAnchorOfTheirPosition)
{
    const double x = 3, y = -2;
    double w, h;
    measure("Ag", x, y, &w, &h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // Indexed by pos - 1: columns are left, centre and right, rows are bottom, middle and top.
    // Positions 1 and 4 leave a gap of 1 beside the vertex, position 7 none.
    const double want[9][2] = {
        { x + 1, y },         { x - w / 2, y },         { x - w, y },
        { x + 1, y - h / 2 }, { x - w / 2, y - h / 2 }, { x - w, y - h / 2 },
        { x, y - h },         { x - w / 2, y - h },     { x - w, y - h },
    };
    for (int pos = 1; pos <= 9; pos++) {
        rt_annot_internal *a = an::make({ { 0, 0 }, { x, y } });
        an::txt(a, 1, pos, "Ag");
        Drawn d = draw(a);
        EXPECT_EQ(d.ret, 0);
        /* the label as the font draws it from the anchor, and nothing else */
        pt::List l;
        kn_vlist_2d_text(&l.head, rt_vlfree(), "Ag", want[pos - 1][0], want[pos - 1][1], 5.0, 0.0);
        std::vector<pt::Cmd> ref = l.cmds();
        ASSERT_EQ(d.body.size(), ref.size()) << pos;
        for (size_t i = 0; i < ref.size(); i++) {
            EXPECT_EQ(d.body[i].cmd, ref[i].cmd);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(d.body[i].p[k], ref[i].p[k], 1e-12) << pos << " " << i;
        }
        // Pins the anchor directly, apart from the comparison with the reference label.
        expect_at(d.body[0], KN_VLIST_LINE_MOVE, want[pos - 1][0], want[pos - 1][1]);
    }
}

TEST(AnnotPlot, LabelPositionsOutsideTheNineAreErrorsAndEmptyLabelsDrawNothing)
{
    // The values just outside 1 to 9, and a negative one.
    for (int pos : { 0, 10, -1 }) {
        rt_annot_internal *a = an::make({ { 0, 0 } });
        an::txt(a, 0, pos, "x");
        Drawn d = draw(a);
        EXPECT_EQ(d.ret, -1) << pos;
        EXPECT_EQ(d.body.size(), 0u) << pos;
    }
    rt_annot_internal *a = an::make({ { 0, 0 } });
    // The position is valid here, so an empty label counts as success and leaves no message.
    an::txt(a, 0, 2, "");
    Drawn d = draw(a);
    EXPECT_EQ(d.ret, 0);
    EXPECT_EQ(d.body.size(), 0u);
    EXPECT_EQ(d.log, "");
}

/* ---- the whole drawing ---- */

TEST(AnnotPlot, TwoPlotsAreIdenticalAndLeaveTheRecordAlone)
{
    // The record holds a segment of each kind the plot draws, all with valid references.
    rt_annot_internal *a = an::make({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { -2.5, 4 } }, 1, 2, 3);
    an::line(a, 0, 1);
    an::arc(a, 1, 2, 10, 1, 1);
    an::arc(a, 0, 3, -1, 0, 0);
    an::nurb(a, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 }, { 1, 0.5, 1 });
    an::bez(a, { 3, 0, 1, 2 });
    an::txt(a, 3, 5, "label");
    an::Form f(a);
    ku_external e = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_annot_export5(&e, &f.in, 1.0, nullptr, nullptr), 0);
    // The exported bytes serve as a snapshot of the record, compared with a second export after
    // both plots.
    aux::Bytes before = aux::take(&e);
    // draw would free the record after the first plot, so both go through draw_form on the same f.
    Drawn d1 = draw_form(f, 0.01, 0.001, 5), d2 = draw_form(f, 0.01, 0.001, 5);
    ASSERT_EQ(d1.cmds.size(), d2.cmds.size());
    for (size_t i = 0; i < d1.cmds.size(); i++) {
        EXPECT_EQ(d1.cmds[i].cmd, d2.cmds[i].cmd);
        // Exact equality: no state may carry over from the first plot to the second.
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(d1.cmds[i].p[k], d2.cmds[i].p[k]);
    }
    EXPECT_EQ(d1.ret, 0);
    EXPECT_EQ(d1.log, "");
    ASSERT_EQ(rt_annot_export5(&e, &f.in, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(aux::take(&e), before);
}

TEST(AnnotPlot, UnknownKindIsLoggedAndNotCounted)
{
    rt_annot_internal *a = an::make({ { 0, 0 } });
    // The first 32-bit word of a segment tells its kind. The rest of the block is zeroed.
    uint32_t *odd = (uint32_t *)ku_calloc(1, 16, "odd seg");
    *odd = 0x12345678;
    an::push(a, odd);
    Drawn d = draw(a);
    // The count is of missing vertices, so an unknown kind does not change the return value.
    EXPECT_EQ(d.ret, 0);
    EXPECT_EQ(d.body.size(), 0u);
    EXPECT_NE(d.log.find("seg_to_vlist: ERROR: unrecognized segment type!\n"), std::string::npos);
    // Still owned by the test: releasing the record leaves a segment of unknown kind alone.
    ku_free(odd, "odd seg");
}

} // namespace
