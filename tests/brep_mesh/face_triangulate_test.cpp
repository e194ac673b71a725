/* Tests of the face triangulation from loops and of the repair patches:
 * the triangulation is checked on its own (constraints, area, overlap,
 * Steiner points, empty circles), then its orientation against the normal
 * field, the flip rules of patches and the plane re-fit. */
#include "mesh_fixture.h"

#include "kt_fatal.h"
#include "tri_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using kbm::loop_polygon;
using kbm::mesh_tri;
using kon::ON_2dPoint;
using kon::ON_3dVector;

namespace {

/* A planar face in z = 0 (2-D point i is vertex i at (x, y, 0)), every
 * vertex with the normal nz along z. */
struct planar_face : mesh_fixture {
    double nz = 1.0;
    int vertex(double x, double y)
    {
        int i2 = m.add_2d_point(ON_2dPoint(x, y));
        int v = point(x, y, 0.0);
        m.p2d_to_3d[i2] = v;
        normal(v, 0.0, 0.0, nz);
        return i2;
    }
    /* A ring over new vertices, as a loop polygon whose mesh indices are
     * the 2-D indices. */
    std::vector<int> ring(loop_polygon &lp, const std::vector<ON_2dPoint> &pts)
    {
        std::vector<int> ids;
        for (const ON_2dPoint &p : pts) {
            int i2 = vertex(p.x, p.y);
            lp.add_polygon_point(p, i2);
            ids.push_back(i2);
        }
        for (size_t i = 0; i < pts.size(); i++)
            lp.add_edge((int)i, (int)((i + 1) % pts.size()));
        return ids;
    }
    loop_polygon *hole(int key, const std::vector<ON_2dPoint> &pts, std::vector<int> &ids)
    {
        loop_polygon *lp = new loop_polygon;
        m.inner_loops[key] = lp;
        ids = ring(*lp, pts);
        return lp;
    }
};

std::vector<ON_2dPoint> box(double x0, double y0, double x1, double y1)
{
    return { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
}

} // namespace

TEST(FaceTriangulate, LoopsWithHolesAndSamplesPassTheIndependentChecks)
{
    for (double nz : { 1.0, -1.0 }) {
        planar_face f;
        f.nz = nz;
        f.m.face_index = 3;
        std::vector<int> outer = f.ring(f.m.outer_loop, box(0, 0, 10, 6));
        std::vector<int> h1, h2;
        f.hole(1, box(1, 1, 3, 3), h1);
        f.hole(2, { { 5, 1 }, { 8, 2 }, { 6, 4 } }, h2);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> ux(0.0, 10.0), uy(0.0, 6.0);
        std::vector<int> samples;
        while (samples.size() < 40) {
            double x = ux(rng), y = uy(rng);
            bool in_h1 = x >= 0.9 && x <= 3.1 && y >= 0.9 && y <= 3.1;
            bool in_h2 = x >= 4.9 && x <= 8.1 && y >= 0.9 && y <= 4.1;
            if (in_h1 || in_h2 || x < 0.1 || x > 9.9 || y < 0.1 || y > 5.9)
                continue;
            samples.push_back(f.vertex(x, y));
        }
        f.m.sample_points.insert(samples.begin(), samples.end());
        ASSERT_TRUE(f.m.triangulate_loops());

        std::vector<tc::pt> pts;
        for (const ON_2dPoint &p : f.m.points_2d)
            pts.push_back({ p.x, p.y });
        std::vector<tc::tri> tris;
        for (const mesh_tri &t : f.m.cdt_tris) {
            EXPECT_EQ(t.index, kbm::MESH_TRI_UNSET);
            EXPECT_EQ(t.mesh, nullptr);
            tris.push_back({ t.v[0], t.v[1], t.v[2] });
        }
        std::vector<std::pair<int, int>> cons;
        for (const std::vector<int> *r : { &outer, &h1, &h2 })
            for (size_t i = 0; i < r->size(); i++)
                cons.push_back({ (*r)[i], (*r)[(i + 1) % r->size()] });
        double area = 60.0 - 4.0 - std::fabs(tc::ring_area(pts, h2));
        EXPECT_EQ(tc::check(pts, tris, cons, area, samples), "");

        // Every live triangle leans toward the normal field.
        EXPECT_EQ(f.live().size(), f.m.cdt_tris.size());
        for (uint64_t i : f.live())
            EXPECT_GT(f.m.tri_normal(f.m.tris[i]).z * nz, 0.9) << i;
    }
}

TEST(FaceTriangulate, NoHolesNoSamples)
{
    planar_face f;
    f.ring(f.m.outer_loop, box(0, 0, 2, 1));
    ASSERT_TRUE(f.m.triangulate_loops());
    EXPECT_EQ(f.m.cdt_tris.size(), 2u);
    EXPECT_EQ(f.m.tri_order.count(), 2);
}

TEST(FaceTriangulate, FoldedTriangleKeepsTheFacesOrientationAndStaysASeed)
{
    // The triangle A B C around the sample P, every normal +z: in space P
    // lies past the side A B, so the triangle on A B folds over the other
    // two (its normal -z).  Turned on its own it would pass the normal test
    // and run A-P and P-B the same way as its neighbours; kept, the face
    // is one orientation and the fold is the repair's to mend.  With every
    // normal -z the whole face turns.
    for (double nz : { 1.0, -1.0 }) {
        SCOPED_TRACE(nz);
        planar_face f;
        f.nz = nz;
        f.m.drop_edge_folds = false; /* the fold stays in the face */
        f.ring(f.m.outer_loop, { { 0, 0 }, { 6, 0 }, { 3, 6 } });
        int p2 = f.m.add_2d_point(ON_2dPoint(3, 2));
        int p3 = f.point(3, -2, 0);
        f.normal(p3, 0, 0, nz);
        f.m.p2d_to_3d[p2] = p3;
        f.m.sample_points.insert(p2);
        ASSERT_TRUE(f.m.triangulate_loops());
        ASSERT_EQ(f.live().size(), 3u);
        EXPECT_TRUE(f.m.misoriented_tris().empty());
        std::vector<mesh_tri> seeds = f.m.bad_normal_tris();
        ASSERT_EQ(seeds.size(), 1u);
        EXPECT_TRUE(seeds[0].has_vertex(0) && seeds[0].has_vertex(1) && seeds[0].has_vertex(p3));
        for (uint64_t i : f.live())
            if (f.m.tris[i].has_vertex(2)) /* the two unfolded ones */
                EXPECT_GT(f.m.tri_normal(f.m.tris[i]).z * nz, 0.9) << i;
    }
}

TEST(FaceTriangulate, SamplesFoldingOverALoopEdgeAreLeftOut)
{
    // The triangle A B C with samples at (3, 1) and (3, 2) in parameters,
    // placed in space at the given y and z (x 3).  A sample past the side
    // A B in space folds the triangle on A B over the others: it is left
    // out, and the sample that then reaches A B is tested again.  A sample
    // that folds no triangle on the loops stays.
    struct fold_case {
        double y1, z1, y2;  /* where the samples at (3, 1) and (3, 2) lie */
        size_t left_out[2]; /* per round */
        size_t tris;
    };
    const fold_case cases[] = {
        { 1, 0, 2, { 0, 0 }, 5 },     /* in place: nothing folds */
        { -1, 0, 2, { 1, 0 }, 3 },    /* the first folds on A B */
        { -1, 0, -0.5, { 1, 1 }, 1 }, /* then the second reaches A B and folds */
        { 0.01, 1, 2, { 1, 0 }, 3 },  /* above A B: edge on, left out too */
    };
    for (const fold_case &c : cases)
        for (double nz : { 1.0, -1.0 }) {
            SCOPED_TRACE(testing::Message() << c.y1 << " " << c.z1 << " " << c.y2 << " nz " << nz);
            planar_face f;
            f.nz = nz;
            f.m.face_index = 4;
            f.m.drop_edge_folds = true;
            f.ring(f.m.outer_loop, { { 0, 0 }, { 6, 0 }, { 3, 6 } });
            int v1 = -1, v2 = -1;
            for (int k = 0; k < 2; k++) {
                int p2 = f.m.add_2d_point(ON_2dPoint(3, 1 + k));
                int p3 = f.point(3, k ? c.y2 : c.y1, k ? 0 : c.z1);
                f.normal(p3, 0, 0, nz);
                f.m.p2d_to_3d[p2] = p3;
                f.m.sample_points.insert(p2);
                (k ? v2 : v1) = p3;
            }
            kt::LogCapture log;
            ASSERT_TRUE(f.m.triangulate_loops());
            std::string said;
            for (size_t n : c.left_out)
                if (n)
                    said += "4: " + std::to_string(n) +
                            " samples folding over the face's edges left out\n";
            EXPECT_EQ(log.text, said);
            EXPECT_EQ(f.live().size(), c.tris);
            EXPECT_EQ(f.m.cdt_tris.size(), c.tris);
            EXPECT_TRUE(f.m.bad_normal_tris().empty());
            EXPECT_TRUE(f.m.misoriented_tris().empty());
            size_t out = c.left_out[0] + c.left_out[1];
            EXPECT_EQ(f.m.vertex_tris.count(v1) && !f.m.vertex_tris[v1].empty(), out < 1);
            EXPECT_EQ(f.m.vertex_tris.count(v2) && !f.m.vertex_tris[v2].empty(), out < 2);
            for (uint64_t i : f.live())
                EXPECT_GT(f.m.tri_normal(f.m.tris[i]).z * nz, 0.9) << i;
        }
}

TEST(FaceTriangulate, OpenLoopsAreReportedAndLeaveTheMeshAlone)
{
    planar_face f;
    f.m.face_index = 7;
    // Outer loop of two edges.
    int a = f.vertex(0, 0), b = f.vertex(1, 0), c = f.vertex(0, 1);
    f.add(a, b, c); // a triangle already there stays
    f.m.outer_loop.add_polygon_point({ 0, 0 }, a);
    f.m.outer_loop.add_polygon_point({ 1, 0 }, b);
    f.m.outer_loop.add_edge(0, 1);
    f.m.outer_loop.add_edge(1, 0);
    {
        kt::LogCapture log;
        EXPECT_FALSE(f.m.triangulate_loops());
        EXPECT_EQ(log.text, "7: outer loop reports not closed!\n");
    }
    EXPECT_EQ(f.m.tri_order.count(), 1);

    planar_face g;
    g.ring(g.m.outer_loop, box(0, 0, 4, 4));
    loop_polygon *h = new loop_polygon;
    g.m.inner_loops[0] = h;
    h->add_polygon_point({ 1, 1 }, g.vertex(1, 1));
    h->add_polygon_point({ 2, 1 }, g.vertex(2, 1));
    h->add_polygon_point({ 2, 2 }, g.vertex(2, 2));
    h->add_edge(0, 1);
    h->add_edge(1, 2);
    kt::LogCapture log;
    EXPECT_FALSE(g.m.triangulate_loops());
    EXPECT_EQ(log.text, "inner loop reports not closed!\n");
    EXPECT_TRUE(g.m.tris.empty());
}

TEST(FaceTriangulate, FailedTriangulationEmptiesTheFace)
{
    planar_face f;
    f.ring(f.m.outer_loop, box(0, 0, 4, 4));
    f.add(0, 1, 2);
    std::vector<int> ids;
    f.hole(0, box(3, 1, 6, 2), ids); // crosses the outer ring
    EXPECT_FALSE(f.m.triangulate_loops());
    EXPECT_TRUE(f.m.cdt_tris.empty());
    EXPECT_TRUE(f.m.tris.empty());
    EXPECT_EQ(f.m.tri_order.count(), 0);
    EXPECT_TRUE(f.m.uedge_tris.empty());
}

namespace {

/* A square patch around a centre vertex in z = 0 with the given z sign of
 * each vertex normal (corners 0..3, centre 4); mesh vertex = polygon index. */
struct square_patch : mesh_fixture {
    loop_polygon lp;
    explicit square_patch(const double nz[5])
    {
        const double xy[5][2] = { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 }, { 1, 1 } };
        for (int i = 0; i < 5; i++) {
            int v = point(xy[i][0], xy[i][1], 0.0);
            normal(v, 0.0, 0.0, nz[i]);
            lp.add_polygon_point(ON_2dPoint(xy[i][0], xy[i][1]), v);
        }
        for (int i = 0; i < 4; i++)
            lp.add_edge(i, (i + 1) % 4);
        lp.interior_points.insert(4);
    }
};

} // namespace

