// ON_RevSurface on cylinders, cones, spheres and tori: implicit equations
// and normals of the surface and of its NURBS form, poles and apexes,
// sizes, derivatives, iso-curves, trims, transposition and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "nurbs/kon_arc.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_torus.h"
#include "nurbs/kon_xform.h"
#include "surface_test_support.h"

using namespace kon;

namespace {

// Exercises ON_RevSurface on a sphere, cylinder, cone and torus with known equations, and the
// ON_ArcCurve evaluation that some of them use as profile. The helpers put a profile curve and an
// axis into a surface; shapes() pairs each surface with a function measuring how far a point is
// off its equation. Parameter u is the angle and v runs along the profile, unless m_bTransposed
// swaps them. The later tests edit public members or share a surface between threads and demand
// results identical bit for bit to those of an untouched copy or a reference.
const ON_Line z_axis(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));

// The surface takes over the profile, so it must be allocated with new and not deleted by the
// caller. The angle and its domain keep their defaults, and the tests rely on these being a full
// turn.
ON_RevSurface revolve(ON_Curve *profile)
{
    ON_RevSurface r;
    r.m_curve = profile;
    r.m_axis = z_axis;
    return r;
}

// The profile is parallel to the axis and runs upwards, so at angle 0 the u derivative points
// along +y and the v derivative along +z; their cross product is +x, away from the axis.
ON_RevSurface cylinder(double radius, double height)
{
    return revolve(new ON_LineCurve(ON_3dPoint(radius, 0, 0), ON_3dPoint(radius, 0, height)));
}

// Apex at (0, 0, h) on the axis, base circle of radius R at z = 0.
ON_RevSurface cone(double R, double h)
{
    // Starting the line at the apex puts it at the low end of v, which is why the apex test
    // expects side 0 to be singular.
    return revolve(new ON_LineCurve(ON_3dPoint(0, 0, h), ON_3dPoint(R, 0, 0)));
}

// A half circle from the south pole to the north through +x.
ON_RevSurface sphere(double r)
{
    // With x axis -z and y axis +x, angle 0 gives (0, 0, -r), a quarter turn gives (r, 0, 0) and
    // ON_PI gives (0, 0, r).
    ON_Plane pl(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0));
    return revolve(new ON_ArcCurve(ON_Arc(ON_Circle(pl, r), ON_Interval(0, ON_PI))));
}

// The tube circle at major angle 0, as the torus converter builds it.
ON_RevSurface torus(const ON_Torus &t)
{
    // The circle's plane is spanned by the outward direction and the torus axis. For radii 3 and
    // 1, angle 0 gives (4, 0, 0) and a quarter turn gives (3, 0, 1).
    ON_Plane pl(t.plane.origin + t.plane.xaxis * t.major_radius, t.plane.xaxis, t.plane.zaxis);
    ON_RevSurface r;
    r.m_curve = new ON_ArcCurve(ON_Circle(pl, t.minor_radius));
    r.m_axis = ON_Line(t.plane.origin, t.plane.origin + t.plane.zaxis);
    return r;
}

// One row of the table. The off functions receive only a point, so the sizes written into them
// must agree with the arguments used in shapes().
struct Shape {
    const char *name;
    ON_RevSurface surface;
    // Distance of P from the implicit surface, relative to the size.
    double (*off)(const ON_3dPoint &);
};

double sphere_off(const ON_3dPoint &p)
{
    return std::fabs(ON_3dVector(p).Length() - 2.0) / 2.0;
}

// The radius alone would accept a point at any height, so a z outside 0..3, give or take rounding,
// returns 1.0, which is far above the tolerance of the tests.
double cylinder_off(const ON_3dPoint &p)
{
    double rho = std::hypot(p.x, p.y);
    bool inside = p.z >= -1e-12 && p.z <= 3.0 + 1e-12;
    return inside ? std::fabs(rho - 1.5) / 3.0 : 1.0;
}

double cone_off(const ON_3dPoint &p)
{
    // rho = R (1 - z / h) with R 2, h 5
    return std::fabs(std::hypot(p.x, p.y) - 2.0 * (1.0 - p.z / 5.0)) / 5.0;
}

// In the half plane through the axis the tube is a circle of radius 1 about (3, 0). The point (4,
// 0, 0) gives hypot(1, 0) - 1 = 0; the centre of the tube gives 1 / 4.
double torus_off(const ON_3dPoint &p)
{
    double rho = std::hypot(p.x, p.y);
    return std::fabs(std::hypot(rho - 3.0, p.z) - 1.0) / 4.0;
}

