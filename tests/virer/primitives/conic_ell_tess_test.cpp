/*
 * conic_ell_tess_test.cpp: the tessellations of the elliptical paraboloid
 * and hyperboloid, checked by the independent shell checks: one closed
 * outward shell of Euler characteristic 2, every vertex on the surface,
 * faces carrying their planes, every use outside the base face carrying
 * the analytic normal (the apex's ±unit H), no more faces than the stack
 * makes before merging, the enclosed volume tending to the solid's, the
 * face limit and the refusal of invalid records.
 */
#include <math.h>

#include <string>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "conic_ell_test_util.h"
#include "kt_fatal.h"
#include "shell_check.h"

namespace {

using shell_check::TessRun;

/* The solid's volume: pi r1 r2 times the integral of f^2 over the height. */
double volume_of(const CeShape &s)
{
    double h = KN_MAGNITUDE(s.H);
    if (s.c == 0)
        return M_PI / 2 * s.r1 * s.r2 * h;
    return M_PI * s.r1 * s.r2 * (h * h * h / 3 + s.c * h * h) / ((2 * s.c + h) * h);
}

struct Tess {
    CeForm form;
    TessRun run;
    Tess(const CeShape &s, double rel, const struct kn_tol &tol = KN_TOL_INIT_DEFAULT)
        : form(s), run(ce_id(s), form.in.idb_ptr, OBJ[ce_id(s)].ft_internal_size,
                       shell_check::ttol_of(0, rel, 0), tol)
    {}
};

/* Faces the stack makes before merging (from the wireframe's stack). */
long faces_before_merge(const CeShape &s, double rel)
{
    struct conic_ell ce = { s.V, s.H, s.Au, s.r1, s.r2, s.c, s.c != 0 };
    struct kg_tess_tol tt = shell_check::ttol_of(0, rel, 0);
    struct conic_ell_stack st;
    rt_conic_ell_stack_make(&st, &ce, &tt);
    long n = 1 + st.s[0];
    for (int i = 0; i + 1 < st.n; i++)
        n += (st.doubled[i + 1] ? 3 : 2) * st.s[i];
    rt_conic_ell_stack_free(&st);
    return n;
}

std::vector<CeShape> shapes()
{
    const double s = sqrt(0.5);
    return {
        kUnitEpa,
        kUnitEhy,
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s, 0, s }, 2, 0.5, 0 },
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s, 0, s }, 2, 0.5, 0.2 },
        { { 3, 3, 3 }, { 0, 0, -0.5 }, { 0, 1, 0 }, 3, 1, 5 },
    };
}

TEST(ConicEllTess, ClosedOutwardShellsOnTheSurfaceWithAnalyticNormals)
{
    for (const CeShape &s : shapes())
        for (double rel : { 0.05, 0.01 }) {
            SCOPED_TRACE(testing::Message()
                         << s.r1 << " " << s.r2 << " c " << s.c << " rel " << rel);
            Tess t(s, rel);
            ASSERT_EQ(t.run.ret, 0);
            const shell_check::Shell &sh = t.run.sh;
            EXPECT_EQ(sh.shells, 1);
            EXPECT_EQ(sh.fault, "");
            EXPECT_EQ(shell_check::closed_fault(sh), "");
            EXPECT_EQ(sh.euler(), 2);
            EXPECT_EQ(sh.unoriented, 0);
            /* merged faces are coplanar to the model's distance tolerance */
            const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
            EXPECT_EQ(shell_check::plane_fault(sh, tol.dist), "");
            EXPECT_LE(sh.faces(), faces_before_merge(s, rel));
            EXPECT_GE(2 * sh.faces(), faces_before_merge(s, rel) / 2);
            CeFrame fr(s);
            /* every vertex on the body (the base ring is its rim) */
            double off = shell_check::max_over_vertices(sh, [&](const double *p) {
                ld x, y, d;
                fr.local(p, &x, &y, &d);
                ld q = sqrtl((x / s.r1) * (x / s.r1) + (y / s.r2) * (y / s.r2));
                ld f = sqrtl(fmaxl(0, ce_factor_sq(s, fr.h, d)));
                return (double)fabsl(q - f);
            });
            EXPECT_LT(off, 1e-9);
            /* the body's normal on every use outside the base face */
            auto want = [&](const double *p, const double *fn, double *n) {
                double dot = fn[0] * fr.hu[0] + fn[1] * fr.hu[1] + fn[2] * fr.hu[2];
                if (dot < -1 + 1e-9)
                    return false; /* the base */
                ce_gradient(s, p, n);
                return true;
            };
            EXPECT_EQ(shell_check::normal_fault(sh, want, 1e-6), "");
            double vol = (double)shell_check::volume(sh), exact = volume_of(s);
            EXPECT_LT(vol, exact * 1.0000001);
            EXPECT_GT(vol, exact * (1 - 20 * rel));
        }
}

TEST(ConicEllTess, VolumeTendsToTheSolidsAsTheToleranceShrinks)
{
    for (const CeShape &s : { kUnitEpa, kUnitEhy }) {
        double exact = s.c == 0 ? M_PI / 2 : 4 * M_PI / 9, last = INFINITY;
        for (double rel : { 0.1, 0.01, 0.001 }) {
            Tess t(s, rel);
            ASSERT_EQ(t.run.ret, 0) << rel;
            double err = exact - (double)shell_check::volume(t.run.sh);
            EXPECT_GT(err, 0) << rel;
            EXPECT_LT(err, last / 4) << rel;
            last = err;
        }
        EXPECT_LT(last / exact, 1e-2) << s.c;
    }
}

TEST(ConicEllTess, OneEllipseIsTheBaseAndAFan)
{
    Tess t(kUnitEpa, 0.5);
    ASSERT_EQ(t.run.ret, 0);
    /* the base face and a fan of five triangles */
    EXPECT_EQ(t.run.sh.faces(), 6);
    EXPECT_EQ(t.run.sh.vertices, 6);
    EXPECT_EQ(shell_check::closed_fault(t.run.sh), "");
}

TEST(ConicEllTess, InvalidRecordsAndTooManyFacesMakeNothing)
{
    CeShape bad = kUnitEhy;
    bad.c = -1;
    CeShape bad_epa = kUnitEpa;
    bad_epa.r2 = 0;
    for (const CeShape &s : { bad, bad_epa }) {
        Tess t(s, 0.01);
        EXPECT_EQ(t.run.ret, -2);
        EXPECT_TRUE(t.run.model_empty());
    }
    /* a face array sized for doubling at every ellipse would hold 2^44
     * times the first count here; the counts ask for more faces than the
     * limit, which is refused with a message before anything is made */
    CeShape big = { { 0, 0, 0 }, { 0, 0, 100 }, { 1, 0, 0 }, 100, 100, 0 };
    for (double c : { 0.0, 1.0 }) {
        big.c = c;
        kt::LogCapture log;
        ASSERT_GT(faces_before_merge(big, 1e-9), RT_CONIC_ELL_MAX_FACES) << c;
        Tess t(big, 1e-9);
        EXPECT_EQ(t.run.ret, -1) << c;
        EXPECT_TRUE(t.run.model_empty()) << c;
        EXPECT_NE(log.text.find("faces, more than"), std::string::npos) << log.text;
    }
}

} // namespace
