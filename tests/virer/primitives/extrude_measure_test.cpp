/*
 * extrude_measure_test.cpp: the extrusion's box, volume, centroid and
 * wireframe against closed forms: prisms of a rectangle and a circle,
 * sheared and oblique frames, and the command counts of the outlines and
 * their joining lines.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extrude_test_util.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "kt_fatal.h"
#include "ku/list.h"
#include "virer/rtg.h"

namespace {

// Ties a record to a scope: the destructor releases it even when a failed ASSERT returns early
// from the test.
struct Rec {
    rt_db_internal in;
    explicit Rec(rt_extrude_internal *e)
    {
        ex::hang(&in, e);
    }
    ~Rec()
    {
        rt_db_free_internal(&in);
    }
};

TEST(ExtrudeMeasure, VolumeIsAreaTimesTheFramesDeterminant)
{
    struct Case {
        double u[3], v[3], h[3], vol;
    };
    // The 2 by 3 rectangle has area 6, and the volume is 6 times the absolute determinant of (u,
    // v, h). Doubling u gives 6 * 8 = 48, h = (0, 3, 4) keeps the determinant at 4 and so gives
    // 24, and h = (0, 0, -4) gives -4, which must still come out as a positive volume.
    const Case cases[] = {
        { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 4 }, 24 },
        { { 2, 0, 0 }, { 0, 1, 0 }, { 0, 0, 4 }, 48 },
        { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 3, 4 }, 24 }, /* oblique h: only its height counts */
        { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 0, 4 }, 24 }, /* sheared v: same base area */
        { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -4 }, 24 },
    };
    const double V[3] = { 0, 0, 0 };
    for (const Case &c : cases) {
        Rec r(ex::make(ex::rect(0, 0, 2, 3), V, c.h, c.u, c.v));
        fastf_t vol = -1;
        OBJ[ID_EXTRUDE].ft_volume(&vol, &r.in);
        EXPECT_NEAR(vol, c.vol, 1e-9) << c.u[0] << " " << c.v[0] << " " << c.h[1];
    }
    // Without a sketch the slot still has to write its result: vol starts at -1, so reading 0
    // shows it was set.
    Rec none(ex::make(nullptr, V, cases[0].h));
    fastf_t vol = -1;
    OBJ[ID_EXTRUDE].ft_volume(&vol, &none.in);
    EXPECT_EQ(vol, 0);
}

TEST(ExtrudeMeasure, CentroidPlacedInTheFrame)
{
    const double V[3] = { 10, 0, 0 }, h[3] = { 0, 0, 4 };
    // The expected point is V plus the middle of the rectangle (1, 1.5) plus half of h, which is
    // (11, 1.5, 2). The in-plane coordinates are held to 1e-3 only, the one along h to 1e-12.
    Rec r(ex::make(ex::rect(0, 0, 2, 3), V, h));
    point_t c;
    OBJ[ID_EXTRUDE].ft_centroid(&c, &r.in);
    EXPECT_NEAR(c[0], 11, 1e-3);
    EXPECT_NEAR(c[1], 1.5, 1e-3);
    EXPECT_NEAR(c[2], 2, 1e-12);
}

TEST(ExtrudeMeasure, BoxOfCircleAndRectangle)
{
    const double V[3] = { 0, 0, 0 }, h2[3] = { 0, 0, 2 }, ho[3] = { 1, -1, 2 };
    struct Case {
        rt_sketch_internal *sp;
        const double *h;
        double lo[3], hi[3];
    };
    // The oblique sweep carries the rectangle from x 0..2, y 0..3 at the bottom to x 1..3, y -1..2
    // at the top. The box has to join both ends, hence x 0..3 and y -1..3.
    const Case cases[] = {
        { ex::circle(0, 0, 1), h2, { -1, -1, 0 }, { 1, 1, 2 } },
        { ex::rect(0, 0, 2, 3), ho, { 0, -1, 0 }, { 3, 3, 2 } },
    };
    for (const Case &c : cases) {
        Rec r(ex::make(c.sp, V, c.h));
        point_t lo, hi;
        ASSERT_EQ(OBJ[ID_EXTRUDE].ft_bbox(&r.in, &lo, &hi, nullptr), 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], c.lo[k], 1e-12) << k;
            EXPECT_NEAR(hi[k], c.hi[k], 1e-12) << k;
        }
    }
    /* an impossible arc: radius well below half its chord */
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 4, 0 } });
    // The chord from (0, 0) to (4, 0) is 4 long, so no radius below 2 can span it. A radius of 1
    // falls short by 1, which is the difference the log has to report.
    sk::arc(sp, 0, 1, 1, 0, 0);
    Rec bad(ex::make(sp, V, h2));
    kt::LogCapture log;
    point_t lo, hi;
    EXPECT_EQ(OBJ[ID_EXTRUDE].ft_bbox(&bad.in, &lo, &hi, nullptr), -1);
    EXPECT_NE(log.text.find("Impossible radius for circular arc in extrusion - is 1, cannot be "
                            "more than 2!\n"),
              std::string::npos);
    EXPECT_NE(log.text.find("Difference is 1\n"), std::string::npos);
}

