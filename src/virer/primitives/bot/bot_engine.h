/*
 * bot_engine.h: the large-mesh engine of the triangle mesh: an eight-wide
 * bounding volume hierarchy built with the binned surface-area heuristic
 * over the kept triangles of a prepared state, walked for every hit along
 * the whole line of a ray, or front to back until a caller's test says
 * the hits found so far decide its answer.  Private to the bot folder.
 *
 * Invariant: child boxes are rounded outward to float (and grown by the
 * edge slack's margin) so that the walk never culls a triangle the
 * shared triangle test would hit; box tests run in double; a walk reads
 * the engine only, keeps its stack in its frame (bounded by the build's
 * depth limit) and its hits in the caller's growable table.
 */
#ifndef VIRER_PRIMITIVES_BOT_BOT_ENGINE_H
#define VIRER_PRIMITIVES_BOT_BOT_ENGINE_H

#include <stddef.h>
#include <stdint.h>

struct bot_specific;
struct bot_tri_ray;
struct rt_htbl;
struct xray;

/* Deepest level of the binary build; deeper subsets stay one leaf. */
#define BOT_ENGINE_MAX_DEPTH 60

/* Children of a node.  Eight makes the tree about two thirds as deep
 * as four would, and a walk waits on memory once per level. */
#define BOT_ENGINE_WIDTH 8

/* One node of eight children, four 64-byte lines.  Child k is a leaf of
 * count[k] > 0 triangles from leaf slot child[k], an inner node
 * child[k] when count[k] is 0, or empty (its box inverted) when child[k]
 * is BOT_ENGINE_NONE. */
#define BOT_ENGINE_NONE 0xffffffffu

/* Leaf slots whose vertices lie side by side, so that one vector test
 * reads a coordinate of four triangles at once: slot k's coordinate
 * `axis` of corner v (0..2) is verts[BOT_ENGINE_VERT(k, v, axis)]. */
#define BOT_ENGINE_GROUP 4
#define BOT_ENGINE_VERT(k, v, axis)                                                          \
    ((((size_t)(k) / BOT_ENGINE_GROUP) * 9 + 3 * (size_t)(v) + (size_t)(axis)) *              \
         BOT_ENGINE_GROUP +                                                                  \
     (size_t)(k) % BOT_ENGINE_GROUP)
struct bot_engine_node {
    float lo[3][BOT_ENGINE_WIDTH]; /* [axis][child] */
    float hi[3][BOT_ENGINE_WIDTH];
    uint32_t child[BOT_ENGINE_WIDTH];
    uint32_t count[BOT_ENGINE_WIDTH];
};

struct bot_engine {
    void *node_block;              /* the allocation nodes sit in */
    struct bot_engine_node *nodes; /* 64-byte aligned; the root at 0 */
    size_t nnodes;
    void *leaf_block; /* the allocation verts and tri sit in */
    void *verts;   /* by BOT_ENGINE_VERT, in the record precision; the lanes
                    * past the last slot 0 */
    uint32_t *tri; /* index in the state's triangle block, per leaf slot */
    size_t ntri;
    int depth;     /* deepest binary level made */
    double scale;  /* largest coordinate magnitude of the mesh's box */
    size_t vbytes; /* bytes of one packed coordinate */
    size_t threads; /* workers its build ran on */
};

/* Build the engine over the kept triangles of bs (vertex copy and
 * triangle block made) on up to ncpu threads (0: the library's parallel
 * default): never null. */
struct bot_engine *bot_engine_build(const struct bot_specific *bs, size_t ncpu);

/* As bot_engine_build, with the corner indices of kept triangle k read
 * from faces[3 k .. 3 k + 2] (the record's face table when every face
 * was kept; the same indices the triangle block holds) rather than from
 * the block, which is a dozen times larger. */
struct bot_engine *bot_engine_build_faces(const struct bot_specific *bs, const int *faces,
                                          size_t ncpu);

/* Append every hit of ray r with the triangles of e to tbl (hit_rayp:
 * rayp), unsorted. */
void bot_engine_shoot(const struct bot_engine *e, const struct bot_specific *bs,
                      const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl);

/* The caller's test of a front-to-back walk: given that tbl holds every
 * hit nearer than complete (and maybe some farther), 1 when the hits
 * decide the answer; else 0 with *need the completeness bound that would
 * decide it if no nearer hit turned up (infinity: more hits needed). */
typedef int (*bot_engine_decide)(void *ctx, struct rt_htbl *tbl, double complete, double *need);

/* Walk front to back, appending hits to tbl, and stop as soon as decide
 * says the hits decide the answer: 1 then, 0 when the hits of the whole
 * line are in tbl (decide never said so). */
int bot_engine_shoot_first(const struct bot_engine *e, const struct bot_specific *bs,
                           const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl,
                           bot_engine_decide decide, void *ctx);

/* Bytes of e's verts. */
size_t bot_engine_vert_bytes(const struct bot_engine *e);

/* Bytes the engine holds. */
size_t bot_engine_bytes(const struct bot_engine *e);

/* Free the engine and all it holds. */
void bot_engine_free(struct bot_engine *e);

#endif /* VIRER_PRIMITIVES_BOT_BOT_ENGINE_H */
