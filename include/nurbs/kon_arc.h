/*
 * kon_arc.h: ON_Arc, a circular arc: a circle and an angle interval.
 *
 * Invariant: the arc runs from the circle's point at m_angle[0] to its
 * point at m_angle[1]; a decreasing interval runs clockwise about the
 * plane's normal.  A valid arc has a valid circle and a sweep |m_angle[1] -
 * m_angle[0]| above 0 and at most 2 pi.
 */
#ifndef KON_ARC_H
#define KON_ARC_H

#include "nurbs/kon_circle.h"
#include "nurbs/kon_interval.h"

namespace kon {

class KON_EXPORT ON_Arc : public ON_Circle {
  public:
    ON_Interval m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    /* The whole unit circle. */
    ON_Arc() = default;
    /* From 0 to angle_radians on circle c. */
    ON_Arc(const ON_Circle &c, double angle_radians);
    ON_Arc(const ON_Circle &c, const ON_Interval &angle_interval);
    ON_Arc(const ON_Plane &pl, double r, double angle_radians);
    ON_Arc(const ON_3dPoint &center, double r, double angle_radians);
    /* From p through q to r. */
    ON_Arc(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r);
    /* The constructors' forms; false when the result is not valid. */
    bool Create(const ON_Circle &c, double angle_radians);
    bool Create(const ON_Circle &c, const ON_Interval &angle_interval);
    bool Create(const ON_Plane &pl, double r, double angle_radians);
    bool Create(const ON_3dPoint &center, double r, double angle_radians);
    bool Create(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r);
    bool IsValid() const;
    /* True when the sweep is a whole turn. */
    bool IsCircle() const;
    /* The sweep |m_angle[1] - m_angle[0]| in radians (0 to 2 pi). */
    double AngleRadians() const;
    double AngleDegrees() const;
    /* The angle interval as stored. */
    ON_Interval AngleDomain() const
    {
        return m_angle;
    }
    bool SetAngleRadians(double angle_radians);
    bool SetAngleIntervalRadians(const ON_Interval &angle_interval);
    ON_3dPoint StartPoint() const;
    ON_3dPoint MidPoint() const;
    ON_3dPoint EndPoint() const;
    double Length() const;
    ON_BoundingBox BoundingBox() const;
    /* The rational quadratic form: 1, 2 or 4 equal spans (sweep up to 90
       degrees, up to 180, beyond), knots the angles of the span ends for an
       increasing interval and 0 to the sweep for a decreasing one; 2, or 0
       when the arc is not valid. */
    int GetNurbForm(ON_NurbsCurve &nc) const;
};

} // namespace kon

#endif /* KON_ARC_H */
