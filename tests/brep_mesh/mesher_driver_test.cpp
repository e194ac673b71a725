// The tessellation driver: closed B-reps become watertight solids (checked
// independently of the library's solid test), open and broken B-reps are
// refused before anything is built, face lists mesh only what they name,
// a second call reuses the boundary, and results repeat exactly, also
// with many B-reps meshed on threads at once.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "boundary_fixture.h"
#include "watertight_check.h"

using namespace kon;

namespace {

struct shape_case {
    const char *what;
    int genus;
    std::function<ON_Brep *()> make;
    kbmtest::shape_truth truth;
};

// A box [0,a]x[0,b]x[0,c] whose faces 1, 3 and 5 have surfaces facing in,
// turned back by their reversed flags.
ON_Brep *reversed_box(double a, double b, double c)
{
    std::vector<ON_3dPoint> p = { ON_3dPoint(0, 0, 0), ON_3dPoint(a, 0, 0), ON_3dPoint(a, b, 0),
                                  ON_3dPoint(0, b, 0), ON_3dPoint(0, 0, c), ON_3dPoint(a, 0, c),
                                  ON_3dPoint(a, b, c), ON_3dPoint(0, b, c) };
    // Faces 1, 3 and 5 list their corners clockwise seen from outside.
    std::vector<std::vector<int>> f = { { 0, 3, 2, 1 }, { 7, 6, 5, 4 }, { 0, 1, 5, 4 },
                                        { 5, 6, 2, 1 }, { 2, 3, 7, 6 }, { 7, 4, 0, 3 } };
    ON_Brep *out = new ON_Brep;
    kontest::build_quads(*out, p, f);
    for (int fi : { 1, 3, 5 })
        out->FlipFace(out->m_F[fi]);
    return out;
}

const double kSphereCentre[3] = { 1, 2, 3 };

std::vector<shape_case> closed_cases()
{
    return {
        { "box 1x2x3", 0,
          [] {
              ON_Brep *b = new ON_Brep;
              kontest::build_box(*b);
              return b;
          },
          kbmtest::box_truth(1, 2, 3) },
        { "unit box", 0,
          [] {
              ON_Brep *b = new ON_Brep;
              kontest::build_box(*b, 1, 1, 1);
              return b;
          },
          kbmtest::box_truth(1, 1, 1) },
        { "box with reversed faces", 0, [] { return reversed_box(2, 1, 1); },
          kbmtest::box_truth(2, 1, 1) },
        { "grid box 4", 0,
          [] {
              ON_Brep *b = new ON_Brep;
              kbmtest::build_grid_box(*b, 4, 2, 1, 1);
              return b;
          },
          kbmtest::box_truth(2, 1, 1) },
        { "cylinder (reversed base)", 0,
          [] {
              ON_Brep *b = new ON_Brep;
              kontest::build_cylinder(*b, 1.5, 4.0);
              return b;
          },
          kbmtest::cylinder_truth(1.5, 4.0) },
        { "torus", 1, [] { return kontest::build_torus(3, 1); }, kbmtest::torus_truth(3, 1) },
        { "sphere (two poles, a seam)", 0,
          [] {
              ON_Brep *b = new ON_Brep;
              kontest::build_sphere(*b, ON_3dPoint(1, 2, 3), 2);
              return b;
          },
          kbmtest::sphere_truth(kSphereCentre, 2) },
    };
}

// A plate [-w, w] x [-d, d] x [0, h] with circular through holes: planar
// faces trimmed by inner loops, cylinders joining them; genus = holes.
ON_Brep *holed_plate(double w, double d, double h,
                     const std::vector<std::pair<ON_2dPoint, double>> &holes)
{
    ON_Brep *b = new ON_Brep;
    ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane());
    ps->SetDomain(0, -2 * w, 2 * w);
    ps->SetDomain(1, -2 * d, 2 * d);
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    int fi = b->NewFace(b->AddSurface(ps)).m_face_index;
    ON_SimpleArray<ON_Curve *> outer;
    const ON_3dPoint c[4] = { ON_3dPoint(-w, -d, 0), ON_3dPoint(w, -d, 0), ON_3dPoint(w, d, 0),
                              ON_3dPoint(-w, d, 0) };
    for (int k = 0; k < 4; k++)
        outer.Append(new ON_LineCurve(c[k], c[(k + 1) % 4]));
    b->NewPlanarFaceLoop(fi, ON_BrepLoop::outer, outer, false);
    for (const auto &hole : holes) {
        // Clockwise, as an inner loop runs.
        ON_Plane pl(ON_3dPoint(hole.first.x, hole.first.y, 0), ON_3dVector(1, 0, 0),
                    ON_3dVector(0, -1, 0));
        ON_SimpleArray<ON_Curve *> inner;
        inner.Append(new ON_ArcCurve(ON_Circle(pl, hole.second)));
        b->NewPlanarFaceLoop(fi, ON_BrepLoop::inner, inner, false);
    }
    b->SetTrimIsoFlags(b->m_F[fi]);
    ON_LineCurve path(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h));
    ON_BrepExtrudeFace(*b, fi, path, true);
    return b;
}