TEST(FaceTriangulate, PatchFlipsOnlyWhenMostTrianglesFaceAway)
{
    struct {
        double nz[5];
        const char *log;
        int facing_up; // triangles with +z normal afterwards
    } cases[] = {
        { { 1, 1, 1, 1, 1 }, "NOT flipping tris, OK\n", 4 },
        { { -1, -1, 1, -1, 1 }, "NOT flipping tris, adding 2 flipped tris\n", 4 },
        { { -1, -1, 1, 1, -1 }, "flipping tris\n", 0 },
        { { -1, -1, -1, -1, -1 }, "flipping tris\n", 0 },
    };
    for (auto &c : cases) {
        square_patch p(c.nz);
        kt::LogCapture log;
        ASSERT_TRUE(p.m.triangulate_patch(p.lp, false));
        EXPECT_EQ(log.text, c.log);
        ASSERT_EQ(p.lp.patch_tris.size(), 4u);
        int up = 0;
        for (const mesh_tri &t : p.lp.patch_tris)
            up += p.m.tri_normal(t).z > 0 ? 1 : 0;
        EXPECT_EQ(up, c.facing_up) << c.log;
    }
}

TEST(FaceTriangulate, PatchOfAnOpenPolygonFails)
{
    const double nz[5] = { 1, 1, 1, 1, 1 };
    square_patch p(nz);
    p.lp.remove_edge(0, 1);
    EXPECT_FALSE(p.m.triangulate_patch(p.lp, true));
}