std::vector<Shape> shapes()
{
    std::vector<Shape> s;
    s.push_back({ "sphere", sphere(2.0), sphere_off });
    s.push_back({ "cylinder", cylinder(1.5, 3.0), cylinder_off });
    s.push_back({ "cone", cone(2.0, 5.0), cone_off });
    s.push_back({ "torus", torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0)), torus_off });
    return s;
}

} // namespace

TEST(KonRevSurface, ShapesAndTheirNurbsFormsLieOnTheirEquations)
{
    std::mt19937 rng(6931);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    // The range expression is a temporary vector that lives until the loop ends, so the reference
    // to its elements stays valid.
    for (Shape &sh : shapes()) {
        ASSERT_TRUE(sh.surface.IsValid()) << sh.name;
        ON_NurbsSurface ns;
        // The result 2, unlike the plane's 1, goes with a form that has the same shape but another
        // parameterisation: rational arcs do not run at constant angular speed. Inside a span,
        // points at equal (u, v) can therefore differ, and the samples are tested against the
        // equation instead.
        ASSERT_EQ(sh.surface.GetNurbForm(ns), 2) << sh.name;
        ASSERT_TRUE(ns.IsValid()) << sh.name;
        EXPECT_EQ(ns.Domain(0), sh.surface.Domain(0)) << sh.name;
        EXPECT_EQ(ns.Domain(1), sh.surface.Domain(1)) << sh.name;
        for (int i = 0; i < 200; i++) {
            double u = sh.surface.Domain(0).ParameterAt(f(rng));
            double v = sh.surface.Domain(1).ParameterAt(f(rng));
            EXPECT_LE(sh.off(sh.surface.PointAt(u, v)), 1e-12) << sh.name;
            ON_3dPoint q = ns.PointAt(u, v);
            EXPECT_LE(sh.off(q), 1e-12) << sh.name;
            // A straight profile keeps its parameter: the same circle
            // about the axis.
            if (ON_LineCurve::Cast(sh.surface.m_curve)) {
                ON_3dPoint p = sh.surface.PointAt(u, v);
                // These are absolute differences, so the tolerance is scaled by 5, the largest
                // dimension among the shapes.
                EXPECT_NEAR(q.z, p.z, 1e-12 * 5) << sh.name;
                EXPECT_NEAR(std::hypot(q.x, q.y), std::hypot(p.x, p.y), 1e-12 * 5) << sh.name;
            }
        }
        // At the span ends both parameterisations meet.
        std::vector<double> su(sh.surface.SpanCount(0) + 1), sv(sh.surface.SpanCount(1) + 1);
        ASSERT_TRUE(sh.surface.GetSpanVector(0, su.data()));
        ASSERT_TRUE(sh.surface.GetSpanVector(1, sv.data()));
        // The full turn is cut into four spans, which have five boundaries.
        EXPECT_EQ((int)su.size(), 5) << sh.name;
        for (double u : su)
            for (double v : sv)
                EXPECT_LE(kontest::rel_err(ns.PointAt(u, v), sh.surface.PointAt(u, v)), 1e-12)
                    << sh.name;
    }
}

TEST(KonRevSurface, NormalsPointAlongTheGradient)
{
    std::mt19937 rng(6932);
    // Staying 2 percent away from the domain ends avoids the poles, which have a test of their
    // own.
    std::uniform_real_distribution<double> f(0.02, 0.98);
    ON_RevSurface s = sphere(2.0);
    ON_Torus tor(ON_Plane::World_xy, 3.0, 1.0);
    ON_RevSurface t = torus(tor);
    ON_NurbsSurface sn, tn;
    s.GetNurbForm(sn);
    t.GetNurbForm(tn);
    for (int i = 0; i < 200; i++) {
        double a = f(rng), b = f(rng);
        // The fractions a and b need not give the same point on both surfaces; each normal is
        // checked at the point returned with it.
        for (const ON_Surface *srf : { (const ON_Surface *)&s, (const ON_Surface *)&sn }) {
            ON_3dPoint p;
            ON_3dVector n;
            ASSERT_TRUE(srf->EvNormal(srf->Domain(0).ParameterAt(a), srf->Domain(1).ParameterAt(b),
                                      p, n));
            // On a sphere about the origin the outward unit normal is the point divided by its
            // radius, 2.
            EXPECT_LE((n - ON_3dVector(p) / 2.0).Length(), 1e-12);
        }
        for (const ON_Surface *srf : { (const ON_Surface *)&t, (const ON_Surface *)&tn }) {
            ON_3dPoint p;
            ON_3dVector n;
            ASSERT_TRUE(srf->EvNormal(srf->Domain(0).ParameterAt(a), srf->Domain(1).ParameterAt(b),
                                      p, n));
            // Dropping z and scaling to length 3 gives the nearest point on the tube's centre
            // circle. Since the tube radius is 1, p - tube is already a unit vector and can be
            // compared with n directly.
            ON_3dVector radial(p.x, p.y, 0);
            radial.Unitize();
            ON_3dPoint tube = ON_3dPoint(0, 0, 0) + radial * 3.0;
            EXPECT_LE((n - (p - tube)).Length(), 1e-12);
        }
    }
}

