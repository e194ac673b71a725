/*
 * hyp_tess_test.cpp: the hyperboloid of one sheet's tessellation, checked
 * through the shared shell checks: rings at both ends and the neck, the
 * face count of the rings, one closed shell with every edge run once each
 * way, planes fitting the faces, faces
 * winding outward, every vertex on the surface, the side's vertexuses
 * carrying the analytic normal (the ends' none), profile chords within
 * the distance tolerance, the enclosed volume tending to the closed form,
 * a fine normal tolerance ending, and meshes beyond the face limit or too
 * far out to resolve refused with nothing made.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hyp.h"
#include "voziva/nmg.h"
#include "hyp_test_util.h"
#include "kt_fatal.h"
#include "shell_check.h"

namespace {

using shell_check::ttol_of;

/* The tessellation of a shape under the default distance tolerance. */
struct Tess : shell_check::TessRun {
    Tess(const HypShape &sh, const struct kg_tess_tol &tt)
        : shell_check::TessRun(ID_HYP, rec(sh), sizeof(struct rt_hyp_internal), tt, tol())
    {}
    static const struct rt_hyp_internal *rec(const HypShape &sh)
    {
        static thread_local struct rt_hyp_internal h;
        h = hyp_record_of(sh);
        return &h;
    }
    static const struct kn_tol &tol()
    {
        static const struct kn_tol t = KN_TOL_INIT_DEFAULT;
        return t;
    }
    /* The distinct vertices' points. */
    std::vector<const double *> points() const
    {
        std::set<const struct vertex *> seen;
        std::vector<const double *> out;
        for (const shell_check::Face &f : sh.same)
            for (const struct vertexuse *vu : f.vus)
                if (seen.insert(vu->v_p).second)
                    out.push_back(shell_check::at(vu));
        return out;
    }
};

/* The rings: vertex heights (rounded to 1e-9) and how many at each. */
std::map<long long, int> rings(const Tess &t, const HypRef &ref)
{
    std::map<long long, int> out;
    for (const double *p : t.points()) {
        hld q[3] = { p[0], p[1], p[2] };
        out[llroundl(ref.height(q) * 1e9L)]++;
    }
    return out;
}

/* The closed shell's faults, "" when there are none. */
void expect_closed(const Tess &t)
{
    EXPECT_EQ(t.sh.fault, "");
    EXPECT_EQ(t.sh.shells, 1);
    EXPECT_EQ(t.sh.unoriented, 0);
    EXPECT_EQ(t.sh.extra_loops, 0);
    EXPECT_EQ(shell_check::closed_fault(t.sh), "");
    EXPECT_EQ(t.sh.euler(), 2);
}

mat_t &turn()
{
    static mat_t rot;
    kn_mat_angles(rot, 20, -35, 50);
    return rot;
}

HypShape turned(const HypShape &s)
{
    HypShape t = s;
    KN_MAT4X3VEC(t.H, turn(), s.H);
    KN_MAT4X3VEC(t.A, turn(), s.A);
    KN_VSET(t.V, 4, -2, 7);
    return t;
}

/* Faces the rings make: 2 nseg (nell - 1) triangles, each step's pair
 * on one plane and merged into a quadrilateral. */
int band_faces(int nseg, int nell)
{
    return nseg * (nell - 1);
}

TEST(HypTess, RingsAtEndsAndNeckMakeTheFaceCount)
{
    for (double rel : { 0.5, 0.05, 0.01 }) {
        SCOPED_TRACE(rel);
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        HypRef ref(kHyp);
        auto r = rings(t, ref);
        int nell = (int)r.size(), nseg = r.begin()->second;
        EXPECT_GE(nell, 3);
        EXPECT_EQ(r.count(0), 1u);
        EXPECT_EQ(r.count(5000000000LL), 1u);
        EXPECT_EQ(r.count(-5000000000LL), 1u);
        for (const auto &ring : r)
            EXPECT_EQ(ring.second, nseg);
        EXPECT_EQ(t.sh.faces(), band_faces(nseg, nell) + 2);
        EXPECT_EQ(t.sh.vertices, nell * nseg);
        expect_closed(t);
    }
}

/* The analytic normal wanted on a side use, none on the flat ends. */
shell_check::NormalFn side_normals(const HypRef &ref)
{
    return [&ref](const double p[3], const double fn[3], double n[3]) {
        double along =
            fn[0] * (double)ref.h[0] + fn[1] * (double)ref.h[1] + fn[2] * (double)ref.h[2];
        if (fabs(fabs(along) - 1) < 1e-9)
            return false;
        ref.normal(p, n);
        return true;
    };
}

