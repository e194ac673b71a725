/* Curved edges and NURBS faces drawn into vector lists, checked against
 * closed forms of bilinear surfaces. */
#include <cmath>

#include "kt_fatal.h"
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "plot_support.h"
#include "voziva/nmg_plot.h"

class PlotNurb : public NmgShellModel {
  protected:
    pt::Lists ls;
    struct faceuse *fu = nullptr;
    struct edgeuse *eu = nullptr;

    /* A one-edge loop face on the bilinear surface through P00 (0,1,2),
     * P01 (3,4,5), P10 (6,7,8), P11 (9,10,11) (or those points times the
     * weight 2 when rational), its edgeuse parameters (0,0) and (1,1). */
    void face(bool rational)
    {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        fu = nmg_mf(lu);
        eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
        at(eu->vu_p->v_p, 20, 0, 0);
        int nc = rational ? 4 : 3;
        nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2,
                         (nc << 5) | (2 << 1) | (rational ? 1 : 0), nullptr);
        struct face_g_snurb *g = fu->f_p->g.snurb_p;
        for (int i = 0; i < 4; i++)
            g->u.knots[i] = g->v.knots[i] = i < 2 ? 0.0 : 1.0;
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < nc; k++)
                g->ctl_points[p * nc + k] = k == 3 ? 2.0 : (3 * p + k) * (rational ? 2.0 : 1.0);
        double a[3] = { 0, 0, 0 }, b[3] = { 1, 1, 0 };
        nmg_vertexuse_a_cnurb(eu->vu_p, a);
        nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, b);
    }
    /* The parameter curve of the edge: order, points of nc coordinates. */
    void curve(int order, int nc, int rational, const std::vector<double> &pts)
    {
        int n = (int)pts.size() / nc;
        int nk = n + order;
        nmg_edge_g_cnurb(eu, order, nk, nullptr, n, (nc << 5) | (3 << 1) | rational, nullptr);
        struct edge_g_cnurb *c = eu->g.cnurb_p;
        for (size_t i = 0; i < pts.size(); i++)
            c->ctl_points[i] = pts[i];
    }
};

/* Along u = v = t the surface is (9t, 1 + 9t, 2 + 9t) (its twist is 0). */
TEST_F(PlotNurb, ParameterCurvesMappedOntoTheSurface)
{
    struct Case {
        bool rational_srf;
        int order, nc, rational;
        std::vector<double> pts;
    } cases[] = {
        { false, 2, 2, 0, { 0, 0, 1, 1 } },
        { true, 2, 2, 0, { 0, 0, 1, 1 } },
        { false, 2, 3, 1, { 0, 0, 2, 2, 2, 2 } }, /* homogeneous (u, v, w) */
        /* straight: from the vertexuse parameters (points ignored) */
        { false, 0, 2, 0, { 5, 5, 5, 5 } },
    };
    for (const Case &c : cases) {
        face(c.rational_srf);
        /* an order-0 curve is made as order 2 and turned, as the kill code
         * only frees the arrays of curves of order above 0 */
        curve(c.order > 0 ? c.order : 2, c.nc, c.rational, c.pts);
        eu->g.cnurb_p->order = c.order;
        pt::Lists out;
        long before = nmg_live_blocks();
        nmg_cnurb_to_vlist(&out.head, eu, 10, 4, &out.free_hd);
        EXPECT_EQ(nmg_live_blocks(), before) << "drawing frees what it made";
        std::vector<pt::Cmd> got = out.cmds();
        ASSERT_EQ(got.size(), 10u) << c.order << " " << c.nc;
        for (int i = 1; i <= 10; i++) {
            double t = i / 11.0;
            EXPECT_EQ(got[i - 1].cmd, 4);
            EXPECT_NEAR(got[i - 1].x, 9 * t, 1e-12) << i;
            EXPECT_NEAR(got[i - 1].y, 1 + 9 * t, 1e-12) << i;
            EXPECT_NEAR(got[i - 1].z, 2 + 9 * t, 1e-12) << i;
        }
        eu->g.cnurb_p->order = c.order > 0 ? c.order : 2;
        nmg_kfu(fu);
    }
}

/* The evaluators write as many values as a point holds: a curve or
 * surface whose points the drawing cannot read is skipped, not read past. */
