/*
 * Tests of the elliptical torus wireframes: counts from the tolerance,
 * every drawn point on the revolved ellipse (its equation in the
 * half-plane of the point) and on the surface the ray slots trace (a C
 * tilted against N included), the view's outline with C along the axis,
 * and the refusals of invalid and self-overlapping records.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/eto_plot.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

/* r 10, r_d 2, |C| 3 tilted 30 degrees off the axis and against it, about
 * a non-unit axis through (1, 2, 3). */
struct rt_eto_internal eto_record()
{
    struct rt_eto_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VSET(e.v, 1, 2, 3);
    KN_VSET(e.n, 0, 0, 2);
    KN_VSET(e.c, 3 * 0.5, 0, -3 * sqrt(0.75));
    e.r = 10;
    e.rd = 2;
    return e;
}

struct EtoForm : pt::Form<struct rt_eto_internal> {
    explicit EtoForm(const struct rt_eto_internal &e)
        : pt::Form<struct rt_eto_internal>(ID_ETO, RT_ETO_INTERNAL_MAGIC)
    {
        *rec = e;
    }
};

/* The ellipse's equation minus 1 at p, in p's half-plane: axial z and
 * radial rho - r, against the major direction (t, m) / |C| and the minor
 * (-m, t) / |C| with m = C . N / |N| signed and t the radial part of C. */
double eto_level(const struct rt_eto_internal *e, const double *p)
{
    double nl = KN_MAGNITUDE(e->n), nu[3] = { e->n[0] / nl, e->n[1] / nl, e->n[2] / nl };
    double d[3] = { p[0] - e->v[0], p[1] - e->v[1], p[2] - e->v[2] };
    double z = KN_VDOT(d, nu);
    double rho = sqrt(fmax(0.0, KN_VDOT(d, d) - z * z)) - e->r;
    double rc = KN_MAGNITUDE(e->c), m = KN_VDOT(e->c, nu), t = sqrt(fmax(0.0, rc * rc - m * m));
    double along = (rho * t + z * m) / rc, across = (-rho * m + z * t) / rc;
    return along * along / (rc * rc) + across * across / (e->rd * e->rd) - 1.0;
}

} // namespace

TEST(EtoPlot, CrossSectionsAndCirclesFromTheTolerance)
{
    const struct {
        double abs, norm;
        size_t commands; /* 0: from the counts below */
    } cases[] = { { 0, 0, 212 }, { 0.01, 0, 0 }, { 1e9, 0.1, 0 } };
    for (const auto &k : cases) {
        struct rt_eto_internal e = eto_record();
        EtoForm f(e);
        pt::List l;
        struct kg_tess_tol t = pt::ttol(k.abs, 0, k.norm);
        ASSERT_EQ(rt_eto_plot(&l.head, &f.in, &t, nullptr, nullptr), 0);
        auto c = l.cmds();
        /* the cross sections come first, each a move and np draws */
        size_t np = 1;
        while (c[np].cmd == KN_VLIST_LINE_DRAW)
            np++;
        np--;
        EXPECT_EQ(np % 4, 0u);
        int ne = rt_circle_seg_count(k.abs > 0 ? k.abs : 0.4, 10);
        ASSERT_EQ(c.size(), ne * (np + 1) + np * (ne + 1)) << k.abs;
        if (k.commands) {
            EXPECT_EQ(c.size(), k.commands);
            EXPECT_EQ(np, 8u);
            EXPECT_EQ(ne, 12);
        }
        EXPECT_EQ((size_t)pt::count_moves(c), ne + np);
        pt::expect_closed_runs(c, 1e-12);
        for (size_t i = 0; i < c.size(); i++)
            ASSERT_NEAR(eto_level(&e, c[i].p), 0.0, 1e-12) << i;
        PrimSolid s(ID_ETO, &e, sizeof(e));
        ASSERT_EQ(s.prep(), 0);
        EXPECT_LT(pt::traced_gap(s, c, 7, 40), 1e-7);
    }
}

