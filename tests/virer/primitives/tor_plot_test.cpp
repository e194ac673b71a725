/*
 * Tests of the torus wireframes: segment counts from the tolerance record,
 * every drawn point on the torus (checked with its implicit equation in
 * the torus's own frame), the view's outline at small and large spacings,
 * and the caps and refusals that leave the list untouched.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/tor.h"
#include "virer/primitives/tor_plot.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

/* A torus of radii 10 and 2 about a tilted axis through (1, 2, 3). */
struct TorForm : pt::Form<struct rt_tor_internal> {
    TorForm(double ra = 10, double rh = 2)
        : pt::Form<struct rt_tor_internal>(ID_TOR, RT_TOR_INTERNAL_MAGIC)
    {
        const double s = sqrt(0.5);
        KN_VSET(rec->v, 1, 2, 3);
        KN_VSET(rec->h, 0, s, s);
        KN_VSET(rec->a, ra, 0, 0);
        KN_VSET(rec->b, 0, ra * s, -ra * s); /* a x b along h */
        rec->r_a = rec->r_b = ra;
        rec->r_h = rh;
    }
};

/* Distance of p from the tube's centre circle, minus r_h. */
double tor_gap(const struct rt_tor_internal *t, const double *p)
{
    double d[3] = { p[0] - t->v[0], p[1] - t->v[1], p[2] - t->v[2] };
    double x = KN_VDOT(d, t->a) / t->r_a, y = KN_VDOT(d, t->b) / t->r_b, z = KN_VDOT(d, t->h);
    return hypot(hypot(x, y) - t->r_a, z) - t->r_h;
}

} // namespace

TEST(TorPlot, SegmentCountsFollowTheTolerance)
{
    TorForm f;
    const struct {
        double abs, rel, norm;
        int sweep, tube;
    } cases[] = {
        { 0, 0, 0, 16, 8 },
        { 0, 0, 0.1, 32, 32 },
        { 0.01, 0.0001, 0, 144, 65 }, /* d = 0.0024 */
        { 0.001, 0.0001, 0, rt_circle_seg_count(0.001, 10), rt_circle_seg_count(0.001, 2) },
        { 0, 0.01, 0, rt_circle_seg_count(0.24, 10), rt_circle_seg_count(0.24, 2) },
        { 0.5, 0, 0, 10, 6 },
        { 0, 0, 1e-300, 3600, 3600 }, /* pi / norm overflows an int */
        { 0, 0, M_PI * 1e-6, 3600, 3600 },
    };
    for (const auto &c : cases) {
        struct kg_tess_tol t = pt::ttol(c.abs, c.rel, c.norm);
        int ns = 0, nt = 0;
        tor_seg_counts(&t, f.rec, &ns, &nt);
        EXPECT_EQ(ns, c.sweep) << c.abs << " " << c.rel << " " << c.norm;
        EXPECT_EQ(nt, c.tube) << c.abs << " " << c.rel << " " << c.norm;
    }
}

TEST(TorPlot, GridOfCirclesOnTheSurface)
{
    const struct {
        double abs, rel, norm;
        size_t commands;
        int circles;
    } cases[] = {
        { 0, 0, 0, 280, 24 },
        { 0, 0, 0.1, 2112, 64 },
        { 0.01, 0.0001, 0, 65 * 145 + 144 * 66, 65 + 144 },
    };
    for (const auto &k : cases) {
        TorForm f;
        pt::List l;
        struct kg_tess_tol t = pt::ttol(k.abs, k.rel, k.norm);
        ASSERT_EQ(rt_tor_plot(&l.head, &f.in, &t, nullptr, nullptr), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), k.commands);
        EXPECT_EQ(pt::count_moves(c), k.circles);
        pt::expect_closed_runs(c, 1e-12);
        for (size_t i = 0; i < c.size(); i++)
            ASSERT_NEAR(tor_gap(f.rec, c[i].p), 0.0, 1e-12) << i;
    }
    /* zero tolerance: 8 parallels of 17 commands, then 16 sections of 9;
     * the first parallel's first draw is V + A (1 + r_h / r_a) */
    TorForm f;
    pt::List l;
    struct kg_tess_tol t = pt::ttol(0, 0, 0);
    ASSERT_EQ(rt_tor_plot(&l.head, &f.in, &t, nullptr, nullptr), 0);
    auto c = l.cmds();
    EXPECT_EQ(c[17 * 8].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_EQ(c[17 * 8 + 9].cmd, KN_VLIST_LINE_MOVE);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(c[1].p[k], f.rec->v[k] + 1.2 * f.rec->a[k], 1e-12);
}

TEST(TorPlot, TooFineAToleranceIsRefused)
{
    TorForm f;
    pt::List l;
    kt::LogCapture log;
    struct kg_tess_tol t = pt::ttol(0, 0, 1e-9);
    EXPECT_EQ(rt_tor_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
    EXPECT_NE(log.text.find("exceeds the limit"), std::string::npos);
    f.rec->r_h = NAN;
    t = pt::ttol(0, 0, 0);
    EXPECT_EQ(rt_tor_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
    f.rec->r_h = 2;
    f.rec->v[2] = -INFINITY;
    EXPECT_EQ(rt_tor_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
    struct view_info v = pt::view(&l.head, 1, 1);
    EXPECT_EQ(rt_tor_adaptive_plot(&l.head, &f.in, &v), -1);
    f.rec->v[2] = 3;
    for (double s : { 0.0, -2.0, (double)NAN, 1e-12 }) {
        v = pt::view(&l.head, s, 1);
        EXPECT_EQ(rt_tor_adaptive_plot(&l.head, &f.in, &v), -1) << s;
    }
    EXPECT_TRUE(l.cmds().empty());
}

TEST(TorPlot, ViewOutlineLiesOnTheTorus)
{
    const struct {
        double spacing;
        int outer, inner, ring, sections;
    } cases[] = {
        /* the box's half-extents 12, 2 + 10 sqrt(1/2) twice: mean extent 20.09 */
        { 1e6, 6, 6, 6, 3 }, /* seen from far away */
        { 1.0, 75, 50, 62, 20 },
        { 0.05, 1507, 1005, 1256, 401 },
    };
    for (const auto &k : cases) {
        TorForm f;
        pt::List l;
        struct view_info v = pt::view(&l.head, k.spacing, 1e9);
        ASSERT_EQ(rt_tor_adaptive_plot(&l.head, &f.in, &v), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), (size_t)(k.outer + 1 + k.inner + 1 + (k.sections + 2) * (k.ring + 1)))
            << k.spacing;
        EXPECT_EQ(pt::count_moves(c), 4 + k.sections);
        pt::expect_closed_runs(c, 1e-9);
        for (size_t i = 0; i < c.size(); i++)
            ASSERT_NEAR(tor_gap(f.rec, c[i].p), 0.0, 1e-9) << k.spacing << " " << i;
    }
}
