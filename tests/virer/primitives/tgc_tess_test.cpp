/*
 * tgc_tess_test.cpp: the cone's and cylinder's tessellation checked
 * against the solid: the counts of a tolerance-free cylinder and of apex
 * cones, a closed outward convex shell of Euler characteristic 2 with
 * every vertex on the solid's ellipses, side normals from the surface's
 * own parameterisation (none on the ends and apexes), the volume below
 * and tending to the frustum's, refinement along a slanted cone, either
 * handedness, and refusals that make nothing.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/tgc.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;
using tess_fixture::convex_fault;
using tess_fixture::tgc;
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* The solid in its own terms: p - V = f H + x ua + y ub. */
struct Tgc {
    // Only a reference, so the record has to outlive this object, and a later change to the record
    // would not reach the lengths computed in the constructor.
    const struct rt_tgc_internal &t;
    ld ua[3], ub[3], a, b, c, d, hs; /* hs: H across the end planes */
    explicit Tgc(const struct rt_tgc_internal &tt) : t(tt)
    {
        // Both base lengths divide below, so a Tgc can be built only for a record whose A and B
        // are not zero.
        ld la = KN_MAGNITUDE(t.a), lb = KN_MAGNITUDE(t.b);
        for (int k = 0; k < 3; k++) {
            ua[k] = t.a[k] / la;
            ub[k] = t.b[k] / lb;
        }
        a = la;
        b = lb;
        // Projections and not lengths, so c and d would come out negative if C or D pointed
        // against A or B.
        c = t.c[0] * ua[0] + t.c[1] * ua[1] + t.c[2] * ua[2];
        d = t.d[0] * ub[0] + t.d[1] * ub[1] + t.d[2] * ub[2];
        ld n[3] = { ua[1] * ub[2] - ua[2] * ub[1], ua[2] * ub[0] - ua[0] * ub[2],
                    ua[0] * ub[1] - ua[1] * ub[0] };
        // The sign tells the handedness of A, B and H: positive when they are right-handed.
        // Replacing B by its reverse turns it negative.
        hs = n[0] * t.h[0] + n[1] * t.h[1] + n[2] * t.h[2];
    }
    void coords(const double p[3], ld *f, ld *x, ld *y) const
    {
        /* Cramer on the columns H, ua, ub */
        ld m[3][3], r[3];
        // The axes need not be perpendicular to each other, and H may lean, so the three
        // coordinates come from a full 3 by 3 system and not from dot products.
        for (int k = 0; k < 3; k++) {
            m[k][0] = t.h[k];
            m[k][1] = ua[k];
            m[k][2] = ub[k];
            r[k] = (ld)p[k] - t.v[k];
        }
        auto det = [](ld q[3][3]) {
            return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                   q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                   q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
        };
        // The determinant is zero only if H lies in the plane of the ends, which no solid with a
        // volume does.
        ld dm = det(m), out[3];
        for (int col = 0; col < 3; col++) {
            ld q[3][3];
            memcpy(q, m, sizeof(q));
            for (int k = 0; k < 3; k++)
                q[k][col] = r[k];
            out[col] = det(q) / dm;
        }
        *f = out[0];
        *x = out[1];
        *y = out[2];
    }
    /* Off the side's ellipse at p's level; 1 off the ends' span. */
    double error(const double p[3]) const
    {
        ld f, x, y;
        coords(p, &f, &x, &y);
        if (f < -1e-12 || f > 1 + 1e-12)
            return 1.0;
        // Semi-axes of the section at fraction f of the height. An apex has both at zero and
        // cannot be divided by, so there the distance from the axis is the error. A line-shaped
        // end has only one zero semi-axis and is not caught by that case, so such a solid is not
        // passed through here.
        ld af = a + f * (c - a), bf = b + f * (d - b);
        if (fabsl(af) < 1e-12 && fabsl(bf) < 1e-12) /* an apex */
            return (double)(fabsl(x) + fabsl(y));
        return (double)fabsl((x / af) * (x / af) + (y / bf) * (y / bf) - 1);
    }
    /* The outward side normal at p from the parameterisation. */
    void side_normal(const double p[3], double n[3]) const
    {
        ld f, x, y;
        coords(p, &f, &x, &y);
        // The cosine and sine of the ellipse's parameter at p, found by dividing out the
        // semi-axes. This requires that p is on the side and not at an apex.
        ld af = a + f * (c - a), bf = b + f * (d - b), cp = x / af, sp = y / bf;
        ld dphi[3], df[3], out[3], len = 0;
        for (int k = 0; k < 3; k++) {
            dphi[k] = -sp * af * ua[k] + cp * bf * ub[k];
            df[k] = t.h[k] + cp * (c - a) * ua[k] + sp * (d - b) * ub[k];
        }
        // The tangent around times the tangent along the height points outward for a right-handed
        // solid: on a unit cylinder at (1, 0, 0) it is (0, 1, 0) x (0, 0, 5) = (5, 0, 0). A
        // left-handed one gets the opposite, which the sign s undoes.
        out[0] = dphi[1] * df[2] - dphi[2] * df[1];
        out[1] = dphi[2] * df[0] - dphi[0] * df[2];
        out[2] = dphi[0] * df[1] - dphi[1] * df[0];
        for (int k = 0; k < 3; k++)
            len += out[k] * out[k];
        ld s = hs > 0 ? 1 : -1;
        for (int k = 0; k < 3; k++)
            n[k] = (double)(s * out[k] / sqrtl(len));
    }
    ld volume() const
    {
        // The integral of the section's area over the height. For a cone with a = b = 1 and c = d
        // = 0 the bracket is 1 - 1 + 1/3, the familiar third. Only the height across the ends
        // counts, so a lean does not change the volume.
        return M_PI * fabsl(hs) * (a * b + (a * (d - b) + b * (c - a)) / 2 + (c - a) * (d - b) / 3);
    }
    /* Whether a use should carry a normal: not on an end, not at an apex. */
    bool want(const double p[3], const double face_n[3], double n[3]) const
    {
        ld en[3] = { ua[1] * ub[2] - ua[2] * ub[1], ua[2] * ub[0] - ua[0] * ub[2],
                     ua[0] * ub[1] - ua[1] * ub[0] };
        // The cross product is shorter than 1 if A and B are not perpendicular, so the limit is
        // scaled by its length. A face parallel to the ends is taken for an end, which is why a
        // rim vertex wants no normal there but does want one in the side's triangles.
        ld len = sqrtl(en[0] * en[0] + en[1] * en[1] + en[2] * en[2]);
        if (fabsl(en[0] * face_n[0] + en[1] * face_n[1] + en[2] * face_n[2]) > (1 - 1e-9) * len)
            return false;
        ld f, x, y;
        coords(p, &f, &x, &y);
        ld af = a + f * (c - a), bf = b + f * (d - b);
        if (fabsl(af) < 1e-9 && fabsl(bf) < 1e-9)
            return false;
        side_normal(p, n);
        return true;
    }
};

