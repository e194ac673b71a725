/*
 * virer/primitives/superell_tess.h: the tessellation slot of the
 * superellipsoid row (primitives/superell/superell_tess.cpp), which has no
 * mesh to make.
 *
 * Invariant: the slot makes nothing and leaves *r as it was.
 */
#ifndef VIRER_PRIMITIVES_SUPERELL_TESS_H
#define VIRER_PRIMITIVES_SUPERELL_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* Checks the model and the internal form when given, logs
 * "called rt_superell_tess()\n" and returns -1; the region pointer r
 * points to is never read or written. */
int rt_superell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SUPERELL_TESS_H */
