/*
 * part_brep_test.cpp: the particle's B-rep: a valid closed solid of the
 * body and its caps sharing the tangent circles' edges (the body closing
 * at a vertex for a zero radius, one sphere for a ball hull), every
 * face's random points on the hull of the two spheres (its exact signed
 * distance) with the normal along its outward gradient and agreeing with
 * the ray slot; appending; refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/part.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Derives the type from the numbers by exact comparison: H of length zero gives a sphere whatever
// the radii, equal radii a cylinder, all else a cone. Enclosure is not looked at, so H = (0, 1, 0)
// with radii 4 and 2 is still marked as a cone although its hull is a ball.
struct rt_part_internal make_part(const double v[3], const double h[3], double rv, double rh)
{
    struct rt_part_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_PART_INTERNAL_MAGIC;
    KN_VMOVE(p.part_V, v);
    KN_VMOVE(p.part_H, h);
    p.part_vrad = rv;
    p.part_hrad = rh;
    double len = KN_MAGNITUDE(h);
    p.part_type = len == 0 ? PART_TYPE_SPHERE : rv == rh ? PART_TYPE_CYLINDER : PART_TYPE_CONE;
    return p;
}

/* The signed distance from the hull of the two spheres (rv > rh - |H|
 * and rh > rv - |H|): in meridian coordinates q = (radial, axial), the
 * body's outward normal (cos f, sin f) and its along-coordinate t =
 * q . (-sin f, cos f), 0 at the V tangent circle and |H| cos f at the H
 * one. */
double part_distance(const struct rt_part_internal &p, const double *x)
{
    // H must not be zero, since its length divides here and again in s.
    double h = KN_MAGNITUDE(p.part_H), u[3], d[3], rad[3];
    KN_VSCALE(u, p.part_H, 1.0 / h);
    KN_VSUB2(d, x, p.part_V);
    double ax = KN_VDOT(d, u);
    // Taking the axial part out of d leaves the radial vector, whose length is rho.
    KN_VJOIN1(rad, d, -ax, u);
    double rho = KN_MAGNITUDE(rad);
    // s is sin f and c is cos f. For H = (4, 4, 2) and radii 3 and 1, |H| = 6, s = 1/3 and c =
    // 0.943. If the radii differ by more than |H|, the root's argument is negative and the result
    // is NaN.
    double s = (p.part_vrad - p.part_hrad) / h, c = sqrt(1 - s * s);
    double t = -rho * s + ax * c;
    if (t < 0)
        return hypot(rho, ax) - p.part_vrad;
    if (t > h * c)
        return hypot(rho, ax - h) - p.part_hrad;
    // The body is a straight line in the meridian, touching both circles. At ax = h the term ax *
    // s is rv - rh, so the same expression becomes rho * c - rh there and one formula serves both
    // ends.
    return rho * c + ax * s - p.part_vrad;
}

// Both functions capture the record by value, so the returned Truth does not depend on the
// caller's p staying alive.
Truth part_truth(const struct rt_part_internal &p)
{
    double size = KN_MAGNITUDE(p.part_H) + p.part_vrad + p.part_hrad;
    return implicit_truth([p](const double *x) { return part_distance(p, x); },
                          [p, size](const double *x, double *g) {
                              // The step follows the particle's size so that the differences stay
                              // well above rounding: the cylinder with |H| = 10 and radii 2 has
                              // size 14 and a step of 1.4e-6.
                              double e = 1e-7 * size;
                              for (int i = 0; i < 3; i++) {
                                  double a[3], b[3];
                                  KN_VMOVE(a, x);
                                  KN_VMOVE(b, x);
                                  a[i] += e;
                                  b[i] -= e;
                                  g[i] = (part_distance(p, a) - part_distance(p, b)) / (2 * e);
                              }
                              return true;
                          });
}

struct PartCase {
    const char *name;
    double v[3], h[3], rv, rh;
    int faces, vertices, edges;
};