namespace {

/* A patch on the tilted plane z = x / 2 whose 2-D points start as a poor
 * projection (x, y / 3). */
struct tilted_patch : mesh_fixture {
    loop_polygon lp;
    void vertex(double x, double y, bool with_normal)
    {
        int v = point(x, y, x / 2.0);
        if (with_normal)
            normal(v, -0.5 / std::sqrt(1.25), 0.0, 1.0 / std::sqrt(1.25));
        lp.add_polygon_point(ON_2dPoint(x, y / 3.0), v);
    }
    explicit tilted_patch(bool with_normals)
    {
        vertex(0, 0, with_normals);
        vertex(4, 0, with_normals);
        vertex(4, 4, with_normals);
        vertex(0, 4, with_normals);
        for (int i = 0; i < 4; i++)
            lp.add_edge(i, (i + 1) % 4);
    }
};

} // namespace

TEST(FaceTriangulate, FitLoopPlaneReprojectsOntoTheBestPlane)
{
    tilted_patch p(true);
    p.vertex(1, 2, true);
    p.lp.interior_points.insert(4);
    p.m.fit_loop_plane(p.lp);
    // Distances in the new 2-D points equal the 3-D distances.
    for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++) {
            double d2 = p.lp.poly_points[i].DistanceTo(p.lp.poly_points[j]);
            double d3 = p.m.points[i]->DistanceTo(*p.m.points[j]);
            EXPECT_NEAR(d2, d3, 1e-9) << i << "," << j;
        }
    ON_3dVector n = p.lp.fit_plane.Normal();
    EXPECT_NEAR(n.x, -0.5 / std::sqrt(1.25), 1e-9); // oriented by the normals
    EXPECT_NEAR(n.z, 1.0 / std::sqrt(1.25), 1e-9);
}

