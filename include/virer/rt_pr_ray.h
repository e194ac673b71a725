/*
 * virer/rt_pr_ray.h: trace renderings of the records of one ray: hits,
 * segments, partitions and partition lists, and the value of a region's
 * boolean tree over a partition.
 *
 * Invariant: every printer only reads its records (after checking their
 * magics) and logs each rendering in one piece, so lines of concurrent
 * rays do not interleave inside a record.
 */
#ifndef VIRER_RT_PR_RAY_H
#define VIRER_RT_PR_RAY_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct hit;
struct ku_vls;
struct partition;
struct rt_i;
struct seg;
union tree;

/* "<indent><prefix>HIT dist=%g (surf %d)\n". */
void rt_pr_hit(const char *prefix, const struct hit *hitp);

/* One line naming the segment, its solid, distances, bit and ray number. */
void rt_pr_seg(const struct seg *segp);

/* Append the rendering of one partition (entry and exit, hits, the
 * solids and segments covering it, its region). */
void rt_pr_pt_vls(struct ku_vls *vls, const struct rt_i *rtip, const struct partition *pp);

/* Log one partition. */
void rt_pr_pt(const struct rt_i *rtip, const struct partition *pp);

/* Log a whole list under a title. */
void rt_pr_partitions(const struct rt_i *rtip, const struct partition *phead, const char *title);

/* Log one line of the tree's value over pp: mode 0 the leaf values, 1
 * the solid names, 2 the solid bits. */
void rt_pr_tree_val(const union tree *tp, const struct partition *partp, int pr_name, int lvl);

KORVID_END_C

#endif /* VIRER_RT_PR_RAY_H */
