/*
 * tor_tess_test.cpp: the torus's tessellation checked against the torus
 * itself: the counts the tolerances ask for, a closed outward shell of
 * Euler characteristic 0 whose vertices lie on the surface, whose
 * vertexuses carry the tube's normal and whose chords keep within the
 * tolerance at the sweep radius; the volume tends to 2 pi^2 R r^2; too
 * large meshes and unusable records make nothing.
 */
#include <math.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/tor.h"
#include "kt_fatal.h"
#include "shell_check.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* A torus about unit axis h with a in its plane; b = h x a, reversed when
 * left. */
struct rt_tor_internal torus(const double v[3], const double h[3], const double a_dir[3], double ra,
                             double rh, bool left = false)
{
    struct rt_tor_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TOR_INTERNAL_MAGIC;
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.h, h);
    kn_vec_unitize(t.h);
    vect_t au;
    KN_VMOVE(au, a_dir);
    kn_vec_unitize(au);
    KN_VSCALE(t.a, au, ra);
    KN_VCROSS(t.b, t.h, au);
    KN_VSCALE(t.b, t.b, left ? -ra : ra);
    t.r_a = ra;
    t.r_b = ra;
    t.r_h = rh;
    return t;
}

const double kO[3] = { 0, 0, 0 }, kZ[3] = { 0, 0, 1 }, kX[3] = { 1, 0, 0 };
const double kV[3] = { 3, -4, 5 }, kH[3] = { 1, 2, 2 }, kA[3] = { 2, 1, -2 };

/* Radius from the axis and height along it of p. */
void tor_coords(const struct rt_tor_internal &t, const double p[3], ld *rho, ld *z, ld radial[3])
{
    ld d[3] = { (ld)p[0] - t.v[0], (ld)p[1] - t.v[1], (ld)p[2] - t.v[2] };
    *z = d[0] * t.h[0] + d[1] * t.h[1] + d[2] * t.h[2];
    for (int k = 0; k < 3; k++)
        radial[k] = d[k] - *z * t.h[k];
    *rho = sqrtl(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
}

/* Signed distance of p from the surface (positive outside). */
double tor_dist(const struct rt_tor_internal &t, const double p[3])
{
    ld rho, z, radial[3];
    tor_coords(t, p, &rho, &z, radial);
    return (double)(sqrtl((rho - t.r_a) * (rho - t.r_a) + z * z) - t.r_h);
}

bool tor_normal(const struct rt_tor_internal &t, const double p[3], double n[3])
{
    ld rho, z, radial[3];
    tor_coords(t, p, &rho, &z, radial);
    for (int k = 0; k < 3; k++)
        n[k] = (double)(((rho - t.r_a) * radial[k] / rho + z * t.h[k]) / t.r_h);
    return true;
}

/* Every check of a successful run; tol the chord tolerance promised at the
 * sweep radius (0: none). */
void expect_sound(const TessRun &run, const struct rt_tor_internal &t, double tol)
{
    ASSERT_EQ(run.ret, 0);
    const shell_check::Shell &sh = run.sh;
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.euler(), 0);
    EXPECT_EQ(sh.vertices, sh.faces());
    EXPECT_EQ(sh.edges, 2 * sh.faces());
    ld vol = shell_check::volume(sh), exact = 2 * M_PI * M_PI * t.r_a * t.r_h * t.r_h;
    EXPECT_GT(vol, 0.5L * exact);
    EXPECT_LT(vol, exact);
    EXPECT_LT(
        shell_check::max_over_vertices(sh, [&](const double p[3]) { return fabs(tor_dist(t, p)); }),
        1e-12 * (t.r_a + t.r_h));
    EXPECT_EQ(
        shell_check::normal_fault(
            sh, [&](const double p[3], const double *, double n[3]) { return tor_normal(t, p, n); },
            1e-9),
        "");
    EXPECT_EQ(shell_check::plane_fault(sh, kTol.dist), "");
    if (tol > 0) {
        /* a chord's sag scales with its circle's radius: the tube's is
         * r_h, a parallel's rho, tol promised at rho = r_a */
        double worst = shell_check::max_over_edge_midpoints(sh, [&](const double p[3]) {
            ld rho, z, radial[3];
            tor_coords(t, p, &rho, &z, radial);
            double scale = rho > t.r_a ? (double)(rho / t.r_a) : 1.0;
            return -tor_dist(t, p) / scale;
        });
        EXPECT_LE(worst, tol * (1 + 1e-9));
    }
}