TEST_F(PlotNurb, UnreadablePointLayoutsAreSkipped)
{
    struct Case {
        int nc, rational, srf_nc;
        const char *log;
    } cases[] = {
        { 4, 1, 3, "nmg_cnurb_to_vlist() coords=4\n" },
        { 4, 0, 3, "nmg_cnurb_to_vlist() coords=4\n" },
        { 2, 1, 3, "nmg_cnurb_to_vlist() coords=2\n" },
        { 2, 0, 2, "nmg_cnurb_to_vlist() surface coords=2\n" },
    };
    for (const Case &c : cases) {
        face(false);
        std::vector<double> pts(2 * c.nc, 0.5);
        curve(2, c.nc, c.rational, pts);
        fu->f_p->g.snurb_p->pt_type = (c.srf_nc << 5) | (2 << 1);
        kt::LogCapture log;
        nmg_cnurb_to_vlist(&ls.head, eu, 10, 1, &ls.free_hd);
        EXPECT_TRUE(ls.cmds().empty()) << c.log;
        EXPECT_EQ(log.text, c.log);
        fu->f_p->g.snurb_p->pt_type = (3 << 5) | (2 << 1);
        nmg_kfu(fu);
    }
}

TEST_F(PlotNurb, PlanarFaceCurveAddsItsInnerControlPoints)
{
    face(false);
    curve(3, 3, 0, { 0, 0, 0, 1, 2, 3, 4, 5, 6, 9, 9, 9 });
    /* the same edge seen on a planar face: its curve is in model space */
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *flat = nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, &tol);
    struct face *f = fu->f_p;
    uint32_t *keep = f->g.magic_p;
    f->g.plane_p = flat->f_p->g.plane_p;
    nmg_cnurb_to_vlist(&ls.head, eu, 10, 1, &ls.free_hd);
    EXPECT_EQ(ls.cmds(), (std::vector<pt::Cmd>{ { 1, 1, 2, 3 }, { 1, 4, 5, 6 } }));
    /* two control points, or a straight edge: nothing */
    eu->g.cnurb_p->c_size = 2;
    nmg_cnurb_to_vlist(&ls.head, eu, 10, 1, &ls.free_hd);
    eu->g.cnurb_p->c_size = 4;
    int order = eu->g.cnurb_p->order;
    eu->g.cnurb_p->order = 0;
    nmg_cnurb_to_vlist(&ls.head, eu, 10, 1, &ls.free_hd);
    eu->g.cnurb_p->order = order;
    EXPECT_EQ(ls.cmds().size(), 2u);
    f->g.magic_p = keep;
}

/* A bilinear net refined by 10 knots per direction is the 12 x 12 grid of
 * its surface's points at the knots; rows then columns. */
TEST_F(PlotNurb, RefinedNetOfABilinearSurface)
{
    for (bool rational : { false, true }) {
        face(rational);
        pt::Lists out;
        nmg_snurb_to_vlist(&out.head, fu->f_p->g.snurb_p, 10, &out.free_hd);
        std::vector<pt::Cmd> got = out.cmds();
        ASSERT_EQ(got.size(), 2u * 12 * 12);
        /* S(a, b) = P00 + a (P10 - P00) + b (P01 - P00) for rows a, columns b */
        auto expect = [&](const pt::Cmd &c, int a, int b, const char *what) {
            double x = 6.0 * a / 11 + 3.0 * b / 11;
            EXPECT_NEAR(c.x, x, 1e-12) << what << a << "," << b;
            EXPECT_NEAR(c.y, 1 + x, 1e-12) << what;
            EXPECT_NEAR(c.z, 2 + x, 1e-12) << what;
        };
        for (int a = 0; a < 12; a++)
            for (int b = 0; b < 12; b++) {
                const pt::Cmd &row = got[a * 12 + b];
                EXPECT_EQ(row.cmd, b == 0 ? 0 : 1);
                expect(row, a, b, "row ");
                const pt::Cmd &col = got[144 + b * 12 + a];
                EXPECT_EQ(col.cmd, a == 0 ? 0 : 1);
                expect(col, a, b, "column ");
            }
        /* the face's own net is not changed */
        EXPECT_EQ(fu->f_p->g.snurb_p->s_size[0], 2);
        EXPECT_EQ(fu->f_p->g.snurb_p->ctl_points[rational ? 3 : 2], 2.0);
        nmg_kfu(fu);
    }
}
