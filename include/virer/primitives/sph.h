/*
 * virer/primitives/sph.h: the slots of the sphere row (ID_SPH) that are its
 * own; its record and every other slot are the ellipsoid's
 * (virer/primitives/ell.h).
 *
 * Invariant: a sphere is an rt_ell_internal whose three semi-axes have one
 * length; the storage slots do not check that, preparation does.
 */
#ifndef VIRER_PRIMITIVES_SPH_H
#define VIRER_PRIMITIVES_SPH_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct pc_pc_set;
struct rt_db_internal;

/* Verifies ip (when given) and returns 0; the parameter record is not
 * touched. */
int rt_sph_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SPH_H */
