/*
 * kon_surface_proxy.cpp: ON_SurfaceProxy: parameter maps between the view
 * and the viewed surface, evaluation with scaled derivatives, spans inside
 * the view, trimming of the view, and copies of the viewed part.
 *
 * Invariant: the proxy never writes to the viewed surface.
 */
#include "nurbs/kon_surface_proxy.h"

#include <cmath>
#include <cstdlib>

#include "kon_curve_form.h"
#include "kon_surface_eval.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Presents a rectangular part of another surface under parameters of its own. Each direction keeps
// two intervals: m_real_domain, the part in the viewed surface's parameters, and m_this_domain,
// the same part as callers see it. Evaluation and span queries map between the two and ask the
// viewed surface, while a partial bounding box, the NURBS form and duplication work on a trimmed
// copy. SetProxySurface must come first, since without a surface the queries give zero, false,
// null or an empty interval.
const ON_ClassId ON_SurfaceProxy::m_class_id("ON_SurfaceProxy", &ON_Surface::m_class_id);

const ON_ClassId *ON_SurfaceProxy::ClassId() const
{
    return &m_class_id;
}

ON_SurfaceProxy *ON_SurfaceProxy::Cast(ON_Object *p)
{
    return dynamic_cast<ON_SurfaceProxy *>(p);
}

const ON_SurfaceProxy *ON_SurfaceProxy::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_SurfaceProxy *>(p);
}

ON_SurfaceProxy::ON_SurfaceProxy(const ON_Surface *s)
{
    SetProxySurface(s);
}

void ON_SurfaceProxy::SetProxySurface(const ON_Surface *s)
{
    // A proxy of itself would recurse without end in calls such as Dimension, so that case becomes
    // no surface. The pointer is stored as given, so the viewed surface must outlive its use here.
    m_surface = s == this ? nullptr : s;
    for (int d = 0; d < 2; d++) {
        m_real_domain[d] = m_surface ? m_surface->Domain(d) : ON_Interval();
        m_this_domain[d] = m_real_domain[d];
    }
}

ON_Interval ON_SurfaceProxy::ProxySurfaceDomain(int dir) const
{
    return (dir == 0 || dir == 1) ? m_real_domain[dir] : ON_Interval();
}

int ON_SurfaceProxy::Dimension() const
{
    return m_surface ? m_surface->Dimension() : 0;
}

bool ON_SurfaceProxy::IsValid(ON_TextLog *log) const
{
    if (!m_surface) {
        if (log)
            log->Print("ON_SurfaceProxy: no surface\n");
        return false;
    }
    // The viewed surface's domain may have changed since the view was set, so inclusion is tested
    // against its present value.
    for (int d = 0; d < 2; d++)
        if (!m_this_domain[d].IsIncreasing() || !m_real_domain[d].IsIncreasing() ||
            !m_surface->Domain(d).Includes(m_real_domain[d])) {
            if (log)
                log->Print("ON_SurfaceProxy: direction %d's view is not inside the surface\n", d);
            return false;
        }
    return m_surface->IsValid(log);
}

bool ON_SurfaceProxy::proxy_is_whole(int dir) const
{
    return m_surface && m_real_domain[dir] == m_surface->Domain(dir);
}

// Builds a separate surface for the viewed part, which the caller must delete; null when the proxy
// is invalid or a step fails. Trim comes before SetDomain because m_real_domain is in the copy's
// original parameters. With a surface on 0..10, a view of 2..4 and a proxy domain of 0..1, the
// copy is cut to 2..4 and then renamed 0..1.
ON_Surface *ON_SurfaceProxy::proxy_part() const
{
    if (!IsValid())
        return nullptr;
    ON_Surface *s = m_surface->DuplicateSurface();
    for (int d = 0; s && d < 2; d++)
        if ((!proxy_is_whole(d) && !s->Trim(d, m_real_domain[d])) ||
            !s->SetDomain(d, m_this_domain[d])) {
            delete s;
            s = nullptr;
        }
    return s;
}

bool ON_SurfaceProxy::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!m_surface)
        return false;
    // A whole view has the same box as the surface, so no copy is made. Renamed parameters do not
    // matter, since they move no point.
    if (proxy_is_whole(0) && proxy_is_whole(1))
        return m_surface->GetBBox(boxmin, boxmax, grow);
    ON_Surface *s = proxy_part();
    bool ok = s && s->GetBBox(boxmin, boxmax, grow);
    delete s;
    return ok;
}

bool ON_SurfaceProxy::Transform(const ON_Xform &xform)
{
    // Moving the view would mean changing the viewed surface, so every transform is refused.
    return false;
}

ON_Interval ON_SurfaceProxy::Domain(int dir) const
{
    return (dir == 0 || dir == 1) ? m_this_domain[dir] : ON_Interval();
}

bool ON_SurfaceProxy::SetDomain(int dir, double t0, double t1)
{
    if ((dir != 0 && dir != 1) || !m_surface || !(t0 < t1) || !std::isfinite(t0) ||
        !std::isfinite(t1))
        return false;
    // Only the proxy's own interval changes; the same part is shown under new parameters. A NaN
    // end has already failed the t0 < t1 test.
    m_this_domain[dir] = ON_Interval(t0, t1);
    return true;
}

