/*
 * pipe_plot_test.cpp: the pipe's wireframes: the counts of moves and
 * draws of the plain plot for bent, straight and sharp-cornered pipes,
 * the adaptive counts from the view's spacings (and their floors), and
 * that every point drawn lies on the tube's wall, at a wall radius from
 * the centre line of runs and arcs worked out by hand.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "ku/list.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/rtg.h"
#include "virer/view_info.h"
#include "pipe_test_util.h"

namespace {

struct Plot {
    std::vector<int> cmd;
    std::vector<std::vector<double>> pt;
    int moves() const
    {
        int n = 0;
        for (int c : cmd)
            n += c == KN_VLIST_LINE_MOVE;
        return n;
    }
    int draws() const
    {
        int n = 0;
        for (int c : cmd)
            n += c == KN_VLIST_LINE_DRAW;
        return n;
    }
};

/* The plain plot (info null) or the adaptive one of pts. */
Plot plot(const std::vector<PipePt> &pts, const struct view_info *info = nullptr)
{
    struct rt_db_internal in;
    pipe_internal(&in, pts);
    struct ku_list head;
    ku_list_init(&head);
    int r = info ? OBJ[ID_PIPE].ft_adaptive_plot(&head, &in, info)
                 : OBJ[ID_PIPE].ft_plot(&head, &in, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 0);
    Plot out;
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            out.cmd.push_back(vp->cmd[i]);
            out.pt.push_back({ vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
        }
    }
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    rt_db_free_internal(&in);
    return out;
}

struct view_info view(double point_step, double curve_step)
{
    struct view_info v;
    memset(&v, 0, sizeof(v));
    v.sample_spacing = point_step;
    v.curve_gap = curve_step;
    return v;
}

/* Distance of p from the centre line of the bent pipe: the runs
 * (0,0,0)-(80,0,0) and (100,20,0)-(100,100,0) and the quarter circle of
 * radius 20 about (80,20,0) between them. */
double centre_line_distance(const std::vector<double> &p)
{
    double d1 = hypot(p[0] < 0 ? -p[0] : p[0] > 80 ? p[0] - 80 : 0, hypot(p[1], p[2]));
    double d3 = hypot(p[1] < 20 ? 20 - p[1] : p[1] > 100 ? p[1] - 100 : 0, hypot(p[0] - 100, p[2]));
    double d2 = 1e300;
    if (p[0] >= 80 - 1e-9 && p[1] <= 20 + 1e-9)
        d2 = hypot(hypot(p[0] - 80, p[1] - 20) - 20, p[2]);
    return fmin(d1, fmin(d2, d3));
}

const std::vector<PipePt> kBentBored = { { 0, 0, 0, 4, 10, 20 },
                                         { 100, 0, 0, 4, 10, 20 },
                                         { 100, 100, 0, 4, 10, 20 } };

TEST(PipePlot, BentBoredPipeDrawsCirclesLinesAndArcsOnItsWalls)
{
    Plot p = plot(kBentBored);
    /* 4 circles of 16, 16 lines, 8 arcs of 16 pieces */
    EXPECT_EQ(p.moves(), 4 + 16 + 8);
    EXPECT_EQ(p.draws(), 4 * 16 + 16 + 8 * 16);
    EXPECT_EQ(p.cmd.size(), p.pt.size());
    int outer = 0, inner = 0;
    for (const auto &q : p.pt) {
        double d = centre_line_distance(q);
        if (fabs(d - 5) < 1e-9)
            outer++;
        else if (fabs(d - 2) < 1e-9)
            inner++;
        else
            ADD_FAILURE() << "(" << q[0] << " " << q[1] << " " << q[2] << ") at " << d;
    }
    EXPECT_EQ(outer, inner);
    /* the runs end where the bend starts and the arcs end where it ends */
    bool at_start = false, at_end = false;
    for (const auto &q : p.pt) {
        at_start |= fabs(q[0] - 80) < 1e-9 && fabs(hypot(q[1], q[2]) - 5) < 1e-9;
        at_end |= fabs(q[1] - 20) < 1e-9 && fabs(hypot(q[0] - 100, q[2]) - 5) < 1e-9;
    }
    EXPECT_TRUE(at_start);
    EXPECT_TRUE(at_end);
    /* no bore before the bend: outer arcs only, inner lines only after it */
    p = plot({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 4, 10, 20 }, { 100, 100, 0, 4, 10, 20 } });
    EXPECT_EQ(p.moves(), 3 + 4 + 4 + 8);
    EXPECT_EQ(p.draws(), 3 * 16 + 4 + 4 * 16 + 8);
}

