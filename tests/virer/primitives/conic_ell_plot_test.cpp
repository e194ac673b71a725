/*
 * conic_ell_plot_test.cpp: the wireframes of the elliptical paraboloid and
 * hyperboloid: the smallest tolerance-driven plot command by command, the
 * stack's structure read back from the commands (closed ellipses, ribs
 * onto the outer ellipse's points, counts equal or doubled outwards, apex
 * lines), every point on the surface and every chord within the distance
 * tolerance, the view-driven plot's two ellipses and four curves, the
 * twin's approach to the paraboloid, and the refusals.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "virer/view_info.h"
#include "conic_ell_test_util.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

using pt::Cmd;

std::vector<Cmd> plot(const CeShape &s, double rel, double norm, int *ret)
{
    CeForm f(s);
    pt::List l;
    struct kg_tess_tol tt = pt::ttol(0, rel, norm);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    *ret = f.in.idb_meth->ft_plot(&l.head, &f.in, &tt, &tol, nullptr);
    return l.cmds();
}

std::vector<Cmd> adaptive(const CeShape &s, double spacing, double gap, int *ret)
{
    CeForm f(s);
    pt::List l;
    struct view_info info = pt::view(&l.head, spacing, gap);
    *ret = f.in.idb_meth->ft_adaptive_plot(&l.head, &f.in, &info);
    return l.cmds();
}

/* How far p lies off the curved surface, in units of the base's semi-axes
 * (0 on it), and its height above V. */
double off_surface(const CeShape &s, const double *p, double *height)
{
    CeFrame fr(s);
    ld x, y, d;
    fr.local(p, &x, &y, &d);
    *height = (double)d;
    ld q = (x / s.r1) * (x / s.r1) + (y / s.r2) * (y / s.r2);
    return (double)fabsl(sqrtl(q) - sqrtl(fmaxl(0, ce_factor_sq(s, fr.h, d))));
}

TEST(ConicEllPlot, NoProfilePointGivesTheBaseAndTheApexLines)
{
    int ret;
    std::vector<Cmd> c = plot(kUnitEpa, 0.5, 0, &ret);
    ASSERT_EQ(ret, 0);
    ASSERT_EQ(c.size(), 16u);
    /* the base ellipse: a move to point 4 and draws to points 0 .. 4 */
    EXPECT_EQ(c[0].cmd, KN_VLIST_LINE_MOVE);
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(c[1 + k].cmd, KN_VLIST_LINE_DRAW);
        EXPECT_NEAR(c[1 + k].p[0], cos(2 * M_PI * k / 5), 1e-12);
        EXPECT_NEAR(c[1 + k].p[1], -sin(2 * M_PI * k / 5), 1e-12); /* Bunit is -y */
        EXPECT_EQ(c[1 + k].p[2], 0);
    }
    EXPECT_EQ(pt::dist(c[0].p, c[5].p), 0);
    for (int k = 0; k < 5; k++) {
        const Cmd &m = c[6 + 2 * k], &d = c[7 + 2 * k];
        EXPECT_EQ(m.cmd, KN_VLIST_LINE_MOVE);
        EXPECT_EQ(m.p[2], 1);
        EXPECT_EQ(pt::dist(d.p, c[1 + k].p), 0);
    }
}

/* The stack read back from the commands: per ellipse, its points. */
struct Read {
    std::vector<std::vector<const Cmd *>> rings; /* rings[0] the base */
    int apex_lines = 0;
};

void read_stack(const std::vector<Cmd> &c, const CeShape &s, Read *r)
{
    size_t i = 0;
    double apex[3];
    KN_VADD2(apex, s.V, s.H);
    auto closed = [&]() {
        std::vector<const Cmd *> ring;
        ASSERT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE);
        const Cmd *first = &c[i++];
        while (i < c.size() && c[i].cmd == KN_VLIST_LINE_DRAW)
            ring.push_back(&c[i++]);
        ASSERT_GE(ring.size(), 5u);
        EXPECT_LE(pt::dist(first->p, ring.back()->p), 1e-12);
        r->rings.push_back(ring);
    };
    closed();
    while (i < c.size() && pt::dist(c[i].p, apex) > 1e-12) {
        const std::vector<const Cmd *> outer = r->rings.back();
        closed();
        const std::vector<const Cmd *> &inner = r->rings.back();
        size_t step = outer.size() / inner.size();
        ASSERT_TRUE(outer.size() == inner.size() || outer.size() == 2 * inner.size());
        for (size_t k = 0; k < inner.size(); k++, i += 2) {
            ASSERT_LT(i + 1, c.size());
            EXPECT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE);
            EXPECT_EQ(pt::dist(c[i].p, inner[k]->p), 0);
            EXPECT_EQ(pt::dist(c[i + 1].p, outer[step * k]->p), 0) << k;
        }
    }
    for (; i + 1 < c.size(); i += 2) {
        EXPECT_LE(pt::dist(c[i].p, apex), 1e-12);
        EXPECT_EQ(pt::dist(c[i + 1].p, r->rings.back()[r->apex_lines]->p), 0);
        r->apex_lines++;
    }
    EXPECT_EQ((size_t)r->apex_lines, r->rings.back().size());
}