// Two rounded ends give three faces, and 4 - 5 + 3 = 2 for vertices, edges and faces; a zero
// radius drops one cap with one vertex and two edges, and 3 - 3 + 2 = 2 still. The last row comes
// close to enclosure: the radii differ by 0.9 and |H| is 1, so s = 0.9 and the body shrinks to a
// length of h * c = 0.44.
const PartCase kCases[] = {
    { "cylinder", { 0, 0, 0 }, { 0, 0, 10 }, 2, 2, 3, 4, 5 },
    { "cone, V end larger", { 1, -2, 3 }, { 4, 4, 2 }, 3, 1, 3, 4, 5 },
    { "cone, H end larger", { 1, -2, 3 }, { -4, 0, 2 }, 0.5, 2.5, 3, 4, 5 },
    { "point at V", { 0, 5, 0 }, { 0, 6, 0 }, 0, 2, 2, 3, 3 },
    { "point at H", { 0, 5, 0 }, { 8, 0, 0 }, 1.5, 0, 2, 3, 3 },
    { "nearly enclosing", { 0, 0, 0 }, { 0, 0, 1 }, 3, 2.1, 3, 4, 5 },
};

// Unlike the size in part_truth, this includes the distance of V from the origin, because rounding
// in the coordinates grows with it.
double part_scale(const struct rt_part_internal &p)
{
    return KN_MAGNITUDE(p.part_V) + KN_MAGNITUDE(p.part_H) + p.part_vrad + p.part_hrad;
}

