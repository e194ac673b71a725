/*
 * kon_polyline_curve.cpp: ON_PolylineCurve: evaluation segment by segment,
 * spans, linearity, trimming, domain and its degree-1 NURBS form.
 *
 * Invariant: evaluation only reads points 0 .. PointCount() - 1 and the
 * same number of parameters, after checking both counts agree.
 */
#include "nurbs/kon_polyline_curve.h"

#include "kon_curve_form.h"
#include "nurbs/kon_line.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_ClassId ON_PolylineCurve::m_class_id("ON_PolylineCurve", &ON_Curve::m_class_id);

const ON_ClassId *ON_PolylineCurve::ClassId() const
{
    return &m_class_id;
}

ON_PolylineCurve *ON_PolylineCurve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_PolylineCurve *>(p);
}

const ON_PolylineCurve *ON_PolylineCurve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_PolylineCurve *>(p);
}

// Parameters start as the point indices, so segment i covers [i, i + 1]. Fewer than two points are
// accepted here and refused later by polyline_curve_form_ok().
ON_PolylineCurve::ON_PolylineCurve(const ON_3dPointArray &points) : m_pline(points)
{
    for (int i = 0; i < points.Count(); i++)
        m_t.Append((double)i);
}

// Checks what indexing and division rely on: at least two points, one parameter per point, strict
// increase. Equal neighbours fail, so no segment has a zero parameter length in Evaluate.
// Coordinates are left to IsValid().
bool ON_PolylineCurve::polyline_curve_form_ok() const
{
    int n = m_pline.PointCount();
    if (n < 2 || m_t.Count() != n || (m_dim != 2 && m_dim != 3))
        return false;
    for (int i = 0; i < n; i++) {
        if (!ON_IsValid(m_t[i]) || (i > 0 && !(m_t[i - 1] < m_t[i])))
            return false;
    }
    return true;
}

bool ON_PolylineCurve::IsValid(ON_TextLog *log) const
{
    if (!polyline_curve_form_ok()) {
        if (log)
            log->Print("ON_PolylineCurve: %d points, %d parameters, dimension %d: parameters "
                       "must match the points and increase\n",
                       m_pline.PointCount(), m_t.Count(), m_dim);
        return false;
    }
    for (int i = 0; i < m_pline.PointCount(); i++)
        if (!m_pline[i].IsValid()) {
            if (log)
                log->Print("ON_PolylineCurve: point %d is not valid\n", i);
            return false;
        }
    return true;
}

bool ON_PolylineCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (m_pline.PointCount() < 1)
        return false;
    ON_BoundingBox b = m_pline.BoundingBox();
    if (!b.IsValid())
        return false;
    if (m_dim == 2)
        b.m_min.z = b.m_max.z = 0.0;
    return b.GetBBox(boxmin, boxmax, grow);
}

bool ON_PolylineCurve::Transform(const ON_Xform &xform)
{
    // The copy keeps the curve whole when a later point fails to transform.
    ON_Polyline p = m_pline;
    if (!p.Transform(xform))
        return false;
    m_pline = p;
    return true;
}

ON_Interval ON_PolylineCurve::Domain() const
{
    if (m_t.Count() < 2)
        return ON_Interval();
    return ON_Interval(m_t[0], m_t[m_t.Count() - 1]);
}

bool ON_PolylineCurve::SetDomain(double t0, double t1)
{
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1) || !polyline_curve_form_ok())
        return false;
    // Domain() reads m_t, so the old interval is taken before the loop overwrites m_t[0].
    ON_Interval from = Domain(), to(t0, t1);
    for (int i = 0; i < m_t.Count(); i++)
        m_t[i] = kon_curve_form_map(from, to, m_t[i]);
    return true;
}

int ON_PolylineCurve::SpanCount() const
{
    return polyline_curve_form_ok() ? m_pline.PointCount() - 1 : 0;
}

bool ON_PolylineCurve::GetSpanVector(double *s) const
{
    if (!s || !polyline_curve_form_ok())
        return false;
    for (int i = 0; i < m_t.Count(); i++)
        s[i] = m_t[i];
    return true;
}

