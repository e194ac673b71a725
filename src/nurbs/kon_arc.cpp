/*
 * kon_arc.cpp: ON_Arc's construction (from a circle and angles or through
 * three points), its ends, length, box and NURBS form.
 *
 * Invariant: the stored angle interval is kept as given; only the sweep's
 * magnitude is tested, so a decreasing interval is a valid clockwise arc.
 */
#include "nurbs/kon_arc.h"

#include "kon_conic.h"
#include "nurbs/kon_nurbs_curve.h"

namespace kon {

ON_Arc::ON_Arc(const ON_Circle &c, double a)
{
    Create(c, a);
}

ON_Arc::ON_Arc(const ON_Circle &c, const ON_Interval &ai)
{
    Create(c, ai);
}

ON_Arc::ON_Arc(const ON_Plane &pl, double r, double a)
{
    Create(pl, r, a);
}

ON_Arc::ON_Arc(const ON_3dPoint &c, double r, double a)
{
    Create(c, r, a);
}

ON_Arc::ON_Arc(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r)
{
    Create(p, q, r);
}

bool ON_Arc::Create(const ON_Circle &c, double a)
{
    return Create(c, ON_Interval(0.0, a));
}

bool ON_Arc::Create(const ON_Circle &c, const ON_Interval &ai)
{
    plane = c.plane;
    radius = c.radius;
    m_angle = ai;
    return IsValid();
}

bool ON_Arc::Create(const ON_Plane &pl, double r, double a)
{
    return Create(ON_Circle(pl, r), a);
}

bool ON_Arc::Create(const ON_3dPoint &c, double r, double a)
{
    return Create(ON_Circle(c, r), a);
}

bool ON_Arc::Create(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r)
{
    ON_Circle c;
    if (!c.Create(p, q, r)) {
        radius = 0.0;
        return false;
    }
    /* Angle 0 is at p and angles grow through q; the arc ends at r. */
    ON_3dVector d = r - c.plane.origin;
    double a = std::atan2(d * c.plane.yaxis, d * c.plane.xaxis);
    if (a <= 0.0)
        a += 2.0 * ON_PI;
    return Create(c, ON_Interval(0.0, a));
}

bool ON_Arc::IsValid() const
{
    if (!ON_Circle::IsValid() || !m_angle.IsValid())
        return false;
    double s = AngleRadians();
    return s > 0.0 && s <= 2.0 * ON_PI * (1.0 + 1e-15);
}

bool ON_Arc::IsCircle() const
{
    return IsValid() && std::fabs(AngleRadians() - 2.0 * ON_PI) <= 1e-15 * ON_PI;
}

double ON_Arc::AngleRadians() const
{
    return std::fabs(m_angle[1] - m_angle[0]);
}

double ON_Arc::AngleDegrees() const
{
    return AngleRadians() * (180.0 / ON_PI);
}

bool ON_Arc::SetAngleRadians(double a)
{
    return SetAngleIntervalRadians(ON_Interval(m_angle[0], m_angle[0] + a));
}

bool ON_Arc::SetAngleIntervalRadians(const ON_Interval &ai)
{
    ON_Interval keep = m_angle;
    m_angle = ai;
    if (!IsValid()) {
        m_angle = keep;
        return false;
    }
    return true;
}

ON_3dPoint ON_Arc::StartPoint() const
{
    return PointAt(m_angle[0]);
}

ON_3dPoint ON_Arc::MidPoint() const
{
    return PointAt(m_angle.Mid());
}

ON_3dPoint ON_Arc::EndPoint() const
{
    return PointAt(m_angle[1]);
}

double ON_Arc::Length() const
{
    return std::fabs(radius) * AngleRadians();
}

ON_BoundingBox ON_Arc::BoundingBox() const
{
    ON_BoundingBox b;
    if (!IsValid())
        return b;
    b.Set(StartPoint(), false);
    b.Set(EndPoint(), true);
    /* Along world axis i the arc's extremes are where the derivative's i-th
       component vanishes: angles atan2(y_i, x_i) and that plus pi. */
    double lo = m_angle.Min(), hi = m_angle.Max();
    for (int i = 0; i < 3; i++) {
        double base = std::atan2(plane.yaxis[i], plane.xaxis[i]);
        for (int h = 0; h < 2; h++) {
            double a = base + h * ON_PI;
            a += 2.0 * ON_PI * std::ceil((lo - a) / (2.0 * ON_PI));
            for (; a <= hi; a += 2.0 * ON_PI)
                b.Set(PointAt(a), true);
        }
    }
    return b;
}

int ON_Arc::GetNurbForm(ON_NurbsCurve &nc) const
{
    if (!IsValid() || !kon_conic_arc_form(plane, radius, radius, m_angle[0], m_angle[1], nc))
        return 0;
    return 2;
}

} // namespace kon
