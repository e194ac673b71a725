/*
 * virer/primitives/tor_tess.h: the tessellation slot of the torus row
 * (primitives/tor/tor_tess.cpp).
 *
 * Invariant: a refused record or mesh size makes nothing in the model.
 */
#ifndef VIRER_PRIMITIVES_TOR_TESS_H
#define VIRER_PRIMITIVES_TOR_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* A region of one closed shell of nsweep x ntube quadrilaterals (the
 * counts of tor_seg_counts) wound outward, every vertexuse carrying the
 * tube's normal (reversed on the OT_OPPOSITE side), stored through r.
 * 0; -1 before anything is made for a record holding a number that is not
 * finite, a radius that is not positive or a mesh of more than
 * PRIM_TESS_MAX_FACES faces (with a message); -1 when a face plane cannot
 * be computed (the region made so far stays in m and in *r). */
int rt_tor_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TOR_TESS_H */
