/*
 * loop_polygon.h: the mesher's 2-D polygon, a ring of directed edges over
 * indexed 2-D points, with the bookkeeping the loop pipeline, the face
 * triangulation and the repair need around it.
 *
 * Invariant: every edge in `poly_edges` has `polygon` set to its owner;
 * `point_edges` holds each edge under both of its points; `prev`/`next`
 * link edges whose end and start points coincide.  Edge sets order edges
 * by creation sequence (not by address), so every walk and every choice
 * among matching edges repeats exactly from run to run.  Edges use polygon
 * indices; `patch_tris` uses mesh indices.
 */
#ifndef BREP_MESH_LOOP_POLYGON_H
#define BREP_MESH_LOOP_POLYGON_H

#include "brep_mesh/mesh_types.h"

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_plane.h"
#include "nurbs/kon_point.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kbm {

using kon::ON_2dPoint;
using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_BoundingBox;
using kon::ON_Plane;

class loop_polygon;
struct edge_segment; /* the mesher state's edge segment */

struct polygon_edge {
    loop_polygon *polygon = nullptr;
    polygon_edge *prev = nullptr;
    polygon_edge *next = nullptr;
    int v[2] = { -1, -1 };
    int trim_index = 0;
    int loop_type = 0; /* 1 outer, 2 inner */
    bool has_control_point = false;
    ON_2dPoint control_point;
    ON_BoundingBox bbox;
    double trim_start = 0.0;
    double trim_end = 0.0;
    int split_status = 0; /* 0 none, 1 overlaps a longer segment, 2 must split */
    edge_segment *eseg = nullptr;
    uint64_t seq = 0; /* creation sequence within the polygon: the set order */
};

struct polygon_edge_less {
    bool operator()(const polygon_edge *a, const polygon_edge *b) const
    {
        return a->seq < b->seq;
    }
};
typedef std::set<polygon_edge *, polygon_edge_less> polygon_edge_set;

struct point2d_less {
    bool operator()(const ON_2dPoint &a, const ON_2dPoint &b) const
    {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};

class loop_polygon {
  public:
    mesh_tri_set patch_tris;    /* triangulation, mesh indices */
    mesh_tri_set patch_tris_2d; /* triangulation, polygon indices */
    std::map<int, int> poly_to_mesh;
    std::map<int, int> mesh_to_poly;
    polygon_edge_set poly_edges; /* owned */
    std::vector<ON_2dPoint> poly_points;
    std::map<ON_2dPoint, int, point2d_less> poly_point_index;
    std::map<int, polygon_edge_set> point_edges;
    std::set<int> brep_edge_verts;
    std::set<int> flipped_points;
    std::set<int> interior_points;
    std::set<int> seed_points;
    std::set<int> target_points;
    std::set<int> used_points;
    mesh_tri_set unusable_tris;
    mesh_tri_set visited_tris;
    std::set<mesh_uedge> active_edges;
    std::set<mesh_uedge> crossing_edges;
    ON_Plane projection_plane;
    ON_Plane fit_plane;
    ON_3dVector projection_normal = ON_3dVector(0.0, 0.0, 1.0);

    loop_polygon() = default;
    ~loop_polygon();
    loop_polygon(const loop_polygon &) = delete;
    loop_polygon &operator=(const loop_polygon &) = delete;

    /* Appends p with its mesh index; returns its polygon index. */
    int add_polygon_point(const ON_2dPoint &p, int mesh_index);
    /* Edge between a and b, directed to continue the ring; null when a is
     * -1. */
    polygon_edge *add_edge(int a, int b);
    /* Edge from a to b as given; null when a is -1. */
    polygon_edge *add_ordered_edge(int a, int b);
    /* Removes the first edge joining a and b either way; nothing when none. */
    void remove_edge(int a, int b);
    /* Removes the edge running exactly from a to b; nothing when none. */
    void remove_ordered_edge(int a, int b);
    /* Pairs in mesh indices: removes then adds; returns the new edges. */
    polygon_edge_set replace_edges(const std::set<mesh_uedge> &remove,
                                   const std::set<mesh_uedge> &add);

    /* A ring of at least 3 edges, no flipped points, not self-intersecting,
     * every edge linked both ways (updates `crossing_edges` and
     * `target_points` through self_intersects). */
    bool closed();
    /* A point with more than two edge ends, or two edges crossing away from
     * their end points.  The answer is kept until an edge is made or
     * removed, a point added or moved_points called: the growth asks after
     * every candidate, most of which leave the ring as it was.  After a
     * clean answer, edits that only removed edges or added a few are
     * checked through the new edges alone: a growth step replaces one or
     * two edges of a long ring. */
    bool self_intersects();
    /* To be called after polygon points already on the ring are rewritten
     * in place (a reprojection), or a point's edge-vertex mark changes. */
    void moved_points()
    {
        shape_version++;
        points_version++;
    }
    /* Polygon point i inside the closed ring (or outside, with flip); the
     * first edge's end points count as inside either way. */
    bool point_in_polygon(int i, bool flip);
    /* The ring in mesh indices, first index repeated at the end; empty when
     * the ring is broken. */
    std::vector<int> outer_point_indices() const;

    int shared_edge_count(const mesh_tri &t) const;
    std::pair<int, int> shared_edge(const mesh_tri &t) const;
    int unshared_vertex(const mesh_tri &t) const;
    double approach_cosine(const mesh_tri &t);

    /* Triangulates the closed ring with the interior points (type as
     * kg_nested_polygon_triangulate's method); true on success. */
    bool cdt(int type);
    /* Moves target points now inside into the interior; true when targets
     * remain (or the ring is not closed). */
    bool absorb_contained();

    /* Debug plots, written only into the directory dir names (see
     * mesh_dump.cpp); false when nothing was written. */
    bool plot(const char *dir, const char *name) const;
    bool plot_3d(const char *dir, const char *name) const;

  private:
    uint64_t next_seq = 0;
    /* Bumped by every edit self_intersects' answer depends on. */
    uint64_t shape_version = 0;
    /* self_intersects' last answer: the version and point count it was
     * found for, the answer, and the points it marked as targets. */
    uint64_t checked_version = UINT64_MAX;
    size_t checked_points = 0;
    bool checked_hit = false;
    std::vector<int> checked_targets;
    /* Bumped by moved_points; the clean answer's points version, and the
     * sequence the next edge after that answer got. */
    uint64_t points_version = 0;
    uint64_t checked_points_version = 0;
    uint64_t checked_next_seq = 0;
    /* Whether the edges made since the last clean answer keep it clean
     * (false: the whole ring must be looked at again). */
    bool new_edges_keep_clean() const;
    /* Ends of the live edges at point p. */
    size_t point_end_count(int p) const;
    polygon_edge *new_edge(int from, int to);
    void unlink_edge(polygon_edge *e);
    bool ring_indices(std::vector<int> &out) const;
    /* The ring's 2-D points from the first edge on, first point repeated
     * at the end (as point_in_polygon walks it); false when an edge reaches
     * a point the polygon does not have or the ring is broken.  The ring
     * is not tested for closure. */
    bool ring_points(std::vector<ON_2dPoint> &line) const;
    /* point_in_polygon's answer for point i (valid) of a closed ring whose
     * points ring_points gave (ring: its result). */
    bool point_in_ring(int i, bool flip, bool ring, const std::vector<ON_2dPoint> &line) const;
    bool point_valid(int i) const
    {
        return i >= 0 && (size_t)i < poly_points.size();
    }
};

} // namespace kbm

#endif /* BREP_MESH_LOOP_POLYGON_H */
