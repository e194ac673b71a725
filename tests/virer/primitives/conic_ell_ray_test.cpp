/*
 * conic_ell_ray_test.cpp: the ray slots of the elliptical paraboloid and
 * hyperboloid: the unit solids' closed-form hits, misses and grazes,
 * segments against the long-double bisection of the solids' inside tests
 * along random rays, normals against the gradient of the implicit
 * functions, curvatures against the profiles' finite differences and the
 * apexes' closed forms, and the surface parameters (on the axis too).
 */
#include <math.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ehy_ray.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/epa_ray.h"
#include "virer/rt_ray.h"
#include "conic_ell_test_util.h"
#include "kt_fatal.h"

namespace {

// One end of a segment: the distance along the ray, and the surface number, 1 for the curved body
// and 2 for the base plate.
struct Hit {
    double dist;
    int surf;
};

/* The single segment of a ray, or none. */
bool shoot1(CeSolid &s, PrimShot &shot, const double pt[3], const double dir[3], Hit *in, Hit *out)
{
    shot.aim(pt, dir);
    int ret;
    auto segs = shot.shoot(s, &ret);
    // On a miss the slot must return 0, and the caller's in and out stay untouched.
    if (segs.empty()) {
        EXPECT_EQ(ret, 0);
        return false;
    }
    // The return value counts hits, two to a segment; both solids are convex, so a ray has one
    // segment at most.
    EXPECT_EQ(ret, 2);
    EXPECT_EQ(segs.size(), 1u);
    *in = { segs[0]->seg_in.hit_dist, segs[0]->seg_in.hit_surfno };
    *out = { segs[0]->seg_out.hit_dist, segs[0]->seg_out.hit_surfno };
    return true;
}

// The unit solid stands on a circle of radius 1 at z = 0 with its apex at z = 1, so its body is z
// = 1 - x^2 - y^2. Down from (0.5, 0, 2) the ray meets the body at z = 0.75, distance 1.25, and
// the plate at distance 2. Along x at z = 0.75 the body is crossed at x = -0.5 and 0.5, which from
// x = -3 is 2.5 and 3.5.
TEST(ConicEllShot, UnitParaboloidClosedForms)
{
    CeSolid s(kUnitEpa);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    Hit in, out;
    const double down[3] = { 0, 0, -1 }, up[3] = { 0, 0, 1 }, along[3] = { 1, 0, 0 };
    const struct {
        double pt[3];
        const double *dir;
        double in, out;
        int sin, sout;
    } hits[] = {
        { { 0, 0, 2 }, down, 1, 2, 1, 2 },          { { 0.5, 0, 2 }, down, 1.25, 2, 1, 2 },
        { { 0, 0, -2 }, up, 2, 3, 2, 1 },    /* in through the base */
        { { -2, 0, 0 }, along, 1, 3, 1, 1 }, /* in the base plane: rim to rim */
        { { -3, 0, 0.75 }, along, 2.5, 3.5, 1, 1 },
    };
    for (const auto &t : hits) {
        SCOPED_TRACE(testing::Message() << t.pt[0] << " " << t.pt[2]);
        ASSERT_TRUE(shoot1(s, shot, t.pt, t.dir, &in, &out));
        EXPECT_NEAR(in.dist, t.in, 1e-14);
        EXPECT_NEAR(out.dist, t.out, 1e-14);
        EXPECT_EQ(in.surf, t.sin);
        EXPECT_EQ(out.surf, t.sout);
    }
    /* misses: outside the base parallel to the axis, beside the body,
     * grazing the body (a double root), above the apex */
    const double miss_pts[][3] = { { 2, 0, 0.5 }, { 0, 1.5, 2 } };
    // Both points lie farther than 1 from the axis, so a ray parallel to it passes outside the
    // rim.
    for (const auto &p : miss_pts)
        EXPECT_FALSE(shoot1(s, shot, p, down, &in, &out));
    // At z = 0.75 the body's circle has radius 0.5, and the line x = 0.5 only touches it, at y =
    // 0. A segment of no length must count as a miss.
    const double gdir[3] = { 0, 1, 0 }, gpt[3] = { 0.5, -2, 0.75 };
    EXPECT_FALSE(shoot1(s, shot, gpt, gdir, &in, &out));
    // At z = 1.25 the body would need x^2 + y^2 = -0.25, so there is no real root.
    const double above[3] = { -2, 0, 1.25 };
    EXPECT_FALSE(shoot1(s, shot, above, along, &in, &out));
}

// With c = 1 and h = 1 the body is z = 2 - sqrt(1 + 3 r^2), and the same quadratic also describes
// the sheet z = 2 + sqrt(1 + 3 r^2), whose tip is at z = 3. The axis ray going up from z = -2
// meets that tip at distance 5, which must not replace the apex at 3. At r = 0.5 the root is
// sqrt(1.75), the distance expected from z = 2.
TEST(ConicEllShot, UnitHyperboloidDropsTheOtherSheet)
{
    CeSolid s(kUnitEhy);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    Hit in, out;
    const double down[3] = { 0, 0, -1 }, up[3] = { 0, 0, 1 };
    const double p1[3] = { 0, 0, 2 }, p2[3] = { 0.5, 0, 2 }, p3[3] = { 0, 0, -2 };
    ASSERT_TRUE(shoot1(s, shot, p1, down, &in, &out));
    EXPECT_NEAR(in.dist, 1, 1e-14);
    EXPECT_NEAR(out.dist, 2, 1e-14);
    EXPECT_EQ(in.surf, 1);
    EXPECT_EQ(out.surf, 2);
    ASSERT_TRUE(shoot1(s, shot, p2, down, &in, &out));
    EXPECT_NEAR(in.dist, sqrt(1.75), 1e-14);
    EXPECT_NEAR(out.dist, 2, 1e-14);
    ASSERT_TRUE(shoot1(s, shot, p3, up, &in, &out));
    EXPECT_NEAR(in.dist, 2, 1e-14);
    EXPECT_NEAR(out.dist, 3, 1e-14);
    EXPECT_EQ(in.surf, 2);
    EXPECT_EQ(out.surf, 1);
}

/* Shapes of both rows, tilted, elliptical and off the origin. */
std::vector<CeShape> shapes()
{
    // Makes { s, 0, s } a unit vector, square to the height vector { 0, 3, 0 } it is used with. In
    // the rows below a last field of 0 selects the paraboloid, any other value the hyperboloid
    // with that c.
    const double s = sqrt(0.5);
    return {
        kUnitEpa,
        kUnitEhy,
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s, 0, s }, 2, 0.5, 0 },
        { { 1, -2, 0.5 }, { 0, 3, 0 }, { s, 0, s }, 2, 0.5, 0.2 },
        { { 0, 0, 0 }, { 4, 0, 0 }, { 0, 0, 1 }, 1, 1, 50 },
        { { 3, 3, 3 }, { 0, 0, -0.5 }, { 0, 1, 0 }, 3, 1, 5 },
    };
}

