/*
 * mesh_assembly.cpp: the face meshes assembled into one indexed triangle
 * mesh (vertices, triangles, normals and per-corner normal indices), and
 * the audit that logs what keeps an assembled mesh from being a solid.
 *
 * Invariant: points are merged by object identity only, so faces meet in
 * the assembled mesh exactly where they share point objects; vertices and
 * normals are numbered by creation (their place in `all_points` and
 * `all_normals`), never by address, and stored normals are written as
 * they are (a reversed face's were turned when they were made).  Every
 * face-normal index written is a valid index into the exported normals.
 */
#include "brep_mesh/mesher.h"

#include "kg/trimesh.h"
#include "ku/log.h"
#include "ku/malloc.h"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <vector>

namespace kbm {

/* The gathered corners of an export: point and normal per corner, three
 * per triangle, in the order they are written. */
struct mesh_assembly_corners {
    std::vector<ON_3dPoint *> points;
    std::vector<ON_3dVector *> normals;
};

/* The faces an export or tessellation lists: the given entries inside
 * 0..F-1, or every face. */
static std::vector<int> mesh_assembly_face_list(int face_total, int list_count, const int *list)
{
    std::vector<int> out;
    if (list_count <= 0 || !list) {
        for (int f = 0; f < face_total; f++)
            out.push_back(f);
        return out;
    }
    for (int k = 0; k < list_count; k++)
        if (list[k] >= 0 && list[k] < face_total)
            out.push_back(list[k]);
    return out;
}

/* The normal at vertex i of m: the singular vertex normal of its point,
 * else the face's normal for the vertex (position 0 when unmapped); null
 * when the face holds none there. */
static ON_3dVector *mesh_assembly_corner_normal(const brep_mesher_state &s, const face_tri_mesh &m,
                                                int i)
{
    auto sn = s.singular_normals.find(m.points[i]);
    if (sn != s.singular_normals.end())
        return sn->second;
    auto nm = m.normal_map.find(i);
    int pos = nm == m.normal_map.end() ? 0 : nm->second;
    if (pos < 0 || (size_t)pos >= m.normals.size())
        return nullptr;
    return m.normals[pos];
}

static bool mesh_assembly_tri_usable(const face_tri_mesh &m, const mesh_tri &t)
{
    for (int k = 0; k < 3; k++)
        if (t.v[k] < 0 || (size_t)t.v[k] >= m.points.size() || !m.points[t.v[k]])
            return false;
    return true;
}

/* Every live triangle of the listed faces, in list order and each face's
 * tree order; the corners' normals only when asked for. */
static void mesh_assembly_collect(brep_mesher_state &s, const std::vector<int> &faces,
                                  bool with_normals, mesh_assembly_corners &c)
{
    size_t most = 0;
    for (int f : faces)
        most += 3 * s.mesh(f).tris.size();
    c.points.reserve(most);
    if (with_normals)
        c.normals.reserve(most);
    std::vector<ON_3dVector *> normal_of; /* per vertex of the face, once looked up */
    std::vector<char> looked_up;
    for (int f : faces) {
        face_tri_mesh &m = s.mesh(f);
        if (with_normals) {
            normal_of.assign(m.points.size(), nullptr);
            looked_up.assign(m.points.size(), 0);
        }
        tri_order_list::iterator it;
        for (m.tri_order.get_first(it); !m.tri_order.is_null(it); m.tri_order.next(it)) {
            uint64_t ti = m.tri_order.current(it).payload;
            if (ti >= m.tris.size() || !mesh_assembly_tri_usable(m, m.tris[ti]))
                continue;
            const mesh_tri &t = m.tris[ti];
            for (int k = 0; k < 3; k++) {
                int v = t.v[k];
                c.points.push_back(m.points[v]);
                if (!with_normals)
                    continue;
                if (!looked_up[v]) {
                    normal_of[v] = mesh_assembly_corner_normal(s, m, v);
                    looked_up[v] = 1;
                }
                c.normals.push_back(normal_of[v]);
            }
        }
    }
}

/* The numbers of exported objects, by object (nodes on the export's arena). */
template <typename T> using mesh_assembly_numbers = std::pmr::unordered_map<const T *, size_t>;

/* Numbers the distinct non-null objects of used by their place in
 * created (objects not found there follow, in order of first use);
 * returns them in number order and leaves each one's number in number. */
template <typename T>
static std::vector<T *> mesh_assembly_number(const std::vector<T *> &used,
                                             const std::vector<T *> &created,
                                             mesh_assembly_numbers<T> &number)
{
    mesh_assembly_numbers<T> &rank = number; /* a rank first, the number at the end */
    rank.reserve(used.size() / 2);
    for (T *p : used)
        if (p && !rank.count(p)) {
            size_t first_use = SIZE_MAX / 2 + rank.size();
            rank[p] = first_use;
        }
    for (size_t k = 0; k < created.size(); k++) {
        auto r = rank.find(created[k]);
        if (r != rank.end() && r->second >= SIZE_MAX / 2)
            r->second = k;
    }
    std::vector<std::pair<size_t, T *>> ranked; /* ranks are distinct */
    ranked.reserve(rank.size());
    for (auto &kv : rank)
        ranked.emplace_back(kv.second, const_cast<T *>(kv.first));
    std::sort(ranked.begin(), ranked.end(),
              [](const std::pair<size_t, T *> &a, const std::pair<size_t, T *> &b) {
                  return a.first < b.first;
              });
    std::vector<T *> order;
    order.reserve(ranked.size());
    for (size_t k = 0; k < ranked.size(); k++) {
        order.push_back(ranked[k].second);
        rank.find(ranked[k].second)->second = k;
    }
    return order;
}

/* The normal index of corner k of triangle t: its own normal's number, else
 * that of another corner of the triangle, else 0. */
static int mesh_assembly_normal_index(const mesh_assembly_corners &c, size_t t, int k,
                                      const mesh_assembly_numbers<ON_3dVector> &num)
{
    for (int j = 0; j < 3; j++) {
        const ON_3dVector *n = c.normals[3 * t + (size_t)((k + j) % 3)];
        if (n) {
            auto it = num.find(n);
            if (it != num.end())
                return (int)it->second;
        }
    }
    return 0;
}

int brep_mesher_export_mesh(int **faces, int *face_count, double **vertices, int *vertex_count,
                            int **face_normals, int *face_normal_count, double **normals,
                            int *normal_count, brep_mesher_state *state, int list_count,
                            const int *list)
{
    if (!faces || !face_count || !vertices || !vertex_count || !state || !state->brep)
        return MESH_EXPORT_BAD_ARGS;
    int given = (face_normals != nullptr) + (face_normal_count != nullptr) + (normals != nullptr) +
                (normal_count != nullptr);
    if (given != 0 && given != 4)
        return MESH_EXPORT_BAD_ARGS;
    bool with_normals = given == 4;

    mesh_assembly_corners c;
    mesh_assembly_collect(*state,
                          mesh_assembly_face_list(state->brep->m_F.Count(), list_count, list),
                          with_normals, c);
    std::pmr::monotonic_buffer_resource arena; /* the numbers' nodes, freed at once */
    mesh_assembly_numbers<ON_3dPoint> pnum{ &arena };
    std::vector<ON_3dPoint *> pts = mesh_assembly_number(c.points, state->all_points, pnum);
    size_t ntri = c.points.size() / 3;

    *faces = ntri ? (int *)ku_calloc(3 * ntri, sizeof(int), "new faces array") : nullptr;
    *vertices = pts.empty() ? nullptr
                            : (double *)ku_calloc(3 * pts.size(), sizeof(double), "new vert array");
    /* The keys come in rising order: each goes in at the end. */
    for (size_t k = 0; k < pts.size(); k++) {
        (*vertices)[3 * k] = pts[k]->x;
        (*vertices)[3 * k + 1] = pts[k]->y;
        (*vertices)[3 * k + 2] = pts[k]->z;
        state->export_points.insert_or_assign(state->export_points.end(), (int)k, pts[k]);
    }
    for (size_t k = 0; k < c.points.size(); k++)
        (*faces)[k] = (int)pnum.at(c.points[k]);
    *face_count = (int)ntri;
    *vertex_count = (int)pts.size();
    if (!with_normals)
        return MESH_EXPORT_OK;

    mesh_assembly_numbers<ON_3dVector> nnum{ &arena };
    std::vector<ON_3dVector *> nrm = mesh_assembly_number(c.normals, state->all_normals, nnum);
    bool have = !nrm.empty() && ntri;
    *normals =
        have ? (double *)ku_calloc(3 * nrm.size(), sizeof(double), "new normals array") : nullptr;
    *face_normals =
        have ? (int *)ku_calloc(3 * ntri, sizeof(int), "new face_normals array") : nullptr;
    for (size_t k = 0; have && k < nrm.size(); k++) {
        (*normals)[3 * k] = nrm[k]->x;
        (*normals)[3 * k + 1] = nrm[k]->y;
        (*normals)[3 * k + 2] = nrm[k]->z;
    }
    for (size_t t = 0; have && t < ntri; t++)
        for (int k = 0; k < 3; k++)
            (*face_normals)[3 * t + (size_t)k] = mesh_assembly_normal_index(c, t, k, nnum);
    *normal_count = have ? (int)nrm.size() : 0;
    *face_normal_count = have ? (int)ntri : 0;
    return MESH_EXPORT_OK;
}

void brep_mesher_free_mesh(int *faces, double *vertices, int *face_normals, double *normals)
{
    if (faces)
        ku_free(faces, "faces");
    if (vertices)
        ku_free(vertices, "vertices");
    if (face_normals)
        ku_free(face_normals, "face_normals");
    if (normals)
        ku_free(normals, "normals");
}

/* Where exported vertex k came from. */
static void mesh_assembly_point_line(const brep_mesher_state &s, int k)
{
    auto ep = s.export_points.find(k);
    if (ep == s.export_points.end() || !ep->second) {
        ku_log("unmapped point??? %d\n", k);
        return;
    }
    auto pa = s.point_audits.find(ep->second);
    if (pa == s.point_audits.end() || !pa->second) {
        ku_log("point with no audit info??? %d\n", k);
        return;
    }
    const point_audit &a = *pa->second;
    ku_log("point %d: Face(%d) Vert(%d) Trim(%d) Edge(%d) UV(%f,%f)\n", k, a.face_index,
           a.vert_index, a.trim_index, a.edge_index, a.uv.x, a.uv.y);
}

static void mesh_assembly_tri_line(const char *tag, int f, const int *faces, const double *v)
{
    const int a = faces[3 * f], b = faces[3 * f + 1], c = faces[3 * f + 2];
    ku_log("%s %d: %d %d %d :  %f %f %f->%f %f %f->%f %f %f \n", tag, f, a, b, c, v[3 * a],
           v[3 * a + 1], v[3 * a + 2], v[3 * b], v[3 * b + 1], v[3 * b + 2], v[3 * c], v[3 * c + 1],
           v[3 * c + 2]);
}

/* The lines of listed edges (pairs): each edge, then every triangle that
 * runs it a->b, then the origin of those triangles' vertices. */
static void mesh_assembly_edge_lines(const brep_mesher_state &s, int face_count, const int *faces,
                                     const double *v, int count, const int *edges)
{
    std::set<int> verts;
    for (int e = 0; e < count; e++) {
        int a = edges[2 * e], b = edges[2 * e + 1];
        ku_log("%d->%d: %f %f %f->%f %f %f\n", a, b, v[3 * a], v[3 * a + 1], v[3 * a + 2], v[3 * b],
               v[3 * b + 1], v[3 * b + 2]);
        for (int f = 0; f < face_count; f++) {
            const int *t = faces + 3 * f;
            bool runs = false;
            for (int k = 0; k < 3; k++)
                if (t[k] == a && t[(k + 1) % 3] == b)
                    runs = true;
            if (!runs)
                continue;
            mesh_assembly_tri_line("eface", f, faces, v);
            verts.insert(t[0]);
            verts.insert(t[1]);
            verts.insert(t[2]);
        }
    }
    for (int k : verts)
        mesh_assembly_point_line(s, k);
}

void audit_mesh(const brep_mesher_state &state, int face_count, const int *faces,
                const double *vertices, const kg_trimesh_defects &report)
{
    if (!faces || !vertices)
        return;
    if (report.degenerate_face_count > 0 && report.degenerate_faces) {
        ku_log("%d degenerate faces\n", report.degenerate_face_count);
        std::set<int> verts;
        for (int k = 0; k < report.degenerate_face_count; k++) {
            int f = report.degenerate_faces[k];
            if (f < 0 || f >= face_count)
                continue;
            mesh_assembly_tri_line("dface", f, faces, vertices);
            for (int j = 0; j < 3; j++)
                verts.insert(faces[3 * f + j]);
        }
        for (int k : verts)
            mesh_assembly_point_line(state, k);
    }
    if (report.excess_edge_count > 0)
        ku_log("extra edges???\n");
    if (report.unmatched_edge_count > 0 && report.unmatched_edges) {
        ku_log("%d unmatched edges\n", report.unmatched_edge_count);
        mesh_assembly_edge_lines(state, face_count, faces, vertices, report.unmatched_edge_count,
                                 report.unmatched_edges);
    }
    if (report.misoriented_edge_count > 0 && report.misoriented_edges) {
        ku_log("%d misoriented edges\n", report.misoriented_edge_count);
        mesh_assembly_edge_lines(state, face_count, faces, vertices, report.misoriented_edge_count,
                                 report.misoriented_edges);
    }
}

} // namespace kbm
