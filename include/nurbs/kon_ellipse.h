/*
 * kon_ellipse.h: ON_Ellipse, an ellipse in a plane.
 *
 * Invariant: the centre is the plane's origin, radius[0] lies along the x
 * axis and radius[1] along the y axis; the point at angle t is centre +
 * radius[0] cos t x + radius[1] sin t y.
 */
#ifndef KON_ELLIPSE_H
#define KON_ELLIPSE_H

#include "nurbs/kon_circle.h"

namespace kon {

class KON_EXPORT ON_Ellipse {
  public:
    ON_Plane plane;
    double radius[2] = { 1.0, 1.0 };
    ON_Ellipse() = default;
    ON_Ellipse(const ON_Plane &pl, double r0, double r1);
    explicit ON_Ellipse(const ON_Circle &c);
    bool Create(const ON_Plane &pl, double r0, double r1);
    /* A valid plane and finite radii above 0. */
    bool IsValid() const;
    bool IsCircle() const
    {
        return IsValid() && radius[0] == radius[1];
    }
    const ON_3dPoint &Center() const
    {
        return plane.origin;
    }
    double Radius(int i) const
    {
        return radius[i ? 1 : 0];
    }
    ON_3dPoint PointAt(double t) const;
    /* The d-th derivative by the angle at t. */
    ON_3dVector DerivativeAt(int d, double t) const;
    /* The affine image of the circle's form (order 3, 9 points, domain
       [0, 2 pi]); 2, or 0 when a semi-axis is at or below 2^-32 or the
       plane is not valid. */
    int GetNurbForm(ON_NurbsCurve &nc) const;
};

} // namespace kon

#endif /* KON_ELLIPSE_H */