int ON_SurfaceProxy::SpanCount(int dir) const
{
    if ((dir != 0 && dir != 1) || !m_surface)
        return 0;
    int n = m_surface->SpanCount(dir);
    if (n < 1)
        return 0;
    double *s = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
    int count = 0;
    if (s && m_surface->GetSpanVector(dir, s)) {
        // One span plus one for each viewed-surface boundary inside the view. Boundaries 0, 1, 2,
        // 3 seen through 0.5..2.5 have 1 and 2 inside, which gives 3 spans.
        count = 1;
        for (int i = 1; i < n; i++)
            count += m_real_domain[dir].Includes(s[i], true);
    }
    std::free(s);
    return count;
}

bool ON_SurfaceProxy::GetSpanVector(int dir, double *out) const
{
    if (!out || (dir != 0 && dir != 1) || !m_surface)
        return false;
    int n = m_surface->SpanCount(dir);
    if (n < 1)
        return false;
    double *s = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
    bool ok = s && m_surface->GetSpanVector(dir, s);
    if (ok) {
        int k = 0;
        // Both ends are taken from the domain itself, so rounding in the map cannot shift them.
        // The filter must match the one in SpanCount, because out needs room for SpanCount + 1
        // values. A view of 0.5..2.5 shown as 0..1 turns boundaries 1 and 2 into 0.25 and 0.75.
        out[k++] = m_this_domain[dir][0];
        for (int i = 1; i < n; i++)
            if (m_real_domain[dir].Includes(s[i], true))
                out[k++] = kon_curve_form_map(m_real_domain[dir], m_this_domain[dir], s[i]);
        out[k] = m_this_domain[dir][1];
    }
    std::free(s);
    return ok;
}

int ON_SurfaceProxy::Degree(int dir) const
{
    return m_surface ? m_surface->Degree(dir) : 0;
}

bool ON_SurfaceProxy::Evaluate(double s, double t, int der_count, int v_stride, double *v,
                               int side, int *hint) const
{
    if (!m_surface || !v || der_count < 0 || der_count > KON_SURFACE_MAX_DER ||
        !ON_IsValid(s) || !ON_IsValid(t) || !m_this_domain[0].IsIncreasing() ||
        !m_this_domain[1].IsIncreasing())
        return false;
    double rs = kon_curve_form_map(m_this_domain[0], m_real_domain[0], s);
    double rt = kon_curve_form_map(m_this_domain[1], m_real_domain[1], t);
    // The viewed surface writes derivatives in its own parameters; they are rescaled in place
    // below. The hint is passed through, so it belongs to the viewed surface.
    if (!m_surface->Evaluate(rs, rt, der_count, v_stride, v, side, hint))
        return false;
    /* Derivative (a in u, b in v) scales by fu^a fv^b. */
    double fu = m_real_domain[0].Length() / m_this_domain[0].Length();
    double fv = m_real_domain[1].Length() / m_this_domain[1].Length();
    int dim = m_surface->Dimension();
    // The point in slot 0 needs no scaling, so n starts at 1. If the real lengths are twice the
    // proxy's, fu = fv = 2: Su doubles and Suv, in slot 2 * 3 / 2 + 1 = 4, grows by 2 * 2 = 4.
    for (int n = 1; n <= der_count; n++)
        for (int b = 0; b <= n; b++) {
            double f = std::pow(fu, n - b) * std::pow(fv, b);
            double *o = v + (size_t)(n * (n + 1) / 2 + b) * v_stride;
            for (int c = 0; c < dim; c++)
                o[c] *= f;
        }
    return true;
}

bool ON_SurfaceProxy::Trim(int dir, const ON_Interval &sub)
{
    if ((dir != 0 && dir != 1) || !m_surface || !sub.IsIncreasing() ||
        !m_this_domain[dir].Includes(sub))
        return false;
    // Both ends are mapped with the old intervals, so this must precede the assignments below.
    // With 0..1 showing 2..4, trimming to 0.5..1 makes the real part 3..4.
    ON_Interval r(kon_curve_form_map(m_this_domain[dir], m_real_domain[dir], sub[0]),
                  kon_curve_form_map(m_this_domain[dir], m_real_domain[dir], sub[1]));
    // Rounding can bring the ends of a very short sub together; the view is then left unchanged.
    if (!r.IsIncreasing())
        return false;
    m_real_domain[dir] = r;
    m_this_domain[dir] = sub;
    return true;
}

int ON_SurfaceProxy::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    ON_Surface *s = proxy_part();
    int rc = s ? s->GetNurbForm(ns, tolerance) : 0;
    delete s;
    /* The form of a trimmed copy takes the copy's domains already. */
    for (int d = 0; rc && d < 2; d++)
        if (!ns.SetDomain(d, m_this_domain[d]))
            rc = 0;
    return rc;
}

ON_Surface *ON_SurfaceProxy::DuplicateSurface() const
{
    // The result is a trimmed copy of the viewed surface rather than another proxy, and the caller
    // owns it.
    return proxy_part();
}

} // namespace kon
