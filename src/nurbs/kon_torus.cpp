/*
 * kon_torus.cpp: ON_Torus: validity, points and normals.
 *
 * Invariant: the normal is the unit direction from the tube's centre circle
 * to the point.
 */
#include "nurbs/kon_torus.h"

#include <cmath>

#include "kon_conic.h"

namespace kon {

ON_Torus::ON_Torus(const ON_Plane &pl, double major, double minor)
{
    Create(pl, major, minor);
}

bool ON_Torus::Create(const ON_Plane &pl, double major, double minor)
{
    plane = pl;
    major_radius = major;
    minor_radius = minor;
    return IsValid();
}

bool ON_Torus::IsValid() const
{
    return plane.IsValid() && std::isfinite(major_radius) && std::isfinite(minor_radius) &&
           minor_radius > 0.0 && major_radius > minor_radius;
}

ON_3dVector ON_Torus::NormalAt(double major_angle, double minor_angle) const
{
    double ca, sa, cb, sb;
    kon_conic_cos_sin(major_angle, &ca, &sa);
    kon_conic_cos_sin(minor_angle, &cb, &sb);
    return (plane.xaxis * ca + plane.yaxis * sa) * cb + plane.zaxis * sb;
}

ON_3dPoint ON_Torus::PointAt(double major_angle, double minor_angle) const
{
    double ca, sa;
    kon_conic_cos_sin(major_angle, &ca, &sa);
    return plane.origin + (plane.xaxis * ca + plane.yaxis * sa) * major_radius +
           NormalAt(major_angle, minor_angle) * minor_radius;
}

} // namespace kon