/* The commands of the list at head, and the list released. */
std::vector<std::pair<int, std::vector<double>>> drain(ku_list *head)
{
    std::vector<std::pair<int, std::vector<double>>> out;
    // The chunks are copied out first, because the second loop gives them to the free list, where
    // later drawing can reuse them.
    for (ku_list *c = head->forw; c != head; c = c->forw) {
        kn_vlist *vp = (kn_vlist *)c;
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({ vp->cmd[i], { vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] } });
    }
    // Each chunk is unlinked before it joins the free list, as a node can be on only one list at a
    // time. The head ends up empty, so the same head can take the next plot.
    while (!ku_list_is_empty(head)) {
        ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    return out;
}

TEST(ExtrudeMeasure, WireframeOfSquareAndOfCircleAcrossChunks)
{
    const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 };
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 5 };
    ku_list head;
    ku_list_init(&head);
    /* something drawn before stays first */
    const double pre[3] = { 7, 7, 7 };
    kn_vlist_append(&head, rt_vlfree(), pre, KN_VLIST_LINE_MOVE);
    Rec sq(ex::make(sk::square(0, 0, 1), V, h));
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_plot(&head, &sq.in, &ttol, nullptr, nullptr), 0);
    auto cmds = drain(&head);
    // One earlier move, then 16 commands for the outlines (2 ends * 4 lines * move and draw), then
    // 16 for 8 joining lines.
    ASSERT_EQ(cmds.size(), 1u + 16 + 16);
    int moves = 0, draws = 0;
    for (size_t i = 1; i < 17; i++)
        (cmds[i].first == KN_VLIST_LINE_MOVE ? moves : draws)++;
    EXPECT_EQ(moves, 8);
    EXPECT_EQ(draws, 8);
    // There is one joining line per command of the bottom outline, not per corner. Commands 1..8
    // are the bottom's, and as every corner ends one line and starts the next, it is joined twice.
    for (size_t k = 0; k < 8; k++) {
        const auto &m = cmds[17 + 2 * k], &d = cmds[18 + 2 * k];
        EXPECT_EQ(m.first, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(d.first, KN_VLIST_LINE_DRAW);
        EXPECT_EQ(m.second, cmds[1 + k].second); /* bottom point */
        EXPECT_EQ(d.second[2], 1.0);             /* to the top */
        EXPECT_EQ(d.second[0], m.second[0]);
    }
    /* a circle drawn with many points spans several chunks */
    Rec ci(ex::make(ex::circle(0, 0, 1), V, h));
    ASSERT_EQ(OBJ[ID_EXTRUDE].ft_plot(&head, &ci.in, &ttol, nullptr, nullptr), 0);
    cmds = drain(&head);
    ASSERT_EQ(cmds.size() % 4, 0u);
    // The bottom outline takes n commands, the top n, and the n joining lines two each, 4n in all.
    // For the square above n is 8.
    size_t n = cmds.size() / 4;
    EXPECT_GT(n, 2u * KN_VLIST_CHUNK);
    for (size_t k = 0; k < n; k++) {
        EXPECT_EQ(cmds[2 * n + 2 * k].second, cmds[k].second) << k;
        EXPECT_NEAR(cmds[2 * n + 2 * k + 1].second[2], 1.0, 1e-15) << k;
    }
}

TEST(ExtrudeMeasure, WireframeWithoutProfile)
{
    const double V[3] = { 1, 2, 3 }, h[3] = { 0, 0, 1 };
    struct Case {
        rt_sketch_internal *sp;
        const char *name;
        int rc;
        const char *msg;
    };
    rt_sketch_internal *bad = sk::make({ { 0, 0 } });
    sk::line(bad, 0, 5);
    const Case cases[] = {
        { nullptr, "s1", 0, "ERROR: no sketch to extrude!\n" },
        { sk::make({}), "s1", 0, "Sketch [s1] is empty, nothing to draw\n" },
        { sk::make({}), nullptr, 0, "Unnamed sketch is empty, nothing to draw\n" },
        { bad, "s1", -1, "ERROR: sketch (s1) references non-existent vertices!\n" },
    };
    for (const Case &c : cases) {
        Rec r(ex::make(c.sp, V, h, nullptr, nullptr, c.name));
        ku_list head;
        ku_list_init(&head);
        kt::LogCapture log;
        EXPECT_EQ(OBJ[ID_EXTRUDE].ft_plot(&head, &r.in, nullptr, nullptr, nullptr), c.rc);
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        auto cmds = drain(&head);
        // A missing or empty sketch does not make plotting fail: two commands are drawn instead,
        // the first at V. Draining happens for the failing case too, so that chunks it may have
        // left are released.
        if (c.rc == 0) {
            ASSERT_EQ(cmds.size(), 2u);
            EXPECT_EQ(cmds[0].second, (std::vector<double>{ 1, 2, 3 }));
        }
    }
}

} // namespace