// The reference is the point-inside test alone, which shares no root finding with the slots: the
// places where it changes along a ray must be the segment's ends.
TEST(ConicEllShot, SegmentsMatchBisectionOfTheInsideTest)
{
    for (const CeShape &sh : shapes()) {
        SCOPED_TRACE(testing::Message() << sh.r1 << " " << sh.r2 << " c " << sh.c);
        CeSolid s(sh);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        // A fixed seed gives each shape the same rays on every run, so the index i in a failure
        // names a ray that can be run again.
        uint64_t seed = 11;
        // An aim point lies at most 0.7 * sqrt(3), about 1.21, radii from the centre. Stepping
        // back by reach leaves the start at least 0.79 radii + 1 away, outside the sphere for
        // radii below about 4.7; the far end at 2 * reach is clear in the same way. Much larger
        // shapes would need a longer reach.
        double reach = 2 * s.st.st_aradius + 1;
        int hits = 0;
        for (int i = 0; i < 300; i++) {
            double dir[3], pt[3], aim[3];
            for (int k = 0; k < 3; k++) {
                dir[k] = prim_rand(&seed, -1, 1);
                aim[k] = s.st.st_center[k] + prim_rand(&seed, -0.7, 0.7) * s.st.st_aradius;
            }
            // With a unit direction the ray parameters and hit_dist are both plain lengths and can
            // be compared.
            kn_vec_unitize(dir);
            KN_VJOIN1(pt, aim, -reach, dir);
            auto inside = [&](const double *p) { return ce_inside(sh, p); };
            std::vector<double> tr = prim_transitions(inside, pt, dir, 0, 2 * reach, 1e-3);
            Hit in, out;
            bool got = shoot1(s, shot, pt, dir, &in, &out);
            if (tr.size() != 2) {
                /* a ray that only grazes the solid within the sampling */
                EXPECT_TRUE(tr.empty()) << i;
                // The slot may find a short chord that the sampling stepped over, but only one
                // under 2e-3 long.
                if (got)
                    EXPECT_LT(out.dist - in.dist, 2e-3) << i;
                continue;
            }
            ASSERT_TRUE(got) << i;
            hits++;
            EXPECT_NEAR(in.dist, tr[0], 1e-9 * reach) << i;
            EXPECT_NEAR(out.dist, tr[1], 1e-9 * reach) << i;
            /* normals: outward, the body's along the implicit gradient */
            struct seg *sg = (struct seg *)shot.seghead.l.forw;
            // The norm slot has to run before the gradient is taken, as ce_gradient() reads the
            // hit_point it fills in. On the plate the outward normal is simply the reversed height
            // direction.
            for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                s.norm(h, &shot.ap.a_ray);
                double g[3];
                CeFrame fr(sh);
                if (h->hit_surfno == 1)
                    ce_gradient(sh, h->hit_point, g);
                else
                    for (int k = 0; k < 3; k++)
                        g[k] = -(double)fr.hu[k];
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(h->hit_normal[k], g[k], 1e-6) << i << " surf " << h->hit_surfno;
            }
        }
        // Enough of the 300 rays must reach the comparison, or the loop could pass on misses
        // alone.
        EXPECT_GT(hits, 50);
    }
}

