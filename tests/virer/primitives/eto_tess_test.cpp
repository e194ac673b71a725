/*
 * eto_tess_test.cpp: the elliptical torus's tessellation checked against
 * the revolved ellipse: the counts of a zero tolerance, a closed outward
 * shell of Euler characteristic 0 on the surface with the ellipse's
 * normals on every vertexuse, a volume below and tending to Pappus's, and
 * the refusals (self-overlap, zero lengths, non-finite numbers, too many
 * faces) that make nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/eto.h"
#include "kt_fatal.h"
#include "shell_check.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Nothing is validated here, so a test can build an invalid record on purpose. N and C keep the
// lengths they are given; EtoFrame does its own normalising.
struct rt_eto_internal eto(const double v[3], const double n[3], const double c[3], double r,
                           double rd)
{
    struct rt_eto_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.n, n);
    KN_VMOVE(t.c, c);
    t.r = r;
    t.rd = rd;
    return t;
}

/* Coordinates of p in its half-plane: (u along C's tilt, v across), and
 * the radial unit direction. */
struct EtoFrame {
    // nu is N at unit length, rc the length of C, and cphi and sphi the cosine and sine of the
    // angle between C and N. sphi comes from a square root and is not negative, so whether C leans
    // with N or against it shows in the sign of cphi alone.
    ld nu[3], cphi, sphi, rc;
    explicit EtoFrame(const struct rt_eto_internal &t)
    {
        ld len = sqrtl((ld)t.n[0] * t.n[0] + (ld)t.n[1] * t.n[1] + (ld)t.n[2] * t.n[2]);
        for (int k = 0; k < 3; k++)
            nu[k] = t.n[k] / len;
        rc = sqrtl((ld)t.c[0] * t.c[0] + (ld)t.c[1] * t.c[1] + (ld)t.c[2] * t.c[2]);
        ld m = (t.c[0] * nu[0] + t.c[1] * nu[1] + t.c[2] * nu[2]);
        cphi = m / rc;
        // With C parallel to N, rounding can push cphi squared just above 1; the clamp keeps the
        // root from becoming NaN.
        sphi = sqrtl(fmaxl(0, 1 - cphi * cphi));
    }
    // Splits p - V into a height z along N and a radial remainder of length rho, then rotates (rho
    // - r, z) so that u runs along C. With C along N, r = 10 and r_d = 2, a point at rho 12 and z
    // 0 gives u = 0, v = -2, which is on the surface. p must lie off the axis, since radial is
    // divided by rho.
    void uv(const struct rt_eto_internal &t, const double p[3], ld *u, ld *v, ld radial[3]) const
    {
        ld d[3] = { (ld)p[0] - t.v[0], (ld)p[1] - t.v[1], (ld)p[2] - t.v[2] };
        ld z = d[0] * nu[0] + d[1] * nu[1] + d[2] * nu[2];
        for (int k = 0; k < 3; k++)
            radial[k] = d[k] - z * nu[k];
        ld rho = sqrtl(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
        for (int k = 0; k < 3; k++)
            radial[k] /= rho;
        ld x = rho - t.r;
        *u = x * sphi + z * cphi;
        *v = -x * cphi + z * sphi;
    }
};

// The residual is dimensionless: it is 0 on the surface and 1 at the centre of the ellipse, so one
// bound serves shapes of different size.
double eto_residual(const struct rt_eto_internal &t, const EtoFrame &f, const double p[3])
{
    ld u, v, radial[3];
    f.uv(t, p, &u, &v, radial);
    return (double)fabsl(v * v / (t.rd * t.rd) + u * u / (f.rc * f.rc) - 1);
}

// Takes the gradient of the ellipse equation in (u, v) and turns it back to radial and axial parts
// with the transpose of the rotation in uv(). The common factor 2 is dropped because the result is
// normalised. The gradient vanishes only at the ellipse's centre, so a point on the surface gives
// a usable length.
bool eto_normal(const struct rt_eto_internal &t, const EtoFrame &f, const double p[3], double n[3])
{
    ld u, v, radial[3];
    f.uv(t, p, &u, &v, radial);
    ld gv = v / (t.rd * t.rd), gu = u / (f.rc * f.rc);
    ld gr = -gv * f.cphi + gu * f.sphi, gz = gv * f.sphi + gu * f.cphi;
    ld out[3], len = 0;
    for (int k = 0; k < 3; k++) {
        out[k] = gr * radial[k] + gz * f.nu[k];
        len += out[k] * out[k];
    }
    for (int k = 0; k < 3; k++)
        n[k] = (double)(out[k] / sqrtl(len));
    return true;
}

void expect_sound(const TessRun &run, const struct rt_eto_internal &t)
{
    // A fatal assertion leaves only this function: the shell checks below are skipped after a
    // failed tessellation, but the calling test carries on.
    ASSERT_EQ(run.ret, 0);
    const shell_check::Shell &sh = run.sh;
    EtoFrame f(t);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.euler(), 0);
    // Pappus: the ellipse's area, pi rc r_d, times the path of its centre, 2 pi r. For r = 10, rc
    // = 3 and r_d = 2 that is 120 pi^2, about 1184.4. The lower bound of one half catches a shell
    // that is inverted or badly collapsed.
    ld vol = shell_check::volume(sh), exact = 2 * M_PI * M_PI * t.r * f.rc * t.rd;
    EXPECT_GT(vol, 0.5L * exact);
    EXPECT_LT(vol, exact);
    EXPECT_LT(shell_check::max_over_vertices(
                  sh, [&](const double p[3]) { return eto_residual(t, f, p); }),
              1e-12);
    EXPECT_EQ(
        shell_check::normal_fault(
            sh,
            [&](const double p[3], const double *, double n[3]) { return eto_normal(t, f, p, n); },
            1e-9),
        "");
    EXPECT_EQ(shell_check::plane_fault(sh, kTol.dist), "");
}

