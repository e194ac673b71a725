/*
 * Tests of the cone and cylinder wireframes: the fixed layout of 42
 * commands, ellipses and side lines on the cone (side line i joins the
 * points at one angle of both ellipses, a ruling of the surface), the
 * cylinder's translated top, the single line of a tiny solid, and the
 * caps and refusals.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tgc_plot.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

/* A circular cone from radius rb at V to radius rt at V + H, axis along
 * (0, 0, h). */
struct TgcForm : pt::Form<struct rt_tgc_internal> {
    TgcForm(double rb, double rt, double h = 5, int id = ID_TGC)
        : pt::Form<struct rt_tgc_internal>(id, RT_TGC_INTERNAL_MAGIC)
    {
        KN_VSET(rec->v, 1, 2, 3);
        KN_VSET(rec->h, 0, 0, h);
        KN_VSET(rec->a, rb, 0, 0);
        KN_VSET(rec->b, 0, rb, 0);
        KN_VSET(rec->c, rt, 0, 0);
        KN_VSET(rec->d, 0, rt, 0);
    }
};

/* 0 when p lies on the cone's side: its distance from the axis at its
 * height is the interpolated radius. */
double cone_gap(const struct rt_tgc_internal *t, const double *p)
{
    double s = (p[2] - t->v[2]) / t->h[2];
    double r = (1 - s) * KN_MAGNITUDE(t->a) + s * KN_MAGNITUDE(t->c);
    return hypot(p[0] - t->v[0], p[1] - t->v[1]) - r;
}

} // namespace

TEST(TgcPlot, TwoSixteenPointEllipsesAndFourSideLines)
{
    TgcForm f(2, 1);
    pt::List l;
    ASSERT_EQ(rt_tgc_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
    auto c = l.cmds();
    ASSERT_EQ(c.size(), 42u);
    for (size_t i = 0; i < 34; i++) {
        EXPECT_EQ(c[i].cmd, i % 17 == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        EXPECT_EQ(c[i].p[2], i < 17 ? 8.0 : 3.0) << i; /* top first */
        EXPECT_NEAR(cone_gap(f.rec, c[i].p), 0.0, 6e-7 * 2) << i;
    }
    for (int k = 0; k < 4; k++) {
        const pt::Cmd &m = c[34 + 2 * k], &d = c[35 + 2 * k];
        EXPECT_EQ(m.cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(d.cmd, KN_VLIST_LINE_DRAW);
        /* top point 4k, then bottom point 4k: one ruling */
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(m.p[j], c[1 + 4 * k].p[j]);
            EXPECT_EQ(d.p[j], c[18 + 4 * k].p[j]);
        }
    }
    EXPECT_EQ(c[1].p[0], 2.0); /* top[0] = V + H + C */
}

TEST(TgcPlot, AdaptiveConeDrawsRulingsBetweenItsEllipses)
{
    /* radii 2 and 1: perimeters 4 pi and 2 pi exactly by the
     * approximation; mean 3 pi over the gap 0.1 gives 94 lines */
    const struct {
        double rb, rt, spacing, gap;
        int n, m;
    } cases[] = {
        { 2, 1, 0.1, 0.1, 94, 94 },
        { 2, 0, 0.5, 1e9, 12, 4 },        /* apex; never fewer than 4 lines */
        { 2, 1, 1e-9, 1e-9, 3600, 3600 }, /* both capped */
    };
    for (const auto &k : cases) {
        TgcForm f(k.rb, k.rt);
        pt::List l;
        struct view_info v = pt::view(&l.head, k.spacing, k.gap);
        ASSERT_EQ(rt_tgc_adaptive_plot(&l.head, &f.in, &v), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), (size_t)(2 * (k.n + 1) + 2 * k.m)) << k.rb << " " << k.rt;
        EXPECT_EQ(pt::count_moves(c), 2 + k.m);
        for (size_t i = 0; i < c.size(); i++)
            ASSERT_NEAR(cone_gap(f.rec, c[i].p), 0.0, 1e-12) << i;
        /* line j: base point at angle 2 pi j / m, then the top one */
        for (int j = 0; j < k.m; j++) {
            const double *a = c[2 * (k.n + 1) + 2 * j].p, *b = c[2 * (k.n + 1) + 2 * j + 1].p;
            double t = 2 * M_PI * j / k.m;
            EXPECT_NEAR(a[0], 1 + k.rb * cos(t), 1e-12);
            EXPECT_NEAR(a[1], 2 + k.rb * sin(t), 1e-12);
            EXPECT_EQ(a[2], 3.0);
            EXPECT_NEAR(b[0], 1 + k.rt * cos(t), 1e-12);
            EXPECT_NEAR(b[1], 2 + k.rt * sin(t), 1e-12);
            EXPECT_EQ(b[2], 8.0);
        }
    }
}

TEST(TgcPlot, AdaptiveCylinderMovesItsBaseByH)
{
    for (int id : { ID_TGC, ID_REC }) {
        TgcForm f(2, 2, 5, id);
        KN_VSET(f.rec->h, 0.5, 0, 5); /* oblique: the side lines still run along H */
        pt::List l;
        struct view_info v = pt::view(&l.head, 0.2, 0.5);
        ASSERT_EQ(OBJ[id].ft_adaptive_plot(&l.head, &f.in, &v), 0);
        auto c = l.cmds();
        int n = (int)(2 * 2 * M_PI / 0.2), m = (int)(4 * M_PI / 0.5);
        ASSERT_EQ(c.size(), (size_t)(2 * (n + 1) + 2 * m));
        for (int i = 0; i <= n; i++) {
            EXPECT_EQ(c[n + 1 + i].cmd, c[i].cmd);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(c[n + 1 + i].p[k], c[i].p[k] + f.rec->h[k]);
        }
        for (int j = 0; j < m; j++) {
            const double *a = c[2 * (n + 1) + 2 * j].p, *b = c[2 * (n + 1) + 2 * j + 1].p;
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(b[k], a[k] + f.rec->h[k]);
        }
    }
}

TEST(TgcPlot, TinySolidIsItsAxis)
{
    TgcForm f(0.01, 0.01);
    pt::List l;
    struct view_info v = pt::view(&l.head, 1, 1);
    ASSERT_EQ(rt_tgc_adaptive_plot(nullptr, &f.in, &v), 0);
    auto c = l.cmds();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cmd, KN_VLIST_LINE_MOVE);
    EXPECT_EQ(c[1].cmd, KN_VLIST_LINE_DRAW);
    EXPECT_EQ(c[0].p[2], 3.0);
    EXPECT_EQ(c[1].p[2], 8.0);
}

TEST(TgcPlot, RefusalsAppendNothing)
{
    pt::List l;
    kt::LogCapture log;
    TgcForm f(2, 1);
    const double bad[][2] = { { 0, 1 }, { 1, 0 }, { NAN, 1 }, { 1, -INFINITY }, { -1, 1 } };
    for (const auto &b : bad) {
        struct view_info v = pt::view(&l.head, b[0], b[1]);
        EXPECT_EQ(rt_tgc_adaptive_plot(&l.head, &f.in, &v), -1) << b[0] << " " << b[1];
    }
    f.rec->d[0] = NAN;
    EXPECT_EQ(rt_tgc_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
    struct view_info v = pt::view(&l.head, 1, 1);
    EXPECT_EQ(rt_tgc_adaptive_plot(&l.head, &f.in, &v), -1);
    EXPECT_TRUE(l.cmds().empty());
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
}
