/*
 * kon_cv.h: reading and writing one control point of the curves and
 * surfaces that store their points as dim coordinates, then the weight
 * when rational (homogeneous: w x, w y, [w z], w).  Not installed.
 *
 * Invariant: c is the point's first coordinate or null (no such point,
 * every routine returns false or 0); nothing past c[dim] is touched.
 */
#ifndef KON_CV_H
#define KON_CV_H

#include "nurbs/kon_point.h"

namespace kon {

/* Stores p (coordinates beyond 3 zero), weight 1 when rational. */
inline bool kon_cv_set(double *c, int dim, bool rat, const ON_3dPoint &p)
{
    if (!c)
        return false;
    for (int k = 0; k < dim; k++)
        c[k] = k < 3 ? p[k] : 0.0;
    if (rat)
        c[dim] = 1.0;
    return true;
}

/* Stores the homogeneous p as it is when rational, else divided by its
 * weight (refused when that is zero). */
inline bool kon_cv_set_div(double *c, int dim, bool rat, const ON_4dPoint &p)
{
    if (!c)
        return false;
    if (rat) {
        for (int k = 0; k < dim; k++)
            c[k] = k < 3 ? p[k] : 0.0;
        c[dim] = p.w;
        return true;
    }
    if (p.w == 0.0)
        return false;
    for (int k = 0; k < dim; k++)
        c[k] = k < 3 ? p[k] / p.w : 0.0;
    return true;
}

/* The surfaces' form of kon_cv_set_div: a non-rational point is scaled by
 * the reciprocal of its weight (kept apart: the rounding differs). */
inline bool kon_cv_set_recip(double *c, int dim, bool rat, const ON_4dPoint &p)
{
    if (!c || (!rat && p.w == 0.0))
        return false;
    double f = rat ? 1.0 : 1.0 / p.w;
    for (int k = 0; k < dim; k++)
        c[k] = k < 3 ? p[k] * f : 0.0;
    if (rat)
        c[dim] = p.w;
    return true;
}

/* The point divided by its weight; false when the weight is zero. */
inline bool kon_cv_get(const double *c, int dim, bool rat, ON_3dPoint &p)
{
    if (!c)
        return false;
    double w = rat ? c[dim] : 1.0;
    if (w == 0.0)
        return false;
    p = ON_3dPoint::Origin;
    for (int k = 0; k < dim && k < 3; k++)
        p[k] = c[k] / w;
    return true;
}

/* The homogeneous point as stored (weight 1 when not rational). */
inline bool kon_cv_get(const double *c, int dim, bool rat, ON_4dPoint &p)
{
    if (!c)
        return false;
    p = ON_4dPoint(0.0, 0.0, 0.0, rat ? c[dim] : 1.0);
    for (int k = 0; k < dim && k < 3; k++)
        p[k] = c[k];
    return true;
}

/* The point's weight: 1 when not rational, 0 for no point. */
inline double kon_cv_weight(const double *c, int dim, bool rat)
{
    if (!c)
        return 0.0;
    return rat ? c[dim] : 1.0;
}

} // namespace kon

#endif /* KON_CV_H */
