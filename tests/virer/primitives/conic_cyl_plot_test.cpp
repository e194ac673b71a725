/*
 * conic_cyl_plot_test.cpp: the wireframes of the right parabolic and
 * hyperbolic cylinders: command counts against the refinement's own count
 * (4n + 2), the smallest plot point by point, every point on the solid's
 * boundary, chord and normal tolerances, extreme tolerances, the adaptive
 * plot's curve points and body lines (a zero spacing included) and the
 * refusal of invalid records.
 */
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/view_info.h"
#include "conic_cyl_test_util.h"
#include "kt_fatal.h"

namespace {

struct kg_tess_tol ttol_of(double abs, double rel, double norm)
{
    struct kg_tess_tol t;
    t.magic = KG_TESS_TOL_MAGIC;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

std::vector<CcCmd> plot(CcForm &f, const struct kg_tess_tol &tt, int *ret)
{
    struct ku_list head;
    ku_list_init(&head);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    *ret = f.in.idb_meth->ft_plot(&head, &f.in, &tt, &tol, nullptr);
    return cc_take_vlist(&head);
}

std::vector<CcCmd> adaptive(CcForm &f, double spacing, double gap, int *ret)
{
    struct ku_list head;
    ku_list_init(&head);
    struct view_info info;
    info.vhead = &head;
    info.tol = KN_TOL_INIT_DEFAULT;
    info.sample_spacing = spacing;
    info.curve_gap = gap;
    *ret = f.in.idb_meth->ft_adaptive_plot(&head, &f.in, &info);
    return cc_take_vlist(&head);
}

/* Points per curve the refinement gives at these tolerances. */
int points_per_curve(const CcShape &s, double dtol, double ntol)
{
    struct rt_pnt_node *list = rt_conic_node(-s.r, 0.0);
    list->next = rt_conic_node(s.r, 0.0);
    double b = (double)cc_bmag(s);
    int n = s.c == 0 ? rt_parabola_subdivide(list, s.r, b, dtol, ntol)
                     : rt_hyperbola_subdivide(list, s.r, b, s.c, dtol, ntol);
    rt_pnt_list_free(list);
    return n + 2;
}

/* Whether p lies on the solid's boundary, within tol. */
bool on_boundary(const CcShape &s, const double p[3], double tol)
{
    ld q[3] = { p[0], p[1], p[2] }, h, y, d;
    cc_coords(s, q, &h, &y, &d);
    if (h < -tol || h > 1 + tol || d < -tol)
        return false;
    bool on_end = fabsl(h) < tol || fabsl(h - 1) < tol;
    bool on_rect = fabsl(d) < tol && fabsl(y) <= s.r + tol;
    bool on_body = fabsl(d - cc_depth(s, y)) < tol;
    bool within = d <= cc_depth(s, y) + tol;
    return (on_end && within) || on_rect || on_body;
}

const CcShape kTilted = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0 };
const CcShape kTiltedTwin = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0.35 };

TEST(ConicCylPlot, SmallestPlotPointByPoint)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        int ret = -1;
        /* chord tolerance 0.5 of size 2: only the vertex is inserted */
        std::vector<CcCmd> c = plot(f, ttol_of(0, 0.25, 0), &ret);
        EXPECT_EQ(ret, 0);
        ASSERT_EQ(c.size(), 14u);
        const int cmds[14] = { 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1 };
        const double front[3][3] = { { 0, 1, 0 }, { 1, 0, 0 }, { 0, -1, 0 } };
        for (int i = 0; i < 14; i++)
            EXPECT_EQ(c[i].cmd, cmds[i]) << i;
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(c[1 + i].p[k], front[i][k], 1e-15) << i;
                EXPECT_NEAR(c[5 + i].p[k], front[i][k] + (k == 2), 1e-15) << i;
                EXPECT_NEAR(c[8 + 2 * i].p[k], front[i][k], 1e-15) << i;
                EXPECT_NEAR(c[9 + 2 * i].p[k], front[i][k] + (k == 2), 1e-15) << i;
            }
        /* the outline closes from the last point */
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(c[0].p[k], c[3].p[k]);
    }
}