const double kO[3] = { 0, 0, 0 }, kZ[3] = { 0, 0, 1 }, kV[3] = { 2, -3, 1 };
const double kN[3] = { 0, 3, 4 }, kTiltC[3] = { 1.2, 1.8, 1.2 }, kAlongN[3] = { 0, 1.8, 2.4 };

TEST(EtoTess, ZeroToleranceCounts)
{
    const double c[3] = { 0, 0, 3 };
    struct rt_eto_internal t = eto(kO, kZ, c, 10, 2);
    TessRun run(ID_ETO, &t, sizeof(t), ttol_of(0, 0, 0), kTol);
    expect_sound(run, t);
    // These counts agree with the Euler characteristic: 96 quadrilaterals sharing each edge in
    // pairs have 96 * 4 / 2 = 192 edges, and 96 - 192 + 96 = 0.
    EXPECT_EQ(run.sh.faces(), 96);
    EXPECT_EQ(run.sh.vertices, 96);
    for (const shell_check::Face &fc : run.sh.same)
        EXPECT_EQ(fc.vus.size(), 4u);
}

TEST(EtoTess, ClosedOutwardOnTheSurface)
{
    struct Case {
        const char *name;
        struct rt_eto_internal t;
        struct kg_tess_tol tt;
    } cases[] = {
        { "tilted C, rel", eto(kV, kN, kTiltC, 8, 1.5), ttol_of(0, 0.01, 0) },
        { "C along N, abs", eto(kV, kN, kAlongN, 8, 1.5), ttol_of(0.02, 0, 0) },
        { "C against N, norm", eto(kV, kN, kAlongN, 8, 1.5), ttol_of(0, 0, 0.1) },
        { "flat ellipse", eto(kO, kZ, kTiltC, 20, 0.3), ttol_of(0, 0.002, 0) },
    };
    // kAlongN has a zero first component, so negating the other two reverses the whole vector and
    // makes cphi -1.
    cases[2].t.c[1] = -cases[2].t.c[1];
    cases[2].t.c[2] = -cases[2].t.c[2];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessRun run(ID_ETO, &c.t, sizeof(c.t), c.tt, kTol);
        expect_sound(run, c.t);
    }
}

/* Chords within the tolerance: across a half-plane the ellipse's (to
 * first order in the algebraic distance), round the axis the circle's
 * scaled from the sweep radius. */