TEST(TorTess, ZeroToleranceGivesSixteenByEight)
{
    struct rt_tor_internal t = torus(kO, kZ, kX, 10, 2);
    TessRun run(ID_TOR, &t, sizeof(t), ttol_of(0, 0, 0), kTol);
    expect_sound(run, t, 0);
    EXPECT_EQ(run.sh.faces(), 128);
    EXPECT_EQ(run.sh.vertices, 128);
    EXPECT_EQ(run.sh.edges, 256);
    for (const shell_check::Face &f : run.sh.same)
        EXPECT_EQ(f.vus.size(), 4u);
    /* outer equator normals point away from the axis */
    for (const shell_check::Face &f : run.sh.same)
        for (const struct vertexuse *vu : f.vus) {
            const double *p = shell_check::at(vu);
            if (fabs(p[2]) < 1e-12 && hypot(p[0], p[1]) > 11.9) {
                const double *n = vu->a.plane_p->N;
                EXPECT_NEAR(n[0] * p[0] + n[1] * p[1], hypot(p[0], p[1]), 1e-9);
            }
        }
}

TEST(TorTess, ClosedOutwardOnTheSurfaceAtEveryTolerance)
{
    struct Case {
        const char *name;
        struct rt_tor_internal t;
        double abs, rel, norm, chord;
    } cases[] = {
        { "rel", torus(kO, kZ, kX, 10, 2), 0, 0.01, 0, 0.24 },
        { "abs tilted", torus(kV, kH, kA, 10, 2), 0.05, 0, 0, 0.05 },
        { "abs and smaller rel", torus(kV, kH, kA, 10, 2), 0.01, 0.0001, 0, 0.0024 },
        { "norm", torus(kV, kH, kA, 7, 3), 0, 0, 0.1, 0 },
        { "left-handed", torus(kV, kH, kA, 10, 2, true), 0, 0.005, 0, 0.12 },
        { "thin tube", torus(kO, kH, kA, 50, 0.5), 0.01, 0, 0, 0.01 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessRun run(ID_TOR, &c.t, sizeof(c.t), ttol_of(c.abs, c.rel, c.norm), kTol);
        expect_sound(run, c.t, c.chord);
    }
}

TEST(TorTess, NormalLimitRaisesBothCounts)
{
    struct rt_tor_internal t = torus(kO, kZ, kX, 10, 2);
    TessRun run(ID_TOR, &t, sizeof(t), ttol_of(0, 0, 0.1), kTol);
    ASSERT_EQ(run.ret, 0);
    EXPECT_EQ(run.sh.faces(), 32 * 32);
}

TEST(TorTess, VolumeApproachesTheTorus)
{
    struct rt_tor_internal t = torus(kV, kH, kA, 10, 2);
    ld exact = 2 * M_PI * M_PI * 10 * 4, last = 0;
    for (double rel : { 0.01, 0.001, 0.0001 }) {
        TessRun run(ID_TOR, &t, sizeof(t), ttol_of(0, rel, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        ld vol = shell_check::volume(run.sh);
        EXPECT_GT(vol, last);
        EXPECT_LT(vol, exact);
        last = vol;
    }
    EXPECT_NEAR((double)(last / exact), 1.0, 3e-3);
}

TEST(TorTess, RefusalsMakeNothing)
{
    struct rt_tor_internal good = torus(kO, kZ, kX, 10, 2);
    struct rt_tor_internal nan_v = good, inf_h = good, no_tube = good, no_sweep = good;
    nan_v.v[1] = NAN;
    inf_h.h[2] = INFINITY;
    no_tube.r_h = 0;
    no_sweep.r_a = -1;
    struct Case {
        const char *name;
        struct rt_tor_internal t;
        struct kg_tess_tol tt;
        const char *says;
    } cases[] = {
        { "3600 x 3600 quads", good, ttol_of(1e-7, 0, 0), "faces exceed the limit of 4000000" },
        { "NaN centre", nan_v, ttol_of(0, 0, 0), "not finite" },
        { "infinite axis", inf_h, ttol_of(0, 0, 0), "not finite" },
        { "no tube", no_tube, ttol_of(0, 0, 0), "must be positive" },
        { "negative sweep", no_sweep, ttol_of(0, 0, 0), "must be positive" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt::LogCapture log;
        TessRun run(ID_TOR, &c.t, sizeof(c.t), c.tt, kTol);
        EXPECT_EQ(run.ret, -1);
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

} // namespace
