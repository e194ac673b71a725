/*
 * kon_arc_curve.cpp: ON_ArcCurve: constant-speed evaluation by the angle,
 * spans of its NURBS form, trimming, domain, box, transformation and the
 * NURBS form itself.
 *
 * Invariant: the curve parameter maps linearly onto the arc's angle
 * interval, kept in its stored order; failed edits change nothing.
 */
#include "nurbs/kon_arc_curve.h"

#include <cstring>

#include "kon_conic.h"
#include "kon_curve_form.h"
#include "kon_valid_memo.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

namespace kon {

// Pairs a circular arc with a parameter domain and an output dimension of 2 or 3, so that the arc
// can serve as a general curve. Evaluation, trimming and conversion first test validity, then
// carry a parameter linearly to an angle of the arc. Cutting the curve must therefore change
// angles and domain together, while setting the domain alone changes just the speed along the same
// arc. Evaluation remembers passed validity tests in a memo keyed by the curve's own numbers, so
// edits need no explicit reset.
const ON_ClassId ON_ArcCurve::m_class_id("ON_ArcCurve", &ON_Curve::m_class_id);

const ON_ClassId *ON_ArcCurve::ClassId() const
{
    return &m_class_id;
}

ON_ArcCurve *ON_ArcCurve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_ArcCurve *>(p);
}

const ON_ArcCurve *ON_ArcCurve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_ArcCurve *>(p);
}

/* [0, radius × sweep], or [0, 1] when that is not usable. */
static ON_Interval kon_arc_curve_domain(const ON_Arc &a)
{
    // Radius 2 over a quarter turn gives [0, 3.14159], which makes the parameter arc length. A NaN
    // length fails the first comparison and also falls to [0, 1].
    double len = std::fabs(a.Radius()) * a.AngleRadians();
    return (len > 0.0 && std::isfinite(len)) ? ON_Interval(0.0, len) : ON_Interval(0.0, 1.0);
}

ON_ArcCurve::ON_ArcCurve(const ON_Arc &a) : m_arc(a), m_t(kon_arc_curve_domain(a))
{}

// The domain is computed from m_arc, so the class must declare m_arc before m_t: members are
// initialized in declaration order, not in the order of this list.
ON_ArcCurve::ON_ArcCurve(const ON_Circle &c)
    : m_arc(c, 2.0 * ON_PI), m_t(kon_arc_curve_domain(m_arc))
{}

ON_ArcCurve::ON_ArcCurve(const ON_Arc &a, double t0, double t1) : m_arc(a), m_t(t0, t1)
{}

ON_ArcCurve::ON_ArcCurve(const ON_Circle &c, double t0, double t1)
    : m_arc(c, 2.0 * ON_PI), m_t(t0, t1)
{}

// The memo is left out of the copy because the destructor frees it; two curves must not own the
// same one.
ON_ArcCurve::ON_ArcCurve(const ON_ArcCurve &o)
    : ON_Curve(o), m_arc(o.m_arc), m_t(o.m_t), m_dim(o.m_dim)
{}

ON_ArcCurve &ON_ArcCurve::operator=(const ON_ArcCurve &o)
{
    if (this == &o)
        return *this;
    ON_Curve::operator=(o);
    // This curve keeps its own memo. Entries are found by the numbers themselves, so an old one
    // cannot vouch for a different arc.
    m_arc = o.m_arc;
    m_t = o.m_t;
    m_dim = o.m_dim;
    return *this;
}

ON_ArcCurve::~ON_ArcCurve()
{
    kon_valid_memo_free(m_valid_memo);
}

/* The doubles IsValid reads, in a fixed order: the memo's key. */
static int kon_arc_curve_key(const ON_ArcCurve &a, double *key)
{
    // Any number that IsValid comes to depend on has to be added here, or Evaluate could accept a
    // curve on a stale entry. The 18 values must fit the caller's key array.
    const ON_Plane &pl = a.m_arc.plane;
    const double v[] = { (double)a.m_dim,   a.m_t[0],          a.m_t[1],          pl.origin.x,
                         pl.origin.y,       pl.origin.z,       pl.xaxis.x,        pl.xaxis.y,
                         pl.xaxis.z,        pl.yaxis.x,        pl.yaxis.y,        pl.yaxis.z,
                         pl.zaxis.x,        pl.zaxis.y,        pl.zaxis.z,        a.m_arc.radius,
                         a.m_arc.m_angle[0], a.m_arc.m_angle[1] };
    const int n = (int)(sizeof(v) / sizeof(v[0]));
    std::memcpy(key, v, sizeof(v));
    return n;
}

bool ON_ArcCurve::IsValid(ON_TextLog *log) const
{
    if (m_dim != 2 && m_dim != 3) {
        if (log)
            log->Print("ON_ArcCurve: dimension %d is not 2 or 3\n", m_dim);
        return false;
    }
    if (!m_t.IsIncreasing()) {
        if (log)
            log->Print("ON_ArcCurve: domain [%.17g, %.17g] is not increasing\n", m_t[0], m_t[1]);
        return false;
    }
    if (!m_arc.IsValid()) {
        if (log)
            log->Print("ON_ArcCurve: the arc is not valid (radius %.17g, angles [%.17g, %.17g])\n",
                       m_arc.radius, m_arc.m_angle[0], m_arc.m_angle[1]);
        return false;
    }
    return true;
}

