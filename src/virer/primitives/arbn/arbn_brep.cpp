/*
 * arbn_brep.cpp: the plane-bounded polyhedron as a boundary representation, made through
 * its own tessellation and the non-manifold converter.
 *
 * Invariant: the caller's record is only borrowed; a record the
 * tessellation refuses adds nothing to the B-rep.
 */
#include "virer/primitives/arbn.h"

#include "virer/primitives/arbn_tess.h"
#include "virer/primitives/common/prim_brep.h"

void rt_arbn_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    prim_brep_from_tess(b, ip, tol, rt_arbn_tess, "rt_arbn_brep");
}
