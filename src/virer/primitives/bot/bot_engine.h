/*
 * bot_engine.h: the large-mesh engine of the triangle mesh: a bounding
 * volume hierarchy built with the surface-area heuristic over the kept
 * triangles of a prepared state, walked for every hit along the whole
 * line of a ray.  Private to the bot folder.
 *
 * Invariant: node boxes are rounded outward (and grown by the edge
 * slack's margin) so that the walk never culls a triangle the shared
 * triangle test would hit; a walk reads the engine only, keeps its stack
 * in its frame (bounded by the build's depth limit) and its hits in the
 * caller's table.
 */
#ifndef VIRER_PRIMITIVES_BOT_BOT_ENGINE_H
#define VIRER_PRIMITIVES_BOT_BOT_ENGINE_H

#include <stddef.h>
#include <stdint.h>

struct bot_specific;
struct bot_tri_ray;
struct rt_htbl;
struct xray;

/* Deepest level a build makes; deeper subsets stay one leaf. */
#define BOT_ENGINE_MAX_DEPTH 60

/* One node: a leaf when count > 0 (triangles first .. first+count-1 of
 * the leaf order), else an interior node with children first and
 * first + 1, an even slot, so the pair fills one 64-byte line. */
struct bot_engine_node {
    float box[6]; /* minimum x, y, z, then maximum x, y, z */
    uint32_t first;
    uint32_t count;
};

struct bot_engine {
    void *node_block;                /* the allocation nodes sit in */
    struct bot_engine_node *nodes;   /* 64-byte aligned */
    size_t nnodes;
    void *verts;     /* 9 per triangle in leaf order, in the record precision */
    uint32_t *tri;   /* index in the state's triangle block, per leaf slot */
    size_t ntri;
    int depth;       /* deepest level made */
    size_t vbytes;   /* bytes of one packed coordinate */
};

/* Build the engine over the kept triangles of bs (vertex copy and
 * triangle block made): never null. */
struct bot_engine *bot_engine_build(const struct bot_specific *bs);

/* Append every hit of ray r with the triangles of e to tbl (hit_rayp:
 * rayp), unsorted. */
void bot_engine_shoot(const struct bot_engine *e, const struct bot_specific *bs,
                      const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl);

/* Bytes the engine holds. */
size_t bot_engine_bytes(const struct bot_engine *e);

/* Free the engine and all it holds. */
void bot_engine_free(struct bot_engine *e);

#endif /* VIRER_PRIMITIVES_BOT_BOT_ENGINE_H */
