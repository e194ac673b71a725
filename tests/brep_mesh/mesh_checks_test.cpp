/* Tests of the mesh checks: pruning of open rims, self-intersection away
 * from open rims (and its plot, only into a named directory), triangles
 * facing away, and edge pairs owned by one triangle. */
#include "mesh_fixture.h"
#include "debug_files.h"

#include "kt_fatal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kbm::mesh_edge;
using kbm::mesh_tri;
using kbm::mesh_uedge;

namespace {

/* An n x n grid of unit quads, two triangles each, counter-clockwise in
 * z = 0; the outer rim edges are B-rep edges. */
void quad_grid(mesh_fixture &f, int n)
{
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            f.point(i, j, 0.0);
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            f.add(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            f.add(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    for (int k = 0; k < n; k++) {
        f.m.brep_edges.insert(mesh_uedge(id(k, 0), id(k + 1, 0)));
        f.m.brep_edges.insert(mesh_uedge(id(k, n), id(k + 1, n)));
        f.m.brep_edges.insert(mesh_uedge(id(0, k), id(0, k + 1)));
        f.m.brep_edges.insert(mesh_uedge(id(n, k), id(n, k + 1)));
    }
}

/* Three triangles on edge 0-1 (vertices 2, 3, 4 off it), every other edge
 * a B-rep edge so that none is open; with open_one, triangle (0,1,4)'s
 * edges stay open. */
void fin_of_three(mesh_fixture &f, bool open_one)
{
    f.point(0, 0, 0);
    f.point(1, 0, 0);
    f.point(0.5, 1, 0);
    f.point(0.5, -1, 0);
    f.point(0.5, 0, 1);
    f.add(0, 1, 2);
    f.add(1, 0, 3);
    f.add(0, 1, 4);
    for (int v : { 2, 3, 4 }) {
        if (open_one && v == 4)
            continue;
        f.m.brep_edges.insert(mesh_uedge(0, v));
        f.m.brep_edges.insert(mesh_uedge(1, v));
    }
}

} // namespace

TEST(MeshChecks, ClosedMeshesAndIsolatedTrianglesPruneNothing)
{
    mesh_fixture fan; // a closed tetrahedron: a fan around 3 plus its base
    fan.point(0, 0, 0);
    fan.point(1, 0, 0);
    fan.point(0, 1, 0);
    fan.point(0, 0, 1);
    fan.add(0, 2, 1);
    fan.add(0, 1, 3);
    fan.add(1, 2, 3);
    fan.add(2, 0, 3);
    fan.m.refresh_boundary_sets();
    EXPECT_TRUE(fan.m.bad_boundary_edges.empty());
    fan.m.prune_open_rim_tris();
    EXPECT_EQ(fan.live().size(), 4u);
    EXPECT_TRUE(fan.m.bad_boundary_tris().empty());

    mesh_fixture lone;
    lone.point(0, 0, 0);
    lone.point(1, 0, 0);
    lone.point(0, 1, 0);
    lone.add(0, 1, 2);
    lone.m.prune_open_rim_tris();
    EXPECT_EQ(lone.live().size(), 1u);
    EXPECT_EQ(lone.m.bad_boundary_tris().size(), 1u);
}

TEST(MeshChecks, TheNeighboursOfAHoleArePruned)
{
    mesh_fixture f;
    quad_grid(f, 3); // 16 points, 18 triangles
    // Open a hole: remove the lower triangle of the centre quad, (5,6,10).
    f.m.remove_triangle(f.m.tris[8]);
    ASSERT_EQ(f.m.tris[8].v[0], 5);
    f.m.refresh_boundary_sets();
    EXPECT_EQ(f.m.bad_boundary_edges.size(), 3u);
    std::vector<mesh_tri> rim = f.m.bad_boundary_tris();
    EXPECT_EQ(rim.size(), 3u); // one neighbour across each hole edge
    f.m.prune_open_rim_tris();
    EXPECT_EQ(f.live().size(), 18u - 1 - 3);
    for (const mesh_tri &t : rim)
        EXPECT_FALSE(f.live().count(t.index));
    // The hole grew: the pruned triangles' far edges are open now.
    f.m.refresh_boundary_sets();
    EXPECT_GT(f.m.bad_boundary_edges.size(), 3u);
}

TEST(MeshChecks, SelfIntersectionIgnoresEdgesTouchingOpenRims)
{
    for (bool open_one : { false, true }) {
        mesh_fixture f;
        fin_of_three(f, open_one);
        testing::internal::CaptureStdout();
        bool hit;
        std::string logged;
        {
            kt::LogCapture log;
            hit = f.m.self_intersecting();
            logged = log.text;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(hit, !open_one);
        EXPECT_EQ(logged, open_one ? "" : "Self intersection in mesh found\n");
    }
    // No debug directory: no file in the current one.
    EXPECT_NE(access("self_intersecting_edge.plot3", F_OK), 0);
}

TEST(MeshChecks, SelfIntersectionPlotGoesOnlyIntoANewFileOfTheDebugDirectory)
{
    std::string dir = kbmtest::temp_dir("meshchk");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/self_intersecting_edge.plot3";
    mesh_fixture f;
    fin_of_three(f, false);
    f.m.debug_dir = dir;
    kt::LogCapture quiet;
    EXPECT_TRUE(f.m.self_intersecting());
    std::string bytes = kbmtest::slurp(path);
    // Colour (4 bytes), move and continue (25 bytes each).
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'C');
    EXPECT_EQ(bytes[4], 'O');
    EXPECT_EQ(bytes[29], 'Q');
    // A second finding never overwrites the file, and still reports.
    {
        std::ofstream mark(path, std::ios::binary | std::ios::trunc);
        mark << "keep";
    }
    EXPECT_TRUE(f.m.self_intersecting());
    EXPECT_EQ(kbmtest::slurp(path), "keep");
    // A directory that cannot take the file changes no result either.
    f.m.debug_dir = dir + "/missing";
    EXPECT_TRUE(f.m.self_intersecting());
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(MeshChecks, BadNormalTrisFaceAwayAndSkipDegenerateOnes)
{
    mesh_fixture f;
    for (int i = 0; i < 6; i++)
        f.point(i % 3, i / 3, 0.0);
    f.point(3, 0, 0); // 6, collinear with 0..2
    for (int v = 0; v < 7; v++)
        f.normal(v, 0, 0, 1);
    f.add(0, 1, 4); // +z
    f.add(1, 5, 4); // +z... reversed below
    f.add(0, 3, 4); // -z
    f.add(0, 1, 6); // degenerate
    std::vector<mesh_tri> bad = f.m.bad_normal_tris();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].index, 2u);
    f.m.m_bRev = true; // both normals turn: same verdicts
    bad = f.m.bad_normal_tris();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].index, 2u);
}

TEST(MeshChecks, PairedEdgeSeedsFindATriangleOwningBothDirections)
{
    mesh_fixture f;
    quad_grid(f, 2);
    kt::LogCapture log;
    f.m.paired_edge_seeds();
    EXPECT_TRUE(f.m.repair_seeds.empty());
    EXPECT_EQ(log.text, "");
    // Corrupt the ownership: triangle 0 = (0,1,4) also claims (4,1); the
    // walk meets the pair from both of its edges.
    mesh_tri t0 = f.m.tris[0];
    ASSERT_EQ(t0.v[0], 0);
    f.m.edge_tri[mesh_edge(4, 1)] = 0;
    testing::internal::CaptureStdout();
    f.m.paired_edge_seeds();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.text, "directional edge pair referencing same triangle!\n"
                        "directional edge pair referencing same triangle!\n");
    std::set<uint64_t> want;
    for (int k = 0; k < 3; k++)
        for (const mesh_tri &n : f.m.vertex_neighbor_tris(t0.v[k]))
            want.insert(n.index);
    std::set<uint64_t> got;
    for (const mesh_tri &s : f.m.repair_seeds)
        got.insert(s.index);
    EXPECT_EQ(got, want);
}
