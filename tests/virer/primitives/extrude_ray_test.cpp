/*
 * extrude_ray_test.cpp: the extrusion's ray slots against closed forms
 * (squares, circles, a tilted circle's ellipse) and against an
 * independent inside test bisected along random rays (a point is inside
 * when its coordinates in the frame u, v, h put it between the caps and
 * inside the polygon by its own parity count); rays through and touching
 * vertices, along h, a comb with more crossings than any fixed table, and
 * the refused preparations.
 */
#include <math.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "extrude_test_util.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "virer/rt_ray.h"

namespace {

const double O[3] = { 0, 0, 0 }, Z1[3] = { 0, 0, 1 };

// Holds a record as a solid that can be shot. The constructor does not prepare it: every test
// calls s.prep() itself, because some expect it to be refused, and only shoots once it has
// returned 0.
struct Solid {
    PrimSolid s;
    explicit Solid(rt_extrude_internal *e) : s(ID_EXTRUDE, (void *)e)
    {}
    // The record as the solid holds it, so that a reference test can read the same V, u, v and h
    // that the shot works from.
    rt_extrude_internal *e()
    {
        return (rt_extrude_internal *)s.in.idb_ptr;
    }
};

typedef std::vector<std::pair<double, double>> Spans;

// Shoots one ray and reduces each segment to its entry and exit distance. A caller that also needs
// surface numbers, normals or curvature passes segs and gets the segments themselves, in the same
// order as the spans.
Spans shoot(PrimShot &shot, Solid &sol, const double p[3], const double d[3],
            std::vector<seg *> *segs = nullptr)
{
    shot.aim(p, d);
    std::vector<seg *> v = shot.shoot(sol.s);
    Spans out;
    for (seg *sg : v)
        out.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
    if (segs)
        *segs = v;
    return out;
}

TEST(ExtrudeRay, UnitSquareAlongAndAcrossH)
{
    Solid sol(ex::make(sk::square(0, 0, 1), O, Z1));
    ASSERT_EQ(sol.s.prep(), 0);
    PrimShot shot;
    struct Case {
        double p[3], d[3];
        double t0, t1;
        // The surface number tells what was hit: 1 is the cap at V + h, 2 the cap at V, 3 a
        // straight side. On leaving through the same kind of surface the number is negated, so a
        // ray up through both caps reads 2 and then -1.
        int s_in, s_out;
        double n_in[3], n_out[3];
    };
    // The last row enters by a side and leaves by a cap. From (0.5, -1, -0.5) along (0, 1, 1) it
    // meets y = 0 after one step and z = 1 after one and a half. Distances are true lengths
    // although the direction is not a unit vector, so each step counts sqrt(2).
    const Case cases[] = {
        { { 0.5, 0.5, -1 }, { 0, 0, 1 }, 1, 2, 2, -1, { 0, 0, -1 }, { 0, 0, 1 } },
        { { 0.5, 0.5, 2 }, { 0, 0, -1 }, 1, 2, 1, -2, { 0, 0, 1 }, { 0, 0, -1 } },
        { { -1, 0.5, 0.5 }, { 1, 0, 0 }, 1, 2, 3, -3, { -1, 0, 0 }, { 1, 0, 0 } },
        { { 0.25, -1, 0.5 }, { 0, 1, 0 }, 1, 2, 3, -3, { 0, -1, 0 }, { 0, 1, 0 } },
        { { 0.5, -1, -0.5 },
          { 0, 1, 1 },
          sqrt(2.0),
          1.5 * sqrt(2.0),
          3,
          -1,
          { 0, -1, 0 },
          { 0, 0, 1 } },
    };
    for (const Case &c : cases) {
        std::vector<seg *> segs;
        Spans sp = shoot(shot, sol, c.p, c.d, &segs);
        ASSERT_EQ(sp.size(), 1u);
        EXPECT_NEAR(sp[0].first, c.t0, 1e-12);
        EXPECT_NEAR(sp[0].second, c.t1, 1e-12);
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, c.s_in);
        EXPECT_EQ(segs[0]->seg_out.hit_surfno, c.s_out);
        // Normals are read only after norm() has worked them out for the hit, using the ray that
        // produced it.
        sol.s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
        sol.s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(segs[0]->seg_in.hit_normal[k], c.n_in[k], 1e-12);
            EXPECT_NEAR(segs[0]->seg_out.hit_normal[k], c.n_out[k], 1e-12);
        }
    }
    // One ray for each way to miss: parallel to h beside the square, above the top cap, and
    // between the caps but past the side at y = 1. The first three numbers are the start, the last
    // three the direction.
    const double miss[][6] = { { 1.5, 0.5, -1, 0, 0, 1 },
                               { -1, 0.5, 1.5, 1, 0, 0 },
                               { -1, 2, 0.5, 1, 0, 0 } };
    for (auto &m : miss)
        EXPECT_TRUE(shoot(shot, sol, m, m + 3).empty());
}

