/*
 * brep_curve_plot.cpp: the polyline of a curve for the B-rep wireframe:
 * adaptive steps in normalized parameters, halved until the chord is short
 * enough, and a fallback of hundredth steps of what remains.
 *
 * Invariant: every loop here is bounded by a count, never by a tolerance
 * alone, so a tolerance of zero, below zero or NaN still ends; the
 * polyline starts at the curve's start.
 */
#include "brep_curve_plot.h"

#include "nurbs/kon_polyline.h"

using namespace kon;

#define BREP_CURVE_FIRST_STEP   0.1
#define BREP_CURVE_TOL_FACTOR   100.0
#define BREP_CURVE_FALLBACK_DIV 100
#define BREP_CURVE_ZERO         1e-77
#define BREP_CURVE_LINEAR_TOL   ON_ZERO_TOLERANCE /* 2^-32 */

/* The curve's point at normalized parameter s. */
static ON_3dPoint brep_curve_plot_at(const ON_Curve *curve, double s)
{
    return curve->PointAt(curve->Domain().ParameterAt(s));
}

double brep_curve_step(const ON_Curve *curve, double a, double step, double tol, int depth)
{
    /* The depth is tested before halving again: a tolerance that no chord
       meets (zero or below) must not halve for ever. */
    for (;;) {
        if (a + step > 1.0)
            step = 1.0 - a;
        double c = brep_curve_plot_at(curve, a).DistanceTo(brep_curve_plot_at(curve, a + step));
        if (!(c > tol))
            return depth > BREP_CURVE_STEP_MAX_DEPTH ? 0.0 : a + step;
        if (depth >= BREP_CURVE_STEP_MAX_DEPTH)
            return 0.0;
        step *= 0.5;
        depth++;
    }
}

int brep_plot_curve(ON_3dPointArray *points, const ON_Curve *curve, double tol)
{
    if (!points || !curve)
        return 0;
    ON_3dPointArray pts;
    if (curve->IsLinear(BREP_CURVE_LINEAR_TOL)) {
        pts.Append(brep_curve_plot_at(curve, 0.0));
        pts.Append(brep_curve_plot_at(curve, 1.0));
    } else {
        pts.Append(brep_curve_plot_at(curve, 0.0));
        double s = 0.0;
        int k = 0;
        bool fallback = false;
        while (s < 1.0 && k <= BREP_CURVE_FALLBACK_DIV &&
               pts.Count() + 1 < BREP_CURVE_PLOT_MAX_POINTS) {
            double prev = s;
            if (!fallback) {
                s = brep_curve_step(curve, prev, BREP_CURVE_FIRST_STEP, BREP_CURVE_TOL_FACTOR * tol,
                                    0);
                fallback = s > -BREP_CURVE_ZERO && s < BREP_CURVE_ZERO;
            }
            if (fallback) {
                /* from the first failed step on: k hundredths of what
                   remains; the hundredth lands on the end exactly */
                k++;
                s = k >= BREP_CURVE_FALLBACK_DIV
                        ? 1.0
                        : prev + (1.0 - prev) * k / BREP_CURVE_FALLBACK_DIV;
            }
            pts.Append(brep_curve_plot_at(curve, s));
        }
        if (s < 1.0) /* stopped by the cap */
            pts.Append(brep_curve_plot_at(curve, 1.0));
    }
    ON_Polyline line(pts);
    *points = line;
    return points->Count();
}