TEST(KonRevSurface, SphereIsSingularAtItsPolesAndClosedInAngle)
{
    ON_RevSurface s = sphere(2.0);
    ON_NurbsSurface ns;
    s.GetNurbForm(ns);
    for (const ON_Surface *srf : { (const ON_Surface *)&s, (const ON_Surface *)&ns }) {
        // Sides 0 and 2 are the low and high ends of v, where the profile meets the axis; sides 1
        // and 3 are the seam in u, an ordinary half circle.
        EXPECT_TRUE(srf->IsSingular(0));
        EXPECT_FALSE(srf->IsSingular(1));
        EXPECT_TRUE(srf->IsSingular(2));
        EXPECT_FALSE(srf->IsSingular(3));
        EXPECT_TRUE(srf->IsClosed(0));
        EXPECT_FALSE(srf->IsClosed(1));
        ON_Interval u = srf->Domain(0), v = srf->Domain(1);
        // At a pole the u derivative is zero, so the plain cross product gives no direction. The
        // normal must still come out as the axis direction for any of the tested angles and for
        // each quadrant, 0 being the default.
        for (int side = 0; side <= 4; side++)
            for (double a : { u[0], u.Mid(), u[1] }) {
                ON_3dPoint p;
                ON_3dVector n;
                ASSERT_TRUE(srf->EvNormal(a, v[0], p, n, side));
                EXPECT_LE((n - ON_3dVector(0, 0, -1)).Length(), 1e-12) << side;
                ASSERT_TRUE(srf->EvNormal(a, v[1], p, n, side));
                EXPECT_LE((n - ON_3dVector(0, 0, 1)).Length(), 1e-12) << side;
            }
    }
}

TEST(KonRevSurface, ConeApexGivesTheGeneratorsNormal)
{
    ON_RevSurface c = cone(2.0, 5.0);
    EXPECT_TRUE(c.IsSingular(0));
    EXPECT_FALSE(c.IsSingular(2));
    ON_Interval u = c.Domain(0), v = c.Domain(1);
    for (double a : { u[0], u.ParameterAt(0.3), u.ParameterAt(0.8) }) {
        ON_3dPoint p, q;
        ON_3dVector n, along;
        // The u derivative vanishes at the apex. A cone's normal is constant along each generator,
        // so the value halfway down at the same angle is the one expected, and it changes with a.
        ASSERT_TRUE(c.EvNormal(a, v[0], p, n));
        EXPECT_LE(p.DistanceTo(ON_3dPoint(0, 0, 5)), 1e-15);
        ASSERT_TRUE(c.EvNormal(a, v.Mid(), q, along));
        EXPECT_LE((n - along).Length(), 1e-12) << a;
    }
    // The corner by its quadrant, as the singular-point retry asks it.
    ON_3dPoint p, q;
    ON_3dVector n, along;
    ASSERT_TRUE(c.EvNormal(u[0], v[0], p, n, 0));
    ASSERT_TRUE(c.EvNormal(u[0], v.Mid(), q, along));
    EXPECT_LE((n - along).Length(), 1e-12);
    // At the high end of u and the low end of v the surface lies towards smaller u and larger v,
    // which is quadrant 2.
    ASSERT_TRUE(c.EvNormal(u[1], v[0], p, n, 2));
    ASSERT_TRUE(c.EvNormal(u[1], v.Mid(), q, along));
    EXPECT_LE((n - along).Length(), 1e-12);
}