/* convex: the ends proportional (c/a = d/b), so the side's quads are
 * planar and no diagonal folds in */
void expect_sound(const TessRun &run, const struct rt_tgc_internal &t, bool convex)
{
    // A failed ASSERT leaves only this helper, and the test that called it carries on.
    ASSERT_EQ(run.ret, 0);
    const shell_check::Shell &sh = run.sh;
    Tgc g(t);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(sh.euler(), 2);
    if (convex)
        EXPECT_EQ(convex_fault(sh), "");
    // The vertices lie on the solid, so the flat facets cut away volume and the shell must stay
    // below the exact value. The lower bound of one half catches a shell that is inverted or
    // largely collapsed.
    ld vol = shell_check::volume(sh);
    EXPECT_GT(vol, 0.5L * g.volume());
    EXPECT_LT(vol, g.volume());
    EXPECT_LT(shell_check::max_over_vertices(sh, [&](const double p[3]) { return g.error(p); }),
              1e-12);
    EXPECT_EQ(
        shell_check::normal_fault(
            sh, [&](const double p[3], const double *fn, double n[3]) { return g.want(p, fn, n); },
            1e-9),
        "");
    EXPECT_EQ(shell_check::plane_fault(sh, kTol.dist), "");
}

const double kO[3] = { 0, 0, 0 }, kX[3] = { 1, 0, 0 }, kY[3] = { 0, 1, 0 };
const double kH5[3] = { 0, 0, 5 };
const double kV[3] = { 2, -1, 3 }, kA[3] = { 2, 1, -2 }, kB[3] = { 0.5, 1, 1.5 };
const double kSlant[3] = { 4, 3, 6 };

