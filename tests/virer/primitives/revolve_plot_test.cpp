/*
 * revolve_plot_test.cpp: the revolution's box, wireframe and refusing
 * tessellation: the box of a closed and an open profile, the vertex
 * circles of a quarter, a full and an almost full turn point by point,
 * every profile drawn in its step plane, the closing pieces and the axis
 * pieces of an open profile, a circle profile drawn on its torus, and the
 * refusals.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kt_fatal.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "plot_test_util.h"
#include "revolve_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/revolve.h"

namespace {

// Calls the revolution's box, plot and tessellation slots and checks their return codes, logs and
// drawn points. The plot tests hand a record to one helper, which draws it into a vector list,
// copies out the commands and the log, and frees the record. The commands are then read in drawing
// order: first one circle for each profile vertex, then the profiles in their step planes, with
// the axis piece of an open profile last. Expected points come from the profile's coordinates
// turned by multiples of 22.5 degrees.
struct Drawn {
    int ret;
    std::vector<pt::Cmd> cmds;
    std::string log;
};

// Takes over rip and frees it with the record around it, so each call needs a fresh revolution.
// Commands and log are copied out first, which lets the result outlive both.
Drawn draw(rt_revolve_internal *rip)
{
    rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_REVOLVE;
    in.idb_meth = &OBJ[ID_REVOLVE];
    in.idb_ptr = rip;
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    pt::List l;
    kt::LogCapture log;
    Drawn d;
    d.ret = OBJ[ID_REVOLVE].ft_plot(&l.head, &in, &ttol, nullptr, nullptr);
    d.cmds = l.cmds();
    d.log = log.text;
    rt_db_free_internal(&in);
    return d;
}

void expect_at(const pt::Cmd &c, int cmd, double x, double y, double z, const std::string &what)
{
    EXPECT_EQ(c.cmd, cmd) << what;
    EXPECT_NEAR(c.p[0], x, 1e-12) << what;
    EXPECT_NEAR(c.p[1], y, 1e-12) << what;
    EXPECT_NEAR(c.p[2], z, 1e-12) << what;
}

TEST(RevolvePlot, BoxIsTheFullTurnsAndOpenEndsReachTheAxis)
{
    struct Case {
        const char *what;
        rt_sketch_internal *(*profile)();
        // Half the side of a cube centred on the axis at z = 0.5. The tube's farthest corner is 2
        // out and 0.5 up or down, giving sqrt(4 + 0.25); the open line at radius 1 gives sqrt(1 +
        // 0.25).
        double half;
    } cases[] = {
        { "tube", rev::tube, sqrt(4.25) },
        { "open line", rev::open_line, sqrt(1.25) },
    };
    for (auto &c : cases) {
        rt_db_internal in;
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_REVOLVE;
        in.idb_meth = &OBJ[ID_REVOLVE];
        // The sweep is only 45 degrees, yet the expected box is that of the full turn.
        in.idb_ptr = rev::make(c.profile(), M_PI / 4);
        point_t lo, hi;
        ASSERT_EQ(OBJ[ID_REVOLVE].ft_bbox(&in, &lo, &hi, nullptr), 0) << c.what;
        const double centre[3] = { 0, 0, 0.5 };
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], centre[k] - c.half, 1e-12) << c.what;
            EXPECT_NEAR(hi[k], centre[k] + c.half, 1e-12) << c.what;
        }
        rt_db_free_internal(&in);
    }
    rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_REVOLVE;
    in.idb_meth = &OBJ[ID_REVOLVE];
    in.idb_ptr = rev::make(nullptr, 1);
    point_t lo, hi;
    kt::LogCapture log;
    EXPECT_EQ(OBJ[ID_REVOLVE].ft_bbox(&in, &lo, &hi, nullptr), -1);
    rt_db_free_internal(&in);
}

TEST(RevolvePlot, VertexCirclesFollowTheSweep)
{
    struct Case {
        const char *what;
        double ang;
        // A step is pi / 8, so a quarter turn takes 4. A sweep of 15.5 steps takes 16 and is drawn
        // closed, like the full turn.
        int n; /* steps */
        bool closed;
    } cases[] = {
        { "quarter", M_PI / 2, 4, false },
        { "full", 2 * M_PI, 16, true },
        { "almost full", 15.5 * M_PI / 8, 16, true },
    };
    const double v[4][2] = { { 1, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 } };
    for (auto &c : cases) {
        Drawn d = draw(rev::make(rev::tube(), c.ang));
        ASSERT_EQ(d.ret, 0) << c.what;
        size_t i = 0;
        for (int vi = 0; vi < 4; vi++) {
            for (int k = 0; k < c.n; k++, i++) {
                // Each vertex yields n commands here, a move and then draws, and one more after
                // the loop, so the quarter turn's four circles fill the first 20 commands.
                double a = k * M_PI / 8;
                ASSERT_LT(i, d.cmds.size());
                expect_at(d.cmds[i], k ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE, v[vi][0] * cos(a),
                          v[vi][0] * sin(a), v[vi][1],
                          std::string(c.what) + " step " + std::to_string(k));
            }
            // A closed circle returns to angle 0; an open one ends at the sweep's own angle, which
            // need not be taken from the step count.
            double e = c.closed ? 0.0 : c.ang;
            expect_at(d.cmds[i++], KN_VLIST_LINE_DRAW, v[vi][0] * cos(e), v[vi][0] * sin(e),
                      v[vi][1], std::string(c.what) + " last");
        }
        /* the rest: profiles, each in one step plane (and the end's) */
        std::vector<int> seen(17, 0);
        // The index i carries on from the circles, so this loop sees just what was drawn after
        // them. Each point must lie in a step plane and between the tube's radii 1 and 2.
        for (; i < d.cmds.size(); i++) {
            const double *p = d.cmds[i].p;
            double rho = hypot(p[0], p[1]), a = atan2(p[1], p[0]);
            // atan2 gives -pi to pi, so negative angles are moved up a turn; the small margin
            // leaves rounding noise around angle 0 where it is.
            if (a < -1e-9)
                a += 2 * M_PI;
            double step = a / (M_PI / 8);
            EXPECT_NEAR(step, round(step), 1e-9) << c.what;
            EXPECT_GE(rho, 1 - 1e-12);
            EXPECT_LE(rho, 2 + 1e-12);
            seen[(int)round(step) % 16]++;
        }
        // A quarter turn must show planes 0 to 4, its end included. A closed turn shows 0 to 15,
        // as plane 16 is plane 0 again.
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(seen[k] > 0, k <= c.n && (k < c.n || !c.closed)) << c.what << " " << k;
    }
}