/* |c1| <= |c2| of the hit on the body, the norm slot run first. */
void curvatures(CeSolid &s, PrimShot &shot, const double pt[3], const double dir[3], double *k1,
                double *k2, double pdir[3])
{
    shot.aim(pt, dir);
    auto segs = shot.shoot(s);
    // ASSERT macros return without a value, so this helper is void and hands its results back
    // through pointers.
    ASSERT_EQ(segs.size(), 1u);
    struct hit *h = &segs[0]->seg_in;
    ASSERT_EQ(h->hit_surfno, 1);
    s.norm(h, &shot.ap.a_ray);
    struct hit_curvature cv;
    s.curve(&cv, h);
    *k1 = cv.c1;
    *k2 = cv.c2;
    // A principal direction lies in the tangent plane, hence the zero product with the normal.
    KN_VMOVE(pdir, cv.pdir);
    EXPECT_NEAR(KN_VDOT(cv.pdir, h->hit_normal), 0, 1e-12);
}

// At the apex the slope is zero, so the curvatures are just the second derivatives of the height:
// z = h (1 - x^2 / r1^2 - y^2 / r2^2) gives 2h / r1^2 and 2h / r2^2, both 2 for the unit solid.
// Magnitudes are compared, which leaves the sign convention open.
TEST(ConicEllCurve, ApexCurvaturesAreTheClosedForms)
{
    PrimShot shot;
    const double top[3] = { 0, 0, 5 }, down[3] = { 0, 0, -1 };
    double k1, k2, pd[3];
    {
        CeSolid s(kUnitEpa);
        ASSERT_EQ(s.prep(), 0);
        curvatures(s, shot, top, down, &k1, &k2, pd);
        EXPECT_NEAR(fabs(k1), 2, 1e-12);
        EXPECT_NEAR(fabs(k2), 2, 1e-12);
    }
    {
        /* the unit twin: 3, not the 6 of the mismatched matrix */
        CeSolid s(kUnitEhy);
        ASSERT_EQ(s.prep(), 0);
        curvatures(s, shot, top, down, &k1, &k2, pd);
        EXPECT_NEAR(fabs(k1), 3, 1e-12);
        EXPECT_NEAR(fabs(k2), 3, 1e-12);
    }
    {
        /* a large c approaches the paraboloid's 2 */
        CeShape far = kUnitEhy;
        // With c' = c / h the factor (2c' + 1) / c' is 2 + 1 / c', here 2.000001, well inside the
        // bound of 1e-5.
        far.c = 1e6;
        CeSolid s(far);
        ASSERT_EQ(s.prep(), 0);
        curvatures(s, shot, top, down, &k1, &k2, pd);
        EXPECT_NEAR(fabs(k2), 2, 1e-5);
    }
    /* elliptical bases: 2h / r1^2 along Au and 2h / r2^2 across; the
     * twin's (2c'+1) h / (c' r^2) */
    for (double c : { 0.0, 0.5 }) {
        CeShape e = { { 0, 0, 0 }, { 0, 0, 2 }, { 0, 1, 0 }, 4, 1, c };
        CeSolid s(e);
        ASSERT_EQ(s.prep(), 0);
        // Here h = 2, so c = 0.5 gives c' = 0.25 and f = 1.5 / 0.25 = 6: curvatures 6 * 2 / 16 =
        // 0.75 and 12. The paraboloid gives 0.25 and 4.
        double f = c == 0 ? 2 : (2 * c / 2 + 1) / (c / 2);
        curvatures(s, shot, top, down, &k1, &k2, pd);
        EXPECT_NEAR(fabs(k1), f * 2 / 16, 1e-12) << c;
        EXPECT_NEAR(fabs(k2), f * 2 / 1, 1e-12) << c;
        // The direction goes with the smaller curvature, along the long semi-axis, which is y
        // here; either sense of it is right.
        EXPECT_NEAR(fabs(pd[1]), 1, 1e-9) << c;
    }
}

