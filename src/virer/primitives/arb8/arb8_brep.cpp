/*
 * arb8_brep.cpp: the eight-vertex polyhedron as a boundary representation, made through
 * its own tessellation and the non-manifold converter.
 *
 * Invariant: the caller's record is only borrowed; a record the
 * tessellation refuses adds nothing to the B-rep.
 */
#include "virer/primitives/arb8.h"

#include "virer/primitives/arb8_tess.h"
#include "virer/primitives/common/prim_brep.h"

void rt_arb_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    prim_brep_from_tess(b, ip, tol, rt_arb_tess, "rt_arb_brep");
}
