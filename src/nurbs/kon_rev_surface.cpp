/*
 * kon_rev_surface.cpp: ON_RevSurface: evaluation by rotating the profile's
 * point and derivatives, spans, trimming, iso-curves and the exact NURBS
 * form as the tensor product of the profile's form and the circle's.
 *
 * Invariant: the rotation R(theta) x = (a.x) a + (x - (a.x) a) cos theta +
 * (a x x) sin theta about the unit axis a through the axis's from point;
 * its theta-derivatives drop the axial part.
 */
#include "nurbs/kon_rev_surface.h"

#include <cmath>
#include <cstring>

#include "kon_conic.h"
#include "kon_curve_form.h"
#include "kon_surface_eval.h"
#include "kon_valid_memo.h"
#include "nurbs/kon_arc.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_ClassId ON_RevSurface::m_class_id("ON_RevSurface", &ON_Surface::m_class_id);

const ON_ClassId *ON_RevSurface::ClassId() const
{
    return &m_class_id;
}

ON_RevSurface *ON_RevSurface::Cast(ON_Object *p)
{
    return dynamic_cast<ON_RevSurface *>(p);
}

const ON_RevSurface *ON_RevSurface::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_RevSurface *>(p);
}

namespace {

/* Span count of an arc of the given sweep, as its NURBS form has them. */
int kon_rev_surface_spans(double sweep)
{
    const double eps = 1e-15 * ON_PI;
    double m = std::fabs(sweep);
    // There is no three-span case: sweeps of 90, 180 and 270 degrees give 1, 2 and 4 spans.
    return m <= 0.5 * ON_PI + eps ? 1 : (m <= ON_PI + eps ? 2 : 4);
}

// Zero, reversed and non-finite sweeps fail; the upper bound leaves room for rounding above a full
// turn.
bool kon_rev_surface_sweep_ok(const ON_Interval &a)
{
    double s = a[1] - a[0];
    return a.IsValid() && std::isfinite(a[0]) && std::isfinite(a[1]) && s > 0.0 &&
           s <= 2.0 * ON_PI * (1.0 + 1e-15);
}

} // namespace

// The assignment deletes the old m_curve, so that member must be null before the body runs.
ON_RevSurface::ON_RevSurface(const ON_RevSurface &o) : ON_Surface(o)
{
    *this = o;
}

// The profile is owned, so it is duplicated, and before the old one is deleted. m_valid_memo is
// not copied: its entries are found by the axis, angle and domain values, so those kept from
// before the assignment still hold for the same values.
ON_RevSurface &ON_RevSurface::operator=(const ON_RevSurface &o)
{
    if (this == &o)
        return *this;
    ON_Curve *c = o.m_curve ? o.m_curve->DuplicateCurve() : nullptr;
    delete m_curve;
    m_curve = c;
    m_axis = o.m_axis;
    m_angle = o.m_angle;
    m_t = o.m_t;
    m_bTransposed = o.m_bTransposed;
    m_bbox = o.m_bbox;
    return *this;
}

ON_RevSurface::~ON_RevSurface()
{
    delete m_curve;
    kon_valid_memo_free(m_valid_memo);
}

ON_RevSurface *ON_RevSurface::New()
{
    return new ON_RevSurface();
}

// Also resets the angle domain to the angles themselves, dropping one set earlier through
// SetDomain.
bool ON_RevSurface::SetAngleRadians(double start_angle, double end_angle)
{
    ON_Interval a(start_angle, end_angle);
    if (!kon_rev_surface_sweep_ok(a))
        return false;
    m_angle = a;
    m_t = a;
    return true;
}

bool ON_RevSurface::rev_axis(ON_3dPoint &c, ON_3dVector &a) const
{
    c = m_axis.from;
    a = m_axis.to - m_axis.from;
    return c.IsValid() && a.Unitize();
}

// Gives the axis point and unit direction, remembering results that passed the checks; failures
// are worked out again on the next call. The profile is not covered, so Evaluate tests m_curve
// itself.
bool ON_RevSurface::rev_frame(ON_3dPoint &c, ON_3dVector &a) const
{
    // The key must hold each value the checks and the result depend on. One left out would let an
    // old result answer for changed members.
    const double key[] = { m_axis.from.x, m_axis.from.y, m_axis.from.z, m_axis.to.x,
                           m_axis.to.y,   m_axis.to.z,   m_angle[0],    m_angle[1],
                           m_t[0],        m_t[1] };
    const int n = (int)(sizeof(key) / sizeof(key[0]));
    if (const kon_valid_memo *m = kon_valid_memo_find(m_valid_memo, key, n)) {
        c = ON_3dPoint(m->derived[0], m->derived[1], m->derived[2]);
        a = ON_3dVector(m->derived[3], m->derived[4], m->derived[5]);
        return true;
    }
    if (!rev_axis(c, a) || !kon_rev_surface_sweep_ok(m_angle) || !m_t.IsIncreasing())
        return false;
    const double derived[] = { c.x, c.y, c.z, a.x, a.y, a.z };
    kon_valid_memo_add(m_valid_memo, key, n, derived, 6);
    return true;
}