struct tol_case {
    const char *what;
    double abs, rel, norm;
};

const tol_case kTols[] = {
    { "default", -1, -1, -1 },
    { "abs 0.1", 0.1, -1, -1 },
    { "rel 0.02 norm 0.3", -1, 0.02, 0.3 },
};

TEST(MesherDriver, ClosedBrepsBecomeWatertightSolids)
{
    for (const shape_case &c : closed_cases())
        for (const tol_case &t : kTols) {
            SCOPED_TRACE(std::string(c.what) + " at " + t.what);
            std::unique_ptr<ON_Brep> b(c.make());
            kbmtest::state_ptr s = kbmtest::make_state(*b, t.abs, t.rel, t.norm);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, c.genus, &c.truth, 1e-9);
        }
}

// The area a closed planar curve encloses, by the shoelace sum over a
// dense polygon on it.
double enclosed_area(const ON_NurbsCurve &c)
{
    const int n = 20000;
    ON_Interval d = c.Domain();
    double a = 0.0;
    ON_3dPoint p = c.PointAt(d[0]);
    for (int k = 1; k <= n; k++) {
        ON_3dPoint q = c.PointAt(d.ParameterAt((double)k / n));
        a += p.x * q.y - q.x * p.y;
        p = q;
    }
    return 0.5 * a;
}

// A side face that meets itself along a crease: each seam vertex serves
// the triangles of both sides, and a normal taken from one side alone
// turned the other side's triangles over (misoriented edges all along
// the seam, for the sharper corners).  Watertight, and the volume is the
// section's area times the height: within a tenth at every tolerance (the
// defaults are coarse), within the mesh area times abs where abs is set.
TEST(MesherDriver, SideWhoseSeamRunsAlongACreaseBecomesASolid)
{
    const double h = 4.0;
    for (double pinch : { 0.5, 1.0, 1.5 })
        for (const tol_case &t : kTols) {
            SCOPED_TRACE("pinch " + std::to_string(pinch) + " at " + t.what);
            ON_Brep b;
            kbmtest::build_pinched_prism(b, pinch, h);
            ASSERT_TRUE(b.IsSolid());
            kbmtest::state_ptr s = kbmtest::make_state(b, t.abs, t.rel, t.norm);
            kbmtest::log_capture quiet;
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, 0);
            double want = enclosed_area(kbmtest::pinched_section(pinch)) * h;
            double got = kbmtest::signed_volume(m);
            EXPECT_NEAR(got, want, 0.1 * want);
            if (t.abs > 0)
                EXPECT_LE(std::fabs(got - want), kbmtest::surface_area(m) * t.abs);
        }
}

TEST(MesherDriver, PlatesWithHolesBecomeSolidsOfTheirGenus)
{
    struct {
        const char *what;
        std::function<ON_Brep *()> make;
        int genus;
        double w, d, h;
        std::vector<double> radii;
    } cases[] = {
        { "one hole", [] { return holed_plate(2, 2, 1, { { ON_2dPoint(0, 0), 1 } }); }, 1, 2, 2,
          1, { 1 } },
        { "two holes",
          [] {
              return holed_plate(3, 1.5, 0.5,
                                 { { ON_2dPoint(-1.5, 0), 0.7 }, { ON_2dPoint(1.5, 0.2), 0.5 } });
          },
          2, 3, 1.5, 0.5, { 0.7, 0.5 } },
    };
    for (const auto &c : cases)
        for (const tol_case &t : kTols) {
            SCOPED_TRACE(std::string(c.what) + " at " + t.what);
            std::unique_ptr<ON_Brep> b(c.make());
            ASSERT_TRUE(b->IsSolid());
            kbmtest::state_ptr s = kbmtest::make_state(*b, t.abs, t.rel, t.norm);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, c.genus, nullptr, 0);
            // The holes are inscribed polygons: the plate keeps a little
            // more than its exact volume, never less.
            double exact = 4 * c.w * c.d * c.h, hole_area = 0;
            for (double r : c.radii) {
                exact -= M_PI * r * r * c.h;
                hole_area += M_PI * r * r;
            }
            double v = kbmtest::signed_volume(m);
            EXPECT_GE(v, exact * (1 - 1e-12));
            EXPECT_LE(v, exact + 0.2 * hole_area * c.h);
        }
}