TEST(KonRevSurface, CylinderSizeIsCircumferenceByHeight)
{
    ON_RevSurface c = cylinder(1.5, 3.0);
    double w = 0, h = 0;
    ASSERT_TRUE(c.GetSurfaceSize(&w, &h));
    // The expected width is the circumference 2 * pi * 1.5, about 9.425; the error is taken
    // relative to it.
    EXPECT_LE(std::fabs(w - 2 * ON_PI * 1.5) / (2 * ON_PI * 1.5), 1e-9);
    EXPECT_LE(std::fabs(h - 3.0) / 3.0, 1e-9);
    ON_NurbsSurface ns;
    c.GetNurbForm(ns);
    ASSERT_TRUE(ns.GetSurfaceSize(&w, &h));
    EXPECT_LE(std::fabs(w - 2 * ON_PI * 1.5) / (2 * ON_PI * 1.5), 1e-9);
    EXPECT_LE(std::fabs(h - 3.0) / 3.0, 1e-9);
    EXPECT_TRUE(c.IsClosed(0));
    EXPECT_FALSE(c.IsClosed(1));
    EXPECT_FALSE(c.IsSingular(0));
    // Only the answer is wanted, so no plane is passed; a full cylinder of radius 1.5 is not flat
    // even within 0.1.
    EXPECT_FALSE(c.IsPlanar(nullptr, 0.1));
}

TEST(KonRevSurface, DerivativesMatchCentralDifferences)
{
    std::mt19937 rng(6933);
    // The margin keeps the difference steps inside the domain and the samples clear of the poles
    // and the apex.
    std::uniform_real_distribution<double> f(0.1, 0.9);
    for (Shape &sh : shapes()) {
        // A full turn over 3 units gives a rate of 2 * pi / 3, about 2.09, that enters du and duv
        // once and duu squared. At rate 1 a forgotten factor would go unnoticed.
        sh.surface.SetDomain(0, 0.0, 3.0); // the angle's rate is no longer 1
        for (int i = 0; i < 20; i++) {
            double u = sh.surface.Domain(0).ParameterAt(f(rng));
            double v = sh.surface.Domain(1).ParameterAt(f(rng));
            ON_3dPoint p;
            ON_3dVector du, dv, duu, duv, dvv;
            ASSERT_TRUE(sh.surface.Ev2Der(u, v, p, du, dv, duu, duv, dvv));
            kontest::Differences d = kontest::central_differences(sh.surface, u, v, 1e-5);
            EXPECT_LE(kontest::rel_err(du, d.du), 1e-8) << sh.name;
            EXPECT_LE(kontest::rel_err(dv, d.dv), 1e-8) << sh.name;
            // Second differences divide rounding error by the step squared: about 2e-6 for a step
            // of 1e-5 but 2e-8 for 1e-4. Hence the larger step and the looser tolerance.
            kontest::Differences d2 = kontest::central_differences(sh.surface, u, v, 1e-4);
            EXPECT_LE(kontest::rel_err(duu, d2.duu), 1e-5) << sh.name;
            EXPECT_LE(kontest::rel_err(duv, d2.duv), 1e-5) << sh.name;
            EXPECT_LE(kontest::rel_err(dvv, d2.dvv), 1e-5) << sh.name;
        }
    }
}

