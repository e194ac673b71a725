/*
 * cgal_side.cpp: the peer's corefinement booleans for bench_nmg_bool_peer.
 * Builds a surface mesh per input from plain polygons, then times the
 * left-deep boolean alone (building the meshes is not timed).
 */
#include <algorithm>
#include <chrono>
#include <utility>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>

#include "peer.h"

namespace {

// Turns each input's polygon list into an indexed triangle mesh, then folds the meshes into one
// accumulator, each step's output being the next step's first operand. Corners are matched through
// a sorted table of coordinates that lives only while one mesh is built. The first failed step
// ends the fold.
typedef CGAL::Exact_predicates_inexact_constructions_kernel peer_kernel;
typedef CGAL::Surface_mesh<peer_kernel::Point_3> peer_mesh;
typedef std::array<double, 3> peer_p3;
typedef std::pair<peer_p3, peer_mesh::Vertex_index> peer_key;

/* The polygons as a surface mesh; equal coordinates are one vertex (the
 * tessellation shares its corners exactly). */
peer_mesh peer_to_mesh(const bench_polys &ps)
{
    peer_mesh sm;
    std::vector<peer_key> keys;
    for (const auto &p : ps)
        for (const peer_p3 &q : p)
            keys.push_back({ q, peer_mesh::Vertex_index() });
    auto less = [](const peer_key &a, const peer_key &b) { return a.first < b.first; };
    auto same = [](const peer_key &a, const peer_key &b) { return a.first == b.first; };
    // Sorting puts equal corners side by side, which std::unique needs, and lets the lookup below
    // use binary search.
    std::sort(keys.begin(), keys.end(), less);
    keys.erase(std::unique(keys.begin(), keys.end(), same), keys.end());
    for (peer_key &k : keys)
        k.second = sm.add_vertex(peer_kernel::Point_3(k.first[0], k.first[1], k.first[2]));
    auto vertex = [&](const peer_p3 &q) {
        // Every corner of ps went into keys, so the search lands on its exact entry; less ignores
        // the placeholder index.
        return std::lower_bound(keys.begin(), keys.end(), peer_key{ q, peer_mesh::Vertex_index() },
                                less)
            ->second;
    };
    // Corners 0 to 4 give (0,1,2), (0,2,3) and (0,3,4); fewer than three give no triangle.
    for (const auto &p : ps)
        for (size_t k = 1; k + 1 < p.size(); k++)
            sm.add_face(vertex(p[0]), vertex(p[k]), vertex(p[k + 1]));
    return sm;
}

} // namespace

double bench_peer_bool(const std::vector<bench_polys> &polys, int is_union, int *closed)
{
    namespace PMP = CGAL::Polygon_mesh_processing;
    std::vector<peer_mesh> ms;
    for (const bench_polys &p : polys)
        ms.push_back(peer_to_mesh(p));
    // With a single input the loop never runs, and closed describes that mesh itself.
    peer_mesh acc = std::move(ms[0]);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (size_t i = 1; i < ms.size() && ok; i++) {
        peer_mesh out;
        ok = is_union ? PMP::corefine_and_compute_union(acc, ms[i], out)
                      : PMP::corefine_and_compute_difference(acc, ms[i], out);
        acc = std::move(out);
    }
    // The clock is read before is_closed, so the check is not timed.
    double ms_taken =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    *closed = ok && CGAL::is_closed(acc);
    return ms_taken;
}
