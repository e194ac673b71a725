/*
 * shell_check_test.cpp: the shell checks themselves, on tetrahedra built
 * face by face: a closed outward one passes with its volume and Euler
 * characteristic, a missing face, a reversed face and a missing normal
 * are each reported; two tetrahedra whose bases are two loops of one face
 * are judged through both loops.
 */
#include <math.h>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "shell_check.h"

namespace {

const double kP[4][3] = { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 3, 0 }, { 0, 0, 4 } };

/* The tetrahedron's faces, outward unless flip_last; the last one left
 * out when nfaces is 3. */
struct Tet {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct vertex *v[4] = { nullptr, nullptr, nullptr, nullptr };

    Tet(int nfaces, bool flip_last)
    {
        static const int f[4][3] = { { 0, 2, 1 }, { 0, 1, 3 }, { 0, 3, 2 }, { 1, 2, 3 } };
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct faceuse *fus[4];
        for (int i = 0; i < nfaces; i++) {
            int a = f[i][0], b = f[i][1], c = f[i][2];
            if (flip_last && i == 3)
                std::swap(b, c);
            struct vertex **tri[3] = { &v[a], &v[b], &v[c] };
            fus[i] = nmg_cmface(s, tri, 3);
        }
        for (int i = 0; i < 4; i++)
            nmg_vertex_gv(v[i], kP[i]);
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        for (int i = 0; i < nfaces; i++)
            nmg_fu_planeeqn(fus[i], &tol);
    }
    ~Tet()
    {
        nmg_km(m);
    }
};

TEST(ShellCheck, ClosedTetrahedronPasses)
{
    Tet t(4, false);
    shell_check::Shell sh = shell_check::collect(t.r);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.faces(), 4);
    EXPECT_EQ(sh.edges, 6);
    EXPECT_EQ(sh.vertices, 4);
    EXPECT_EQ(sh.euler(), 2);
    EXPECT_NEAR((double)shell_check::volume(sh), 4.0, 1e-15);
    EXPECT_EQ(shell_check::plane_fault(sh, 1e-9), "");
    /* no normals were given: a check that wants none passes, one that
     * wants them fails */
    auto none = [](const double *, const double *, double *) { return false; };
    auto some = [](const double *, const double *fn, double *n) {
        n[0] = fn[0], n[1] = fn[1], n[2] = fn[2];
        return true;
    };
    EXPECT_EQ(shell_check::normal_fault(sh, none, 1e-9), "");
    EXPECT_EQ(shell_check::normal_fault(sh, some, 1e-9), "use without a normal");
}

TEST(ShellCheck, OpenAndInconsistentShellsAreReported)
{
    Tet open(3, false);
    EXPECT_NE(shell_check::closed_fault(shell_check::collect(open.r)), "");
    Tet flipped(4, true);
    EXPECT_NE(shell_check::closed_fault(shell_check::collect(flipped.r)), "");
}

/* Two tetrahedra apart on z = 0 whose bases are the two loops of one face
 * (as a boolean leaves coplanar pieces); the second one's last side is
 * left out when open. */
struct TwoTets {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);

    explicit TwoTets(bool open)
    {
        static const int f[4][3] = { { 0, 2, 1 }, { 0, 1, 3 }, { 0, 3, 2 }, { 1, 2, 3 } };
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct vertex *v[2][4] = {};
        std::vector<struct faceuse *> fus;
        /* each base before its sides, so the sides join its edges */
        struct vertex **tri0[3] = { &v[0][f[0][0]], &v[0][f[0][1]], &v[0][f[0][2]] };
        struct faceuse *base = nmg_cmface(s, tri0, 3);
        for (int t = 0; t < 2; t++) {
            if (t == 1) {
                struct vertex *loop[3] = { nullptr, nullptr, nullptr };
                nmg_add_loop_to_face(s, base, loop, 3, OT_SAME);
                for (int i = 0; i < 3; i++)
                    v[1][f[0][i]] = loop[i];
            }
            for (int i = 1; i < (open && t == 1 ? 3 : 4); i++) {
                struct vertex **tri[3] = { &v[t][f[i][0]], &v[t][f[i][1]], &v[t][f[i][2]] };
                fus.push_back(nmg_cmface(s, tri, 3));
            }
        }
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < 4; i++) {
                double p[3] = { kP[i][0] + 5 * t, kP[i][1], kP[i][2] };
                nmg_vertex_gv(v[t][i], p);
            }
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        fus.push_back(base);
        for (struct faceuse *fu : fus)
            nmg_fu_planeeqn(fu, &tol);
    }
    ~TwoTets()
    {
        nmg_km(m);
    }
};

TEST(ShellCheck, EveryLoopOfAFaceIsJudged)
{
    TwoTets closed(false);
    shell_check::Shell sh = shell_check::collect(closed.r);
    EXPECT_EQ(sh.faces(), 7);
    EXPECT_EQ(sh.extra_loops, 2); /* one on each side of the base */
    EXPECT_EQ(sh.edges, 12);
    EXPECT_EQ(sh.vertices, 8);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_NEAR((double)shell_check::volume(sh), 8.0, 1e-15);
    EXPECT_EQ(shell_check::plane_fault(sh, 1e-9), "");
    /* a side of the second tetrahedron missing: its base loop's edge is
     * run one way */
    TwoTets open(true);
    EXPECT_NE(shell_check::closed_fault(shell_check::collect(open.r)), "");
}

} // namespace