TEST(EtoTess, ChordsWithinTheTolerance)
{
    struct rt_eto_internal t = eto(kV, kN, kTiltC, 8, 1.5);
    EtoFrame f(t);
    for (double rel : { 0.01, 0.002 }) {
        SCOPED_TRACE(rel);
        // The relative tolerance is taken against 2 r_d = 3, the ellipse's shorter axis, so 0.01
        // allows a distance of 0.03 and 0.002 allows 0.006.
        double dtol = rel * 2 * 1.5;
        TessRun run(ID_ETO, &t, sizeof(t), ttol_of(0, rel, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        double worst_section = 0, worst_sweep = 0;
        for (const shell_check::Face &fc : run.sh.same)
            for (size_t i = 0; i < fc.vus.size(); i++) {
                const double *p = shell_check::at(fc.vus[i]);
                // The modulo closes the loop from the last corner to the first. An edge shared by
                // two faces is measured twice, which does not change a maximum.
                const double *q = shell_check::at(fc.vus[(i + 1) % fc.vus.size()]);
                ld up, vp, uq, vq, rp[3], rq[3];
                f.uv(t, p, &up, &vp, rp);
                f.uv(t, q, &uq, &vq, rq);
                double m[3] = { (p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2 };
                ld um, vm, rm[3];
                f.uv(t, m, &um, &vm, rm);
                // Equal radial directions mean both ends lie in one half-plane, so the edge is a
                // chord of the ellipse. Any other edge is taken to run round the axis at fixed (u,
                // v), which holds only while faces have no diagonal edges.
                bool same_plane = fabsl(rp[0] * rq[0] + rp[1] * rq[1] + rp[2] * rq[2] - 1) < 1e-12;
                if (same_plane) {
                    // The midpoint of a chord is inside the ellipse, so F is negative there, and
                    // -F over the gradient's length is its distance to the curve to first order.
                    // The 1 percent slack below allows for that approximation.
                    ld F = vm * vm / (t.rd * t.rd) + um * um / (f.rc * f.rc) - 1;
                    ld gu = 2 * um / (f.rc * f.rc), gv = 2 * vm / (t.rd * t.rd);
                    worst_section = fmax(worst_section, (double)(-F / sqrtl(gu * gu + gv * gv)));
                } else {
                    /* same (u, v): the chord of a circle about the axis */
                    ld rho = t.r + up * f.sphi - vp * f.cphi;
                    // Undoes the rotation in uv() to get the midpoint's radius. The sagitta grows
                    // in proportion to the radius, so the factor r / rho refers it to the sweep
                    // circle: 0.012 at rho 12 counts as 0.008 for r = 8.
                    ld rho_m = t.r + um * f.sphi - vm * f.cphi;
                    worst_sweep = fmax(worst_sweep, (double)((rho - rho_m) * t.r / rho));
                }
            }
        // Both maxima start at 0, so these lower bounds prove that edges of both kinds were met
        // and that the upper bounds were really tested.
        EXPECT_GT(worst_section, 0.0);
        EXPECT_LE(worst_section, dtol * 1.01);
        EXPECT_GT(worst_sweep, 0.0);
        EXPECT_LE(worst_sweep, dtol * (1 + 1e-9));
    }
}

TEST(EtoTess, VolumeApproachesPappus)
{
    struct rt_eto_internal t = eto(kV, kN, kTiltC, 8, 1.5);
    EtoFrame f(t);
    ld exact = 2 * M_PI * M_PI * t.r * f.rc * t.rd, last = 0;
    for (double rel : { 0.01, 0.001, 0.0001 }) {
        TessRun run(ID_ETO, &t, sizeof(t), ttol_of(0, rel, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        ld vol = shell_check::volume(run.sh);
        // Each finer tolerance must enclose more than the one before it; starting from 0 also
        // makes the first volume positive.
        EXPECT_GT(vol, last);
        last = vol;
    }
    EXPECT_NEAR((double)(last / exact), 1.0, 1e-3);
}

TEST(EtoTess, RefusalsMakeNothing)
{
    const double c3[3] = { 0, 0, 3 };
    struct rt_eto_internal good = eto(kO, kZ, c3, 10, 2);
    // With C along N the ellipse reaches r_d = 2 towards the axis, past r = 1.5. Reversing C
    // leaves the same shape, so both must be refused alike.
    struct rt_eto_internal overlap = eto(kO, kZ, c3, 1.5, 2), against = overlap;
    against.c[2] = -3;
    struct rt_eto_internal thin = good, nan_c = good, inf_v = good, no_axis = good;
    thin.rd = 5e-5;
    nan_c.c[0] = NAN;
    inf_v.v[2] = -INFINITY;
    KN_VSETALL(no_axis.n, 0.0);
    struct Case {
        const char *name;
        struct rt_eto_internal t;
        struct kg_tess_tol tt;
        int ret;
        const char *says;
    } cases[] = {
        { "overlaps itself", overlap, ttol_of(0, 0, 0), -3, "revolved ellipse overlaps itself" },
        { "overlaps, C against N", against, ttol_of(0, 0, 0), -3, "overlaps itself" },
        { "r_d too small", thin, ttol_of(0, 0, 0), -2, "r, rd, or rc zero length" },
        { "no axis", no_axis, ttol_of(0, 0, 0), -2, "zero length" },
        { "NaN C", nan_c, ttol_of(0, 0, 0), -1, "not finite" },
        { "infinite V", inf_v, ttol_of(0, 0, 0), -1, "not finite" },
        { "too many faces", good, ttol_of(1e-9, 0, 0), -1, "faces exceed the limit of 4000000" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps a message from an earlier refusal from satisfying this
        // one.
        kt::LogCapture log;
        TessRun run(ID_ETO, &c.t, sizeof(c.t), c.tt, kTol);
        EXPECT_EQ(run.ret, c.ret);
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

} // namespace