/* Faces by vertex count. */
int faces_of(const shell_check::Shell &sh, size_t n)
{
    int k = 0;
    for (const shell_check::Face &f : sh.same)
        k += f.vus.size() == n;
    return k;
}

TEST(TgcTess, ShortCylinderWithoutTolerance)
{
    struct rt_tgc_internal t = tgc(kO, kH5, kX, kY, 1, 1);
    // Both table rows get the same record and must give the same counts.
    for (int id : { ID_TGC, ID_REC }) {
        TessRun run(id, &t, sizeof(t), ttol_of(0, 0, 0), kTol);
        expect_sound(run, t, true);
        // Eight points on each end make 16 vertices. The eight side quads split into 16 triangles,
        // and the two octagons bring the faces to 18. With 8 + 8 rim edges, 8 uprights and 8
        // diagonals, 16 - 32 + 18 = 2.
        EXPECT_EQ(run.sh.vertices, 16);
        EXPECT_EQ(faces_of(run.sh, 8), 2);
        EXPECT_EQ(faces_of(run.sh, 3), 16);
        EXPECT_EQ(run.sh.faces(), 18);
        /* the ends' edges are real edges of the solid */
        int real = 0;
        for (const shell_check::Face &f : run.sh.same)
            if (f.vus.size() == 8)
                for (const struct vertexuse *vu : f.vus)
                    real += vu->up.eu_p->e_p->is_real;
        EXPECT_EQ(real, 16);
    }
}

TEST(TgcTess, ApexConesShareOneVertexWithoutNormals)
{
    for (bool at_top : { true, false }) {
        SCOPED_TRACE(at_top ? "apex at the top" : "apex at the base");
        struct rt_tgc_internal t = tgc(kO, kH5, kX, kY, 0, 0);
        if (!at_top) {
            KN_VMOVE(t.c, kX);
            KN_VMOVE(t.d, kY);
            KN_VSETALL(t.a, 0.0);
            KN_VSETALL(t.b, 0.0);
            t.a[0] = 1e-5; /* shorter than half the tolerance */
            t.b[1] = 1e-5;
        }
        TessRun run(ID_TGC, &t, sizeof(t), ttol_of(0, 0, 0), kTol);
        /* the base's stand-in vectors are below the tolerance: its apex
         * sits at V */
        if (!at_top) {
            KN_VSETALL(t.a, 0.0);
            t.a[0] = 1;
            KN_VSETALL(t.b, 0.0);
            t.b[1] = 1;
            KN_VSCALE(t.c, kX, 1);
        }
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(run.sh.euler(), 2);
        // Eight rim points and one apex. With 16 edges and 9 faces, 9 - 16 + 9 = 2, which holds
        // only if the apex is one shared vertex and not eight coincident ones.
        EXPECT_EQ(run.sh.vertices, 9);
        EXPECT_EQ(faces_of(run.sh, 8), 1);
        EXPECT_EQ(faces_of(run.sh, 3), 8);
        point_t apex;
        KN_VMOVE(apex, kO);
        if (at_top)
            KN_VMOVE(apex, kH5);
        int apex_uses = 0;
        for (const shell_check::Face &f : run.sh.same)
            for (const struct vertexuse *vu : f.vus)
                if (KN_VNEAR_EQUAL(shell_check::at(vu), apex, 1e-15)) {
                    apex_uses++;
                    // The side has no single normal at its apex, so no use there may carry one.
                    // Each of the eight side triangles uses the apex once.
                    EXPECT_EQ(vu->a.magic_p, nullptr);
                }
        EXPECT_EQ(apex_uses, 8);
        EXPECT_GT(shell_check::volume(run.sh), 0);
        EXPECT_LT(shell_check::volume(run.sh), M_PI * 5 / 3);
    }
}