TEST(PartBrep, TableOfRecordsGivesClosedSolidsOnTheHull)
{
    for (const PartCase &k : kCases) {
        SCOPED_TRACE(k.name);
        struct rt_part_internal p = make_part(k.v, k.h, k.rv, k.rh);
        Conv c = convert(ID_PARTICLE, &p, sizeof(p), &kTol);
        double scale = part_scale(p);
        expect_closed_brep(c, part_truth(p), scale, 1e-9, 1e-6);
        EXPECT_EQ(c.brep->m_F.Count(), k.faces);
        EXPECT_EQ(c.brep->m_V.Count(), k.vertices);
        EXPECT_EQ(c.brep->m_E.Count(), k.edges);
        EXPECT_EQ(euler(*c.brep), 2);
        // A second reference besides the closed form: the traced solid, which has to be prepared
        // before its rays can judge the faces.
        PrimSolid s(ID_PARTICLE, &p, sizeof(p));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * scale), 24, 11);
        // Without a sampled point the two bounds below could pass having compared nothing.
        EXPECT_GT(st.samples, 0);
        EXPECT_LE(st.worst_dist, 1e-7 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

/* H zero, or one sphere enclosing the other: the ball the ray slot
 * traces, one face. */
TEST(PartBrep, BallHullsBecomeOneSphere)
{
    // Only the first row is marked as a sphere by make_part; the other two are marked as cones, so
    // the conversion has to find the enclosure from the numbers. In the last row 5 - 1 exceeds |H|
    // = 1, and the ball sits at V + H = (1, 3, 3).
    const struct {
        const char *name;
        double v[3], h[3], rv, rh, centre[3], r;
    } cases[] = {
        { "sphere", { 1, 2, 3 }, { 0, 0, 0 }, 4, 4, { 1, 2, 3 }, 4 },
        { "V encloses H", { 1, 2, 3 }, { 0, 1, 0 }, 4, 2, { 1, 2, 3 }, 4 },
        { "H encloses V", { 1, 2, 3 }, { 0, 1, 0 }, 1, 5, { 1, 3, 3 }, 5 },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        struct rt_part_internal p = make_part(k.v, k.h, k.rv, k.rh);
        Conv c = convert(ID_PARTICLE, &p, sizeof(p), &kTol);
        double cx[3];
        KN_VMOVE(cx, k.centre);
        double r = k.r;
        // part_distance cannot serve here: it divides by zero for the first row, and for the
        // second s = 2 makes 1 - s * s = -3.
        Truth ball = implicit_truth(
            [cx, r](const double *x) {
                double d[3];
                KN_VSUB2(d, x, cx);
                return KN_MAGNITUDE(d) - r;
            },
            [cx](const double *x, double *g) {
                // The gradient is left unnormalized: it points outward, and on the surface its
                // length is r.
                KN_VSUB2(g, x, cx);
                return true;
            });
        expect_closed_brep(c, ball, 10);
        EXPECT_EQ(c.brep->m_F.Count(), 1);
    }
}

TEST(PartBrep, RandomParticlesAgreeWithTheRaySlot)
{
    // The fixed seed repeats the same ten particles on each run; adding or reordering draws
    // changes all the records after that point.
    uint64_t seed = 1616;
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        double v[3], h[3];
        for (int i = 0; i < 3; i++)
            v[i] = prim_rand(&seed, -20, 20), h[i] = prim_rand(&seed, -8, 8);
        double len = KN_MAGNITUDE(h);
        // The radii differ by at most 0.95 |H|, so neither ball encloses the other and
        // part_distance stays defined.
        double rv = prim_rand(&seed, 0.1, 5), rh = rv + prim_rand(&seed, -0.95, 0.95) * len;
        // Raising rh keeps that bound, since rv is at least 0.1 and the difference only shrinks.
        // With rv = 1, |H| = 10 and a factor of -0.5, rh goes from -4 to 0.05 and the difference
        // from 5 to 0.95.
        if (rh < 0.05)
            rh = 0.05;
        struct rt_part_internal p = make_part(v, h, rv, rh);
        Conv c = convert(ID_PARTICLE, &p, sizeof(p), &kTol);
        double scale = part_scale(p);
        expect_closed_brep(c, part_truth(p), scale, 1e-9, 1e-6, 24, 70 + n);
        PrimSolid s(ID_PARTICLE, &p, sizeof(p));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * scale), 16, 40 + n);
        EXPECT_LE(st.worst_dist, 1e-7 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(PartBrep, AppendsAfterTheFacesAlreadyThere)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 5 };
    struct rt_part_internal p = make_part(v, h, 1, 2);
    Conv c = convert(ID_PARTICLE, &p, sizeof(p), &kTol, prefilled_brep());
    // The cone adds its body and two caps to the one face already present, which must keep index 0
    // and its place at (100, 0, 0).
    EXPECT_EQ(c.brep->m_F.Count(), 4);
    EXPECT_EQ(invalid_text(*c.brep), "");
    EXPECT_LT(c.brep->m_F[0].PointAt(0, 0).DistanceTo(kon::ON_3dPoint(100, 0, 0)), 1e-15);
    FaceStats st = check_faces(*c.brep, part_truth(p), 24, 9, 1);
    EXPECT_EQ(st.empty_faces, 0);
    // The factor 8 is part_scale for this record: V at the origin, |H| = 5 and radii 1 and 2.
    EXPECT_LE(st.worst_dist, 1e-9 * 8);
}

TEST(PartBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 5 };
    struct {
        const char *name;
        struct rt_part_internal p;
        const char *message;
    } cases[] = {
        { "both radii zero", make_part(v, h, 0, 0), "no volume" },
        { "negative radius", make_part(v, h, -1, 2), "no volume" },
        { "NaN H", make_part(v, h, 1, 2), "not finite" },
    };
    // The NaN goes in after make_part, so the type was still worked out from a finite H and the
    // record differs from a good cone in this one number.
    cases[2].p.part_H[2] = NAN;
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh capture for each record, opened before the conversion: the first two expect the
        // same message, and a shared log would let the first one's text satisfy the second.
        kt::LogCapture log;
        Conv c = convert(ID_PARTICLE, &k.p, sizeof(k.p), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_part_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

} // namespace
