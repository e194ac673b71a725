/*
 * face_mesh.h: `face_tri_mesh`, the triangle mesh of one B-rep face, with
 * its edge and vertex maps, its triangle R-tree, its loops in parameter
 * space, and the triangulation, check and dump operations built on them.
 *
 * Invariant: the triangle set changes only through add_triangle and
 * remove_triangle, so `uedge_tris`, `vertex_edges`, `vertex_tris`,
 * `edge_tri` and `tri_tree` always describe the same live triangles;
 * `tris` keeps every triangle ever added at its `index` (indices are never
 * reused).  Points and normals are not owned; inner loop polygons are.
 * Every message goes through ku_log; files are written only into the
 * directory `debug_dir` names (empty: none), created exclusively.
 */
#ifndef BREP_MESH_FACE_MESH_H
#define BREP_MESH_FACE_MESH_H

#include "brep_mesh/box_rtree.h"
#include "brep_mesh/loop_polygon.h"
#include "brep_mesh/mesh_types.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ku_color;

namespace kbm {

typedef box_rtree<uint64_t, 3> tri_rtree;

class face_tri_mesh {
  public:
    std::vector<mesh_tri> tris;
    tri_rtree tri_tree;
    std::vector<ON_3dPoint *> points;
    std::vector<mesh_tri> cdt_tris;
    std::vector<ON_2dPoint> points_2d;
    std::map<int, int> p2d_to_3d;
    loop_polygon outer_loop;
    std::map<int, loop_polygon *> inner_loops; /* owned */
    std::set<int> sample_points;
    int face_index = -1;
    bool has_singular_trims = false;
    std::map<ON_3dPoint *, int> point_index; /* looked up, never walked */
    std::vector<ON_3dVector *> normals;
    std::map<ON_3dVector *, int> normal_index; /* looked up, never walked */
    std::map<int, int> normal_map;
    std::map<mesh_uedge, std::set<uint64_t>> uedge_tris;
    std::map<int, std::set<mesh_edge>> vertex_edges;
    std::map<int, std::set<uint64_t>> vertex_tris;
    std::set<mesh_uedge> brep_edges;
    std::set<int> brep_edge_points;
    std::set<int> singularities;
    bool m_bRev = false;
    mesh_tri_set repair_seeds;
    std::map<mesh_edge, uint64_t> edge_tri;
    std::set<mesh_uedge> boundary_brep_edges;
    bool boundary_dirty = false;
    std::set<mesh_uedge> bad_boundary_edges;
    /* Directory for diagnostic files; empty writes none. */
    std::string debug_dir;

    face_tri_mesh() = default;
    ~face_tri_mesh();
    face_tri_mesh(const face_tri_mesh &) = delete;
    face_tri_mesh &operator=(const face_tri_mesh &) = delete;

    /* Registration: each appends and returns the new position. */
    int add_point(ON_3dPoint *p);
    int add_2d_point(const ON_2dPoint &p);
    int add_normal(ON_3dVector *n);

    /* Adds t (setting its index and owner) unless it repeats a vertex,
     * names a vertex that is not a point of the mesh, or duplicates a live
     * triangle (logged); always true. */
    bool add_triangle(mesh_tri &t);
    /* Takes t out of the maps and the tree; its record stays in `tris`. */
    void remove_triangle(const mesh_tri &t);

    std::vector<mesh_tri> edge_neighbor_tris(const mesh_tri &t) const;
    std::vector<mesh_tri> vertex_neighbor_tris(int vertex) const;
    std::vector<mesh_tri> tris_at_singularities() const;
    bool on_brep_edge(int vertex) const
    {
        return brep_edge_points.count(vertex) != 0;
    }
    /* Unit normal of t's points (zero when degenerate), negated on a
     * reversed face. */
    ON_3dVector tri_normal(const mesh_tri &t) const;
    /* Mean unit normal of the vertices that have one and are not singular,
     * negated on a reversed face; zero when no vertex is left. */
    ON_3dVector surface_normal(const mesh_tri &t) const;
    void refresh_boundary_sets();

    /* Face triangulation (face_triangulate.cpp). */
    bool triangulate_loops();
    void fit_loop_plane(loop_polygon &lp);
    bool triangulate_patch(loop_polygon &lp, bool use_fit_plane);

    /* Checks (mesh_checks.cpp). */
    bool self_intersecting();
    std::vector<mesh_tri> bad_normal_tris() const;
    std::vector<mesh_tri> bad_boundary_tris();
    void prune_open_rim_tris();
    void paired_edge_seeds();
    void plot_edge(const mesh_edge &e, FILE *fp) const;
    void plot_tri(const mesh_tri &t, const struct ku_color *c, FILE *fp) const;

    /* Dump and plot files (mesh_dump.cpp): each writes only into
     * `debug_dir`, never over an existing file; false when nothing was
     * written. */
    void serialize_text(std::string &out) const;
    bool serialize(const char *name) const;
    bool plot_tri_file(const mesh_tri &t, const char *name) const;
    bool plot_tris(const mesh_tri_set &set, const char *name) const;
    bool plot_mesh(const char *name) const;

    /* The box of t's points; false when a vertex is not a point of the
     * mesh. */
    bool tri_box(const mesh_tri &t, double lo[3], double hi[3]) const;

  private:
    std::vector<uint64_t> hits_scratch; /* reused by add_triangle */
    bool vertex_valid(int v) const
    {
        return v >= 0 && (size_t)v < points.size() && points[v];
    }
};

} // namespace kbm

#endif /* BREP_MESH_FACE_MESH_H */
