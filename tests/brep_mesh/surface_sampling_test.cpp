// Surface sampling and the boundary invariants on every fixture and on
// random valid B-reps: samples inside their face and clear of its
// boundary, on their surface, with unit outward normals (negated on
// reversed faces), repeatable from run to run, and bounded by the budget.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"
#include "watertight_check.h"

#include "../virer/primitives/brep_conv_shapes.h"

#include "kn/rand.h"
#include "kn/tol.h"
#include "virer/functab.h"

#include <array>
#include <random>
#include <set>

using namespace kbm;
using namespace kon;

namespace {

struct fixture {
    std::unique_ptr<ON_Brep> brep;
    std::function<ON_3dVector(const ON_3dPoint &)> outward;
};

fixture box_fixture(double a, double b, double c)
{
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    kontest::build_box(*f.brep, a, b, c);
    // Convex: an outward normal points away from the centre at every
    // point of its face, corners and edges included.
    ON_3dPoint mid(a / 2, b / 2, c / 2);
    f.outward = [mid](const ON_3dPoint &p) { return p - mid; };
    return f;
}

fixture grid_box_fixture(int n, double a, double b, double c)
{
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    kbmtest::build_grid_box(*f.brep, n, a, b, c);
    ON_3dPoint mid(a / 2, b / 2, c / 2);
    f.outward = [mid](const ON_3dPoint &p) { return p - mid; };
    return f;
}

fixture half_cylinder_fixture(double r, double h)
{
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    kbmtest::build_half_cylinder(*f.brep, r, h);
    ON_3dPoint mid(0, 4 * r / (3 * M_PI), h / 2);
    f.outward = [mid](const ON_3dPoint &p) { return p - mid; };
    return f;
}

fixture cylinder_fixture(double r, double h)
{
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    kontest::build_cylinder(*f.brep, r, h);
    f.outward = [h](const ON_3dPoint &p) { return ON_3dVector(p.x, p.y, p.z - h / 2); };
    return f;
}

fixture sphere_fixture(const ON_3dPoint &c, double r)
{
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    kontest::build_sphere(*f.brep, c, r);
    f.outward = [c](const ON_3dPoint &p) { return p - c; };
    return f;
}

fixture torus_fixture(double R, double r)
{
    fixture f{ std::unique_ptr<ON_Brep>(kontest::build_torus(R, r)), nullptr };
    f.outward = [R](const ON_3dPoint &p) {
        double rho = std::hypot(p.x, p.y);
        ON_3dPoint core(R * p.x / rho, R * p.y / rho, 0);
        return p - core;
    };
    return f;
}

// Sets up the boundary, samples every face, and checks every invariant.
void run_and_check(const fixture &f, double abs_tol, double rel, double norm,
                   const std::string &what, kbmtest::state_ptr *keep = nullptr)
{
    kbmtest::state_ptr s = kbmtest::make_state(*f.brep, abs_tol, rel, norm);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0) << what;
    for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
        s->sample_face_surface(fi);
    EXPECT_TRUE(s->broken_faces.empty()) << what;
    EXPECT_EQ(kbmtest::check_segments(*s), "") << what;
    EXPECT_EQ(kbmtest::check_faces(*s, f.outward), "") << what;
    EXPECT_EQ(kbmtest::check_samples(*s), "") << what;
    if (keep)
        *keep = std::move(s);
}

size_t sample_count(brep_mesher_state &s)
{
    size_t n = 0;
    for (int fi = 0; fi < s.brep->m_F.Count(); fi++)
        n += s.mesh(fi).sample_points.size();
    return n;
}

} // namespace

