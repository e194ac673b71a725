/*
 * kon_curve.cpp: ON_Curve's evaluators built on Evaluate, its default
 * linearity and closedness tests and the NURBS-form helper.
 *
 * Invariant: every evaluator here calls Evaluate once per answer and
 * reports its failure; nothing keeps state between calls.
 */
#include "nurbs/kon_curve.h"
#include "nurbs/kon_line.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

namespace kon {

const ON_ClassId ON_Curve::m_class_id("ON_Curve", &ON_Geometry::m_class_id);

const ON_ClassId *ON_Curve::ClassId() const
{
    return &m_class_id;
}

ON_Curve *ON_Curve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_Curve *>(p);
}

const ON_Curve *ON_Curve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_Curve *>(p);
}

// Either pointer may be null. The ends are written even when the result is false, so a caller that
// ignores the result can pick up a domain that does not increase.
bool ON_Curve::GetDomain(double *t0, double *t1) const
{
    ON_Interval d = Domain();
    if (t0)
        *t0 = d[0];
    if (t1)
        *t1 = d[1];
    return d.IsIncreasing();
}

/* Evaluates der_count derivatives into three-coordinate slots (z stays 0
   for a 2-D curve). */
static bool kon_curve_eval3(const ON_Curve &c, double t, int der_count, double *v, int side,
                            int *hint)
{
    // All slots are cleared before the dimension test, so a refused dimension leaves zeros rather
    // than stack garbage. With der_count 2 that is 9 doubles.
    for (int i = 0; i < 3 * (der_count + 1); i++)
        v[i] = 0.0;
    int dim = c.Dimension();
    if (dim < 1 || dim > 3)
        return false;
    // The stride of 3 puts derivative k at v + 3k whatever the curve's dimension; Ev1Der and
    // Ev2Der read their vectors from those offsets.
    return c.Evaluate(t, der_count, 3, v, side, hint);
}

bool ON_Curve::EvPoint(double t, ON_3dPoint &p, int side, int *hint) const
{
    double v[3];
    if (!kon_curve_eval3(*this, t, 0, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    return true;
}

bool ON_Curve::Ev1Der(double t, ON_3dPoint &p, ON_3dVector &d1, int side, int *hint) const
{
    double v[6];
    if (!kon_curve_eval3(*this, t, 1, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    d1 = ON_3dVector(v + 3);
    return true;
}

bool ON_Curve::Ev2Der(double t, ON_3dPoint &p, ON_3dVector &d1, ON_3dVector &d2, int side,
                      int *hint) const
{
    double v[9];
    if (!kon_curve_eval3(*this, t, 2, v, side, hint))
        return false;
    p = ON_3dPoint(v);
    d1 = ON_3dVector(v + 3);
    d2 = ON_3dVector(v + 6);
    return true;
}

// A false result leaves tangent zero, but p may already hold the point, because the evaluation can
// succeed while both derivatives vanish.
bool ON_Curve::EvTangent(double t, ON_3dPoint &p, ON_3dVector &tangent, int side, int *hint) const
{
    tangent = ON_3dVector::ZeroVector;
    ON_3dVector d1, d2;
    if (!Ev2Der(t, p, d1, d2, side, hint))
        return false;
    if (d1.Unitize()) {
        tangent = d1;
        return true;
    }
    /* Where the first derivative vanishes the curve leaves along the second
       one to the right and arrives against it from the left. */
    if (!d2.Unitize())
        return false;
    // At the domain's end there is no curve to the right, so the arrival direction is used
    // whatever side says. For x = t^2 the second derivative is +2 at t = 0: on [0, 1] the tangent
    // there is +x, on [-1, 0] it is -x.
    ON_Interval d = Domain();
    bool from_left = side < 0 || t >= d.Max();
    tangent = from_left ? -d2 : d2;
    return true;
}

ON_3dPoint ON_Curve::PointAt(double t) const
{
    ON_3dPoint p;
    if (!EvPoint(t, p))
        return ON_3dPoint::UnsetPoint;
    return p;
}

ON_3dPoint ON_Curve::PointAtStart() const
{
    return PointAt(Domain()[0]);
}

// Side -1 asks for the value from the left, since the end parameter has curve only on that side.
ON_3dPoint ON_Curve::PointAtEnd() const
{
    ON_3dPoint p;
    if (!EvPoint(Domain()[1], p, -1))
        return ON_3dPoint::UnsetPoint;
    return p;
}

// A zero vector means either failure or a derivative that really is zero; Ev1Der tells the two
// apart.
ON_3dVector ON_Curve::DerivativeAt(double t) const
{
    ON_3dPoint p;
    ON_3dVector d;
    if (!Ev1Der(t, p, d))
        return ON_3dVector::ZeroVector;
    return d;
}

ON_3dVector ON_Curve::TangentAt(double t) const
{
    ON_3dPoint p;
    ON_3dVector v;
    if (!EvTangent(t, p, v))
        return ON_3dVector::ZeroVector;
    return v;
}

// The test runs on a temporary NURBS form, so a curve that cannot give one counts as not linear.
bool ON_Curve::IsLinear(double tolerance) const
{
    ON_NurbsCurve nc;
    if (!GetNurbForm(nc))
        return false;
    return nc.IsLinear(tolerance);
}

bool ON_Curve::IsClosed() const
{
    ON_Interval d = Domain();
    if (!d.IsIncreasing())
        return false;
    ON_3dPoint a = PointAtStart(), b = PointAtEnd();
    if (!a.IsValid() || !b.IsValid())
        return false;
    // The tolerance grows with the coordinates, as rounding does: a start at (100, 0, 0) allows
    // 101 times ON_ZERO_TOLERANCE.
    double scale = 1.0 + std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z);
    if (a.DistanceTo(b) > ON_ZERO_TOLERANCE * scale)
        return false;
    /* A closed curve is more than a point: some point away from the ends
       must differ from them. */
    static const double probes[] = { 0.25, 0.5, 0.75, 1.0 / 3.0 };
    // The probe at 1/3 catches curves that are back at the start at every quarter, such as a
    // circle run round four times: there 1/3 is one and a third turns.
    for (double s : probes) {
        ON_3dPoint m = PointAt(d.ParameterAt(s));
        if (m.IsValid() && m.DistanceTo(a) > ON_ZERO_TOLERANCE * scale)
            return true;
    }
    return false;
}

// With a null target the caller owns the returned curve. On failure only a curve allocated here is
// deleted; the caller's target stays the caller's, and the result is null either way.
ON_NurbsCurve *ON_Curve::NurbsCurve(ON_NurbsCurve *target, double tolerance,
                                    const ON_Interval *subdomain) const
{
    ON_NurbsCurve *nc = target ? target : ON_NurbsCurve::New();
    if (!nc)
        return nullptr;
    if (!GetNurbForm(*nc, tolerance, subdomain)) {
        if (!target)
            delete nc;
        return nullptr;
    }
    return nc;
}

void ON_Curve::Dump(ON_TextLog &log) const
{
    ON_Interval d = Domain();
    log.Print("%s: dimension %d, degree %d, domain [%.17g, %.17g], %d spans\n",
              ClassId()->ClassName(), Dimension(), Degree(), d[0], d[1], SpanCount());
}

} // namespace kon