/* A side's surface parameters are what its shot stored: a line side's
 * sketch direction (start to end), an arc side's centre in model space;
 * their extents are 0. */
TEST(ExtrudeRay, SurfaceParametersAreTheSidesStoredValues)
{
    const double V[3] = { 1, 2, 3 }, h2[3] = { 0, 0, 2 };
    struct Case {
        const char *what;
        // Building the record is put off until its case runs, so each solid gets a record of its
        // own. The circle's function captures by reference because it uses V and h2 of this test.
        std::function<rt_extrude_internal *()> make;
        double p[3], d[3];
        int s_in;
        double uv_in[2], uv_out[2];
    } cases[] = {
        /* in through (0,0)-(2,0), out through (2,3)-(0,3) */
        { "rectangle across its long sides", [] { return ex::make(ex::rect(0, 0, 2, 3), O, Z1); },
          { 1.5, -5, 0.5 }, { 0, 1, 0 }, 3, { 2, 0 }, { -2, 0 } },
        /* in through (0,3)-(0,0), out through (2,0)-(2,3) */
        { "rectangle across its short sides", [] { return ex::make(ex::rect(0, 0, 2, 3), O, Z1); },
          { -5, 1, 0.5 }, { 1, 0, 0 }, 3, { 0, -3 }, { 0, 3 } },
        /* the centre (4, 1) of the sketch at V + 4 x + 1 y */
        { "circle placed away from the origin", [&] { return ex::make(ex::circle(4, 1, 0.5), V, h2); },
          { -10, 3.2, 4 }, { 1, 0, 0 }, 4, { 5, 3 }, { 5, 3 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Solid sol(c.make());
        ASSERT_EQ(sol.s.prep(), 0);
        PrimShot shot;
        std::vector<seg *> segs;
        ASSERT_EQ(shoot(shot, sol, c.p, c.d, &segs).size(), 1u);
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, c.s_in);
        hit_uv uv;
        const hit *hs[2] = { &segs[0]->seg_in, &segs[0]->seg_out };
        const double *want[2] = { c.uv_in, c.uv_out };
        for (int k = 0; k < 2; k++) {
            // All four fields start at -7, a value no case expects, so a field that the slot
            // leaves unwritten fails the checks. For the circle, V = (1, 2, 3) moves the sketch
            // centre (4, 1) to (5, 3) in model x and y, and entry and exit must agree because they
            // lie on the same side surface.
            uv.u = uv.v = uv.du = uv.dv = -7;
            sol.s.uv(&shot.ap, const_cast<hit *>(hs[k]), &uv);
            EXPECT_NEAR(uv.u, want[k][0], 1e-12) << k;
            EXPECT_NEAR(uv.v, want[k][1], 1e-12) << k;
            EXPECT_EQ(uv.du, 0.0);
            EXPECT_EQ(uv.dv, 0.0);
        }
    }
}

TEST(ExtrudeRay, LineSideCurvatureIsInModelSpace)
{
    /* the sketch in the YZ plane swept along X: the frame turns h onto Z */
    const double u[3] = { 0, 1, 0 }, v[3] = { 0, 0, 1 }, h[3] = { 2, 0, 0 };
    // The solid fills x 0..2, y 0..1, z 0..1. A ray from (1, 0.5, -1) along z therefore meets the
    // side made by the sketch's first line at distance 1, and that line runs along model Y.
    Solid sol(ex::make(sk::square(0, 0, 1), O, h, u, v));
    ASSERT_EQ(sol.s.prep(), 0);
    PrimShot shot;
    const double p[3] = { 1, 0.5, -1 }, dz[3] = { 0, 0, 1 };
    std::vector<seg *> segs;
    Spans s = shoot(shot, sol, p, dz, &segs);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 1, 1e-12);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, 3);
    sol.s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[2], -1, 1e-12);
    hit_curvature cv;
    sol.s.curve(&cv, &segs[0]->seg_in);
    // The sign of a principal direction is arbitrary, so only its size along Y is tested. Results
    // left in the turned frame, where h is Z, would not be valid model directions in general. The
    // side is flat along its line, hence a curvature of exactly 0.
    EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-12); /* along the segment, model Y */
    EXPECT_EQ(cv.c1, 0);
}

