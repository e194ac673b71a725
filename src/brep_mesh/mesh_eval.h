/*
 * mesh_eval.h: the surface and trim evaluations the boundary code asks
 * for: a unit normal that copes with singular points, the singular side a
 * parameter point lies on, and the closest parameter on a trim to a 3-D
 * point.
 *
 * Invariant: pure computations on read-only geometry; no state, no lock.
 */
#ifndef BREP_MESH_MESH_EVAL_H
#define BREP_MESH_MESH_EVAL_H

#include "nurbs/kon_brep.h"

namespace kbm {

/* The point and unit normal at (u, v); at a point where the normal does not
 * evaluate, the evaluation from the quadrants or at the domain corner of a
 * singular side next to it.  False when every attempt fails. */
bool mesh_surface_normal(const kon::ON_Surface *s, double u, double v, kon::ON_3dPoint &p,
                         kon::ON_3dVector &n);

/* The singular side (0 to 3) within tol of (u, v), or -1. */
int mesh_singular_side(const kon::ON_Surface *s, double u, double v, double tol);

/* t on the trim (within range when given) whose surface point is nearest
 * to p; false when the distance found exceeds a positive within. */
bool mesh_trim_closest_param(double &t, const kon::ON_BrepTrim &trim, const kon::ON_3dPoint &p,
                             double within, const kon::ON_Interval *range);

} // namespace kbm

#endif /* BREP_MESH_MESH_EVAL_H */