TEST(TgcTess, ClosedOutwardOnTheSolid)
{
    double left_b[3];
    KN_VREVERSE(left_b, kB);
    struct Case {
        const char *name;
        struct rt_tgc_internal t;
        struct kg_tess_tol tt;
        bool convex;
    } cases[] = {
        { "slanted cone, rel", tgc(kV, kSlant, kA, kB, 0.3, 0.6), ttol_of(0, 0.01, 0), false },
        { "slanted cone, abs", tgc(kV, kSlant, kA, kB, 1.7, 0.4), ttol_of(0.02, 0, 0), false },
        { "norm", tgc(kV, kSlant, kA, kB, 0.5, 0.5), ttol_of(0, 0, 0.1), true },
        { "left-handed", tgc(kV, kSlant, kA, left_b, 0.6, 1.3), ttol_of(0, 0.01, 0), false },
        { "left-handed cone", tgc(kV, kSlant, kA, left_b, 0.4, 0.4), ttol_of(0, 0.01, 0), true },
        { "tall cylinder", tgc(kV, kSlant, kA, kB, 1, 1), ttol_of(0, 0, 0), true },
        { "apex at top, tilted", tgc(kV, kSlant, kA, kB, 0, 0), ttol_of(0, 0.005, 0), true },
        { "apex at top, tall", tgc(kV, kSlant, kA, kB, 0, 0), ttol_of(0, 0.0005, 0), true },
    };
    // Stretches the last row, addressed by its index, so a case inserted before it would move the
    // stretch to another solid.
    KN_VSCALE(cases[7].t.h, cases[7].t.h, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessRun run(ID_TGC, &c.t, sizeof(c.t), c.tt, kTol);
        expect_sound(run, c.t, c.convex);
        // The tessellation may work with adjusted vectors, but the record handed to it must come
        // back unchanged.
        EXPECT_EQ(memcmp(run.record(), &c.t, sizeof(c.t)), 0);
    }
}

TEST(TgcTess, SlantedConeIsRefinedAlongItsHeight)
{
    const double h[3] = { 6, 0, 40 };
    struct rt_tgc_internal t = tgc(kO, h, kX, kY, 8, 8);
    TessRun run(ID_TGC, &t, sizeof(t), ttol_of(0, 0, 0), kTol);
    expect_sound(run, t, true);
    /* 8 points a level at this tolerance: more than two levels */
    EXPECT_GT(run.sh.vertices, 16);
    // Each level is a complete ring of eight, so a remainder would mean a level with a different
    // number of points.
    EXPECT_EQ(run.sh.vertices % 8, 0);
}

