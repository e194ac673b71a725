/*
 * ell_tess_test.cpp: the ellipsoid's and sphere's tessellation checked
 * against the quadric: strip counts of the tolerances, a closed outward
 * shell of Euler characteristic 2 whose vertices lie on the surface and
 * whose vertexuses carry the gradient's direction, poles at V +- B, a
 * volume below and tending to 4/3 pi |A||B||C|, the equator's chords
 * within the tolerance, a left-handed record left as stored, and the
 * refusals; the superellipsoid's stub.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/superell.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;
using tess_fixture::ell;
using tess_fixture::ell_coords;
// Reference values are computed in long double, which is never narrower than the double
// coordinates under test.
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Distance from the quadric in the units of its equation, not a length: 0 on the surface, 1 at the
// centre, and 3 at V + 2A, where q is (2, 0, 0).
double ell_residual(const struct rt_ell_internal &e, const double p[3])
{
    ld q[3];
    ell_coords(e, p, q);
    return (double)fabsl(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] - 1);
}

// Sums q[i] * axis / |axis|^2, which is half the gradient of the quadric, and scales it to unit
// length. It returns true for every p. At the centre the gradient is zero and the division would
// give NaN, so p has to be a point such as a vertex on the surface.
bool ell_normal(const struct rt_ell_internal &e, const double p[3], double n[3])
{
    ld q[3], g[3] = { 0, 0, 0 }, len = 0;
    ell_coords(e, p, q);
    const double *ax[3] = { e.a, e.b, e.c };
    for (int i = 0; i < 3; i++) {
        ld len2 = (ld)ax[i][0] * ax[i][0] + (ld)ax[i][1] * ax[i][1] + (ld)ax[i][2] * ax[i][2];
        for (int k = 0; k < 3; k++)
            g[k] += q[i] * ax[i][k] / len2;
    }
    for (int k = 0; k < 3; k++)
        len += g[k] * g[k];
    for (int k = 0; k < 3; k++)
        n[k] = (double)(g[k] / sqrtl(len));
    return true;
}

// For the tilted frame below the lengths are 6, 3 and 1.8, giving 4/3 pi * 32.4, about 135.7.
ld ell_volume(const struct rt_ell_internal &e)
{
    return 4.0L / 3 * M_PI * KN_MAGNITUDE(e.a) * KN_MAGNITUDE(e.b) * KN_MAGNITUDE(e.c);
}

// Being void, this helper can use ASSERT_EQ, which returns from the helper only and not from the
// calling test. The return code is checked first because the shell means nothing after a refusal.
void expect_sound(const TessRun &run, const struct rt_ell_internal &e)
{
    ASSERT_EQ(run.ret, 0);
    const shell_check::Shell &sh = run.sh;
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    // Vertices minus edges plus faces is 2 for a closed surface without handles, such as a sphere.
    EXPECT_EQ(sh.euler(), 2);
    for (const shell_check::Face &f : sh.same)
        EXPECT_EQ(f.vus.size(), 3u);
    ld vol = shell_check::volume(sh);
    // A polyhedron with its vertices on a convex surface stays inside it, so the full volume is a
    // strict upper bound. The lower bound is loose enough for coarse meshes, yet it rejects the
    // negative volume of a shell turned inside out.
    EXPECT_GT(vol, 0.5L * ell_volume(e));
    EXPECT_LT(vol, ell_volume(e));
    EXPECT_LT(
        shell_check::max_over_vertices(sh, [&](const double p[3]) { return ell_residual(e, p); }),
        1e-12);
    EXPECT_EQ(
        shell_check::normal_fault(
            sh, [&](const double p[3], const double *, double n[3]) { return ell_normal(e, p, n); },
            1e-9),
        "");
    EXPECT_EQ(shell_check::plane_fault(sh, kTol.dist), "");
    /* the poles are vertices */
    int poles = 0;
    for (int s = -1; s <= 1; s += 2) {
        point_t pole;
        KN_VJOIN1(pole, e.v, s, e.b);
        // The maximum of a 0-or-1 function tells whether some vertex lies at the pole. The
        // function returns exactly 1.0 or 0.0, so comparing d with == is sound.
        double d = shell_check::max_over_vertices(
            sh, [&](const double p[3]) { return KN_VNEAR_EQUAL(p, pole, 1e-12) ? 1.0 : 0.0; });
        poles += d == 1.0;
    }
    EXPECT_EQ(poles, 2);
}

