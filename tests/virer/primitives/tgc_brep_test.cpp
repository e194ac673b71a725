/*
 * tgc_brep_test.cpp: the cone's and cylinder's B-rep: a valid closed
 * solid of two planar ends and a ruled side sharing their edges (or one
 * end and a side closing at an apex), every face's random points on the
 * cone with the face normal pointing out by the row's own ray slot and,
 * for circular cylinders, by the closed form; both handednesses, sheared
 * and mirrored records; appending; refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane_surface.h"
#include "virer/functab.h"
#include "virer/primitives/tgc.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

// Converts cone and cylinder records to B-reps and compares them with an independent reference:
// the record's own ray slot, or a formula for the upright cylinder. A TgcCase row becomes a record
// in make_tgc, convert turns that into a Conv, and the shared checks then sample its faces. The
// ray slot can be asked only after PrimSolid::prep() has succeeded. Several tests share the kCases
// table, two of them by row number.
const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// One row: the record's six vectors and the expected counts. Rows that leave the counts out get
// zeros, which the tests using such rows don't read.
struct TgcCase {
    const char *name;
    double v[3], h[3], a[3], b[3], c[3], d[3];
    int faces, vertices, edges;
};

// Copies the vectors unchecked, so zero axes and NaN reach the converter as written; the refusal
// test depends on that.
struct rt_tgc_internal make_tgc(const TgcCase &k)
{
    struct rt_tgc_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TGC_INTERNAL_MAGIC;
    KN_VMOVE(t.v, k.v);
    KN_VMOVE(t.h, k.h);
    KN_VMOVE(t.a, k.a);
    KN_VMOVE(t.b, k.b);
    KN_VMOVE(t.c, k.c);
    KN_VMOVE(t.d, k.d);
    return t;
}

// An upper bound on how far the solid reaches from the origin, for perpendicular semi-axes: |V| +
// |H| + the longest semi-axis. For the first row that is 3.74 + 10 + 2 = 15.74.
double tgc_scale(const struct rt_tgc_internal &t)
{
    return KN_MAGNITUDE(t.v) + KN_MAGNITUDE(t.h) +
           fmax(fmax(KN_MAGNITUDE(t.a), KN_MAGNITUDE(t.b)),
                fmax(KN_MAGNITUDE(t.c), KN_MAGNITUDE(t.d)));
}

/* The B-rep against the row's own ray slot, on top of the shared checks. */
void expect_tgc_brep(const struct rt_tgc_internal &t, const Conv &c, uint64_t seed)
{
    PrimSolid s(ID_TGC, &t, sizeof(t));
    // ASSERT_EQ needs a void function and leaves only this helper; the calling test goes on with
    // its next line.
    ASSERT_EQ(s.prep(), 0);
    double scale = tgc_scale(t);
    // The limits 1e-7 and 1e-6 are looser than the 1e-12 and 1e-9 used with the closed form below.
    // Passing the scale along ties the comparison to the record's size.
    expect_closed_brep(c, ray_truth(&s, 1e-3 * scale), scale, 1e-7, 1e-6, 48, seed);
}

// A solid with two real ends has 3 faces, 2 vertices and 3 edges; one with an apex loses an end
// face and its rim edge and has 2 of each. Other tests pick rows by position: rows 0 and 1 must
// stay the upright cylinder of radius 2 and its mirrored twin, and row 2 must keep 3 faces, so new
// rows belong at the end. "sheared" scales A by 0.5 but B by 3, so its top is no scaled copy of
// its base.
const TgcCase kCases[] = {
    { "rcc",
      { 1, 2, 3 },
      { 0, 0, 10 },
      { 2, 0, 0 },
      { 0, 2, 0 },
      { 2, 0, 0 },
      { 0, 2, 0 },
      3,
      2,
      3 },
    { "rcc left-handed",
      { 1, 2, 3 },
      { 0, 0, 10 },
      { 2, 0, 0 },
      { 0, -2, 0 },
      { 2, 0, 0 },
      { 0, -2, 0 },
      3,
      2,
      3 },
    { "truncated elliptical cone",
      { -4, 0, 1 },
      { 0, 8, 0 },
      { 3, 0, 0 },
      { 0, 0, 1.5 },
      { 1, 0, 0 },
      { 0, 0, 0.5 },
      3,
      2,
      3 },
    { "sheared",
      { 0, 0, 0 },
      { 2, 1, 6 },
      { 0, 4, 0 },
      { -1, 0, 0 },
      { 0, 2, 0 },
      { -3, 0, 0 },
      3,
      2,
      3 },
    { "apex top",
      { 5, 5, 5 },
      { 1, 1, 9 },
      { 3, 0, 0 },
      { 0, 2, 0 },
      { 0, 0, 0 },
      { 0, 0, 0 },
      2,
      2,
      2 },
    { "apex base",
      { 5, 5, 5 },
      { 0, 0, -9 },
      { 0, 0, 0 },
      { 0, 0, 0 },
      { 3, 0, 0 },
      { 0, 2, 0 },
      2,
      2,
      2 },
};

