/*
 * brep_tree_eval.h: the surface evaluations the face trees and the shot
 * rest on: the box of a surface over a parameter rectangle, the middle
 * interior knot of an interval, a surface normal that copes with poles,
 * and a ray as the meeting line of two planes.
 *
 * Invariant: every routine only reads the surface; none keeps state, so
 * all of them are safe on many threads at once.
 */
#ifndef BREP_TREE_EVAL_H
#define BREP_TREE_EVAL_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_interval.h"
#include "nurbs/kon_point.h"
#include "nurbs/kon_surface.h"

/* The box of srf over u x v (closed directions wrap), grown into bbox when
   grow is set; false when a piece has no box. */
bool brep_tree_subdomain_bbox(const kon::ON_Surface &srf, const kon::ON_Interval &u,
                              const kon::ON_Interval &v, kon::ON_BoundingBox &bbox, bool grow);

/* The middle distinct knot of direction dir strictly inside interval (the
   domain's start or end first on a closed direction); false when none. */
bool brep_tree_interior_knot(const kon::ON_Surface &srf, int dir, const kon::ON_Interval &interval,
                             double &knot);

/* Point and unit normal at (u, v), from a side's domain corner when
   (u, v) lies on a side collapsed to a point; false when nothing works. */
bool brep_tree_surface_normal(const kon::ON_Surface &srf, double u, double v,
                              kon::ON_3dPoint &point, kon::ON_3dVector &normal);

/* Unit N1 and N2 perpendicular to dir and to each other, and offsets, so
   that X lies on the ray's line when Nk . X + dk = 0 for both. */
void brep_tree_ray_planes(const kon::ON_3dPoint &origin, const kon::ON_3dVector &dir,
                          kon::ON_3dVector &n1, double &d1, kon::ON_3dVector &n2, double &d2);

#endif /* BREP_TREE_EVAL_H */
