/*
 * tor_brep_test.cpp: the torus's B-rep: one valid closed face on a
 * surface of revolution with the stated parameter domains, bounded by its
 * two seams at one vertex; random points on the torus (exact distance)
 * with the normal along the outward gradient and agreeing with the ray
 * slot; appended after faces already there; refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_torus.h"
#include "virer/functab.h"
#include "virer/primitives/tor.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* A torus about unit h through v; a and b complete a right-handed frame. */
struct rt_tor_internal make_tor(const double v[3], const double h_in[3], double ra, double rh)
{
    // Zeroing first leaves the fields that are not set below at zero rather than at stack garbage.
    struct rt_tor_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TOR_INTERNAL_MAGIC;
    double h[3], a[3], b[3], other[3] = { 1, 0, 0 };
    KN_VMOVE(h, h_in);
    kn_vec_unitize(h);
    // The cross product with x shrinks to nothing as h nears x. For the horn case h = (1, 0, 0) it
    // would be exactly zero and a could not be made unit, so y takes over once |h.x| passes 0.9.
    if (fabs(h[0]) > 0.9)
        KN_VSET(other, 0, 1, 0);
    KN_VCROSS(a, other, h);
    kn_vec_unitize(a);
    // h and a are unit and perpendicular by now, so b is unit too and a x b gives h back.
    KN_VCROSS(b, h, a);
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.h, h);
    // ra scales both in-plane vectors, so a NaN radius spoils A and B as well, while a bad rh
    // touches r_h alone.
    KN_VSCALE(t.a, a, ra);
    KN_VSCALE(t.b, b, ra);
    t.r_a = t.r_b = ra;
    t.r_h = rh;
    return t;
}

/* The exact distance from the tube surface and its outward gradient. */
Truth tor_truth(const struct rt_tor_internal &t)
{
    // The record is captured by value because the lambdas go into the returned Truth, where a
    // reference to the caller's t could dangle.
    auto local = [t](const double *p, double *rho, double *z, double radial[3]) {
        double d[3];
        KN_VSUB2(d, p, t.v);
        *z = KN_VDOT(d, t.h);
        // Taking z times h out of d leaves the part perpendicular to the axis. This holds only for
        // a unit h, which make_tor provides.
        KN_VJOIN1(radial, d, -*z, t.h);
        *rho = KN_MAGNITUDE(radial);
    };
    return implicit_truth(
        [t, local](const double *p) {
            double rho, z, r[3];
            local(p, &rho, &z, r);
            // The distance to the tube's centre circle less the tube radius: negative inside, zero
            // on the surface. With radii 10 and 2, a point at rho 12, z 0 gives hypot(2, 0) - 2 =
            // 0.
            return hypot(rho - t.r_a, z) - t.r_h;
        },
        [t, local](const double *p, double *g) {
            double rho, z, r[3];
            local(p, &rho, &z, r);
            // On the axis there is no radial direction to divide by. The horn torus does touch its
            // axis, at the centre. The negated test also turns away a NaN rho.
            if (!(rho > 0))
                return false;
            // The radial part has length rho - r_a with its sign. For r_a 10 it is +2 at rho 12,
            // away from the axis, and -2 at rho 8, toward it. The sum with z h has length r_h on
            // the surface, so it is not a unit vector.
            KN_VSCALE(g, r, (rho - t.r_a) / rho);
            KN_VJOIN1(g, g, z, t.h);
            return true;
        });
}

// h may have any nonzero length, since make_tor makes it unit: the tilted case's { 1, 2, -2 } has
// length 3.
struct TorCase {
    const char *name;
    double v[3], h[3], ra, rh;
};

const TorCase kCases[] = {
    { "r_a 10 r_h 2", { 0, 0, 0 }, { 0, 0, 1 }, 10, 2 },
    { "tilted", { 3, -4, 7 }, { 1, 2, -2 }, 6, 1.5 },
    { "thin tube", { -100, 50, 0 }, { 0, -1, 0 }, 40, 0.01 },
    { "horn (r_h = r_a)", { 1, 1, 1 }, { 1, 0, 0 }, 3, 3 },
};

TEST(TorBrep, TableOfRecordsGivesOneClosedFaceOnTheTorus)
{
    for (const TorCase &k : kCases) {
        SCOPED_TRACE(k.name);
        struct rt_tor_internal t = make_tor(k.v, k.h, k.ra, k.rh);
        Conv c = convert(ID_TOR, &t, sizeof(t), &kTol);
        // The farthest the torus can reach from the origin, so that error bounds grow with the
        // coordinates. The tilted case gives 8.60 + 6 + 1.5 = 16.1.
        double scale = KN_MAGNITUDE(t.v) + t.r_a + t.r_h;
        expect_closed_brep(c, tor_truth(t), scale);
        ASSERT_EQ(c.brep->m_F.Count(), 1);
        // Both seams are closed edges through the same vertex, which makes 1 - 2 + 1 = 0, the
        // Euler number of a torus.
        EXPECT_EQ(c.brep->m_V.Count(), 1);
        EXPECT_EQ(c.brep->m_E.Count(), 2);
        EXPECT_EQ(euler(*c.brep), 0);
        const kon::ON_BrepFace &f = c.brep->m_F[0];
        ASSERT_NE(kon::ON_RevSurface::Cast(f.SurfaceOf()), nullptr);
        EXPECT_NEAR(f.Domain(0)[0], 0, 0);
        // The face is parametrised by arc length along the centre circle, not by angle: r_a 10
        // gives 0 to 62.83, and the tube's r_h 2 gives 0 to 12.57.
        EXPECT_NEAR(f.Domain(0)[1], 2 * M_PI * k.ra, 1e-12 * k.ra);
        EXPECT_NEAR(f.Domain(1)[0], 0, 0);
        EXPECT_NEAR(f.Domain(1)[1], 2 * M_PI * k.rh, 1e-12 * k.ra);
    }
}

