/*
 * ebm_brep.cpp: the extruded bitmap as a boundary representation, made through
 * its own tessellation and the non-manifold converter.
 *
 * Invariant: the caller's record is only borrowed; a record the
 * tessellation refuses adds nothing to the B-rep.
 */
#include "virer/primitives/ebm.h"

#include "virer/primitives/common/prim_brep.h"

void rt_ebm_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    prim_brep_from_tess(b, ip, tol, rt_ebm_tess, "rt_ebm_brep");
}