TEST(FaceTriangulate, FitLoopPlaneKeepsTheProjectionWhenItCannotImprove)
{
    // No vertex has a normal: nothing to orient by.
    tilted_patch bare(false);
    std::vector<ON_2dPoint> before = bare.lp.poly_points;
    bare.m.fit_loop_plane(bare.lp);
    EXPECT_EQ(bare.lp.poly_points, before);

    // An interior vertex that the new projection puts outside the ring.
    tilted_patch out(true);
    int v = out.point(6, 2, 3.0);
    out.normal(v, -0.5 / std::sqrt(1.25), 0.0, 1.0 / std::sqrt(1.25));
    out.lp.add_polygon_point(ON_2dPoint(2, 2.0 / 3.0), v); // inside in the old one
    out.lp.interior_points.insert(4);
    before = out.lp.poly_points;
    out.m.fit_loop_plane(out.lp);
    EXPECT_EQ(out.lp.poly_points, before);
    EXPECT_EQ(out.lp.fit_plane.Normal(), ON_3dVector(0, 0, 1)); // not stored
}

TEST(FaceTriangulate, FoldedPairsAtAPoleGoBoth)
{
    // A face whose top side v = 2 is one point (a cone's apex): the
    // parameter-space triangles on either side of the edge from A up to B
    // both reach the top, so in space they are one triangle facing both
    // ways.  Without normals nothing is turned; the pair must go, every
    // other triangle stays, and no vertex set is left twice.
    mesh_fixture f;
    f.m.face_index = 0;
    int apex = f.point(0, 0, 5);
    std::vector<int> ring;
    const double pts[7][2] = {
        { 0, 0 }, { 4, 0 }, { 4, 2 }, { 3, 2 }, { 2, 2 }, { 1, 2 }, { 0, 2 }
    };
    for (int i = 0; i < 7; i++) {
        int i2 = f.m.add_2d_point(ON_2dPoint(pts[i][0], pts[i][1]));
        double a = pts[i][0] * M_PI / 2;
        f.m.p2d_to_3d[i2] = pts[i][1] == 2 ? apex : f.point(3 * cos(a), 3 * sin(a), 0);
        f.m.outer_loop.add_polygon_point(ON_2dPoint(pts[i][0], pts[i][1]), i2);
        ring.push_back(i2);
    }
    for (int i = 0; i < 7; i++)
        f.m.outer_loop.add_edge(i, (i + 1) % 7);
    int A = f.m.add_2d_point(ON_2dPoint(2, 1)), B = f.m.add_2d_point(ON_2dPoint(2, 1.9));
    f.m.p2d_to_3d[A] = f.point(-1, 1, 2.5);
    f.m.p2d_to_3d[B] = f.point(-0.1, 0.1, 4.8);
    f.m.sample_points = { A, B };
    kt::LogCapture log;
    ASSERT_TRUE(f.m.triangulate_loops());

    // The pair is in the triangulation: A-B with the top on both sides.
    int a3 = f.m.p2d_to_3d[A], b3 = f.m.p2d_to_3d[B], pair = 0, nondegenerate = 0;
    for (const mesh_tri &t : f.m.cdt_tris) {
        std::set<int> vs;
        for (int k = 0; k < 3; k++)
            vs.insert(f.m.p2d_to_3d[t.v[k]]);
        nondegenerate += vs.size() == 3;
        pair += vs == std::set<int>{ a3, b3, apex };
    }
    ASSERT_EQ(pair, 2);
    std::set<std::set<int>> seen;
    for (uint64_t i : f.live()) {
        const mesh_tri &t = f.m.tris[i];
        std::set<int> vs(t.v, t.v + 3);
        EXPECT_TRUE(seen.insert(vs).second) << "a vertex set twice";
        EXPECT_NE(vs, (std::set<int>{ a3, b3, apex }));
    }
    EXPECT_EQ((int)f.live().size(), nondegenerate - 2);
    EXPECT_NE(log.text.find("0: folded triangle pair"), std::string::npos) << log.text;
}