TEST(ExtrudeConic, LineMeetsEllipseAndArc)
{
    // The ellipse is given by its centre C and the two half-axis vectors A and B, here 2 along x
    // and 1 along y.
    const double C[2] = { 0, 0 }, A[2] = { 2, 0 }, B[2] = { 0, 1 }, D[2] = { 1, 0 };
    struct Case {
        double y;
        int n;
        double t0, t1;
    };
    /* the line (-5, y) + t (1, 0) against x^2/4 + y^2 = 1 */
    const Case cases[] = {
        { 0, 2, 3, 7 }, { 0.6, 2, 5 - 1.6, 5 + 1.6 }, { 1, 1, 5, 5 }, { 1.5, 0, 0, 0 }
    };
    for (const Case &c : cases) {
        double P[2] = { -5, c.y }, t[2];
        // The return value is the number of crossings and says how many entries of t may be read.
        // At y = 0.6 the ellipse has x = 2 * sqrt(1 - 0.36) = 1.6 on either side, so t is 3.4 and
        // 6.6; at y = 1 the line is tangent and one value comes back.
        ASSERT_EQ(isect_line2_ellipse(t, P, D, C, A, B), c.n) << c.y;
        if (c.n > 0)
            EXPECT_NEAR(t[0], c.t0, 1e-12);
        if (c.n > 1)
            EXPECT_NEAR(t[1], c.t1, 1e-12);
    }
    /* the upper half of the unit circle, counter-clockwise from (1, 0) */
    const double U[2] = { 1, 0 }, V2[2] = { 0, 1 }, N[3] = { 0, 0, 1 }, S[2] = { 1, 0 },
                 E[2] = { -1, 0 };
    struct Arc {
        double y;
        int orientation, kept;
    };
    // Both arcs share their end points and differ in orientation: 0 runs counter-clockwise over
    // the top, 1 clockwise underneath. A line at y = 0.5 thus keeps both of its circle crossings
    // for 0 and neither for 1, and y = -0.5 does the reverse.
    const Arc arcs[] = { { 0.5, 0, 2 }, { -0.5, 0, 0 }, { 0.5, 1, 0 }, { -0.5, 1, 2 } };
    for (const Arc &a : arcs) {
        double P[2] = { -5, a.y }, t[2];
        EXPECT_EQ(isect_line2_arc(t, P, D, C, U, V2, N, S, E, a.orientation), a.kept)
            << a.y << " " << a.orientation;
    }
    /* both ends in the first quadrant, sweeping the long way round */
    const double S2[2] = { cos(1.4), sin(1.4) }, E2[2] = { cos(0.2), sin(0.2) };
    double P[2] = { -5, 0.5 }, t[2];
    ASSERT_EQ(isect_line2_arc(t, P, D, C, U, V2, N, S2, E2, 0), 1);
    EXPECT_NEAR(t[0], 5 - sqrt(0.75), 1e-12);
    const double Z[2] = { 0, 0 };
    kt::LogCapture log;
    // A half-axis of length zero leaves no ellipse to solve for. That must be reported as -1,
    // apart from the 0 of a plain miss.
    EXPECT_EQ(isect_line2_ellipse(t, P, D, C, A, Z), -1);
}

/* A diamond: vertices (1,0), (2,1), (1,2), (0,1). */
rt_sketch_internal *diamond()
{
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 2, 1 }, { 1, 2 }, { 0, 1 } });
    // The remainder closes the outline: the last line runs from vertex 3 back to vertex 0.
    for (int i = 0; i < 4; i++)
        sk::line(sp, i, (i + 1) % 4);
    return sp;
}

TEST(ExtrudeRay, VerticesPassedCountOnceAndTouchedNotAtAll)
{
    Solid sol(ex::make(diamond(), O, Z1));
    ASSERT_EQ(sol.s.prep(), 0);
    PrimShot shot;
    /* through the left and right corners */
    double p1[3] = { -1, 1, 0.5 }, dx[3] = { 1, 0, 0 };
    // The ray passes through (0, 1) and (2, 1), each shared by two sides. Counting both sides at a
    // corner would give four crossings instead of two and spoil the pairing into one span from 1
    // to 3.
    Spans a = shoot(shot, sol, p1, dx);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a[0].first, 1, 1e-12);
    EXPECT_NEAR(a[0].second, 3, 1e-12);
    /* touching the bottom corner only */
    double p2[3] = { -1, 0, 0.5 };
    kt::LogCapture log;
    // At (1, 0) both adjoining sides lie above the ray, so it never gets inside and the touch must
    // not turn into a span.
    EXPECT_TRUE(shoot(shot, sol, p2, dx).empty());
    /* along h inside, where the probe across passes two corners */
    double p3[3] = { 1, 1, -1 }, p4[3] = { 0.5, 1, -1 }, dz[3] = { 0, 0, 1 };
    // A ray along h crosses no side, so being inside has to be decided within the sketch plane.
    // Both starts are at y = 1, level with the corners (0, 1) and (2, 1), where a double count
    // would give the wrong answer.
    for (const double *p : { p3, p4 }) {
        Spans b = shoot(shot, sol, p, dz);
        ASSERT_EQ(b.size(), 1u) << p[0];
        EXPECT_NEAR(b[0].first, 1, 1e-12);
        EXPECT_NEAR(b[0].second, 2, 1e-12);
    }
    EXPECT_EQ(log.text, "");
}

