/*
 * brep_curve_tree.h: the curve tree of one B-rep face: its 2-D trimming
 * curves cut into short pieces that are monotone in u and in v and nearly
 * straight, grouped under box nodes, with the pieces (segments) also held
 * in a vector sorted by their smallest u, and the queries the surface tree,
 * the point-in-face test and the wireframe make of it.
 *
 * Invariant: a segment is a node without children whose `curve` is the
 * trim's 2-D curve over the parameter interval `t`; `start` and `end` are
 * that curve's points at the ends of `t`, and the curve between them is
 * monotone in both parameters (except where a span never became linear,
 * at depth 20).  Nodes come from the small-object heap and are released
 * through brep_curve_tree_node_free; a built tree is read-only except for
 * `leaf_index_map`, which the serializer builds on first use.
 */
#ifndef BREP_CURVE_TREE_H
#define BREP_CURVE_TREE_H

#include <list>
#include <map>
#include <vector>

#include "nurbs/kon_brep.h"

/* One node of a curve tree: a box node grouping segments, or a segment. */
struct trim_curve_node {
    kon::ON_BoundingBox bbox;
    kon::ON_Interval v_range; /* [lowest y, highest y] of the end points; segments */
    int adj_face_index = -1;  /* face across the trim's edge; -1 when none */
    bool x_increasing = false;
    bool horizontal = false;
    bool vertical = false;
    bool is_segment = false;
    std::vector<trim_curve_node *> children; /* owned */
    const kon::ON_BrepFace *face = nullptr;  /* segments only */
    kon::ON_Interval u_range;                /* [lowest x, highest x]; segments */
    const kon::ON_Curve *curve = nullptr;    /* the trim's 2-D curve; segments */
    int trim_index = -1;
    kon::ON_Interval t; /* parameters of the segment on curve */
    bool inner_loop = true;
    bool trimmed = false; /* the segment test's answer outside u_range */
    kon::ON_3dPoint spare_point;
    double slope = 0.0; /* dy/dx of the chord */
    double diag = 0.0;  /* chord length */
    kon::ON_3dPoint start;
    kon::ON_3dPoint end;

    /* The box of start and end, each taken only when set. */
    kon::ON_BoundingBox end_point_box() const;
    /* Appends every node without children under this one, depth first
       (a node without children lists itself). */
    void collect_leaves(std::list<trim_curve_node *> &leaves);
    /* The segment test: for a point within the segment's u range, dist =
       the segment's v at point.x minus point.y and the answer is
       x_increasing when the segment is at or above the point, else its
       negation; outside the range dist = -1 and the answer is trimmed. */
    bool is_trimmed(const kon::ON_3dPoint &point, double &dist) const;
};

/* The curve tree of one face. */
struct trim_curve_tree {
    const kon::ON_BrepFace *face = nullptr;
    trim_curve_node *root = nullptr;                       /* owned */
    std::vector<trim_curve_node *> sorted_leaves;          /* by smallest x */
    std::map<const trim_curve_node *, int> leaf_index_map; /* built on first use */
    bool leaf_index_map_built = false;

    /* Appends, in sorted order, each segment whose end-point box B has
       u[0] <= B.max.x + 1e-6, u[1] > B.min.x - 1e-6 and
       v[0] < B.max.y + 1e-6. */
    void leaves_above(const kon::ON_Interval &u, const kon::ON_Interval &v,
                      std::list<trim_curve_node *> &out) const;
    /* Each segment with point.x <= B.max.x + tol, point.x > B.min.x - tol
       and point.y < B.max.y + tol. */
    void leaves_above_point(const kon::ON_2dPoint &point, double tol,
                            std::list<trim_curve_node *> &out) const;
    /* Each segment with point.y <= B.max.y + tol, point.y > B.min.y - tol
       and point.x < B.max.x + tol. */
    void leaves_right_of_point(const kon::ON_2dPoint &point, double tol,
                               std::list<trim_curve_node *> &out) const;
    /* The sorted positions of the listed segments, in list order; false
       (out cleared) when one is not a segment of this tree. */
    bool leaf_indexes(const std::list<trim_curve_node *> &segments, std::vector<int> &out);
    /* The segments at the given sorted positions; false (out cleared)
       when a position is out of range. */
    bool leaves_at_indexes(const std::vector<int> &positions,
                           std::list<trim_curve_node *> &out) const;
};

/* The tree of the face's trims; never null.  The B-rep must outlive it. */
trim_curve_tree *brep_curve_tree_new(const kon::ON_BrepFace &face);

/* The parts construction is made of, for a tree rebuilt from elsewhere
   (the prepared-state reader): a node with every field at its default,
   a tree of face without root or leaves, and the fill of sorted_leaves
   from the root's leaves exactly as construction sorts them. */
trim_curve_node *brep_curve_tree_node_new();
trim_curve_tree *brep_curve_tree_empty(const kon::ON_BrepFace &face);
void brep_curve_tree_sort_leaves(trim_curve_tree *tree);

/* Releases the tree with every node (null is ignored). */
void brep_curve_tree_free(trim_curve_tree *tree);

/* A node with its subtree, back to the small-object heap. */
void brep_curve_tree_node_free(trim_curve_node *node);

/* The v of the segment's curve where its u equals u (bisection, then
   false position, to within tol), and the u where its v equals v. */
double getCurveEstimateOfV(const trim_curve_node *segment, double u, double tol);
double getCurveEstimateOfU(const trim_curve_node *segment, double v, double tol);

#endif /* BREP_CURVE_TREE_H */
