/*
 * Tests of the superellipsoid wireframe: the ellipsoid's drawing at
 * n = e = 1, and for other exponents every point on the principal
 * sections of the traced surface (its implicit equation, and rays of the
 * ray slots through the points), with refusals of unusable records.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/ell.h"
#include "virer/primitives/ell_plot.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/superell_plot.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

struct rt_superell_internal superell_record(double n, double e)
{
    struct rt_superell_internal s;
    memset(&s, 0, sizeof(s));
    s.magic = RT_SUPERELL_INTERNAL_MAGIC;
    const double h = sqrt(0.5);
    KN_VSET(s.v, 1, -2, 5);
    KN_VSET(s.a, 3 * h, 3 * h, 0);
    KN_VSET(s.b, -2 * h, 2 * h, 0);
    KN_VSET(s.c, 0, 0, 1.5);
    s.n = n;
    s.e = e;
    return s;
}

struct SuperellForm : pt::Form<struct rt_superell_internal> {
    explicit SuperellForm(const struct rt_superell_internal &s)
        : pt::Form<struct rt_superell_internal>(ID_SUPERELL, RT_SUPERELL_INTERNAL_MAGIC)
    {
        *rec = s;
    }
};

/* The principal section's equation minus 1 at p (section 0 in the plane
 * of A and B with exponent e, 1 and 2 in the planes of B, C and A, C with
 * n), and the distance of p from that plane relative to the axis off it. */
void superell_section(const struct rt_superell_internal *s, int section, const double *p,
                      double *level, double *off)
{
    double d[3] = { p[0] - s->v[0], p[1] - s->v[1], p[2] - s->v[2] };
    double x = fabs(KN_VDOT(d, s->a) / KN_MAGSQ(s->a)), y = fabs(KN_VDOT(d, s->b) / KN_MAGSQ(s->b));
    double z = fabs(KN_VDOT(d, s->c) / KN_MAGSQ(s->c));
    if (section == 0) {
        *level = pow(x, 2 / s->e) + pow(y, 2 / s->e) - 1;
        *off = z;
    } else if (section == 1) {
        *level = pow(y, 2 / s->n) + pow(z, 2 / s->n) - 1;
        *off = x;
    } else {
        *level = pow(x, 2 / s->n) + pow(z, 2 / s->n) - 1;
        *off = y;
    }
}

} // namespace

TEST(SuperellPlot, UnitExponentsDrawTheEllipsoid)
{
    struct rt_superell_internal s = superell_record(1, 1);
    SuperellForm f(s);
    pt::Form<struct rt_ell_internal> e(ID_ELL, RT_ELL_INTERNAL_MAGIC);
    KN_VMOVE(e.rec->v, s.v);
    KN_VMOVE(e.rec->a, s.a);
    KN_VMOVE(e.rec->b, s.b);
    KN_VMOVE(e.rec->c, s.c);
    pt::List ls, le;
    ASSERT_EQ(OBJ[ID_SUPERELL].ft_plot(&ls.head, &f.in, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(rt_ell_plot(&le.head, &e.in, nullptr, nullptr, nullptr), 0);
    auto cs = ls.cmds(), ce = le.cmds();
    ASSERT_EQ(cs.size(), 51u);
    ASSERT_EQ(ce.size(), 51u);
    for (size_t i = 0; i < 51; i++) {
        EXPECT_EQ(cs[i].cmd, ce[i].cmd);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(cs[i].p[k], ce[i].p[k]) << i;
    }
}

TEST(SuperellPlot, SectionsFollowTheExponents)
{
    const double ex[][2] = { { 0.5, 0.5 }, { 1.5, 0.8 }, { 2, 2 }, { 3, 0.3 }, { 0.25, 2.5 } };
    for (const auto &x : ex) {
        struct rt_superell_internal s = superell_record(x[0], x[1]);
        SuperellForm f(s);
        pt::List l;
        ASSERT_EQ(rt_superell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), 51u);
        pt::expect_closed_runs(c, 0);
        /* the rounded coefficients keep c^2 + s^2 within 5.4e-7 of 1 */
        for (size_t i = 0; i < c.size(); i++) {
            double level, off;
            superell_section(&s, (int)(i / 17), c[i].p, &level, &off);
            EXPECT_NEAR(level, 0.0, 6e-7) << x[0] << " " << x[1] << " " << i;
            EXPECT_NEAR(off, 0.0, 1e-12) << i;
        }
        if (x[0] >= 2 || x[1] >= 2)
            continue;         /* creases: rays through them are not the test here */
        kt::LogCapture quiet; /* the shot's notes on its roots */
        PrimSolid sol(ID_SUPERELL, &s, sizeof(s));
        ASSERT_EQ(sol.prep(), 0);
        EXPECT_LT(pt::traced_gap(sol, c, 1, 20), 1e-5) << x[0] << " " << x[1];
    }
}

TEST(SuperellPlot, UnusableRecordsAreRefused)
{
    pt::List l;
    kt::LogCapture log;
    const double bad[][2] = { { 0, 1 }, { 1, -1 }, { NAN, 1 }, { 1, INFINITY } };
    for (const auto &b : bad) {
        SuperellForm f(superell_record(b[0], b[1]));
        EXPECT_EQ(rt_superell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1) << b[0];
    }
    struct rt_superell_internal s = superell_record(1, 1);
    s.c[1] = NAN;
    SuperellForm f(s);
    EXPECT_EQ(rt_superell_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(l.cmds().empty());
    EXPECT_NE(log.text.find("must be positive"), std::string::npos);
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
}