TEST(KonRevSurface, IsoCurvesTrimsAndTranspositionKeepPoints)
{
    std::mt19937 rng(6934);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_RevSurface t = torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0));
    ON_Interval u = t.Domain(0), v = t.Domain(1);
    double c = v.ParameterAt(0.3), a = u.ParameterAt(0.7);
    // Direction 0 lets the angle vary with v held at c, direction 1 lets the profile parameter
    // vary with the angle held at a. Both curves belong to the caller.
    ON_Curve *along_u = t.IsoCurve(0, c), *along_v = t.IsoCurve(1, a);
    ASSERT_NE(along_u, nullptr);
    ASSERT_NE(along_v, nullptr);
    EXPECT_EQ(along_u->Domain(), u);
    for (int i = 0; i < 30; i++) {
        double x = u.ParameterAt(f(rng)), y = v.ParameterAt(f(rng));
        EXPECT_LE(kontest::rel_err(along_u->PointAt(x), t.PointAt(x, c)), 1e-12);
        EXPECT_LE(kontest::rel_err(along_v->PointAt(y), t.PointAt(a, y)), 1e-12);
    }
    delete along_u;
    delete along_v;
    // The pole of a sphere has no circle.
    ON_RevSurface s = sphere(1.0);
    EXPECT_EQ(s.IsoCurve(0, s.Domain(1)[0]), nullptr);

    // Trimming works on a copy, so t stays whole as the reference. Trims keep the parameter
    // values: a point is found at the same (x, y) before and after.
    ON_RevSurface tr(t);
    ASSERT_TRUE(tr.Trim(0, ON_Interval(1.0, 2.5)));
    ASSERT_TRUE(tr.Trim(1, ON_Interval(v.ParameterAt(0.2), v.ParameterAt(0.6))));
    // The angle domain is already cut to 1.0..2.5, so a start at 0.5 would extend it and is
    // refused; the next interval is empty.
    EXPECT_FALSE(tr.Trim(0, ON_Interval(0.5, 2.0)));
    EXPECT_FALSE(tr.Trim(0, ON_Interval(2.0, 2.0)));
    EXPECT_EQ(tr.Domain(0), ON_Interval(1.0, 2.5));
    ON_RevSurface tp(t);
    // Setting the flag only swaps the roles of the two parameters; profile, axis and angle stay as
    // they were.
    tp.m_bTransposed = true;
    EXPECT_EQ(tp.Domain(1), u);
    for (int i = 0; i < 30; i++) {
        // The samples stay inside the trimmed part: x covers 1.0 to 2.5, and y covers 0.2 to 0.6
        // of the profile's domain.
        double x = 1.0 + 1.5 * f(rng), y = v.ParameterAt(0.2 + 0.4 * f(rng));
        EXPECT_LE(kontest::rel_err(tr.PointAt(x, y), t.PointAt(x, y)), 1e-12);
        EXPECT_LE(kontest::rel_err(tp.PointAt(y, x), t.PointAt(x, y)), 1e-15);
    }
    // Transposing turns the natural normal over; the form follows.
    ON_3dPoint p;
    ON_3dVector n0, n1;
    ASSERT_TRUE(t.EvNormal(a, c, p, n0));
    ASSERT_TRUE(tp.EvNormal(c, a, p, n1));
    EXPECT_LE((n0 + n1).Length(), 1e-12);
    ON_NurbsSurface ns;
    ASSERT_EQ(tp.GetNurbForm(ns), 2);
    EXPECT_EQ(ns.Order(1), 3);
    // Four quadratic arcs sharing their end points need 2 * 4 + 1 = 9 control points.
    EXPECT_EQ(ns.CVCount(1), 9);
}

TEST(KonRevSurface, CopiesAreDeepAndTransformsFollowSimilarities)
{
    ON_RevSurface t = torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0));
    ON_RevSurface c;
    c = t;
    // Two surfaces pointing at one profile would let an edit of one change the other.
    EXPECT_NE(c.m_curve, t.m_curve);
    ON_Surface *d = t.DuplicateSurface();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PointAt(1, 2), t.PointAt(1, 2));
    delete d;
    ON_Xform x;
    x.Rotation(0.4, ON_3dVector(1, 1, 0), ON_3dPoint(0, 1, 0));
    ON_Xform mirror;
    mirror.m_xform[0][0] = -1.0; // reflection in x = 0
    // A reflection reverses the sense of the turn about the axis. Moving only profile and axis
    // would put points on the mirrored torus but at the wrong angle, which comparing at equal (a,
    // b) reveals.
    for (const ON_Xform *m : { &x, &mirror }) {
        ON_RevSurface r(t);
        ASSERT_TRUE(r.Transform(*m));
        for (double a : { 0.3, 2.0, 5.0 })
            for (double b : { 0.5, 4.0 }) {
                ON_3dPoint p = t.PointAt(a, b);
                p.Transform(*m);
                EXPECT_LE(kontest::rel_err(r.PointAt(a, b), p), 1e-13);
            }
    }
    ON_Xform stretch;
    stretch.m_xform[2][2] = 2.0;
    // Stretching along z alone would make the tube circle an ellipse, which an arc profile cannot
    // hold. The refusal must leave c evaluating as before.
    EXPECT_FALSE(c.Transform(stretch));
    EXPECT_EQ(c.PointAt(1, 2), t.PointAt(1, 2));
}