namespace {

/* Four corners a, p, b, q of a quad in parameter space, convex there,
 * put on a surface; which diagonal the face's triangles take. */
struct quad_case {
    const char *what;
    double k;           /* the surface's turn per unit of v (0: a plane) */
    double half;        /* p and q lie this far off a-b in v */
    bool wants_long_uv; /* the triangles join a and b, not p and q */
};

} // namespace

TEST(FaceTriangulate, TrianglesFollowTheSurfaceNotTheParameters)
{
    /* In parameters p-q is the short diagonal, but on the cylinder
     * (x = u, y = sin kv, z = cos kv) v turns fast: p and q lie far apart
     * across the curve while a-b runs along a straight line.  The
     * parameter-space triangulation alone joins p and q, and its triangles
     * stand 0.38 off the surface.  Where p and q lie close together, a-b
     * along the straight line is still flatter, but its triangles would be
     * slivers (a third of the shape of the pair they replace). */
    const quad_case cases[] = {
        { "plane", 0.0, 0.3, false },
        { "cylinder turning fast in v", 3.0, 0.3, true },
        { "cylinder, a thin quad along its straight line", 1.0, 0.05, false },
    };
    for (const quad_case &qc : cases) {
        SCOPED_TRACE(qc.what);
        mesh_fixture f;
        f.m.face_index = 0;
        const double uv[4][2] = {
            { 0, 0 }, { 1, -qc.half }, { 2, 0 }, { 1, qc.half }
        }; /* a, p, b, q */
        int i2[4];
        for (int i = 0; i < 4; i++) {
            double u = uv[i][0], v = uv[i][1];
            i2[i] = f.m.add_2d_point(ON_2dPoint(u, v));
            int v3 = qc.k == 0.0 ? f.point(u, v, 0) : f.point(u, sin(qc.k * v), cos(qc.k * v));
            f.m.p2d_to_3d[i2[i]] = v3;
            if (qc.k == 0.0)
                f.normal(v3, 0, 0, 1);
            else
                f.normal(v3, 0, sin(qc.k * v), cos(qc.k * v));
            f.m.outer_loop.add_polygon_point(ON_2dPoint(u, v), i2[i]);
        }
        for (int i = 0; i < 4; i++)
            f.m.outer_loop.add_edge(i, (i + 1) % 4);
        ASSERT_TRUE(f.m.triangulate_loops());
        ASSERT_EQ(f.live().size(), 2u);
        int a = f.m.p2d_to_3d[i2[0]], b = f.m.p2d_to_3d[i2[2]];
        int joined_ab = 0;
        double off = 0.0;
        for (uint64_t t : f.live()) {
            const mesh_tri &tri = f.m.tris[t];
            joined_ab += tri.has_vertex(a) && tri.has_vertex(b);
            kon::ON_3dPoint c(0, 0, 0);
            for (int k = 0; k < 3; k++)
                c = c + *f.m.points[tri.v[k]] * (1.0 / 3.0);
            /* distance from the plane z = 0 or the unit cylinder about x */
            off = std::max(off, qc.k == 0.0 ? std::fabs(c.z) : 1.0 - std::hypot(c.y, c.z));
            EXPECT_GT(f.m.tri_normal(tri) * f.m.surface_normal(tri), 0.1) << t;
        }
        EXPECT_EQ(joined_ab, qc.wants_long_uv ? 2 : 0);
        if (qc.wants_long_uv)
            EXPECT_LT(off, 0.25);
        /* the raw triangulation is the parameter-space one either way */
        ASSERT_EQ(f.m.cdt_tris.size(), 2u);
        for (const mesh_tri &t : f.m.cdt_tris)
            EXPECT_TRUE(t.has_vertex(i2[1]) && t.has_vertex(i2[3]));
    }
}