TEST(MesherDriver, PlatesWithHolesTakeOnlyTheirRimPointsWithAbs)
{
    // A plane is its loops' triangulation exactly: with abs set the
    // plates' faces get no interior point and their straight edges no
    // split, holes or not, so every vertex is a corner or lies on a hole's
    // circle, and the solid is still watertight.
    struct hole {
        double x, y, r;
    };
    struct {
        const char *what;
        double w, d, h;
        std::vector<hole> holes;
    } cases[] = {
        { "one hole", 2, 2, 1, { { 0, 0, 1 } } },
        { "two holes", 3, 1.5, 0.5, { { -1.5, 0, 0.7 }, { 1.5, 0.2, 0.5 } } },
        { "hole near the rim", 2, 1, 0.3, { { 1.2, 0.1, 0.7 } } },
    };
    for (const auto &c : cases)
        for (double abs_tol : { 0.05, 0.01, 0.002 }) {
            SCOPED_TRACE(std::string(c.what) + " at abs " + std::to_string(abs_tol));
            std::vector<std::pair<ON_2dPoint, double>> holes;
            for (const hole &k : c.holes)
                holes.push_back({ ON_2dPoint(k.x, k.y), k.r });
            std::unique_ptr<ON_Brep> b(holed_plate(c.w, c.d, c.h, holes));
            ASSERT_TRUE(b->IsSolid());
            kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, (int)c.holes.size(), nullptr, 0);
            int corners = 0, rims = 0;
            for (int i = 0; i < m.vertex_count(); i++) {
                const double *p = m.vertex(i);
                EXPECT_TRUE(std::fabs(p[2]) < 1e-12 || std::fabs(p[2] - c.h) < 1e-12);
                if (std::fabs(std::fabs(p[0]) - c.w) < 1e-12 &&
                    std::fabs(std::fabs(p[1]) - c.d) < 1e-12) {
                    corners++;
                    continue;
                }
                bool on_rim = false;
                for (const hole &k : c.holes)
                    on_rim = on_rim || std::fabs(std::hypot(p[0] - k.x, p[1] - k.y) - k.r) < 1e-9;
                EXPECT_TRUE(on_rim) << "vertex " << p[0] << " " << p[1] << " " << p[2];
                rims += on_rim;
            }
            EXPECT_EQ(corners, 8);
            // Each hole's two circles, split alike top and bottom.
            EXPECT_EQ(rims % 2, 0);
            // No interior point: a plane's triangles are its boundary
            // points' count less two, plus two per hole, on each of the
            // two caps; the hole walls and the four sides are two per
            // segment.
            int n_rim = rims / 2, n_holes = (int)c.holes.size();
            int caps = 2 * (4 + n_rim - 2 + 2 * n_holes);
            EXPECT_EQ(m.face_count(), caps + 2 * n_rim + 8);
        }
}

TEST(MesherDriver, RandomValidBrepsBecomeWatertightSolids)
{
    std::mt19937 rng(7601);
    std::uniform_real_distribution<double> size(0.3, 4.0), unit(0, 1);
    for (int k = 0; k < 20; k++) {
        double abs_tol = unit(rng) < 0.3 ? -1 : std::pow(10.0, -1 - unit(rng));
        double rel = unit(rng) < 0.5 ? -1 : std::pow(10.0, -2 - unit(rng));
        double norm = unit(rng) < 0.5 ? -1 : 0.1 + 0.3 * unit(rng);
        std::unique_ptr<ON_Brep> b(new ON_Brep);
        int genus = 0;
        kbmtest::shape_truth truth;
        switch (k % 5) {
        case 0: {
            double a = size(rng), bb = size(rng), c = size(rng);
            kontest::build_box(*b, a, bb, c);
            truth = kbmtest::box_truth(a, bb, c);
            break;
        }
        case 1: {
            double r = size(rng), h = size(rng);
            kontest::build_cylinder(*b, r, h);
            truth = kbmtest::cylinder_truth(r, h);
            break;
        }
        case 2: {
            double c[3] = { size(rng), -size(rng), size(rng) }, r = size(rng);
            kontest::build_sphere(*b, ON_3dPoint(c[0], c[1], c[2]), r);
            truth = kbmtest::sphere_truth(c, r);
            break;
        }
        case 3: {
            double R = size(rng) + 0.5, r = (R - 0.5) * (0.1 + 0.8 * unit(rng));
            b.reset(kontest::build_torus(R, r));
            truth = kbmtest::torus_truth(R, r);
            genus = 1;
            break;
        }
        default: kbmtest::build_half_cylinder(*b, size(rng), size(rng));
        }
        SCOPED_TRACE(::testing::Message() << "case " << k << " abs " << abs_tol << " rel " << rel
                                          << " norm " << norm);
        kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol, rel, norm);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        double scale = b->BoundingBox().Diagonal().Length();
        kbmtest::expect_watertight(m, genus, truth.distance ? &truth : nullptr, 1e-9 * scale);
    }
}

