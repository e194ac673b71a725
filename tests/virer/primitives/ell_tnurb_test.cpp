/*
 * ell_tnurb_test.cpp: the ellipsoid's exact NURBS face, evaluated by the
 * tests' own de Boor evaluation: one face on a 9 x 5 rational surface of
 * point type 133 with the stated knots, every surface point on the
 * ellipsoid, u = 0 and 1 at the poles V - C and V + C, u = 0.5 the A-B
 * ellipse, the loop of four parameter-space lines round the unit square
 * between two vertices (the seam's two uses on one edge); a left-handed record left as stored; refusals.
 */
#include <math.h>
#include <string.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/ell_tess.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using tess_fixture::ell;
using tess_fixture::ell_coords;
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

const double kV[3] = { 1, 2, -3 };
const double kA[3] = { 4, 2, -4 }, kB[3] = { 1, 2, 2 }, kC[3] = { 1.2, -1.2, 0.6 };

/* The one face of the region. */
const struct faceuse *only_face(const TessRun &run, int *nfaces)
{
    const struct shell *s = (const struct shell *)run.r->s_hd.forw;
    const struct faceuse *same = nullptr;
    *nfaces = 0;
    for (const struct ku_list *l = s->fu_hd.forw; l != &s->fu_hd; l = l->forw) {
        const struct faceuse *fu = (const struct faceuse *)l;
        ++*nfaces;
        if (fu->orientation == OT_SAME)
            same = fu;
    }
    return same;
}

void expect_face(const struct rt_ell_internal &e, const double c_eff[3])
{
    TessRun run(ID_ELL, &e, sizeof(e), kTol, true);
    ASSERT_EQ(run.ret, 0);
    int nfaces = 0;
    const struct faceuse *fu = only_face(run, &nfaces);
    ASSERT_NE(fu, nullptr);
    EXPECT_EQ(nfaces, 2); /* one face: its two uses */
    const struct face_g_snurb *g = fu->f_p->g.snurb_p;
    ASSERT_EQ(*fu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
    EXPECT_EQ(g->s_size[0], 9);
    EXPECT_EQ(g->s_size[1], 5);
    EXPECT_EQ(g->pt_type, 133);
    EXPECT_EQ(g->order[0], 3);
    EXPECT_EQ(g->order[1], 3);
    const double uk[8] = { 0, 0, 0, 0.5, 0.5, 1, 1, 1 };
    const double vk[12] = { 0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1 };
    ASSERT_EQ(g->u.k_size, 8);
    ASSERT_EQ(g->v.k_size, 12);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(g->u.knots[k], uk[k]);
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(g->v.knots[k], vk[k]);
    /* every surface point lies on the ellipsoid */
    double worst = 0;
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 40; j++) {
            double p[3];
            shell_check::eval_snurb(g, i / 40.0, j / 40.0, p);
            ld q[3];
            ell_coords(e, p, q);
            worst = fmax(worst, (double)fabsl(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] - 1));
        }
    EXPECT_LT(worst, 1e-12);
    /* poles and the A-B ellipse */
    for (double v : { 0.0, 0.3, 0.77, 1.0 }) {
        double p[3];
        point_t south, north;
        KN_VSUB2(south, e.v, c_eff);
        KN_VADD2(north, e.v, c_eff);
        shell_check::eval_snurb(g, 0.0, v, p);
        EXPECT_TRUE(KN_VNEAR_EQUAL(p, south, 1e-12));
        shell_check::eval_snurb(g, 1.0, v, p);
        EXPECT_TRUE(KN_VNEAR_EQUAL(p, north, 1e-12));
        shell_check::eval_snurb(g, 0.5, v, p);
        ld q[3];
        ell_coords(e, p, q);
        EXPECT_NEAR((double)q[2], 0.0, 1e-13);
        EXPECT_NEAR((double)(q[0] * q[0] + q[1] * q[1]), 1.0, 1e-13);
    }
    double p[3];
    point_t va;
    KN_VADD2(va, e.v, e.a);
    shell_check::eval_snurb(g, 0.5, 0.0, p);
    EXPECT_TRUE(KN_VNEAR_EQUAL(p, va, 1e-12));
    /* the loop: four edges, two vertices, parameter lines round the square */
    const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
    const fastf_t want[5][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    std::set<const struct vertex *> verts;
    std::set<const struct edge *> edges;
    int k = 0;
    for (const struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw, k++) {
        const struct edgeuse *eu = (const struct edgeuse *)l;
        ASSERT_LT(k, 4);
        verts.insert(eu->vu_p->v_p);
        edges.insert(eu->e_p);
        const struct vertexuse_a_cnurb *a = eu->vu_p->a.cnurb_p, *b = eu->eumate_p->vu_p->a.cnurb_p;
        ASSERT_EQ(*eu->vu_p->a.magic_p, NMG_VERTEXUSE_A_CNURB_MAGIC);
        EXPECT_EQ(a->param[0], want[k][0]);
        EXPECT_EQ(a->param[1], want[k][1]);
        EXPECT_EQ(b->param[0], want[k + 1][0]);
        EXPECT_EQ(b->param[1], want[k + 1][1]);
        ASSERT_NE(eu->g.magic_p, nullptr);
        EXPECT_EQ(*eu->g.magic_p, NMG_EDGE_G_CNURB_MAGIC);
        EXPECT_EQ(eu->g.cnurb_p->order, 0); /* linear in parameter space */
        /* the vertex lies where its parameters put it on the surface */
        shell_check::eval_snurb(g, a->param[0], a->param[1], p);
        EXPECT_TRUE(KN_VNEAR_EQUAL(p, eu->vu_p->v_p->vg_p->coord, 1e-12));
    }
    EXPECT_EQ(k, 4);
    EXPECT_EQ(verts.size(), 2u);
    /* v = 0 and v = 1 are the same seam: its two uses share one edge */
    EXPECT_EQ(edges.size(), 3u);
    ASSERT_NE(run.r->ra_p, nullptr);
    EXPECT_EQ(memcmp(run.record(), &e, sizeof(e)), 0);
}

TEST(EllTnurb, ExactFaceOnTheEllipsoid)
{
    expect_face(ell(kV, kA, kB, kC), kC);
}

TEST(EllTnurb, LeftHandedRecordKeepsItsC)
{
    double rev[3];
    KN_VREVERSE(rev, kC);
    /* (A, B, -C) is left-handed: the face is made with C, the record kept */
    expect_face(ell(kV, kA, kB, rev), kC);
}

TEST(EllTnurb, RefusalsMakeNothing)
{
    struct rt_ell_internal good = ell(kV, kA, kB, kC), zero = good, skew = good, nan_v = good;
    KN_VSETALL(zero.a, 0.0);
    skew.c[0] += 1;
    nan_v.v[1] = NAN;
    struct Case {
        const char *name;
        struct rt_ell_internal e;
        int ret;
        const char *says;
    } cases[] = {
        { "zero A", zero, -2, "rt_ell_tnurb():  zero length A, B, or C vector" },
        { "skew", skew, -3, "rt_ell_tnurb():  B not perpendicular to C" },
        { "NaN", nan_v, -1, "not finite" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt::LogCapture log;
        TessRun run(ID_SPH, &c.e, sizeof(c.e), kTol, true);
        EXPECT_EQ(run.ret, c.ret);
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

} // namespace