bool ON_RevSurface::IsValid(ON_TextLog *log) const
{
    const char *why = nullptr;
    ON_3dPoint c;
    ON_3dVector a;
    if (!m_curve || !m_curve->IsValid())
        why = "the profile curve is missing or not valid";
    else if (m_curve->Dimension() != 3)
        why = "the profile curve is not 3-D";
    else if (!rev_axis(c, a))
        why = "the axis has no direction";
    else if (!kon_rev_surface_sweep_ok(m_angle))
        why = "the angles do not increase by at most 2 pi";
    else if (!m_t.IsIncreasing() || !std::isfinite(m_t[0]) || !std::isfinite(m_t[1]))
        why = "the angle domain does not increase";
    if (why && log)
        log->Print("ON_RevSurface: %s\n", why);
    return !why;
}

bool ON_RevSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    ON_NurbsSurface ns;
    if (!boxmin || !boxmax || !GetNurbForm(ns))
        return false;
    return ns.GetBBox(boxmin, boxmax, grow);
}

// Accepts similarities, which keep circles circular; a stretch in one direction could make
// ellipses, which an axis and angles cannot describe. The profile and axis are transformed as
// copies, so on failure the surface is unchanged.
bool ON_RevSurface::Transform(const ON_Xform &xf)
{
    if (!m_curve || !xf.IsValid())
        return false;
    const double(*m)[4] = xf.m_xform;
    if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0)
        return false;
    /* A similarity: the columns of the linear part are perpendicular and
       of one length. */
    double g[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            g[i][j] = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
    // g is the transposed linear part times itself, so a similarity of scale s gives s^2 on the
    // diagonal and 0 elsewhere. Scaling by (2, 2, 2) gives 4, 4, 4; (2, 2, 1) gives 4, 4, 1 and
    // fails.
    double s2 = g[0][0];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (std::fabs(g[i][j] - (i == j ? s2 : 0.0)) > 1e-12 * s2 || !(s2 > 0.0))
                return false;
    ON_Curve *c = m_curve->DuplicateCurve();
    ON_Line axis = m_axis;
    if (!c || !c->Transform(xf) || !axis.Transform(xf)) {
        delete c;
        return false;
    }
    // A mirror reverses the sense of rotation. Swapping the axis ends reverses it back, so m_angle
    // can stay.
    if (xf.Determinant() < 0.0)
        axis = ON_Line(axis.to, axis.from);
    delete m_curve;
    m_curve = c;
    m_axis = axis;
    if (m_bbox.IsValid())
        m_bbox.Transform(xf);
    return true;
}

ON_Interval ON_RevSurface::Domain(int dir) const
{
    if (dir == rev_angle_dir())
        return m_t;
    if (dir == 1 - rev_angle_dir() && m_curve)
        return m_curve->Domain();
    return ON_Interval();
}

// In the angle direction this renames parameters without touching m_angle, so the shape stays and
// Evaluate's factor k takes up the change.
bool ON_RevSurface::SetDomain(int dir, double t0, double t1)
{
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    if (dir == rev_angle_dir()) {
        m_t = ON_Interval(t0, t1);
        return true;
    }
    return dir == 1 - rev_angle_dir() && m_curve && m_curve->SetDomain(t0, t1);
}

int ON_RevSurface::SpanCount(int dir) const
{
    if (dir == rev_angle_dir())
        return kon_rev_surface_sweep_ok(m_angle) ? kon_rev_surface_spans(m_angle.Length()) : 0;
    return (dir == 1 - rev_angle_dir() && m_curve) ? m_curve->SpanCount() : 0;
}

// s takes SpanCount(dir) + 1 values. In the angle direction the last is m_t[1] itself, so the
// domain's end is met exactly. Over [0, 1] a 270 degree sweep gives 0, 0.25, 0.5, 0.75, 1.
bool ON_RevSurface::GetSpanVector(int dir, double *s) const
{
    if (!s)
        return false;
    if (dir == rev_angle_dir()) {
        int n = SpanCount(dir);
        if (n < 1 || !m_t.IsIncreasing())
            return false;
        for (int i = 0; i <= n; i++)
            s[i] = i == n ? m_t[1] : m_t.ParameterAt((double)i / n);
        return true;
    }
    return dir == 1 - rev_angle_dir() && m_curve && m_curve->GetSpanVector(s);
}

