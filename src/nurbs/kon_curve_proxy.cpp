/*
 * kon_curve_proxy.cpp: ON_CurveProxy: the parameter map onto the viewed
 * curve (reversed or not), evaluation through it, spans of the viewed
 * part, trimming and the NURBS form of the view.
 *
 * Invariant: the proxy never changes or deletes the viewed curve; every
 * member answers false or 0 while no curve is set.
 */
#include "nurbs/kon_curve_proxy.h"

#include <cstdlib>

#include "kon_curve_form.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Presents part of another curve as a curve of its own, possibly backwards, without copying it.
// The state is a plain pointer to the real curve, the viewed part in that curve's parameters, the
// domain callers see, and a reversal flag that joins the two intervals. Evaluation maps the
// caller's parameter across, asks the real curve and rescales the derivatives; trimming moves both
// intervals together. Work that needs a separate curve goes through DuplicateCurve or GetNurbForm.
// The real curve must outlive the proxy's use of it.
const ON_ClassId ON_CurveProxy::m_class_id("ON_CurveProxy", &ON_Curve::m_class_id);

const ON_ClassId *ON_CurveProxy::ClassId() const
{
    return &m_class_id;
}

ON_CurveProxy *ON_CurveProxy::Cast(ON_Object *p)
{
    return dynamic_cast<ON_CurveProxy *>(p);
}

const ON_CurveProxy *ON_CurveProxy::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_CurveProxy *>(p);
}

ON_CurveProxy::ON_CurveProxy(const ON_Curve *c)
{
    SetProxyCurve(c);
}

ON_CurveProxy::ON_CurveProxy(const ON_Curve *c, const ON_Interval &domain)
{
    SetProxyCurve(c, domain);
}

void ON_CurveProxy::SetProxyCurve(const ON_Curve *c)
{
    // A proxy of itself would call itself without end, so that case counts as no curve.
    m_real_curve = (c == this) ? nullptr : c;
    m_bReversed = false;
    if (m_real_curve) {
        m_real_curve_domain = m_real_curve->Domain();
        m_this_domain = m_real_curve_domain;
    } else {
        m_real_curve_domain.Destroy();
        m_this_domain.Destroy();
    }
}

void ON_CurveProxy::SetProxyCurve(const ON_Curve *c, const ON_Interval &domain)
{
    SetProxyCurve(c);
    // A refused part leaves the proxy with no curve at all, not with a view of the whole curve
    // that the caller did not ask for.
    if (m_real_curve && !SetProxyCurveDomain(domain))
        SetProxyCurve(nullptr);
    m_this_domain = m_real_curve_domain;
}

// Only the viewed part changes here: m_this_domain stays, so the same caller parameters then run
// over the new part. The test is against the real curve's full domain, not the present part, so
// the view can also grow again.
bool ON_CurveProxy::SetProxyCurveDomain(const ON_Interval &domain)
{
    if (!m_real_curve || !kon_curve_form_sub_ok(m_real_curve->Domain(), domain))
        return false;
    m_real_curve_domain = domain;
    return true;
}

bool ON_CurveProxy::Reverse()
{
    if (!m_this_domain.IsIncreasing())
        return false;
    m_bReversed = !m_bReversed;
    // Negating and exchanging the ends keeps the domain increasing: [2, 5] becomes [-5, -2]. The
    // viewed part itself is untouched.
    m_this_domain.Set(-m_this_domain[1], -m_this_domain[0]);
    return true;
}

double ON_CurveProxy::RealCurveParameter(double t) const
{
    if (!m_this_domain.IsIncreasing() || !m_real_curve_domain.IsIncreasing())
        return ON_UNSET_VALUE;
    ON_Interval to = m_real_curve_domain;
    // Swapping the target's ends makes the map run downwards. For the part [0, 10] after one
    // Reverse, this domain is [-10, 0]; t = -10 lands on 10 and t = 0 on 0.
    if (m_bReversed)
        to.Swap();
    return kon_curve_form_map(m_this_domain, to, t);
}

double ON_CurveProxy::ThisCurveParameter(double r) const
{
    if (!m_this_domain.IsIncreasing() || !m_real_curve_domain.IsIncreasing())
        return ON_UNSET_VALUE;
    ON_Interval to = m_this_domain;
    // As the inverse of RealCurveParameter, this swaps the proxy's interval, which is now the
    // target.
    if (m_bReversed)
        to.Swap();
    return kon_curve_form_map(m_real_curve_domain, to, r);
}

int ON_CurveProxy::Dimension() const
{
    return m_real_curve ? m_real_curve->Dimension() : 0;
}

bool ON_CurveProxy::IsValid(ON_TextLog *log) const
{
    if (!m_real_curve) {
        if (log)
            log->Print("ON_CurveProxy: no curve\n");
        return false;
    }
    if (!m_this_domain.IsIncreasing() ||
        !kon_curve_form_sub_ok(m_real_curve->Domain(), m_real_curve_domain)) {
        if (log)
            log->Print("ON_CurveProxy: domain [%.17g, %.17g] or viewed part [%.17g, %.17g] not "
                       "usable\n",
                       m_this_domain[0], m_this_domain[1], m_real_curve_domain[0],
                       m_real_curve_domain[1]);
        return false;
    }
    return m_real_curve->IsValid(log);
}

bool ON_CurveProxy::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!m_real_curve)
        return false;
    // A view of the whole curve has the real curve's box; a smaller part is measured on a
    // temporary copy, as the full box could be too large.
    if (m_real_curve_domain == m_real_curve->Domain())
        return m_real_curve->GetBBox(boxmin, boxmax, grow);
    ON_Curve *piece = DuplicateCurve();
    bool ok = piece && piece->GetBBox(boxmin, boxmax, grow);
    delete piece;
    return ok;
}