TEST(ConicCylPlot, CountsFollowTheRefinementAndPointsLieOnTheSolid)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        for (double rel : { 0.1, 0.01, 1e-4 })
            for (double norm : { 0.0, 0.1 }) {
                SCOPED_TRACE(testing::Message() << sh.c << " " << rel << " " << norm);
                CcForm f(sh);
                int ret = -1;
                std::vector<CcCmd> c = plot(f, ttol_of(0, rel, norm), &ret);
                EXPECT_EQ(ret, 0);
                /* size 2 min(r, |B|) = 1.2 */
                int n = points_per_curve(sh, rel * 1.2, norm > 0 ? norm : M_PI);
                EXPECT_GE(n, 3);
                ASSERT_EQ(c.size(), (size_t)(4 * n + 2));
                for (size_t i = 0; i < c.size(); i++)
                    EXPECT_TRUE(on_boundary(sh, c[i].p, 1e-12)) << i;
            }
    }
}

TEST(ConicCylPlot, ChordToleranceOfTheDepthLeavesTheChordAlone)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        CcForm f(sh);
        int ret = -1;
        std::vector<CcCmd> c = plot(f, ttol_of(1.0, 0, 0), &ret);
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(c.size(), 10u);
    }
}

TEST(ConicCylPlot, ExtremeTolerancesEndAtTheCap)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        const struct kg_tess_tol tts[] = { ttol_of(1e-300, 0, 0), ttol_of(0, 1e-15, 0),
                                           ttol_of(0, 0.1, 1e-9) };
        for (const struct kg_tess_tol &tt : tts) {
            SCOPED_TRACE(testing::Message() << sh.c << " " << tt.abs << " " << tt.rel);
            CcForm f(sh);
            int ret = -1;
            kt::LogCapture log;
            std::vector<CcCmd> c = plot(f, tt, &ret);
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(c.size(), (size_t)(4 * RT_CONIC_MAX_POINTS + 2));
            EXPECT_NE(log.text.find("3600 points on one curve"), std::string::npos);
            for (size_t i = 0; i < c.size(); i += 97)
                EXPECT_TRUE(on_boundary(sh, c[i].p, 1e-12)) << i;
        }
    }
}

TEST(ConicCylPlot, InvalidRecordsDrawNothing)
{
    for (double c : { 0.0, 1.0 }) {
        CcShape sh = kUnitShape;
        sh.c = c;
        CcForm f(sh);
        if (c == 0)
            f.rpc()->r = 0;
        else
            f.rhc()->c = -1;
        int ret = 0;
        EXPECT_TRUE(plot(f, ttol_of(0, 0.01, 0), &ret).empty());
        EXPECT_EQ(ret, -2);
        EXPECT_TRUE(adaptive(f, 0.1, 0.1, &ret).empty());
        EXPECT_EQ(ret, -2);
    }
}

/* The adaptive plot of the unit solids at the fewest points and lines:
 * four half curves of 3 points, 3 stations of 2 lines, the rectangle. */
