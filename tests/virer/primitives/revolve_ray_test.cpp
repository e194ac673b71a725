/*
 * revolve_ray_test.cpp: the revolution's ray slots.  Hand-computed cases
 * of the tube, the open line and the level ends; the shapes the profiles
 * turn into (torus, partial torus, tube, cone, half-turned tube) against
 * an independent inside test bisected along random rays, rays through the
 * axis, along it and level with it, with normals checked against the in
 * and out side; vertex crossings; many hits; refusals; and a prepared
 * solid outliving its record.
 */
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "revolve_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/revolve.h"
#include "virer/primitives/revolve/revolve_prof.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

// Traces rays through revolved sketches and checks distances, surface numbers, normals and surface
// parameters. Each test builds a revolution from a sketch, prepares it in a PrimSolid and shoots
// it; the shoot helper flattens the segments into a list of Hit values in which even entries go in
// and odd ones come out. Expected values come from hand calculation, closed forms, or an inside
// test sampled along the same ray. Other tests cover profile containment, vertex crossings,
// refused records, and shooting after the source record has been freed.
struct Hit {
    double t;
    int surf;
    double n[3];
};

/* The hits of one shot, in order, normals filled. */
std::vector<Hit> shoot(PrimSolid &s, const double p[3], const double d[3], int *result = nullptr)
{
    PrimShot sh;
    sh.aim(p, d);
    std::vector<Hit> out;
    for (struct seg *sg : sh.shoot(s, result)) {
        // Entry goes before exit, so a caller can tell from an index's parity which way the ray
        // crosses.
        for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
            s.norm(h, &sh.ap.a_ray);
            // The values are copied, so nothing in the returned list points into the local
            // PrimShot.
            Hit x = { h->hit_dist,
                      h->hit_surfno,
                      { h->hit_normal[0], h->hit_normal[1], h->hit_normal[2] } };
            out.push_back(x);
        }
    }
    return out;
}

void expect_normal(const Hit &h, double x, double y, double z, const char *what)
{
    EXPECT_NEAR(h.n[0], x, 1e-9) << what;
    EXPECT_NEAR(h.n[1], y, 1e-9) << what;
    EXPECT_NEAR(h.n[2], z, 1e-9) << what;
}

TEST(RevolveRay, TubeHitsAtTheHandComputedPlaces)
{
    PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), 2 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    const double p0[3] = { -10, 0, 0.5 }, d0[3] = { 1, 0, 0 };
    int r = 0;
    std::vector<Hit> h = shoot(s, p0, d0, &r);
    EXPECT_EQ(r, 4);
    ASSERT_EQ(h.size(), 4u);
    // At z = 0.5 the ray meets radius 2 at x = -2, radius 1 at -1 and 1, and radius 2 again at 2,
    // starting from x = -10. Normals point out of the material, so at distance 9 the normal looks
    // into the hole.
    const double t[4] = { 8, 9, 11, 12 }, nx[4] = { -1, 1, -1, 1 };
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(h[i].t, t[i], 1e-12);
        expect_normal(h[i], nx[i], 0, 0, "radial");
    }
    const double p1[3] = { 1.5, 0, -10 }, d1[3] = { 0, 0, 1 };
    h = shoot(s, p1, d1);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].t, 10, 1e-12);
    EXPECT_NEAR(h[1].t, 11, 1e-12);
    expect_normal(h[0], 0, 0, -1, "bottom ring");
    expect_normal(h[1], 0, 0, 1, "top ring");
    // Straight down the middle of the hole: no hits, and the slot must return 0.
    const double p2[3] = { 0, 0, -10 };
    EXPECT_TRUE(shoot(s, p2, d1, &r).empty());
    EXPECT_EQ(r, 0);
}

/* Along a diameter through the torus's centre plane, 2 and 4 from the
 * axis on each side; the two-arc circle has its vertices right there. */
TEST(RevolveRay, TorusAlongADiameter)
{
    // Both profiles describe the same circle of radius 1 centred 3 from the axis. With two arcs
    // this ray runs exactly through the vertices, which must neither double nor drop a hit.
    for (auto profile : { rev::circle, rev::two_arcs }) {
        PrimSolid s(ID_REVOLVE, rev::make(profile(), 2 * M_PI));
        ASSERT_EQ(s.prep(), 0);
        const double p[3] = { -10, 0, 0 }, d[3] = { 1, 0, 0 };
        int r = 0;
        std::vector<Hit> h = shoot(s, p, d, &r);
        EXPECT_EQ(r, 4);
        ASSERT_EQ(h.size(), 4u);
        // Outer crossings lie at x = -4 and 4, inner ones at -2 and 2, all measured from x = -10.
        const double t[4] = { 6, 8, 12, 14 }, nx[4] = { -1, 1, -1, 1 };
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(h[i].t, t[i], 1e-9);
            expect_normal(h[i], nx[i], 0, 0, "radial from the arc's centre");
        }
    }
}

