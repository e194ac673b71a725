/*
 * epa_brep_test.cpp: the elliptical paraboloid's and elliptical
 * hyperboloid's B-reps: valid closed solids of the curved face and the
 * base sharing the rim edge, random points on the surfaces (closed form)
 * with outward normals, agreeing with the row's ray slot; refused records
 * add nothing.
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "brep_conv_check.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "swept_conic_brep_check.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* A random dome: V, H and a unit Au across H, r_1 >= r_2. */
struct Dome {
    // Declared in the order the refusal cases fill it by brace initialisation: V, H, Au, then the
    // two radii. Reordering the fields would silently change those records.
    double v[3], h[3], au[3], r1, r2;
};

// Builds the record on a random frame: H runs along z with length 0.5 to 20 and Au is x itself.
// Advancing the caller's seed makes each call in a loop give a new dome, in a repeatable sequence.
Dome random_dome(uint64_t *seed, bool mirrored)
{
    Dome d;
    double x[3], y[3], z[3];
    random_frame(seed, mirrored, x, y, z);
    double lh = prim_rand(seed, 0.5, 20);
    for (int i = 0; i < 3; i++) {
        d.v[i] = prim_rand(seed, -30, 30);
        d.h[i] = lh * z[i];
        d.au[i] = x[i];
    }
    d.r1 = prim_rand(seed, 0.5, 10);
    // The factor from 0.1 to 1 keeps r2 from exceeding r1: r1 = 8 gives r2 between 0.8 and 8.
    d.r2 = d.r1 * prim_rand(seed, 0.1, 1);
    return d;
}

// Local frame for the closed forms: origin at V, z along H, x along Au. H must be unitized before
// the cross product, or uy would carry the length of H.
swept_conic_brep_check::Frame dome_frame(const Dome &d)
{
    swept_conic_brep_check::Frame f;
    KN_VMOVE(f.o, d.v);
    KN_VMOVE(f.ux, d.au);
    KN_VMOVE(f.uz, d.h);
    kn_vec_unitize(f.uz);
    KN_VCROSS(f.uy, f.uz, f.ux);
    // Only the base plane z = 0 is capped; at the other end the curved face closes by itself at
    // the apex.
    f.cap0 = true, f.z0 = 0;
    f.cap1 = false, f.z1 = 0;
    return f;
}

struct rt_epa_internal make_epa(const Dome &d)
{
    struct rt_epa_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_EPA_INTERNAL_MAGIC;
    KN_VMOVE(e.V, d.v);
    KN_VMOVE(e.H, d.h);
    KN_VMOVE(e.Au, d.au);
    e.r_1 = d.r1;
    e.r_2 = d.r2;
    return e;
}

struct rt_ehy_internal make_ehy(const Dome &d, double c)
{
    struct rt_ehy_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_EHY_INTERNAL_MAGIC;
    KN_VMOVE(e.V, d.v);
    KN_VMOVE(e.H, d.h);
    KN_VMOVE(e.Au, d.au);
    e.r_1 = d.r1;
    e.r_2 = d.r2;
    e.c = c;
    return e;
}

/* (x/r1)^2 + (y/r2)^2 = 1 - z/h. */
Truth epa_truth(const Dome &d)
{
    // Zero on the surface and negative inside, with g the gradient, which points outward. With r1
    // = 2 and h = 5, the rim point x = 2, z = 0 gives 1 + 0 - 1 = 0, and the apex z = 5 gives 0 +
    // 1 - 1 = 0.
    double r1 = d.r1, r2 = d.r2, h = KN_MAGNITUDE(d.h);
    return swept_conic_brep_check::truth(
        dome_frame(d), [r1, r2, h](double x, double y, double z, double g[3]) {
            g[0] = 2 * x / (r1 * r1);
            g[1] = 2 * y / (r2 * r2);
            g[2] = 1 / h;
            return x * x / (r1 * r1) + y * y / (r2 * r2) + z / h - 1;
        });
}

/* (x/r1)^2 + (y/r2)^2 = ((c + h - z)^2 - c^2) / (h (h + 2c)). */
Truth ehy_truth(const Dome &d, double c)
{
    // k equals (c + h)^2 - c^2, which scales the right side to 1 at the base and 0 at the apex.
    // For h = 5, c = 1: k = 35, the base has u = 6 and (36 - 1) / 35 = 1, the apex has u = 1 and
    // gives 0.
    double r1 = d.r1, r2 = d.r2, h = KN_MAGNITUDE(d.h), k = h * (h + 2 * c);
    return swept_conic_brep_check::truth(
        dome_frame(d), [r1, r2, h, c, k](double x, double y, double z, double g[3]) {
            double u = c + h - z;
            g[0] = 2 * x / (r1 * r1);
            g[1] = 2 * y / (r2 * r2);
            // Positive although the term is subtracted, because u falls as z grows.
            g[2] = 2 * u / k;
            return x * x / (r1 * r1) + y * y / (r2 * r2) - (u * u - c * c) / k;
        });
}

