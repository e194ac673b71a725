/*
 * virer/primitives/part_tess.h: the tessellation slot of the particle row
 * (primitives/part/part_tess.cpp).
 *
 * Invariant: a refused record or mesh size makes nothing in the model.
 */
#ifndef VIRER_PRIMITIVES_PART_TESS_H
#define VIRER_PRIMITIVES_PART_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* A region of one closed shell traced over the particle's hull, stored
 * through r: each end sphere's cap in n rings from its pole to its
 * tangent circle (n = pi/2 over the tolerance's angle step, at least 2),
 * the frustum between the tangent circles in 4n quadrilaterals; every
 * vertexuse carries the outward normal (reversed on the OT_OPPOSITE
 * side).  0; -1 (with a message, nothing made) for a particle whose hull
 * is one ball, a radius below the distance tolerance, a number that is
 * not finite or more than PRIM_TESS_MAX_FACES faces; -1 when a face plane
 * cannot be computed (the region made so far stays in m and *r). */
int rt_part_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PART_TESS_H */