// Derivative k starts at v[k * v_stride], so v needs der_count * v_stride + m_dim doubles. hint is
// written but not read: the search runs in full.
bool ON_PolylineCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                                int *hint) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(t) || !polyline_curve_form_ok())
        return false;
    int n = m_pline.PointCount();
    /* Segment i with m_t[i] <= t < m_t[i + 1] (from the left at a point
       when side < 0); parameters outside extend the end segments. */
    int lo = 0, hi = n - 2;
    while (lo < hi) {
        // Rounding up makes lo = m advance when hi is lo + 1; rounding down would loop forever.
        // With parameters 0, 1, 2, 3 and t = 2 the search ends at segment 2, or at segment 1 when
        // side < 0.
        int m = (lo + hi + 1) / 2;
        bool left_of = side < 0 ? m_t[m] < t : m_t[m] <= t;
        if (left_of)
            lo = m;
        else
            hi = m - 1;
    }
    int i = lo;
    if (hint)
        *hint = i;
    ON_Line seg(m_pline[i], m_pline[i + 1]);
    double dt = m_t[i + 1] - m_t[i];
    // At the segment's end its stored point is returned, free of interpolation rounding.
    ON_3dPoint p = (t == m_t[i + 1]) ? seg.to : seg.PointAt((t - m_t[i]) / dt);
    // The segment runs over dt in parameter, so by the chain rule the derivative is its direction
    // divided by dt.
    ON_3dVector d = seg.Direction() / dt;
    for (int c = 0; c < m_dim; c++) {
        v[c] = p[c];
        if (der_count >= 1)
            v[v_stride + c] = d[c];
        for (int k = 2; k <= der_count; k++)
            v[k * v_stride + c] = 0.0;
    }
    return p.IsValid() && d.IsValid();
}

bool ON_PolylineCurve::IsLinear(double tolerance) const
{
    if (!IsValid() || !(tolerance >= 0.0))
        return false;
    int n = m_pline.PointCount();
    ON_Line chord(m_pline[0], m_pline[n - 1]);
    double len = chord.Length();
    // A closed or very short polyline has no usable chord direction and counts as not linear.
    // Written this way, the test also refuses a NaN length.
    if (!(len > tolerance))
        return false;
    // t is a fraction of the chord, so differences are multiplied by len to compare with
    // tolerance: for len 10 and tolerance 0.1, going from t 0.5 to 0.48 is a step of -0.2 and
    // fails.
    double prev = 0.0;
    for (int i = 1; i < n - 1; i++) {
        double t;
        if (!chord.ClosestPointTo(m_pline[i], &t))
            return false;
        /* Each point on the chord and no step backwards. */
        if (m_pline[i].DistanceTo(chord.PointAt(t)) > tolerance || (t - prev) * len < -tolerance ||
            (t - 1.0) * len > tolerance)
            return false;
        prev = t;
    }
    return true;
}

// Builds the new points and parameters aside, since PointAt and EvPoint still need the old ones
// and a failure must leave the curve as it was.
bool ON_PolylineCurve::Trim(const ON_Interval &d)
{
    if (!IsValid() || !kon_curve_form_sub_ok(Domain(), d))
        return false;
    ON_Polyline pts;
    ON_SimpleArray<double> ts;
    pts.Append(PointAt(d[0]));
    ts.Append(d[0]);
    // Strict comparisons leave out points at the ends, which are added separately; a repeat would
    // break the strict increase. Parameters 0, 1, 2, 3 cut to [0.5, 2] become 0.5, 1, 2.
    for (int i = 0; i < m_t.Count(); i++)
        if (m_t[i] > d[0] && m_t[i] < d[1]) {
            pts.Append(m_pline[i]);
            ts.Append(m_t[i]);
        }
    ON_3dPoint end;
    if (!EvPoint(d[1], end, -1))
        return false;
    pts.Append(end);
    ts.Append(d[1]);
    if (pts.Count() != ts.Count() || pts.Count() < 2)
        return false;
    m_pline = pts;
    m_t = ts;
    return true;
}

int ON_PolylineCurve::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                                  const ON_Interval *subdomain) const
{
    if (!IsValid())
        return 0;
    ON_PolylineCurve piece(*this);
    if (subdomain && !piece.Trim(*subdomain))
        return 0;
    int n = piece.m_pline.PointCount();
    // Order 2 with n control points takes n knots in this convention, which has no extra end
    // knots, so knot i is parameter i.
    if (!nc.Create(m_dim, false, 2, n))
        return 0;
    for (int i = 0; i < n; i++) {
        nc.SetKnot(i, piece.m_t[i]);
        nc.SetCV(i, piece.m_pline[i]);
    }
    return 1;
}

ON_Curve *ON_PolylineCurve::DuplicateCurve() const
{
    return new ON_PolylineCurve(*this);
}

} // namespace kon