TEST(RevolveRay, OpenEndsCloseAgainstTheAxisOrEachOther)
{
    struct Case {
        const char *what;
        rt_sketch_internal *(*profile)();
        double p[3], d[3];
        std::vector<double> t;
        // Discs and rings that close an open profile report -5; hits on the profile's own segments
        // report 0 or 1 in these cases. The cone shot along its axis enters by the closing disc
        // and leaves at the tip on segment 0.
        std::vector<int> surf;
    } cases[] = {
        { "discs of the open line",
          rev::open_line,
          { 0.5, 0, -10 },
          { 0, 0, 1 },
          { 10, 11 },
          { -5, -5 } },
        { "level ray meets only the line",
          rev::open_line,
          { -10, 0, 0.5 },
          { 1, 0, 0 },
          { 9, 11 },
          { 0, 0 } },
        { "through the annulus' hole", rev::u_shape, { 0.5, 0, -10 }, { 0, 0, 1 }, {}, {} },
        { "on the annulus", rev::u_shape, { 1.5, 0, -10 }, { 0, 0, 1 }, { 10, 11 }, { 1, -5 } },
        { "cone along its axis", rev::cone, { 0, 0, -10 }, { 0, 0, 1 }, { 10, 11 }, { -5, 0 } },
        { "cone level through the axis",
          rev::cone,
          { -10, 0, 0.25 },
          { 1, 0, 0 },
          { 9.25, 10.75 },
          { 0, 0 } },
    };
    for (auto &c : cases) {
        PrimSolid s(ID_REVOLVE, rev::make(c.profile(), 2 * M_PI));
        ASSERT_EQ(s.prep(), 0) << c.what;
        // The start value matches no expected count, so a case without hits still proves that the
        // result was set to 0.
        int r = -9;
        std::vector<Hit> h = shoot(s, c.p, c.d, &r);
        EXPECT_EQ(r, (int)c.t.size()) << c.what;
        ASSERT_EQ(h.size(), c.t.size()) << c.what;
        for (size_t i = 0; i < h.size(); i++) {
            EXPECT_NEAR(h[i].t, c.t[i], 1e-12) << c.what;
            EXPECT_EQ(h[i].surf, c.surf[i]) << c.what;
            /* outward: against the ray going in, along it going out */
            double dn = KN_VDOT(h[i].n, c.d);
            EXPECT_TRUE(i % 2 == 0 ? dn < 0 : dn > 0) << c.what << " " << i;
        }
    }
}

TEST(RevolveRay, EndFacesOfAQuarterTurn)
{
    PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), M_PI / 2));
    ASSERT_EQ(s.prep(), 0);
    // The quarter lies in x > 0, y > 0. At x = 1.5 the ray passes outside the inner radius, enters
    // by the flat face at y = 0 and leaves by the outer wall at y = sqrt(4 - 1.5^2), about 1.32.
    const double p0[3] = { 1.5, -5, 0.5 }, d0[3] = { 0, 1, 0 };
    std::vector<Hit> h = shoot(s, p0, d0);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].t, 5, 1e-12);
    EXPECT_EQ(h[0].surf, -1);
    expect_normal(h[0], 0, -1, 0, "start face");
    EXPECT_NEAR(h[1].t, 5 + sqrt(4 - 2.25), 1e-12);
    /* the end face lies in the plane x = 0; its normal z x r_end is -x */
    const double p1[3] = { -5, 1.5, 0.5 }, d1[3] = { 1, 0, 0 };
    h = shoot(s, p1, d1);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].t, 5, 1e-12);
    EXPECT_EQ(h[0].surf, -3);
    expect_normal(h[0], -1, 0, 0, "end face");
    /* outside the sweep: the quadrant x < 0, y < 0 */
    const double p2[3] = { -1.5, -5, 0.5 };
    EXPECT_TRUE(shoot(s, p2, d0).empty());
}

