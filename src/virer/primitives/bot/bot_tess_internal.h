/*
 * bot_tess_internal.h: the two helpers of the mesh tessellation that live
 * in files of their own: the vertex sharing map (bot_tess_share.cpp) and
 * the listing a plate-mode mesh gets instead of a shell
 * (bot_tess_plate.cpp).  Private to the bot folder.
 *
 * Invariant: neither helper writes the caller's record.
 */
#ifndef VIRER_PRIMITIVES_BOT_BOT_TESS_INTERNAL_H
#define VIRER_PRIMITIVES_BOT_BOT_TESS_INTERNAL_H

#include <stddef.h>

struct rt_bot_internal;

/* A new table (ku_free it, label "rt_bot_tess: shared vertices") of one
 * entry per vertex of bot: the lowest index j whose vertex lies within
 * dist of vertex i and is its own entry (so entry j == j), taken in index
 * order; i itself when there is none.  dist must be positive and the
 * coordinates finite and below 2^44 * dist in magnitude (the tessellation
 * checks both first), so every cell number fits an int64. */
size_t *rt_bot_tess_share(const struct rt_bot_internal *bot, double dist);

/* The plate-mode listing of bot, read from a condensed copy: the mean of
 * the vertices some face uses, then for every such vertex the number of
 * faces using it and, when the record has normals, one plane line per
 * face (its third face-normal index, skipped when out of range).  The
 * record is not changed. */
void rt_bot_tess_plate_list(const struct rt_bot_internal *bot);

#endif /* VIRER_PRIMITIVES_BOT_BOT_TESS_INTERNAL_H */