TEST(RevolvePlot, OpenEndsDrawTheirClosingPiecesAndTheAxis)
{
    Drawn d = draw(rev::make(rev::cone(), M_PI / 2));
    ASSERT_EQ(d.ret, 0);
    ASSERT_GE(d.cmds.size(), 2u);
    size_t n = d.cmds.size();
    expect_at(d.cmds[n - 2], KN_VLIST_LINE_MOVE, 0, 0, 0, "axis piece from");
    expect_at(d.cmds[n - 1], KN_VLIST_LINE_DRAW, 0, 0, 1, "axis piece to");
    /* the disc closing (1, 0) against the axis, in the plane of 45 degrees */
    bool disc = false;
    double c = cos(M_PI / 4);
    // The place of the closing piece in the list is not fixed here, so it is searched for: a move
    // to the origin followed by the point (c, c, 0), which is radius 1 at 45 degrees.
    for (size_t i = 0; i + 1 < n; i++)
        disc |= d.cmds[i].cmd == KN_VLIST_LINE_MOVE && fabs(d.cmds[i].p[0]) < 1e-12 &&
                fabs(d.cmds[i].p[2]) < 1e-12 && fabs(d.cmds[i + 1].p[0] - c) < 1e-12 &&
                fabs(d.cmds[i + 1].p[1] - c) < 1e-12 && fabs(d.cmds[i + 1].p[2]) < 1e-12;
    EXPECT_TRUE(disc);
}

TEST(RevolvePlot, CircleProfileLiesOnItsTorus)
{
    Drawn d = draw(rev::make(rev::circle(), 2 * M_PI));
    ASSERT_EQ(d.ret, 0);
    // Asks for more than 128 commands, so the check on the torus below cannot pass on a nearly
    // empty drawing.
    ASSERT_GT(d.cmds.size(), 16u * 8u);
    for (const pt::Cmd &c : d.cmds) {
        double rho = hypot(c.p[0], c.p[1]);
        EXPECT_NEAR((rho - 3) * (rho - 3) + c.p[2] * c.p[2], 1.0, 1e-9);
    }
}

TEST(RevolvePlot, NothingIsDrawnWithoutAUsableSketch)
{
    // A negative vertex index in the first segment has to be refused before anything is drawn.
    rt_sketch_internal *bad = rev::tube();
    ((line_seg *)bad->curve.segment[0])->start = -3;
    struct Case {
        const char *what;
        rt_revolve_internal *rip;
        // A sketch with a vertex but no segments is not an error: it returns 0 and draws nothing.
        int ret;
    } cases[] = {
        { "no sketch", rev::make(nullptr, 1), -1 },
        { "index out of range", rev::make(bad, 1), -1 },
        { "no segments", rev::make(sk::make({ { 1, 1 } }), 1), 0 },
    };
    for (auto &c : cases) {
        Drawn d = draw(c.rip);
        EXPECT_EQ(d.ret, c.ret) << c.what;
        EXPECT_TRUE(d.cmds.empty()) << c.what;
    }
}

TEST(RevolvePlot, TessellationRefuses)
{
    struct Case {
        const char *what;
        rt_sketch_internal *sp;
        int ret;
        const char *log;
    } cases[] = {
        { "no sketch", nullptr, -1, "rt_revolve_tess: ERROR: no sketch for revolve!\n" },
        { "no segments", sk::make({ { 1, 1 } }), 0, "" },
        { "tube", rev::tube(), -1,
          "Sorry, tessellation of revolve primitives is not yet implemented.\n" },
    };
    for (auto &c : cases) {
        rt_db_internal in;
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_REVOLVE;
        in.idb_meth = &OBJ[ID_REVOLVE];
        in.idb_ptr = rev::make(c.sp, 1);
        kt::LogCapture log;
        struct nmgregion *r = nullptr;
        // Null is passed for everything but the region pointer and the record, so the answer must
        // come from the sketch alone.
        EXPECT_EQ(OBJ[ID_REVOLVE].ft_tessellate(&r, nullptr, &in, nullptr, nullptr), c.ret)
            << c.what;
        EXPECT_EQ(log.text, c.log) << c.what;
        rt_db_free_internal(&in);
    }
}

} // namespace