TEST(RevolveRay, EndFacesOfANegativeQuarterTurnFaceOut)
{
    /* the sweep runs clockwise about +z into the quadrant x > 0, y < 0 */
    PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), -M_PI / 2));
    ASSERT_EQ(s.prep(), 0);
    // With a negative sweep the material lies on the other side of the start face, so its normal
    // is +y where the positive quarter had -y.
    const double p0[3] = { 1.5, 5, 0.5 }, d0[3] = { 0, -1, 0 };
    std::vector<Hit> h = shoot(s, p0, d0);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].t, 5, 1e-12);
    expect_normal(h[0], 0, 1, 0, "start face");
    const double p1[3] = { -5, -1.5, 0.5 }, d1[3] = { 1, 0, 0 };
    h = shoot(s, p1, d1);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].t, 5, 1e-12);
    expect_normal(h[0], -1, 0, 0, "end face");
    // The same end face met from inside the material. It is now the second hit, and its normal
    // must still be -x although the ray runs the other way.
    const double p2[3] = { 5, -1.5, 0.5 }, d2[3] = { -1, 0, 0 };
    h = shoot(s, p2, d2);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[1].t, 5, 1e-12);
    expect_normal(h[1], -1, 0, 0, "end face left");
}

TEST(RevolveRay, RaysThroughTheAxisCrossAProfileEdgeOnItNot)
{
    /* the half disc of radius 2 closed by a line on the axis: a sphere */
    rt_sketch_internal *sp = sk::make({ { 0, -2 }, { 0, 2 } });
    sk::arc(sp, 0, 1, 2.0, 1, 0);
    // The closing edge lies on the axis and sweeps out no surface. Rays through the axis meet it
    // in the profile, and counting it would add a crossing in the middle of the sphere.
    sk::line(sp, 1, 0);
    PrimSolid s(ID_REVOLVE, rev::make(sp, 2 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    uint64_t seed = 99;
    for (int i = 0; i < 200; i++) {
        /* a random ray through the axis point (0, 0, z) */
        double z = -1.9 + 3.8 * (double)(seed = seed * 6364136223846793005ULL + 1) / 1.8446744073709552e19;
        // The generator steps through 64-bit values, and dividing by 2^64 brings them to 0..1. The
        // elevation below stays within 1.2 radians of level, so no ray runs along the axis itself.
        double a = 2 * M_PI * (double)(seed = seed * 6364136223846793005ULL + 1) / 1.8446744073709552e19;
        double e = -1.2 + 2.4 * (double)(seed = seed * 6364136223846793005ULL + 1) / 1.8446744073709552e19;
        double d[3] = { cos(e) * cos(a), cos(e) * sin(a), sin(e) };
        // The start is 10 back from the axis point, and d has unit length, so the ray crosses the
        // axis at distance 10.
        double p[3] = { -10 * d[0], -10 * d[1], z - 10 * d[2] };
        std::vector<Hit> h = shoot(s, p, d);
        /* closed form: |p + t d|^2 = 4 */
        double b = KN_VDOT(p, d), c = KN_VDOT(p, p) - 4, q = sqrt(b * b - c);
        // For z = 0 the formula has b = -10, c = 96 and q = 2, which puts the hits at 8 and 12.
        ASSERT_EQ(h.size(), 2u) << "ray " << i;
        EXPECT_NEAR(h[0].t, -b - q, 1e-9);
        EXPECT_NEAR(h[1].t, -b + q, 1e-9);
    }
}

/* ---- against an independent inside test ---- */

typedef std::function<bool(double rho, double z)> Profile;

// Pairs a profile with a region written out by hand, so the traced solid and the inside test share
// no code for the outline.
struct Shape {
    const char *what;
    rt_sketch_internal *(*profile)();
    double ang;
    Profile in; /* the profile region, rho >= 0 */
};

// Turns the point into radius and height and asks the profile region, after checking its angle
// against the sweep. It handles positive sweeps, which is what kShapes holds.
bool inside_of(const Shape &sh, const double *p)
{
    double rho = hypot(p[0], p[1]);
    double phi = atan2(p[1], p[0]);
    if (phi < 0)
        phi += 2 * M_PI;
    // A full turn skips the angle test; otherwise a point just below angle 0 could round up to 2
    // pi and be taken as outside.
    if (sh.ang < 2 * M_PI && !(phi < sh.ang))
        return false;
    return sh.in(rho, p[2]);
}

/* Inside the regular n-gon of rev::polygon, by its own crossing count. */
bool in_polygon(int n, double r, double z)
{
    int in = 0;
    for (int i = 0; i < n; i++) {
        double x0 = 3 + cos(2 * M_PI * i / n), y0 = sin(2 * M_PI * i / n);
        double x1 = 3 + cos(2 * M_PI * (i + 1) / n), y1 = sin(2 * M_PI * (i + 1) / n);
        // Counts edges to the right of the point. Taking one end of the height range as open
        // counts a vertex level with the point once and leaves out level edges, which would divide
        // by zero.
        if ((y0 > z) != (y1 > z) && r < x0 + (z - y0) * (x1 - x0) / (y1 - y0))
            in ^= 1;
    }
    return in;
}

rt_sketch_internal *polygon32()
{
    // Shape holds a plain function without arguments, so the side count is fixed here.
    return rev::polygon(32);
}

const Shape kShapes[] = {
    { "32-gon ring", polygon32, 2 * M_PI, [](double r, double z) { return in_polygon(32, r, z); } },
    { "partial 32-gon ring", polygon32, 0.7 * M_PI,
      [](double r, double z) { return in_polygon(32, r, z); } },
    { "torus", rev::circle, 2 * M_PI,
      [](double r, double z) { return (r - 3) * (r - 3) + z * z < 1; } },
    { "torus of two arcs", rev::two_arcs, 2 * M_PI,
      [](double r, double z) { return (r - 3) * (r - 3) + z * z < 1; } },
    { "partial torus", rev::circle, 1.3 * M_PI,
      [](double r, double z) { return (r - 3) * (r - 3) + z * z < 1; } },
    { "tube", rev::tube, 2 * M_PI,
      [](double r, double z) { return r > 1 && r < 2 && z > 0 && z < 1; } },
    { "three-quarter tube", rev::tube, 1.5 * M_PI,
      [](double r, double z) { return r > 1 && r < 2 && z > 0 && z < 1; } },
    { "cone", rev::cone, 2 * M_PI, [](double r, double z) { return z > 0 && r < 1 - z; } },
    { "quarter cone", rev::cone, 0.5 * M_PI,
      [](double r, double z) { return z > 0 && r < 1 - z; } },
};

/* Segments of one ray compared with the transitions of the inside test;
 * false (nothing checked) when the ray grazes. */
bool compare_ray(const Shape &sh, PrimSolid &s, const double p[3], const double d[3],
                 const std::string &what)
{
    // Rays start about 12 from the solid and the shapes reach at most 4 from the axis, so 30 takes
    // each ray past the far side.
    std::vector<double> want =
        prim_transitions([&](const double *x) { return inside_of(sh, x); }, p, d, 0, 30, 0.004);
    // Two crossings closer than 1e-4 mean a graze, where rounding decides whether there is a hit
    // at all. The caller gets false and does not count the ray.
    for (size_t i = 1; i < want.size(); i++)
        if (want[i] - want[i - 1] < 1e-4)
            return false;
    int r = -9;
    std::vector<Hit> h = shoot(s, p, d, &r);
    EXPECT_GE(r, 0) << what;
    std::vector<double> got;
    // Touching segments are joined, since the inside test sees no change there. Hits at 5, 6, 6, 8
    // become 5, 8: the entry at 6 removes the exit at 6 instead of being added.
    for (size_t i = 0; i < h.size(); i++) {
        /* a face and a curved surface meet where segments touch */
        if (i % 2 == 0 && !got.empty() && fabs(h[i].t - got.back()) < 1e-9)
            got.pop_back();
        else
            got.push_back(h[i].t);
        // The sign is checked on each hit, before any joining matters. The small margin allows for
        // a ray lying almost in the surface.
        double dn = KN_VDOT(h[i].n, d);
        EXPECT_TRUE(i % 2 == 0 ? dn < 1e-9 : dn > -1e-9) << what << " hit " << i;
        EXPECT_NEAR(KN_MAGNITUDE(h[i].n), 1.0, 1e-9) << what;
    }
    EXPECT_EQ(got.size(), want.size())
        << what << " from (" << p[0] << ", " << p[1] << ", " << p[2] << ") along (" << d[0] << ", "
        << d[1] << ", " << d[2] << ")";
    if (got.size() == want.size())
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-6) << what << " crossing " << i;
    return true;
}

TEST(RevolveRay, ShapesMatchTheirInsideTestOnManyRays)
{
    for (const Shape &sh : kShapes) {
        PrimSolid s(ID_REVOLVE, rev::make(sh.profile(), sh.ang));
        ASSERT_EQ(s.prep(), 0) << sh.what;
        uint64_t seed = 1234;
        int compared = 0;
        for (int n = 0; n < 160; n++) {
            double p[3], q[3], d[3];
            double a = prim_rand(&seed, 0, 2 * M_PI), b = prim_rand(&seed, -1, 1);
            // A point on the sphere of radius 12: b is the sine of its latitude and sqrt(1 - b *
            // b) the cosine.
            KN_VSET(p, 12 * cos(a) * sqrt(1 - b * b), 12 * sin(a) * sqrt(1 - b * b), 12 * b);
            // Four kinds of ray take turns, 40 of each per shape, so the special directions are
            // tried as often as the general one.
            int kind = n % 4;
            if (kind == 0) /* anywhere near the solid */
                KN_VSET(q, prim_rand(&seed, -4, 4), prim_rand(&seed, -4, 4),
                        prim_rand(&seed, -1, 1.5));
            else if (kind == 1) /* through the axis */
                KN_VSET(q, 0, 0, prim_rand(&seed, -1.2, 1.2));
            else if (kind == 2) { /* level */
                KN_VSET(p, 12 * cos(a), 12 * sin(a), prim_rand(&seed, -1.1, 1.1));
                // The target takes over the start's height, so the direction's z is exactly 0 and
                // not merely small.
                KN_VSET(q, prim_rand(&seed, -3, 3), prim_rand(&seed, -3, 3), p[2]);
            } else { /* along the axis, or beside it */
                // Half of these rays run exactly on the axis; the others stand up to 4 off it, as
                // far as the widest shape reaches. The sign of b chooses between going up and
                // going down.
                double off = n % 8 == 3 ? 0.0 : prim_rand(&seed, 0, 4);
                KN_VSET(p, off * cos(a), off * sin(a), b > 0 ? -12 : 12);
                KN_VSET(q, p[0], p[1], 0);
            }
            KN_VSUB2(d, q, p);
            kn_vec_unitize(d);
            compared +=
                compare_ray(sh, s, p, d, std::string(sh.what) + " ray " + std::to_string(n));
        }
        // At most 19 of the 160 rays may be dropped as grazing, or the comparison would say
        // little.
        EXPECT_GT(compared, 140) << sh.what;
    }
}

/* Fine outlines put vertices in the way of most rays: none may be lost
 * (an odd count) and every ray enters as often as it leaves. */
TEST(RevolveRay, FineOutlinesNeverLoseAVertex)
{
    for (int n : { 10000, 997 }) {
        // The 997-gon is also given a partial sweep, so fine outlines are tried together with end
        // faces.
        PrimSolid s(ID_REVOLVE, rev::make(rev::polygon(n), n == 997 ? 1.2 * M_PI : 2 * M_PI));
        ASSERT_EQ(s.prep(), 0);
        uint64_t seed = (uint64_t)n;
        kt::LogCapture log;
        for (int k = 0; k < 1500; k++) {
            double p[3], q[3], d[3];
            double a = prim_rand(&seed, 0, 2 * M_PI);
            KN_VSET(p, 12 * cos(a), 12 * sin(a), prim_rand(&seed, -6, 6));
            if (k % 3 == 0) /* level with a vertex */
                p[2] = sin(2 * M_PI * (double)(k % n) / n);
            // For each third ray the target keeps the start's height, the height of vertex k % n,
            // so the whole ray stays level with that vertex.
            KN_VSET(q, prim_rand(&seed, -4, 4), prim_rand(&seed, -4, 4),
                    k % 3 == 0 ? p[2] : prim_rand(&seed, -1, 1));
            KN_VSUB2(d, q, p);
            kn_vec_unitize(d);
            int r = 0;
            shoot(s, p, d, &r);
            EXPECT_GE(r, 0) << n << " ray " << k;
        }
        // Segments pair an entry with an exit, so a lost crossing would not show in the number of
        // hits returned; the log is searched for the message about an odd count.
        EXPECT_EQ(log.text.find("odd number of hits"), std::string::npos) << n;
    }
}

/* The compiled profile's containment, which the shot uses without
 * allocating, decides every point as the sketch's own test does. */
TEST(RevolveRay, ContainmentAgreesWithTheSketch)
{
    /* a slot of two lines and two half arcs, a hole of a full circle, and
     * a far-side triangle */
    rt_sketch_internal *sp = sk::make({ { 2, 0 },
                                        { 4, 0 },
                                        { 4, 2 },
                                        { 2, 2 },
                                        { 3.5, 1 },
                                        { 3, 1 },
                                        { -1, 0 },
                                        { -2, 0 },
                                        { -1, 1 } });
    sk::line(sp, 0, 1);
    // The vertices are 2 apart and the radius is 1, so the arc is exactly a half circle bulging
    // from the slot's end.
    sk::arc(sp, 1, 2, 1.0, 1, 0);
    sk::line(sp, 2, 3);
    sk::arc(sp, 3, 0, 1.0, 1, 0);
    // The negative radius makes a full circle from vertices 4 and 5, half a unit apart, and not an
    // arc between them.
    sk::arc(sp, 4, 5, -1.0, 0, 0);
    sk::line(sp, 6, 7);
    sk::line(sp, 7, 8);
    sk::line(sp, 8, 6);
    revolve_prof pr;
    ASSERT_EQ(revolve_prof_build(&pr, sp, "t"), 0);
    uint64_t seed = 3;
    int in = 0;
    for (int n = 0; n < 20000; n++) {
        // The range reaches down to x = -3, so points in and around the far-side triangle are
        // tried as well.
        point2d_t q = { prim_rand(&seed, -3, 6), prim_rand(&seed, -1, 3) };
        // Steps of 4 through 9 vertices reach each of them in turn, so each vertex height is
        // tested, where a crossing count is easiest to get wrong.
        if (n % 4 == 0) /* level with a vertex */
            q[1] = sp->verts[n % sp->vert_count][1];
        int want = rt_sketch_contains(sp, q);
        in += want;
        ASSERT_EQ(revolve_prof_contains(&pr, q[0], q[1]), want) << q[0] << " " << q[1];
    }
    // Without this floor, two tests that always answered no would agree on every point.
    EXPECT_GT(in, 2000);
    // No PrimSolid took over the sketch here, so the profile and the sketch are freed by hand.
    revolve_prof_free(&pr);
    rt_sketch_free_record(sp);
}

TEST(RevolveRay, CurvedNormalsFollowTheTorusGradient)
{
    PrimSolid s(ID_REVOLVE, rev::make(rev::two_arcs(), 2 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    uint64_t seed = 99;
    for (int n = 0; n < 50; n++) {
        double p[3] = { prim_rand(&seed, -9, 9), 9, prim_rand(&seed, -2, 2) }, d[3];
        double q[3] = { prim_rand(&seed, -4, 4), prim_rand(&seed, -4, 4), 0 };
        KN_VSUB2(d, q, p);
        kn_vec_unitize(d);
        for (const Hit &h : shoot(s, p, d)) {
            double x[3], g[3];
            KN_VJOIN1(x, p, h.t, d);
            double rho = hypot(x[0], x[1]);
            // Half the gradient of (rho - 3)^2 + z^2. On the inner side rho is below 3 and the
            // factor turns negative, so at rho = 2 the normal points to the axis. The torus stays
            // at least 2 from the axis, so the division holds.
            KN_VSET(g, (rho - 3) * x[0] / rho, (rho - 3) * x[1] / rho, x[2]);
            kn_vec_unitize(g);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(h.n[k], g[k], 1e-7) << n;
        }
    }
}

TEST(RevolveRay, VerticesCountOnceWhenPassedAndNotAtAllWhenTouched)
{
    /* the diamond (3,-1) (4,0) (3,1) (2,0) */
    auto diamond = []() {
        rt_sketch_internal *sp = sk::make({ { 3, -1 }, { 4, 0 }, { 3, 1 }, { 2, 0 } });
        for (int i = 0; i < 4; i++)
            sk::line(sp, i, (i + 1) % 4);
        return sp;
    };
    struct Case {
        const char *what;
        double p[3], d[3];
        // A corner counts when its two edges lie on opposite sides of the ray's path, as at (4, 0)
        // for the level ray. At the top corner (3, 1) both edges lie below the level ray, so it
        // only touches and gives no hit.
        std::vector<double> t;
    } cases[] = {
        { "level through both side corners", { -10, 0, 0 }, { 1, 0, 0 }, { 6, 8, 12, 14 } },
        { "level touching the top corner", { -10, 0, 1 }, { 1, 0, 0 }, {} },
        { "parallel touching the outer corner", { 4, 0, -10 }, { 0, 0, 1 }, {} },
        { "parallel touching the inner corner", { 2, 0, -10 }, { 0, 0, 1 }, {} },
        { "parallel through top and bottom", { 3, 0, -10 }, { 0, 0, 1 }, { 9, 11 } },
    };
    PrimSolid s(ID_REVOLVE, rev::make(diamond(), 2 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    for (auto &c : cases) {
        int r = -9;
        std::vector<Hit> h = shoot(s, c.p, c.d, &r);
        EXPECT_EQ(r, (int)c.t.size()) << c.what;
        ASSERT_EQ(h.size(), c.t.size()) << c.what;
        for (size_t i = 0; i < h.size(); i++)
            EXPECT_NEAR(h[i].t, c.t[i], 1e-9) << c.what;
    }
}

TEST(RevolveRay, ManyHitsAreAllKept)
{
    /* 50 stacked rings: a ray along the axis at radius 1.5 enters each */
    const int n = 50;
    rt_sketch_internal *sp = sk::make({});
    sp->vert_count = 4 * n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * 4 * n, "test verts");
    for (int i = 0; i < n; i++) {
        // Each ring is 1 high with a gap of 1 above it: ring 2 runs from z = 4 to z = 5.
        double y0 = 2.0 * i, y1 = y0 + 1;
        double v[4][2] = { { 1, y0 }, { 2, y0 }, { 2, y1 }, { 1, y1 } };
        for (int k = 0; k < 4; k++) {
            sp->verts[4 * i + k][0] = v[k][0];
            sp->verts[4 * i + k][1] = v[k][1];
        }
        // The remainder joins the fourth vertex to the first of the same ring, so each ring is its
        // own closed loop.
        for (int k = 0; k < 4; k++)
            sk::line(sp, 4 * i + k, 4 * i + (k + 1) % 4);
    }
    PrimSolid s(ID_REVOLVE, rev::make(sp, 2 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    const double p[3] = { 1.5, 0, -1 }, d[3] = { 0, 0, 1 };
    // The second shot must match the first, which shows that a large hit list leaves nothing
    // behind that alters the next ray.
    for (int round = 0; round < 2; round++) {
        int r = 0;
        std::vector<Hit> h = shoot(s, p, d, &r);
        EXPECT_EQ(r, 2 * n);
        ASSERT_EQ(h.size(), (size_t)(2 * n));
        // The integer half of i is the ring and the remainder tells entry from exit. Hit 4 enters
        // ring 2 at distance 1 + 4 = 5, which is z = 4 from the start at -1.
        for (int i = 0; i < 2 * n; i++)
            EXPECT_NEAR(h[i].t, 1 + 2 * (i / 2) + (i % 2), 1e-9);
    }
}

TEST(RevolveRay, PreparationRefusesWhatItCannotTrace)
{
    struct Case {
        const char *what;
        rt_revolve_internal *rip;
        const char *log;
    };
    // The tube has four vertices, so index 7 lies past the end.
    rt_sketch_internal *bad_index = rev::tube();
    ((line_seg *)bad_index->curve.segment[2])->end = 7;
    rt_sketch_internal *no_segs = sk::make({ { 1, 1 } });
    rt_revolve_internal *zero_axis = rev::make(rev::tube(), 1);
    KN_VSETALL(zero_axis->axis, 0);
    rt_revolve_internal *zero_r = rev::make(rev::tube(), 1);
    KN_VSETALL(zero_r->R, 0);
    rt_revolve_internal *r_on_axis = rev::make(rev::tube(), 1);
    // R is opposite to the axis with another length, so the refusal must go by direction and not
    // by equal vectors.
    KN_VSET(r_on_axis->R, 0, 0, -3);
    rt_revolve_internal *nan_ang = rev::make(rev::tube(), NAN);
    // The ends are 2 apart, so an arc between them needs a radius of at least 1, and 0.5 is
    // refused.
    rt_sketch_internal *short_arc = sk::make({ { 1, 0 }, { 3, 0 } });
    sk::arc(short_arc, 0, 1, 0.5, 1, 0);
    sk::line(short_arc, 1, 0);
    Case cases[] = {
        { "no sketch", rev::make(nullptr, 1), "no sketch for revolve" },
        { "no vertices", rev::make(sk::make({}), 1), "without vertices" },
        { "no segments", rev::make(no_segs, 1), "without vertices or segments" },
        { "vertex index out of range", rev::make(bad_index, 1), "missing vertex" },
        { "zero axis", zero_axis, "zero axis or R" },
        { "zero R", zero_r, "zero axis or R" },
        { "R along the axis", r_on_axis, "R lies along the axis" },
        { "angle not finite", nan_ang, "not finite" },
        { "arc shorter than its chord", rev::make(short_arc, 1), "Impossible radius" },
    };
    for (auto &c : cases) {
        kt::LogCapture log;
        PrimSolid s(ID_REVOLVE, c.rip);
        EXPECT_NE(s.prep(), 0) << c.what;
        // A refused preparation must leave no prepared data on the solid.
        EXPECT_EQ(s.st.st_specific, nullptr) << c.what;
        EXPECT_NE(log.text.find(c.log), std::string::npos) << c.what << ": " << log.text;
    }
}

TEST(RevolveRay, PreparedSolidOutlivesItsRecord)
{
    PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), 2 * M_PI, "tube sketch"));
    ASSERT_EQ(s.prep(), 0);
    // From here on the shot and the print have nothing but the prepared data to work from, the
    // sketch's name included.
    rt_db_free_internal(&s.in); /* record and sketch gone */
    const double p[3] = { -10, 0, 0.5 }, d[3] = { 1, 0, 0 };
    EXPECT_EQ(shoot(s, p, d).size(), 4u);
    testing::internal::CaptureStderr();
    s.row()->ft_print(&s.st);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("sketch = tube sketch\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Axis (0.000000, 0.000000, 1.000000)\n"), std::string::npos) << out;
}

TEST(RevolveRay, BoxCoversTheFullTurnWhateverTheAngle)
{
    for (double ang : { 2 * M_PI, M_PI / 3 }) {
        PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), ang));
        ASSERT_EQ(s.prep(), 0);
        // The corner 2 from the axis is 0.5 above or below the centre at z = 0.5, so the enclosing
        // radius is sqrt(4 + 0.25). A sweep of 60 degrees must give the same box as the full turn.
        double r = sqrt(4.25);
        for (int k = 0; k < 3; k++) {
            double c = k == 2 ? 0.5 : 0.0;
            EXPECT_NEAR(s.st.st_min[k], c - r, 1e-12);
            EXPECT_NEAR(s.st.st_max[k], c + r, 1e-12);
        }
        EXPECT_NEAR(s.st.st_aradius, r, 1e-12);
    }
}

