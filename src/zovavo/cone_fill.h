/*
 * zovavo/cone_fill.h: the truncated right cone record the cone writers
 * store, built apart from the store so that it can be checked alone.
 *
 * Invariant: a filled record has a and b perpendicular to h and to each
 * other, of the base radius, and c, d parallel to them of the top radius.
 */
#ifndef ZOVAVO_CONE_FILL_H
#define ZOVAVO_CONE_FILL_H

#include "kn/vmath.h"

struct rt_tgc_internal;

/* Heights of squared length at or below this are degenerate. */
#define MK_CONE_MIN_HEIGHT_SQ 1e-39

/* Fill tgc as a right cone: 0, or -1 (tgc untouched) for a degenerate
 * height. */
int mk_cone_fill(struct rt_tgc_internal *tgc, const point_t base, const vect_t height,
                 fastf_t radbase, fastf_t radtop);

#endif /* ZOVAVO_CONE_FILL_H */