TEST(SurfaceSampling, FixturesKeepEveryInvariant)
{
    struct row {
        const char *name;
        fixture (*make)();
        double abs, rel, norm;
        bool sampled; // false: left to their loops (square planar faces; with a
                      // distance tolerance planes and faces straight along one
                      // direction)
    } rows[] = {
        { "box", [] { return box_fixture(1, 2, 3); }, -1, -1, -1, true },
        { "box fine", [] { return box_fixture(1, 1, 1); }, 0.01, 0.05, 0.2, false },
        { "grid box", [] { return grid_box_fixture(4, 3, 2, 1); }, -1, -1, -1, true },
        { "grid box fine", [] { return grid_box_fixture(3, 1, 1, 1); }, 0.01, 0.02, 0.3, false },
        { "half cylinder", [] { return half_cylinder_fixture(1, 2); }, -1, -1, -1, true },
        { "half cylinder fine", [] { return half_cylinder_fixture(1, 2); }, 0.002, 1e-5, 0.2, false },
        { "cylinder", [] { return cylinder_fixture(1.5, 4); }, -1, -1, -1, true },
        { "cylinder fine", [] { return cylinder_fixture(1.5, 4); }, 0.005, 1e-4, 0.1, false },
        { "sphere", [] { return sphere_fixture(ON_3dPoint(1, 2, 3), 2); }, -1, -1, -1, true },
        { "sphere fine", [] { return sphere_fixture(ON_3dPoint(1, 2, 3), 2); }, 0.002, 1e-4, 0.1, true },
        { "torus", [] { return torus_fixture(3, 1); }, -1, -1, -1, true },
        { "torus fine", [] { return torus_fixture(3, 1); }, 0.005, 1e-4, 0.15, true },
    };
    for (const row &r : rows) {
        kbmtest::state_ptr s;
        run_and_check(r.make(), r.abs, r.rel, r.norm, r.name, &s);
        if (s)
            EXPECT_EQ(sample_count(*s) > 0, r.sampled) << r.name;
    }
}

TEST(SurfaceSampling, RandomValidBrepsKeepEveryInvariant)
{
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> size(0.2, 5.0), unit(0, 1);
    for (int k = 0; k < 24; k++) {
        double abs_tol = unit(rng) < 0.3 ? -1 : std::pow(10.0, -1 - 2 * unit(rng));
        double rel = unit(rng) < 0.5 ? -1 : std::pow(10.0, -2 - 2 * unit(rng));
        double norm = unit(rng) < 0.5 ? -1 : 0.05 + 0.4 * unit(rng);
        fixture f;
        switch (k % 4) {
        case 0: f = box_fixture(size(rng), size(rng), size(rng)); break;
        case 1: f = cylinder_fixture(size(rng), size(rng)); break;
        case 2: f = sphere_fixture(ON_3dPoint(size(rng), -size(rng), size(rng)), size(rng)); break;
        default: {
            double R = size(rng);
            f = torus_fixture(R + 0.5, R * (0.1 + 0.8 * unit(rng)));
        }
        }
        run_and_check(f, abs_tol, rel, norm,
                      "case " + std::to_string(k) + " abs " + std::to_string(abs_tol) + " rel " +
                          std::to_string(rel) + " norm " + std::to_string(norm));
    }
}

TEST(SurfaceSampling, SamplesRepeatFromRunToRun)
{
    std::vector<ON_2dPoint> first;
    for (int run = 0; run < 2; run++) {
        fixture f = torus_fixture(3, 1);
        kbmtest::state_ptr s = kbmtest::make_state(*f.brep, 0.01);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        s->sample_face_surface(0);
        face_tri_mesh &m = s->mesh(0);
        std::vector<ON_2dPoint> pts;
        for (int i : m.sample_points)
            pts.push_back(m.points_2d[i]);
        if (run == 0) {
            first = pts;
        } else {
            ASSERT_EQ(pts.size(), first.size());
            for (size_t i = 0; i < pts.size(); i++)
                EXPECT_TRUE(pts[i].x == first[i].x && pts[i].y == first[i].y) << i;
        }
    }
    EXPECT_GT(first.size(), 0u);
}

