/*
 * virer/rt_prep.h: preparation of a loaded ray-trace instance (model
 * bounds, region and solid tables, region-to-solid lists, padding and the
 * space partition), the ray/box slab test, the bounding-box query for one
 * region and the plot files of prepared solids.
 *
 * Invariant: preparation runs under RT_SEM_RESULTS from start to end and
 * clears rti_needprep last with a release store, so a thread that reads 0
 * with an acquire load sees a finished instance.
 */
#ifndef VIRER_RT_PREP_H
#define VIRER_RT_PREP_H

#include <stdio.h>

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

union tree;
struct region;
struct resource;
struct rt_i;
struct soltab;
struct xray;

/* Prepare rtip on the calling thread (rt_prep_parallel with 1 CPU). */
KORVID_EXPORT void rt_prep(struct rt_i *rtip);

/* Prepare rtip; ncpu workers cut the space partition (the same partition
 * as with one; 0 is every available processor), and it appears in trace
 * lines.  A second call warns and changes nothing. */
void rt_prep_parallel(struct rt_i *rtip, int ncpu);

/* Prepare rtip unless it is prepared already (then silently nothing):
 * the shooter's guard, safe from many threads at once.  Returns with the
 * instance prepared, as seen through an acquire load of rti_needprep. */
void rt_prep_once(struct rt_i *rtip);

/* Add regp to st_regions of every solid its tree uses, once per use.
 * Walks every operator, binary and unary, without recursion. */
void rt_solid_bitfinder(union tree *treep, struct region *regp, struct resource *resp);

/* Slab test of the ray's line against a box: 1 with r_min / r_max set to
 * the entry and exit distances, 0 for a miss (ray unchanged).  invdir
 * holds 1/d per component, infinite for a zero component. */
int rt_in_rpp(struct xray *rp, const fastf_t *invdir, const fastf_t *min, const fastf_t *max);

/* Box of the first region named name (or whose last path component is
 * name): 1 with min / max filled, 0 when none matches or it has no box. */
KORVID_EXPORT int rt_rpp_region(struct rt_i *rtip, const char *reg_name, fastf_t *min_rpp,
                                fastf_t *max_rpp);

/* The wireframe of one prepared solid as plot3: 0, -1 on failure, -3
 * when there is nothing to draw. */
int rt_plot_solid(FILE *fp, struct rt_i *rtip, const struct soltab *stp, struct resource *resp);

/* The padded model box and the wireframe of every bounded solid. */
void rt_plot_solids(FILE *fp, struct rt_i *rtip, struct resource *resp);

/* The partition step of preparation: rt_cut_it, behind one call so that
 * preparation does not depend on the partition's internals. */
void rt_prep_build_partition(struct rt_i *rtip);

KORVID_END_C

#endif /* VIRER_RT_PREP_H */
