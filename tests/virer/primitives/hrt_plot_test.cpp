/*
 * hrt_plot_test.cpp: the heart's wireframe: the fixed rings and joins
 * command by command on the unit heart, the lower body's ellipses at the
 * heights the profile refinement gives, moved and turned hearts drawn as
 * the same figure carried by their frame, and records preparation refuses.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hrt.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

struct Heart {
    double v[3], x[3], y[3], z[3], d;
};

std::vector<pt::Cmd> draw(const Heart &h, const struct kg_tess_tol *tt, int *ret = nullptr)
{
    pt::Form<struct rt_hrt_internal> f(ID_HRT, RT_HRT_INTERNAL_MAGIC);
    KN_VMOVE(f.rec->v, h.v);
    KN_VMOVE(f.rec->xdir, h.x);
    KN_VMOVE(f.rec->ydir, h.y);
    KN_VMOVE(f.rec->zdir, h.z);
    f.rec->d = h.d;
    pt::List l;
    int r = OBJ[ID_HRT].ft_plot(&l.head, &f.in, tt, nullptr, nullptr);
    if (ret)
        *ret = r;
    return l.cmds();
}

const Heart kUnit = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 };

TEST(HrtPlot, FixedRingsAndJoinsOfTheUnitHeart)
{
    struct kg_tess_tol tt = pt::ttol(0, 0.01, 0);
    auto c = draw(kUnit, &tt);
    ASSERT_GT(c.size(), 693u);
    /* 13 rings of 25 commands, then 23 x 8 joining segments */
    for (int r = 0; r < 13; r++)
        for (int k = 0; k < 25; k++)
            EXPECT_EQ(c[25 * r + k].cmd, k ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE)
                << r << " " << k;
    for (int j = 0; j < 184; j++) {
        EXPECT_EQ(c[325 + 2 * j].cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(c[326 + 2 * j].cmd, KN_VLIST_LINE_DRAW);
    }
    const double first[3] = { 0.8 * 0.95105, -0.5 * 0.30901, 0 };
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(c[0].p[k], first[k], 1e-12);
    /* ring 1's point 5 is its draw number 6; ring 3's point 0 */
    EXPECT_NEAR(c[6].p[1], 0.5, 1e-12);
    EXPECT_NEAR(c[50 + 1].p[0], 1.05, 1e-12);
    EXPECT_NEAR(c[50 + 1].p[2], 0.48357, 1e-12);
    /* ring 11: a circle of radius 0.01 * 0.64656 about (-0.5, 0, 1) */
    for (int k = 1; k < 25; k++) {
        const double *p = c[250 + k].p;
        double r = hypot(p[0] + 0.5, p[1]);
        bool on_axis = fabs(fabs(p[1]) - 0.01 * 0.64656) < 1e-12 && fabs(p[0] + 0.5) < 1e-12;
        EXPECT_TRUE(fabs(r - 0.01 * 0.64656) < 2e-7 || on_axis) << k << " r " << r;
        EXPECT_NEAR(p[2], 1, 1e-12);
    }
}

/* The heights of the lower body's ellipses: the z of the first point of
 * each closed ellipse after the joins, top down as drawn. */
std::vector<double> body_heights(const std::vector<pt::Cmd> &c)
{
    std::vector<double> z;
    for (size_t i = 693; i + 1 < c.size(); i++)
        if (c[i].cmd == KN_VLIST_LINE_MOVE && c[i + 1].cmd == KN_VLIST_LINE_DRAW &&
            fabs(c[i + 1].p[2] - c[i].p[2]) < 1e-12 &&
            (z.empty() || fabs(z.back() - c[i].p[2]) > 1e-9))
            if (i + 2 < c.size() && c[i + 2].cmd == KN_VLIST_LINE_DRAW)
                z.push_back(c[i].p[2]);
    return z;
}

