/*
 * brep_curve_plot.h: the polyline of a curve for the B-rep wireframe:
 * points along the curve spaced so that each chord stays within a
 * distance tolerance, found by halving a step of a tenth of the domain,
 * and hundredth steps of what remains once no acceptable step is found.
 *
 * Invariant: a polyline starts at the curve's start, ends at its end and
 * never holds more than BREP_CURVE_PLOT_MAX_POINTS points, whatever the
 * tolerance (zero, negative and NaN tolerances included).  Nothing here
 * changes the curve.
 */
#ifndef BREP_CURVE_PLOT_H
#define BREP_CURVE_PLOT_H

#include "nurbs/kon_array.h"
#include "nurbs/kon_curve.h"

/* Halvings of the first step that are still accepted (0.1 / 32). */
#define BREP_CURVE_STEP_MAX_DEPTH 5
/* Points of one polyline.  Steps from the start take at least 0.1 / 32
   of the domain, hundredth steps at most 100 points; near the end a step
   starts from what remains and may be cut smaller, so the count is
   capped, the last point being the curve's end in any case. */
#define BREP_CURVE_PLOT_MAX_POINTS 1024

/* Replaces points by the polyline of curve at chord tolerance tol (in
   model units; the steps are judged against 100 tol) and returns its
   point count: 2 for a linear curve (its ends), else at least 2.  0, with
   points untouched, when either argument is null. */
int brep_plot_curve(kon::ON_3dPointArray *points, const kon::ON_Curve *curve, double tol);

/* The end of the next step from normalized parameter a: a + step when the
   chord from a to a + step (step first cut to end at 1) is not longer
   than tol, else the same with step halved, at most
   BREP_CURVE_STEP_MAX_DEPTH halvings below depth; 0 when none is short
   enough. */
double brep_curve_step(const kon::ON_Curve *curve, double a, double step, double tol, int depth);

#endif /* BREP_CURVE_PLOT_H */
