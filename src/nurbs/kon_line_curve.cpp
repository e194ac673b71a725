/*
 * kon_line_curve.cpp: ON_LineCurve: evaluation, trimming, domain, box,
 * transformation and its two-point NURBS form.
 *
 * Invariant: the domain stays increasing; a failed edit changes nothing.
 */
#include "nurbs/kon_line_curve.h"

#include "kon_curve_form.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Makes a straight segment usable as a curve by pairing the line with a domain and a dimension of
// 2 or 3. Evaluation turns a domain parameter into a fraction of the line, and trimming rebuilds
// the line from two evaluated points. The NURBS form is built from a trimmed copy, so the curve
// itself stays as it was. Constructors accept what they are given, and IsValid is the gate that
// later calls pass through.
const ON_ClassId ON_LineCurve::m_class_id("ON_LineCurve", &ON_Curve::m_class_id);

const ON_ClassId *ON_LineCurve::ClassId() const
{
    return &m_class_id;
}

ON_LineCurve *ON_LineCurve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_LineCurve *>(p);
}

const ON_LineCurve *ON_LineCurve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_LineCurve *>(p);
}

/* [0, length], or [0, 1] when the length gives no usable domain. */
static ON_Interval kon_line_curve_domain(const ON_Line &l)
{
    double len = l.Length();
    return (len > 0.0 && std::isfinite(len)) ? ON_Interval(0.0, len) : ON_Interval(0.0, 1.0);
}

ON_LineCurve::ON_LineCurve(const ON_2dPoint &a, const ON_2dPoint &b)
    : m_line(ON_3dPoint(a), ON_3dPoint(b)), m_dim(2)
{
    m_t = kon_line_curve_domain(m_line);
}

ON_LineCurve::ON_LineCurve(const ON_3dPoint &a, const ON_3dPoint &b) : m_line(a, b)
{
    m_t = kon_line_curve_domain(m_line);
}

ON_LineCurve::ON_LineCurve(const ON_Line &l) : m_line(l)
{
    m_t = kon_line_curve_domain(m_line);
}

// The domain is stored unchecked; a pair that is not increasing shows up in IsValid.
ON_LineCurve::ON_LineCurve(const ON_Line &l, double t0, double t1) : m_line(l), m_t(t0, t1)
{}

bool ON_LineCurve::IsValid(ON_TextLog *log) const
{
    if (m_dim != 2 && m_dim != 3) {
        if (log)
            log->Print("ON_LineCurve: dimension %d is not 2 or 3\n", m_dim);
        return false;
    }
    if (!m_t.IsIncreasing()) {
        if (log)
            log->Print("ON_LineCurve: domain [%.17g, %.17g] is not increasing\n", m_t[0], m_t[1]);
        return false;
    }
    if (!m_line.IsValid()) {
        if (log)
            log->Print("ON_LineCurve: the line's ends are equal or not valid\n");
        return false;
    }
    return true;
}

bool ON_LineCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!m_line.from.IsValid() || !m_line.to.IsValid())
        return false;
    ON_BoundingBox b = m_line.BoundingBox();
    // A planar curve ignores z in evaluation, so its box is flattened to match.
    if (m_dim == 2)
        b.m_min.z = b.m_max.z = 0.0;
    return b.GetBBox(boxmin, boxmax, grow);
}

bool ON_LineCurve::Transform(const ON_Xform &xform)
{
    // The domain is kept, so after scaling it may no longer equal the length.
    return m_line.Transform(xform);
}

bool ON_LineCurve::SetDomain(double t0, double t1)
{
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    m_t.Set(t0, t1);
    return true;
}

bool ON_LineCurve::GetSpanVector(double *s) const
{
    if (!s)
        return false;
    s[0] = m_t[0];
    s[1] = m_t[1];
    return m_t.IsIncreasing();
}

bool ON_LineCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                            int *hint) const
{
    // A stride below the dimension would let derivatives overwrite each other's coordinates.
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(t) || !IsValid())
        return false;
    double s = (t - m_t[0]) / (m_t[1] - m_t[0]);
    // The end is taken as stored, free of rounding. Parameters outside the domain extend the line.
    ON_3dPoint p = (t == m_t[1]) ? m_line.to : m_line.PointAt(s);
    // The first derivative is constant. From (0,0,0) to (6,0,0) over [0, 3] it is (2,0,0), and t =
    // 1 gives x = 2.
    ON_3dVector d = m_line.Direction() / (m_t[1] - m_t[0]);
    for (int c = 0; c < m_dim; c++) {
        v[c] = p[c];
        if (der_count >= 1)
            v[v_stride + c] = d[c];
        for (int k = 2; k <= der_count; k++)
            v[k * v_stride + c] = 0.0;
    }
    return true;
}

bool ON_LineCurve::IsLinear(double tolerance) const
{
    return IsValid();
}

bool ON_LineCurve::Trim(const ON_Interval &d)
{
    if (!IsValid() || !kon_curve_form_sub_ok(m_t, d))
        return false;
    // Both points are evaluated before the line or the domain changes, since evaluation depends on
    // both. Keeping d as the new domain leaves each remaining point at its old parameter.
    ON_3dPoint a = PointAt(d[0]), b = PointAt(d[1]);
    m_line = ON_Line(a, b);
    m_t = d;
    return true;
}

int ON_LineCurve::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                              const ON_Interval *subdomain) const
{
    if (!IsValid())
        return 0;
    ON_LineCurve piece(*this);
    if (subdomain && !piece.Trim(*subdomain))
        return 0;
    // Order 2 with two control points takes just two knots, the ends of the domain.
    if (!nc.Create(m_dim, false, 2, 2))
        return 0;
    nc.SetKnot(0, piece.m_t[0]);
    nc.SetKnot(1, piece.m_t[1]);
    nc.SetCV(0, piece.m_line.from);
    nc.SetCV(1, piece.m_line.to);
    return 1;
}

ON_Curve *ON_LineCurve::DuplicateCurve() const
{
    return new ON_LineCurve(*this);
}

} // namespace kon
