/*
 * virer/primitives/arb8_tess.h: the tessellation slots of the eight-vertex
 * polyhedron (primitives/arb8/arb8_tess.cpp).
 *
 * Invariant: a slot that returns 0 has made one region of one shell in the
 * model, stored in *r, with one face per derived face sharing vertices and
 * edges with its neighbours, every face wound outward; on failure nothing
 * is added to the model.
 */
#ifndef VIRER_PRIMITIVES_ARB8_TESS_H
#define VIRER_PRIMITIVES_ARB8_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* Result of both slots when fewer than four faces can be derived. */
#define RT_ARB_TESS_NO_FACES (-2)
/* Result of rt_arb_tess when a face off its plane is twisted or folded
 * (no cut along a diagonal gives two triangles facing outward) or finer
 * than the precision of its coordinates. */
#define RT_ARB_TESS_TWISTED (-3)

/* Planar faces carrying the derived planes; a quadrilateral whose corners
 * are not within tol of its plane is split afterwards.  ttol is not used.
 * 0, RT_ARB_TESS_NO_FACES, or RT_ARB_TESS_TWISTED (with a message) when
 * such a quadrilateral cannot be split soundly; nothing is made then. */
int rt_arb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* The same faces, each carrying a bilinear NURBS surface (order 2 both
 * ways, knots 0 0 1 1) through its corners, which get surface parameters;
 * no planarity repair.  0 or RT_ARB_TESS_NO_FACES. */
int rt_arb_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARB8_TESS_H */
