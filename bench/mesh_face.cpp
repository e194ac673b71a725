/*
 * mesh_face.cpp: speed of the face mesh: triangulate_loops of a planar
 * face with 10^5 interior points and 100 holes, and add/remove operations
 * on grid meshes of 20 x 20 and 200 x 200 quads (two triangles each).
 */
#include "brep_mesh/face_mesh.h"

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// The mesh is handed addresses of elements in pts and nrm. Growing a deque at its end leaves those
// addresses valid, where a vector would move its elements. m is declared last and so is destroyed
// before the points it was given.
struct planar_face {
    std::deque<kon::ON_3dPoint> pts;
    std::deque<kon::ON_3dVector> nrm;
    kbm::face_tri_mesh m;

    // Returns the 2-D index, which is what the loops and sample_points are given. The 3-D index v
    // is reached through p2d_to_3d, and normal_map is keyed by v, not by the 2-D index.
    int vertex(double x, double y)
    {
        int i2 = m.add_2d_point(kon::ON_2dPoint(x, y));
        pts.emplace_back(x, y, 0.0);
        int v = m.add_point(&pts.back());
        m.p2d_to_3d[i2] = v;
        nrm.emplace_back(0.0, 0.0, 1.0);
        m.normal_map[v] = m.add_normal(&nrm.back());
        return i2;
    }
    void ring(kbm::loop_polygon &lp, const std::vector<kon::ON_2dPoint> &ring)
    {
        for (const kon::ON_2dPoint &p : ring)
            lp.add_polygon_point(p, vertex(p.x, p.y));
        // Edges name positions within the ring, not mesh indices; the modulo closes it, so a ring
        // of 8 ends with edge 7 to 0.
        for (size_t i = 0; i < ring.size(); i++)
            lp.add_edge((int)i, (int)((i + 1) % ring.size()));
    }
};

/* A 100 x 100 square with a 10 x 10 grid of 2 x 2 square holes (each with
 * 8 ring points) and n random interior points off the holes. */
void build_face(planar_face &f, int n)
{
    std::vector<kon::ON_2dPoint> outer;
    // Each side stops short of its end corner, which the next side adds: 4 x 100 distinct points,
    // counter-clockwise, with no corner repeated.
    for (int i = 0; i < 100; i++)
        outer.push_back({ (double)i, 0.0 });
    for (int i = 0; i < 100; i++)
        outer.push_back({ 100.0, (double)i });
    for (int i = 100; i > 0; i--)
        outer.push_back({ (double)i, 100.0 });
    for (int i = 100; i > 0; i--)
        outer.push_back({ 0.0, (double)i });
    f.ring(f.m.outer_loop, outer);
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++) {
            double x = 4.0 + 10.0 * i, y = 4.0 + 10.0 * j;
            kbm::loop_polygon *h = new kbm::loop_polygon;
            f.m.inner_loops[j * 10 + i] = h;
            f.ring(*h, { { x, y },
                         { x + 1, y },
                         { x + 2, y },
                         { x + 2, y + 1 },
                         { x + 2, y + 2 },
                         { x + 1, y + 2 },
                         { x, y + 2 },
                         { x, y + 1 } });
        }
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0.01, 99.99);
    while ((int)f.m.sample_points.size() < n) {
        double x = u(rng), y = u(rng);
        // Position within the 10 x 10 cell, where the hole covers 4 to 6; the test adds a margin
        // of 0.1. The point (55, 25) gives (5, 5) and is drawn again, while (57.3, 25) gives (7.3,
        // 5) and is kept.
        double fx = x - 10.0 * std::floor(x / 10.0), fy = y - 10.0 * std::floor(y / 10.0);
        if (fx > 3.9 && fx < 6.1 && fy > 3.9 && fy < 6.1)
            continue;
        f.m.sample_points.insert(f.vertex(x, y));
    }
}

void BM_TriangulateLoops(benchmark::State &state)
{
    planar_face f;
    build_face(f, (int)state.range(0));
    for (auto _ : state) {
        bool ok = f.m.triangulate_loops();
        benchmark::DoNotOptimize(ok);
    }
    state.counters["triangles"] = (double)f.m.cdt_tris.size();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FaceMeshAddRemove(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::deque<kon::ON_3dPoint> pts;
    kbm::face_tri_mesh m;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            pts.emplace_back(i, j, 0.0);
            m.add_point(&pts.back());
        }
    // Relies on add_point numbering the points from 0 in the order added above, row by row: with n
    // = 20, id(1, 2) is 2 * 21 + 1 = 43.
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            // Both triangles run counter-clockwise and share the diagonal from (i, j) to (i + 1, j
            // + 1).
            kbm::mesh_tri a(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            kbm::mesh_tri b(id(i, j), id(i + 1, j + 1), id(i, j + 1));
            m.add_triangle(a);
            m.add_triangle(b);
        }
    std::mt19937 rng(6);
    // Indices into m.tris of the triangles now in the mesh, 2 * n * n of them; the count stays
    // constant because each pass puts back what it removes.
    std::vector<uint64_t> live;
    for (uint64_t i = 0; i < m.tris.size(); i++)
        live.push_back(i);
    for (auto _ : state) {
        size_t k = rng() % live.size();
        // A copy, since the entry in m.tris is about to be removed and the triangle is still
        // needed to add it again.
        kbm::mesh_tri t = m.tris[live[k]];
        m.remove_triangle(t); // one remove ...
        m.add_triangle(t);    // ... and one add, at a new index
        // add_triangle has left the new index in t; keeping the old one would make a later draw
        // pick an entry already removed.
        live[k] = t.index;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

} // namespace

BENCHMARK(BM_TriangulateLoops)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceMeshAddRemove)->Arg(20)->Arg(200);
