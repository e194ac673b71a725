/*
 * mesher_state.h: `brep_mesher_state`, the mesher's handle and the shared
 * context of one meshing run, with the records it owns directly: the
 * tolerance record `mesher_tolerances`, the edge segment `edge_segment`
 * and the origin record `point_audit`; and the boundary operations that
 * work on it (boundary normals, edge and trim sampling, trim R-trees,
 * edge refinement, surface sampling).
 *
 * Invariant: the state owns the working copy, every point in `all_points`,
 * every normal in `all_normals`, every `point_audit`, every edge segment
 * and each edge's NURBS curve copy (one per edge, in `edge_curves`); face
 * meshes, polygons and segments hold pointers to the shared points and
 * normals and own none of them.  Boundary points are shared by object:
 * both faces of an edge store the same pointer for every point on it.
 * Sets that the passes walk order by creation sequence, never by address,
 * so points and indices repeat from run to run.  Nothing here reaches the
 * fatal-error path; messages go through ku_log.
 */
#ifndef BREP_MESH_MESHER_STATE_H
#define BREP_MESH_MESHER_STATE_H

#include "brep_mesh/box_rtree.h"
#include "brep_mesh/face_mesh.h"
#include "brep_mesh/loop_polygon.h"

#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_curve.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace kbm {

using kon::ON_Brep;
using kon::ON_BrepTrim;
using kon::ON_BrepVertex;
using kon::ON_NurbsCurve;

/* A tolerance, limit or length counts as set only above this (2^-32). */
const double MESH_SET_MIN = 1.0 / 4294967296.0;

/* Most points one face may hold, on its boundary and inside: an edge split
 * or a sample patch that would pass it is not made, and the tolerance
 * reached is logged.  Shared points keep the boundary watertight. */
const size_t MESH_FACE_POINT_BUDGET = 60000;

/* Polygon edges a trim without an edge (a pole, an apex) ends with: the
 * fan of triangles round its one point gets that many sides at least. */
const size_t SINGULAR_TRIM_EDGES = 8;

/* Deepest level of the surface sampler's patch subdivision. */
const int MESH_SAMPLE_MAX_DEPTH = 20;
/* Rounds of refine_face_samples: each at least halves a triangle's span
 * across the surface's bend. */
const int MESH_SAMPLE_REFINE_ROUNDS = 4;

struct mesher_tolerances {
    double abs = -1.0;
    double rel = -1.0;
    double norm = -1.0;
    double len_max_abs = -1.0;
    double len_min_abs = -1.0;
    double len_max_rel = -1.0;
    double len_min_rel = -1.0;
    double aux_limit_1 = -1.0;
    double aux_limit_2 = -1.0;
};

inline bool mesh_value_set(double v)
{
    return v > MESH_SET_MIN;
}

/* True when a box of n dimensions has finite corners and extents: only
 * such boxes go into the trees (a stored B-rep can put unset or huge
 * coordinates into its points, and the tree's choices need finite
 * volumes). */
inline bool mesh_box_finite(const double *lo, const double *hi, int n)
{
    for (int d = 0; d < n; d++)
        if (!std::isfinite(lo[d]) || !std::isfinite(hi[d]) || !std::isfinite(hi[d] - lo[d]) ||
            std::fabs(lo[d]) > 1e150 || std::fabs(hi[d]) > 1e150)
            return false;
    return true;
}

class brep_mesher_state;

struct edge_segment {
    int32_t edge_index = -1;
    int32_t edge_kind = -1;
    double ctrl_len = -1.0;
    ON_NurbsCurve *curve = nullptr;
    ON_Brep *brep = nullptr;
    brep_mesher_state *mesher = nullptr;
    polygon_edge *poly_edge_a = nullptr;
    polygon_edge *poly_edge_b = nullptr;
    double t_begin = DBL_MAX;
    double t_end = DBL_MAX;
    ON_3dPoint *p_begin = nullptr;
    ON_3dPoint *p_end = nullptr;
    ON_3dPoint *v_begin = nullptr;
    ON_3dPoint *v_end = nullptr;
    ON_3dVector tangent_begin = ON_3dVector::UnsetVector;
    ON_3dVector tangent_end = ON_3dVector::UnsetVector;
    uint64_t seq = 0; /* creation sequence: the set order */
};

struct edge_segment_less {
    bool operator()(const edge_segment *a, const edge_segment *b) const
    {
        return a->seq < b->seq;
    }
};
typedef std::set<edge_segment *, edge_segment_less> edge_segment_set;

/* Polygon edges of several polygons: by trim (a trim lies in one polygon),
 * then by creation within it. */
struct trim_edge_less {
    bool operator()(const polygon_edge *a, const polygon_edge *b) const
    {
        if (a->trim_index != b->trim_index)
            return a->trim_index < b->trim_index;
        return a->seq < b->seq;
    }
};
typedef std::set<polygon_edge *, trim_edge_less> trim_edge_set;

struct point_audit {
    int32_t face_index = -1;
    int32_t vert_index = -1;
    int32_t trim_index = -1;
    int32_t edge_index = -1;
    ON_2dPoint uv;
    ON_3dPoint point;
};