TEST(KonRevSurface, MissingPartsAreInvalid)
{
    ON_RevSurface empty;
    EXPECT_FALSE(empty.IsValid());
    // Without a profile the calls return an invalid point or box, or 0, so callers have to test
    // the result.
    EXPECT_FALSE(empty.PointAt(0, 0).IsValid());
    EXPECT_FALSE(empty.BoundingBox().IsValid());
    ON_NurbsSurface ns;
    EXPECT_EQ(empty.GetNurbForm(ns), 0);
    ON_RevSurface flat = cylinder(1, 1);
    // With both ends equal the axis has no direction to turn about, so validity and evaluation
    // both fail.
    flat.m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0));
    EXPECT_FALSE(flat.IsValid());
    EXPECT_FALSE(flat.PointAt(1, 0.5).IsValid());
    ON_RevSurface wide = cylinder(1, 1);
    // A sweep of 7 exceeds a full turn, about 6.283. The accepted call below moves the domain
    // along with the angle.
    EXPECT_FALSE(wide.SetAngleRadians(0, 7));
    EXPECT_TRUE(wide.SetAngleRadians(1, 2));
    EXPECT_EQ(wide.Domain(0), ON_Interval(1, 2));
    // Writing the member directly bypasses the setter's check, so the decreasing interval has to
    // be caught by IsValid and by evaluation.
    wide.m_angle = ON_Interval(2, 1);
    EXPECT_FALSE(wide.IsValid());
    EXPECT_FALSE(wide.PointAt(1.5, 0.5).IsValid());
}

TEST(KonRevSurface, BoxHoldsSamples)
{
    std::mt19937 rng(6935);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    ON_RevSurface t = torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0));
    ON_BoundingBox b = t.BoundingBox();
    ASSERT_TRUE(b.IsValid());
    for (int i = 0; i < 10000; i++)
        ASSERT_TRUE(b.IsPointIn(
            t.PointAt(t.Domain(0).ParameterAt(f(rng)), t.Domain(1).ParameterAt(f(rng)))));
    // The control hull of the rational torus reaches the corners of its
    // circumscribed squares.
    EXPECT_NEAR(b.m_max.x, 4.0, 1e-12);
    // The top of the tube is at z = 1, the minor radius, just as x reaches 3 + 1 = 4.
    EXPECT_NEAR(b.m_max.z, 1.0, 1e-12);
}

namespace {

// The arc curve's evaluation as it was written before it kept one cosine
// for all its derivatives and the bits it found valid: the reference.
bool arc_eval_reference(const ON_ArcCurve &c, double t, int der_count, double *v)
{
    if (der_count < 0 || !ON_IsValid(t) || !c.IsValid())
        return false;
    const ON_Interval &from = c.m_t, &to = c.m_arc.m_angle;
    // The ends take the stored angle directly, so no rounding enters there. Elsewhere the order of
    // operations matters too, since results are compared by bits. With domain 0..7 and angle
    // 0..1.5, t = 3.5 gives 0.75.
    double a = t == from[0]   ? to[0]
               : t == from[1] ? to[1]
                              : to[0] + (t - from[0]) * ((to[1] - to[0]) / (from[1] - from[0]));
    double w = (to[1] - to[0]) / (from[1] - from[0]);
    ON_3dPoint p = c.m_arc.PointAt(a);
    for (int k = 0; k < 3; k++)
        v[k] = p[k];
    // By the chain rule derivative d carries the angle's rate to the power d, so f picks up one
    // more factor w in each pass.
    double f = 1.0;
    for (int d = 1; d <= der_count; d++) {
        f *= w;
        ON_3dVector q = c.m_arc.DerivativeAt(d, a) * f;
        for (int k = 0; k < 3; k++)
            v[3 * d + k] = q[k];
    }
    return true;
}

// Values and derivatives up to order 2 of s at (u, v), or an empty vector
// when it does not evaluate.
std::vector<double> ev2(const ON_Surface &s, double u, double v)
{
    // Six vectors of three doubles: the point, two first derivatives and three second derivatives.
    std::vector<double> out(18);
    if (!s.Evaluate(u, v, 2, 3, out.data()))
        out.clear();
    return out;
}

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and accepts a NaN only with the same
// bits. Two empty vectors count as equal, meaning both surfaces refused to evaluate.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

} // namespace