TEST(TgcBrep, TableOfRecordsGivesClosedSolidsOnTheCone)
{
    for (const TgcCase &k : kCases) {
        SCOPED_TRACE(k.name);
        struct rt_tgc_internal t = make_tgc(k);
        Conv c = convert(ID_TGC, &t, sizeof(t), &kTol);
        expect_tgc_brep(t, c, 31);
        EXPECT_EQ(c.brep->m_F.Count(), k.faces);
        EXPECT_EQ(c.brep->m_V.Count(), k.vertices);
        EXPECT_EQ(c.brep->m_E.Count(), k.edges);
        // V - E + F of a closed shell without handles: 2 - 3 + 3 for two ends, 2 - 2 + 2 with an
        // apex.
        EXPECT_EQ(euler(*c.brep), 2);
    }
}

/* The closed form of a right circular cylinder: radius 2 about the z axis
 * through (1, 2), z from 3 to 13; the outward normal of whichever surface
 * is nearest. */
TEST(TgcBrep, RightCircularCylinderMatchesItsClosedForm)
{
    // Row 1 differs from row 0 only in the sign of B and D. Both describe the same points, so one
    // formula serves both and a normal that followed the handedness would show up.
    for (int flip = 0; flip < 2; flip++) {
        SCOPED_TRACE(flip);
        TgcCase k = kCases[flip];
        struct rt_tgc_internal t = make_tgc(k);
        // Goes through the ID_REC slot, with the same record struct that the other tests pass to
        // ID_TGC.
        Conv c = convert(ID_REC, &t, sizeof(t), &kTol);
        // Takes the smallest distance to the side and the two end planes. At (3, 2, 5) r is 2, so
        // the three values are 0, 2 and 8 and the result is 0.
        auto dist = [](const double *p) {
            double r = hypot(p[0] - 1, p[1] - 2);
            double e[3] = { fabs(r - 2), fabs(p[2] - 3), fabs(p[2] - 13) };
            return fmin(e[0], fmin(e[1], e[2]));
        };
        auto grad = [](const double *p, double *g) {
            double r = hypot(p[0] - 1, p[1] - 2);
            double e[3] = { fabs(r - 2), fabs(p[2] - 3), fabs(p[2] - 13) };
            // Ties on a rim go to the side. The side's vector has length r rather than 1. At the
            // base centre (1, 2, 3) the distances are 2, 0 and 10, so the result is (0, 0, -1).
            if (e[0] <= e[1] && e[0] <= e[2])
                KN_VSET(g, p[0] - 1, p[1] - 2, 0);
            else
                KN_VSET(g, 0, 0, e[1] < e[2] ? -1 : 1);
            return true;
        };
        expect_closed_brep(c, implicit_truth(dist, grad), 20, 1e-12, 1e-9);
        /* the base is planar with its normal against H, the top along it */
        int planar_down = 0, planar_up = 0;
        for (int fi = 0; fi < c.brep->m_F.Count(); fi++) {
            const kon::ON_BrepFace &f = c.brep->m_F[fi];
            // Cast gives null for a surface of another class, which leaves out the ruled side.
            if (!kon::ON_PlaneSurface::Cast(f.SurfaceOf()))
                continue;
            kon::ON_Interval du = f.Domain(0), dv = f.Domain(1);
            kon::ON_3dVector n = f.NormalAt(du.Mid(), dv.Mid());
            // NormalAt follows the surface's own direction; m_bRev marks a face that runs against
            // it, so the sign must be turned to get the face's outward side.
            if (f.m_bRev)
                n = -n;
            planar_down += n.z < -0.999999;
            planar_up += n.z > 0.999999;
        }
        // Checking both counts catches two ends that face the same way, which would give 2 and 0.
        EXPECT_EQ(planar_down, 1);
        EXPECT_EQ(planar_up, 1);
    }
}

