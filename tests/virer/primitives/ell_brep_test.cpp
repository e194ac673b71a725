/*
 * ell_brep_test.cpp: the ellipsoid's and sphere's B-rep: one valid closed
 * face whose random points lie on the ellipsoid with the face normal
 * along the outward gradient (closed form) and agreeing with the row's own
 * ray slot, for right-handed, left-handed, mirrored and flat records;
 * appending after faces already there; refused records add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// The values are copied as given, with no test of length, finiteness or perpendicularity, so the
// refusal tests can build undefined records through it too.
struct rt_ell_internal make_ell(const double v[3], const double a[3], const double b[3],
                                const double c[3])
{
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(e.v, v);
    KN_VMOVE(e.a, a);
    KN_VMOVE(e.b, b);
    KN_VMOVE(e.c, c);
    return e;
}

/* sum (d . a_i)^2 / |a_i|^4 - 1 and its gradient, with the first-order
 * distance |f| / |grad f|. */
Truth ell_truth(const struct rt_ell_internal &e)
{
    // The lambda copies e, and the two lambdas below copy f, so the returned Truth does not depend
    // on the caller's record staying alive.
    auto f = [e](const double *p, double *g) {
        double d[3], s = 0;
        KN_VSUB2(d, p, e.v);
        if (g)
            KN_VSETALL(g, 0);
        const double *ax[3] = { e.a, e.b, e.c };
        for (int i = 0; i < 3; i++) {
            // t is the coordinate along this axis in units of its length: for an axis (2, 0, 0)
            // and d = (2, 0, 0) it is 4 / 4 = 1, which puts the point on the surface. Since t is
            // squared below, negating an axis leaves the surface unchanged, so left-handed records
            // need no case of their own.
            double m2 = KN_MAGSQ(ax[i]), t = KN_VDOT(d, ax[i]) / m2;
            s += t * t;
            if (g)
                KN_VJOIN1(g, g, 2 * t / m2, ax[i]);
        }
        return s - 1;
    };
    return implicit_truth(
        [f](const double *p) {
            double g[3];
            double v = f(p, g);
            // For a sphere of radius 2 and a point 2.001 from its centre, v is about 0.0010003 and
            // the gradient 1.0005 long, giving about 0.001. The estimate holds only near the
            // surface; at the centre the gradient is zero and the quotient is not finite.
            return v / KN_MAGNITUDE(g);
        },
        [f](const double *p, double *g) {
            // Only the gradient is wanted here, so the value is dropped; g points outwards and is
            // not of unit length.
            f(p, g);
            return true;
        });
}

double largest_axis(const struct rt_ell_internal &e)
{
    return fmax(KN_MAGNITUDE(e.a), fmax(KN_MAGNITUDE(e.b), KN_MAGNITUDE(e.c)));
}

struct EllCase {
    const char *name;
    double v[3], a[3], b[3], c[3];
};

// In "tilted" the axes are 6, 3 and 1.8 long and C is a tenth of A x B; "left-handed" negates C
// alone, so both describe the same surface. "flat" has axes of 30, 0.002 and 12.
const EllCase kCases[] = {
    { "sphere r2", { 0, 0, 0 }, { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } },
    { "tilted", { 1, 2, -3 }, { 4, 2, -4 }, { 1, 2, 2 }, { 1.2, -1.2, 0.6 } },
    { "left-handed", { 1, 2, -3 }, { 4, 2, -4 }, { 1, 2, 2 }, { -1.2, 1.2, -0.6 } },
    { "flat", { -5, 0, 7 }, { 0, 0, 30 }, { 0.002, 0, 0 }, { 0, 12, 0 } },
    { "far", { 1e4, -2e4, 5e3 }, { 0, 3, 0 }, { 0, 0, 3 }, { 3, 0, 0 } },
};