TEST(ExtrudeRay, ReflexVertexTouchedAlongTheProbeKeepsInside)
{
    /* a chevron: its notch vertex (1, 1) lies on the probe line y = 1 */
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 1 }, { 2, 0 }, { 2, 2 }, { 0, 2 } });
    for (int i = 0; i < 5; i++)
        sk::line(sp, i, (i + 1) % 5);
    Solid sol(ex::make(sp, O, Z1));
    ASSERT_EQ(sol.s.prep(), 0);
    PrimShot shot;
    double dz[3] = { 0, 0, 1 };
    // From (0.5, 1) towards larger x the probe line touches the notch at x = 1 and then crosses
    // the side at x = 2. Counting the touch as a crossing would make the total even and put this
    // inside point outside. The third point lies above the notch, clear of that line.
    const double in[][3] = { { 1.5, 1, -1 }, { 0.5, 1, -1 }, { 1, 1.5, -1 } };
    for (auto &p : in)
        EXPECT_EQ(shoot(shot, sol, p, dz).size(), 1u) << p[0] << " " << p[1];
    // This point is below the notch, between the two legs of the chevron, and so outside although
    // the outline surrounds it on three sides.
    double out[3] = { 1, 0.5, -1 };
    EXPECT_TRUE(shoot(shot, sol, out, dz).empty());
    /* across, touching the notch from inside: one span, split or whole */
    double p[3] = { -1, 1, 0.5 }, dx[3] = { 1, 0, 0 };
    Spans s = shoot(shot, sol, p, dx);
    ASSERT_FALSE(s.empty());
    // Only the first entry and the last exit are compared, which accepts one span or two that meet
    // at the notch: the ray comes in at x = 0 and goes out at x = 2, distances 1 and 3 from x =
    // -1.
    EXPECT_NEAR(s.front().first, 1, 1e-12);
    EXPECT_NEAR(s.back().second, 3, 1e-12);
}

TEST(ExtrudeRay, FullCircleChordAndCurvature)
{
    double h[3] = { 0, 0, 2 };
    Solid sol(ex::make(ex::circle(0, 0, 1), O, h));
    ASSERT_EQ(sol.s.prep(), 0);
    EXPECT_NEAR(sol.s.st.st_min[0], -1, 1e-12);
    EXPECT_NEAR(sol.s.st.st_max[1], 1, 1e-12);
    EXPECT_NEAR(sol.s.st.st_max[2], 2, 1e-12);
    PrimShot shot;
    double p[3] = { -3, 0, 0.5 }, dx[3] = { 1, 0, 0 };
    std::vector<seg *> segs;
    Spans s = shoot(shot, sol, p, dx, &segs);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 2, 1e-12);
    EXPECT_NEAR(s[0].second, 4, 1e-12);
    // Curved sides carry surface number 4, where straight ones carry 3.
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, 4);
    hit_curvature cv;
    // The order matters here: norm() runs on each hit before curve() is asked about it. The circle
    // has radius 1, so the curvature is 1 / 1 at entry and exit alike.
    for (hit *hp : { &segs[0]->seg_in, &segs[0]->seg_out }) {
        sol.s.norm(hp, &shot.ap.a_ray);
        EXPECT_NEAR(fabs(hp->hit_normal[0]), 1, 1e-12);
        sol.s.curve(&cv, hp);
        EXPECT_NEAR(cv.c1, 1, 1e-12);
        EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-12); /* around the circle, across h */
    }
    /* a tangent touches and yields nothing */
    double pt[3] = { -3, 1, 0.5 };
    EXPECT_TRUE(shoot(shot, sol, pt, dx).empty());
}

