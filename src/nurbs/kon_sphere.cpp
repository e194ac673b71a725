/*
 * kon_sphere.cpp: ON_Sphere: points, normals, box and the rational
 * biquadratic NURBS form (the circle's form about the axis times the
 * half circle's from pole to pole).
 *
 * Invariant: the form's corner points lie on the tangent squares of the
 * circles, so every point the form traces is at the radius from the
 * centre (up to rounding).
 */
#include "nurbs/kon_sphere.h"

#include <cmath>

#include "kon_conic.h"
#include "nurbs/kon_nurbs_surface.h"

namespace kon {

ON_Sphere::ON_Sphere(const ON_3dPoint &center, double r)
{
    Create(center, r);
}

bool ON_Sphere::Create(const ON_3dPoint &center, double r)
{
    plane = ON_Plane::World_xy;
    plane.SetOrigin(center);
    radius = r;
    return IsValid();
}

bool ON_Sphere::IsValid() const
{
    return plane.IsValid() && std::isfinite(radius) && radius > 0.0;
}

ON_3dVector ON_Sphere::NormalAt(double longitude, double latitude) const
{
    double cu, su, cv, sv;
    kon_conic_cos_sin(longitude, &cu, &su);
    kon_conic_cos_sin(latitude, &cv, &sv);
    return plane.xaxis * (cv * cu) + plane.yaxis * (cv * su) + plane.zaxis * sv;
}

ON_3dPoint ON_Sphere::PointAt(double longitude, double latitude) const
{
    return plane.origin + NormalAt(longitude, latitude) * radius;
}

ON_BoundingBox ON_Sphere::BoundingBox() const
{
    ON_BoundingBox b;
    if (!IsValid())
        return b;
    /* Each world coordinate's reach is the radius times the length of
       that coordinate across the three axes. */
    ON_3dVector e;
    for (int k = 0; k < 3; k++)
        e[k] = radius * std::sqrt(plane.xaxis[k] * plane.xaxis[k] + plane.yaxis[k] * plane.yaxis[k] +
                                  plane.zaxis[k] * plane.zaxis[k]);
    return ON_BoundingBox(plane.origin - e, plane.origin + e);
}

int ON_Sphere::GetNurbForm(ON_NurbsSurface &ns) const
{
    if (!IsValid() || !ns.Create(3, true, 3, 3, 9, 5))
        return 0;
    static const double about[9][2] = { { 1, 0 },  { 1, 1 },   { 0, 1 },  { -1, 1 }, { -1, 0 },
                                        { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 } };
    static const double up[5][2] = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    const double h = std::sqrt(0.5);
    for (int i = 0; i < 10; i++)
        ns.SetKnot(0, i, 0.5 * ON_PI * (i / 2));
    for (int j = 0; j < 6; j++)
        ns.SetKnot(1, j, 0.5 * ON_PI * (j / 2 - 1));
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 5; j++) {
            /* 1/2 exactly where both are odd (h * h rounds above it). */
            double w = (i % 2 && j % 2) ? 0.5 : ((i % 2 || j % 2) ? h : 1.0);
            double rho = up[j][0] * radius, z = up[j][1] * radius;
            ON_3dPoint p = plane.origin + plane.xaxis * (rho * about[i][0]) +
                           plane.yaxis * (rho * about[i][1]) + plane.zaxis * z;
            ns.SetCV(i, j, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
        }
    return 2;
}

} // namespace kon
