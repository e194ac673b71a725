/*
 * sph.cpp: the sphere row's own storage-group slots.  The ray slot group goes
 * in sph_ray.cpp; everything else of the row is the ellipsoid's.
 *
 * Invariant: nothing here allocates or reads stored bytes.
 */
#include "virer/primitives/sph.h"

#include "ku/bomb.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

int rt_sph_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}
