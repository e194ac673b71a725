// The boundary on B-reps the shape converters make: circular and
// elliptical cylinders, a cone closing at an apex (singular trims, a
// planar base meeting the side), and ellipsoids; every invariant of
// boundary_check.h holds, and the apex gets one shared vertex normal.
// Meshed, each is a watertight solid on its analytic surface.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"
#include "watertight_check.h"

#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/tgc.h"

#include <cstring>

using namespace kbm;
using namespace kon;

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

std::unique_ptr<ON_Brep> convert(int id, void *rec)
{
    ON_Brep *b = new ON_Brep;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    in.idb_ptr = rec;
    OBJ[id].ft_brep(&b, &in, &kTol);
    return std::unique_ptr<ON_Brep>(b);
}

void set3(double *d, double x, double y, double z)
{
    d[0] = x;
    d[1] = y;
    d[2] = z;
}

std::unique_ptr<ON_Brep> tgc(double r0a, double r0b, double r1a, double r1b, double h)
{
    struct rt_tgc_internal t;
    memset(&t, 0, sizeof t);
    t.magic = RT_TGC_INTERNAL_MAGIC;
    set3(t.v, 0.5, -0.25, 1);
    set3(t.h, 0, 0, h);
    set3(t.a, r0a, 0, 0);
    set3(t.b, 0, r0b, 0);
    set3(t.c, r1a, 0, 0);
    set3(t.d, 0, r1b, 0);
    return convert(ID_TGC, &t);
}

std::unique_ptr<ON_Brep> ell(double a, double b, double c)
{
    struct rt_ell_internal e;
    memset(&e, 0, sizeof e);
    e.magic = RT_ELL_INTERNAL_MAGIC;
    set3(e.v, 1, 2, 3);
    set3(e.a, a, 0, 0);
    set3(e.b, 0, b, 0);
    set3(e.c, 0, 0, c);
    return convert(ID_ELL, &e);
}

// The solid of tgc(r0a, r0b, r1a, r1b, h) or ell(a, b, c) as a field F
// (0 on the surface, rising outward) beside its planar caps.
struct implicit_shape {
    std::function<double(const double *)> F;
    double z_lo, z_hi; // cap planes, NaN where there is none
};

implicit_shape tgc_shape(double r0a, double r0b, double r1a, double r1b, double h)
{
    implicit_shape s;
    s.F = [=](const double *p) {
        double t = (p[2] - 1) / h, a = r0a + (r1a - r0a) * t, b = r0b + (r1b - r0b) * t;
        double X = p[0] - 0.5, Y = p[1] + 0.25;
        if (a <= 1e-12 || b <= 1e-12)
            return std::sqrt(X * X + Y * Y); // the apex
        return std::sqrt(X * X / (a * a) + Y * Y / (b * b)) - 1.0;
    };
    s.z_lo = 1;
    s.z_hi = r1a > 0 ? 1 + h : NAN;
    return s;
}

implicit_shape ell_shape(double a, double b, double c)
{
    implicit_shape s;
    s.F = [=](const double *p) {
        double X = (p[0] - 1) / a, Y = (p[1] - 2) / b, Z = (p[2] - 3) / c;
        return std::sqrt(X * X + Y * Y + Z * Z) - 1.0;
    };
    s.z_lo = s.z_hi = NAN;
    return s;
}

// The truth of an implicit shape: a point on a cap plane is on the
// surface when F <= 0 there, a cap's normal is its plane's, elsewhere
// |F| and the direction F grows in (by central differences).
kbmtest::shape_truth implicit_truth(const implicit_shape &s)
{
    auto cap = [s](const double *p) {
        if (std::fabs(p[2] - s.z_lo) <= 1e-12)
            return -1;
        return std::fabs(p[2] - s.z_hi) <= 1e-12 ? 1 : 0;
    };
    return { [s, cap](const double *p) {
                if (cap(p))
                    return std::fmax(0.0, s.F(p));
                return std::fabs(s.F(p));
            },
             [s, cap](const double *p, double *n) {
                 int k = cap(p);
                 if (k) {
                     n[0] = n[1] = 0;
                     n[2] = k;
                     return;
                 }
                 const double d = 1e-7;
                 for (int i = 0; i < 3; i++) {
                     double a[3] = { p[0], p[1], p[2] }, b[3] = { p[0], p[1], p[2] };
                     a[i] += d;
                     b[i] -= d;
                     n[i] = (s.F(a) - s.F(b)) / (2 * d);
                 }
             } };
}

} // namespace