typedef box_rtree<polygon_edge *, 2> trim_rtree_2d;
typedef box_rtree<polygon_edge *, 3> trim_rtree_3d;

class brep_mesher_state {
  public:
    const ON_Brep *orig_brep = nullptr;
    ON_Brep *brep = nullptr;
    const char *name = "(NULL)";
    mesher_tolerances tol;
    double norm_cos = -1.0;
    std::vector<ON_3dPoint *> all_points;
    std::vector<ON_3dVector *> all_normals;
    std::map<int, ON_3dPoint *> vertex_points;
    std::map<int, ON_3dVector *> vertex_normals;
    std::map<ON_3dPoint *, ON_3dVector *> singular_normals; /* looked up only */
    std::set<ON_3dPoint *> edge_points;                     /* looked up only */
    std::map<int, double> face_min_chord;
    std::map<int, double> face_max_chord;
    std::map<int, edge_segment_set> edge_segments;
    std::map<ON_3dPoint *, double> vertex_min_chord; /* looked up only */
    std::map<int, double> loop_median_chord;
    trim_edge_set singular_trim_segs;
    std::map<int, ON_3dPoint *> export_points;
    std::unordered_map<const void *, point_audit *> point_audits; /* looked up only */
    std::map<int, face_tri_mesh> face_meshes;
    std::map<int, trim_rtree_2d> face_trim_rtrees;
    std::map<int, trim_rtree_3d> face_trim_rtrees_3d;
    std::map<int, std::map<int, ON_3dPoint *>> singular_trim_points;
    std::map<int, std::map<int, ON_3dVector *>> singular_trim_normals;

    /* Faces whose loop ring is broken when the trees are rebuilt: they
     * cannot be meshed. */
    std::set<int> broken_faces;
    /* Faces that reached MESH_FACE_POINT_BUDGET (logged once each). */
    std::set<int> budget_faces;
    /* boundary_only's answer per face, once asked. */
    std::map<int, bool> boundary_only_faces;
    /* face_surface_size's answer per face (width, height, whether the
     * surface gave one), once asked or measured when the face domains
     * were set: the sampler and the refinement both ask, and each asking
     * measures the surface. */
    std::map<int, std::pair<std::pair<double, double>, bool>> face_sizes;
    /* trim_point_normal's plane test per face (whether the surface is a
     * plane within its tolerance, and the plane's normal), once asked: it
     * measured the surface again at every split point. */
    std::map<int, std::pair<bool, ON_3dVector>> face_planes;
    /* Each edge's NURBS curve copy, owned here once. */
    std::vector<ON_NurbsCurve *> edge_curves;

    brep_mesher_state() = default;
    ~brep_mesher_state();
    brep_mesher_state(const brep_mesher_state &) = delete;
    brep_mesher_state &operator=(const brep_mesher_state &) = delete;

    /* Records an owned point, or an owned normal with a copy of point, and
     * where it came from. */
    void register_point(ON_3dPoint *p, int face, int vert, int trim, int edge, double u, double v);
    void register_normal(ON_3dVector *n, const ON_3dPoint &p, int face, int vert, int trim,
                         int edge, double u, double v);
    /* A new segment in the state's sequence; a continuation of `from`
     * (edge, kind, length, curve, B-rep and state copied) when given. */
    edge_segment *new_segment(const edge_segment *from);
    /* The face's mesh and trees, made empty on first use. */
    face_tri_mesh &mesh(int face)
    {
        return face_meshes[face];
    }
    trim_rtree_2d &rtree_2d(int face)
    {
        return face_trim_rtrees[face];
    }
    trim_rtree_3d &rtree_3d(int face)
    {
        return face_trim_rtrees_3d[face];
    }

    /* Boundary normals and tangents (boundary_normals.cpp). */
    ON_3dVector trim_vertex_normal(const ON_BrepVertex &vertex, const ON_BrepTrim &trim) const;
    void singular_vertex_normal(int vertex_index);
    ON_3dVector edge_segment_tangent(const edge_segment &s, double t, double ta, double tb) const;

    /* Edge and trim sampling (edge_sampling.cpp). */
    /* False, with a message, when an edge has no 3-D curve or its control
     * polygon has no length: nothing is built from such a B-rep. */
    bool check_edge_curves() const;
    std::vector<int32_t> classify_edges() const;
    bool make_edge_segments();
    bool init_trim_polygons();
    /* The tangents of every segment at both ends, once the polygons exist. */
    void set_segment_tangents();
    edge_segment_set split_edge_segment(edge_segment *s, bool force, bool keep_trees);
    /* A forced split of s at curve parameter t (strictly inside it): the
     * two halves, or nothing when t is outside or the split is refused. */
    edge_segment_set split_edge_segment_at(edge_segment *s, double t, bool keep_trees);
    /* The point of e's trim nearest p (its parameter t, its 2-D point
     * uv); hint, when given, is a trim parameter tried as well where the
     * search misses p.  False when e has no trim. */
    bool find_trim_point(const polygon_edge *e, const ON_3dPoint &p, ON_2dPoint &uv, double &t,
                         const double *hint = nullptr) const;
    /* The outward normal of trim's face at uv (its plane's normal when
     * the surface is a plane within its tolerance); unset for a singular
     * trim or when it does not evaluate. */
    ON_3dVector trim_point_normal(const ON_BrepTrim &trim, const ON_2dPoint &uv);
    std::vector<polygon_edge *> split_unedged_trim_edge(polygon_edge *e, bool keep_trees);
    /* Every trim without an edge split by halvings into at least
     * SINGULAR_TRIM_EDGES polygon edges of equal parameter length. */
    void split_singular_trims();