const double kO[3] = { 0, 0, 0 }, kV[3] = { 1, 2, -3 };
const double kX[3] = { 1, 0, 0 }, kY[3] = { 0, 1, 0 }, kZ[3] = { 0, 0, 1 };
/* a tilted, unequal frame: (2, 1, -2)/3 etc. scaled */
const double kA[3] = { 4, 2, -4 }, kB[3] = { 1, 2, 2 }, kC[3] = { 1.2, -1.2, 0.6 };

// Face counts are 8 n^2 for n strips: 288 is n = 6, 32 is n = 2 and 2048 is n = 16. In a closed
// triangle mesh the edges are 3/2 of the faces, so Euler's formula gives faces / 2 + 2 vertices,
// for instance 288 / 2 + 2 = 146.
TEST(EllTess, StripCountsOfTheTolerances)
{
    struct Case {
        const char *name;
        struct kg_tess_tol tt;
        int faces, verts;
    } cases[] = {
        { "library default rel 0.01", ttol_of(0, 0.01, 0), 288, 146 },
        { "coarse", ttol_of(1e6, 0, 0), 32, 18 },
        { "norm 0.1", ttol_of(0, 0.01, 0.1), 2048, 1026 },
    };
    // Counts must not depend on size. Relative and normal tolerances scale with the solid, and the
    // coarse absolute tolerance of 1e6 exceeds even the largest axis, 6 * 500 = 3000.
    for (const Case &c : cases)
        for (double size : { 0.001, 1.0, 500.0 }) {
            SCOPED_TRACE(testing::Message() << c.name << " size " << size);
            double a[3], b[3], cc[3];
            KN_VSCALE(a, kA, size);
            KN_VSCALE(b, kB, size);
            KN_VSCALE(cc, kC, size);
            struct rt_ell_internal e = ell(kV, a, b, cc);
            struct kn_tol tol = kTol;
            // The distance tolerance keeps the same proportion to the solid at each size, and
            // dist_sq has to be updated with it to remain its square.
            tol.dist = 1e-6 * size;
            tol.dist_sq = tol.dist * tol.dist;
            TessRun run(ID_ELL, &e, sizeof(e), c.tt, tol);
            ASSERT_EQ(run.ret, 0);
            EXPECT_EQ(run.sh.faces(), c.faces);
            EXPECT_EQ(run.sh.vertices, c.verts);
        }
}

// In the left-handed row B and C trade places, which reverses the handedness of the frame. Outward
// faces are still required there, and the poles then lie along kC, since expect_sound takes them
// from the record's own B.
TEST(EllTess, ClosedOutwardOnTheSurface)
{
    double two_x[3], two_y[3], two_z[3];
    KN_VSCALE(two_x, kX, 2);
    KN_VSCALE(two_y, kY, 2);
    KN_VSCALE(two_z, kZ, 2);
    struct Case {
        const char *name;
        int id;
        struct rt_ell_internal e;
        struct kg_tess_tol tt;
    } cases[] = {
        { "sphere", ID_SPH, ell(kO, two_x, two_y, two_z), ttol_of(0, 0.01, 0) },
        { "tilted ellipsoid", ID_ELL, ell(kV, kA, kB, kC), ttol_of(0.01, 0, 0) },
        { "flat disc", ID_ELL, ell(kV, kA, kB, kC), ttol_of(0, 0, 0.05) },
        { "left-handed", ID_ELL, ell(kV, kA, kC, kB), ttol_of(0, 0.002, 0) },
    };
    // Shrinks C from 1.8 to 0.018 against an A of 6, which turns the third row into the disc its
    // name promises.
    KN_VSCALE(cases[2].e.c, cases[2].e.c, 0.01);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessRun run(c.id, &c.e, sizeof(c.e), c.tt, kTol);
        expect_sound(run, c.e);
        /* the stored record keeps its C */
        EXPECT_EQ(memcmp(run.record(), &c.e, sizeof(c.e)), 0);
    }
}

