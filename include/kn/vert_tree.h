/*
 * kn/vert_tree.h: a k-d tree that de-duplicates vertices under a squared
 * distance tolerance while a tessellator emits them, handing out dense,
 * stable indices into one growing array of vertices.
 *
 * Cut nodes ('n') send a vertex to `higher` when cut_val <= its coordinate
 * on axis `coord`, else to `lower`; every stored vertex sits on the side
 * it would be sent to.  Leaves ('l') hold one index.  A tree is used by one
 * thread at a time.
 */
#ifndef KN_VERT_TREE_H
#define KN_VERT_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "kn/vmath.h"
#include "ku/magic.h"

KORVID_BEGIN_C

#define KN_VERT_TREE_VERTICES 1   /* vertices only: the kind built here */
#define KN_VERT_TREE_NORMALS  2   /* vertices with normals: recognised only */
#define KN_VERT_TREE_GROW     512 /* vertices added to the array at a time */

#define KN_VERT_TREE_CUT      'n'
#define KN_VERT_TREE_LEAF     'l'

union vert_tree {
    char type;
    struct {
        char type; /* KN_VERT_TREE_CUT */
        fastf_t cut_val;
        size_t coord;            /* 0 x, 1 y, 2 z */
        union vert_tree *higher; /* coordinate >= cut_val */
        union vert_tree *lower;  /* coordinate < cut_val */
    } vnode;
    struct {
        char type;    /* KN_VERT_TREE_LEAF */
        size_t index; /* vertex in the_array */
    } vleaf;
};

struct kn_vert_tree {
    uint32_t magic;        /* KN_VERT_TREE_MAGIC */
    uint32_t tree_type;    /* KN_VERT_TREE_VERTICES */
    union vert_tree *root; /* null while empty */
    fastf_t *the_array;    /* three doubles per vertex */
    size_t curr_vert;      /* vertices stored */
    size_t max_vert;       /* capacity of the_array in vertices */
};

/* A new, empty tree of vertices with room for KN_VERT_TREE_GROW of them. */
struct kn_vert_tree *kn_vert_tree_create(void);

/*
 * Index of a stored vertex within tolerance (a squared distance: a match
 * when tolerance >= dx^2 + dy^2 + dz^2) of (x, y, z), or of the vertex
 * newly stored for it.  When several stored vertices qualify, the one on
 * the tree's own path for the point is preferred.  A bad tree pointer and
 * a tree of normals are fatal; a damaged tree is reported on the standard
 * error stream and the vertex is stored without being linked.
 */
size_t kn_vert_tree_add(struct kn_vert_tree *tree, double x, double y, double z, double tolerance);

/*
 * Free every node and the vertex array and zero root, the_array,
 * curr_vert and max_vert; magic and tree_type stay and the caller frees
 * the record.  A null tree, or one without root, is left as it is (so a
 * tree that never received a vertex keeps its array).
 */
void kn_vert_tree_reset(struct kn_vert_tree *tree);

KORVID_END_C

#endif /* KN_VERT_TREE_H */
