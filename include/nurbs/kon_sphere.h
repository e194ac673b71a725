/*
 * kon_sphere.h: ON_Sphere, a sphere with a frame, and its NURBS form.
 *
 * Invariant: the plane's origin is the centre; longitude runs about the
 * plane's z axis from its x axis, latitude from -pi/2 (south, -z) to pi/2.
 * A valid sphere has a valid plane and a finite radius above 0.
 */
#ifndef KON_SPHERE_H
#define KON_SPHERE_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_plane.h"

namespace kon {

class ON_NurbsSurface;

class KON_EXPORT ON_Sphere {
  public:
    ON_Plane plane;
    double radius = 1.0;
    /* The unit sphere about the world origin. */
    ON_Sphere() = default;
    /* About center with the world axes. */
    ON_Sphere(const ON_3dPoint &center, double r);
    bool Create(const ON_3dPoint &center, double r);
    bool IsValid() const;
    const ON_3dPoint &Center() const
    {
        return plane.origin;
    }
    double Radius() const
    {
        return radius;
    }
    /* The point and the outward unit normal at (longitude, latitude). */
    ON_3dPoint PointAt(double longitude, double latitude) const;
    ON_3dVector NormalAt(double longitude, double latitude) const;
    ON_BoundingBox BoundingBox() const;
    /* The rational biquadratic form: 9 x 5 points, u knots 0, 0, pi/2,
       pi/2, pi, pi, 3pi/2, 3pi/2, 2pi, 2pi, v knots -pi/2, -pi/2, 0, 0,
       pi/2, pi/2; point (i, j) about z from +x (i) and from the south pole
       to the north (j); weights 1, sqrt(1/2) where i or j is odd, 1/2 where
       both are; the natural normal points out.  2 (the parameters are not
       the angles between the knots), 0 when the sphere is not valid. */
    int GetNurbForm(ON_NurbsSurface &ns) const;
};

} // namespace kon

#endif /* KON_SPHERE_H */
