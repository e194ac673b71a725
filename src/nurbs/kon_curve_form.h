/*
 * kon_curve_form.h: small helpers the curve classes share: the linear map
 * of a parameter between two intervals with its derivative factor, and the
 * sub-domain test of trimming.  Not installed.
 *
 * Invariant: the maps keep the ends exact (an end maps onto an end).
 */
#ifndef KON_CURVE_FORM_H
#define KON_CURVE_FORM_H

#include "nurbs/kon_interval.h"

namespace kon {

/* The point of `to` at the place t has in `from`; ends map onto ends. */
inline double kon_curve_form_map(const ON_Interval &from, const ON_Interval &to, double t)
{
    if (t == from[0])
        return to[0];
    if (t == from[1])
        return to[1];
    return to[0] + (t - from[0]) * ((to[1] - to[0]) / (from[1] - from[0]));
}

/* True when sub is increasing and lies inside d. */
inline bool kon_curve_form_sub_ok(const ON_Interval &d, const ON_Interval &sub)
{
    return sub.IsIncreasing() && d.IsIncreasing() && d.Includes(sub);
}

/* Scales derivative k of the dim-value slots of v by f^k. */
inline void kon_curve_form_scale(int dim, int der_count, int v_stride, double *v, double f)
{
    double s = 1.0;
    for (int k = 1; k <= der_count; k++) {
        s *= f;
        for (int c = 0; c < dim; c++)
            v[k * v_stride + c] *= s;
    }
}

} // namespace kon

#endif /* KON_CURVE_FORM_H */
