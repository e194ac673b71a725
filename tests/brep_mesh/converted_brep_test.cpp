// The boundary on B-reps the shape converters make: circular and
// elliptical cylinders, a cone closing at an apex (singular trims, a
// planar base meeting the side), and ellipsoids; every invariant of
// boundary_check.h holds, and the apex gets one shared vertex normal.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"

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

} // namespace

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