bool ON_CurveProxy::Transform(const ON_Xform &xform)
{
    return false;
}

bool ON_CurveProxy::SetDomain(double t0, double t1)
{
    // Written as a negated test so that NaN ends are refused too.
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    m_this_domain.Set(t0, t1);
    return true;
}

int ON_CurveProxy::SpanCount() const
{
    if (!IsValid())
        return 0;
    int n = m_real_curve->SpanCount();
    double *s = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
    if (!s || !m_real_curve->GetSpanVector(s)) {
        std::free(s);
        return 0;
    }
    int count = 0;
    // Strict comparisons leave out spans that only touch the viewed part. With span ends 0, 1, 2,
    // 3 and the part [1, 2.5], the spans [1, 2] and [2, 3] count, giving 2.
    for (int i = 0; i < n; i++)
        if (s[i + 1] > m_real_curve_domain[0] && s[i] < m_real_curve_domain[1])
            count++;
    std::free(s);
    return count;
}

bool ON_CurveProxy::GetSpanVector(double *out) const
{
    if (!out || !IsValid())
        return false;
    int n = m_real_curve->SpanCount();
    double *s = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
    if (!s || !m_real_curve->GetSpanVector(s)) {
        std::free(s);
        return false;
    }
    int count = 0;
    // The ends of the part replace the outer span ends, and only knots strictly inside are kept,
    // so SpanCount() + 1 values are written. Ends 0, 1, 2, 3 with the part [1, 2.5] give 1, 2,
    // 2.5.
    out[count++] = m_real_curve_domain[0];
    for (int i = 1; i < n; i++)
        if (s[i] > m_real_curve_domain[0] && s[i] < m_real_curve_domain[1])
            out[count++] = s[i];
    out[count++] = m_real_curve_domain[1];
    std::free(s);
    /* Into this curve's parameters, increasing. */
    for (int i = 0; i < count; i++)
        out[i] = ThisCurveParameter(out[i]);
    if (m_bReversed)
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            double t = out[i];
            out[i] = out[j];
            out[j] = t;
        }
    // The mapped ends may carry rounding, so they are set to the exact domain.
    out[0] = m_this_domain[0];
    out[count - 1] = m_this_domain[1];
    return true;
}

int ON_CurveProxy::Degree() const
{
    return m_real_curve ? m_real_curve->Degree() : 0;
}

bool ON_CurveProxy::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                             int *hint) const
{
    if (!v || der_count < 0 || !ON_IsValid(t) || !m_real_curve || !m_this_domain.IsIncreasing() ||
        !m_real_curve_domain.IsIncreasing())
        return false;
    double r = RealCurveParameter(t);
    /* Reversed, the left of a proxy parameter is the right of the curve's. */
    int real_side = m_bReversed ? -side : side;
    if (!m_real_curve->Evaluate(r, der_count, v_stride, v, real_side, hint))
        return false;
    // Chain rule: f is the size of dr/dt, negative when reversed. A part of length 10 seen over a
    // domain of length 5 gives f = 2, so first derivatives double.
    double f = m_real_curve_domain.Length() / m_this_domain.Length();
    kon_curve_form_scale(m_real_curve->Dimension(), der_count, v_stride, v, m_bReversed ? -f : f);
    return true;
}

bool ON_CurveProxy::IsLinear(double tolerance) const
{
    if (!IsValid())
        return false;
    if (m_real_curve_domain == m_real_curve->Domain())
        return m_real_curve->IsLinear(tolerance);
    ON_Curve *piece = DuplicateCurve();
    bool ok = piece && piece->IsLinear(tolerance);
    delete piece;
    return ok;
}

bool ON_CurveProxy::Trim(const ON_Interval &d)
{
    if (!IsValid() || !kon_curve_form_sub_ok(m_this_domain, d))
        return false;
    double r0 = RealCurveParameter(d[0]), r1 = RealCurveParameter(d[1]);
    // Reversed, the larger proxy parameter gives the smaller real one, so the ends are exchanged
    // to keep the viewed part increasing.
    ON_Interval real = m_bReversed ? ON_Interval(r1, r0) : ON_Interval(r0, r1);
    if (!real.IsIncreasing())
        return false;
    m_real_curve_domain = real;
    m_this_domain = d;
    return true;
}

int ON_CurveProxy::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                               const ON_Interval *subdomain) const
{
    if (!IsValid())
        return 0;
    // The subdomain is in proxy parameters; trimming a copy turns it into real ones and leaves
    // this proxy alone.
    ON_CurveProxy view(*this);
    if (subdomain && !view.Trim(*subdomain))
        return 0;
    int rc = m_real_curve->GetNurbForm(nc, tolerance, &view.m_real_curve_domain);
    if (!rc)
        return 0;
    if (view.m_bReversed && !nc.Reverse())
        return 0;
    // The form arrives in the real curve's parameters, and Reverse may change them again, so the
    // domain is set last.
    if (!nc.SetDomain(view.m_this_domain[0], view.m_this_domain[1]))
        return 0;
    return rc;
}

ON_Curve *ON_CurveProxy::DuplicateCurve() const
{
    if (!IsValid())
        return nullptr;
    // The reversed view is handed out in NURBS form; otherwise the real curve's own type is kept.
    // The caller owns the result either way and must delete it.
    if (m_bReversed)
        return NurbsCurve();
    ON_Curve *c = m_real_curve->DuplicateCurve();
    if (!c)
        return nullptr;
    bool whole = m_real_curve_domain == m_real_curve->Domain();
    if ((!whole && !c->Trim(m_real_curve_domain)) ||
        !c->SetDomain(m_this_domain[0], m_this_domain[1])) {
        delete c;
        return nullptr;
    }
    return c;
}

} // namespace kon
