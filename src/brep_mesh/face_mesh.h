/*
 * face_mesh.h: `face_tri_mesh`, the triangle mesh of one B-rep face, with
 * its edge and vertex maps, its list of live triangles, its loops in parameter
 * space, and the triangulation, check and dump operations built on them.
 *
 * Invariant: the triangle set changes only through add_triangle and
 * remove_triangle, so `uedge_tris`, `vertex_edges`, `vertex_tris`,
 * `edge_tri` and `tri_order` always describe the same live triangles;
 * `tris` keeps every triangle ever added at its `index` (indices are never
 * reused).  Points and normals are not owned; inner loop polygons are.
 * Every message goes through ku_log; files are written only into the
 * directory `debug_dir` names (empty: none), created exclusively.
 */
#ifndef BREP_MESH_FACE_MESH_H
#define BREP_MESH_FACE_MESH_H

#include "brep_mesh/dense_index_map.h"
#include "brep_mesh/tri_order_list.h"
#include "brep_mesh/loop_polygon.h"
#include "brep_mesh/mesh_types.h"
#include "brep_mesh/small_sorted_set.h"

#include <cfloat>
#include <cstdio>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct ku_color;

namespace kbm {

/* The live triangles on one edge (mostly one or two) and round one vertex
 * (mostly about six), ascending; the directed edges leaving a vertex. */
typedef small_sorted_set<uint64_t, 2> edge_tri_ids;
typedef small_sorted_set<uint64_t, 6> vertex_tri_ids;
typedef small_sorted_set<mesh_edge, 6> vertex_edge_set;

/* One candidate triangle of a patch loop's next growth step; `approach`
 * keeps DBL_MAX until a value is stored. */
struct ctriangle {
    int v[3] = { -1, -1, -1 };
    uint64_t index = MESH_TRI_UNSET;
    bool all_brep_edge_vertices = false;
    bool on_self_isect_edge = false;
    bool uses_target_vertex = false;
    bool contains_target_vertex = false;
    double approach = DBL_MAX;
};

/* Results of grow_loop: failure, or nothing to do; above 0 the number of
 * patch triangles. */
const long LOOP_GROWTH_FAILED = -1;
const long LOOP_GROWTH_NOTHING = 0;

/* Negative results of classify_candidate; 0 to 3 count the candidate's
 * edges new to the loop. */
const int CANDIDATE_UNUSABLE = -1;     /* no unshared vertex to grow to */
const int CANDIDATE_TARGET_FOUND = -2; /* a vertex became a target instead */

class face_tri_mesh {
    /* The nodes of the edge maps below (uedge_tris, edge_tri): every
     * triangle enters both.  Taken from growing blocks and given back
     * whole with the mesh; a node freed before (a removed triangle's) is
     * not used again, and the mesh keeps every triangle's record anyway.
     * A pool that takes freed nodes back cost more in giving them back
     * one by one than the heap blocks it saved.  Declared first, so it
     * outlives the maps. */
    std::pmr::monotonic_buffer_resource map_pool;

  public:
    std::vector<mesh_tri> tris;
    tri_order_list tri_order;
    std::vector<ON_3dPoint *> points;
    std::vector<mesh_tri> cdt_tris;
    /* The parameter-space triangles that triangulate_loops mapped into
     * space (after its flips), in 2-D point indices. */
    std::vector<mesh_tri> mapped_cdt_tris;
    std::vector<ON_2dPoint> points_2d;
    dense_index_map p2d_to_3d;
    loop_polygon outer_loop;
    std::map<int, loop_polygon *> inner_loops; /* owned */
    std::set<int> sample_points;
    int face_index = -1;
    bool has_singular_trims = false;
    std::unordered_map<ON_3dPoint *, int> point_index; /* looked up, never walked */
    std::vector<ON_3dVector *> normals;
    std::unordered_map<ON_3dVector *, int> normal_index; /* looked up, never walked */
    dense_index_map normal_map;
    std::pmr::unordered_map<mesh_uedge, edge_tri_ids, mesh_uedge_hash> uedge_tris{ &map_pool };
    /* By vertex index: every added triangle enters them. */
    dense_key_map<vertex_edge_set> vertex_edges;
    dense_key_map<vertex_tri_ids> vertex_tris;
    std::set<mesh_uedge> brep_edges;
    std::set<int> brep_edge_points;
    std::set<int> singularities;
    /* The vertices at singular points, known before the triangulation
     * (`singularities` is filled after it), and whether the triangulation
     * turns a triangle there that leans away on its own. */
    std::set<int> pole_vertices;
    bool turn_pole_folds = false;
    /* Whether the triangulation flips the slivers of pole fans
     * (pole_fan.h) before mapping its triangles. */
    bool flip_pole_fans = true;
    /* Whether the triangulation leaves out samples that fold over the
     * face's edges (the driver's last resort). */
    bool drop_edge_folds = false;
    /* The distance tolerance a refinement patch keeps to (-1: none): one
     * whose triangles stand off further than it, and further than those
     * it replaced, is undone. */
    double standoff_tol = -1.0;
    /* Set when triangulate_loops has just run on the face's present
     * points and flags (the sample refinement's last round): the meshing
     * takes that triangulation once instead of making it again. */
    bool loops_triangulated = false;
    bool m_bRev = false;
    /* The face's crease lines u = c (creases[0]) and v = c (creases[1]),
     * and how near a 2-D point must lie to one to be on it: the
     * triangulation keeps the edges along them (crease_lines.h). */
    std::vector<double> creases[2];
    double crease_tol[2] = { 0.0, 0.0 };
    mesh_tri_set repair_seeds;
    std::pmr::unordered_map<mesh_edge, uint64_t, mesh_edge_hash> edge_tri{ &map_pool };
    std::set<mesh_uedge> boundary_brep_edges;
    bool boundary_dirty = false;           /* every edge to be classified again */
    /* Edges changed since the last refresh, repeats allowed (classifying
     * an edge again changes nothing). */
    std::vector<mesh_uedge> boundary_touched;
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
    /* The mesh vertex behind 2-D point p, or -1 when p has no point or
     * that point no vertex. */
    int vertex_of_2d(int p) const;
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
    /* How far t stands off the surface its vertex normals describe: the
     * larger of its edges' sagittas and a ninth of their sum with signs
     * (its middle's); from the edges whose ends have normals and are not
     * singular (a pole's normal is a mean, not the surface's there), -1
     * when no edge is left or a vertex is not a point of the mesh. */
    double tri_standoff(const mesh_tri &t) const;
    /* Brings `boundary_brep_edges` and `bad_boundary_edges` up to date
     * with the live triangles: every edge after `boundary_dirty` was set,
     * else the edges add_triangle and remove_triangle touched. */
    void refresh_boundary_sets();