TEST(TgcBrep, RandomMirroredConesAgreeWithTheRaySlot)
{
    // The seed is fixed and runs on through the whole loop, so adding, dropping or reordering a
    // draw changes the cones after it.
    uint64_t seed = 4242;
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        double x[3], y[3], z[3];
        random_frame(&seed, n % 2 == 1, x, y, z);
        double la = prim_rand(&seed, 0.5, 5), lb = prim_rand(&seed, 0.5, 5);
        // n = 2, 5 and 8 get ratio 0, which makes C and D zero and the top an apex. Otherwise one
        // ratio scales both axes, so the top keeps the base's proportions.
        double ratio = n % 3 == 2 ? 0.0 : prim_rand(&seed, 0.2, 2);
        double lh = prim_rand(&seed, 1, 10), shear = prim_rand(&seed, -0.5, 0.5);
        TgcCase k = { "random",    { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 },
                      { 0, 0, 0 }, { 0, 0, 0 }, 0,           0,           0 };
        for (int i = 0; i < 3; i++) {
            k.v[i] = prim_rand(&seed, -20, 20);
            k.a[i] = la * x[i];
            k.b[i] = lb * y[i];
            k.c[i] = ratio * k.a[i];
            k.d[i] = ratio * k.b[i];
            // The lean along x is at most half of lh, while the part along z stays lh, at least 1.
            // H therefore can't fall into the base plane, which would be refused.
            k.h[i] = lh * z[i] + shear * lh * x[i];
        }
        struct rt_tgc_internal t = make_tgc(k);
        Conv c = convert(ID_TGC, &t, sizeof(t), &kTol);
        expect_tgc_brep(t, c, 100 + n);
        EXPECT_EQ(euler(*c.brep), 2);
    }
}

// Row 2 adds its 3 faces to a B-rep that already holds one, making 4. The old face must stay at
// index 0 and in place, which its point at (100, 0, 0) shows.
TEST(TgcBrep, AppendsAfterTheFacesAlreadyThere)
{
    struct rt_tgc_internal t = make_tgc(kCases[2]);
    Conv c = convert(ID_TGC, &t, sizeof(t), &kTol, prefilled_brep());
    ASSERT_EQ(c.faces_before, 1);
    EXPECT_EQ(c.brep->m_F.Count(), 4);
    EXPECT_EQ(invalid_text(*c.brep), "");
    EXPECT_LT(c.brep->m_F[0].PointAt(0, 0).DistanceTo(kon::ON_3dPoint(100, 0, 0)), 1e-15);
    PrimSolid s(ID_TGC, &t, sizeof(t));
    ASSERT_EQ(s.prep(), 0);
    FaceStats st = check_faces(*c.brep, ray_truth(&s, 0.01), 24, 9, 1);
    // The limits below mean something only where points were sampled, so faces without samples are
    // ruled out first.
    EXPECT_EQ(st.empty_faces, 0);
    EXPECT_LE(st.worst_dist, 1e-7 * 10);
    EXPECT_LE(st.worst_nerr, 1e-6);
}

TEST(TgcBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    // The rows have one defect apiece and name the message it must cause, so a refusal for some
    // other reason fails too. "line top", for instance, has a zero D beside a sound C, whereas an
    // apex needs both to be zero.
    const struct {
        TgcCase k;
        const char *message;
    } cases[] = {
        { { "line top",
            { 0, 0, 0 },
            { 0, 0, 5 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { 1, 0, 0 },
            { 0, 0, 0 } },
          "one zero semi-axis" },
        { { "both apexes",
            { 0, 0, 0 },
            { 0, 0, 5 },
            { 0, 0, 0 },
            { 0, 0, 0 },
            { 0, 0, 0 },
            { 0, 0, 0 } },
          "both ends degenerate" },
        { { "zero H",
            { 0, 0, 0 },
            { 0, 0, 0 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { 1, 0, 0 },
            { 0, 1, 0 } },
          "zero length H" },
        { { "H in the base plane",
            { 0, 0, 0 },
            { 3, 0, 0 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { 1, 0, 0 },
            { 0, 1, 0 } },
          "A-B plane" },
        { { "A not perpendicular to B",
            { 0, 0, 0 },
            { 0, 0, 5 },
            { 1, 0, 0 },
            { 1, 1, 0 },
            { 1, 0, 0 },
            { 1, 1, 0 } },
          "not perpendicular" },
        { { "C against A",
            { 0, 0, 0 },
            { 0, 0, 5 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { -1, 0, 0 },
            { 0, 1, 0 } },
          "not parallel" },
        { { "NaN in D",
            { 0, 0, 0 },
            { 0, 0, 5 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { 1, 0, 0 },
            { 0, NAN, 0 } },
          "not finite" },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.k.name);
        struct rt_tgc_internal t = make_tgc(k.k);
        // A fresh capture per row, opened before the conversion, keeps an earlier row's message
        // from satisfying this one.
        kt::LogCapture log;
        // Starting from a filled B-rep also shows that a refusal leaves existing content alone.
        Conv c = convert(ID_TGC, &t, sizeof(t), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_tgc_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

} // namespace
