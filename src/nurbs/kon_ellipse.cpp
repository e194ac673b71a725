/*
 * kon_ellipse.cpp: ON_Ellipse's points, derivatives and NURBS form.
 *
 * Invariant: an ellipse with a semi-axis at or below 2^-32 has no NURBS
 * form: its weights and points would describe a segment, not an ellipse.
 */
#include "nurbs/kon_ellipse.h"

#include "kon_conic.h"
#include "nurbs/kon_nurbs_curve.h"

namespace kon {

ON_Ellipse::ON_Ellipse(const ON_Plane &pl, double r0, double r1)
{
    Create(pl, r0, r1);
}

ON_Ellipse::ON_Ellipse(const ON_Circle &c)
{
    Create(c.plane, c.radius, c.radius);
}

bool ON_Ellipse::Create(const ON_Plane &pl, double r0, double r1)
{
    plane = pl;
    radius[0] = r0;
    radius[1] = r1;
    return IsValid();
}

bool ON_Ellipse::IsValid() const
{
    return plane.IsValid() && std::isfinite(radius[0]) && std::isfinite(radius[1]) &&
           radius[0] > 0.0 && radius[1] > 0.0;
}

ON_3dPoint ON_Ellipse::PointAt(double t) const
{
    double c, s;
    kon_conic_cos_sin(t, &c, &s);
    return plane.origin + plane.xaxis * (radius[0] * c) + plane.yaxis * (radius[1] * s);
}

ON_3dVector ON_Ellipse::DerivativeAt(int d, double t) const
{
    double c, s;
    kon_conic_cos_sin(t, &c, &s);
    double dc[4] = { c, -s, -c, s }, ds[4] = { s, c, -s, -c };
    int k = ((d % 4) + 4) % 4;
    return plane.xaxis * (radius[0] * dc[k]) + plane.yaxis * (radius[1] * ds[k]);
}

int ON_Ellipse::GetNurbForm(ON_NurbsCurve &nc) const
{
    if (!IsValid() || radius[0] <= ON_ZERO_TOLERANCE || radius[1] <= ON_ZERO_TOLERANCE)
        return 0;
    if (!kon_conic_arc_form(plane, radius[0], radius[1], 0.0, 2.0 * ON_PI, nc))
        return 0;
    return 2;
}

} // namespace kon
