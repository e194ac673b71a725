/*
 * kon_line.cpp: ON_Line's measures and closest points, and the closest
 * parameters of two infinite lines.
 *
 * Invariant: parameters are never clamped; a degenerate line (a point)
 * answers false wherever a direction is needed.
 */
#include "nurbs/kon_line.h"
#include "nurbs/kon_xform.h"

namespace kon {

bool ON_Line::Create(const ON_3dPoint &a, const ON_3dPoint &b)
{
    from = a;
    to = b;
    return IsValid();
}

bool ON_Line::IsValid() const
{
    return from.IsValid() && to.IsValid() && from != to;
}

double ON_Line::Length() const
{
    return from.DistanceTo(to);
}

ON_3dVector ON_Line::Direction() const
{
    return to - from;
}

ON_3dVector ON_Line::Tangent() const
{
    return Direction().UnitVector();
}

ON_3dPoint ON_Line::PointAt(double t) const
{
    /* Measured from the nearer end: exact at both ends and along a constant
       coordinate. */
    ON_3dVector d = to - from;
    if (t <= 0.5)
        return from + d * t;
    return to - d * (1.0 - t);
}

bool ON_Line::ClosestPointTo(const ON_3dPoint &p, double *t) const
{
    ON_3dVector d = Direction();
    double dd = d * d;
    if (!(dd > 0.0) || !std::isfinite(dd))
        return false;
    double s = ((p - from) * d) / dd;
    if (!std::isfinite(s))
        return false;
    if (t)
        *t = s;
    return true;
}

ON_3dPoint ON_Line::ClosestPointTo(const ON_3dPoint &p) const
{
    double t;
    if (!ClosestPointTo(p, &t))
        return from;
    return PointAt(t);
}

double ON_Line::DistanceTo(const ON_3dPoint &p) const
{
    return p.DistanceTo(ClosestPointTo(p));
}

ON_BoundingBox ON_Line::BoundingBox() const
{
    ON_BoundingBox b;
    b.Set(from, false);
    b.Set(to, true);
    return b;
}

bool ON_Line::Transform(const ON_Xform &xf)
{
    ON_3dPoint a = from, b = to;
    if (!a.Transform(xf) || !b.Transform(xf))
        return false;
    from = a;
    to = b;
    return true;
}

void ON_Line::Reverse()
{
    ON_3dPoint t = from;
    from = to;
    to = t;
}

bool ON_IntersectLineLine(const ON_Line &A, const ON_Line &B, double *a, double *b,
                          double tolerance, bool finite_segments)
{
    (void)tolerance;
    (void)finite_segments;
    ON_3dVector u = A.Direction(), v = B.Direction(), w = A.from - B.from;
    double uu = u * u, uv = u * v, vv = v * v, uw = u * w, vw = v * w;
    double den = uu * vv - uv * uv;
    /* Parallel when the squared sine of the angle is at noise level. */
    if (!(uu > 0.0) || !(vv > 0.0) || !(den > 1e-24 * uu * vv) || !std::isfinite(den))
        return false;
    double s = (uv * vw - vv * uw) / den;
    double t = (uu * vw - uv * uw) / den;
    if (!std::isfinite(s) || !std::isfinite(t))
        return false;
    if (a)
        *a = s;
    if (b)
        *b = t;
    return true;
}

} // namespace kon
