/*
 * rt_walk_internal.h: the switch tests use to turn off the stacked cell
 * walk's passing over leaves whose solids a ray has already met.
 *
 * Invariant: written only while no ray is being shot.
 */
#ifndef VIRER_RT_WALK_INTERNAL_H
#define VIRER_RT_WALK_INTERNAL_H

/* 1 (the default): once a ray has had one leaf's solids shot, a stacked
 * walk passes over the leaves that list only solids every leaf lists; 0
 * returns every leaf that lists something, which tests use as the
 * reference. */
extern int rt_walk_skip_everywhere;

#endif /* VIRER_RT_WALK_INTERNAL_H */