TEST(RevolveRay, SurfaceParametersStayInTheUnitSquare)
{
    PrimSolid s(ID_REVOLVE, rev::make(rev::tube(), 1.5 * M_PI));
    ASSERT_EQ(s.prep(), 0);
    uint64_t seed = 5;
    kt::LogCapture log;
    for (int n = 0; n < 100; n++) {
        double p[3] = { prim_rand(&seed, -6, 6), prim_rand(&seed, -6, 6), 5 }, d[3];
        double q[3] = { prim_rand(&seed, -2, 2), prim_rand(&seed, -2, 2), 0.5 };
        KN_VSUB2(d, q, p);
        kn_vec_unitize(d);
        PrimShot sh;
        sh.aim(p, d);
        for (struct seg *sg : sh.shoot(s)) {
            for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                // The normal is filled first, as the curvature check below compares pdir with it.
                s.norm(h, &sh.ap.a_ray);
                // Starting u and v at -1 makes the range checks fail if the slot leaves them
                // unwritten.
                struct hit_uv uv = { -1, -1, 0, 0 };
                s.uv(&sh.ap, h, &uv);
                EXPECT_GE(uv.u, 0.0);
                EXPECT_LE(uv.u, 1.0);
                EXPECT_GE(uv.v, 0.0);
                EXPECT_LE(uv.v, 1.0);
                struct hit_curvature cv;
                s.curve(&cv, h);
                EXPECT_EQ(cv.c1, 0.0);
                // The principal direction has to lie in the surface, at right angles to the
                // normal.
                EXPECT_NEAR(KN_VDOT(cv.pdir, h->hit_normal), 0.0, 1e-12);
            }
        }
    }
    EXPECT_EQ(log.text.find("UV error"), std::string::npos) << log.text;
}

} // namespace