int ON_RevSurface::Degree(int dir) const
{
    if (dir == rev_angle_dir())
        return 2;
    return (dir == 1 - rev_angle_dir() && m_curve) ? m_curve->Degree() : 0;
}

// v takes (der_count + 1)(der_count + 2) / 2 vectors, v_stride doubles apart. The profile is
// evaluated once and its derivatives are rotated. Some values may already be written when this
// returns false.
bool ON_RevSurface::Evaluate(double s, double t, int der_count, int v_stride, double *v,
                             int side, int *hint) const
{
    ON_3dPoint c;
    ON_3dVector a;
    if (!v || v_stride < 3 || der_count < 0 || der_count > KON_SURFACE_MAX_DER || !m_curve ||
        m_curve->Dimension() != 3 || !ON_IsValid(s) || !ON_IsValid(t) || !rev_frame(c, a))
        return false;
    int sides[2];
    kon_surface_eval_sides(side, &sides[0], &sides[1]);
    const int ad = rev_angle_dir();
    double alpha = ad == 0 ? s : t, tau = ad == 0 ? t : s;
    double q[(KON_SURFACE_MAX_DER + 1) * 3];
    int *chint = hint ? hint + (1 - ad) : nullptr;
    if (!m_curve->Evaluate(tau, der_count, 3, q, sides[1 - ad], chint))
        return false;
    double theta = kon_curve_form_map(m_t, m_angle, alpha);
    // k is dtheta/dalpha, so the i-th angle derivative gains k^i, kept in ki below. A sweep of pi
    // over a domain of length 2 gives k = pi/2 and a second derivative factor of pi^2/4.
    const double k = m_angle.Length() / m_t.Length();
    double cs, sn;
    kon_conic_cos_sin(theta, &cs, &sn);
    /* Plain doubles: this runs per Newton step of every ray. */
    const double A[3] = { a.x, a.y, a.z }, C[3] = { c.x, c.y, c.z };
    for (int j = 0; j <= der_count; j++) {
        /* Profile derivative j split into its axial part h a, its radial
           part r and b = a x r; the point is taken from the axis's point. */
        double x[3];
        // Derivatives are vectors, so the axis point is taken off the position alone.
        for (int e = 0; e < 3; e++)
            x[e] = q[3 * j + e] - (j == 0 ? C[e] : 0.0);
        double h = A[0] * x[0] + A[1] * x[1] + A[2] * x[2];
        double r[3], b[3];
        for (int e = 0; e < 3; e++)
            r[e] = x[e] - A[e] * h;
        b[0] = A[1] * x[2] - A[2] * x[1];
        b[1] = A[2] * x[0] - A[0] * x[2];
        b[2] = A[0] * x[1] - A[1] * x[0];
        double ki = 1.0;
        for (int i = 0; i + j <= der_count; i++, ki *= k) {
            /* d^i/dtheta^i of r cos + b sin cycles with period 4. */
            double fr, fb;
            switch (i % 4) {
            case 0:
                fr = cs, fb = sn;
                break;
            case 1:
                fr = -sn, fb = cs;
                break;
            case 2:
                fr = -cs, fb = -sn;
                break;
            default:
                fr = sn, fb = -cs;
                break;
            }
            // Derivatives are packed by total order n, then by the number taken in t, bv. The
            // mixed second derivative has i = j = 1, so n = 2, bv = 1 and slot 3 + 1 = 4.
            int n = i + j, bv = ad == 0 ? j : i;
            double *o = v + (size_t)(n * (n + 1) / 2 + bv) * v_stride;
            for (int e = 0; e < 3; e++) {
                double val = r[e] * fr + b[e] * fb;
                // The axial part and the axis point do not depend on theta, so they drop out once
                // i > 0.
                if (i == 0)
                    val += A[e] * h + (j == 0 ? C[e] : 0.0);
                val *= ki;
                if (!std::isfinite(val))
                    return false;
                o[e] = val;
            }
        }
    }
    return true;
}

// Angles and domain are cut together, so a parameter that remains keeps its point: angles [0, pi]
// over [0, 1] cut to [0.25, 0.5] become [pi/4, pi/2].
bool ON_RevSurface::Trim(int dir, const ON_Interval &sub)
{
    if (!sub.IsIncreasing() || !Domain(dir).Includes(sub))
        return false;
    if (dir == rev_angle_dir()) {
        ON_Interval a(kon_curve_form_map(m_t, m_angle, sub[0]),
                      kon_curve_form_map(m_t, m_angle, sub[1]));
        if (!kon_rev_surface_sweep_ok(a))
            return false;
        m_angle = a;
        m_t = sub;
        return true;
    }
    return m_curve && m_curve->Trim(sub);
}