TEST(MesherDriver, ThousandFaceBrepIsOneSolid)
{
    // 13 x 13 quads on each side: 1,014 faces, 2,028 edges.
    ON_Brep b;
    kbmtest::build_grid_box(b, 13, 10, 10, 10);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
    kbmtest::shape_truth truth = kbmtest::box_truth(10, 10, 10);
    kbmtest::expect_watertight(m, 0, &truth, 1e-9);
    EXPECT_NEAR(kbmtest::signed_volume(m), 1000.0, 1e-9);
}

TEST(MesherDriver, RandomGridBoxesAreExactSolids)
{
    std::mt19937 rng(76);
    std::uniform_real_distribution<double> side(0.2, 5.0), tol(0.01, 0.5);
    for (int k = 0; k < 8; k++) {
        double a = side(rng), b = side(rng), c = side(rng), t = tol(rng);
        int n = 1 + (int)(rng() % 4);
        SCOPED_TRACE(::testing::Message()
                     << a << " x " << b << " x " << c << " n " << n << " abs " << t);
        ON_Brep brep;
        kbmtest::build_grid_box(brep, n, a, b, c);
        kbmtest::state_ptr s = kbmtest::make_state(brep, t);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        kbmtest::shape_truth truth = kbmtest::box_truth(a, b, c);
        kbmtest::expect_watertight(m, 0, &truth, 1e-9 * (a + b + c));
        EXPECT_NEAR(kbmtest::signed_volume(m), a * b * c, 1e-12 * a * b * c * 10);
    }
}

TEST(MesherDriver, BoxCornersAreOneVertexEach)
{
    ON_Brep b;
    kontest::build_box(b, 1, 2, 3);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
    ASSERT_EQ(m.rc, 0);
    for (int vi = 0; vi < b.m_V.Count(); vi++) {
        int found = 0;
        for (int k = 0; k < m.vertex_count(); k++)
            found += m.vertex(k)[0] == b.m_V[vi].point.x && m.vertex(k)[1] == b.m_V[vi].point.y &&
                     m.vertex(k)[2] == b.m_V[vi].point.z;
        EXPECT_EQ(found, 1) << vi;
    }
}

TEST(MesherDriver, CubeAtDefaultTolerancesIsEightVerticesTwelveTriangles)
{
    // Square planar faces need no interior point: two triangles each.
    for (double side : { 1.0, 10.0, 0.01 }) {
        ON_Brep b;
        kontest::build_box(b, side, side, side);
        kbmtest::state_ptr s = kbmtest::make_state(b);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID) << side;
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        EXPECT_EQ(m.vertex_count(), 8) << side;
        EXPECT_EQ(m.face_count(), 12) << side;
        kbmtest::shape_truth truth = kbmtest::box_truth(side, side, side);
        kbmtest::expect_watertight(m, 0, &truth, 0.0);
    }
}

TEST(MesherDriver, BoxVolumeAndAreaAreExact)
{
    ON_Brep b;
    kontest::build_box(b, 1, 2, 3);
    for (const tol_case &t : kTols) {
        kbmtest::state_ptr s = kbmtest::make_state(b, t.abs, t.rel, t.norm);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID) << t.what;
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
        EXPECT_NEAR(kbmtest::signed_volume(m), 6.0, 6e-12) << t.what;
        EXPECT_NEAR(kbmtest::surface_area(m), 22.0, 22e-12) << t.what;
    }
}

TEST(MesherDriver, TorusVolumeWithinChordHeight)
{
    // |V - 2 pi^2 R r^2| within h * 4 pi^2 R r (area times the largest
    // distance of a triangle from the surface); h and the error fall with
    // abs.  The steps are a factor 4 apart: between 0.2 and 0.1 the
    // boundary's segments, not abs, set the samples, h stays near 0.06
    // (below both) and the error drifts either way there.
    const double R = 3, r = 1, exact = 2 * M_PI * M_PI * R * r * r;
    kbmtest::shape_truth truth = kbmtest::torus_truth(R, r);
    double last_h = 1e300, last_err = 1e300;
    for (double abs_tol : { 0.4, 0.1, 0.025 }) {
        std::unique_ptr<ON_Brep> b(kontest::build_torus(R, r));
        kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID) << abs_tol;
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
        double h = kbmtest::max_centroid_distance(m, truth);
        double err = std::fabs(kbmtest::signed_volume(m) - exact);
        EXPECT_LE(err, h * 4 * M_PI * M_PI * R * r) << abs_tol;
        EXPECT_LT(h, last_h) << abs_tol;
        EXPECT_LT(err, last_err) << abs_tol;
        last_h = h;
        last_err = err;
    }
}