// On a body of revolution the principal curvatures are those of the profile, |d''| / (1 +
// d'^2)^1.5, and of the turn about the axis, |d'| / (rho sqrt(1 + d'^2)). Both come from
// differences of the height alone, independent of the slot's formulas.
TEST(ConicEllCurve, BodiesOfRevolutionMatchTheProfilesDifferences)
{
    for (double c : { 0.0, 1.0, 0.1 }) {
        CeShape sh = { { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, 1.5, 1.5, c };
        CeSolid s(sh);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        CeFrame fr(sh);
        /* height of the body above V at the distance rho from the axis */
        auto d = [&](ld rho) {
            ld q = rho * rho / ((ld)sh.r1 * sh.r1);
            if (c == 0)
                return fr.h * (1 - q);
            // This k makes the root c + h at q = 1, so the height is 0 at the rim; at q = 0 the
            // root is c and the height h.
            ld k = (2 * (ld)c + fr.h) * fr.h;
            return (ld)c + fr.h - sqrtl((ld)c * c + k * q);
        };
        for (double rho : { 0.2, 0.7, 1.2 }) {
            SCOPED_TRACE(testing::Message() << "c " << c << " rho " << rho);
            // The central differences' own error falls with e^2 = 1e-8, while the second one
            // divides rounding errors by that same 1e-8; long double keeps these small against the
            // 1e-6 allowed.
            ld e = 1e-4L;
            ld d1 = (d(rho + e) - d(rho - e)) / (2 * e);
            ld d2 = (d(rho + e) - 2 * d(rho) + d(rho - e)) / (e * e);
            double km = (double)(fabsl(d2) / powl(1 + d1 * d1, 1.5L));
            double kp = (double)(fabsl(d1) / (rho * sqrtl(1 + d1 * d1)));
            // Since 0.36 + 0.64 = 1, the ray comes down at distance rho from the axis but off both
            // coordinate axes.
            const double pt[3] = { rho * 0.6, rho * 0.8, 5 }, down[3] = { 0, 0, -1 };
            double k1, k2, pd[3];
            curvatures(s, shot, pt, down, &k1, &k2, pd);
            // The slot orders its curvatures by size, not by direction, so the reference pair is
            // sorted before comparing.
            double lo = std::min(km, kp), hi = std::max(km, kp);
            EXPECT_NEAR(fabs(k1), lo, 1e-6 * hi);
            EXPECT_NEAR(fabs(k2), hi, 1e-6 * hi);
        }
    }
}

TEST(ConicEllUv, AxisHitsGetUZeroAndTheRestFollowTheAngle)
{
    for (const CeShape &sh : { kUnitEpa, kUnitEhy }) {
        SCOPED_TRACE(sh.c);
        CeSolid s(sh);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        const double top[3] = { 0, 0, 2 }, down[3] = { 0, 0, -1 };
        shot.aim(top, down);
        auto segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        struct hit_uv uv;
        // The axis ray enters at the apex and leaves at the plate's centre, where the angle is
        // undefined and u must be 0. v is 1 at both: the full height on the body, 1 - 0 on the
        // plate.
        for (struct hit *h : { &segs[0]->seg_in, &segs[0]->seg_out }) {
            s.norm(h, &shot.ap.a_ray);
            s.uv(&shot.ap, h, &uv);
            EXPECT_EQ(uv.u, 0) << h->hit_surfno;
            EXPECT_DOUBLE_EQ(uv.v, 1) << h->hit_surfno;
            EXPECT_EQ(uv.du, 0);
        }
        /* off the axis: u from the angle of (x', y') = (y / r2, x / r1),
         * v = height on the body, 1 - r on the plate */
        uint64_t seed = 5;
        // Even at the corners r is at most 0.7 * sqrt(2), about 0.99, so every ray stays inside
        // the rim and hits.
        for (int i = 0; i < 50; i++) {
            double x = prim_rand(&seed, -0.7, 0.7), y = prim_rand(&seed, -0.7, 0.7);
            // From above the first hit is on the body, from below on the plate, so one point
            // checks both meanings of v.
            for (int from_below = 0; from_below < 2; from_below++) {
                const double pt[3] = { x, y, from_below ? -2.0 : 2.0 };
                const double dir[3] = { 0, 0, from_below ? 1.0 : -1.0 };
                shot.aim(pt, dir);
                auto sg = shot.shoot(s);
                ASSERT_EQ(sg.size(), 1u);
                struct hit *h = &sg[0]->seg_in;
                s.norm(h, &shot.ap.a_ray);
                s.uv(&shot.ap, h, &uv);
                // Both radii are 1, so the divisions drop out. atan2 gives negative angles for
                // half the turn, and these move up by 2 pi: x = -0.5, y = 0 has the angle -pi/2,
                // which becomes 3 pi/2 and u = 0.75.
                double xp = y, yp = x, r = sqrt(xp * xp + yp * yp);
                double ang = atan2(yp, xp);
                double u = (ang < 0 ? ang + 2 * M_PI : ang) / (2 * M_PI);
                EXPECT_NEAR(uv.u, u, 1e-12);
                if (h->hit_surfno == 2)
                    EXPECT_NEAR(uv.v, 1 - r, 1e-12);
                else
                    EXPECT_NEAR(uv.v, h->hit_point[2], 1e-12);
            }
        }
    }
}

TEST(ConicEllPrep, InvalidRecordsAreDroppedAndTheSphereBoundsTheSolid)
{
    CeShape bad = kUnitEpa;
    // The same bad radius is refused by both rows, but with different codes: 1 from the
    // paraboloid's prep and, once c is set, -2 from the hyperboloid's.
    bad.r2 = -1;
    CeSolid s(bad);
    EXPECT_EQ(s.prep(), 1);
    bad.c = 1;
    CeSolid t(bad);
    EXPECT_EQ(t.prep(), -2);
    for (const CeShape &sh : shapes()) {
        CeSolid u(sh);
        ASSERT_EQ(u.prep(), 0);
        EXPECT_EQ(u.st.st_id, ce_id(sh));
        // The sphere is centred halfway up the axis, with radius sqrt(h^2 / 4 + r1^2 + r2^2), for
        // the unit solids sqrt(2.25) = 1.5. Taking both radii makes it larger than the rim needs,
        // whichever of them is longer.
        double mid[3], h2 = KN_MAGSQ(sh.H);
        KN_VJOIN1(mid, sh.V, 0.5, sh.H);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(u.st.st_center[k], mid[k], 1e-12);
        EXPECT_NEAR(u.st.st_aradius, sqrt(h2 / 4 + sh.r1 * sh.r1 + sh.r2 * sh.r2), 1e-12);
    }
}

} // namespace