TEST(ConvertedBreps, ConverterSolidsMeshWatertight)
{
    // The cones close at an apex: a singular trim whose fan must not fold;
    // the elliptical one folds in parameter space near the apex unless
    // folded pairs go and a refinement patch that opens the mesh is undone.
    struct row {
        const char *name;
        std::function<std::unique_ptr<ON_Brep>()> make;
        implicit_shape shape;
        double exact;
    } rows[] = {
        { "cylinder", [] { return tgc(1, 1, 1, 1, 2); }, tgc_shape(1, 1, 1, 1, 2), 2 * M_PI },
        { "elliptical cone", [] { return tgc(2, 1, 1, 0.5, 3); }, tgc_shape(2, 1, 1, 0.5, 3),
          M_PI * 3 / 3 * (2 * 1 + std::sqrt(2 * 1 * 0.5) + 0.5) },
        { "cone to an apex", [] { return tgc(1, 1, 0, 0, 2); }, tgc_shape(1, 1, 0, 0, 2),
          M_PI * 2 / 3 },
        { "elliptical cone to an apex", [] { return tgc(2, 1, 0, 0, 2); },
          tgc_shape(2, 1, 0, 0, 2), M_PI * 2 * 2 / 3 },
        { "sphere", [] { return ell(1.5, 1.5, 1.5); }, ell_shape(1.5, 1.5, 1.5),
          4 * M_PI * 1.5 * 1.5 * 1.5 / 3 },
        { "ellipsoid", [] { return ell(3, 1, 0.5); }, ell_shape(3, 1, 0.5), 4 * M_PI * 1.5 / 3 },
    };
    for (const row &r : rows)
        for (double abs_tol : { -1.0, 0.1, 0.02 }) {
            SCOPED_TRACE(std::string(r.name) + " abs " + std::to_string(abs_tol));
            std::unique_ptr<ON_Brep> b = r.make();
            kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::shape_truth truth = implicit_truth(r.shape);
            kbmtest::expect_watertight(m, 0, &truth, 1e-9);
            // Every vertex lies on the convex surface: the mesh is inside.
            double v = kbmtest::signed_volume(m);
            EXPECT_LE(v, r.exact * (1 + 1e-9));
            EXPECT_GT(v, 0.5 * r.exact);
        }
}

TEST(ConvertedBreps, ConverterSolidsKeepEveryInvariant)
{
    struct row {
        const char *name;
        std::function<std::unique_ptr<ON_Brep>()> make;
        ON_3dPoint centre;
        double abs, rel, norm;
    } rows[] = {
        { "cylinder", [] { return tgc(1, 1, 1, 1, 2); }, ON_3dPoint(0.5, -0.25, 2), -1, -1, -1 },
        { "cylinder fine", [] { return tgc(1, 1, 1, 1, 2); }, ON_3dPoint(0.5, -0.25, 2), 0.002,
          1e-5, 0.2 },
        { "elliptical cone", [] { return tgc(2, 1, 1, 0.5, 3); }, ON_3dPoint(0.5, -0.25, 2), 0.01,
          1e-4, -1 },
        { "cone to an apex", [] { return tgc(1, 1, 0, 0, 2); }, ON_3dPoint(0.5, -0.25, 1.5), 0.01,
          1e-4, 0.3 },
        { "sphere", [] { return ell(1.5, 1.5, 1.5); }, ON_3dPoint(1, 2, 3), -1, -1, -1 },
        { "ellipsoid fine", [] { return ell(3, 1, 0.5); }, ON_3dPoint(1, 2, 3), 0.002, 1e-5, 0.2 },
    };
    for (const row &r : rows) {
        std::unique_ptr<ON_Brep> b = r.make();
        ASSERT_GT(b->m_F.Count(), 0) << r.name;
        ASSERT_TRUE(b->IsSolid()) << r.name;
        kbmtest::state_ptr s = kbmtest::make_state(*b, r.abs, r.rel, r.norm);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0) << r.name;
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
            s->sample_face_surface(fi);
        ON_3dPoint c = r.centre;
        auto outward = [c](const ON_3dPoint &p) { return p - c; };
        EXPECT_TRUE(s->broken_faces.empty()) << r.name;
        EXPECT_EQ(kbmtest::check_segments(*s), "") << r.name;
        EXPECT_EQ(kbmtest::check_faces(*s, outward), "") << r.name;
        EXPECT_EQ(kbmtest::check_samples(*s), "") << r.name;
    }
}

TEST(ConvertedBreps, ConeApexGetsOneOutwardVertexNormal)
{
    std::unique_ptr<ON_Brep> b = tgc(1, 1, 0, 0, 2);
    kbmtest::state_ptr s = kbmtest::make_state(*b, 0.01);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    int singular = 0;
    for (int ti = 0; ti < s->brep->m_T.Count(); ti++)
        singular += s->brep->m_T[ti].m_type == ON_BrepTrim::singular;
    ASSERT_GT(singular, 0);
    ASSERT_EQ(s->vertex_normals.size(), 1u);
    ON_3dVector n = *s->vertex_normals.begin()->second;
    ON_3dPoint *apex = s->vertex_points[s->vertex_normals.begin()->first];
    EXPECT_NEAR(apex->z, 3.0, 1e-12);
    EXPECT_NEAR(n.Length(), 1.0, 1e-12);
    EXPECT_GT(n.z, 0.0);
}