TEST(EllBrep, TableOfRecordsGivesOneClosedFaceOnTheEllipsoid)
{
    for (const EllCase &k : kCases) {
        SCOPED_TRACE(k.name);
        struct rt_ell_internal e = make_ell(k.v, k.a, k.b, k.c);
        Conv c = convert(ID_ELL, &e, sizeof(e), &kTol);
        // Rounding grows with the coordinates as well as the size, so the distance from the origin
        // counts: "far" has a radius of only 3 but a scale of about 22900.
        double scale = largest_axis(e) + KN_MAGNITUDE(e.v);
        expect_closed_brep(c, ell_truth(e), scale);
        EXPECT_EQ(c.brep->m_F.Count(), 1);
        EXPECT_EQ(c.brep->m_S.Count(), 1);
        // A closed surface without holes has V - E + F = 2; with one face and the two poles that
        // leaves a single edge, the seam.
        EXPECT_EQ(euler(*c.brep), 2);
        EXPECT_EQ(c.brep->m_V.Count(), 2); /* the poles */
    }
}

TEST(EllBrep, SphereOfRadiusTwoPassesThroughItsAxisPoints)
{
    const double o[3] = { 0, 0, 0 }, a[3] = { 2, 0, 0 }, b[3] = { 0, 2, 0 }, cc[3] = { 0, 0, 2 };
    struct rt_ell_internal e = make_ell(o, a, b, cc);
    Conv c = convert(ID_SPH, &e, sizeof(e), &kTol);
    ASSERT_EQ(c.brep->m_F.Count(), 1);
    const kon::ON_BrepFace &f = c.brep->m_F[0];
    EXPECT_EQ(f.Domain(0), kon::ON_Interval(0, 1));
    EXPECT_EQ(f.Domain(1), kon::ON_Interval(0, 1));
    /* the poles at v = 0 and 1 are -C and +C; u = 0 runs through +A */
    EXPECT_LT(f.PointAt(0.3, 0).DistanceTo(kon::ON_3dPoint(0, 0, -2)), 1e-12);
    // Each end of the v range collapses to one point, so an arbitrary u must still give the pole.
    EXPECT_LT(f.PointAt(0.7, 1).DistanceTo(kon::ON_3dPoint(0, 0, 2)), 1e-12);
    EXPECT_LT(f.PointAt(0, 0.5).DistanceTo(kon::ON_3dPoint(2, 0, 0)), 1e-12);
    const kon::ON_BrepVertex &v0 = c.brep->m_V[0], &v1 = c.brep->m_V[1];
    // Which pole comes first is left open: both checks together need one vertex at z = 2 and the
    // other at z = -2.
    EXPECT_NEAR(fabs(v0.point.z), 2, 1e-12);
    EXPECT_NEAR(v0.point.z + v1.point.z, 0, 1e-12);
}

/* Random right- and left-handed frames: the closed form and the row's own
 * ray slot both agree with the face. */