bool ON_ArcCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    ON_BoundingBox b = m_arc.BoundingBox();
    if (!b.IsValid())
        return false;
    // A planar curve reports a flat box, whatever z its arc's plane has.
    if (m_dim == 2)
        b.m_min.z = b.m_max.z = 0.0;
    return b.GetBBox(boxmin, boxmax, grow);
}

bool ON_ArcCurve::Transform(const ON_Xform &xform)
{
    // The domain stays as it is, so after a scaling the parameter is no longer arc length, but it
    // still maps linearly onto the angles.
    return m_arc.Transform(xform);
}

bool ON_ArcCurve::SetDomain(double t0, double t1)
{
    // The negated comparison also refuses NaN, which t0 >= t1 would let through.
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    m_t.Set(t0, t1);
    return true;
}

int ON_ArcCurve::SpanCount() const
{
    if (!IsValid())
        return 0;
    double s = m_arc.AngleRadians();
    // The slack keeps rounding from adding spans to an exact quarter or half turn. There is no
    // case of three: a sweep of 270 degrees gives 4.
    const double eps = 1e-15 * ON_PI;
    return s <= 0.5 * ON_PI + eps ? 1 : (s <= ON_PI + eps ? 2 : 4);
}

bool ON_ArcCurve::GetSpanVector(double *s) const
{
    int n = SpanCount();
    if (!s || n < 1)
        return false;
    // The caller provides n + 1 doubles. The last one is copied from the domain, so that rounding
    // cannot move it off the end.
    for (int i = 0; i <= n; i++)
        s[i] = (i == n) ? m_t[1] : m_t.ParameterAt((double)i / n);
    return true;
}

bool ON_ArcCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                           int *hint) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(t))
        return false;
    /* The same bits as last time are valid again: the plane's test (three
     * lengths, a cross product) is most of a point's cost. */
    double key[KON_VALID_MEMO_KEY];
    int n = kon_arc_curve_key(*this, key);
    if (!kon_valid_memo_find(m_valid_memo, key, n)) {
        if (!IsValid())
            return false;
        // Just passed tests are stored; an invalid curve is tested again at each call.
        kon_valid_memo_add(m_valid_memo, key, n, nullptr, 0);
    }
    double a = kon_curve_form_map(m_t, m_arc.m_angle, t);
    // Negative for a clockwise arc. With radius 2, angles [0, pi/2] and domain [0, pi] it is 0.5,
    // so the first derivative has length 2 * 0.5 = 1 and the second 2 * 0.25 = 0.5.
    double w = (m_arc.m_angle[1] - m_arc.m_angle[0]) / (m_t[1] - m_t[0]);
    /* One cosine for the point and every derivative. */
    double cs, sn;
    kon_conic_cos_sin(a, &cs, &sn);
    ON_3dPoint p = kon_conic_circle_point(m_arc.plane, m_arc.radius, cs, sn);
    for (int c = 0; c < m_dim; c++)
        v[c] = p[c];
    double f = 1.0; /* (d angle / dt)^k */
    for (int k = 1; k <= der_count; k++) {
        f *= w;
        ON_3dVector d = kon_conic_circle_derivative(m_arc.plane, m_arc.radius, k, cs, sn) * f;
        for (int c = 0; c < m_dim; c++)
            v[k * v_stride + c] = d[c];
    }
    return true;
}

bool ON_ArcCurve::Trim(const ON_Interval &d)
{
    if (!IsValid() || !kon_curve_form_sub_ok(m_t, d))
        return false;
    // With domain [0, 10] and angles [0, pi], trimming to [2.5, 5] gives angles [pi/4, pi/2]. The
    // points keep their old parameters because the domain becomes d itself.
    ON_Interval a(kon_curve_form_map(m_t, m_arc.m_angle, d[0]),
                  kon_curve_form_map(m_t, m_arc.m_angle, d[1]));
    // The new angles are tried on a copy, and arc and domain are stored together once they have
    // passed.
    ON_Arc arc = m_arc;
    if (!arc.SetAngleIntervalRadians(a))
        return false;
    m_arc = arc;
    m_t = d;
    return true;
}

int ON_ArcCurve::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                             const ON_Interval *subdomain) const
{
    if (!IsValid())
        return 0;
    /* The form's parameter is not the angle's, so a sub-domain is cut from
       the arc, not from the form. */
    ON_ArcCurve piece(*this);
    if (subdomain && !piece.Trim(*subdomain))
        return 0;
    if (!piece.m_arc.GetNurbForm(nc))
        return 0;
    if (m_dim == 2 && !nc.ChangeDimension(2))
        return 0;
    // The form takes the domain of the trimmed piece, so both curves start and end at the same
    // parameters; in between, equal parameters may give different points.
    if (!nc.SetDomain(piece.m_t[0], piece.m_t[1]))
        return 0;
    return 2;
}

ON_Curve *ON_ArcCurve::DuplicateCurve() const
{
    return new ON_ArcCurve(*this);
}

} // namespace kon