TEST(SurfaceSampling, ClosedTorusIsSampledInEveryQuadrantOfItsDomain)
{
    fixture f = torus_fixture(3, 1);
    kbmtest::state_ptr s = kbmtest::make_state(*f.brep, 0.05);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    s->sample_face_surface(0);
    face_tri_mesh &m = s->mesh(0);
    const ON_Surface *srf = s->brep->m_F[0].SurfaceOf();
    ASSERT_TRUE(srf->IsClosed(0) && srf->IsClosed(1));
    double um = srf->Domain(0).Mid(), vm = srf->Domain(1).Mid();
    int quadrant[4] = { 0, 0, 0, 0 };
    for (int i : m.sample_points)
        quadrant[(m.points_2d[i].x > um) + 2 * (m.points_2d[i].y > vm)]++;
    for (int q = 0; q < 4; q++)
        EXPECT_GT(quadrant[q], 0) << q;
}

TEST(SurfaceSampling, SphereBetweenItsPolesIsSampledAllRound)
{
    // A patch from pole to pole has u sides of no length, yet it is not
    // thin: every eighth of the u range (and both halves in v) gets
    // interior points, at the default tolerances and at a fine one.
    for (double abs_tol : { -1.0, 0.02 }) {
        SCOPED_TRACE(abs_tol);
        fixture f = sphere_fixture(ON_3dPoint(1, 2, 3), 2);
        kbmtest::state_ptr s = kbmtest::make_state(*f.brep, abs_tol);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        s->sample_face_surface(0);
        face_tri_mesh &m = s->mesh(0);
        ON_Interval du = s->brep->m_F[0].Domain(0), dv = s->brep->m_F[0].Domain(1);
        int column[8] = {}, row[2] = {};
        for (int i : m.sample_points) {
            double fu = du.NormalizedParameterAt(m.points_2d[i].x);
            double fv = dv.NormalizedParameterAt(m.points_2d[i].y);
            column[std::min(7, std::max(0, (int)(fu * 8)))]++;
            row[fv > 0.5]++;
        }
        for (int c = 0; c < 8; c++)
            EXPECT_GT(column[c], 0) << c;
        EXPECT_GT(row[0], 0);
        EXPECT_GT(row[1], 0);
    }
}

TEST(SurfaceSampling, ReversedFaceGetsNegatedNormals)
{
    // The same cylinder with every face flipped: the base of the
    // fixture is already reversed, now the others are too.  Every sample
    // normal must follow its face's orientation flag.
    for (bool flip : { false, true }) {
        ON_Brep b;
        kontest::build_cylinder(b);
        if (flip)
            for (int fi = 0; fi < b.m_F.Count(); fi++)
                b.FlipFace(b.m_F[fi]);
        // Without a distance tolerance: with one, no face here takes samples.
        kbmtest::state_ptr s = kbmtest::make_state(b);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++) {
            s->sample_face_surface(fi);
            face_tri_mesh &m = s->mesh(fi);
            const ON_Surface *srf = s->brep->m_F[fi].SurfaceOf();
            ASSERT_GT(m.sample_points.size(), 0u);
            for (int i2 : m.sample_points) {
                int i3 = m.p2d_to_3d[i2];
                ON_3dVector n = *m.normals[m.normal_map[i3]];
                ON_3dVector natural = srf->NormalAt(m.points_2d[i2].x, m.points_2d[i2].y);
                double want = s->brep->m_F[fi].m_bRev ? -1.0 : 1.0;
                EXPECT_NEAR(ON_DotProduct(n, natural), want, 1e-9) << fi << " flip " << flip;
            }
        }
    }
}

