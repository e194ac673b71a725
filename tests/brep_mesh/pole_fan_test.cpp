// Tests of the flips round a face's poles: the flip rule on a hand-made
// cap of the unit sphere (which pairs are flipped, which are kept), the
// pole fans of real faces right after their first triangulation, and the
// superellipsoids whose pole fans held such slivers, with their radii and
// exponents shifted slightly (which moves every sample), meshed as
// watertight solids.
#include <gtest/gtest.h>

#include "boundary_fixture.h"
#include "mesh_fixture.h"
#include "superell_shape.h"
#include "watertight_check.h"

#include "../virer/primitives/brep_conv_shapes.h"
#include "../virer/primitives/brep_test_shapes.h"

#include "brep_mesh/pole_fan.h"
#include "kn/tol.h"
#include "virer/functab.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

using kbm::mesh_tri;
using kon::ON_2dPoint;
using kon::ON_Brep;

namespace {

// A cap of the unit sphere round its pole (0, 0, 1) in parameter space:
// u turns a quarter round the axis per unit, v = 2 is one radian down
// from the pole, v = 0 is the pole.  Every vertex off the pole has its
// outward normal; the pole has none, as a singular point.
struct sphere_cap : mesh_fixture {
    int pole = point(0, 0, 1);
    int at(double u, double v)
    {
        int i2 = m.add_2d_point(ON_2dPoint(u, v));
        if (v == 0.0) {
            m.p2d_to_3d[i2] = pole;
            return i2;
        }
        double th = u * M_PI / 2, ph = v / 2;
        double x = sin(ph) * cos(th), y = sin(ph) * sin(th), z = cos(ph);
        int vi = point(x, y, z);
        normal(vi, x, y, z);
        m.p2d_to_3d[i2] = vi;
        return i2;
    }
    // How well the 2-D triangle t faces out in space: its normal's cosine
    // against the outward normal at its centroid.
    double facing(const mesh_tri &t) const
    {
        kon::ON_3dPoint p[3];
        for (int k = 0; k < 3; k++)
            p[k] = *m.points[m.p2d_to_3d.at(t.v[k])];
        kon::ON_3dVector n = kon::ON_CrossProduct(p[1] - p[0], p[2] - p[0]).UnitVector();
        kon::ON_3dVector out = ((p[0] + p[1] + p[2]) / 3.0 - kon::ON_3dPoint(0, 0, 0)).UnitVector();
        return n * out;
    }
};

std::set<int> vertex_set(const mesh_tri &t)
{
    return std::set<int>(t.v, t.v + 3);
}

TEST(PoleFan, FlipsOnlyAPairWithATriangleStandingAcrossTheSurface)
{
    // The pair (q, a, b), (a, q, c) round the edge from the pole point q
    // (u = 1) up the meridian to a; b lies on or near that meridian
    // between them and c off to the side.  In parameter space both are
    // sound triangles (the 2-D order runs against the outward normal, as
    // a (u, v) face's order may).
    const struct {
        const char *name;
        double bu, bv, cu, cv;
        bool pole_ring, partner;
        size_t flips;
    } cases[] = {
        // b a hundredth of a quarter turn off a's meridian: (q, a, b)
        // stands across the surface (cosine about 0.07)
        { "sliver", 0.995, 0.35, 1.6, 0.5, true, true, 1 },
        // b well off the meridian: both face out, the flip would only
        // trade them for others that also do
        { "sound fan", 0.9, 0.4, 1.6, 0.5, true, true, 0 },
        // c far above a: the quad is not convex at a, and across the
        // other diagonal it would fold
        { "concave quad", 0.995, 0.35, 1.002, 1.2, true, true, 0 },
        // the edge q-a on the loop: no triangle on its other side
        { "loop edge", 0.995, 0.35, 1.6, 0.5, true, false, 0 },
        // no ring names q's points as one: nothing is a pole
        { "no singular trim", 0.995, 0.35, 1.6, 0.5, false, true, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sphere_cap f;
        int q0 = f.at(0, 0), q = f.at(1, 0), q2 = f.at(2, 0);
        int a = f.at(1, 0.8), b = f.at(c.bu, c.bv), cc = f.at(c.cu, c.cv);
        std::vector<mesh_tri> tris = { mesh_tri(q, a, b) };
        if (c.partner)
            tris.push_back(mesh_tri(a, q, cc));
        const std::vector<mesh_tri> before = tris;
        std::vector<int> ring =
            c.pole_ring ? std::vector<int>{ q0, q, q2, a, q0 } : std::vector<int>{ a, b, cc, a };
        std::vector<const std::vector<int> *> rings = { &ring };
        ASSERT_EQ(kbm::pole_fan_flip(f.m, rings, tris), c.flips);
        ASSERT_EQ(tris.size(), before.size());
        if (c.flips == 0) {
            for (size_t i = 0; i < tris.size(); i++)
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(tris[i].v[k], before[i].v[k]);
            continue;
        }
        ASSERT_LT(-f.facing(before[0]), 0.1); // the fixture's sliver
        // The other diagonal b-c: the pole keeps a triangle to b, a is
        // reached from b and c only, and both keep the 2-D order's side.
        EXPECT_EQ(vertex_set(tris[0]), (std::set<int>{ q, cc, b }));
        EXPECT_EQ(vertex_set(tris[1]), (std::set<int>{ cc, a, b }));
        for (const mesh_tri &t : tris)
            EXPECT_GT(-f.facing(t), 0.9);
    }
}

TEST(PoleFan, FlipsAcrossTrianglesOnThePoleLine)
{
    // Between the fan triangles on either side of the edge from the pole
    // to a (in space) lies a triangle over two pole points, a point in
    // space.  The far one, (q19, b, a), is turned over: a lies further
    // round than b.  All three give way to (b, a, c) and a fan from c.
    sphere_cap f;
    int q23 = f.at(1, 0), q19 = f.at(2, 0);
    int c = f.at(1.234, 1.44), a = f.at(2.294, 0.783), b = f.at(2.218, 0.21);
    std::vector<mesh_tri> tris = { mesh_tri(q19, b, a), mesh_tri(a, q23, q19),
                                   mesh_tri(a, c, q23) };
    ASSERT_LT(-f.facing(tris[0]), 0.0); // the fixture's fold
    std::vector<int> ring = { q23, q19, b, q23 };
    std::vector<const std::vector<int> *> rings = { &ring };
    ASSERT_EQ(kbm::pole_fan_flip(f.m, rings, tris), 1u);
    std::set<std::set<int>> got;
    for (const mesh_tri &t : tris) {
        got.insert(vertex_set(t));
        if (!vertex_set(t).count(q23) || !vertex_set(t).count(q19))
            EXPECT_GT(-f.facing(t), 0.9) << t.v[0] << " " << t.v[1] << " " << t.v[2];
    }
    EXPECT_EQ(got, (std::set<std::set<int>>{ { b, a, c }, { c, q23, q19 }, { c, q19, b } }));
}

double diagonal(const ON_Brep &b)
{
    kon::ON_BoundingBox bb = b.BoundingBox();
    return bb.m_min.DistanceTo(bb.m_max);
}

TEST(PoleFan, FlipsAFlapFromThePoleAlongAMeridian)
{
    // The loop runs q0, q (the pole line), x (up the meridian u = 1), m2,
    // m1 (down the meridian u = 0).  The triangle (q, m2, m1) is sound in
    // parameter space, but in space its corners are the pole and the next
    // two points of one meridian: a flap along the boundary.  At m1 and m2
    // the normals lie across the meridian's plane, as where the face meets
    // a crease nearly edge on, so the flap faces the surface well or badly
    // by their sign alone; it is flipped either way, to (x, m2, m1) and a
    // triangle from m1 to the pole and x.
    for (double side : { 1.0, -1.0 }) {
        SCOPED_TRACE(side);
        sphere_cap f;
        int q0 = f.at(0, 0), q = f.at(1, 0), x = f.at(1, 0.8);
        int m1 = f.at(0, 0.4), m2 = f.at(0, 0.8);
        for (int p2 : { m1, m2 })
            f.normal(f.m.p2d_to_3d.at(p2), 0, side, 0);
        std::vector<mesh_tri> tris = { mesh_tri(q0, q, m1), mesh_tri(q, m2, m1),
                                       mesh_tri(q, x, m2) };
        std::vector<int> ring = { q0, q, x, m2, m1, q0 };
        std::vector<const std::vector<int> *> rings = { &ring };
        ASSERT_EQ(kbm::pole_fan_flip(f.m, rings, tris), 1u);
        ASSERT_EQ(tris.size(), 3u);
        std::set<std::set<int>> got;
        for (const mesh_tri &t : tris)
            got.insert(vertex_set(t));
        EXPECT_EQ(got, (std::set<std::set<int>>{ { q0, q, m1 }, { x, m2, m1 }, { m1, q, x } }));
    }
}

TEST(PoleFan, FirstTriangulationsFaceTheSurfaceAtEveryPole)
{
    // Right after triangulate_loops, before any repair, no triangle at a
    // pole faces the surface below the 0.1 cosine the repair seeds on
    // (the sphere's and the first superellipsoid's fans held such slivers,
    // cosines down to -0.26).
    struct shape {
        const char *name;
        ON_Brep *(*make)();
    };
    const shape shapes[] = {
        { "sphere", [] { return brepshape::sphere(kon::ON_3dPoint(1, -2, 0.5), 2.5); } },
        { "superellipsoid n 1 e 2", [] { return kbmtest::superell_brep(1, 2, false); } },
        { "superellipsoid n 0.5 e 2 (left)", [] { return kbmtest::superell_brep(0.5, 2, true); } },
        { "superellipsoid n 3 e 1 (left)", [] { return kbmtest::superell_brep(3, 1, true); } },
    };
    for (const shape &sh : shapes) {
        std::unique_ptr<ON_Brep> b(sh.make());
        for (double f : { 0.05, 0.01, 0.002, -1.0 }) {
            char key[96];
            snprintf(key, sizeof key, "%s at %g", sh.name, f);
            SCOPED_TRACE(key);
            kbmtest::state_ptr s = kbmtest::make_state(*b, f > 0 ? f * diagonal(*b) : -1);
            kbmtest::log_capture quiet;
            ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
            int fan = 0;
            for (int fi = 0; fi < b->m_F.Count(); fi++) {
                s->sample_face_surface(fi);
                kbm::face_tri_mesh &m = s->mesh(fi);
                ASSERT_TRUE(m.triangulate_loops());
                for (size_t k = 0; k < m.points.size(); k++) {
                    if (!s->singular_normals.count(m.points[k]))
                        continue;
                    for (const mesh_tri &t :
                         m.vertex_neighbor_tris(m.point_index.at(m.points[k]))) {
                        fan++;
                        EXPECT_GE(m.tri_normal(t) * m.surface_normal(t), 0.1)
                            << "face " << fi << " triangle " << t.v[0] << " " << t.v[1] << " "
                            << t.v[2];
                    }
                }
            }
            EXPECT_GT(fan, 0) << "no pole found";
        }
    }
}

TEST(PoleFan, NearVariantsOfPoledSuperellipsoidsMeshWatertight)
{
    // One-face superellipsoids (both exponents at most 2) and eight-face
    // ones, both handednesses; each shift of a radius or an exponent moves
    // every sample and so every pole fan.  The exponents only go down:
    // just above 2 the shape changes form.
    const struct {
        double n, e;
    } bases[] = { { 1, 2 }, { 0.5, 2 }, { 2, 2 }, { 2, 2.5 }, { 3, 1 } };
    const struct {
        double ra, rb, rc, dn, de;
    } shifts[] = {
        { 1, 1, 1, 0, 0 },           { 1.001, 1, 1, 0, 0 },
        { 1, 0.996, 1.002, 0, 0 },   { 1.01, 0.995, 1.003, 0, 0 },
        { 0.98, 1.01, 1, 0, 0 },     { 1, 1, 1, -0.002, -0.0014 },
        { 1, 1, 1, -0.001, -0.003 }, { 1.006, 1, 0.997, -0.005, -0.0035 },
    };
    for (const auto &base : bases)
        for (bool left : { false, true })
            for (const auto &sh : shifts) {
                double n = base.n + sh.dn, e = base.e + sh.de;
                std::unique_ptr<ON_Brep> b(kbmtest::superell_brep(n, e, left, sh.ra, sh.rb, sh.rc));
                for (double f : { 0.005, -1.0 }) {
                    char key[128];
                    snprintf(key, sizeof key, "n %g e %g%s radii x %g %g %g at %g", n, e,
                             left ? " (left)" : "", sh.ra, sh.rb, sh.rc, f);
                    SCOPED_TRACE(key);
                    kbmtest::state_ptr s = kbmtest::make_state(*b, f > 0 ? f * diagonal(*b) : -1);
                    int rc;
                    std::string said;
                    {
                        kbmtest::log_capture log;
                        rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
                        said = log.text.size() > 400 ? log.text.substr(log.text.size() - 400)
                                                     : log.text;
                    }
                    EXPECT_EQ(rc, kbm::MESH_SOLID) << said;
                    if (rc == kbm::MESH_SOLID)
                        kbmtest::expect_watertight(kbmtest::export_mesh(s.get(), true), 0);
                }
            }
}

} // namespace