// Distance bounds are multiplied by this size, since rounding error grows with the coordinates,
// including the offset of V.
double dome_scale(const Dome &d)
{
    return KN_MAGNITUDE(d.v) + KN_MAGNITUDE(d.h) + d.r1;
}

TEST(EpaBrep, RandomRecordsGiveClosedSolidsOnTheParaboloid)
{
    uint64_t seed = 8118;
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        Dome d = random_dome(&seed, n % 2 == 1);
        struct rt_epa_internal e = make_epa(d);
        Conv c = convert(ID_EPA, &e, sizeof(e), &kTol);
        double scale = dome_scale(d);
        expect_closed_brep(c, epa_truth(d), scale, 1e-9, 1e-9, 48, 3 + n);
        EXPECT_EQ(c.brep->m_F.Count(), 2);
        EXPECT_EQ(euler(*c.brep), 2);
        // A second check that does not rest on the closed form: the same record is prepared as a
        // ray-traced solid and the faces are compared with it, to a looser distance bound.
        PrimSolid s(ID_EPA, &e, sizeof(e));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * d.r2), 16, 5 + n);
        EXPECT_LE(st.worst_dist, 1e-8 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(EhyBrep, RandomRecordsGiveClosedSolidsOnTheHyperboloid)
{
    uint64_t seed = 8122;
    for (int n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        Dome d = random_dome(&seed, n % 2 == 1);
        // Small c brings the surface near a cone, large c near the paraboloid.
        double cc = prim_rand(&seed, 0.05, 30);
        struct rt_ehy_internal e = make_ehy(d, cc);
        Conv c = convert(ID_EHY, &e, sizeof(e), &kTol);
        double scale = dome_scale(d);
        expect_closed_brep(c, ehy_truth(d, cc), scale, 1e-9, 1e-9, 48, 3 + n);
        EXPECT_EQ(c.brep->m_F.Count(), 2);
        EXPECT_EQ(euler(*c.brep), 2);
        PrimSolid s(ID_EHY, &e, sizeof(e));
        ASSERT_EQ(s.prep(), 0);
        FaceStats st = check_faces(*c.brep, ray_truth(&s, 1e-3 * d.r2), 16, 5 + n);
        EXPECT_LE(st.worst_dist, 1e-8 * scale);
        EXPECT_LE(st.worst_nerr, 1e-6);
    }
}

TEST(EpaBrep, AppendsAfterTheFacesAlreadyThere)
{
    uint64_t seed = 1;
    Dome d = random_dome(&seed, false);
    struct rt_epa_internal e = make_epa(d);
    Conv c = convert(ID_EPA, &e, sizeof(e), &kTol, prefilled_brep());
    // The record adds two faces, the curved one and the base, to the one already present.
    EXPECT_EQ(c.brep->m_F.Count(), 3);
    EXPECT_EQ(invalid_text(*c.brep), "");
    FaceStats st = check_faces(*c.brep, epa_truth(d), 24, 9, 1);
    EXPECT_EQ(st.empty_faces, 0);
    EXPECT_LE(st.worst_dist, 1e-9 * dome_scale(d));
}

TEST(EpaBrep, InvalidRecordsAreRefusedWithNothingAdded)
{
    Dome ok = { { 0, 0, 0 }, { 0, 0, 5 }, { 1, 0, 0 }, 2, 1 };
    struct {
        const char *name;
        Dome d;
        double c;
    } cases[] = {
        { "Au along H", { { 0, 0, 0 }, { 0, 0, 5 }, { 0, 0, 1 }, 2, 1 }, 1 },
        { "Au not unit", { { 0, 0, 0 }, { 0, 0, 5 }, { 2, 0, 0 }, 2, 1 }, 1 },
        { "zero H", { { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, 2, 1 }, 1 },
        { "zero r_2", { { 0, 0, 0 }, { 0, 0, 5 }, { 1, 0, 0 }, 2, 0 }, 1 },
        { "zero c (hyperboloid only)", ok, 0 },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        // c = 0 marks the case whose dome is a valid paraboloid, so only the hyperboloid must
        // refuse it. The other cases use c = 1, leaving the dome as the sole reason for refusal.
        if (k.c != 0) {
            struct rt_epa_internal e = make_epa(k.d);
            kt::LogCapture log;
            Conv c = convert(ID_EPA, &e, sizeof(e), &kTol, prefilled_brep());
            expect_nothing_added(c);
            EXPECT_NE(log.text.find("rt_epa_brep(): invalid record"), std::string::npos)
                << log.text;
        }
        struct rt_ehy_internal h = make_ehy(k.d, k.c);
        kt::LogCapture log;
        Conv c = convert(ID_EHY, &h, sizeof(h), &kTol, prefilled_brep());
        expect_nothing_added(c);
        EXPECT_NE(log.text.find("rt_ehy_brep(): invalid record"), std::string::npos) << log.text;
    }
}

} // namespace
