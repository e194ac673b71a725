/*
 * ellipsoid_record.h: the ellipsoid-record rules that Ellipsoid and Sphere
 * share (Ellipsoid.cpp).  Invariant: only the allocation can raise a fatal
 * error, and it runs under the call guard.
 */
#ifndef COREINTERFACE_ELLIPSOID_RECORD_H
#define COREINTERFACE_ELLIPSOID_RECORD_H

#include "coreInterface/ValueTypes.h"

struct rt_ell_internal;

namespace KORVID {

/* A zero-filled record with its magic, or null after a fatal error. */
rt_ell_internal *ellipsoid_new_record();

/* Axis-aligned axes of length radius, and the centre when given; nothing
 * for a radius strictly within 1e-77 of 0. */
void ellipsoid_set_sphere(rt_ell_internal *ell, const Vector3D *center, double radius);

/* Non-zero axes with pairwise dot products strictly within 0.001. */
bool ellipsoid_is_valid(const rt_ell_internal *ell);

} // namespace KORVID

#endif /* COREINTERFACE_ELLIPSOID_RECORD_H */