TEST(EtoPlot, SelfOverlappingAndInvalidRecordsAreRefused)
{
    pt::List l;
    kt::LogCapture log;
    struct kg_tess_tol t = pt::ttol(0, 0, 0);
    struct rt_eto_internal e = eto_record();
    /* along the axis (either way), r 1.5 < r_d 2 */
    for (double sign : { 1.0, -1.0 }) {
        KN_VSET(e.c, 0, 0, 3 * sign);
        e.r = 1.5;
        EtoForm f(e);
        EXPECT_EQ(rt_eto_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
    }
    EXPECT_NE(log.text.find("eto_plot: revolved ellipse overlaps itself\n"), std::string::npos);
    /* 45 degrees: each semi-axis alone stays within 2.3, the ellipse
     * reaches sqrt(4.5 + 2) = 2.55 */
    KN_VSET(e.c, 3 / M_SQRT2, 0, 3 / M_SQRT2);
    e.r = 2.3;
    {
        EtoForm f(e);
        EXPECT_EQ(rt_eto_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
    }
    e = eto_record();
    e.rd = 4; /* longer than |C| */
    {
        EtoForm f(e);
        EXPECT_EQ(rt_eto_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
        struct view_info v = pt::view(&l.head, 1, 1);
        EXPECT_EQ(rt_eto_adaptive_plot(&l.head, &f.in, &v), -1);
    }
    e = eto_record();
    e.v[1] = NAN;
    {
        EtoForm f(e);
        EXPECT_EQ(rt_eto_plot(&l.head, &f.in, &t, nullptr, nullptr), -1);
        struct view_info v = pt::view(&l.head, 1, 1);
        EXPECT_EQ(rt_eto_adaptive_plot(&l.head, &f.in, &v), -1);
    }
    e = eto_record();
    {
        EtoForm f(e);
        for (double s : { 0.0, (double)NAN, -1.0, 1e-12 }) {
            struct view_info v = pt::view(&l.head, s, 1);
            EXPECT_EQ(rt_eto_adaptive_plot(&l.head, &f.in, &v), -1) << s;
        }
    }
    EXPECT_TRUE(l.cmds().empty());
    EXPECT_NE(log.text.find("invalid elliptical torus"), std::string::npos);
}

TEST(EtoPlot, ViewOutlineLiesOnTheTracedSurface)
{
    struct rt_eto_internal tilted = eto_record(), along = eto_record();
    KN_VSET(along.c, 0, 0, 3); /* C along the axis: C x N is zero */
    for (const struct rt_eto_internal *e : { &tilted, &along }) {
        for (double s : { 1e6, 0.5 }) {
            EtoForm f(*e);
            pt::List l;
            struct view_info v = pt::view(&l.head, s, 1e9);
            ASSERT_EQ(rt_eto_adaptive_plot(&l.head, &f.in, &v), 0);
            auto c = l.cmds();
            if (s > 1e5) /* four circles and three sections of 6 points */
                EXPECT_EQ(c.size(), 7u * 7u);
            else
                EXPECT_GT(pt::count_moves(c), 7);
            pt::expect_closed_runs(c, 1e-9);
            for (size_t i = 0; i < c.size(); i++)
                ASSERT_NEAR(eto_level(e, c[i].p), 0.0, 1e-12) << i;
            /* no curve collapses to a point */
            for (size_t i = 1; i < c.size(); i++)
                if (c[i].cmd == KN_VLIST_LINE_DRAW)
                    ASSERT_GT(pt::dist(c[i].p, c[i - 1].p), 0.1) << i;
            PrimSolid sol(ID_ETO, e, sizeof(*e));
            ASSERT_EQ(sol.prep(), 0);
            EXPECT_LT(pt::traced_gap(sol, c, 5, 40), 1e-7);
        }
    }
}