TEST(MesherDriver, TorusTrianglesStayWithinAbs)
{
    // Every triangle's middle within abs of the analytic torus, over radii
    // and tolerances where the sampler's patches alone left triangles
    // bridging two rows of samples across the tube (the abs is a fraction
    // of the bounding diagonal, as a caller sizing it by the shape would).
    struct torus_case {
        double R, r;
    };
    const torus_case radii[] = { { 3, 1 },      { 2.5, 1 },   { 2.5, 0.8 },
                                 { 2.5, 1.25 }, { 3.3, 0.8 }, { 4, 0.8 } };
    for (const torus_case &c : radii) {
        std::unique_ptr<ON_Brep> b(kontest::build_torus(c.R, c.r));
        const double diag = b->BoundingBox().Diagonal().Length();
        kbmtest::shape_truth truth = kbmtest::torus_truth(c.R, c.r);
        for (double f : { 0.01, 0.005, 0.003 }) {
            SCOPED_TRACE(::testing::Message()
                         << "R " << c.R << " r " << c.r << " abs " << f << " of the diagonal");
            kbmtest::state_ptr s = kbmtest::make_state(*b, f * diag);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, 1, &truth, 1e-9 * diag);
            EXPECT_LE(kbmtest::max_centroid_distance(m, truth), f * diag);
        }
    }
}

TEST(MesherDriver, TorusTrianglesFollowTheToleranceAtCoarseChords)
{
    // At coarse chords the halved boundary's sagittas lie well below abs;
    // the interior must still be sampled for abs, not for them.  The
    // least count is the closed form of a grid whose rows and columns keep
    // the sagitta of the tube circle and of the outer equator within abs.
    struct torus_case {
        double R, r;
    };
    const torus_case radii[] = { { 3, 1 }, { 4, 1 }, { 2.5, 0.8 } };
    for (const torus_case &c : radii) {
        std::unique_ptr<ON_Brep> b(kontest::build_torus(c.R, c.r));
        const double diag = b->BoundingBox().Diagonal().Length();
        kbmtest::shape_truth truth = kbmtest::torus_truth(c.R, c.r);
        for (double f : { 0.03, 0.02, 0.01 }) {
            SCOPED_TRACE(::testing::Message()
                         << "R " << c.R << " r " << c.r << " abs " << f << " of the diagonal");
            const double abs_tol = f * diag;
            kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, 1, &truth, 1e-9 * diag);
            EXPECT_LE(kbmtest::max_centroid_distance(m, truth), abs_tol);
            double tube = std::ceil(M_PI / std::acos(1 - abs_tol / c.r));
            double around = std::ceil(M_PI / std::acos(1 - abs_tol / (c.R + c.r)));
            double least = 2 * tube * around;
            // The patches halve, so up to about twice the least count in
            // each direction; sampled for the boundary's sagittas these
            // tori took 4.4 to 4.7 times it at 0.02.
            EXPECT_LE(m.face_count(), 4.0 * least);
        }
    }
}

