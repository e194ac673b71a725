/*
 * primitives/dsp/dsp_brep.h: the degree reduction of a Bezier control
 * polygon that the map's B-rep converter lowers its top with.
 *
 * Invariant: a refused step leaves the points as they were.  Private to
 * the library.
 */
#ifndef VIRER_PRIMITIVES_DSP_DSP_BREP_H
#define VIRER_PRIMITIVES_DSP_DSP_BREP_H

#include "nurbs/kon_array.h"
#include "nurbs/kon_point.h"

/* The Bezier control polygon points (degree n, n + 1 points) lowered to
 * degree n - 1 in place, the step's error added to err: 0; -1 (points
 * unchanged) when tol < 0 or the summed err exceeds tol; -2 (logged for a
 * wrong count) when points does not hold n + 1 points, n < 1 or n > 256. */
int DegreeReduction(int n, kon::ON_SimpleArray<kon::ON_3dPoint> &points, double tol, double &err);

#endif /* VIRER_PRIMITIVES_DSP_DSP_BREP_H */