TEST(PipePlot, StraightAndSharpCornerCounts)
{
    /* a bore at the first point only: its own inner circle, no inner lines */
    Plot p = plot({ { 0, 0, 0, 4, 10, 20 }, { 100, 0, 0, 0, 10, 20 } });
    EXPECT_EQ(p.moves(), 3 + 4);
    EXPECT_EQ(p.draws(), 3 * 16 + 4);
    p = plot({ { 0, 0, 0, 4, 10, 20 }, { 100, 0, 0, 4, 10, 20 } });
    EXPECT_EQ(p.moves(), 4 + 8);
    /* radius 0 and collinear points: runs meeting at the point, no arcs */
    for (const auto &pts :
         { std::vector<PipePt>{
               { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 0 }, { 100, 100, 0, 0, 10, 20 } },
           std::vector<PipePt>{
               { 0, 0, 0, 0, 10, 20 }, { 50, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } } }) {
        p = plot(pts);
        EXPECT_EQ(p.moves(), 2 + 8);
        EXPECT_EQ(p.draws(), 2 * 16 + 8);
    }
    EXPECT_TRUE(plot({ { 0, 0, 0, 0, 10, 20 } }).cmd.empty());
    EXPECT_TRUE(plot({}).cmd.empty());
}

TEST(PipePlot, AdaptiveCountsFollowTheViewsSpacings)
{
    const std::vector<PipePt> rod = { { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } };
    struct view_info v = view(1, 1);
    Plot p = plot(rod, &v);
    /* trunc(10 pi) = 31 lines and 31 points per circle */
    EXPECT_EQ(p.moves(), 2 + 31);
    EXPECT_EQ(p.draws(), 2 * 31 + 31);
    /* the bend: 31 arcs of max(3, trunc(1/4 * 20 / 1)) = 5 pieces */
    p = plot({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 }, { 100, 100, 0, 0, 10, 20 } }, &v);
    EXPECT_EQ(p.moves(), 2 + 2 * 31 + 31);
    EXPECT_EQ(p.draws(), 2 * 31 + 2 * 31 + 31 * 5);
    /* a mean diameter over outer and inner ones: (3 * 10 + 3 * 4) / 6 = 7 */
    struct view_info coarse = view(2, 2);
    p = plot(kBentBored, &coarse);
    int lines = (int)(M_PI * 7 / 2);
    EXPECT_EQ(lines, 10);
    int outer_pts = (int)(2 * M_PI * 5 / 2), inner_pts = (int)(2 * M_PI * 2 / 2);
    EXPECT_EQ(outer_pts, 15);
    EXPECT_EQ(inner_pts, 6);
    EXPECT_EQ(p.moves(), 4 + 4 * lines + 2 * lines);
    EXPECT_EQ(p.draws(), 2 * (outer_pts + inner_pts) + 4 * lines + 2 * lines * 3);
    for (const auto &q : p.pt)
        EXPECT_TRUE(fabs(centre_line_distance(q) - 5) < 1e-9 ||
                    fabs(centre_line_distance(q) - 2) < 1e-9);
    /* spacings that give no count take the floors: 4 lines, 5 points */
    for (double bad : { 0.0, 1e-300, -1.0, (double)NAN }) {
        struct view_info z = view(bad, bad);
        p = plot(rod, &z);
        EXPECT_EQ(p.moves(), 2 + 4) << bad;
        EXPECT_EQ(p.draws(), 2 * 5 + 4) << bad;
    }
}

} // namespace
