/*
 * rt_tree_internal.h: the loader's seam for preparing one new solid,
 * which tests use to stand in for primitives whose rows have no
 * preparation yet, and the switches that turn off the boolean
 * evaluation's skipping of absent subtrees, its sole-region claim and
 * its memory of unclaimed partitions, and the shooter's inline sphere
 * shot.
 *
 * Invariant: null (the default) means the regular path: rt_obj_prep for
 * version 4 databases, the preparation cache otherwise.
 */
#ifndef VIRER_RT_TREE_INTERNAL_H
#define VIRER_RT_TREE_INTERNAL_H

struct rt_db_internal;
struct rt_i;
struct soltab;

typedef int (*rt_tree_prep_func_t)(struct soltab *stp, struct rt_db_internal *ip,
                                   struct rt_i *rtip);
extern rt_tree_prep_func_t rt_tree_prep_override;

/* 1 (the default): bool_eval answers false for a marked subtree none of
 * whose solids is in the partition; 0 walks every subtree, which tests
 * use as the reference. */
extern int rt_bool_skip_absent;

/* 1 (the default): a partition whose every segment's solid serves one
 * and the same region is decided by that region alone (an all-union one
 * claims unevaluated) without the region table; 0 builds the table for
 * every partition, which tests use as the reference. */
extern int rt_bool_sole_union;

/* 1 (the default): a partition left unclaimed on a ray's input list is
 * not evaluated again by a later final pass while its segments stay the
 * same and its end is settled; 0 evaluates it every time, which tests
 * use as the reference. */
extern int rt_bool_keep_unclaimed;

/* 1 (the default): the shooter answers a sphere's shot in its own loop
 * with the sphere's arithmetic; 0 calls the row's shot slot, which tests
 * use as the reference. */
extern int rt_shoot_inline_sph;

#endif /* VIRER_RT_TREE_INTERNAL_H */
