/*
 * kon_circle.h: ON_Circle, a circle in a plane.
 *
 * Invariant: the plane's origin is the centre and the circle's angle 0
 * lies on the plane's x axis, angles increasing towards its y axis; a
 * valid circle has a valid plane and a finite radius above 0.
 */
#ifndef KON_CIRCLE_H
#define KON_CIRCLE_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_plane.h"

namespace kon {

class ON_NurbsCurve;
class ON_Xform;

class KON_EXPORT ON_Circle {
  public:
    ON_Plane plane;
    double radius = 1.0;
    /* The unit circle about the world origin in the XY plane. */
    ON_Circle() = default;
    ON_Circle(const ON_Plane &pl, double r);
    /* In a plane parallel to world XY through center. */
    ON_Circle(const ON_3dPoint &center, double r);
    /* In the plane pl moved to center. */
    ON_Circle(const ON_Plane &pl, const ON_3dPoint &center, double r);
    /* Through three points, angle 0 at p, running through q to r. */
    ON_Circle(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r);
    /* The constructors' forms; false when the result is not valid. */
    bool Create(const ON_Plane &pl, double r);
    bool Create(const ON_3dPoint &center, double r);
    bool Create(const ON_Plane &pl, const ON_3dPoint &center, double r);
    bool Create(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r);
    bool IsValid() const;
    const ON_3dPoint &Center() const
    {
        return plane.origin;
    }
    const ON_3dVector &Normal() const
    {
        return plane.zaxis;
    }
    const ON_Plane &Plane() const
    {
        return plane;
    }
    double Radius() const
    {
        return radius;
    }
    double Diameter() const
    {
        return 2.0 * radius;
    }
    double Circumference() const
    {
        return 2.0 * ON_PI * std::fabs(radius);
    }
    /* The point at angle t (radians). */
    ON_3dPoint PointAt(double t) const;
    /* The d-th derivative by the angle at t. */
    ON_3dVector DerivativeAt(int d, double t) const;
    /* The unit tangent at angle t. */
    ON_3dVector TangentAt(double t) const;
    ON_BoundingBox BoundingBox() const;
    /* Applies xform; false (unchanged) unless it maps the circle onto a
       circle (a similarity on the circle's plane). */
    bool Transform(const ON_Xform &xform);
    bool Translate(const ON_3dVector &delta);
    bool Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    /* The rational quadratic form: order 3, 9 points, knots 0, 0, pi/2,
       pi/2, pi, pi, 3pi/2, 3pi/2, 2pi, 2pi, domain [0, 2pi]; 2 (the form's
       parameter is not the angle between the knots), 0 when the circle is
       not valid. */
    int GetNurbForm(ON_NurbsCurve &nc) const;
};

} // namespace kon

#endif /* KON_CIRCLE_H */