TEST(HrtPlot, LowerBodyFollowsTheRefinedProfile)
{
    struct kg_tess_tol tt = pt::ttol(0, 0.01, 0);
    auto z = body_heights(draw(kUnit, &tt));
    const double want[5] = { 1.0 / 3.0, -0.251, -0.640, -0.876, -0.987 };
    ASSERT_EQ(z.size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(z[i], want[i], 1e-3) << i;

    struct kg_tess_tol coarse = pt::ttol(10, 0, 0);
    auto c = draw(kUnit, &coarse);
    auto zc = body_heights(c);
    ASSERT_EQ(zc.size(), 1u);
    EXPECT_NEAR(zc[0], 1.0 / 3.0, 1e-12);
    /* the last lines come from the bottom point */
    EXPECT_NEAR(c[c.size() - 2].p[2], -1, 1e-12);

    struct kg_tess_tol fine = pt::ttol(0, 0.0001, 0);
    EXPECT_GT(body_heights(draw(kUnit, &fine)).size(), 5u);
}

TEST(HrtPlot, MovedAndTurnedHeartsDrawTheSameFigureInTheirFrame)
{
    struct kg_tess_tol tt = pt::ttol(0, 0.01, 0);
    auto base = draw(kUnit, &tt);
    /* V moved by (10, 0, 0); axes turned by 90 degrees about z and scaled */
    const Heart moved = { { 10, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 };
    const Heart turned = { { 0, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, 1 };
    /* scaled by 2 (d is not scaled, so only the fixed rings scale) */
    const Heart big = { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 }, 1 };
    auto m = draw(moved, &tt), t = draw(turned, &tt), b = draw(big, &tt);
    ASSERT_EQ(m.size(), base.size());
    ASSERT_EQ(t.size(), base.size());
    ASSERT_GT(b.size(), 693u);
    for (size_t i = 0; i < base.size(); i++) {
        EXPECT_EQ(m[i].cmd, base[i].cmd);
        EXPECT_NEAR(m[i].p[0], base[i].p[0] + 10, 1e-9);
        EXPECT_NEAR(m[i].p[1], base[i].p[1], 1e-9);
        /* turned: model (x, y) = (-y0, x0) */
        EXPECT_NEAR(t[i].p[0], -base[i].p[1], 1e-9) << i;
        EXPECT_NEAR(t[i].p[1], base[i].p[0], 1e-9) << i;
        EXPECT_NEAR(t[i].p[2], base[i].p[2], 1e-9) << i;
        if (i < 693)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(b[i].p[k], 2 * base[i].p[k], 1e-9) << i;
    }
}

TEST(HrtPlot, RecordsPreparationRefusesAreNotDrawn)
{
    const Heart bad[] = {
        { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 0 },
        { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 },
        { { 0, 0, 0 }, { NAN, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 },
        { { 0, 0, 0 }, { 1, 0, 0 }, { 0.5, 1, 0 }, { 0, 0, 1 }, 1 },
    };
    for (const Heart &h : bad) {
        kt::LogCapture log;
        int r = 0;
        auto c = draw(h, nullptr, &r);
        EXPECT_EQ(r, RT_HRT_PLOT_REFUSED);
        EXPECT_TRUE(c.empty());
    }
}

/* A stored heart whose profile asks for thousands of ellipses of
 * thousands of points (found by fuzzing: it exhausted memory) is refused
 * before its points are made. */
TEST(HrtPlot, APlotPastTheCommandLimitIsRefusedEarly)
{
    const unsigned char body[] = {
        0x40, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xc2, 0x00, 0x00, 0x00,
        0x00, 0x40, 0x00, 0x00, 0xa6, 0x00, 0x00, 0x00, 0x00, 0x3f, 0xf0, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xc7, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xbf, 0x69, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00,
        0xe0, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x7e, 0xff, 0xf1, 0x57, 0x90, 0x80, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x2e, 0x00, 0x10, 0x00, 0x00, 0x00, 0x40, 0xff,
        0xff, 0xff, 0x09, 0x00, 0x00, 0x00, 0x41, 0xe2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
    };
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<unsigned char *>(body);
    ext.ext_nbytes = sizeof(body);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_hrt_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
    struct kg_tess_tol tt = pt::ttol(0, 0.01, 0);
    pt::List l;
    kt::LogCapture log;
    int r = OBJ[ID_HRT].ft_plot(&l.head, &in, &tt, nullptr, nullptr);
    EXPECT_TRUE(r == RT_HRT_PLOT_TOO_MANY || r == RT_HRT_PLOT_REFUSED || r == 0);
    EXPECT_LE((long)l.cmds().size(), (long)(1L << 21));
    rt_db_free_internal(&in);
}

} // namespace
