/*
 * mesh_types.h: the mesher's small value records: a triangle (`mesh_tri`),
 * an unordered edge (`mesh_uedge`, hashed by `mesh_uedge_hash`) and a
 * directed edge (`mesh_edge`, hashed by `mesh_edge_hash`).
 *
 * Invariant: a triangle orders by its vertex set alone (orientation, index
 * and owner do not take part); an unordered edge stores its smaller index
 * first; a directed edge keeps the order it was given.  `tri_edge_adjacency`
 * maps each edge of an index triangulation to its one or two triangles.
 */
#ifndef BREP_MESH_MESH_TYPES_H
#define BREP_MESH_MESH_TYPES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kbm {

class face_tri_mesh;

/* Index of a triangle not (yet) added to a mesh. */
const uint64_t MESH_TRI_UNSET = 2147483647;

struct mesh_tri {
    int v[3];
    uint64_t index;
    face_tri_mesh *mesh;

    mesh_tri() : v{ 0, 0, 0 }, index(MESH_TRI_UNSET), mesh(nullptr)
    {}
    mesh_tri(int a, int b, int c) : v{ a, b, c }, index(MESH_TRI_UNSET), mesh(nullptr)
    {}
    /* The vertices ascending. */
    void sorted(int out[3]) const
    {
        int a = v[0], b = v[1], c = v[2], t;
        if (a > b) {
            t = a;
            a = b;
            b = t;
        }
        if (b > c) {
            t = b;
            b = c;
            c = t;
        }
        if (a > b) {
            t = a;
            a = b;
            b = t;
        }
        out[0] = a;
        out[1] = b;
        out[2] = c;
    }
    bool has_vertex(int x) const
    {
        return v[0] == x || v[1] == x || v[2] == x;
    }
    bool operator<(const mesh_tri &o) const
    {
        int a[3], b[3];
        sorted(a);
        o.sorted(b);
        for (int i = 0; i < 3; i++)
            if (a[i] != b[i])
                return a[i] < b[i];
        return false;
    }
};

/* The ordering object of every set of triangles. */
struct mesh_tri_less {
    bool operator()(const mesh_tri &a, const mesh_tri &b) const
    {
        return a < b;
    }
};

typedef std::set<mesh_tri, mesh_tri_less> mesh_tri_set;

struct mesh_uedge {
    int v[2];
    mesh_uedge() : v{ -1, -1 }
    {}
    mesh_uedge(int a, int b) : v{ a < b ? a : b, a < b ? b : a }
    {}
    bool operator<(const mesh_uedge &o) const
    {
        return v[0] != o.v[0] ? v[0] < o.v[0] : v[1] < o.v[1];
    }
    bool operator==(const mesh_uedge &o) const
    {
        return v[0] == o.v[0] && v[1] == o.v[1];
    }
};

/* A hash of an undirected edge, for maps that are only looked up. */
struct mesh_uedge_hash {
    size_t operator()(const mesh_uedge &e) const
    {
        uint64_t k = ((uint64_t)(uint32_t)e.v[0] << 32) | (uint32_t)e.v[1];
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return (size_t)k;
    }
};

struct mesh_edge {
    int v[2];
    mesh_edge() : v{ -1, -1 }
    {}
    mesh_edge(int from, int to) : v{ from, to }
    {}
    bool operator<(const mesh_edge &o) const
    {
        return v[0] != o.v[0] ? v[0] < o.v[0] : v[1] < o.v[1];
    }
    bool operator==(const mesh_edge &o) const
    {
        return v[0] == o.v[0] && v[1] == o.v[1];
    }
};

/* A hash of a directed edge (the mix of mesh_uedge_hash, the two ends
 * kept in their order, so an edge and its reverse differ). */
struct mesh_edge_hash {
    size_t operator()(const mesh_edge &e) const
    {
        uint64_t k = ((uint64_t)(uint32_t)e.v[0] << 32) | (uint32_t)e.v[1];
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return (size_t)k;
    }
};

/* Fills adj with the one or two triangles (indices into tris; -1 for none)
 * beside each edge of tris, a triangulation of points 0..n-1.  False when
 * a corner lies outside that range or an edge has three triangles: then
 * tris is no triangulation of those points and adj is partial. */
template <class EdgeMap>
inline bool tri_edge_adjacency(const std::vector<mesh_tri> &tris, size_t n, EdgeMap &adj)
{
    for (size_t t = 0; t < tris.size(); t++) {
        for (int k = 0; k < 3; k++) {
            int a = tris[t].v[k], b = tris[t].v[(k + 1) % 3];
            if (a < 0 || b < 0 || (size_t)a >= n || (size_t)b >= n)
                return false;
            auto it = adj.find(mesh_uedge(a, b));
            if (it == adj.end())
                adj[mesh_uedge(a, b)] = std::make_pair((int)t, -1);
            else if (it->second.second < 0)
                it->second.second = (int)t;
            else
                return false;
        }
    }
    return true;
}

} // namespace kbm

#endif /* BREP_MESH_MESH_TYPES_H */
