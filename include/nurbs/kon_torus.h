/*
 * kon_torus.h: ON_Torus, a ring torus with a frame.
 *
 * Invariant: the plane's origin is the centre and its z axis the axis;
 * the major angle runs about z from the plane's x axis, the minor angle
 * about the tube from its outermost point towards +z:
 * P = origin + (R + r cos b)(cos a x + sin a y) + r sin b z.  A valid torus
 * has a valid plane, finite radii and 0 < r < R.
 */
#ifndef KON_TORUS_H
#define KON_TORUS_H

#include "nurbs/kon_plane.h"

namespace kon {

class KON_EXPORT ON_Torus {
  public:
    ON_Plane plane;
    double major_radius = 1.0;
    double minor_radius = 0.5;
    ON_Torus() = default;
    ON_Torus(const ON_Plane &pl, double major, double minor);
    bool Create(const ON_Plane &pl, double major, double minor);
    bool IsValid() const;
    const ON_3dPoint &Center() const
    {
        return plane.origin;
    }
    double MajorRadius() const
    {
        return major_radius;
    }
    double MinorRadius() const
    {
        return minor_radius;
    }
    /* The point and the outward unit normal at the two angles. */
    ON_3dPoint PointAt(double major_angle, double minor_angle) const;
    ON_3dVector NormalAt(double major_angle, double minor_angle) const;
};

} // namespace kon

#endif /* KON_TORUS_H */
