/*
 * kon_circle.cpp: ON_Circle's construction, points and derivatives by
 * angle, box, motion and NURBS form.
 *
 * Invariant: a failed Create leaves the circle invalid (radius 0) rather
 * than half set.
 */
#include "nurbs/kon_circle.h"

#include "kon_conic.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_xform.h"

namespace kon {

ON_Circle::ON_Circle(const ON_Plane &pl, double r)
{
    Create(pl, r);
}

ON_Circle::ON_Circle(const ON_3dPoint &c, double r)
{
    Create(c, r);
}

ON_Circle::ON_Circle(const ON_Plane &pl, const ON_3dPoint &c, double r)
{
    Create(pl, c, r);
}

ON_Circle::ON_Circle(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r)
{
    Create(p, q, r);
}

bool ON_Circle::Create(const ON_Plane &pl, double r)
{
    plane = pl;
    radius = r;
    if (!IsValid()) {
        radius = 0.0;
        return false;
    }
    return true;
}

bool ON_Circle::Create(const ON_3dPoint &c, double r)
{
    ON_Plane pl = ON_Plane::World_xy;
    pl.SetOrigin(c);
    return Create(pl, r);
}

bool ON_Circle::Create(const ON_Plane &pl, const ON_3dPoint &c, double r)
{
    ON_Plane p = pl;
    p.SetOrigin(c);
    return Create(p, r);
}

bool ON_Circle::Create(const ON_3dPoint &p, const ON_3dPoint &q, const ON_3dPoint &r)
{
    /* Centre of the circumcircle, with a = p - r and b = q - r:
       r + ((|a|^2 b - |b|^2 a) x (a x b)) / (2 |a x b|^2). */
    ON_3dVector a = p - r, b = q - r;
    ON_3dVector axb = ON_CrossProduct(a, b);
    double den = 2.0 * axb.LengthSquared();
    double scale = a.LengthSquared() * b.LengthSquared();
    if (!(den > 1e-28 * scale) || !std::isfinite(den)) {
        radius = 0.0;
        return false;
    }
    ON_3dVector num = ON_CrossProduct(b * a.LengthSquared() - a * b.LengthSquared(), axb);
    ON_3dPoint c = r + num / den;
    ON_Plane pl;
    /* Normal by the turn p -> q -> r, so angles grow from p through q. */
    if (!pl.CreateFromFrame(c, p - c, ON_CrossProduct(axb, p - c))) {
        radius = 0.0;
        return false;
    }
    return Create(pl, c.DistanceTo(p));
}

bool ON_Circle::IsValid() const
{
    return plane.IsValid() && std::isfinite(radius) && radius > 0.0;
}

ON_3dPoint ON_Circle::PointAt(double t) const
{
    double c, s;
    kon_conic_cos_sin(t, &c, &s);
    return kon_conic_circle_point(plane, radius, c, s);
}

ON_3dVector ON_Circle::DerivativeAt(int d, double t) const
{
    double c, s;
    kon_conic_cos_sin(t, &c, &s);
    return kon_conic_circle_derivative(plane, radius, d, c, s);
}

ON_3dVector ON_Circle::TangentAt(double t) const
{
    return DerivativeAt(1, t).UnitVector();
}

ON_BoundingBox ON_Circle::BoundingBox() const
{
    ON_BoundingBox b;
    if (!IsValid())
        return b;
    /* Along world axis i the circle reaches r sqrt(1 - n_i^2) either way. */
    ON_3dVector e;
    for (int i = 0; i < 3; i++) {
        double n = plane.zaxis[i];
        double h = 1.0 - n * n;
        e[i] = radius * std::sqrt(h > 0.0 ? h : 0.0);
    }
    b.m_min = plane.origin - e;
    b.m_max = plane.origin + e;
    return b;
}

bool ON_Circle::Transform(const ON_Xform &xf)
{
    ON_3dPoint c = plane.origin, px = PointAt(0.0), py = PointAt(0.5 * ON_PI);
    if (!c.Transform(xf) || !px.Transform(xf) || !py.Transform(xf))
        return false;
    double rx = c.DistanceTo(px), ry = c.DistanceTo(py);
    ON_3dVector x = px - c, y = py - c;
    /* Only a map that keeps the two radii equal and perpendicular gives a
       circle. */
    double tol = 1e-12 * (rx + ry);
    if (!(rx > 0.0) || std::fabs(rx - ry) > tol || std::fabs(x * y) > tol * (rx + ry))
        return false;
    ON_Plane pl;
    if (!pl.CreateFromFrame(c, x, y))
        return false;
    plane = pl;
    radius = rx;
    return true;
}

bool ON_Circle::Translate(const ON_3dVector &d)
{
    return plane.Translate(d);
}

bool ON_Circle::Rotate(double angle, const ON_3dVector &axis, const ON_3dPoint &center)
{
    return plane.Rotate(angle, axis, center);
}

int ON_Circle::GetNurbForm(ON_NurbsCurve &nc) const
{
    if (!IsValid() || !kon_conic_arc_form(plane, radius, radius, 0.0, 2.0 * ON_PI, nc))
        return 0;
    return 2;
}

} // namespace kon
