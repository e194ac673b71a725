/*
 * Tests of the particle wireframe: a sphere particle and one whose end
 * encloses the other as three circles of the traced ball, the 44-command
 * layout of cylinders and cones with every point on an end sphere, the
 * hemisphere table against its closed form, and refusals.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "virer/primitives/part.h"
#include "virer/primitives/part_plot.h"
#include "kt_fatal.h"
#include "plot_test_util.h"

namespace {

struct rt_part_internal part_record(const double h[3], double vrad, double hrad, int type)
{
    struct rt_part_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_PART_INTERNAL_MAGIC;
    KN_VSET(p.part_V, 1, -2, 3);
    KN_VMOVE(p.part_H, h);
    p.part_vrad = vrad;
    p.part_hrad = hrad;
    p.part_type = type;
    return p;
}

struct PartForm : pt::Form<struct rt_part_internal> {
    explicit PartForm(const struct rt_part_internal &p)
        : pt::Form<struct rt_part_internal>(ID_PARTICLE, RT_PART_INTERNAL_MAGIC)
    {
        *rec = p;
    }
};

} // namespace

TEST(PartPlot, HemisphereTable)
{
    struct part_hemi h;
    const point_t c = { 1, 2, 3 };
    const vect_t A = { 2, 0, 0 }, B = { 0, 2, 0 }, C = { 0, 0, 2 };
    rt_part_hemisphere(&h, c, A, B, C);
    /* equator at 45-degree steps, latitude 45 above 0, 2, 4, 6, the pole */
    for (int i = 0; i < 8; i++) {
        double t = i * M_PI / 4;
        EXPECT_NEAR(h.pt[i][0], 1 + 2 * cos(t), 1e-15) << i;
        EXPECT_NEAR(h.pt[i][1], 2 + 2 * sin(t), 1e-15) << i;
        EXPECT_EQ(h.pt[i][2], 3.0);
    }
    for (int i = 0; i < 4; i++) {
        double t = i * M_PI / 2;
        EXPECT_NEAR(h.pt[8 + i][0], 1 + M_SQRT2 * cos(t), 1e-15) << i;
        EXPECT_NEAR(h.pt[8 + i][1], 2 + M_SQRT2 * sin(t), 1e-15) << i;
        EXPECT_NEAR(h.pt[8 + i][2], 3 + M_SQRT2, 1e-15) << i;
    }
    EXPECT_EQ(h.pt[12][2], 5.0);
}

TEST(PartPlot, BallsAreThreeCircles)
{
    const double zero[3] = { 0, 0, 0 }, up[3] = { 0, 0, 2 };
    const struct {
        struct rt_part_internal p;
        double c[3], r;
    } cases[] = {
        { part_record(zero, 4, 4, PART_TYPE_SPHERE), { 1, -2, 3 }, 4 },
        { part_record(up, 5, 1, PART_TYPE_CONE), { 1, -2, 3 }, 5 }, /* V end encloses */
        { part_record(up, 1, 3.5, PART_TYPE_CONE), { 1, -2, 5 }, 3.5 },
    };
    for (const auto &k : cases) {
        PartForm f(k.p);
        pt::List l;
        ASSERT_EQ(rt_part_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), 51u);
        pt::expect_closed_runs(c, 0);
        for (size_t i = 0; i < c.size(); i++)
            EXPECT_NEAR(pt::dist(c[i].p, k.c) / k.r, 1.0, 3e-7) << i;
        /* circles about the model's z, x and y axes */
        for (int i = 0; i < 17; i++) {
            EXPECT_EQ(c[i].p[2], k.c[2]);
            EXPECT_EQ(c[17 + i].p[0], k.c[0]);
            EXPECT_EQ(c[34 + i].p[1], k.c[1]);
        }
    }
}