TEST(SurfaceSampling, FaceWithoutUsableSizeGetsNoPoints)
{
    // A box face whose surface is squashed to a line: no width.
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    ON_NurbsSurface *ns = ON_NurbsSurface::Cast(s->brep->m_S[s->brep->m_F[0].m_si]);
    ASSERT_TRUE(ns);
    ON_3dPoint p;
    ns->GetCV(0, 0, p);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            ns->SetCV(i, j, p);
    size_t before = s->mesh(0).points.size();
    s->sample_face_surface(0);
    EXPECT_EQ(s->mesh(0).sample_points.size(), 0u);
    EXPECT_EQ(s->mesh(0).points.size(), before);
}

TEST(SurfaceSampling, RandomTableStartsAtMinusHalfAndWraps)
{
    EXPECT_EQ(kn_rand_half_table_size, 16535);
    EXPECT_EQ(kn_rand_half_table[0], -0.5f);
    double lo = 1, hi = -1, sum = 0;
    for (int i = 0; i < kn_rand_half_table_size; i++) {
        lo = std::min(lo, (double)kn_rand_half_table[i]);
        hi = std::max(hi, (double)kn_rand_half_table[i]);
        sum += kn_rand_half_table[i];
    }
    EXPECT_GE(lo, -0.5);
    EXPECT_LE(hi, 0.5);
    EXPECT_GT(hi, 0.49);
    EXPECT_NEAR(sum / kn_rand_half_table_size, 0.0, 0.01);
    kn_rand_cursor c;
    kn_rand_half_start(&c, -0.5);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(kn_rand_half_draw(&c), kn_rand_half_table[1]);
    kn_rand_half_start(&c, 0.5);
    EXPECT_EQ(c.index, kn_rand_half_table_size - 1);
    EXPECT_EQ(kn_rand_half_draw(&c), kn_rand_half_table[0]);
    kn_rand_half_start(&c, 0.0);
    EXPECT_EQ(c.index, (16535 - 1) / 2);
}

TEST(SurfaceSampling, DistanceToleranceSetsTheSpacingOnCurvedFacesOnly)
{
    // Away from the boundary only the flatness the sampler asks of each
    // patch sets the spacing: a quarter of the tolerance gives several
    // times the samples (sagittas grow with the square of the span).  At
    // coarser tolerances the torus's seams, which halve down to the same
    // segments, set most of it.  With a distance tolerance a box's
    // planar faces and a cylinder's side (straight along its axis) take
    // none: their loops' points keep every triangle on the surface or
    // within abs of it.
    auto count_at = [](const fixture &f, double abs_tol) {
        kbmtest::state_ptr s = kbmtest::make_state(*f.brep, abs_tol);
        EXPECT_EQ(kbmtest::setup_boundary(*s), 0);
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
            s->sample_face_surface(fi);
        EXPECT_EQ(kbmtest::check_samples(*s), "");
        return sample_count(*s);
    };
    fixture torus = torus_fixture(3, 1);
    size_t coarse = count_at(torus, 0.01), fine = count_at(torus, 0.0025);
    EXPECT_GE(fine, 2 * coarse) << coarse << " then " << fine;
    fixture box = box_fixture(2, 3, 4);
    EXPECT_GT(count_at(box, -1), 0u);
    EXPECT_EQ(count_at(box, 0.001), 0u);
    for (double abs_tol : { 0.05, 0.005, 0.001 })
        EXPECT_EQ(count_at(cylinder_fixture(1.5, 4), abs_tol), 0u) << abs_tol;
}

// The live triangles of m, each turned to start at its least vertex.
std::set<std::array<int, 3>> live_tris(face_tri_mesh &m)
{
    std::set<std::array<int, 3>> out;
    tri_order_list::iterator it;
    for (m.tri_order.get_first(it); !m.tri_order.is_null(it); m.tri_order.next(it)) {
        const mesh_tri &t = m.tris[m.tri_order.current(it).payload];
        int k = t.v[0] < t.v[1] ? (t.v[0] < t.v[2] ? 0 : 2) : (t.v[1] < t.v[2] ? 1 : 2);
        out.insert({ t.v[k], t.v[(k + 1) % 3], t.v[(k + 2) % 3] });
    }
    return out;
}