    /* Trim R-trees and overlap splits (trim_rtrees.cpp). */
    void rtree2d_add_trim_edge(polygon_edge *e, bool tight);
    void rtree2d_remove_trim_edge(polygon_edge *e);
    void rtree3d_add_trim_edge(polygon_edge *e);
    void rtree3d_remove_trim_edge(polygon_edge *e);
    void split_overlapping_trim_edges();
    /* Rebuilds every face's 2-D tree from its live polygon edges and every
     * 3-D tree from the final segments; false when some face's ring is
     * broken (those faces go into broken_faces). */
    bool finalize_2d_rtrees();
    std::vector<polygon_edge *> cdt_face_polyedges(int face);
    /* The polygon of face loop j (the outer loop's polygon for it); null
     * when there is none. */
    loop_polygon *face_loop_polygon(int face, int j);

    /* Edge refinement criteria (edge_refine.cpp). */
    void derive_mesher_limits();
    bool segment_needs_split(const edge_segment &s, const ON_3dPoint &p);
    /* Whether every face of edge is boundary_only: a straight edge there
     * (a cylinder's seam) is left whole, its ends the only points on it
     * that the faces' triangles need. */
    bool boundary_only_edge(int edge);
    double edge_median_chord(int edge) const;
    void compute_loop_median_chords();
    void compute_vertex_min_chords();
    bool initial_edge_splits();
    void refine_curved_edges();
    void grade_curved_edges();
    void refine_linear_edges();

    /* Surface sampling (surface_sampling.cpp). */
    /* With a distance tolerance set: whether face needs no interior
     * sample, its loops' points alone keeping it within abs.  So when its
     * surface is a plane (with any number of loops), or is straight in
     * one parameter direction across its whole domain (a cylinder along
     * its axis, a truncated cone along its rulings) without crease lines
     * and the face has one loop; never with a singular trim (an apex's
     * fan needs the samples).  Asked
     * before the boundary is refined (a straight edge between two such
     * faces needs no band kept clear of samples); the answer is kept. */
    bool boundary_only(int face);
    /* The size s (the surface of face) reports, as GetSurfaceSize; kept
     * from the setting of the face domains, else measured once. */
    bool face_surface_size(int face, const kon::ON_Surface *s, double *w, double *h);
    void sample_face_surface(int face);
    /* With a distance tolerance, on a curved face: adds a sample at the
     * parameter-space middle of every triangle of the face's loop
     * triangulation whose middle stands off the surface by more than abs
     * (where the sampler's filters let one stand), and triangulates again,
     * for up to MESH_SAMPLE_REFINE_ROUNDS rounds; the number of samples
     * added.  The face's pole vertices and flips must be set as for its
     * meshing. */
    size_t refine_face_samples(int face);

    /* True, logging once per face, when a point more on face would pass
     * the budget. */
    bool over_budget(int face, const char *what, double reached);

  private:
    uint64_t next_segment_seq = 0;
    /* The split of split_edge_segment at curve parameter a. */
    edge_segment_set split_segment_at(edge_segment *s, double a, bool force, bool keep_trees);
    /* Work-list refinement of one edge (edge_refine.cpp): with force, a
     * forced split exactly above the chord limit, else the split test. */
    void refine_edge(int edge, bool force, double limit);
};

/* Creation with no validation; the name is kept, not copied ("(NULL)" for
 * null). */
brep_mesher_state *brep_mesher_create(const ON_Brep *brep, const char *name);
/* Copies tol (all nine unset for null), unsets norm_cos and derives the
 * limits again when the working copy exists; nothing for a null state. */
void brep_mesher_set_tol(brep_mesher_state *state, const mesher_tolerances *tol);
/* Releases the state and everything it owns, each object once. */
void brep_mesher_destroy(brep_mesher_state *state);

/* Whether c has a kink at t: its tangents from the left and the right
 * differ (beyond 2^-23 in cosine); they go into left and right (when
 * non-null) if so. */
bool edge_curve_kink(const ON_NurbsCurve &c, double t, ON_3dVector *left, ON_3dVector *right);
/* The interior span ends of c at which it has a kink, increasing: the
 * corners of a polygon of degree 1. */
std::vector<double> edge_curve_kinks(const ON_NurbsCurve &c);

/* The angle in degrees (0 to 90) between two unit vectors taken as lines. */
double vector_angle_deg(const ON_3dVector &a, const ON_3dVector &b);

} // namespace kbm

#endif /* BREP_MESH_MESHER_STATE_H */
