/* Hand-built planar face meshes for the repair and loop-growth tests: an
 * n x n grid of unit quads in z = 0 with upward normals, its rim on B-rep
 * edges, and an edge-use check that reads only the live triangles. */
#ifndef BREP_MESH_REPAIR_FIXTURE_H
#define BREP_MESH_REPAIR_FIXTURE_H

#include "mesh_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

/* A mesh fixture with B-rep rims and lookups by vertex set. */
struct repair_mesh : mesh_fixture {
    void rim(int a, int b)
    {
        m.brep_edges.insert(kbm::mesh_uedge(a, b));
        m.brep_edge_points.insert(a);
        m.brep_edge_points.insert(b);
    }
    /* The live triangle with these vertices (any order), or null. */
    const kbm::mesh_tri *find(int a, int b, int c) const
    {
        for (uint64_t i : live()) {
            const kbm::mesh_tri &t = m.tris[i];
            if (t.has_vertex(a) && t.has_vertex(b) && t.has_vertex(c))
                return &m.tris[i];
        }
        return nullptr;
    }
    void remove(int a, int b, int c)
    {
        const kbm::mesh_tri *t = find(a, b, c);
        if (t)
            m.remove_triangle(*t);
    }
};

struct planar_grid : repair_mesh {
    int n = 0;

    int id(int i, int j) const
    {
        return j * (n + 1) + i;
    }
    /* Quads split along their rising diagonal, counter-clockwise seen from
     * +z, so every triangle faces the normals; with bend, lifted onto the
     * trough z = bend (x - n/2)^2 with its normals. */
    void build(int cells, int face = 3, double bend = 0.0)
    {
        n = cells;
        m.face_index = face;
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
                double u = i - 0.5 * n;
                int v = point(i, j, bend * u * u);
                kon::ON_3dVector nv = kon::ON_3dVector(-2.0 * bend * u, 0.0, 1.0).UnitVector();
                normal(v, nv.x, nv.y, nv.z);
            }
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                add(id(i, j), id(i + 1, j), id(i + 1, j + 1));
                add(id(i, j), id(i + 1, j + 1), id(i, j + 1));
            }
        for (int k = 0; k < n; k++) {
            rim(id(k, 0), id(k + 1, 0));
            rim(id(k, n), id(k + 1, n));
            rim(id(0, k), id(0, k + 1));
            rim(id(n, k), id(n, k + 1));
        }
    }
};

/* What is wrong with the live triangles of f as a cover of a planar
 * region of the given area, empty when nothing: every B-rep edge used
 * once, every other edge twice in opposite directions, no repeated vertex
 * or vertex set, every triangle counter-clockwise from +z, areas summing
 * to the region's; and every directed edge the mesh records names a live
 * triangle running along it. */
inline std::string cover_faults(const mesh_fixture &f, double expect_area)
{
    std::ostringstream out;
    std::map<std::pair<int, int>, int> directed;
    std::map<std::vector<int>, int> sets;
    double area = 0.0;
    for (uint64_t i : f.live()) {
        const kbm::mesh_tri &t = f.m.tris[i];
        if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2])
            out << "degenerate " << i << "\n";
        std::vector<int> s(t.v, t.v + 3);
        std::sort(s.begin(), s.end());
        if (sets[s]++)
            out << "repeated set at " << i << "\n";
        const kon::ON_3dPoint &a = f.pts[t.v[0]], &b = f.pts[t.v[1]], &c = f.pts[t.v[2]];
        double signed_area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
        if (!(signed_area > 0.0))
            out << "triangle " << i << " not counter-clockwise\n";
        area += std::fabs(signed_area);
        for (int k = 0; k < 3; k++)
            directed[std::make_pair(t.v[k], t.v[(k + 1) % 3])]++;
    }
    for (const auto &kv : directed) {
        int a = kv.first.first, b = kv.first.second;
        auto rev = directed.find(std::make_pair(b, a));
        int back = rev == directed.end() ? 0 : rev->second;
        bool brep = f.m.brep_edges.count(kbm::mesh_uedge(a, b)) != 0;
        if (brep && (kv.second != 1 || back != 0))
            out << "B-rep edge " << a << "-" << b << " used " << kv.second << "+" << back << "\n";
        if (!brep && (kv.second != 1 || back != 1))
            out << "edge " << a << "-" << b << " used " << kv.second << "+" << back << "\n";
    }
    if (std::fabs(area - expect_area) > 1e-9)
        out << "area " << area << " of " << expect_area << "\n";
    std::set<uint64_t> alive = f.live();
    for (const auto &kv : f.m.edge_tri) {
        const kbm::mesh_tri &t = f.m.tris[kv.second];
        bool runs = false;
        for (int k = 0; k < 3; k++)
            runs |= t.v[k] == kv.first.v[0] && t.v[(k + 1) % 3] == kv.first.v[1];
        if (!alive.count(kv.second) || !runs)
            out << "edge record " << kv.first.v[0] << "-" << kv.first.v[1] << " stale\n";
    }
    return out.str();
}

inline std::string grid_cover_faults(const planar_grid &f)
{
    return cover_faults(f, f.n * f.n);
}

#endif /* BREP_MESH_REPAIR_FIXTURE_H */
