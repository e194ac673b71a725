/*
 * virer/rt_shoot.h: the ray shooter, the engine's main entry: one
 * application's ray fired through a prepared instance, the caller's
 * callbacks receiving the final partitions or the miss.
 *
 * Invariant: a ray takes all its storage from the resource named in the
 * application (rt_uniresource when none) and gives it all back before
 * rt_shootray returns; concurrent rays need distinct resources with
 * distinct CPU numbers, each registered in the instance.
 */
#ifndef VIRER_RT_SHOOT_H
#define VIRER_RT_SHOOT_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct application;
struct rt_i;
struct rt_shootray_status;
struct seg;
union cutter;

/* Shoot ap's ray into ap->a_rt_i (prepared first when needed).  With
 * partitions a_hit(ap, final partitions, segments) is called, otherwise
 * a_miss(ap); the lists are valid only during that call.  A direction of
 * zero length or with a component that is not finite is a miss.  Returns
 * the callback's result, kept in a_return (0 when the callback is null). */
KORVID_EXPORT int rt_shootray(struct application *ap);

/* Debug plot of one visited cell ("cell<n>.plot3" in the working
 * directory): the padded model box, the cell and its solids, the ray in
 * the cell, and the waiting segments (or the rest of the ray). */
void rt_plot_walk_cell(const union cutter *cutp, const struct rt_shootray_status *ssp,
                       const struct seg *waiting, struct rt_i *rtip);

KORVID_END_C

#endif /* VIRER_RT_SHOOT_H */