TEST(MesherDriver, CylinderTrianglesFollowTheToleranceNotTheHeight)
{
    // The side is straight along its axis: its rims' points alone keep
    // every triangle within abs, so a side ten times as tall has just as
    // many triangles, two per rim segment (a strip from rim to rim), and
    // the caps none inside their circles.  Sampled like a curved face it
    // took thousands, in rows down its whole height.
    const double r = 1.5;
    for (double abs_tol : { 0.05, 0.01, 0.001 }) {
        int side_tris[2] = { 0, 0 }, rim_segments[2] = { 0, 0 };
        for (int k = 0; k < 2; k++) {
            const double h = k == 0 ? 4.0 : 40.0;
            SCOPED_TRACE(::testing::Message() << "h " << h << " abs " << abs_tol);
            ON_Brep b;
            kontest::build_cylinder(b, r, h);
            kbmtest::shape_truth truth = kbmtest::cylinder_truth(r, h);
            kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol);
            ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
            kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
            kbmtest::expect_watertight(m, 0, &truth, 1e-9 * h);
            EXPECT_LE(kbmtest::max_centroid_distance(m, truth), abs_tol);
            for (int fi = 0; fi < b.m_F.Count(); fi++) {
                if (b.m_F[fi].SurfaceOf()->IsPlanar())
                    continue;
                side_tris[k] = kbmtest::export_mesh(s.get(), false, { fi }).face_count();
                EXPECT_EQ(s->mesh(fi).sample_points.size(), 0u);
            }
            for (int ei = 0; ei < b.m_E.Count(); ei++)
                if (s->edge_segments[ei].size() > 1)
                    rim_segments[k] = std::max(rim_segments[k], (int)s->edge_segments[ei].size());
            // A chord of the circle stands off it by r (1 - cos(pi / n)).
            EXPECT_LE(r * (1 - std::cos(M_PI / rim_segments[k])), abs_tol);
        }
        EXPECT_EQ(side_tris[0], side_tris[1]) << abs_tol;
        EXPECT_EQ(side_tris[0], 2 * rim_segments[0]) << abs_tol;
    }
}

TEST(MesherDriver, SphereTrianglesFollowTheToleranceAwayFromItsPoles)
{
    // A triangle with its corners on a sphere of radius r and its
    // centroid within abs of it has a circumradius of at most about
    // sqrt(2 r abs), so at least 4 pi r^2 / ((3 sqrt 3 / 4) 2 r abs)
    // triangles cover the sphere.  Away from the poles the face samples
    // as a smooth one: the count stays within a small factor of that
    // bound (halving patches moves it in steps, 2.1-3.1 here), and the
    // mesh stays within abs.  Sampled at half the tolerance everywhere,
    // as by the poles, it took 3.3-4.4 times the bound.
    const double r = 2.0;
    for (double abs_tol : { 0.02, 0.01, 0.004, 0.002, 0.001 }) {
        SCOPED_TRACE(abs_tol);
        ON_Brep b;
        kontest::build_sphere(b, ON_3dPoint(1, 2, 3), r);
        kbmtest::shape_truth truth = kbmtest::sphere_truth(kSphereCentre, r);
        kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        kbmtest::expect_watertight(m, 0, &truth, 1e-9 * r);
        EXPECT_LE(kbmtest::max_centroid_distance(m, truth), abs_tol);
        const double least = 4 * M_PI * r * r / (3 * std::sqrt(3.0) / 4 * 2 * r * abs_tol);
        EXPECT_GE(m.face_count(), least);
        EXPECT_LE(m.face_count(), 3.25 * least);
    }
}

TEST(MesherDriver, SphereVolumeWithinChordHeight)
{
    // With h = r less the least distance of a triangle from the centre,
    // 4/3 pi (r - h)^3 <= V <= 4/3 pi r^3; h and the error fall with abs
    // (the default is as coarse as abs 0.2).
    const double r = 2, k = 4.0 / 3.0 * M_PI;
    double last_h = 1e300, last_err = 1e300;
    for (double abs_tol : { -1.0, 0.2, 0.05, 0.0125 }) {
        SCOPED_TRACE(abs_tol);
        ON_Brep b;
        kontest::build_sphere(b, ON_3dPoint(1, 2, 3), r);
        kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol);
        ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
        double h = r - kbmtest::least_triangle_distance(m, kSphereCentre);
        double v = kbmtest::signed_volume(m), err = k * r * r * r - v;
        EXPECT_GT(h, 0.0);
        EXPECT_LE(k * (r - h) * (r - h) * (r - h), v);
        EXPECT_LE(v, k * r * r * r);
        if (abs_tol < 0)
            continue;
        EXPECT_LT(h, last_h);
        EXPECT_LT(err, last_err);
        last_h = h;
        last_err = err;
    }
}

TEST(MesherDriver, OpenBrepIsRefusedBeforeAnyWork)
{
    // The box without its top: the top's four edges have one trim each.
    std::vector<ON_3dPoint> p = { ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                  ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 1),
                                  ON_3dPoint(1, 1, 1), ON_3dPoint(0, 1, 1) };
    ON_Brep b;
    kontest::build_quads(
        b, p, { { 0, 3, 2, 1 }, { 0, 1, 5, 4 }, { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } });
    kbmtest::state_ptr s = kbmtest::make_state(b);
    kbmtest::log_capture cap;
    EXPECT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_FAIL);
    EXPECT_NE(cap.text.find(" trim count: 1 - can't (yet) do watertight meshing\n"),
              std::string::npos)
        << cap.text;
    int edge = -1;
    ASSERT_EQ(sscanf(cap.text.c_str() + cap.text.find("Edge "), "Edge %d", &edge), 1);
    ASSERT_TRUE(edge >= 0 && edge < b.m_E.Count());
    EXPECT_EQ(b.m_E[edge].TrimCount(), 1);
    EXPECT_EQ(s->brep, nullptr);
    EXPECT_TRUE(s->all_points.empty());
}

