/*
 * part_tess_test.cpp: the particle's tessellation checked against the
 * hull of its two spheres: ring counts, a closed outward shell of Euler
 * characteristic 2, convex (every vertex behind every face), vertices on
 * the sphere caps the hull keeps, normals of those spheres, a volume below
 * and tending to the hull's closed form; particles whose hull is one
 * sphere and unusable records make nothing.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/part.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;
using tess_fixture::convex_fault;
using tess_fixture::particle;
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* The hull in its own terms: sin f, where the cone touches the spheres. */
struct Hull {
    const struct rt_part_internal &p;
    ld len, u[3], sinf;
    explicit Hull(const struct rt_part_internal &pp) : p(pp)
    {
        len = sqrtl((ld)p.part_H[0] * p.part_H[0] + (ld)p.part_H[1] * p.part_H[1] +
                    (ld)p.part_H[2] * p.part_H[2]);
        for (int k = 0; k < 3; k++)
            u[k] = p.part_H[k] / len;
        sinf = (p.part_vrad - p.part_hrad) / len;
    }
    /* The end sphere a vertex should lie on: its centre and radius; the
     * V end when its direction is at or past the tangent circle. */
    void sphere_of(const double q[3], ld c[3], ld *r) const
    {
        ld d[3], dist = 0, along = 0;
        for (int k = 0; k < 3; k++) {
            d[k] = (ld)q[k] - p.part_V[k];
            dist += d[k] * d[k];
            along += d[k] * u[k];
        }
        dist = sqrtl(dist);
        bool v_end =
            fabsl(dist - p.part_vrad) < 1e-9L * p.part_vrad && along / dist <= sinf + 1e-9L;
        for (int k = 0; k < 3; k++)
            c[k] = p.part_V[k] + (v_end ? 0 : p.part_H[k]);
        *r = v_end ? p.part_vrad : p.part_hrad;
    }
    /* Off the kept caps: |distance from the sphere| over its radius, or 1
     * for a vertex on the discarded side of a tangent circle. */
    double error(const double q[3]) const
    {
        ld c[3], r, d[3], dist = 0, along = 0;
        sphere_of(q, c, &r);
        for (int k = 0; k < 3; k++) {
            d[k] = q[k] - c[k];
            dist += d[k] * d[k];
            along += d[k] * u[k];
        }
        dist = sqrtl(dist);
        bool h_end = c[0] != (ld)p.part_V[0] || c[1] != (ld)p.part_V[1] || c[2] != (ld)p.part_V[2];
        if (h_end && along / dist < sinf - 1e-9L)
            return 1.0;
        return (double)(fabsl(dist - r) / r);
    }
    bool normal(const double q[3], double n[3]) const
    {
        ld c[3], r;
        sphere_of(q, c, &r);
        for (int k = 0; k < 3; k++)
            n[k] = (double)((q[k] - c[k]) / r);
        return true;
    }
    ld volume() const
    {
        ld R = p.part_vrad, r = p.part_hrad, cosf = sqrtl(1 - sinf * sinf);
        ld hv = R * (1 + sinf), hh = r * (1 - sinf);
        ld cap_v = M_PI * hv * hv * (3 * R - hv) / 3, cap_h = M_PI * hh * hh * (3 * r - hh) / 3;
        ld h = len + (r - R) * sinf, r1 = R * cosf, r2 = r * cosf;
        return cap_v + cap_h + M_PI * h * (r1 * r1 + r1 * r2 + r2 * r2) / 3;
    }
};

void expect_sound(const TessRun &run, const struct rt_part_internal &p)
{
    ASSERT_EQ(run.ret, 0);
    const shell_check::Shell &sh = run.sh;
    Hull hull(p);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.euler(), 2);
    EXPECT_EQ(convex_fault(sh), "");
    ld vol = shell_check::volume(sh);
    EXPECT_GT(vol, 0.5L * hull.volume());
    EXPECT_LT(vol, hull.volume());
    EXPECT_LT(shell_check::max_over_vertices(sh, [&](const double q[3]) { return hull.error(q); }),
              1e-12);
    EXPECT_EQ(shell_check::normal_fault(
                  sh,
                  [&](const double q[3], const double *, double n[3]) { return hull.normal(q, n); },
                  1e-9),
              "");
    EXPECT_EQ(shell_check::plane_fault(sh, kTol.dist), "");
}