TEST(TorBrep, RandomToriAgreeWithTheRaySlot)
{
    // A fixed seed gives the same eight tori on each run, so a failing n can be repeated.
    uint64_t seed = 99;
    for (int n = 0; n < 8; n++) {
        SCOPED_TRACE(n);
        double v[3], h[3];
        for (int i = 0; i < 3; i++)
            v[i] = prim_rand(&seed, -30, 30), h[i] = prim_rand(&seed, -1, 1);
        // At most 0.9 of the sweep radius, so these tori keep an open hole; the horn shape is in
        // the table above.
        double ra = prim_rand(&seed, 1, 20), rh = ra * prim_rand(&seed, 0.05, 0.9);
        struct rt_tor_internal t = make_tor(v, h, ra, rh);
        Conv c = convert(ID_TOR, &t, sizeof(t), &kTol);
        double scale = KN_MAGNITUDE(t.v) + t.r_a + t.r_h;
        expect_closed_brep(c, tor_truth(t), scale, 1e-9, 1e-6, 32, 50 + n);
        PrimSolid s(ID_TOR, &t, sizeof(t));
        ASSERT_EQ(s.prep(), 0);
        // The same faces again, now judged by the ray slot in place of the closed form, so the two
        // descriptions of the solid are held to each other.
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * rh), 24, 3 + n);
        // With no samples the two bounds below would prove nothing.
        EXPECT_GT(st.samples, 0);
        EXPECT_LE(st.worst_dist, 1e-7 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(TorBrep, AppendsInsteadOfReplacing)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 };
    struct rt_tor_internal t = make_tor(v, h, 5, 1);
    Conv c = convert(ID_TOR, &t, sizeof(t), &kTol, prefilled_brep());
    ASSERT_EQ(c.brep->m_F.Count(), 2);
    EXPECT_EQ(invalid_text(*c.brep), "");
    // The face that was there first must keep both its index and its geometry.
    EXPECT_LT(c.brep->m_F[0].PointAt(0, 0).DistanceTo(kon::ON_3dPoint(100, 0, 0)), 1e-15);
    // The earlier face passes through (100, 0, 0), far off a torus that reaches 6 from the origin,
    // so the distance bound below can hold only with that face left out.
    FaceStats st = check_faces(*c.brep, tor_truth(t), 32, 5, 1);
    EXPECT_EQ(st.empty_faces, 0);
    EXPECT_LE(st.worst_dist, 1e-9 * 6);
}

TEST(TorBrep, TorusSurfaceFollowsThePlane)
{
    kon::ON_Plane pl(kon::ON_3dPoint(1, 2, 3), kon::ON_3dVector(0, 0, 1));
    kon::ON_RevSurface *s = make_torus_surface(kon::ON_Torus(pl, 10, 2));
    ASSERT_NE(s, nullptr);
    // The bare surface runs over the angle in radians, unlike the converted face, whose domain is
    // an arc length.
    EXPECT_EQ(s->Domain(0), kon::ON_Interval(0, 2 * kon::ON_PI));
    /* the profile starts on the outer equator, on the plane's x axis */
    kon::ON_3dPoint p = s->PointAt(0, s->Domain(1)[0]);
    EXPECT_LT(p.DistanceTo(pl.origin + 12 * pl.xaxis), 1e-12);
    // The axis is z, so the box is two tube radii high, 2 * 2 = 4, and 2 * (10 + 2) = 24 wide.
    EXPECT_NEAR(s->m_bbox.m_max.z - s->m_bbox.m_min.z, 4, 1e-12);
    EXPECT_NEAR(s->m_bbox.m_max.x - s->m_bbox.m_min.x, 24, 1e-12);
    delete s;
}

TEST(TorBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 };
    struct {
        const char *name;
        struct rt_tor_internal t;
        const char *message;
    } cases[] = {
        { "tube wider than the sweep", make_tor(v, h, 1, 2), "0 < r2 <= r1" },
        { "zero tube", make_tor(v, h, 1, 0), "0 < r2 <= r1" },
        { "negative tube", make_tor(v, h, 1, -0.5), "0 < r2 <= r1" },
        { "zero H", make_tor(v, h, 3, 1), "zero length H" },
        { "NaN radius", make_tor(v, h, NAN, 1), "not finite" },
    };
    // H is cleared after make_tor has run, so A and B stay good and H alone is at fault. The index
    // ties this line to the "zero H" entry: keep them together when adding cases.
    KN_VSETALL(cases[3].t.h, 0);
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A new capture for each case, so that one record's message cannot satisfy the next.
        kt::LogCapture log;
        // Starting from a brep that already has a face tells "left alone" apart from "emptied".
        Conv c = convert(ID_TOR, &k.t, sizeof(k.t), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_tor_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

} // namespace