// With B along y the equator lies in the plane y = 0. Each tolerance is ten times finer than the
// one before, so the inscribed volume must grow from run to run; last starts at 0 and carries the
// previous volume.
TEST(EllTess, SphereEquatorWithinTheToleranceAndVolumeConverges)
{
    double a[3], b[3], c[3];
    KN_VSCALE(a, kX, 5);
    KN_VSCALE(b, kY, 5);
    KN_VSCALE(c, kZ, 5);
    struct rt_ell_internal e = ell(kO, a, b, c);
    ld last = 0;
    for (double abs_tol : { 0.1, 0.01, 0.001 }) {
        SCOPED_TRACE(abs_tol);
        TessRun run(ID_SPH, &e, sizeof(e), ttol_of(abs_tol, 0, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        // For an edge on the equator the midpoint is where the chord lies deepest below the radius
        // of 5. Other edges count as 0, so the check for a positive sag also proves that equator
        // edges were found.
        double sag = shell_check::max_over_edge_midpoints(run.sh, [&](const double p[3]) {
            return fabs(p[1]) < 1e-12 ? 5.0 - KN_MAGNITUDE(p) : 0.0;
        });
        EXPECT_GT(sag, 0.0);
        EXPECT_LE(sag, abs_tol * (1 + 1e-9));
        ld vol = shell_check::volume(run.sh);
        EXPECT_GT(vol, last);
        last = vol;
    }
    EXPECT_NEAR((double)(last / ell_volume(e)), 1.0, 1e-3);
}

// Each record differs from the good one in a single defect. The unchanged A.B is 4 + 4 - 8 = 0,
// and adding 0.5 to B's x makes it 2. The last two cases keep the good record, so only the
// tolerance can be the cause of the refusal.
TEST(EllTess, RefusalsMakeNothing)
{
    struct rt_ell_internal good = ell(kV, kA, kB, kC);
    struct rt_ell_internal tiny = good, skew = good, nan_a = good, inf_v = good;
    KN_VSCALE(tiny.c, tiny.c, 1e-6);
    skew.b[0] += 0.5;
    nan_a.a[2] = NAN;
    inf_v.v[0] = INFINITY;
    struct Case {
        const char *name;
        struct rt_ell_internal e;
        struct kg_tess_tol tt;
        int ret;
        const char *says;
    } cases[] = {
        { "zero C", tiny, ttol_of(0, 0.01, 0), -2,
          "rt_ell_tess():  zero length A, B, or C vector" },
        { "skew", skew, ttol_of(0, 0.01, 0), -3, "rt_ell_tess():  A not perpendicular to B" },
        { "NaN A", nan_a, ttol_of(0, 0.01, 0), -1, "not finite" },
        { "infinite V", inf_v, ttol_of(0, 0.01, 0), -1, "not finite" },
        { "8 nsegs^2 past int", good, ttol_of(1e-12, 0, 0), -1, "exceed the limit of 4000000" },
        { "norm too fine", good, ttol_of(0, 0.01, 1e-4), -1, "exceed the limit" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt::LogCapture log;
        TessRun run(ID_ELL, &c.e, sizeof(c.e), c.tt, kTol);
        EXPECT_EQ(run.ret, c.ret);
        // A refused solid must leave no half-built region behind in the model.
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

// The stub must answer -1 whatever it is given, even when all its arguments are null.
TEST(SuperellTess, StubRefusesWithoutTouchingTheRegionPointer)
{
    struct rt_superell_internal s;
    memset(&s, 0, sizeof(s));
    s.magic = RT_SUPERELL_INTERNAL_MAGIC;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_SUPERELL;
    in.idb_meth = &OBJ[ID_SUPERELL];
    // The record lives on the stack, so this wrapper must not be handed to rt_db_free_internal;
    // only the model is released at the end.
    in.idb_ptr = &s;
    struct model *m = nmg_mm();
    /* a region pointer that points nowhere valid: never read */
    struct nmgregion *r = (struct nmgregion *)(uintptr_t)0x10;
    const struct kg_tess_tol tt = ttol_of(0, 0.01, 0);
    kt::LogCapture log;
    EXPECT_EQ(OBJ[ID_SUPERELL].ft_tessellate(&r, m, &in, &tt, &kTol), -1);
    EXPECT_EQ(r, (struct nmgregion *)(uintptr_t)0x10);
    // The whole log is compared before the second call, which could add text of its own.
    EXPECT_EQ(log.text, "called rt_superell_tess()\n");
    // A list head that points to itself is an empty list, so no region was added.
    EXPECT_EQ(m->r_hd.forw, &m->r_hd);
    EXPECT_EQ(OBJ[ID_SUPERELL].ft_tessellate(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    nmg_km(m);
}

} // namespace
