/*
 * arb8_tess_test.cpp: the eight-vertex polyhedron's tessellations checked
 * independently: closed outward shells with the counts of each standard
 * layout, volumes against closed forms, face planes against the corners,
 * a twisted face split until planar, and the NURBS faces' knots and
 * control points against the corners written out by hand.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/mat.h"
#include "kn/tol.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_tess.h"

namespace {

using Pts = std::vector<std::vector<double>>;

struct rt_arb_internal arb_of(const Pts &p)
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            a.pt[i][k] = p[i][k];
    return a;
}

struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

const Pts kCube = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                    { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };

TEST(ArbTess, StandardLayoutsGiveClosedOutwardShells)
{
    const double h = 2.0;
    struct Case {
        const char *what;
        Pts pts;
        int faces, vertices, edges;
        double volume;
    } cases[] = {
        { "unit cube", kCube, 6, 8, 12, 1 },
        { "tetrahedron",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
          4, 4, 6, 1.0 / 6 },
        { "pyramid",
          { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 1, 1, h }, { 1, 1, h }, { 1, 1, h }, { 1, 1, h } },
          5, 5, 8, 4 * h / 3 },
        { "wedge",
          { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 2, 0 }, { 0, 2, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 } },
          5, 6, 9, 3 },
    };
    const struct kn_tol tol = tol_of();
    const struct kg_tess_tol tt = shell_check::ttol_of(0, 0.01, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_arb_internal a = arb_of(c.pts);
        shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tt, tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.shells, 1);
        EXPECT_EQ(run.sh.faces(), c.faces);
        EXPECT_EQ(run.sh.vertices, c.vertices);
        EXPECT_EQ(run.sh.edges, c.edges);
        EXPECT_EQ(run.sh.euler(), 2);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
        EXPECT_NEAR((double)shell_check::volume(run.sh), c.volume, 1e-12);
    }
}

TEST(ArbTess, ARotatedMovedBoxKeepsItsVolumeAndCorners)
{
    mat_t rot;
    double axis[3] = { 1, 2, 3 };
    const double at[3] = { 0, 0, 0 };
    kn_vec_unitize(axis);
    kn_mat_axis_rot(rot, at, axis, 1.1);
    Pts p = kCube;
    for (auto &q : p) {
        double in[3] = { q[0] * 2, q[1] * 3, q[2] * 5 }, out[3];
        KN_MAT4X3PNT(out, rot, in);
        q = { out[0] + 10, out[1] - 4, out[2] + 7 };
    }
    struct rt_arb_internal a = arb_of(p);
    shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol_of());
    ASSERT_EQ(run.ret, 0);
    EXPECT_EQ(shell_check::closed_fault(run.sh), "");
    EXPECT_NEAR((double)shell_check::volume(run.sh), 30, 1e-9);
    double far = shell_check::max_over_vertices(run.sh, [&](const double q[3]) {
        double best = INFINITY;
        for (const auto &c : p)
            best = fmin(best, sqrt((q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) +
                                   (q[2] - c[2]) * (q[2] - c[2])));
        return best;
    });
    EXPECT_LT(far, 1e-12);
}

TEST(ArbTess, ATwistedFaceIsSplitUntilEveryFaceIsPlanar)
{
    Pts p = kCube;
    p[6][2] = 1.2; /* one top corner raised far beyond the tolerance */
    struct rt_arb_internal a = arb_of(p);
    const struct kn_tol tol = tol_of();
    shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol);
    ASSERT_EQ(run.ret, 0);
    EXPECT_GT(run.sh.faces(), 6);
    EXPECT_EQ(run.sh.vertices, 8);
    EXPECT_EQ(shell_check::closed_fault(run.sh), "");
    EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
    EXPECT_GT((double)shell_check::volume(run.sh), 1.0);
}

TEST(ArbTess, RecordsWithoutFourFacesMakeNothing)
{
    Pts flat = kCube;
    for (auto &q : flat)
        q[2] = 0;
    struct rt_arb_internal a = arb_of(flat);
    for (bool nurb : { false, true }) {
        SCOPED_TRACE(nurb);
        if (nurb) {
            shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tol_of(), true);
            EXPECT_EQ(run.ret, RT_ARB_TESS_NO_FACES);
            EXPECT_TRUE(run.model_empty());
        } else {
            shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0),
                                     tol_of());
            EXPECT_EQ(run.ret, RT_ARB_TESS_NO_FACES);
            EXPECT_TRUE(run.model_empty());
        }
    }
}

/* Each NURBS face: knots 0 0 1 1 both ways, its corners as control points
 * 0, 1, 3, 2 in loop order (the fourth of a triangle completing the
 * parallelogram), corner parameters (0,0), (1,0), (1,1), (0,1). */
void expect_bilinear_faces(const shell_check::Shell &sh, int faces)
{
    ASSERT_EQ(sh.faces(), faces);
    for (const shell_check::Face &f : sh.same) {
        const struct face_g_snurb *fg = f.fu->f_p->g.snurb_p;
        ASSERT_EQ(fg->l.magic, NMG_FACE_G_SNURB_MAGIC);
        EXPECT_EQ(fg->order[0], 2);
        EXPECT_EQ(fg->order[1], 2);
        ASSERT_EQ(fg->u.k_size, 4);
        ASSERT_EQ(fg->v.k_size, 4);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(fg->u.knots[k], k < 2 ? 0 : 1);
            EXPECT_EQ(fg->v.knots[k], k < 2 ? 0 : 1);
        }
        EXPECT_EQ(fg->pt_type, 100);
        static const int slot[4] = { 0, 1, 3, 2 };
        static const double uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        const size_t n = f.vus.size();
        for (size_t k = 0; k < n; k++) {
            const double *v = shell_check::at(f.vus[k]);
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(fg->ctl_points[3 * slot[k] + c], v[c]);
            const struct vertexuse_a_cnurb *va = f.vus[k]->a.cnurb_p;
            ASSERT_NE(va, nullptr);
            EXPECT_EQ(va->param[0], uv[k][0]);
            EXPECT_EQ(va->param[1], uv[k][1]);
        }
        if (n == 3)
            for (int c = 0; c < 3; c++)
                EXPECT_DOUBLE_EQ(fg->ctl_points[6 + c],
                                 fg->ctl_points[9 + c] - fg->ctl_points[3 + c] + fg->ctl_points[c]);
    }
}

TEST(ArbTnurb, FacesCarryBilinearSurfacesThroughTheirCorners)
{
    const Pts tet = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 },
                      { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } };
    struct {
        const Pts *pts;
        int faces;
    } cases[] = { { &kCube, 6 }, { &tet, 4 } };
    for (const auto &c : cases) {
        struct rt_arb_internal a = arb_of(*c.pts);
        shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tol_of(), true);
        ASSERT_EQ(run.ret, 0);
        shell_check::Shell sh = shell_check::collect(run.r);
        EXPECT_EQ(shell_check::closed_fault(sh), "");
        EXPECT_GT((double)shell_check::volume(sh), 0);
        expect_bilinear_faces(sh, c.faces);
    }
}

} // namespace