// dir is the direction that varies and c the fixed parameter of the other one. The caller owns the
// returned curve.
ON_Curve *ON_RevSurface::IsoCurve(int dir, double c) const
{
    ON_3dPoint o;
    ON_3dVector a;
    if ((dir != 0 && dir != 1) || !IsValid() || !Domain(1 - dir).Includes(c) || !rev_axis(o, a))
        return nullptr;
    if (dir == rev_angle_dir()) {
        /* The circle the profile point at c runs on. */
        ON_3dPoint q = m_curve->PointAt(c);
        ON_3dVector d = q - o;
        // The foot of q on the axis, since a has unit length; x is then the radius vector.
        ON_3dPoint centre = o + a * (a * d);
        ON_3dVector x = q - centre;
        double r = x.Length();
        ON_Plane pl;
        // A profile point on the axis has no circle, so the result is null. With x and a x x as
        // axes the circle's normal points along a, and its angles run the same way as the
        // surface's.
        if (!(r > 0.0) || !pl.CreateFromFrame(centre, x, ON_CrossProduct(a, x)))
            return nullptr;
        /* Angle 0 of the circle lies at the profile, as it does on the
           surface. */
        ON_Arc arc(ON_Circle(pl, r), m_angle);
        if (!arc.IsValid())
            return nullptr;
        return new ON_ArcCurve(arc, m_t[0], m_t[1]);
    }
    ON_Curve *pc = m_curve->DuplicateCurve();
    double theta = kon_curve_form_map(m_t, m_angle, c);
    if (pc && theta != 0.0 && !pc->Rotate(theta, a, o)) {
        delete pc;
        return nullptr;
    }
    return pc;
}

// Returns 2 on success, not 1: the arc is exact in shape, but inside a span its rational form does
// not run evenly in angle, so its parameters differ from Evaluate's.
int ON_RevSurface::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    ON_3dPoint o;
    ON_3dVector a;
    ON_NurbsCurve prof, circ;
    if (!IsValid() || !rev_axis(o, a) || !m_curve->GetNurbForm(prof, tolerance) ||
        prof.Dimension() != 3)
        return 0;
    /* The unit arc in an (e0, e1) frame: its points' coordinates give the
       combination of each profile point's radial and tangential parts. */
    ON_Plane unit;
    if (!kon_conic_arc_form(unit, 1.0, 1.0, m_angle[0], m_angle[1], circ))
        return 0;
    const int ad = rev_angle_dir();
    const int na = circ.CVCount(), np = prof.CVCount();
    bool rat = true;
    int orders[2], counts[2];
    orders[ad] = 3;
    counts[ad] = na;
    orders[1 - ad] = prof.Order();
    counts[1 - ad] = np;
    if (!ns.Create(3, rat, orders[0], orders[1], counts[0], counts[1]))
        return 0;
    ON_Interval cd = circ.Domain();
    for (int i = 0; i < circ.KnotCount(); i++)
        ns.SetKnot(ad, i, kon_curve_form_map(cd, m_t, circ.Knot(i)));
    for (int i = 0; i < prof.KnotCount(); i++)
        ns.SetKnot(1 - ad, i, prof.Knot(i));
    for (int j = 0; j < np; j++) {
        ON_3dPoint q;
        if (!prof.GetCV(j, q))
            return 0;
        double wq = prof.Weight(j);
        ON_3dVector d = q - o;
        double h = a * d;
        ON_3dVector r = d - a * h, b = ON_CrossProduct(a, d);
        for (int i = 0; i < na; i++) {
            ON_3dPoint e;
            circ.GetCV(i, e);
            double w = circ.Weight(i) * wq;
            // e takes the place of (cos, sin) in the rotation. For a quarter turn from angle 0 the
            // middle control point is (1, 1) with weight sqrt(2)/2, giving o + a h + r + b, where
            // the end tangents meet.
            ON_3dPoint p = o + a * h + r * e.x + b * e.y;
            // Homogeneous form: the coordinates are multiplied by the weight, itself the product
            // of both curves' weights.
            ON_4dPoint hp(p.x * w, p.y * w, p.z * w, w);
            if (ad == 0)
                ns.SetCV(i, j, hp);
            else
                ns.SetCV(j, i, hp);
        }
    }
    return ns.IsValid() ? 2 : 0;
}

// The copy constructor duplicates the profile, so the two surfaces share no curve.
ON_Surface *ON_RevSurface::DuplicateSurface() const
{
    return new ON_RevSurface(*this);
}

} // namespace kon