TEST(PartPlot, CylindersAndConesAreTwoHemispheresAndFourLines)
{
    const double h[3] = { 3, 4, 12 }; /* |H| = 13 */
    const struct {
        double vrad, hrad;
        int type;
    } cases[] = { { 2, 2, PART_TYPE_CYLINDER },
                  { 3, 1, PART_TYPE_CONE },
                  { 1, 4, PART_TYPE_CONE } };
    for (const auto &k : cases) {
        struct rt_part_internal p = part_record(h, k.vrad, k.hrad, k.type);
        PartForm f(p);
        pt::List l;
        ASSERT_EQ(rt_part_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
        auto c = l.cmds();
        ASSERT_EQ(c.size(), 44u);
        const int moves[] = { 0, 13, 18, 31, 36, 38, 40, 42 };
        int m = 0;
        for (size_t i = 0; i < c.size(); i++) {
            bool is_move = m < 8 && moves[m] == (int)i;
            EXPECT_EQ(c[i].cmd, is_move ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW) << i;
            m += is_move;
        }
        double top[3] = { p.part_V[0] + h[0], p.part_V[1] + h[1], p.part_V[2] + h[2] };
        for (size_t i = 0; i < c.size(); i++) {
            double dv = pt::dist(c[i].p, p.part_V) - k.vrad, dh = pt::dist(c[i].p, top) - k.hrad;
            EXPECT_NEAR(fmin(fabs(dv), fabs(dh)), 0.0, 1e-12) << i;
        }
        /* V end: the equator closes on P0 and the meridian passes the pole
         * V - r_v H / |H|; the body joins the equators' P0, P2, P4, P6 */
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(c[8].p[j], c[0].p[j]);
            EXPECT_NEAR(c[10].p[j], p.part_V[j] - k.vrad * h[j] / 13, 1e-12);
            EXPECT_NEAR(c[28].p[j], top[j] + k.hrad * h[j] / 13, 1e-12);
            EXPECT_EQ(c[36].p[j], c[0].p[j]);
            EXPECT_EQ(c[37].p[j], c[18].p[j]);
        }
        for (int e = 0; e < 2; e++) /* equators across H */
            for (int i = 0; i < 9; i++) {
                const double *q = c[18 * e + i].p, *o = e ? top : p.part_V;
                double d[3] = { q[0] - o[0], q[1] - o[1], q[2] - o[2] };
                EXPECT_NEAR(KN_VDOT(d, h), 0.0, 1e-12);
            }
        if (k.type == PART_TYPE_CYLINDER) {
            /* the meridians' points off the equators on the traced hull (a
             * ray through the seam of cap and body is not the test here) */
            std::vector<pt::Cmd> caps;
            for (const pt::Cmd &x : c) {
                double dv[3] = { x.p[0] - p.part_V[0], x.p[1] - p.part_V[1], x.p[2] - p.part_V[2] };
                double s = KN_VDOT(dv, h) / 169;
                if (s < -1e-9 || s > 1 + 1e-9)
                    caps.push_back(x);
            }
            ASSERT_EQ(caps.size(), 12u); /* 8, 12, 10, 9, 12, 11 of each end */
            PrimSolid sol(ID_PARTICLE, &p, sizeof(p));
            ASSERT_EQ(sol.prep(), 0);
            EXPECT_LT(pt::traced_gap(sol, caps, 1, 50), 1e-9);
        }
    }
}

TEST(PartPlot, NonFiniteRecordsAreRefused)
{
    const double h[3] = { 0, 0, 5 };
    pt::List l;
    kt::LogCapture log;
    struct rt_part_internal p = part_record(h, 1, 2, PART_TYPE_CONE);
    p.part_H[1] = NAN;
    {
        PartForm f(p);
        EXPECT_EQ(rt_part_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
    }
    p = part_record(h, INFINITY, 2, PART_TYPE_CONE);
    {
        PartForm f(p);
        EXPECT_EQ(OBJ[ID_PARTICLE].ft_plot(&l.head, &f.in, nullptr, nullptr, nullptr), -1);
    }
    EXPECT_TRUE(l.cmds().empty());
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
}