TEST(EllBrep, RandomFramesAgreeWithTheRaySlot)
{
    // The fixed seed makes every run draw the same frames.
    uint64_t seed = 77;
    for (int n = 0; n < 12; n++) {
        SCOPED_TRACE(n);
        double x[3], y[3], z[3], v[3], a[3], b[3], cc[3];
        random_frame(&seed, n % 2 == 1, x, y, z);
        double la = prim_rand(&seed, 0.1, 10), lb = prim_rand(&seed, 0.1, 10),
               lc = prim_rand(&seed, 0.1, 10);
        // Scaling changes only the lengths, so the axes stay as perpendicular as the frame's
        // vectors.
        KN_VSCALE(a, x, la);
        KN_VSCALE(b, y, lb);
        KN_VSCALE(cc, z, lc);
        for (int i = 0; i < 3; i++)
            v[i] = prim_rand(&seed, -50, 50);
        struct rt_ell_internal e = make_ell(v, a, b, cc);
        Conv c = convert(ID_ELL, &e, sizeof(e), &kTol);
        double scale = largest_axis(e) + KN_MAGNITUDE(e.v);
        expect_closed_brep(c, ell_truth(e), scale, 1e-9, 1e-6, 32, 1000 + n);

        PrimSolid s(ID_ELL, &e, sizeof(e));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * largest_axis(e)), 16, 7 + n);
        // Without any samples the worst-case bounds below would prove nothing.
        EXPECT_GT(st.samples, 0);
        EXPECT_LE(st.worst_dist, 1e-8 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(EllBrep, AppendsAfterTheFacesAlreadyThere)
{
    const double v[3] = { 1, 2, 3 }, a[3] = { 3, 0, 0 }, b[3] = { 0, 2, 0 }, cc[3] = { 0, 0, 1 };
    struct rt_ell_internal e = make_ell(v, a, b, cc);
    Conv c = convert(ID_ELL, &e, sizeof(e), &kTol, prefilled_brep());
    ASSERT_EQ(c.faces_before, 1);
    ASSERT_EQ(c.brep->m_F.Count(), 2);
    EXPECT_EQ(invalid_text(*c.brep), "");
    /* the plate is still face 0, untouched */
    EXPECT_LT(c.brep->m_F[0].PointAt(0, 0).DistanceTo(kon::ON_3dPoint(100, 0, 0)), 1e-15);
    // The plate near x = 100 is not on this ellipsoid, so the check starts at face 1.
    FaceStats st = check_faces(*c.brep, ell_truth(e), 32, 5, 1);
    EXPECT_EQ(st.empty_faces, 0);
    // The 10 is a rounded-up scale: the largest axis 3 plus |V| of about 3.74.
    EXPECT_LE(st.worst_dist, 1e-9 * 10);
    EXPECT_LE(st.worst_nerr, 1e-6);
}

struct RefusedCase {
    const char *name;
    double v[3], a[3], b[3], c[3];
    const char *message;
};

TEST(EllBrep, UndefinedRecordsAreRefusedWithNothingAdded)
{
    const double nan = NAN;
    // "tiny A" is not exactly zero, yet must be refused with the same message as a zero axis.
    const RefusedCase cases[] = {
        { "zero C", { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, "zero length" },
        { "tiny A", { 0, 0, 0 }, { 1e-5, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, "zero length" },
        { "A not perpendicular to B",
          { 0, 0, 0 },
          { 1, 0, 0 },
          { 1, 1, 0 },
          { 0, 0, 1 },
          "not perpendicular" },
        { "NaN in V", { nan, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, "not finite" },
        { "infinite B", { 0, 0, 0 }, { 1, 0, 0 }, { 0, INFINITY, 0 }, { 0, 0, 1 }, "not finite" },
    };
    for (const RefusedCase &k : cases) {
        SCOPED_TRACE(k.name);
        struct rt_ell_internal e = make_ell(k.v, k.a, k.b, k.c);
        // A fresh capture for each case keeps an earlier case's message from satisfying a later
        // search.
        kt::LogCapture log;
        Conv c = convert(ID_ELL, &e, sizeof(e), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_ell_brep()"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(k.message), std::string::npos) << log.text;
    }
}

TEST(EllBrep, NullTargetIsRefused)
{
    const double v[3] = { 0, 0, 0 }, a[3] = { 1, 0, 0 }, b[3] = { 0, 1, 0 }, cc[3] = { 0, 0, 1 };
    struct rt_ell_internal e = make_ell(v, a, b, cc);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    // The record lives on the stack, so in must not be handed to anything that frees idb_ptr.
    in.idb_ptr = &e;
    kt::LogCapture log;
    kon::ON_Brep *none = nullptr;
    // Two kinds of null are tried: here a valid address holding a null B-rep, which must stay
    // null, and then a null address, together with a null tolerance.
    OBJ[ID_ELL].ft_brep(&none, &in, &kTol);
    EXPECT_EQ(none, nullptr);
    OBJ[ID_ELL].ft_brep(nullptr, &in, nullptr);
    EXPECT_NE(log.text.find("no B-rep to add to"), std::string::npos) << log.text;
}

} // namespace