namespace {

typedef std::pair<int, int> vertex_pair;

/* A face whose top side v = 2 is one point, the apex (0, 0, 5), cut at
 * u = 0 .. 4, over a rim at v = 0; u runs round three quarters of a cone,
 * so the sides u = 0 and u = 4 stay apart.  No normals: nothing is turned. */
struct apex_face : mesh_fixture {
    int apex = -1;
    std::set<vertex_pair> loop_edges; /* in vertices, smaller first */
    int at(double u, double v)
    {
        double a = u * 3.0 * M_PI / 8.0, r = 1.5 * (2.0 - v);
        return v == 2.0 ? apex : point(r * cos(a), r * sin(a), 2.5 * v);
    }
    explicit apex_face(const std::vector<ON_2dPoint> &samples)
    {
        m.face_index = 0;
        apex = point(0, 0, 5);
        const std::vector<ON_2dPoint> ring = { { 0, 0 }, { 2, 0 }, { 4, 0 }, { 4, 1 }, { 4, 2 },
                                               { 3, 2 }, { 2, 2 }, { 1, 2 }, { 0, 2 }, { 0, 1 } };
        for (const ON_2dPoint &p : ring) {
            int i2 = m.add_2d_point(p);
            m.p2d_to_3d[i2] = at(p.x, p.y);
            m.outer_loop.add_polygon_point(p, i2);
        }
        for (int i = 0; i < (int)ring.size(); i++) {
            int j = (i + 1) % (int)ring.size();
            m.outer_loop.add_edge(i, j);
            int a = m.p2d_to_3d[i], b = m.p2d_to_3d[j];
            if (a != b)
                loop_edges.insert(vertex_pair(std::min(a, b), std::max(a, b)));
        }
        for (const ON_2dPoint &p : samples) {
            int i2 = m.add_2d_point(p);
            m.p2d_to_3d[i2] = at(p.x, p.y);
            m.sample_points.insert(i2);
        }
    }
    /* The most parameter-space triangles that reach the apex over one
     * edge: above 2 when a vertex meets the apex from two places. */
    int most_uses_of_an_apex_edge() const
    {
        std::map<int, int> uses;
        for (const mesh_tri &t : m.cdt_tris) {
            std::set<int> vs;
            for (int k = 0; k < 3; k++)
                vs.insert(m.p2d_to_3d.at(t.v[k]));
            if (vs.size() == 3 && vs.count(apex))
                for (int v : vs)
                    if (v != apex)
                        uses[v]++;
        }
        int most = 0;
        for (auto &kv : uses)
            most = std::max(most, kv.second);
        return most;
    }
    /* What keeps the live triangles from being one sheet: a directed edge
     * used twice, an edge inside the face without its reverse, a loop edge
     * with one; empty when there is none. */
    std::string sheet_fault() const
    {
        std::map<vertex_pair, int> directed;
        for (uint64_t i : live()) {
            const mesh_tri &t = m.tris[i];
            for (int k = 0; k < 3; k++)
                directed[vertex_pair(t.v[k], t.v[(k + 1) % 3])]++;
        }
        if (directed.empty())
            return "no triangles";
        for (auto &kv : directed) {
            int a = kv.first.first, b = kv.first.second;
            bool on_loop = loop_edges.count(vertex_pair(std::min(a, b), std::max(a, b))) != 0;
            if (kv.second != 1)
                return "edge " + std::to_string(a) + "->" + std::to_string(b) + " twice";
            if ((directed.count(vertex_pair(b, a)) != 0) == on_loop)
                return "edge " + std::to_string(a) + "-" + std::to_string(b) +
                       (on_loop ? " on the loop run both ways" : " without its reverse");
        }
        for (const vertex_pair &e : loop_edges)
            if (!directed.count(e) && !directed.count(vertex_pair(e.second, e.first)))
                return "loop edge " + std::to_string(e.first) + "-" + std::to_string(e.second) +
                       " unused";
        return "";
    }
};

} // namespace