TEST(HypTess, ClosedOutwardShellOnTheSurface)
{
    HypShape wide = { { 1, 2, 3 }, { 0, 4, 0 }, { 0, 0, 1 }, 3, 0.3 };
    for (const HypShape &sh : { kHyp, turned(kHyp), wide })
        for (double norm : { 0.0, 0.2 }) {
            SCOPED_TRACE(testing::Message() << sh.b << " " << norm);
            HypRef ref(sh);
            Tess t(sh, ttol_of(0, 0.02, norm));
            ASSERT_EQ(t.ret, 0);
            expect_closed(t);
            EXPECT_EQ(shell_check::plane_fault(t.sh, Tess::tol().dist), "");
            EXPECT_EQ(shell_check::normal_fault(t.sh, side_normals(ref), 1e-9), "");
            int ends = 0;
            for (const shell_check::Face &f : t.sh.same) {
                double n[3], mid[3] = { 0, 0, 0 };
                shell_check::winding_normal(f, n);
                for (const struct vertexuse *vu : f.vus)
                    KN_VJOIN1(mid, mid, 1.0 / f.vus.size(), shell_check::at(vu));
                hld q[3] = { mid[0], mid[1], mid[2] }, loc[3];
                ref.local(q, loc);
                double along =
                    n[0] * (double)ref.h[0] + n[1] * (double)ref.h[1] + n[2] * (double)ref.h[2];
                if (fabs(fabs(along) - 1) < 1e-9) {
                    /* an end: outward is away from the neck */
                    ends++;
                    EXPECT_GT(along * (double)loc[2], 0);
                    continue;
                }
                /* a side face: away from the axis */
                double radial[3];
                for (int k = 0; k < 3; k++)
                    radial[k] = (double)(loc[0] * ref.a[k] / (ref.r1 * ref.r1) +
                                         loc[1] * ref.w[k] / (ref.r2 * ref.r2));
                EXPECT_GT(KN_VDOT(n, radial), 0);
            }
            EXPECT_EQ(ends, 2);
            double off = shell_check::max_over_vertices(t.sh, [&](const double p[3]) {
                hld q[3] = { p[0], p[1], p[2] };
                return (double)fmaxl(fabsl(ref.f(q)), fabsl(ref.height(q)) - ref.hmag);
            });
            EXPECT_LT(off, 1e-12);
            EXPECT_GT((double)shell_check::volume(t.sh), 0);
        }
}

/* Every chord of the profile within dtol of the hyperbola. */
TEST(HypTess, ProfileChordsWithinTheDistanceTolerance)
{
    for (double rel : { 0.1, 0.01, 0.003 }) {
        SCOPED_TRACE(rel);
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        HypRef ref(kHyp);
        double dtol = rel * 2 * (double)ref.r2;
        std::vector<double> z;
        for (const auto &ring : rings(t, ref))
            z.push_back(ring.first * 1e-9);
        double worst = 0;
        for (size_t i = 0; i + 1 < z.size(); i++) {
            auto x = [&](double h) { return sqrt((double)(ref.r1 * ref.r1 + ref.c2 * h * h)); };
            double x0 = x(z[i]), x1 = x(z[i + 1]), dz = z[i + 1] - z[i], dx = x1 - x0;
            double len = hypot(dz, dx);
            for (int k = 1; k < 64; k++) {
                double h = z[i] + dz * k / 64;
                /* distance of the curve's point from the chord's line */
                double d = fabs((h - z[i]) * dx - (x(h) - x0) * dz) / len;
                worst = fmax(worst, d);
            }
        }
        EXPECT_LE(worst, dtol * (1 + 1e-6));
    }
}

TEST(HypTess, VolumeTendsToTheClosedForm)
{
    double prev = INFINITY;
    for (double rel : { 0.05, 0.01, 0.003 }) {
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        double err = fabs((double)shell_check::volume(t.sh) - 30 * M_PI);
        EXPECT_LT(err, prev);
        prev = err;
    }
    EXPECT_LT(prev, 2e-3 * 30 * M_PI);
}

TEST(HypTess, ZeroNormalToleranceIsPiAndFineOnesEnd)
{
    Tess a(kHyp, ttol_of(0, 0.05, 0)), b(kHyp, ttol_of(0, 0.05, M_PI));
    ASSERT_EQ(a.ret, 0);
    ASSERT_EQ(b.ret, 0);
    EXPECT_EQ(a.sh.faces(), b.sh.faces());
    EXPECT_EQ(a.sh.vertices, b.sh.vertices);
    /* a fine normal tolerance: a few rings more, not a doubling for ever */
    Tess c(kHyp, ttol_of(0, 0.5, 0.1));
    ASSERT_EQ(c.ret, 0);
    HypRef ref(kHyp);
    auto r = rings(c, ref);
    EXPECT_GT(r.size(), 3u);
    EXPECT_LT(r.size(), 60u);
    expect_closed(c);
}

TEST(HypTess, StraightCylinderKeepsThreeRings)
{
    HypShape cyl = kHyp;
    cyl.bnr = 1;
    Tess t(cyl, ttol_of(0, 0.001, 0.05));
    ASSERT_EQ(t.ret, 0);
    HypRef ref(cyl);
    EXPECT_EQ(rings(t, ref).size(), 3u);
    expect_closed(t);
    EXPECT_NEAR((double)shell_check::volume(t.sh), M_PI * 60, 0.01 * M_PI * 60);
}

TEST(HypTess, BeyondTheFaceLimitNothingIsMade)
{
    kt::LogCapture log;
    Tess t(kHyp, ttol_of(1e-9, 0, 0));
    EXPECT_EQ(t.ret, RT_HYP_TESS_FAIL);
    EXPECT_TRUE(t.model_empty());
    EXPECT_NE(log.text.find("rt_hyp_tess: "), std::string::npos);
}

TEST(HypTess, SolidsTooFarOutToResolveAreRefused)
{
    /* a fuzzed record: the model could not sort its faces round their
     * edges at these coordinates */
    const HypShape far = { { 1, -2.923003274661806e+48, 3 }, { 0, 4, 0 }, { 0, 0, 1 }, 3, 0.3 };
    kt::LogCapture log;
    Tess t(far, ttol_of(0, 0.5, 0.3));
    EXPECT_EQ(t.ret, RT_HYP_TESS_FAIL);
    EXPECT_TRUE(t.model_empty());
    EXPECT_NE(log.text.find("cannot be resolved"), std::string::npos);
}

} // namespace