TEST(SurfaceSampling, RefinementLeavesTheTriangulationOfItsLastPoints)
{
    // The refinement looks at each round's triangulation without taking
    // it into the face mesh and takes only the last (the one after which
    // it adds nothing), for the meshing to use as it is: that must be the
    // triangulation of the face's points as they end, with its poles set
    // as the meshing sets them.
    struct {
        fixture f;
        double abs_tol;
    } cases[] = { { torus_fixture(3, 1), 0.01 },
                  { torus_fixture(3, 1), 0.002 },
                  { sphere_fixture(ON_3dPoint(0, 0, 0), 2.5), 0.01 },
                  { sphere_fixture(ON_3dPoint(0, 0, 0), 2.5), 0.003 } };
    size_t taken_after_adding = 0;
    for (auto &c : cases) {
        kbmtest::state_ptr s = kbmtest::make_state(*c.f.brep, c.abs_tol);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++) {
            face_tri_mesh &m = s->mesh(fi);
            s->sample_face_surface(fi);
            m.face_index = fi;
            m.m_bRev = s->brep->m_F[fi].m_bRev;
            for (size_t k = 0; k < m.points.size(); k++)
                if (s->singular_normals.count(m.points[k]))
                    m.pole_vertices.insert(m.point_index[m.points[k]]);
            size_t added = s->refine_face_samples(fi);
            if (!m.loops_triangulated)
                continue; /* the meshing triangulates it afresh */
            std::set<std::array<int, 3>> kept = live_tris(m);
            EXPECT_FALSE(kept.empty()) << c.abs_tol << " face " << fi;
            ASSERT_TRUE(m.triangulate_loops());
            EXPECT_EQ(kept, live_tris(m)) << c.abs_tol << " face " << fi;
            taken_after_adding += added > 0;
        }
    }
    EXPECT_GT(taken_after_adding, 0u); /* some face refined over rounds */
}

// The B-rep a shape converter makes of a converter test shape.
fixture converted_fixture(const char *name)
{
    conv_shapes::ShapeCase sc = conv_shapes::shape_named(name);
    std::unique_ptr<PrimSolid> shape(sc.make());
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    fixture f{ std::unique_ptr<ON_Brep>(new ON_Brep), nullptr };
    ON_Brep *b = f.brep.get();
    OBJ[shape->in.idb_type].ft_brep(&b, &shape->in, &tol);
    return f;
}

bool collect_hit(polygon_edge *e, void *context)
{
    ((std::vector<polygon_edge *> *)context)->push_back(e);
    return true;
}

