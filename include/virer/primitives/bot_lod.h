/*
 * virer/primitives/bot_lod.h: the level-of-detail vertex tree
 * (bot/bot_lod.cpp): an octree of vertex clusters over a triangle mesh
 * whose active front (the boundary) moves up and down the tree as a
 * caller's test folds and unfolds nodes.  A triangle is drawn with each
 * corner replaced by the boundary node above it (its proxy); triangles
 * whose corners fall into one node vanish.
 *
 * Invariant of a finished tree: every vertex has exactly one boundary
 * node on its path from the root; the nodes above it are interior, the
 * ones below inactive.  A triangle is stored in the node where two of its
 * corners first meet and is on its owner's live list exactly while that
 * node is interior.  Owners are never deeper than LOD_OWNER_DEPTH.
 *
 * Building state belongs to one lod_build, so trees may be built on
 * several threads at once; a finished tree is touched only by the calls
 * given it.  Memory comes from the system allocator; a failed allocation
 * makes the build fail, never the process.
 */
#ifndef VIRER_PRIMITIVES_BOT_LOD_H
#define VIRER_PRIMITIVES_BOT_LOD_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"

KORVID_BEGIN_C

/* Levels a node id can hold: 3 bits per level in a 64-bit path. */
#define LOD_MAX_DEPTH 21
/* Live triangles hang on owners no deeper than this. */
#define LOD_OWNER_DEPTH 4

/* status */
#define LOD_BOUNDARY 0
#define LOD_INACTIVE 1
#define LOD_INTERIOR 2

/* A node's path from the root: level L takes child number
 * (path >> 3L) & 7, counted along the sibling list. */
struct lod_id {
    uint64_t path;
    uint8_t depth;
};

struct lod_node;

struct lod_tri {
    struct lod_id corner[3];   /* while adding: path = vertex index */
    struct lod_node *proxy[3]; /* boundary nodes standing for the corners */
    struct lod_node *owner;    /* common ancestor, at most LOD_OWNER_DEPTH */
    double normal[3][3];
    unsigned char color[3][3];
    struct lod_tri *next; /* live list of the owner */
    struct lod_tri *prev;
};

/* A node block holds the node and, right after it, its subtri_count
 * stored triangles (lod_node_tris). */
struct lod_node {
    uint8_t depth;
    int subtri_count; /* triangles stored in the node */
    int status;       /* LOD_BOUNDARY, LOD_INACTIVE, LOD_INTERIOR */
    double pos[3];    /* vertex, or mean of the vertices below */
    struct lod_tri *live;
    struct lod_node *bnext; /* boundary ring */
    struct lod_node *bprev;
    struct lod_node *parent;
    struct lod_node *child; /* first child */
    struct lod_node *sibling;
};

/* The triangles stored in node n (n must be a node of a finished tree). */
static inline struct lod_tri *lod_node_tris(struct lod_node *n)
{
    return (struct lod_tri *)(void *)(n + 1);
}

struct lod_build;

/* Results of a fold test beside 0 (unfold). */
#define LOD_FOLD 1

typedef int (*lod_test_fn)(struct lod_node *node, void *data);
typedef void (*lod_visit_fn)(struct lod_node *node, void *data);

/*
 * Building, in this order: begin; add every vertex and triangle; end the
 * geometry; cluster every vertex node; end the tree.  Any call may fail
 * (null); the build then stays failed and lod_end_tree, which must be
 * called once for every build begun, releases it and returns null.
 */

/* A new, empty build with room for 1024 nodes and triangles; null when
 * memory runs out. */
struct lod_build *lod_begin_tree(void);

/* Append a vertex node at (x, y, z); its index is the number of earlier
 * calls.  The pointer lasts until the next add (arrays grow by
 * doubling); null on failure. */
struct lod_node *lod_add_node(struct lod_build *b, double x, double y, double z);

/* Append a triangle over vertex indices i0..i2 with a normal and a colour
 * (r, g, b) per corner; the pointer lasts until the next add; null on
 * failure.  Indices are checked when the tree is finished. */
struct lod_tri *lod_add_tri(struct lod_build *b, size_t i0, size_t i1, size_t i2,
                            const double n0[3], const double n1[3], const double n2[3],
                            const unsigned char c0[3], const unsigned char c1[3],
                            const unsigned char c2[3]);

/* Shrink both arrays to their counts; the node array (vertex i at index
 * i), stable until the tree is finished.  Null on failure or when no
 * vertex was added. */
struct lod_node *lod_end_geometry(struct lod_build *b);

/* The root of an octree over the n listed vertex nodes, built at depth
 * (0 for the caller).  A split that separates nothing deals the nodes to
 * the octants in turn.  The list is reordered.  Null on failure,
 * including a tree that would be deeper than LOD_MAX_DEPTH levels. */
struct lod_node *lod_cluster_octree(struct lod_build *b, struct lod_node **list, size_t n,
                                    int depth);

/* Finish: ids, triangles stored where they collapse, nodes relocated
 * into blocks, the root the only boundary node.  Releases the build
 * (also a failed one).  The root, or null with a message when the build
 * failed, the vertices do not form one tree, or a face names a vertex
 * that does not exist. */
struct lod_node *lod_end_tree(struct lod_build *b);

/* Move the front from node: a node not interior stays (subtree not
 * visited) when test is non-zero and unfolds otherwise; an interior node
 * folds (subtree not visited) when test returns LOD_FOLD; then the same
 * for every child that has children. */
void lod_adjust_tree(struct lod_node *node, lod_test_fn test, void *data);

/* Call visit top-down from node, down to LOD_OWNER_DEPTH.  visible (or
 * null: all visible) returning 0 skips a subtree, 2 marks it wholly
 * visible. */
void lod_walk_tree(struct lod_node *node, lod_visit_fn visit, lod_test_fn visible, void *data);

/* Move each proxy of t to the boundary node on its corner's path. */
void lod_update_tri_proxies(struct lod_tri *t);

/* The node reached from root along id's path, or null when the path
 * leaves the tree. */
struct lod_node *lod_node_of_id(struct lod_id id, struct lod_node *root);

/* Release every node block of the tree. */
void lod_free_tree(struct lod_node *root);

/* Bytes held by the tree's node blocks. */
size_t lod_tree_bytes(const struct lod_node *root);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BOT_LOD_H */