TEST(KonRevSurface, EvaluationFollowsEveryEditOfItsMembers)
{
    // The surface keeps the bits its evaluation last found valid; after
    // each edit of a public member (the profile's too) it must evaluate
    // exactly as a fresh copy, which has kept nothing, and refuse what a
    // fresh copy refuses.  More edits than the memo holds.
    ON_RevSurface s = torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0));
    // This points at the profile inside s, so edits through it bypass the surface entirely. It is
    // not used after s is assigned at the end.
    ON_ArcCurve *arc = ON_ArcCurve::Cast(s.m_curve);
    ASSERT_NE(arc, nullptr);
    const ON_RevSurface original(s);
    // The edits accumulate and their order matters: several make the surface invalid, and a later
    // one restores it, as with the radii -1.0 and 1.25. ASSERT_TRUE returns only from the lambda
    // it stands in, which must return void.
    std::vector<std::function<void(ON_RevSurface &, ON_ArcCurve &)>> edits = {
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_axis.to = ON_3dPoint(0.1, 0, 1); },
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_axis.from = ON_3dPoint(0, 0.2, 0); },
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_axis.to = r.m_axis.from; }, // no direction
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_axis = z_axis; },
        [](ON_RevSurface &r, ON_ArcCurve &) { ASSERT_TRUE(r.SetAngleRadians(0.5, 2.0)); },
        [](ON_RevSurface &r, ON_ArcCurve &) { ASSERT_TRUE(r.SetDomain(0, -1.0, 4.0)); },
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_t = ON_Interval(2.0, 1.0); }, // decreasing
        [](ON_RevSurface &r, ON_ArcCurve &) { r.m_t = ON_Interval(0.0, 1.0); },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.radius = 0.5; },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.radius = -1.0; }, // not valid
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.radius = 1.25; },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.plane.origin = ON_3dPoint(2.5, 0, 0.3); },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.plane.xaxis = ON_3dVector(0, 1, 0); },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.plane.xaxis = ON_3dVector(1, 0, 0); },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_arc.m_angle = ON_Interval(0.0, 1.5); },
        [](ON_RevSurface &, ON_ArcCurve &a) { ASSERT_TRUE(a.SetDomain(0.0, 7.0)); },
        [](ON_RevSurface &, ON_ArcCurve &a) { a.m_t = ON_Interval(1.0, 1.0); }, // empty
        [](ON_RevSurface &r, ON_ArcCurve &a) {
            // The temporary copy of the surface lives to the end of this statement, so its profile
            // can still be read. The whole arc is replaced through assignment, then given an
            // increasing domain again after the empty one.
            a = *ON_ArcCurve::Cast(ON_RevSurface(r).m_curve);
            a.m_t = ON_Interval(0.0, 2.0);
        },
    };
    std::mt19937 rng(9467);
    // The range reaches a tenth beyond each end, so parameters outside the domain are compared
    // too.
    std::uniform_real_distribution<double> f(-0.1, 1.1);
    int refused = 0;
    // Round 0 evaluates the unedited surface, which gives it something to keep before the first
    // edit.
    for (size_t k = 0; k <= edits.size(); k++) {
        if (k > 0)
            edits[k - 1](s, *arc);
        for (int i = 0; i < 12; i++) {
            // Quarter turns too, where the cosines are exact.
            double fu = i < 4 ? 0.25 * i : f(rng), fv = i < 4 ? 0.25 * (3 - i) : f(rng);
            double u = s.m_t.ParameterAt(fu), v = arc->m_t.ParameterAt(fv);
            // s has to be evaluated with whatever it kept before the edit; the copy that supplies
            // the expected value is made afterwards.
            std::vector<double> kept = ev2(s, u, v);
            ON_RevSurface fresh(s);
            std::vector<double> truth = ev2(fresh, u, v);
            EXPECT_TRUE(same_bits(kept, truth)) << "after edit " << k << " at " << u << ", " << v;
            // Evaluation must fail exactly when the surface or its profile is invalid; a parameter
            // outside the domain is no reason to refuse.
            EXPECT_EQ(kept.empty(), !(fresh.IsValid() && fresh.m_curve->IsValid()))
                << "after edit " << k;
            refused += kept.empty();
        }
    }
    // Without this the test could pass with none of the invalid edits having led to a refusal.
    EXPECT_GT(refused, 0);
    // Back to the first bits, the first values.
    s = original;
    EXPECT_TRUE(same_bits(ev2(s, 0.3, 0.7), ev2(original, 0.3, 0.7)));
}