TEST(ExtrudeRay, TiltedSketchCircleProjectsToItsEllipse)
{
    const double al = 0.5, R = 1.5, H = 4;
    // v is tilted out of the XY plane by al, while h stays along Z. Seen along h, the circle
    // shrinks in y to R * cos(al), about 1.316, and keeps R = 1.5 in x. The tilt also lifts its
    // rim by R * sin(al), about 0.719, so the box reaches from -0.719 to 4.719 in z.
    double u[3] = { 1, 0, 0 }, v[3] = { 0, cos(al), sin(al) }, h[3] = { 0, 0, H };
    Solid sol(ex::make(ex::circle(0, 0, R), O, h, u, v));
    ASSERT_EQ(sol.s.prep(), 0);
    const double lo[3] = { -R, -R * cos(al), -R * sin(al) },
                 hi[3] = { R, R * cos(al), R * sin(al) + H };
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(sol.s.st.st_min[k], lo[k], 1e-12) << k;
        EXPECT_NEAR(sol.s.st.st_max[k], hi[k], 1e-12) << k;
    }
    PrimShot shot;
    // Half way up, at z = 2, the ray stays clear of both tilted caps: the lower one rises to about
    // 0.719 and the upper one starts at about 3.281. Both hits are therefore on the curved side.
    double p[3] = { 0, -5, H / 2 }, dy[3] = { 0, 1, 0 };
    std::vector<seg *> segs;
    Spans s = shoot(shot, sol, p, dy, &segs);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 5 - R * cos(al), 1e-12);
    EXPECT_NEAR(s[0].second, 5 + R * cos(al), 1e-12);
    /* curvature at the end of the short axis: b / a^2 */
    hit_curvature cv;
    sol.s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[1], -1, 1e-12);
    sol.s.curve(&cv, &segs[0]->seg_in);
    // With a = R and b = R * cos(al) this is cos(al) / R, about 0.585. Taking the circle's own 1 /
    // R = 0.667 would ignore the tilt.
    EXPECT_NEAR(cv.c1, R * cos(al) / (R * R), 1e-12);
    /* across x the ellipse keeps the full radius */
    double px[3] = { -5, 0, H / 2 }, dx[3] = { 1, 0, 0 };
    s = shoot(shot, sol, px, dx);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 5 - R, 1e-12);
}

TEST(ExtrudeRay, ArcShortOfItsHalfChord)
{
    struct Case {
        double shortfall;
        int rc;
    };
    // The chord is 2 long, so the smallest possible radius is 1. A shortfall of 1e-9 has to be
    // accepted as rounding, while one of 1e-3 is a real contradiction and is refused.
    for (const Case &c : { Case{ 1e-9, 0 }, Case{ 1e-3, -1 } }) {
        /* a half disc: the arc from (1,0) to (-1,0) through (0,1), closed by a line */
        rt_sketch_internal *sp = sk::make({ { 1, 0 }, { -1, 0 } });
        sk::arc(sp, 0, 1, 1 - c.shortfall, 1, 0);
        sk::line(sp, 1, 0);
        Solid sol(ex::make(sp, O, Z1));
        kt::LogCapture log;
        EXPECT_EQ(sol.s.prep(), c.rc) << c.shortfall;
        if (c.rc != 0) {
            // A refused preparation must leave no prepared data behind, and the loop moves on
            // without shooting, since there is nothing to trace.
            EXPECT_EQ(sol.s.st.st_specific, nullptr);
            EXPECT_NE(log.text.find("Impossible radius for circular arc in extrusion (s1)"),
                      std::string::npos);
            continue;
        }
        PrimShot shot;
        double p[3] = { 0, -1, 0.5 }, dy[3] = { 0, 1, 0 };
        // Going up x = 0 from y = -1, the ray meets the closing line at y = 0 and the top of the
        // arc at y = 1. The looser 1e-6 leaves room for the radius that is not quite 1.
        Spans s = shoot(shot, sol, p, dy);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(s[0].first, 1, 1e-6);
        EXPECT_NEAR(s[0].second, 2, 1e-6);
    }
}