TEST(SurfaceSampling, DistanceToleranceKeepsSamplesInABoundaryBoxButClearOfItsSegment)
{
    // A boundary segment's 3-D box is its axis box widened by a quarter
    // chord: a segment running across the axes fills it far from itself.
    // With a distance tolerance a curved face's sample in such a box is
    // dropped only within a quarter chord of the segment, so samples come
    // up to the boundary; without one the box alone decides.
    struct row {
        const char *name;
        fixture (*make)();
        double abs;
        bool kept_in_box;
    } rows[] = {
        { "sphere", [] { return sphere_fixture(ON_3dPoint(1, 2, 3), 2); }, 0.04, true },
        { "converted particle", [] { return converted_fixture("particle (cone)"); }, 0.25, true },
        { "converted ellipsoid", [] { return converted_fixture("ellipsoid (left-handed)"); }, 0.2,
          true },
        { "sphere without abs", [] { return sphere_fixture(ON_3dPoint(1, 2, 3), 2); }, -1, false },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        fixture f = r.make();
        kbmtest::state_ptr s = kbmtest::make_state(*f.brep, r.abs);
        ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
        size_t in_box = 0;
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++) {
            s->sample_face_surface(fi);
            face_tri_mesh &m = s->mesh(fi);
            std::vector<polygon_edge *> edges = s->cdt_face_polyedges(fi);
            for (int i2 : m.sample_points) {
                // The points placed at trim edges' control points face no
                // 3-D test.
                const ON_2dPoint &uv = m.points_2d[i2];
                bool at_control_point = false;
                for (const polygon_edge *e : edges)
                    at_control_point = at_control_point || (e->has_control_point &&
                                                            uv.DistanceTo(e->control_point) <=
                                                                0.01 * e->bbox.Diagonal().Length());
                if (at_control_point)
                    continue;
                const ON_3dPoint &p = *m.points[m.p2d_to_3d[i2]];
                double lo[3] = { p.x, p.y, p.z }, hi[3] = { p.x, p.y, p.z };
                std::vector<polygon_edge *> hits;
                s->rtree_3d(fi).search(lo, hi, collect_hit, &hits);
                in_box += !hits.empty();
                for (const polygon_edge *e : hits) {
                    ON_Line chord(*e->eseg->p_begin, *e->eseg->p_end);
                    double t = 0;
                    ASSERT_TRUE(chord.ClosestPointTo(p, &t));
                    t = std::min(1.0, std::max(0.0, t));
                    EXPECT_GT(p.DistanceTo(chord.PointAt(t)), 0.25 * chord.Length())
                        << "face " << fi << " sample " << i2;
                }
            }
        }
        EXPECT_EQ(in_box > 0, r.kept_in_box) << in_box << " samples in boundary boxes";
        EXPECT_EQ(kbmtest::check_samples(*s), "");
    }
}

TEST(SurfaceSampling, DiscSectorWithAnAxisPointTakesOnlyItsBoundaryWithAbs)
{
    // A cone's profile turned about its axis by less than a full turn: the
    // base is a plane whose loop runs into the axis (a singular trim).  A
    // plane is its loops' triangulation exactly, so with abs set it takes no
    // point inside: a triangulated disc with B boundary and I inner points
    // has 2I + B - 2 triangles, here its vertex count less two.  The solid
    // stays watertight against the cone beside it.
    for (double turn : { 0.3, M_PI / 2, M_PI, 4.71, 6.0 })
        for (double fraction : { 0.01, 0.003, 0.001 }) {
            SCOPED_TRACE("turn " + std::to_string(turn) + " at " + std::to_string(fraction));
            std::unique_ptr<PrimSolid> shape(conv_shapes::revolution(rev::cone(), turn));
            struct kn_tol tol = KN_TOL_INIT_DEFAULT;
            std::unique_ptr<ON_Brep> b(new ON_Brep);
            ON_Brep *out = b.get();
            OBJ[shape->in.idb_type].ft_brep(&out, &shape->in, &tol);
            ASSERT_TRUE(b->IsSolid());
            ON_BoundingBox box = b->BoundingBox();
            const double abs_tol = fraction * box.m_min.DistanceTo(box.m_max);
            kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
            {
                kbmtest::log_capture quiet;
                ASSERT_EQ(brep_mesher_tessellate(s.get(), 0, nullptr), MESH_SOLID);
            }
            kbmtest::expect_watertight(kbmtest::export_mesh(s.get(), true), 0);
            int sectors = 0;
            for (int fi = 0; fi < b->m_F.Count(); fi++) {
                const ON_BrepFace *f = b->Face(fi);
                bool singular = false;
                for (int k = 0; k < f->LoopCount(); k++)
                    for (int j = 0; j < f->Loop(k)->TrimCount(); j++)
                        singular = singular ||
                                   f->Loop(k)->Trim(j)->m_type == ON_BrepTrim::singular;
                if (!singular || !f->SurfaceOf()->IsPlanar(nullptr, 1e-9))
                    continue;
                sectors++;
                kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false, { fi });
                ASSERT_EQ(m.rc, 0);
                EXPECT_EQ(m.face_count(), m.vertex_count() - 2);
            }
            EXPECT_EQ(sectors, 1);
        }
}