TEST(KonArcCurve, EvaluationKeepsTheBitsOfThePointAndDerivativesOneByOne)
{
    // One cosine for the point and every derivative, and the validity
    // kept for unchanged bits, give exactly what the circle's point and
    // derivative functions give one by one, before and after edits.
    ON_Plane tilted(ON_3dPoint(1, -2, 0.5), ON_3dVector(0, 1, 1), ON_3dVector(1, 0, 0));
    // The three cover a partial arc, a full circle, and an arc whose domain -1..3 differs from its
    // angle range, giving a rate of 1.5 * pi / 4.
    ON_ArcCurve arcs[] = {
        ON_ArcCurve(ON_Arc(ON_Circle(tilted, 2.0), ON_Interval(0.25, 2.5))),
        ON_ArcCurve(ON_Circle(ON_Plane::World_xy, 1.5)),
        ON_ArcCurve(ON_Arc(ON_Circle(tilted, 0.3), ON_Interval(-ON_PI, ON_PI / 2)), -1.0, 3.0),
    };
    std::mt19937 rng(4401);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (ON_ArcCurve &c : arcs) {
        // Round 0 takes the arc as built, round 1 enlarges the radius, and round 2 lengthens the
        // domain on top of that, which changes the rate of the angle.
        for (int round = 0; round < 3; round++) {
            if (round == 1)
                c.m_arc.radius *= 1.5;
            if (round == 2)
                c.m_t = ON_Interval(c.m_t[0], c.m_t[1] + 1.0);
            for (int i = 0; i <= 40; i++) {
                // Both ends, quarter turns of the angle and random points.
                double t = i <= 8 ? c.m_t.ParameterAt(i / 8.0) : c.m_t.ParameterAt(f(rng));
                for (int der = 0; der <= 3; der++) {
                    double got[12], want[12];
                    // Both buffers hold a point and three derivatives. Zeroing them lets the full
                    // 12 doubles be compared at lower orders too, where it also exposes writes
                    // beyond the requested derivatives.
                    std::memset(got, 0, sizeof got);
                    std::memset(want, 0, sizeof want);
                    ASSERT_TRUE(c.Evaluate(t, der, 3, got));
                    ASSERT_TRUE(arc_eval_reference(c, t, der, want));
                    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0)
                        << "round " << round << " t " << t << " der " << der;
                }
            }
        }
        // Made invalid after it was evaluated: refused like a fresh one.
        c.m_arc.radius = 0.0;
        double v[3];
        EXPECT_FALSE(c.Evaluate(c.m_t.Mid(), 0, 3, v));
        EXPECT_FALSE(ON_ArcCurve(c).Evaluate(c.m_t.Mid(), 0, 3, v));
    }
}

TEST(KonRevSurface, EvaluationOnManyThreadsGivesTheBitsOfOne)
{
    // The memo of the last valid bits is published by whichever thread
    // evaluates first; every thread must see the values one thread sees.
    const ON_RevSurface one = torus(ON_Torus(ON_Plane::World_xy, 3.0, 1.0));
    std::vector<std::pair<double, double>> uv;
    std::mt19937 rng(2211);
    std::uniform_real_distribution<double> f(0.0, 1.0);
    for (int i = 0; i < 200; i++)
        uv.push_back({ one.Domain(0).ParameterAt(f(rng)), one.Domain(1).ParameterAt(f(rng)) });
    std::vector<std::vector<double>> truth;
    {
        // The expected values come from a separate copy, so the surface that the trials copy from
        // is never evaluated itself.
        ON_RevSurface alone(one);
        for (auto &p : uv)
            truth.push_back(ev2(alone, p.first, p.second));
    }
    // A race may not show in a single run, so each trial starts again with a new copy and new
    // threads.
    for (int trial = 0; trial < 4; trial++) {
        ON_RevSurface shared(one); // nothing kept yet
        const int n = 4;
        std::vector<int> bad(n, 0);
        std::vector<std::thread> workers;
        // The worker number is captured by value because the loop changes it. The rest is captured
        // by reference and outlives the threads, which are joined within the same trial.
        for (int w = 0; w < n; w++)
            workers.emplace_back([&, w] {
                for (size_t i = 0; i < uv.size(); i++) {
                    // Worker w starts 37 * w places along, at 0, 37, 74 or 111, and wraps around,
                    // so each visits all 200 points while the threads tend to be at different
                    // ones.
                    size_t j = (i + (size_t)w * 37) % uv.size();
                    if (!same_bits(ev2(shared, uv[j].first, uv[j].second), truth[j]))
                        bad[w]++;
                }
            });
        // Each worker writes only its own element of bad, so no lock is needed, but the counts may
        // be read only after all threads have been joined.
        for (std::thread &t : workers)
            t.join();
        for (int w = 0; w < n; w++)
            EXPECT_EQ(bad[w], 0) << "thread " << w;
    }
}