TEST(ConicEllPlot, StackOfEllipsesOnTheSurfaceWithinTheTolerance)
{
    const double s2 = sqrt(0.5);
    const CeShape shapes[] = {
        kUnitEpa,
        kUnitEhy,
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s2, 0, s2 }, 2, 0.5, 0 },
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s2, 0, s2 }, 2, 0.5, 0.2 },
    };
    for (const CeShape &s : shapes)
        for (double rel : { 0.05, 0.01 }) {
            SCOPED_TRACE(testing::Message() << s.r1 << " c " << s.c << " rel " << rel);
            int ret;
            std::vector<Cmd> c = plot(s, rel, 0, &ret);
            ASSERT_EQ(ret, 0);
            Read r;
            read_stack(c, s, &r);
            EXPECT_GE(r.rings.size(), rel < 0.02 ? 3u : 2u);
            /* the absolute tolerance the slot derives: rel times 2 r2 */
            double dtol = rel * 2 * s.r2;
            double last = -1;
            for (const auto &ring : r.rings) {
                double h0;
                off_surface(s, ring[0]->p, &h0);
                EXPECT_GT(h0, last); /* heights rise inwards */
                last = h0;
                for (size_t k = 0; k < ring.size(); k++) {
                    double hk;
                    EXPECT_LT(off_surface(s, ring[k]->p, &hk), 1e-12);
                    EXPECT_NEAR(hk, h0, 1e-12);
                    /* the chord's middle lies within dtol of the ellipse */
                    const Cmd *a = ring[k], *b = ring[(k + 1) % ring.size()];
                    double mid[3], hm;
                    for (int j = 0; j < 3; j++)
                        mid[j] = 0.5 * (a->p[j] + b->p[j]);
                    double sag = off_surface(s, mid, &hm) * s.r2;
                    EXPECT_LE(sag, dtol * 1.0001) << k;
                }
            }
        }
}

TEST(ConicEllPlot, CountsDoubleOnlyWhenTheAngleStepHalves)
{
    /* every ellipse of a stack has the base's ratio of semi-axes, so the
     * steps agree but for rounding; rounding once doubled the count at
     * nearly every ellipse (2^71 points at relative 1e-4 here) */
    CeShape s = { { 10, -20, 5 }, { 0, 6, 8 }, { 1, 0, 0 }, 4, 2.5, 0 };
    for (double c : { 0.0, 3.0 }) {
        s.c = c;
        int ret;
        std::vector<Cmd> cm = plot(s, 1e-4, 0, &ret);
        ASSERT_EQ(ret, 0) << c;
        Read r;
        read_stack(cm, s, &r);
        /* the base: at most twice the points its own step asks for */
        const double p1[3] = { 0, 2.5, 0 };
        double theta = ell_angle_for_tolerance(p1, 4, 2.5, 1e-4 * 2 * 2.5, M_PI);
        EXPECT_LE(r.rings[0].size(), 2 * (size_t)(2 * M_PI / theta + 1)) << c;
        EXPECT_GE(r.rings[0].size(), (size_t)(0.99 * 2 * M_PI / theta)) << c;
    }
}