TEST(MesherDriver, InvalidBrepWithPairedEdgesIsMeshed)
{
    // A vertex off its edges' ends: the validity test rejects the B-rep,
    // its tables still hold together.
    ON_Brep b;
    kontest::build_box(b);
    b.m_V[6].point = ON_3dPoint(1.01, 2.0, 3.0);
    ASSERT_FALSE(b.IsValid(nullptr));
    kbmtest::state_ptr s = kbmtest::make_state(b);
    kbmtest::log_capture cap;
    int rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
    EXPECT_NE(cap.text.find("brep is NOT valid, cannot produce watertight mesh\n"),
              std::string::npos);
    EXPECT_NE(rc, kbm::MESH_FAIL);
    EXPECT_NE(s->brep, nullptr);
    EXPECT_FALSE(s->all_points.empty());
}

TEST(MesherDriver, BrokenTablesAreRefused)
{
    // Stored bodies can carry any indexes: each of these points a table
    // outside itself while every edge still lists two trims.
    struct {
        const char *what;
        std::function<void(ON_Brep &)> spoil;
    } cases[] = {
        { "trim vertex", [](ON_Brep &b) { b.m_T[0].m_vi[0] = 1000; } },
        { "trim edge", [](ON_Brep &b) { b.m_T[2].m_ei = -7; } },
        { "loop trim", [](ON_Brep &b) { b.m_L[1].m_ti[2] = 999; } },
        { "face loop", [](ON_Brep &b) { b.m_F[3].m_li[0] = 42; } },
        { "edge vertex", [](ON_Brep &b) { b.m_E[4].m_vi[1] = -3; } },
        { "face surface", [](ON_Brep &b) { b.m_F[0].m_si = 77; } },
    };
    for (const auto &c : cases) {
        ON_Brep b;
        kontest::build_box(b);
        c.spoil(b);
        kbmtest::state_ptr s = kbmtest::make_state(b);
        kbmtest::log_capture cap;
        EXPECT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_FAIL) << c.what;
        EXPECT_NE(cap.text.find("brep is NOT valid"), std::string::npos) << c.what;
        EXPECT_EQ(s->brep, nullptr) << c.what;
    }
}

TEST(MesherDriver, FaceListsMeshOnlyTheirFaces)
{
    struct {
        std::vector<int> list;
        int rc;
        std::set<int> meshed;
    } cases[] = {
        { { 0 }, kbm::MESH_PARTIAL, { 0 } },
        { { -1, 2, 6 }, kbm::MESH_PARTIAL, { 2 } },
        { { -1, 6, 100 }, kbm::MESH_FAIL, {} },
        { { 0, 1, 2, 3, 4, 5 }, kbm::MESH_SOLID, { 0, 1, 2, 3, 4, 5 } },
    };
    for (const auto &c : cases) {
        ON_Brep b;
        kontest::build_box(b);
        kbmtest::state_ptr s = kbmtest::make_state(b);
        EXPECT_EQ(kbm::brep_mesher_tessellate(s.get(), (int)c.list.size(), c.list.data()), c.rc);
        for (int f = 0; f < 6; f++)
            EXPECT_EQ(s->mesh(f).tri_order.count() > 0, c.meshed.count(f) == 1) << f;
        // Only a tessellation of every face assembles (and numbers
        // exported points).
        EXPECT_EQ(s->export_points.empty(), c.rc != kbm::MESH_SOLID);
    }
}

TEST(MesherDriver, SecondTessellationReusesTheBoundary)
{
    std::unique_ptr<ON_Brep> b(kontest::build_torus(3, 1));
    kbmtest::state_ptr s = kbmtest::make_state(*b, 0.1);
    ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    kbmtest::exported_mesh first = kbmtest::export_mesh(s.get(), true);
    std::map<int, ON_3dPoint *> vertices = s->vertex_points;
    std::vector<uint64_t> segs;
    for (auto &kv : s->edge_segments)
        for (kbm::edge_segment *seg : kv.second)
            segs.push_back(seg->seq);
    ON_Brep *copy = s->brep;
    ON_3dPoint *first_point = s->all_points[0];

    ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    EXPECT_EQ(s->brep, copy);
    EXPECT_EQ(s->all_points[0], first_point);
    EXPECT_EQ(s->vertex_points, vertices);
    std::vector<uint64_t> segs2;
    for (auto &kv : s->edge_segments)
        for (kbm::edge_segment *seg : kv.second)
            segs2.push_back(seg->seq);
    EXPECT_EQ(segs2, segs);
    kbmtest::exported_mesh second = kbmtest::export_mesh(s.get(), true);
    EXPECT_EQ(second.faces, first.faces);
    EXPECT_EQ(second.vertices, first.vertices);
    EXPECT_EQ(second.normals, first.normals);
    EXPECT_EQ(second.face_normals, first.face_normals);
}