TEST(ExtrudeRay, PreparationRefusesUntraceableRecords)
{
    struct Case {
        const char *what;
        rt_sketch_internal *sk;
        double h[3], u[3], v[3];
    };
    // Start and end are the same vertex, so this circle has no extent and cannot bound a solid.
    rt_sketch_internal *point_circle = sk::make({ { 0, 0 } });
    sk::arc(point_circle, 0, 0, -1, 0, 0);
    rt_sketch_internal *bad_index = sk::make({ { 0, 0 } });
    // The sketch has only vertex 0, so end index 3 points past the vertex array and must be caught
    // before it is used.
    sk::line(bad_index, 0, 3);
    rt_sketch_internal *no_verts = sk::make({});
    // The zeroed segment has no control points and the sketch no vertices, so there is nothing
    // from which a box or a side could be computed.
    nurb_seg *empty = (nurb_seg *)ku_calloc(1, sizeof(*empty), "test nurb");
    empty->magic = CURVE_NURB_MAGIC;
    empty->order = 2;
    sk::push(no_verts, empty);
    // The last rows are sound sketches in unusable frames. For h = (1, 1, 0), or v = 2u, the
    // determinant of (u, v, h) is 0 and the sweep has no volume. The final row has no sketch at
    // all.
    const Case cases[] = {
        { "point circle", point_circle, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { "bad index", bad_index, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { "no vertices", no_verts, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { "u zero", sk::square(0, 0, 1), { 0, 0, 1 }, { 0, 0, 0 }, { 0, 1, 0 } },
        { "h zero", sk::square(0, 0, 1), { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { "h in plane", sk::square(0, 0, 1), { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { "u along v", sk::square(0, 0, 1), { 0, 0, 1 }, { 1, 0, 0 }, { 2, 0, 0 } },
        { "no sketch", nullptr, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },
    };
    for (const Case &c : cases) {
        Solid sol(ex::make(c.sk, O, c.h, c.u, c.v));
        kt::LogCapture log;
        EXPECT_EQ(sol.s.prep(), -1) << c.what;
        EXPECT_EQ(sol.s.st.st_specific, nullptr) << c.what;
        EXPECT_NE(log.text, "") << c.what;
        point_t mn, mx;
        // The box slot is asked about the same record on its own and has to refuse it too, not
        // relying on the preparation having done so.
        EXPECT_EQ(OBJ[ID_EXTRUDE].ft_bbox(&sol.s.in, &mn, &mx, nullptr), -1) << c.what;
    }
}

TEST(ExtrudeRay, CombOfManyTeethCrossedAtOnce)
{
    /* base (0,0)-(200,0), then teeth of width 1 and height 5 every 2 */
    const int teeth = 100;
    std::vector<std::pair<double, double>> pts;
    pts.push_back({ 0, 0 });
    pts.push_back({ 2.0 * teeth, 0 });
    // Running from the last tooth back to the first continues the outline from (200, 0) without
    // crossing itself. Each tooth adds its right edge, its top and its left edge.
    for (int i = teeth - 1; i >= 0; i--) {
        double x = 2.0 * i;
        pts.push_back({ x + 1, 1 });
        pts.push_back({ x + 1, 6 });
        pts.push_back({ x, 6 });
        // Tooth 0 needs no foot at (0, 1): its left edge runs from (0, 6) straight down to the
        // first point, (0, 0), as the closing line.
        if (i > 0)
            pts.push_back({ x, 1 });
    }
    rt_sketch_internal *sp = sk::make({});
    sp->vert_count = pts.size();
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * pts.size(), "test verts");
    for (size_t i = 0; i < pts.size(); i++) {
        sp->verts[i][0] = pts[i].first;
        sp->verts[i][1] = pts[i].second;
    }
    for (size_t i = 0; i < pts.size(); i++)
        sk::line(sp, (int)i, (int)((i + 1) % pts.size()));
    Solid sol(ex::make(sp, O, Z1));
    ASSERT_EQ(sol.s.prep(), 0);
    PrimShot shot;
    double p[3] = { -1, 3, 0.5 }, dx[3] = { 1, 0, 0 };
    Spans s = shoot(shot, sol, p, dx);
    ASSERT_EQ(s.size(), (size_t)teeth);
    // Tooth i covers x from 2i to 2i + 1. Starting at x = -1, the ray enters it at 2i + 1 and
    // leaves at 2i + 2, so tooth 3 gives 7 and 8. In all, 200 sides are crossed.
    for (int i = 0; i < teeth; i++) {
        EXPECT_NEAR(s[i].first, 2.0 * i + 1, 1e-9);
        EXPECT_NEAR(s[i].second, 2.0 * i + 2, 1e-9);
    }
    /* obliquely through the teeth and the caps: the count of crossings
     * before the entering cap exceeds any small fixed table */
    double q[3] = { -1, 3, -0.001 }, d[3] = { 1, 0, 0.00001 };
    // The ray climbs 0.001 to the lower cap over a length of 100, reaching it near x = 99. By then
    // it has crossed the side planes of 50 teeth, about 100 crossings that have to be kept in
    // order before the solid is entered.
    s = shoot(shot, sol, q, d);
    ASSERT_FALSE(s.empty());
}

/* ---- random rays against an independent inside test ---- */

/* Even-odd parity of a closed polygon, half-open in y. */
bool in_polygon(const std::vector<std::pair<double, double>> &poly, double x, double y)
{
    bool in = false;
    // j trails i by one and starts at the last vertex, so the edge that closes the polygon is
    // tested as well.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        double xi = poly[i].first, yi = poly[i].second, xj = poly[j].first, yj = poly[j].second;
        // A vertex exactly at height y counts as below it, so two edges that pass through it give
        // one crossing and two that only touch it give none or two. Horizontal edges fail the
        // first test, which keeps the division by yj - yi from being by zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

/* Coordinates (x, y, s) of p in the frame V, u, v, h (Cramer's rule). */
void frame_coords(const rt_extrude_internal *e, const double *p, double out[3])
{
    double w[3] = { p[0] - e->V[0], p[1] - e->V[1], p[2] - e->V[2] };
    const double *c[3] = { e->u_vec, e->v_vec, e->h };
    auto det = [](const double *a, const double *b, const double *cc) {
        return a[0] * (b[1] * cc[2] - b[2] * cc[1]) - a[1] * (b[0] * cc[2] - b[2] * cc[0]) +
               a[2] * (b[0] * cc[1] - b[1] * cc[0]);
    };
    // The three frame vectors must not lie in one plane, or D is 0. The caller has already had
    // prep() accept the record, and prep() refuses such frames.
    double D = det(c[0], c[1], c[2]);
    out[0] = det(w, c[1], c[2]) / D;
    out[1] = det(c[0], w, c[2]) / D;
    // The third coordinate is the fraction of h covered, so 0 is the cap at V and 1 the cap at V +
    // h. With u and v in the XY plane and h = (0, 0, 4), a point 2 above V gives 0.5.
    out[2] = det(c[0], c[1], w) / D;
}

TEST(ExtrudeRay, RandomRaysMatchBisectedInsideTest)
{
    /* a frame with a hole, sheared axes and an oblique h */
    std::vector<std::pair<double, double>> outer = { { 0, 0 },
                                                     { 4, 0 },
                                                     { 4, 3 },
                                                     { 2, 4 },
                                                     { 0, 3 } },
                                           hole = { { 1, 1 }, { 1, 2 }, { 3, 2 }, { 3, 1 } };
    rt_sketch_internal *sp = sk::make({ { 0, 0 },
                                        { 4, 0 },
                                        { 4, 3 },
                                        { 2, 4 },
                                        { 0, 3 },
                                        { 1, 1 },
                                        { 1, 2 },
                                        { 3, 2 },
                                        { 3, 1 } });
    for (int i = 0; i < 5; i++)
        sk::line(sp, i, (i + 1) % 5);
    // The hole's vertices follow the five outer ones, hence the offset. It is wound clockwise and
    // the outer loop counter-clockwise, in the sketch and in the reference polygons alike.
    for (int i = 0; i < 4; i++)
        sk::line(sp, 5 + i, 5 + (i + 1) % 4);
    double V[3] = { 1, -2, 0.5 }, h[3] = { 0.7, 0.4, 2.5 }, u[3] = { 1.2, 0.3, 0 },
           v[3] = { -0.2, 0.9, 0.4 };
    Solid sol(ex::make(sp, V, h, u, v));
    ASSERT_EQ(sol.s.prep(), 0);
    rt_extrude_internal *e = sol.e();
    auto inside = [&](const double *p) {
        double c[3];
        frame_coords(e, p, c);
        return c[2] >= 0 && c[2] <= 1 && in_polygon(outer, c[0], c[1]) &&
               !in_polygon(hole, c[0], c[1]);
    };
    PrimShot shot;
    // The seed is fixed, so every run shoots the same rays and a failing ray number can be looked
    // at again.
    uint64_t rs = 12345;
    int checked = 0;
    for (int r = 0; r < 300; r++) {
        double p[3], d[3];
        for (int k = 0; k < 3; k++) {
            p[k] = prim_rand(&rs, -8, 8);
            d[k] = prim_rand(&rs, -1, 1);
        }
        double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++)
            d[k] /= len;
        Spans s = shoot(shot, sol, p, d);
        std::vector<double> want = prim_transitions(inside, p, d, 0, 30, 0.005);
        std::vector<double> got;
        // got holds entry and exit distances in turn. Two spans that meet are merged because
        // inside() does not change at the joint, so the reference list has no transition there;
        // left apart, they would add two extra values and fail the size check.
        for (auto &sg : s) {
            /* spans touching end to end are one */
            if (!got.empty() && fabs(got.back() - sg.first) < 1e-9)
                got.back() = sg.second;
            else {
                got.push_back(sg.first);
                got.push_back(sg.second);
            }
        }
        if (!got.empty() && got.front() < 0)
            continue; /* starts inside: the bisection cannot see the entry */
        // The sizes must agree before the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), want.size()) << "ray " << r;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-7) << "ray " << r;
        checked++;
    }
    // Skipped rays are not counted, so this guards against a test that passes because it compared
    // almost nothing.
    EXPECT_GT(checked, 200);
}

/* Rays from outside towards the box lo..hi against inside(), bisected. */
void check_random_rays(Solid &sol, const std::function<bool(const double *)> &inside,
                       const double lo[3], const double hi[3], uint64_t seed)
{
    PrimShot shot;
    uint64_t rs = seed;
    int checked = 0;
    for (int r = 0; r < 200; r++) {
        double p[3], q[3], d[3];
        for (int k = 0; k < 3; k++) {
            p[k] = prim_rand(&rs, lo[k] - 3, hi[k] + 3);
            // The ray is aimed at a random point within the box, which makes hits far more
            // frequent than random directions would. Starts that turn out to be inside are dropped
            // below, so that the first transition is an entry.
            q[k] = prim_rand(&rs, lo[k], hi[k]);
            d[k] = q[k] - p[k];
        }
        double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++)
            d[k] /= len;
        if (inside(p))
            continue;
        Spans s = shoot(shot, sol, p, d);
        std::vector<double> want = prim_transitions(inside, p, d, 0, 20, 0.0005);
        std::vector<double> got;
        for (auto &sg : s) {
            if (!got.empty() && fabs(got.back() - sg.first) < 1e-9)
                got.back() = sg.second;
            else {
                got.push_back(sg.first);
                got.push_back(sg.second);
            }
        }
        ASSERT_EQ(got.size(), want.size()) << "ray " << r;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-7) << "ray " << r;
        checked++;
    }
    EXPECT_GT(checked, 100);
}

TEST(ExtrudeRay, LongArcWithBothEndsInOneQuadrant)
{
    /* a disc of radius 1 less the wedge from 10 to 80 degrees: the arc
     * runs from 80 degrees the long way round to 10 */
    const double a0 = 80 * M_PI / 180, a1 = 10 * M_PI / 180;
    rt_sketch_internal *sp = sk::make({ { cos(a0), sin(a0) }, { cos(a1), sin(a1) }, { 0, 0 } });
    sk::arc(sp, 0, 1, 1, 0, 0);
    // These two radii, through the centre at vertex 2, close the outline along the edges of the
    // missing wedge.
    sk::line(sp, 1, 2);
    sk::line(sp, 2, 0);
    Solid sol(ex::make(sp, O, Z1));
    ASSERT_EQ(sol.s.prep(), 0);
    auto inside = [&](const double *p) {
        if (p[2] < 0 || p[2] > 1 || p[0] * p[0] + p[1] * p[1] > 1)
            return false;
        // atan2 jumps at 180 degrees, well away from the wedge, so a plain comparison of angles is
        // enough. The centre and the two radii count as inside.
        double a = atan2(p[1], p[0]);
        return !(a > a1 && a < a0);
    };
    const double lo[3] = { -1, -1, 0 }, hi[3] = { 1, 1, 1 };
    check_random_rays(sol, inside, lo, hi, 7);
    PrimShot shot;
    double p[3] = { -2, 0.5, 0.5 }, dx[3] = { 1, 0, 0 };
    Spans s = shoot(shot, sol, p, dx);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, 2 - sqrt(0.75), 1e-12);
    // The ray at y = 0.5 enters on the arc at x = -0.866 and leaves through the radius at 80
    // degrees, where x = 0.5 / tan(80) is about 0.088. The other radius would be met only at x =
    // 2.836, outside the disc, so there is no second span.
    EXPECT_NEAR(s[0].second, 2 + 0.5 / tan(a0), 1e-12);
}

TEST(ExtrudeRay, ArcSidesMatchTheirCircles)
{
    /* a stadium: two half circles of radius 1 about (0,0) and (3,0) */
    rt_sketch_internal *sp = sk::make({ { 0, -1 }, { 3, -1 }, { 3, 1 }, { 0, 1 } });
    sk::line(sp, 0, 1);
    // The chord from (3, -1) to (3, 1) is 2 long with radius 1, exactly the limit at which an arc
    // can still span it. The other half circle is built the same way.
    sk::arc(sp, 1, 2, 1, 1, 0);
    sk::line(sp, 2, 3);
    sk::arc(sp, 3, 0, 1, 1, 0);
    double h[3] = { 0, 0, 2 };
    Solid sol(ex::make(sp, O, h));
    ASSERT_EQ(sol.s.prep(), 0);
    auto inside = [](const double *p) {
        if (p[2] < 0 || p[2] > 2)
            return false;
        double x = p[0], y = p[1];
        if (x >= 0 && x <= 3)
            return fabs(y) <= 1;
        // Beyond the straight part, a point is judged by the half circle at its own end: centre x
        // = 0 on the left, 3 on the right.
        double cx = x < 0 ? 0 : 3;
        return (x - cx) * (x - cx) + y * y <= 1;
    };
    const double lo[3] = { -1, -1, 0 }, hi[3] = { 4, 1, 2 };
    check_random_rays(sol, inside, lo, hi, 99);
    /* in through the vertex where the top line meets the right arc, out
     * through the arc's farthest point */
    PrimShot shot;
    const double p[3] = { 2, 2, 1 }, d[3] = { 1, -1, 0 };
    // From (2, 2) along (1, -1) the ray reaches the vertex (3, 1) after one step and (4, 0) after
    // two, each step sqrt(2) long. The vertex belongs to a line and an arc, and must still give a
    // single entry.
    Spans s = shoot(shot, sol, p, d);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].first, sqrt(2.0), 1e-9);
    EXPECT_NEAR(s[0].second, 2 * sqrt(2.0), 1e-9);
}

} // namespace