TEST(ConicEllAdaptive, TwoEllipsesAndFourCurvesFromTheApex)
{
    for (const CeShape &s : { kUnitEpa, kUnitEhy }) {
        SCOPED_TRACE(s.c);
        int ret;
        /* the point spacing beyond the shape: 6-point ellipses, 3-point
         * curves; the gap beyond h / 2: two ellipses */
        std::vector<Cmd> c = adaptive(s, 100, 0.6, &ret);
        ASSERT_EQ(ret, 0);
        ASSERT_EQ(c.size(), 2u * 7 + 4 * 3);
        double f = s.c == 0 ? sqrt(0.5) : sqrt(1.25 / 3);
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < 7; k++) {
                const Cmd &x = c[7 * e + k];
                EXPECT_EQ(x.cmd, k == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
                EXPECT_NEAR(x.p[2], e * 0.5, 1e-15);
                EXPECT_NEAR(hypot(x.p[0], x.p[1]), e ? f : 1, 1e-12);
            }
        const double ends[4][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 } };
        for (int q = 0; q < 4; q++) {
            const Cmd *curve = &c[14 + 3 * q];
            EXPECT_EQ(curve[0].cmd, KN_VLIST_LINE_MOVE);
            EXPECT_NEAR(curve[0].p[2], 1, 1e-15);
            EXPECT_NEAR(hypot(curve[0].p[0], curve[0].p[1]), 0, 1e-15);
            double h;
            EXPECT_LT(off_surface(s, curve[1].p, &h), 1e-12);
            EXPECT_LE(pt::dist(curve[2].p, ends[q]), 1e-12) << q;
        }
    }
}

TEST(ConicEllAdaptive, TheTwinApproachesTheParaboloidAsCGrows)
{
    CeShape e = { { 1, 2, 3 }, { 0, 0, 2 }, { 0, 1, 0 }, 1.5, 0.5, 0 }, h = e;
    h.c = 1e9;
    int r1, r2;
    std::vector<Cmd> a = adaptive(e, 0.05, 0.3, &r1), b = adaptive(h, 0.05, 0.3, &r2);
    ASSERT_EQ(r1, 0);
    ASSERT_EQ(r2, 0);
    ASSERT_EQ(a.size(), b.size());
    /* the same ellipses; the curves' points (at heights of their own
     * spacing) on the paraboloid */
    const size_t rings = 6 * (size_t)(2 * M_PI * 1.0 / 0.05 + 1);
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].cmd, b[i].cmd);
        double height;
        if (i < rings)
            EXPECT_LT(pt::dist(a[i].p, b[i].p), 1e-7) << i;
        else
            EXPECT_LT(off_surface(e, b[i].p, &height), 1e-6) << i;
    }
}

TEST(ConicEllPlot, InvalidRecordsAndViewsAreRefused)
{
    CeShape zero_h = kUnitEhy, neg_c = kUnitEhy, bad_epa = kUnitEpa;
    zero_h.H[2] = 0;
    neg_c.c = -1;
    bad_epa.r1 = -1;
    for (const CeShape &s : { zero_h, neg_c, bad_epa }) {
        int ret;
        EXPECT_TRUE(plot(s, 0.01, 0, &ret).empty());
        EXPECT_EQ(ret, -2);
        /* the twin's view-driven plot drew NaN points here */
        EXPECT_TRUE(adaptive(s, 0.1, 0.1, &ret).empty());
        EXPECT_EQ(ret, -2);
    }
    kt::LogCapture log;
    for (const CeShape &s : { kUnitEpa, kUnitEhy }) {
        int ret;
        EXPECT_TRUE(adaptive(s, 0, 0.1, &ret).empty());
        EXPECT_EQ(ret, -1);
        EXPECT_TRUE(adaptive(s, 0.1, NAN, &ret).empty());
        EXPECT_EQ(ret, -1);
    }
}

TEST(ConicEllPlot, FineTolerancesStayWithinTheCommandCap)
{
    /* a long thin solid at a tiny tolerance: drawn within the cap or
     * refused whole, never a doubling past the counts */
    CeShape s = { { 0, 0, 0 }, { 0, 0, 100 }, { 1, 0, 0 }, 50, 0.01, 0 };
    for (double c : { 0.0, 0.5 }) {
        s.c = c;
        int ret;
        kt::LogCapture log;
        std::vector<Cmd> cm = plot(s, 1e-9, 0, &ret);
        EXPECT_TRUE(ret == 0 || ret == -1);
        EXPECT_LE(cm.size(), (size_t)(1L << 21));
        if (ret == -1)
            EXPECT_TRUE(cm.empty());
    }
}

} // namespace
