/*
 * bot_engine.cpp: walk of the large-mesh engine: a node's eight child
 * boxes are tested at once in double precision (AVX2 when the processor
 * has it, else the same numbers two lanes at a time) and each candidate
 * triangle goes to the shared triangle test; every hit along the line of
 * the ray, or front to back until the caller's decision holds.  Release
 * and size of an engine.
 *
 * Invariant: the boxes hold their triangles (see bot_engine_build.cpp),
 * so the walk reports exactly the hits the face-list shot reports, bit
 * for bit, on every processor; a front-to-back walk that stops has every
 * hit nearer than the completeness bound it gave its caller.
 */
#include "virer/primitives/bot/bot_engine.h"

#include <math.h>
#include <stddef.h>
#include <string.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "ku/malloc.h"
#include "virer/primitives/bot/bot_tri.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_htbl.h"

/* The walks, compiled for AVX2 and for the baseline: the same code and
 * the same numbers (no fused multiply-add is enabled). */
#if defined(__x86_64__) && defined(__GNUC__)
#define BOT_ENGINE_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define BOT_ENGINE_WALK_AVX 1
namespace bot_walk_avx2 {
#include "virer/primitives/bot/bot_engine_walk.h"
} // namespace bot_walk_avx2
#undef BOT_ENGINE_WALK_AVX
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
#define BOT_ENGINE_AVX2 0
#endif
#define BOT_ENGINE_WALK_AVX 0
namespace bot_walk_base {
#include "virer/primitives/bot/bot_engine_walk.h"
} // namespace bot_walk_base
#undef BOT_ENGINE_WALK_AVX

/* 1 when the walks may use AVX2 (asked of the processor once). */
static int bot_engine_avx2(void)
{
#if BOT_ENGINE_AVX2
    static const int have = __builtin_cpu_supports("avx2") ? 1 : 0;
    return have;
#else
    return 0;
#endif
}

void bot_engine_shoot(const struct bot_engine *e, const struct bot_specific *bs,
                      const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl)
{
    if (!e || e->ntri == 0)
        return;
    int floats = (bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
#if BOT_ENGINE_AVX2
    if (bot_engine_avx2()) {
        if (floats)
            bot_walk_avx2::bot_engine_all<struct tri_specific_float, float>(e, bs, r, rayp, tbl);
        else
            bot_walk_avx2::bot_engine_all<struct tri_specific_double, double>(e, bs, r, rayp, tbl);
        return;
    }
#endif
    if (floats)
        bot_walk_base::bot_engine_all<struct tri_specific_float, float>(e, bs, r, rayp, tbl);
    else
        bot_walk_base::bot_engine_all<struct tri_specific_double, double>(e, bs, r, rayp, tbl);
}

int bot_engine_shoot_first(const struct bot_engine *e, const struct bot_specific *bs,
                           const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl,
                           bot_engine_decide decide, void *ctx)
{
    if (!e || e->ntri == 0)
        return 0;
    int floats = (bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
#if BOT_ENGINE_AVX2
    if (bot_engine_avx2())
        return floats ? bot_walk_avx2::bot_engine_first<struct tri_specific_float, float>(
                            e, bs, r, rayp, tbl, decide, ctx)
                      : bot_walk_avx2::bot_engine_first<struct tri_specific_double, double>(
                            e, bs, r, rayp, tbl, decide, ctx);
#endif
    return floats ? bot_walk_base::bot_engine_first<struct tri_specific_float, float>(
                        e, bs, r, rayp, tbl, decide, ctx)
                  : bot_walk_base::bot_engine_first<struct tri_specific_double, double>(
                        e, bs, r, rayp, tbl, decide, ctx);
}

size_t bot_engine_vert_bytes(const struct bot_engine *e)
{
    size_t groups = (e->ntri + BOT_ENGINE_GROUP - 1) / BOT_ENGINE_GROUP;
    return groups * 9 * BOT_ENGINE_GROUP * e->vbytes;
}

size_t bot_engine_bytes(const struct bot_engine *e)
{
    return sizeof(*e) + e->nnodes * sizeof(struct bot_engine_node) + e->ntri * sizeof(uint32_t) +
           bot_engine_vert_bytes(e);
}

void bot_engine_free(struct bot_engine *e)
{
    if (!e)
        return;
    if (e->node_block)
        ku_free(e->node_block, "bot_engine nodes");
    if (e->leaf_block)
        ku_free(e->leaf_block, "bot_engine leaves");
    ku_free(e, "struct bot_engine");
}
