/* Tests of the per-face triangle mesh: duplicate and degenerate triangles,
 * stable indices, edge ownership, the boundary sets, the normals, and the
 * maps against a brute force under random edits. */
#include "mesh_fixture.h"

#include "kt_fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using kbm::mesh_edge;
using kbm::mesh_tri;
using kbm::mesh_uedge;

namespace {

/* Vertices 0..n-1 on a grid in z = 0. */
void grid(mesh_fixture &f, int n)
{
    for (int i = 0; i < n; i++)
        f.point(i % 4, i / 4, 0.0);
}

} // namespace

TEST(FaceMesh, DuplicateIsLoggedNotPrintedAndNotAdded)
{
    mesh_fixture f;
    grid(f, 8);
    testing::internal::CaptureStdout();
    std::string logged;
    {
        kt::LogCapture log;
        EXPECT_TRUE(f.add(1, 2, 3));
        EXPECT_TRUE(f.add(3, 2, 1));
        logged = log.text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(logged, "Dup: orig: 1,2,3\nDup:  new: 3,2,1\nskip dup\n");
    EXPECT_EQ(f.m.tris.size(), 1u);
    EXPECT_EQ(f.live(), std::set<uint64_t>{ 0 });
    EXPECT_EQ(f.m.tris[0].v[0], 1); // the stored triangle is unchanged
}

TEST(FaceMesh, DegenerateOrForeignTrianglesChangeNothing)
{
    mesh_fixture f;
    grid(f, 8);
    for (auto v :
         { std::array<int, 3>{ 5, 5, 7 }, { 1, 2, 2 }, { 3, 1, 3 }, { 1, 2, 99 }, { -1, 2, 3 } }) {
        mesh_tri t(v[0], v[1], v[2]);
        EXPECT_TRUE(f.m.add_triangle(t));
    }
    EXPECT_TRUE(f.m.tris.empty());
    EXPECT_TRUE(f.m.uedge_tris.empty());
    EXPECT_TRUE(f.m.vertex_tris.empty());
    EXPECT_EQ(f.m.tri_order.count(), 0);
    EXPECT_FALSE(f.m.boundary_dirty);
}

TEST(FaceMesh, RemovalKeepsIndicesStable)
{
    mesh_fixture f;
    grid(f, 8);
    f.add(0, 1, 4);
    f.add(1, 5, 4);
    mesh_tri first = f.m.tris[0];
    f.m.remove_triangle(first);
    EXPECT_EQ(f.m.tris.size(), 2u);
    EXPECT_EQ(f.live(), std::set<uint64_t>{ 1 });
    // The same triangle again gets a new index, never the old one.
    f.add(0, 1, 4);
    EXPECT_EQ(f.m.tris.size(), 3u);
    EXPECT_EQ(f.m.tris[2].index, 2u);
    EXPECT_EQ(f.live(), (std::set<uint64_t>{ 1, 2 }));
    // Emptied map entries stay as empty sets.
    f.m.remove_triangle(f.m.tris[1]);
    EXPECT_TRUE(f.m.vertex_tris.count(5));
    EXPECT_TRUE(f.m.vertex_tris[5].empty());
}

TEST(FaceMesh, LaterSameDirectionEdgeOwnsEdgeTri)
{
    mesh_fixture f;
    grid(f, 8);
    f.add(0, 1, 4);
    f.add(0, 1, 5); // same directed edge 0->1
    EXPECT_EQ(f.m.edge_tri[mesh_edge(0, 1)], 1u);
    EXPECT_EQ(f.m.uedge_tris[mesh_uedge(0, 1)], (std::set<uint64_t>{ 0, 1 }));
    f.m.remove_triangle(f.m.tris[0]);
    EXPECT_FALSE(f.m.edge_tri.count(mesh_edge(0, 1))); // erased whatever it held
    EXPECT_EQ(f.m.uedge_tris[mesh_uedge(0, 1)], std::set<uint64_t>{ 1 });
}

TEST(FaceMesh, BoundarySetsSplitBrepEdgesFromOpenOnes)
{
    mesh_fixture f;
    grid(f, 8);
    f.m.brep_edges.insert(mesh_uedge(0, 1));
    f.add(0, 1, 4);
    f.m.refresh_boundary_sets();
    EXPECT_EQ(f.m.boundary_brep_edges, std::set<mesh_uedge>{ mesh_uedge(0, 1) });
    EXPECT_EQ(f.m.bad_boundary_edges, (std::set<mesh_uedge>{ mesh_uedge(1, 4), mesh_uedge(0, 4) }));
    f.add(1, 5, 4); // closes 1-4
    f.m.refresh_boundary_sets();
    EXPECT_EQ(f.m.bad_boundary_edges,
              (std::set<mesh_uedge>{ mesh_uedge(0, 4), mesh_uedge(1, 5), mesh_uedge(4, 5) }));
    // Nothing recomputed while clean.
    f.m.bad_boundary_edges.clear();
    f.m.refresh_boundary_sets();
    EXPECT_TRUE(f.m.bad_boundary_edges.empty());
}

TEST(FaceMesh, NeighbourQueries)
{
    mesh_fixture f;
    grid(f, 12);
    f.add(0, 1, 4);
    f.add(1, 5, 4);
    f.add(4, 5, 8);
    f.add(1, 2, 5);
    std::vector<mesh_tri> n = f.m.edge_neighbor_tris(f.m.tris[1]); // (1,5,4)
    std::set<uint64_t> idx;
    for (const mesh_tri &t : n)
        idx.insert(t.index);
    EXPECT_EQ(n.size(), 3u);
    EXPECT_EQ(idx, (std::set<uint64_t>{ 0, 2, 3 }));
    std::vector<mesh_tri> at5 = f.m.vertex_neighbor_tris(5);
    ASSERT_EQ(at5.size(), 3u);
    EXPECT_EQ(at5[0].index, 1u);
    EXPECT_EQ(at5[1].index, 2u);
    EXPECT_EQ(at5[2].index, 3u);
    size_t entries = f.m.vertex_tris.size();
    EXPECT_TRUE(f.m.vertex_neighbor_tris(11).empty());
    EXPECT_EQ(f.m.vertex_tris.size(), entries); // no entry created
    f.m.singularities = { 0, 8 };
    std::vector<mesh_tri> sing = f.m.tris_at_singularities();
    ASSERT_EQ(sing.size(), 2u);
    EXPECT_TRUE(sing[0] < sing[1]);
    EXPECT_TRUE(f.m.on_brep_edge(3) == false);
}

TEST(FaceMesh, NormalsFollowTheReversedFlagAndSkipMissingOrSingularVertices)
{
    mesh_fixture f;
    int a = f.point(0, 0, 0), b = f.point(1, 0, 0), c = f.point(0, 1, 0);
    mesh_tri t(a, b, c);
    EXPECT_EQ(f.m.tri_normal(t), kon::ON_3dVector(0, 0, 1));
    EXPECT_TRUE(f.m.surface_normal(t).IsZero()); // no normals at all
    f.normal(a, 0, 0, 1);
    f.normal(b, 1, 0, 0);
    // c has no normal: the mean of a's and b's.
    kon::ON_3dVector s = f.m.surface_normal(t);
    EXPECT_NEAR(s.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(s.z, std::sqrt(0.5), 1e-15);
    f.m.singularities = { a, b, c };
    kon::ON_3dVector z = f.m.surface_normal(t);
    EXPECT_TRUE(z.IsZero()); // zero, not NaN
    f.m.singularities = { b };
    f.m.m_bRev = true;
    EXPECT_EQ(f.m.surface_normal(t), kon::ON_3dVector(0, 0, -1));
    EXPECT_EQ(f.m.tri_normal(t), kon::ON_3dVector(0, 0, -1));
    f.point(2, 0, 0);
    EXPECT_TRUE(f.m.tri_normal(mesh_tri(a, b, 3)).IsZero()); // collinear
}

TEST(FaceMesh, UnsetNormalOfAPoleTakesNoPartInTheSurfaceNormal)
{
    // A pole's trim points carry the unset marker until (and unless) the
    // pole joins `singularities`: its huge components must not outweigh
    // the real normals, which would turn the orientation of its triangles.
    mesh_fixture f;
    int a = f.point(0, 0, 0), b = f.point(1, 0, 0), c = f.point(0, 1, 0);
    mesh_tri t(a, b, c);
    f.normal(a, 0, 0, 1);
    f.normal(b, 0, 0, 1);
    f.normal(c, 0, 0, 0);
    *f.m.normals[f.m.normal_map[c]] = kon::ON_3dVector::UnsetVector;
    EXPECT_EQ(f.m.surface_normal(t), kon::ON_3dVector(0, 0, 1));
    f.m.normal_map.erase(a);
    f.m.normal_map.erase(b);
    EXPECT_TRUE(f.m.surface_normal(t).IsZero());
}

TEST(FaceMesh, StandoffOfATriangleOnASphereIsItsMiddlesDistance)
{
    // An equilateral triangle of side L with its corners and normals on a
    // sphere of radius r: its middle lies r - sqrt(r^2 - L^2 / 3) inside,
    // near L^2 / (6 r); each edge's sagitta alone is near L^2 / (8 r).
    const double r = 2.0;
    for (double L : { 0.4, 0.1, 0.02 }) {
        SCOPED_TRACE(L);
        mesh_fixture f;
        const double R = L / std::sqrt(3.0), z = std::sqrt(r * r - R * R);
        int v[3];
        for (int k = 0; k < 3; k++) {
            double a = 2.0 * M_PI * k / 3.0;
            v[k] = f.point(R * std::cos(a), R * std::sin(a), z);
            f.normal(v[k], R * std::cos(a) / r, R * std::sin(a) / r, z / r);
        }
        mesh_tri t(v[0], v[1], v[2]);
        double middle = r - z;
        EXPECT_NEAR(f.m.tri_standoff(t), middle, 0.02 * middle);
        // Without one corner's normal (or with the corner singular) only
        // the opposite edge's sagitta is known; without two, nothing is.
        double edge = r - std::sqrt(r * r - L * L / 4.0);
        f.m.singularities = { v[2] };
        EXPECT_NEAR(f.m.tri_standoff(t), edge, 0.02 * edge);
        f.m.singularities.clear();
        *f.m.normals[f.m.normal_map[v[2]]] = kon::ON_3dVector::UnsetVector;
        EXPECT_NEAR(f.m.tri_standoff(t), edge, 0.02 * edge);
        f.m.normal_map.erase(v[1]);
        EXPECT_EQ(f.m.tri_standoff(t), -1.0);
    }
    mesh_fixture flat;
    int a = flat.point(0, 0, 0), b = flat.point(1, 0, 0), c = flat.point(0, 1, 0);
    for (int k : { a, b, c })
        flat.normal(k, 0, 0, 1);
    EXPECT_EQ(flat.m.tri_standoff(mesh_tri(a, b, c)), 0.0);
    EXPECT_EQ(flat.m.tri_standoff(mesh_tri(a, b, 7)), -1.0); // not a vertex
}

TEST(FaceMesh, RandomEditsKeepEveryMapInStepWithABruteForce)
{
    mesh_fixture f;
    grid(f, 16);
    f.m.brep_edges = { mesh_uedge(0, 1), mesh_uedge(1, 2), mesh_uedge(4, 8) };
    std::mt19937 rng(5);
    std::map<uint64_t, mesh_tri> live;
    for (int step = 0; step < 3000; step++) {
        if (live.empty() || rng() % 3 != 0) {
            mesh_tri t(rng() % 16, rng() % 16, rng() % 16);
            // Taken unless degenerate or a live triangle has its vertices.
            bool want = t.v[0] != t.v[1] && t.v[1] != t.v[2] && t.v[0] != t.v[2];
            for (auto &kv : live)
                want = want && !(kv.second.has_vertex(t.v[0]) && kv.second.has_vertex(t.v[1]) &&
                                 kv.second.has_vertex(t.v[2]));
            size_t before = f.m.tris.size();
            f.m.add_triangle(t);
            ASSERT_EQ(f.m.tris.size() > before, want) << step;
            if (f.m.tris.size() > before)
                live[t.index] = t;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            f.m.remove_triangle(it->second);
            live.erase(it);
        }
        if (step % 50 != 0)
            continue;
        decltype(f.m.uedge_tris) ue;
        decltype(f.m.vertex_edges) ve;
        decltype(f.m.vertex_tris) vt;
        std::map<mesh_edge, int> dir_uses;
        for (auto &kv : live) {
            const mesh_tri &t = kv.second;
            for (int k = 0; k < 3; k++) {
                mesh_edge e(t.v[k], t.v[(k + 1) % 3]);
                ue[mesh_uedge(e.v[0], e.v[1])].insert(kv.first);
                ve[e.v[0]].insert(e);
                vt[e.v[0]].insert(kv.first);
                dir_uses[e]++;
            }
        }
        auto nonempty = [](auto m) {
            for (auto it = m.begin(); it != m.end();)
                it = it->second.empty() ? m.erase(it) : std::next(it);
            return m;
        };
        ASSERT_EQ(nonempty(f.m.uedge_tris), ue) << step;
        ASSERT_EQ(nonempty(f.m.vertex_tris), vt) << step;
        std::set<uint64_t> want_live;
        for (auto &kv : live)
            want_live.insert(kv.first);
        ASSERT_EQ(f.live(), want_live) << step;
        // The walk (the export's order) is the order of adding, which is
        // the order of the indices, whatever was removed in between.
        ASSERT_EQ(f.walk(), std::vector<uint64_t>(want_live.begin(), want_live.end())) << step;
        ASSERT_EQ(f.m.tri_order.count(), (int)want_live.size()) << step;
        // A directed edge stays under its start while any live triangle
        // runs along it, even after another one with it was removed.
        ASSERT_EQ(nonempty(f.m.vertex_edges), ve) << step;
        for (auto &kv : f.m.edge_tri) {
            ASSERT_TRUE(live.count(kv.second)) << step;
            const mesh_tri &t = live[kv.second];
            bool owns = false;
            for (int k = 0; k < 3; k++)
                owns |= mesh_edge(t.v[k], t.v[(k + 1) % 3]) == kv.first;
            ASSERT_TRUE(owns) << step;
        }
        // (edge_tri may lack an edge whose same-direction twin was removed:
        // removal erases the entry whatever it held.)
        f.m.refresh_boundary_sets();
        std::set<mesh_uedge> bb, good;
        for (auto &kv : ue)
            if (kv.second.size() == 1)
                (f.m.brep_edges.count(kv.first) ? good : bb).insert(kv.first);
        ASSERT_EQ(f.m.bad_boundary_edges, bb) << step;
        ASSERT_EQ(f.m.boundary_brep_edges, good) << step;
    }
}
