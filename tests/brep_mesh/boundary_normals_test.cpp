// Boundary normals and tangents: plane normals on planar faces (negated on
// reversed ones), the averaged pole normal computed once, straight-edge
// tangents, and the bounded sampler on a face whose limits never stop it.
#include <gtest/gtest.h>

#include "boundary_check.h"
#include "boundary_fixture.h"

using namespace kbm;
using namespace kon;

TEST(BoundaryNormals, PlanarFaceGivesItsPlaneNormalAtEveryVertex)
{
    ON_Brep b;
    kontest::build_cylinder(b);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    s->brep = new ON_Brep(b);
    for (int fi = 0; fi < s->brep->m_F.Count(); fi++) {
        const ON_BrepFace &f = s->brep->m_F[fi];
        ON_Plane pl;
        if (!f.SurfaceOf()->IsPlanar(&pl, 1e-9))
            continue;
        ON_3dVector want = f.m_bRev ? -pl.zaxis : pl.zaxis;
        const ON_BrepLoop *l = f.OuterLoop();
        for (int k = 0; k < l->TrimCount(); k++) {
            const ON_BrepTrim *t = l->Trim(k);
            ON_3dVector n = s->trim_vertex_normal(*t->Vertex(0), *t);
            EXPECT_NEAR(ON_DotProduct(n, want), 1.0, 1e-12) << fi;
            // Outward: the base (reversed) points down, the top up.
            EXPECT_NEAR(std::fabs(n.z), 1.0, 1e-12);
            EXPECT_EQ(n.z > 0, f.m_bRev ? false : true) << fi;
        }
    }
}

TEST(BoundaryNormals, PoleNormalIsAveragedOnceAndSharedByItsPoint)
{
    ON_Brep sph;
    kontest::build_sphere(sph, ON_3dPoint(0, 0, 0), 1.0);
    kbmtest::state_ptr s = kbmtest::make_state(sph);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    ASSERT_EQ(s->vertex_normals.size(), 2u);
    size_t normals = s->all_normals.size();
    for (auto &kv : s->vertex_normals) {
        ON_3dPoint *p = s->vertex_points[kv.first];
        EXPECT_EQ(s->singular_normals[p], kv.second);
        EXPECT_NEAR(ON_DotProduct(*kv.second, ON_3dVector(*p)), 1.0, 1e-9);
        s->singular_vertex_normal(kv.first);
    }
    EXPECT_EQ(s->all_normals.size(), normals);
}

TEST(BoundaryNormals, StraightEdgeHasOneTangentAtBothEnds)
{
    ON_Brep b;
    kontest::build_box(b, 1, 2, 3);
    kbmtest::state_ptr s(brep_mesher_create(&b, nullptr));
    mesher_tolerances t;
    t.len_max_abs = 0.7;
    brep_mesher_set_tol(s.get(), &t);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    for (auto &kv : s->edge_segments) {
        const ON_BrepEdge &E = s->brep->m_E[kv.first];
        ON_3dVector dir = E.PointAtEnd() - E.PointAtStart();
        dir.Unitize();
        for (const edge_segment *seg : kv.second) {
            EXPECT_NEAR(ON_DotProduct(seg->tangent_begin, dir), 1.0, 1e-12);
            EXPECT_NEAR(ON_DotProduct(seg->tangent_end, dir), 1.0, 1e-12);
        }
    }
}

TEST(BoundaryNormals, TangentWithoutCurveFallsBackToTheTrims)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    edge_segment seg = **s->edge_segments[0].begin();
    seg.curve = nullptr;
    // Trim parameters not given: the zero vector.
    ON_3dVector z = s->edge_segment_tangent(seg, 0.0, DBL_MAX, 0.0);
    EXPECT_EQ(z, ON_3dVector(0, 0, 0));
    // Given: the mean of the trims' unit tangents in their faces' planes,
    // which run against each other along a shared box edge's trims only
    // up to the faces' parameter directions; it is finite and of length
    // at most one.
    ON_3dVector m = s->edge_segment_tangent(seg, 0.0, 0.0, 0.0);
    ASSERT_TRUE(m.IsValid());
    EXPECT_LE(m.Length(), 1.0 + 1e-12);
}

TEST(BoundaryNormals, SamplerStopsOnAFaceItsLimitsNeverEnd)
{
    // A boundary edge of no length (min_edge 0) and no consecutive curved
    // segments (max_deviation at its initial value): the stopping tests
    // never end the subdivision; the depth and the budget do.  (Without
    // abs: with it the patches also stop once flat within abs.)
    ON_Brep *tor = kontest::build_torus(3.0, 1.0);
    kbmtest::state_ptr s = kbmtest::make_state(*tor);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    for (auto &kv : s->edge_segments)
        for (edge_segment *seg : kv.second)
            seg->edge_kind = 2;
    face_tri_mesh &m = s->mesh(0);
    polygon_edge *e = *m.outer_loop.poly_edges.begin();
    int a = m.outer_loop.poly_to_mesh[e->v[0]], b = m.outer_loop.poly_to_mesh[e->v[1]];
    int saved = m.p2d_to_3d[b];
    m.p2d_to_3d[b] = m.p2d_to_3d[a];
    kbmtest::log_capture log;
    s->sample_face_surface(0);
    m.p2d_to_3d[b] = saved;
    EXPECT_NE(log.text.find("surface sampling stops"), std::string::npos) << log.text;
    EXPECT_LE(m.points.size(), MESH_FACE_POINT_BUDGET);
    EXPECT_GT(m.sample_points.size(), 1000u);
    s.reset();
    delete tor;
}

TEST(BoundaryNormals, RemovalThatFindsNothingReportsTheCounts)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = kbmtest::make_state(b);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    polygon_edge *e = *s->mesh(1).outer_loop.poly_edges.begin();
    s->rtree2d_remove_trim_edge(e);
    kbmtest::log_capture log;
    s->rtree2d_remove_trim_edge(e);
    EXPECT_EQ(log.text, "2D count before: 3\n2D count after: 3\n");
}
