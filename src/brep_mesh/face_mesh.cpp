/*
 * face_mesh.cpp: point, normal and triangle bookkeeping of `face_tri_mesh`
 * and the queries built on it.
 *
 * Invariant: add_triangle and remove_triangle are the only writers of the
 * triangle maps and the tree, and both walk a triangle's directed edges in
 * the order (a,b), (b,c), (c,a).
 */
#include "brep_mesh/face_mesh.h"

#include "ku/log.h"

#include <algorithm>
#include <cmath>

namespace kbm {

face_tri_mesh::~face_tri_mesh()
{
    for (auto &kv : inner_loops)
        delete kv.second;
}

int face_tri_mesh::add_point(ON_3dPoint *p)
{
    points.push_back(p);
    int idx = (int)points.size() - 1;
    point_index[p] = idx;
    return idx;
}

int face_tri_mesh::add_2d_point(const ON_2dPoint &p)
{
    points_2d.push_back(p);
    return (int)points_2d.size() - 1;
}

int face_tri_mesh::vertex_of_2d(int p) const
{
    auto v3 = p2d_to_3d.find(p);
    if (v3 == p2d_to_3d.end() || v3->second < 0 || (size_t)v3->second >= points.size())
        return -1;
    auto pi = point_index.find(points[v3->second]);
    return pi == point_index.end() ? -1 : pi->second;
}

int face_tri_mesh::add_normal(ON_3dVector *n)
{
    normals.push_back(n);
    int idx = (int)normals.size() - 1;
    normal_index[n] = idx;
    return idx;
}

bool face_tri_mesh::tri_box(const mesh_tri &t, double lo[3], double hi[3]) const
{
    for (int k = 0; k < 3; k++)
        if (!vertex_valid(t.v[k]))
            return false;
    for (int d = 0; d < 3; d++) {
        lo[d] = hi[d] = (*points[t.v[0]])[d];
        for (int k = 1; k < 3; k++) {
            double c = (*points[t.v[k]])[d];
            lo[d] = std::min(lo[d], c);
            hi[d] = std::max(hi[d], c);
        }
    }
    return true;
}

/* The live triangle of m on t's three vertices, or null.  Such a
 * triangle has the edge v0-v1 too, and the edge map lists exactly the
 * live triangles (add_triangle and remove_triangle keep it with the tree),
 * so no search of the tree is needed. */
static const mesh_tri *live_same_tri(const face_tri_mesh &m, const mesh_tri &t)
{
    auto users = m.uedge_tris.find(mesh_uedge(t.v[0], t.v[1]));
    if (users == m.uedge_tris.end())
        return nullptr;
    for (uint64_t h : users->second) {
        const mesh_tri &o = m.tris[h];
        if (o.mesh == t.mesh && o.has_vertex(t.v[0]) && o.has_vertex(t.v[1]) &&
            o.has_vertex(t.v[2]))
            return &o;
    }
    return nullptr;
}

bool face_tri_mesh::add_triangle(mesh_tri &t)
{
    if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2])
        return true;
    double lo[3], hi[3];
    if (!tri_box(t, lo, hi))
        return true; /* a vertex the mesh does not have */
    t.mesh = this;
    const mesh_tri *o = live_same_tri(*this, t);
    if (o) {
        ku_log("Dup: orig: %d,%d,%d\n", o->v[0], o->v[1], o->v[2]);
        ku_log("Dup:  new: %d,%d,%d\n", t.v[0], t.v[1], t.v[2]);
        ku_log("skip dup\n");
        return true;
    }
    t.index = tris.size();
    tris.push_back(t);
    tri_order.insert(lo, hi, t.index);
    for (int k = 0; k < 3; k++) {
        mesh_edge e(t.v[k], t.v[(k + 1) % 3]);
        edge_tri[e] = t.index;
        uedge_tris[mesh_uedge(e.v[0], e.v[1])].insert(t.index);
        vertex_edges[e.v[0]].insert(e);
        vertex_tris[e.v[0]].insert(t.index);
        boundary_touched.push_back(mesh_uedge(e.v[0], e.v[1]));
    }
    return true;
}

void face_tri_mesh::remove_triangle(const mesh_tri &t)
{
    for (int k = 0; k < 3; k++) {
        mesh_edge e(t.v[k], t.v[(k + 1) % 3]);
        edge_tri.erase(e);
        edge_tri_ids &users = uedge_tris[mesh_uedge(e.v[0], e.v[1])];
        users.erase(t.index);
        /* A set holds the directed edge once: keep it while another live
         * triangle still runs along it the same way. */
        bool still_used = false;
        for (uint64_t u : users) {
            const mesh_tri &o = tris[u];
            for (int j = 0; j < 3; j++)
                still_used |= o.v[j] == e.v[0] && o.v[(j + 1) % 3] == e.v[1];
        }
        if (!still_used)
            vertex_edges[e.v[0]].erase(e);
        vertex_tris[e.v[0]].erase(t.index);
        boundary_touched.push_back(mesh_uedge(e.v[0], e.v[1]));
    }
    double lo[3], hi[3];
    if (tri_box(t, lo, hi))
        tri_order.remove(lo, hi, t.index);
}

std::vector<mesh_tri> face_tri_mesh::edge_neighbor_tris(const mesh_tri &t) const
{
    std::vector<mesh_tri> out;
    for (int k = 0; k < 3; k++) {
        auto it = uedge_tris.find(mesh_uedge(t.v[k], t.v[(k + 1) % 3]));
        if (it == uedge_tris.end())
            continue;
        for (uint64_t i : it->second) {
            const mesh_tri &o = tris[i];
            if (o.mesh == t.mesh && t.has_vertex(o.v[0]) && t.has_vertex(o.v[1]) &&
                t.has_vertex(o.v[2]))
                continue; /* the triangle itself */
            out.push_back(o);
        }
    }
    return out;
}

