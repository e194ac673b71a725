/*
 * Tests of the ellipsoid and sphere wireframes: every point on the
 * ellipsoid (the 16-point ellipses to their rounded coefficients), the
 * command layout of both rows, the rings' positions along the stacking
 * axis, and the refusals that leave the list untouched.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/ell_plot.h"
#include "virer/rtg.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

/* An ellipsoid with perpendicular, tilted semi-axes of lengths 3, 2, 1. */
struct EllForm : pt::Form<struct rt_ell_internal> {
    explicit EllForm(int id = ID_ELL, double la = 3, double lb = 2, double lc = 1)
        : pt::Form<struct rt_ell_internal>(id, RT_ELL_INTERNAL_MAGIC)
    {
        const double s = sqrt(0.5);
        KN_VSET(rec->v, 1, -2, 5);
        KN_VSET(rec->a, la * s, la * s, 0);
        KN_VSET(rec->b, -lb * s, lb * s, 0);
        KN_VSET(rec->c, 0, 0, lc);
    }
};

/* sum of squared coordinates of p in the ellipsoid's own frame */
double ell_level(const struct rt_ell_internal *e, const double *p)
{
    double d[3] = { p[0] - e->v[0], p[1] - e->v[1], p[2] - e->v[2] };
    double x = KN_VDOT(d, e->a) / KN_MAGSQ(e->a), y = KN_VDOT(d, e->b) / KN_MAGSQ(e->b);
    double z = KN_VDOT(d, e->c) / KN_MAGSQ(e->c);
    return x * x + y * y + z * z;
}

} // namespace

