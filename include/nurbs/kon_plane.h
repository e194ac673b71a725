/*
 * kon_plane.h: ON_Plane, a right-handed orthonormal frame and its plane
 * equation.
 *
 * Invariant: a valid plane has unit, mutually perpendicular axes with
 * zaxis = xaxis x yaxis, and plane_equation (a, b, c, d) with (a, b, c) =
 * zaxis and d = -zaxis . origin.  The default plane is the world XY frame.
 * From a normal alone the x axis follows one fixed rule: with n unit and
 * k the index of its largest-magnitude component (first one on ties),
 * x = unit(-n.y, n.x, 0) for k = x, unit(0, n.z, -n.y) for k = y and
 * unit(n.z, 0, -n.x) for k = z; then y = n x x.
 */
#ifndef KON_PLANE_H
#define KON_PLANE_H

#include "nurbs/kon_point.h"

namespace kon {

class ON_Xform;

class KON_EXPORT ON_Plane {
  public:
    ON_3dPoint origin;
    ON_3dVector xaxis = ON_3dVector(1.0, 0.0, 0.0);
    ON_3dVector yaxis = ON_3dVector(0.0, 1.0, 0.0);
    ON_3dVector zaxis = ON_3dVector(0.0, 0.0, 1.0);
    double plane_equation[4] = { 0.0, 0.0, 1.0, 0.0 };

    /* The world XY frame. */
    ON_Plane() = default;
    /* Origin and normal, axes by the fixed rule above. */
    ON_Plane(const ON_3dPoint &origin, const ON_3dVector &normal);
    /* Origin, x direction and a direction in the plane for y. */
    ON_Plane(const ON_3dPoint &origin, const ON_3dVector &x_dir, const ON_3dVector &y_dir);
    /* Origin, a point on the x axis and a point in the plane on the y side. */
    ON_Plane(const ON_3dPoint &origin, const ON_3dPoint &x_point, const ON_3dPoint &y_point);

    /* The constructors' forms; false, and the plane left invalid (unset
       origin, zero axes), when the directions are zero, parallel or not
       finite. */
    bool CreateFromNormal(const ON_3dPoint &origin, const ON_3dVector &normal);
    bool CreateFromFrame(const ON_3dPoint &origin, const ON_3dVector &x_dir,
                         const ON_3dVector &y_dir);
    bool CreateFromPoints(const ON_3dPoint &origin, const ON_3dPoint &x_point,
                          const ON_3dPoint &y_point);
    bool IsValid() const;
    const ON_3dPoint &Origin() const
    {
        return origin;
    }
    const ON_3dVector &Xaxis() const
    {
        return xaxis;
    }
    const ON_3dVector &Yaxis() const
    {
        return yaxis;
    }
    const ON_3dVector &Zaxis() const
    {
        return zaxis;
    }
    const ON_3dVector &Normal() const
    {
        return zaxis;
    }
    /* Moves the origin, keeping the axes. */
    void SetOrigin(const ON_3dPoint &p);
    /* origin + s xaxis + t yaxis (+ c zaxis). */
    ON_3dPoint PointAt(double s, double t) const;
    ON_3dPoint PointAt(double s, double t, double c) const;
    /* The plane coordinates of the foot of p; false when the plane is not
       valid. */
    bool ClosestPointTo(const ON_3dPoint &p, double *s, double *t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint &p) const;
    /* Signed distance of p from the plane along the normal. */
    double DistanceTo(const ON_3dPoint &p) const;
    /* Recomputes plane_equation from origin and zaxis. */
    bool UpdateEquation();
    /* Swaps x and y and reverses the normal. */
    void Flip();
    /* Moves the origin by xform and rebuilds the frame from the images of
       the x and y axes; false (unchanged) when they degenerate. */
    bool Transform(const ON_Xform &xform);
    bool Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    bool Translate(const ON_3dVector &delta);
    static const ON_Plane World_xy;
};

} // namespace kon

#endif /* KON_PLANE_H */