void expect_smallest_adaptive(const CcShape &sh, const std::vector<CcCmd> &c)
{
    ASSERT_EQ(c.size(), 12u + 12u + 5u);
    for (int curve = 0; curve < 4; curve++) {
        const CcCmd *p = &c[3 * curve];
        EXPECT_EQ(p[0].cmd, 0);
        EXPECT_EQ(p[1].cmd, 1);
        EXPECT_EQ(p[2].cmd, 1);
        double z = curve < 2 ? 0 : 1, side = curve % 2 ? 1 : -1;
        /* vertex, middle point, rectangle corner (Runit is -y) */
        EXPECT_NEAR(p[0].p[0], 1, 1e-15);
        EXPECT_NEAR(p[0].p[1], 0, 1e-15);
        EXPECT_NEAR(p[2].p[0], 0, 1e-15);
        EXPECT_NEAR(p[2].p[1], side, 1e-15);
        EXPECT_NEAR(p[1].p[2], z, 1e-15);
        double pt[3];
        KN_VMOVE(pt, p[1].p);
        EXPECT_TRUE(on_boundary(sh, pt, 1e-12)) << curve;
        if (sh.c == 0) {
            EXPECT_NEAR(p[1].p[0], 0.75, 1e-15);
            EXPECT_NEAR(p[1].p[1], 0.5 * side, 1e-15);
        }
    }
    /* body lines at s = 0, 0.5, 1: half-widths r, then the curve's */
    const CcCmd *b = &c[12];
    double w = sh.c == 0 ? sqrt(0.5) : sqrt(1.25 / 3);
    const double xs[3] = { 0, 0.5, 1 }, ws[3] = { 1, w, 0 };
    for (int st = 0; st < 3; st++)
        for (int side = 0; side < 2; side++) {
            const CcCmd *m = &b[4 * st + 2 * side];
            EXPECT_EQ(m[0].cmd, 0);
            EXPECT_EQ(m[1].cmd, 1);
            EXPECT_NEAR(m[0].p[0], xs[st], 1e-15);
            EXPECT_NEAR(fabs(m[0].p[1]), ws[st], 1e-12);
            EXPECT_EQ(m[0].p[2], 0);
            EXPECT_EQ(m[1].p[2], 1);
        }
    EXPECT_NEAR(w, sh.c == 0 ? 0.7071 : 0.6455, 1e-4);
    const int rect[5] = { 0, 1, 1, 1, 1 };
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(c[24 + i].cmd, rect[i]);
        EXPECT_NEAR(c[24 + i].p[0], 0, 1e-15);
        EXPECT_NEAR(fabs(c[24 + i].p[1]), 1, 1e-15);
    }
}

TEST(ConicCylAdaptivePlot, FewestPointsAndLines)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        int ret = -1;
        /* a point step beyond the curve (and the mean box extent, 4/3,
         * which the body lines count in point steps) */
        std::vector<CcCmd> c = adaptive(f, 100, 2.0 / 3.0, &ret);
        EXPECT_EQ(ret, 0);
        expect_smallest_adaptive(sh, c);
        /* spacings of 0, negative or not a number: the minimum counts,
         * without converting an infinite quotient */
        for (double sp : { 0.0, -1.0, (double)NAN, (double)INFINITY }) {
            SCOPED_TRACE(sp);
            c = adaptive(f, sp, sp, &ret);
            EXPECT_EQ(ret, 0);
            expect_smallest_adaptive(sh, c);
        }
    }
}

/* Body-line commands for m lines asked: 4 per station, k + 1 or k + 2
 * stations (the last when the sums reach |B| exactly), k = m / 2 rounded. */
bool body_commands_fit(size_t commands, int m)
{
    int k = (int)(m * 0.5 + 0.5);
    return commands == 4u * (k + 1) || commands == 4u * (k + 2);
}

TEST(ConicCylAdaptivePlot, CountsGrowWithTheViewAndStopAtTheCap)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        point_t lo, hi;
        ASSERT_EQ(f.in.idb_meth->ft_bbox(&f.in, &lo, &hi, nullptr), 0);
        double mean = ((hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2])) / 3;
        int ret = -1;
        double b = 0.6, r = 0.9, len = 2 * sqrt(r * r + b * b);
        double spacing = len / 10.5;
        std::vector<CcCmd> c = adaptive(f, spacing, 1e9, &ret);
        EXPECT_EQ(ret, 0);
        /* 10 points per half curve, the body lines by the box, the rectangle */
        ASSERT_GT(c.size(), 45u);
        EXPECT_TRUE(body_commands_fit(c.size() - 40 - 5, std::max(2, (int)(mean / spacing))))
            << c.size();
        for (size_t i = 0; i < 40; i++)
            EXPECT_TRUE(on_boundary(sh, c[i].p, 1e-12)) << i;
        for (size_t i = 40; i < c.size(); i++)
            EXPECT_TRUE(on_boundary(sh, c[i].p, 1e-12)) << i;
        kt::LogCapture log;
        c = adaptive(f, 1e-6, 1e9, &ret);
        EXPECT_EQ(ret, 0);
        ASSERT_GT(c.size(), 4u * RT_CONIC_MAX_POINTS + 5);
        EXPECT_TRUE(body_commands_fit(c.size() - 4 * RT_CONIC_MAX_POINTS - 5, RT_CONIC_MAX_POINTS));
        EXPECT_NE(log.text.find("3600 points at most"), std::string::npos);
    }
}

} // namespace
