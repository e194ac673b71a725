/*
 * kg/diameter.h: the approximate diameter of a 3-D point set, found by a
 * branch-and-bound over pairs of nodes of a lazily split point-set tree.
 *
 * A search works on its own copy of an array of point references (each a
 * pointer to three doubles); it reorders only the copy and compares points
 * by pointer identity.  With tolerance 0 the result is the exact diameter
 * (3-D, or measured in the plane perpendicular to a unit direction).
 * Memory comes from the C runtime; an allocation failure stops the search
 * with the best pair found so far (the search's `failed` flag is then set).
 */
#ifndef KG_DIAMETER_H
#define KG_DIAMETER_H

#include "korvid_export.h"

#include <stdint.h>

#define KG_OBB_DIAMETER_MAGIC 0x6f626264U /* type name "obb_diameter_search" */

/* Node pairs whose nodes both hold at most this many + 1 points are brute
 * forced; the search doubles it while its heap is large. */
#define KG_OBB_THRESHOLD_BRUTE 40

KORVID_BEGIN_C

/* One node of the point-set tree: the inclusive range first..last of the
 * search's reference copy and the bounding box of those points.  An empty
 * node (last < first) has 1e20 in every minimum and -1e20 in every maximum. */
struct obb_tree_node {
    double box_min[3];
    double box_max[3];
    int first;
    int last;
    double box_diameter;        /* length of the box diagonal */
    struct obb_tree_node *left; /* null until the node is split */
    struct obb_tree_node *right;
};

/* Two nodes (possibly the same one) and an upper bound of the distance
 * between a point of a and a point of b. */
struct obb_node_pair {
    struct obb_tree_node *a;
    struct obb_tree_node *b;
    double bound;
};

/* The best pair found so far. */
struct obb_best_pair {
    double length;
    const double *p;
    const double *q;
};

/* Max-heap of node pairs ordered by bound (array layout, root at 0). */
struct obb_pair_heap {
    struct obb_node_pair *array;
    int count;
    int capacity;
};

/* Nodes are carved out of chunks owned by the search. */
struct obb_node_chunk;

struct obb_diameter_search {
    uint32_t magic;      /* KG_OBB_DIAMETER_MAGIC */
    const double **refs; /* the search's own reordered copy */
    struct obb_tree_node *root;
    struct obb_best_pair best;
    int count;
    int threshold_brute;
    int failed; /* an allocation failed; best stands */
    struct obb_node_chunk *chunks;
};

/*
 * kg_obb_diameter_search_create: a search over count points given by refs
 * (copied; the points themselves are not).  Builds the root node.  Returns
 * null only when memory runs out.  count < 1 gives a search whose runs
 * leave a best pair of length 0 with null points.
 */
struct obb_diameter_search *kg_obb_diameter_search_create(const double *const *refs, int count);

/*
 * kg_obb_diameter: runs the 3-D search with relative tolerance eps (0 for
 * the exact diameter); the result is left in s->best.
 */
void kg_obb_diameter(struct obb_diameter_search *s, double eps);

/*
 * kg_obb_projected_diameter: as kg_obb_diameter with distances measured in
 * the plane perpendicular to the unit vector dir.  Reuses and refines the
 * tree of an earlier run.
 */
void kg_obb_projected_diameter(struct obb_diameter_search *s, double eps, const double dir[3]);

/* kg_obb_diameter_search_destroy: releases the tree, the copy and s. */
void kg_obb_diameter_search_destroy(struct obb_diameter_search *s);

KORVID_END_C

#endif /* KG_DIAMETER_H */
