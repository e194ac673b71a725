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

/* brep_curve_step from the known point pa = P(a); *end gets P of the
   accepted end. */
static double brep_curve_plot_step(const ON_Curve *curve, double a, const ON_3dPoint &pa,
                                   double step, double tol, int depth, ON_3dPoint *end)
{
    /* The depth is tested before halving again: a tolerance that no chord
       meets (zero or below) must not halve for ever. */
    for (;;) {
        if (a + step > 1.0)
            step = 1.0 - a;
        *end = brep_curve_plot_at(curve, a + step);
        if (!(pa.DistanceTo(*end) > tol))
            return depth > BREP_CURVE_STEP_MAX_DEPTH ? 0.0 : a + step;
        if (depth >= BREP_CURVE_STEP_MAX_DEPTH)
            return 0.0;
        step *= 0.5;
        depth++;
    }
}

double brep_curve_step(const ON_Curve *curve, double a, double step, double tol, int depth)
{
    ON_3dPoint end;
    return brep_curve_plot_step(curve, a, brep_curve_plot_at(curve, a), step, tol, depth, &end);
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
            ON_3dPoint next;
            if (!fallback) {
                s = brep_curve_plot_step(curve, prev, *pts.Last(), BREP_CURVE_FIRST_STEP,
                                         BREP_CURVE_TOL_FACTOR * tol, 0, &next);
                fallback = s > -BREP_CURVE_ZERO && s < BREP_CURVE_ZERO;
            }
            if (fallback) {
                /* from the first failed step on: k hundredths of what
                   remains; the hundredth lands on the end exactly */
                k++;
                s = k >= BREP_CURVE_FALLBACK_DIV
                        ? 1.0
                        : prev + (1.0 - prev) * k / BREP_CURVE_FALLBACK_DIV;
                next = brep_curve_plot_at(curve, s);
            }
            pts.Append(next);
        }
        if (s < 1.0) /* stopped by the cap */
            pts.Append(brep_curve_plot_at(curve, 1.0));
    }
    ON_Polyline line(pts);
    *points = line;
    return points->Count();
}