const double kO[3] = { 0, 0, 0 }, kV[3] = { 1, -2, 3 }, kH[3] = { 2, 3, 6 }, kZ[3] = { 0, 0, 5 };

TEST(PartTess, QuarterTurnStepGivesTwoRings)
{
    /* coarse distance, the normal angle pi/4 deciding the step */
    struct rt_part_internal p = particle(kO, kZ, 1, 1);
    TessRun run(ID_PARTICLE, &p, sizeof(p), ttol_of(1e6, 0, M_PI / 4), kTol);
    expect_sound(run, p);
    EXPECT_EQ(run.sh.faces(), 40);
    EXPECT_EQ(run.sh.vertices, 26);
    TessRun coarse(ID_PARTICLE, &p, sizeof(p), ttol_of(1e6, 0, 0), kTol);
    ASSERT_EQ(coarse.ret, 0);
    EXPECT_EQ(coarse.sh.faces(), 40);
}

TEST(PartTess, ClosedConvexHullOfBothSpheres)
{
    struct Case {
        const char *name;
        struct rt_part_internal p;
        struct kg_tess_tol tt;
    } cases[] = {
        { "cylinder", particle(kV, kH, 1.5, 1.5), ttol_of(0, 0.01, 0) },
        { "cone, V end larger", particle(kV, kH, 3, 1), ttol_of(0.01, 0, 0) },
        { "cone, H end larger", particle(kV, kH, 0.5, 4), ttol_of(0, 0.005, 0) },
        { "nearly a ball", particle(kV, kH, 6.5, 0.1), ttol_of(0, 0, 0.05) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessRun run(ID_PARTICLE, &c.p, sizeof(c.p), c.tt, kTol);
        expect_sound(run, c.p);
        EXPECT_EQ(memcmp(run.record(), &c.p, sizeof(c.p)), 0);
    }
}

TEST(PartTess, VolumeApproachesTheHull)
{
    struct rt_part_internal p = particle(kV, kH, 3, 1);
    Hull hull(p);
    ld last = 0;
    for (double rel : { 0.01, 0.001, 0.0001 }) {
        TessRun run(ID_PARTICLE, &p, sizeof(p), ttol_of(0, rel, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        ld vol = shell_check::volume(run.sh);
        EXPECT_GT(vol, last);
        last = vol;
    }
    EXPECT_NEAR((double)(last / hull.volume()), 1.0, 1e-3);
}

TEST(PartTess, RefusalsMakeNothing)
{
    const double none[3] = { 0, 0, 0 };
    struct rt_part_internal good = particle(kV, kH, 3, 1), nan_h = good, inf_r = good;
    nan_h.part_H[1] = NAN;
    inf_r.part_hrad = INFINITY;
    struct Case {
        const char *name;
        struct rt_part_internal p;
        struct kg_tess_tol tt;
        const char *says;
    } cases[] = {
        { "sphere", particle(kV, none, 2, 2), ttol_of(0, 0.01, 0), "one sphere" },
        { "V sphere encloses H", particle(kV, kH, 9, 1), ttol_of(0, 0.01, 0), "one sphere" },
        { "H sphere encloses V", particle(kV, kH, 1, 8), ttol_of(0, 0.01, 0), "one sphere" },
        { "zero radius", particle(kV, kH, 3, 0), ttol_of(0, 0.01, 0), "distance tolerance" },
        { "NaN H", nan_h, ttol_of(0, 0.01, 0), "not finite" },
        { "infinite radius", inf_r, ttol_of(0, 0.01, 0), "not finite" },
        { "too many faces", good, ttol_of(1e-10, 0, 0), "exceed the limit of 4000000" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt::LogCapture log;
        TessRun run(ID_PARTICLE, &c.p, sizeof(c.p), c.tt, kTol);
        EXPECT_EQ(run.ret, -1);
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

} // namespace