std::vector<mesh_tri> face_tri_mesh::vertex_neighbor_tris(int vertex) const
{
    std::vector<mesh_tri> out;
    auto it = vertex_tris.find(vertex);
    if (it == vertex_tris.end())
        return out;
    for (uint64_t i : it->second)
        out.push_back(tris[i]);
    return out;
}

std::vector<mesh_tri> face_tri_mesh::tris_at_singularities() const
{
    mesh_tri_set found;
    for (int s : singularities)
        for (const mesh_tri &t : vertex_neighbor_tris(s))
            found.insert(t);
    return std::vector<mesh_tri>(found.begin(), found.end());
}

ON_3dVector face_tri_mesh::tri_normal(const mesh_tri &t) const
{
    for (int k = 0; k < 3; k++)
        if (!vertex_valid(t.v[k]))
            return ON_3dVector::ZeroVector;
    const ON_3dPoint &a = *points[t.v[0]], &b = *points[t.v[1]], &c = *points[t.v[2]];
    ON_3dVector n = kon::ON_CrossProduct(b - a, c - a).UnitVector();
    return m_bRev ? -n : n;
}

/* Whether every component of v is finite and set: the vector's own
 * validity test, inline for the per-triangle normal. */
static inline bool face_mesh_valid(const ON_3dVector &v)
{
    return kon::ON_IsValid(v.x) && kon::ON_IsValid(v.y) && kon::ON_IsValid(v.z);
}

/* v scaled to unit length, or the zero vector: the same operations as
 * the vector's UnitVector (one length, three divisions, the same finite
 * checks), without its two calls per triangle. */
static inline ON_3dVector face_mesh_unit(const ON_3dVector &v)
{
    const double len = v.Length();
    if (!(len > 0.0) || !std::isfinite(len))
        return ON_3dVector::ZeroVector;
    const double nx = v.x / len, ny = v.y / len, nz = v.z / len;
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz))
        return ON_3dVector::ZeroVector;
    return ON_3dVector(nx, ny, nz);
}

ON_3dVector face_tri_mesh::surface_normal(const mesh_tri &t) const
{
    ON_3dVector sum(0.0, 0.0, 0.0);
    if (normal_map.empty())
        return sum;
    const bool any_singular = !singularities.empty();
    int count = 0;
    for (int k = 0; k < 3; k++) {
        if (any_singular && singularities.count(t.v[k]))
            continue;
        /* A vertex without a normal takes no part, rather than reading a
         * default entry; nor does the unset marker a pole's trim points
         * carry, whose huge components would outweigh every real normal. */
        auto it = normal_map.find(t.v[k]);
        if (it == normal_map.end() || it->second < 0 || (size_t)it->second >= normals.size() ||
            !normals[it->second] || !face_mesh_valid(*normals[it->second]))
            continue;
        const ON_3dVector &n = *normals[it->second];
        const ON_3dVector d = m_bRev ? -n : n;
        sum.x += d.x;
        sum.y += d.y;
        sum.z += d.z;
        count++;
    }
    if (count == 0)
        return ON_3dVector::ZeroVector; /* never a division by zero */
    return face_mesh_unit(sum / (double)count);
}

/* The normal stored at vertex v, or null (none, or the unset marker). */
static const ON_3dVector *face_mesh_vertex_normal(const face_tri_mesh &m, int v)
{
    auto it = m.normal_map.find(v);
    if (it == m.normal_map.end() || it->second < 0 || (size_t)it->second >= m.normals.size())
        return nullptr;
    const ON_3dVector *n = m.normals[it->second];
    return n && n->IsValid() && n->Length() > 0.0 ? n : nullptr;
}

double face_tri_mesh::tri_standoff(const mesh_tri &t) const
{
    double off = -1.0, sum = 0.0;
    int known = 0;
    for (int k = 0; k < 3; k++) {
        int a = t.v[k], b = t.v[(k + 1) % 3];
        if (!vertex_valid(a) || !vertex_valid(b))
            return -1.0;
        const ON_3dVector *na = face_mesh_vertex_normal(*this, a);
        const ON_3dVector *nb = face_mesh_vertex_normal(*this, b);
        if (!na || !nb || singularities.count(a) || singularities.count(b))
            continue;
        double bend = (*points[b] - *points[a]) * (*nb - *na);
        sum += bend;
        known++;
        off = std::max(off, std::fabs(bend) / 8.0);
    }
    if (known == 3)
        off = std::max(off, std::fabs(sum) / 18.0);
    return off;
}

/* Puts e into the boundary set its use calls for, or into none. */
void face_tri_mesh::classify_boundary_edge(const mesh_uedge &e)
{
    boundary_brep_edges.erase(e);
    bad_boundary_edges.erase(e);
    auto it = uedge_tris.find(e);
    if (it == uedge_tris.end() || it->second.size() != 1)
        return;
    if (brep_edges.count(e))
        boundary_brep_edges.insert(e);
    else
        bad_boundary_edges.insert(e);
}

void face_tri_mesh::refresh_boundary_sets()
{
    if (boundary_dirty) {
        boundary_dirty = false;
        boundary_touched.clear();
        boundary_brep_edges.clear();
        bad_boundary_edges.clear();
        for (const auto &kv : uedge_tris)
            classify_boundary_edge(kv.first);
        return;
    }
    /* Only the edges whose triangles changed can have changed sets: a
     * repair step costs its patch, not the face. */
    for (const mesh_uedge &e : boundary_touched)
        classify_boundary_edge(e);
    boundary_touched.clear();
}

} // namespace kbm
