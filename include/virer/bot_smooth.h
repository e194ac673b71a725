/*
 * virer/bot_smooth.h: per-vertex smoothing normals of a
 * triangle mesh (bot/bot_smooth.cpp).
 *
 * Invariant: a refused or failed call leaves the record as it was; a
 * successful one replaces its normal tables by one normal per face
 * corner and sets RT_BOT_HAS_NORMALS and RT_BOT_USE_NORMALS.
 */
#ifndef VIRER_BOT_SMOOTH_H
#define VIRER_BOT_SMOOTH_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct db_i;
struct rt_bot_internal;

/* Results of rt_bot_smooth. */
#define RT_BOT_SMOOTH_OK         0
#define RT_BOT_SMOOTH_NO_LOAD    (-1) /* the mesh could not be loaded for ray tracing */
#define RT_BOT_SMOOTH_BAD_ANGLE  (-2) /* angle outside 0 .. pi */
#define RT_BOT_SMOOTH_UNORIENTED (-3) /* unoriented and not a solid */
#define RT_BOT_SMOOTH_NO_FACES   (-4) /* nothing to smooth */

/*
 * Give every face corner the unit sum of the normals of the faces around
 * its vertex that lie within angle (radians) of the face's own normal.
 * Face normals follow the vertex order of an oriented mesh; an unoriented
 * solid gets them by shooting the mesh stored as bot_name in dbip, one
 * ray per face.  One of the RT_BOT_SMOOTH_ results; anything but
 * RT_BOT_SMOOTH_OK leaves the record untouched.
 */
KORVID_EXPORT int rt_bot_smooth(struct rt_bot_internal *bot, const char *bot_name,
                                struct db_i *dbip, double angle);

KORVID_END_C

#endif /* VIRER_BOT_SMOOTH_H */
