/*
 * virer/obj_prep.h: the two dispatchers of solid preparation, which
 * reach a primitive's ft_prep and ft_prep_serialize slots through the
 * row of OBJ named by the solid's type id.
 *
 * Invariant: neither touches the table for a solid with a negative type
 * id or an id outside the table; both report an empty slot as -4.
 */
#ifndef VIRER_OBJ_PREP_H
#define VIRER_OBJ_PREP_H

#include <stddef.h>

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_external;
struct rt_db_internal;
struct rt_i;
struct soltab;

/* Results besides the slot's own. */
#define RT_OBJ_PREP_MISSING_ARG (-1)
#define RT_OBJ_PREP_BAD_ID      (-2)
#define RT_OBJ_PREP_NO_SLOT     (-4)

/* ft_prep(stp, ip, rtip) of the solid's row; rtip may be null. */
int rt_obj_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

/* ft_prep_serialize(stp, ip, external, version) of the solid's row. */
int rt_obj_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                          struct ku_external *external, size_t *version);

KORVID_END_C

#endif /* VIRER_OBJ_PREP_H */
