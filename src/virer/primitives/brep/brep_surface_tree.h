/*
 * brep_surface_tree.h: the surface tree of one B-rep face, a bounding-
 * volume hierarchy over the face's parameter rectangle: patches split at
 * interior knots first, then geometrically until nearly flat, each leaf
 * with its model-space box, its parameter intervals, a seed point and
 * normal, and its trim status (outside, inside, or tested per hit against
 * the curve tree); and the ray's walk down to the leaves it crosses.
 *
 * Invariant: a node has child nodes or trims above it, never both (only
 * leaves carry trims); after construction a node with children has the
 * union of their boxes.  Every node knows its face.  Nodes and child lists
 * come from the small-object heap and go back through bv_node_free; a
 * built tree is read-only and changes nothing of the B-rep.  A build makes
 * at most surface_tree_node_bound(depth_limit) nodes, whatever the face.
 */
#ifndef BREP_SURFACE_TREE_H
#define BREP_SURFACE_TREE_H

#include <deque>
#include <list>
#include <vector>

#include "brep_curve_tree.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane.h"

struct bv_node;

/* What a node holds below it. */
struct bv_child_list {
    std::vector<bv_node *> nodes;             /* owned, in subdivision order */
    std::list<trim_curve_node *> trims_above; /* leaves only; not owned */
};

struct bv_node {
    kon::ON_BoundingBox bbox;
    kon::ON_Interval u;
    kon::ON_Interval v;
    bool check_trim = false; /* each hit needs the point-in-face test */
    bool trimmed = false;    /* wholly outside the face */
    kon::ON_3dPoint estimate;
    kon::ON_3dVector normal;
    const trim_curve_tree *ctree = nullptr; /* not owned; may be null */
    const kon::ON_BrepFace *face = nullptr; /* the face; null on the prepared root */
    bv_child_list *children = nullptr;      /* owned */

    bool is_leaf() const
    {
        return children->nodes.empty();
    }
    /* Appends every untrimmed leaf under this node whose box the ray's
       line crosses (boxes behind the origin included); true when this
       node's box is crossed (a leaf: and it was appended). */
    bool collect_hit_leaves(const kon::ON_3dPoint &origin, const kon::ON_3dVector &dir,
                            std::vector<const bv_node *> &leaves) const;
    void add_child(bv_node *child);
    /* A node with children takes the union of their boxes, recursively. */
    void build_bbox();
    /* Fills trims_above, check_trim and trimmed of a new leaf; a leaf of a
       face without a curve tree lies inside. */
    void classify_trims();
    /* The point-in-face test: true when uv lies outside the face.  closest
       (pointing at a null pointer) gets the nearest trim segment and
       closest_dist its distance (-1 when none). */
    bool is_trimmed(const kon::ON_2dPoint &uv, const trim_curve_node **closest,
                    double *closest_dist, double tol) const;
};

/* A new node over box (flat axes widened by 0.001 each side) with an empty
   child list; never null. */
bv_node *bv_node_new(const kon::ON_BoundingBox &box, const trim_curve_tree *ctree,
                     const kon::ON_BrepFace *face);

/* The node with its descendants, back to the small-object heap. */
void bv_node_free(bv_node *node);

struct face_bv_tree {
    trim_curve_tree *ctree = nullptr; /* owned; null without trims */
    bool remove_trimmed = false;
    const kon::ON_BrepFace *face = nullptr;
    bv_node *root = nullptr; /* owned; null without a surface */
    int depth_limit = 0;
    double tol = 0.0;
    long node_budget = 0; /* past this many nodes made, every patch is a leaf */
    long nodes_made = 0;  /* by the build, the ones it dropped included */
    bool estimate_failed = false; /* a seed normal could not be evaluated */
    std::deque<kon::ON_Plane *> frame_pool;

    bv_node *root_node() const
    {
        return root;
    }
    const kon::ON_Surface *surface() const
    {
        return face ? face->SurfaceOf() : nullptr;
    }
};

/* Nodes a build may make before it stops splitting: twice a full
   four-way tree of depth_limit levels, the most a face without interior
   knots can have.  Splits at knots alone do not grow a tree (a surface
   with knots inserted keeps its count), but the split at knots and the
   split by shape each count depth from 0, so without a budget the tree
   of a face with many knots and a wild shape grows as the product of
   the two. */
long surface_tree_node_budget(int depth_limit);

/* Nodes a build of depth_limit makes at most: the budget, plus one leaf
   for each child still to come of the splits under way when it runs out
   (three per split level of the deepest path, at most depth_limit levels
   at knots and depth_limit by shape, one more for the innermost split)
   and the patch that changed phase then. */
long surface_tree_node_bound(int depth_limit);

/* Builds the tree of face.  The result is never null; when a seed normal
   cannot be evaluated estimate_failed is set (the tree is then not to be
   used).  The B-rep must outlive the tree. */
face_bv_tree *face_bv_tree_new(const kon::ON_BrepFace &face, bool remove_trimmed, int depth_limit,
                               double within_distance_tol);

/* Releases the tree, its curve tree and, when free_root is set, its root
   subtree (a prepared state that took the root as a child frees it
   there); null is ignored. */
void face_bv_tree_free(face_bv_tree *tree, bool free_root);

/* Flatness tests over a frame set of nine frames. */
bool brep_tree_is_flat(const kon::ON_Plane *frames, double t);
bool brep_tree_is_straight(const kon::ON_Plane *frames, double t);
bool brep_tree_is_flat_u(const kon::ON_Plane *frames, double t);
bool brep_tree_is_flat_v(const kon::ON_Plane *frames, double t);

#endif /* BREP_SURFACE_TREE_H */