    /* Face triangulation (face_triangulate.cpp).  triangulate_loops
     * replaces the face's triangles by its loops' triangulation with the
     * samples; whether the triangulator succeeded.  It is
     * loop_triangles (the triangles on the mesh's vertices, into kept;
     * cdt_tris and mapped_cdt_tris set; the live triangles untouched;
     * *ran false when a loop does not close and nothing was triangulated)
     * followed by set_loop_triangles (the live triangles replaced by kept,
     * oriented) when it ran, for a caller that looks at a triangulation
     * before it takes it. */
    bool triangulate_loops();
    bool loop_triangles(std::vector<mesh_tri> &kept, bool *ran);
    void set_loop_triangles(const std::vector<mesh_tri> &kept);
    void fit_loop_plane(loop_polygon &lp);
    bool triangulate_patch(loop_polygon &lp, bool use_fit_plane);

    /* Checks (mesh_checks.cpp). */
    bool self_intersecting();
    std::vector<mesh_tri> bad_normal_tris() const;
    std::vector<mesh_tri> bad_boundary_tris();
    /* The live triangles on an edge of two triangles that both run it the
     * same way, in mesh_tri order. */
    std::vector<mesh_tri> misoriented_tris() const;
    void prune_open_rim_tris();
    void paired_edge_seeds();
    void plot_edge(const mesh_edge &e, FILE *fp) const;
    void plot_tri(const mesh_tri &t, const struct ku_color *c, FILE *fp) const;

    /* Patch loop growth (loop_growth.cpp). */
    /* A closed loop next to seed (the caller deletes it), projected into
     * plane or, when null, the plane through the seed's centroid along its
     * surface normal; null when no start triangle exists or the loop is
     * not closed. */
    loop_polygon *start_patch_loop(const mesh_tri &seed, bool repair_mode, const ON_Plane *plane);
    /* Grows lp over neighbouring triangles until seed and targets are
     * inside, then triangulates it: LOOP_GROWTH_FAILED, LOOP_GROWTH_NOTHING,
     * or the patch size with `patch_tris` and `visited_tris` filled.  The
     * mesh's triangles are not changed. */
    long grow_loop(loop_polygon &lp, double max_angle_deg, bool repair_mode, const mesh_tri &seed,
                   bool use_fit_plane);
    /* The triangles on lp's edges that may be absorbed next, lowest rank
     * first. */
    std::vector<ctriangle> candidate_ctris(loop_polygon &lp, double max_angle_deg, bool repair_mode,
                                           bool first_round);
    /* Splits t's edges into those on lp (shared_edges) and the others
     * (new_edges), sets new_vertex when one vertex is new; the count of new
     * edges or a CANDIDATE_ code. */
    int classify_candidate(loop_polygon &lp, std::set<mesh_uedge> &new_edges,
                           std::set<mesh_uedge> &shared_edges, int &new_vertex, const ctriangle &t);

    /* Triangulates every hole whose rim is one simple ring, each in its
     * own plane (hole_fill.cpp); a hole it cannot close stays open.
     * Returns bad_normal_tris() of the mesh it leaves. */
    std::vector<mesh_tri> fill_holes();

    /* Mesh repair (mesh_repair.cpp). */
    /* Replaces bad triangles by new patches; true when no bad boundary
     * edge is left and no edge runs the same way in two triangles, false
     * on a self-intersection, a seed that could not be processed, open or
     * misoriented edges left (patches applied before stay). */
    bool repair();
    /* Replaces the patch around seed (plane as start_patch_loop); false
     * only when no loop could be built or its growth failed. */
    bool process_seed(const mesh_tri &seed, bool repair_mode, double max_angle_deg,
                      const ON_Plane *plane);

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
    void classify_boundary_edge(const mesh_uedge &e);
    bool vertex_valid(int v) const
    {
        return v >= 0 && (size_t)v < points.size() && points[v];
    }
};

} // namespace kbm

#endif /* BREP_MESH_FACE_MESH_H */