TEST(MesherDriver, SpherePoleEdgesAllEndOnThePolePoint)
{
    ON_Brep b;
    kontest::build_sphere(b, ON_3dPoint(1, 2, 3), 2);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    EXPECT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    ASSERT_NE(s->brep, nullptr);
    kbm::face_tri_mesh &m = s->mesh(0);
    int singular_trims = 0;
    for (int ti = 0; ti < s->brep->m_T.Count(); ti++) {
        if (s->brep->m_T[ti].m_type != ON_BrepTrim::singular)
            continue;
        singular_trims++;
        ON_3dPoint *pole = s->vertex_points[s->brep->m_T[ti].m_vi[0]];
        int edges = 0;
        for (kbm::polygon_edge *e : m.outer_loop.poly_edges) {
            if (e->trim_index != ti)
                continue;
            edges++;
            for (int k = 0; k < 2; k++)
                EXPECT_EQ(m.points[m.p2d_to_3d[m.outer_loop.poly_to_mesh[e->v[k]]]], pole);
        }
        EXPECT_EQ(edges, 8) << ti;
        if (s->singular_normals.count(pole))
            EXPECT_EQ(m.singularities.count(m.point_index[pole]), 1u) << ti;
        /* Each trim end at the pole enters the pole's point again, but
         * the triangles name only the copy that is marked singular: an
         * unmarked copy would bring its unset normal into their facing. */
        int at_pole = 0;
        kbm::tri_order_list::iterator it;
        for (m.tri_order.get_first(it); !m.tri_order.is_null(it); m.tri_order.next(it)) {
            const kbm::mesh_tri &t = m.tris[m.tri_order.current(it).payload];
            for (int k = 0; k < 3; k++)
                if (m.points[t.v[k]] == pole) {
                    at_pole++;
                    EXPECT_EQ(m.singularities.count(t.v[k]), 1u) << ti << " vertex " << t.v[k];
                }
        }
        EXPECT_GE(at_pole, 3) << ti;
    }
    EXPECT_EQ(singular_trims, 2);
}

// The arrays of one B-rep meshed on a fresh state.
kbmtest::exported_mesh mesh_once(const ON_Brep &b, double abs_tol)
{
    kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol);
    int rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
    if (rc != kbm::MESH_SOLID)
        m.rc = 100 + rc;
    return m;
}

TEST(MesherDriver, ResultsRepeatAlsoOnManyThreads)
{
    std::unique_ptr<ON_Brep> torus(kontest::build_torus(3, 1));
    ON_Brep grid;
    kbmtest::build_grid_box(grid, 3, 1, 2, 1);
    const ON_Brep *shapes[2] = { torus.get(), &grid };
    kbmtest::exported_mesh want[2] = { mesh_once(*torus, 0.05), mesh_once(grid, 0.05) };
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(want[k].rc, 0);
        kbmtest::exported_mesh again = mesh_once(*shapes[k], 0.05);
        EXPECT_EQ(again.faces, want[k].faces);
        EXPECT_EQ(again.vertices, want[k].vertices);
    }
    const int N = 6;
    std::vector<kbmtest::exported_mesh> got(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; i++)
        threads.emplace_back([&, i] { got[i] = mesh_once(*shapes[i % 2], 0.05); });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < N; i++) {
        const kbmtest::exported_mesh &w = want[i % 2];
        EXPECT_EQ(got[i].rc, 0) << i;
        EXPECT_EQ(got[i].faces, w.faces) << i;
        EXPECT_EQ(got[i].vertices, w.vertices) << i;
        EXPECT_EQ(got[i].normals, w.normals) << i;
        EXPECT_EQ(got[i].face_normals, w.face_normals) << i;
    }
}

TEST(MesherDriver, NullStateFails)
{
    EXPECT_EQ(kbm::brep_mesher_tessellate(nullptr, 0, nullptr), kbm::MESH_FAIL);
    kbmtest::state_ptr s(kbm::brep_mesher_create(nullptr, nullptr));
    EXPECT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_FAIL);
}

} // namespace