TEST(TgcTess, LineEndLeavesTheNormalAngleToTheOther)
{
    /* the top is a segment along D: its normal-angle term would be zero */
    struct rt_tgc_internal t = tgc(kO, kH5, kX, kY, 0, 1);
    Tgc g(t);
    for (double norm : { 0.1, 0.01 }) {
        SCOPED_TRACE(norm);
        TessRun run(ID_TGC, &t, sizeof(t), ttol_of(0, 0, norm), kTol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(run.sh.euler(), 2);
        EXPECT_GT(shell_check::volume(run.sh), 0.9L * g.volume());
        EXPECT_LT(shell_check::volume(run.sh), g.volume());
        /* the base's angle decides: 2 atan(tan(norm)) = 2 norm a step */
        int n = (int)(M_PI / 2 / (2 * norm) + 0.9999);
        EXPECT_EQ(faces_of(run.sh, 4 * n), 1);
    }
}

TEST(TgcTess, VolumeApproachesTheFrustum)
{
    struct rt_tgc_internal t = tgc(kV, kSlant, kA, kB, 0.3, 0.6);
    Tgc g(t);
    ld last = 0;
    for (double rel : { 0.01, 0.001, 0.0001 }) {
        TessRun run(ID_TGC, &t, sizeof(t), ttol_of(0, rel, 0), kTol);
        ASSERT_EQ(run.ret, 0);
        ld vol = shell_check::volume(run.sh);
        // A finer tolerance puts more points on the same solid, so each inscribed shell must hold
        // more than the one before. Only the last has to come within 0.1 percent of the exact
        // volume.
        EXPECT_GT(vol, last);
        last = vol;
    }
    EXPECT_NEAR((double)(last / g.volume()), 1.0, 1e-3);
}

TEST(TgcTess, FinerThanTheDistanceToleranceIsRaisedToIt)
{
    struct rt_tgc_internal t = tgc(kO, kH5, kX, kY, 1, 1);
    kt::LogCapture log;
    TessRun fine(ID_TGC, &t, sizeof(t), ttol_of(1e-9, 0, 0), kTol);
    TessRun at(ID_TGC, &t, sizeof(t), ttol_of(kTol.dist, 0, 0), kTol);
    ASSERT_EQ(fine.ret, 0);
    ASSERT_EQ(at.ret, 0);
    // Equal face counts show that the finer request was worked at exactly the distance tolerance,
    // not merely at something coarser.
    EXPECT_EQ(fine.sh.faces(), at.sh.faces());
    EXPECT_NE(log.text.find("Cannot tessellate a TGC to finer tolerance"), std::string::npos);
}

TEST(TgcTess, RefusalsMakeNothing)
{
    const double tiny[3] = { 1e-4, 0, 0 }, tiny_y[3] = { 0, 1e-4, 0 }, far[3] = { 0, 0, 1e9 };
    struct rt_tgc_internal points = tgc(kO, kH5, tiny, tiny_y, 1, 1);
    struct rt_tgc_internal top_line = tgc(kO, kH5, kX, kY, 0, 0);
    // Base vectors this short count as a point, while C is zero and D keeps its full length, so
    // the top is a line and the solid has no end with an area.
    top_line.a[0] = 1e-5;
    KN_VMOVE(top_line.d, kY);
    top_line.b[1] = 1e-5;
    // inf_c is copied while nan_h is still a valid cylinder, so each record ends up with just one
    // bad component.
    struct rt_tgc_internal nan_h = tgc(kO, kH5, kX, kY, 1, 1), inf_c = nan_h;
    nan_h.h[0] = NAN;
    inf_c.c[0] = INFINITY;
    // A height of 1e9 on a radius of 1 asks for so many levels that the face count passes the
    // limit.
    struct rt_tgc_internal needle = tgc(kO, far, kX, kY, 1, 1);
    struct Case {
        const char *name;
        struct rt_tgc_internal t;
        struct kg_tess_tol tt;
        const char *says;
    } cases[] = {
        { "every length too short", points, ttol_of(0, 0, 0), "Illegal TGC a, b, and c or d" },
        { "point base, line top", top_line, ttol_of(0, 0, 0), "Illegal TGC a, b, and c or d" },
        { "NaN H", nan_h, ttol_of(0, 0, 0), "not finite" },
        { "infinite C", inf_c, ttol_of(0, 0, 0), "not finite" },
        { "normal angle too fine", tgc(kO, kH5, kX, kY, 1, 1), ttol_of(0, 0, 1e-9),
          "points a quarter ellipse exceed" },
        { "levels past the face limit", needle, ttol_of(0, 0, 0),
          "faces exceed the limit of 4000000" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kt::LogCapture log;
        TessRun run(ID_TGC, &c.t, sizeof(c.t), c.tt, kTol);
        EXPECT_EQ(run.ret, -1);
        // A refusal has to come before anything is built, or be cleaned up, since the model must
        // be left empty.
        EXPECT_TRUE(run.model_empty());
        EXPECT_NE(log.text.find(c.says), std::string::npos) << log.text;
    }
}

} // namespace