TEST(EllPlot, ThreeSixteenPointEllipsesOnTheSurface)
{
    EllForm f;
    pt::List l;
    ASSERT_EQ(rt_ell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
    auto c = l.cmds();
    ASSERT_EQ(c.size(), 51u);
    for (size_t i = 0; i < c.size(); i++) {
        EXPECT_EQ(c[i].cmd, i % 17 == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW) << i;
        EXPECT_NEAR(ell_level(f.rec, c[i].p), 1.0, 6e-7) << i;
    }
    pt::expect_closed_runs(c, 0);
    /* the ellipses lie in the planes (A, B), (B, C), (A, C), in that order */
    const double *normals[3] = { f.rec->c, f.rec->a, f.rec->b };
    for (int e = 0; e < 3; e++)
        for (int i = 0; i < 17; i++) {
            const double *p = c[17 * e + i].p;
            double d[3] = { p[0] - f.rec->v[0], p[1] - f.rec->v[1], p[2] - f.rec->v[2] };
            EXPECT_NEAR(KN_VDOT(d, normals[e]), 0.0, 1e-12) << e << " " << i;
        }
    /* the first draw of ellipse (V, A, B) is V + A */
    for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(c[1].p[k], f.rec->v[k] + f.rec->a[k]);
}

TEST(EllPlot, SphereRowDrawsTheSameAndFillsANewChunk)
{
    EllForm e(ID_ELL, 2, 2, 2), s(ID_SPH, 2, 2, 2);
    pt::List le, ls;
    ASSERT_EQ(OBJ[ID_ELL].ft_plot(&le.head, &e.in, nullptr, nullptr, nullptr), 0);
    /* a list whose last chunk has one free slot */
    const point_t o = { 0, 0, 0 };
    for (int i = 0; i < KN_VLIST_CHUNK - 1; i++)
        kn_vlist_append(&ls.head, rt_vlfree(), o, KN_VLIST_POINT_DRAW);
    ASSERT_EQ(OBJ[ID_SPH].ft_plot(&ls.head, &s.in, nullptr, nullptr, nullptr), 0);
    auto ce = le.cmds(), cs = ls.cmds();
    ASSERT_EQ(cs.size(), 51u + KN_VLIST_CHUNK - 1);
    for (size_t i = 0; i < ce.size(); i++) {
        EXPECT_EQ(cs[KN_VLIST_CHUNK - 1 + i].cmd, ce[i].cmd);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(cs[KN_VLIST_CHUNK - 1 + i].p[k], ce[i].p[k]);
    }
    int chunks = 0;
    for (struct ku_list *p = ls.head.forw; p != &ls.head; p = p->forw)
        chunks++;
    EXPECT_EQ(chunks, 3); /* 34 + 51 commands */
}

TEST(EllPlot, RingsStackAlongTheFirstAxis)
{
    /* extents 6, 4, 2 (axis-aligned): the mean 4 over the spacing gives the
     * ring count, the mean semi-axis 2 times 2 pi over it the points */
    const struct {
        double spacing;
        int rings, points;
    } cases[] = { { 2.5, 1, 5 }, { 2.0, 2, 6 }, { 0.5, 8, 25 } };
    for (const auto &k : cases) {
        EllForm f;
        KN_VSET(f.rec->a, 3, 0, 0);
        KN_VSET(f.rec->b, 0, 2, 0);
        KN_VSET(f.rec->c, 0, 0, 1);
        pt::List l;
        struct view_info v = pt::view(&l.head, k.spacing, 1e9);
        ASSERT_EQ(rt_ell_adaptive_plot(&l.head, &f.in, &v), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), (size_t)(k.rings + 2) * (k.points + 1)) << k.spacing;
        pt::expect_closed_runs(c, 1e-12);
        for (size_t i = 0; i < c.size(); i++)
            EXPECT_NEAR(ell_level(f.rec, c[i].p), 1.0, 1e-12) << i;
        /* ring r lies at x = -3 + 2 * 3 r / (rings + 1) */
        for (int r = 0; r < k.rings; r++)
            for (int j = 0; j <= k.points; j++)
                EXPECT_NEAR(c[r * (k.points + 1) + j].p[0] - 1, -3 + 6.0 * (r + 1) / (k.rings + 1),
                            1e-12);
        /* the last two curves pass through V's planes across B and C */
        size_t tail = (size_t)k.rings * (k.points + 1);
        for (size_t i = tail; i < tail + k.points + 1; i++)
            EXPECT_NEAR(c[i].p[1], -2, 1e-12);
        for (size_t i = tail + k.points + 1; i < c.size(); i++)
            EXPECT_NEAR(c[i].p[2], 5, 1e-12);
    }
}

TEST(EllPlot, TinyEllipsoidIsOnePointAtItsCentre)
{
    EllForm f;
    pt::List l;
    /* mean radius 2: 2 * 2 pi / 3.2 = 3.9, three points at most */
    struct view_info v = pt::view(nullptr, 3.2, 1);
    v.vhead = &l.head;
    ASSERT_EQ(rt_ell_adaptive_plot(nullptr, &f.in, &v), 0); /* the view's list */
    auto c = l.cmds();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cmd, KN_VLIST_POINT_DRAW);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(c[0].p[k], f.rec->v[k]);
}

TEST(EllPlot, RefusalsAppendNothing)
{
    pt::List l;
    kt::LogCapture log;
    {
        EllForm f;
        f.rec->b[1] = NAN;
        EXPECT_EQ(rt_ell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
        struct view_info v = pt::view(&l.head, 0.1, 1);
        EXPECT_EQ(rt_ell_adaptive_plot(&l.head, &f.in, &v), -1);
        f.rec->b[1] = INFINITY;
        EXPECT_EQ(rt_ell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
    }
    EllForm f;
    for (double s : { 0.0, -1.0, (double)NAN, (double)INFINITY, 1e-6 }) {
        struct view_info v = pt::view(&l.head, s, 1);
        EXPECT_EQ(rt_ell_adaptive_plot(&l.head, &f.in, &v), -1) << s;
    }
    EXPECT_TRUE(l.cmds().empty());
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
    EXPECT_NE(log.text.find("exceeds the limit"), std::string::npos);
}