TEST(FaceTriangulate, PocketsClosedRoundAnApexGo)
{
    // A column of samples far narrower than the apex's cuts and close
    // under it: both cuts beside the column reach its samples, and in
    // space the triangles between the column and the apex close round the
    // column into a bubble whose rim vertex has its edge to the apex in
    // four triangles.  The bubble goes; what is left is one sheet round
    // the apex.  Spread samples lose nothing.
    struct {
        const char *what;
        std::vector<ON_2dPoint> samples;
        bool pocket;
    } cases[] = {
        { "spread samples", { { 1, 1 }, { 2, 1.2 }, { 3, 1 }, { 1.5, 0.5 }, { 2.5, 0.5 } }, false },
        { "a column of three", { { 2.493, 1.451 }, { 2.492, 1.662 }, { 2.357, 1.869 } }, true },
        { "a column of four",
          { { 2.5, 1.2 }, { 2.493, 1.451 }, { 2.492, 1.662 }, { 2.357, 1.869 } },
          true },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        apex_face f(c.samples);
        kt::LogCapture log;
        ASSERT_TRUE(f.m.triangulate_loops());
        ASSERT_EQ(f.most_uses_of_an_apex_edge() > 2, c.pocket);
        EXPECT_EQ(log.text.find("0: pocket of 4 triangles closed at vertex 0 removed") !=
                      std::string::npos,
                  c.pocket)
            << log.text;
        EXPECT_EQ(f.sheet_fault(), "");
        EXPECT_FALSE(f.m.self_intersecting());
        if (!c.pocket) {
            size_t nondegenerate = 0;
            for (const mesh_tri &t : f.m.cdt_tris) {
                std::set<int> vs;
                for (int k = 0; k < 3; k++)
                    vs.insert(f.m.p2d_to_3d.at(t.v[k]));
                nondegenerate += vs.size() == 3;
            }
            EXPECT_EQ(f.live().size(), nondegenerate);
        }
    }
}

TEST(FaceTriangulate, CrowdedColumnsUnderAnApexLeaveOneSheet)
{
    // Four columns of 2 to 10 jittered samples packed under the apex, as
    // the sampler leaves them where the parameters stretch the apex to a
    // side: the live triangles are one sheet every time, pockets or not.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    int pockets = 0;
    for (int trial = 0; trial < 1000; trial++) {
        int rows = 2 + trial % 9;
        std::vector<ON_2dPoint> samples;
        for (int col = 0; col < 4; col++)
            for (int row = 0; row < rows; row++)
                samples.push_back(ON_2dPoint(col + 0.5 + jitter(rng),
                                             2.0 - (row + 0.5 + jitter(rng)) * 0.9 / rows));
        apex_face f(samples);
        kt::LogCapture log;
        ASSERT_TRUE(f.m.triangulate_loops());
        pockets += f.most_uses_of_an_apex_edge() > 2;
        ASSERT_EQ(f.sheet_fault(), "") << "trial " << trial << "\n" << log.text;
    }
    EXPECT_GT(pockets, 0); // the draws do make pockets
}
