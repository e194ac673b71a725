/*
 * rt_tree_internal.h: the loader's seam for preparing one new solid,
 * which tests use to stand in for primitives whose rows have no
 * preparation yet.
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

#endif /* VIRER_RT_TREE_INTERNAL_H */
