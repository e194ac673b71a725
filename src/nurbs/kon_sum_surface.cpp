/*
 * kon_sum_surface.cpp: ON_SumSurface: evaluation as the sum of the two
 * curves' evaluations, spans and trims per curve, iso-curves and the exact
 * NURBS form.
 *
 * Invariant: mixed partial derivatives are zero; each direction's
 * derivatives are its curve's.
 */
#include "nurbs/kon_sum_surface.h"

#include <cstring>

#include "kon_surface_eval.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// The second argument links this record to ON_Surface's own, so the class ids form a chain that
// follows the inheritance.
const ON_ClassId ON_SumSurface::m_class_id("ON_SumSurface", &ON_Surface::m_class_id);

const ON_ClassId *ON_SumSurface::ClassId() const
{
    return &m_class_id;
}

// Gives null when p is null or points to an object of another class.
ON_SumSurface *ON_SumSurface::Cast(ON_Object *p)
{
    return dynamic_cast<ON_SumSurface *>(p);
}

const ON_SumSurface *ON_SumSurface::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_SumSurface *>(p);
}

// The assignment deletes whatever m_curve holds, so both pointers must already be null when the
// body runs.
ON_SumSurface::ON_SumSurface(const ON_SumSurface &o) : ON_Surface(o)
{
    *this = o;
}

// Deep copy: each surface owns its two curves, and a direction that is empty in o becomes empty
// here.
ON_SumSurface &ON_SumSurface::operator=(const ON_SumSurface &o)
{
    if (this == &o)
        return *this;
    for (int d = 0; d < 2; d++) {
        // The copy is made before the old curve is deleted; a failed duplication leaves this
        // direction null, which IsValid then reports.
        ON_Curve *c = o.m_curve[d] ? o.m_curve[d]->DuplicateCurve() : nullptr;
        delete m_curve[d];
        m_curve[d] = c;
    }
    m_basepoint = o.m_basepoint;
    return *this;
}

ON_SumSurface::~ON_SumSurface()
{
    delete m_curve[0];
    delete m_curve[1];
}

// Takes copies, so the caller keeps its curves. On any failure the surface stays as it was.
bool ON_SumSurface::Create(const ON_Curve &curve0, const ON_Curve &curve1)
{
    if (!curve0.IsValid() || !curve1.IsValid() || curve0.Dimension() != 3 ||
        curve1.Dimension() != 3)
        return false;
    // Both copies exist before the old curves go, so the arguments may even be this surface's
    // present curves.
    ON_Curve *a = curve0.DuplicateCurve(), *b = curve1.DuplicateCurve();
    if (!a || !b) {
        delete a;
        delete b;
        return false;
    }
    delete m_curve[0];
    delete m_curve[1];
    m_curve[0] = a;
    m_curve[1] = b;
    // Cancels the start of curve 1, so at the start of t the surface runs exactly along curve 0.
    // If curve 1 starts at (0, 0, 5), the base point is (0, 0, -5) and S(s, t0) = curve0(s).
    m_basepoint = -ON_3dVector(b->PointAtStart());
    return true;
}

bool ON_SumSurface::IsValid(ON_TextLog *log) const
{
    for (int d = 0; d < 2; d++)
        if (!m_curve[d] || !m_curve[d]->IsValid() || m_curve[d]->Dimension() != 3) {
            if (log)
                log->Print("ON_SumSurface: curve %d is missing, not valid or not 3-D\n", d);
            return false;
        }
    if (!m_basepoint.IsValid()) {
        if (log)
            log->Print("ON_SumSurface: the base point is not valid\n");
        return false;
    }
    return true;
}

// Goes through the NURBS form; either nonzero code will do, since a different parametrization does
// not move the surface.
bool ON_SumSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    ON_NurbsSurface ns;
    if (!boxmin || !boxmax || !GetNurbForm(ns))
        return false;
    return ns.GetBBox(boxmin, boxmax, grow);
}

bool ON_SumSurface::Transform(const ON_Xform &xf)
{
    const double(*m)[4] = xf.m_xform;
    // The last row must be exactly 0 0 0 1: a projective map divides by a weight that varies from
    // point to point, and the image of a sum would no longer split into two curves.
    if (!IsValid() || !xf.IsValid() || m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 ||
        m[3][3] != 1.0)
        return false;
    /* x(a + b + B) = x(a) + x(b) + (L B - t): the base point takes the
       linear part and loses one translation. */
    ON_Curve *a = m_curve[0]->DuplicateCurve(), *b = m_curve[1]->DuplicateCurve();
    // The copies are transformed, not the members, so a failure halfway leaves the surface
    // unchanged.
    if (!a || !b || !a->Transform(xf) || !b->Transform(xf)) {
        delete a;
        delete b;
        return false;
    }
    ON_3dVector B = m_basepoint, nb;
    // For a pure translation by (1, 0, 0) both curves move by 1 in x, 2 in total; subtracting
    // m[r][3] from the base point brings the sum back to a move of 1.
    for (int r = 0; r < 3; r++)
        nb[r] = m[r][0] * B.x + m[r][1] * B.y + m[r][2] * B.z - m[r][3];
    delete m_curve[0];
    delete m_curve[1];
    m_curve[0] = a;
    m_curve[1] = b;
    m_basepoint = nb;
    return true;
}

ON_Interval ON_SumSurface::Domain(int dir) const
{
    return ((dir == 0 || dir == 1) && m_curve[dir]) ? m_curve[dir]->Domain() : ON_Interval();
}

bool ON_SumSurface::SetDomain(int dir, double t0, double t1)
{
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->SetDomain(t0, t1);
}

int ON_SumSurface::SpanCount(int dir) const
{
    return ((dir == 0 || dir == 1) && m_curve[dir]) ? m_curve[dir]->SpanCount() : 0;
}

bool ON_SumSurface::GetSpanVector(int dir, double *s) const
{
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->GetSpanVector(s);
}

int ON_SumSurface::Degree(int dir) const
{
    return ((dir == 0 || dir == 1) && m_curve[dir]) ? m_curve[dir]->Degree() : 0;
}

bool ON_SumSurface::Evaluate(double s, double t, int der_count, int v_stride, double *v,
                             int side, int *hint) const
{
    // The limit on der_count also keeps the curves' results within the fixed arrays a and b.
    if (!v || v_stride < 3 || der_count < 0 || der_count > KON_SURFACE_MAX_DER || !m_curve[0] ||
        !m_curve[1] || m_curve[0]->Dimension() != 3 || m_curve[1]->Dimension() != 3)
        return false;
    int sides[2];
    kon_surface_eval_sides(side, &sides[0], &sides[1]);
    double a[(KON_SURFACE_MAX_DER + 1) * 3], b[(KON_SURFACE_MAX_DER + 1) * 3];
    // Each curve keeps its own span hint: hint[0] for s and hint[1] for t, so a non-null hint
    // needs two ints.
    if (!m_curve[0]->Evaluate(s, der_count, 3, a, sides[0], hint) ||
        !m_curve[1]->Evaluate(t, der_count, 3, b, sides[1], hint ? hint + 1 : nullptr))
        return false;
    for (int n = 0; n <= der_count; n++)
        for (int j = 0; j <= n; j++) {
            // Order n starts at slot n(n + 1)/2 and j counts the t derivatives: for n = 2, slots
            // 3, 4 and 5 hold Sss, Sst and Stt, and Sst is zero.
            double *o = v + (size_t)(n * (n + 1) / 2 + j) * v_stride;
            for (int c = 0; c < 3; c++) {
                // The base point is constant, so it enters the position alone.
                if (n == 0)
                    o[c] = a[c] + b[c] + m_basepoint[c];
                else if (j == 0)
                    o[c] = a[3 * n + c];
                else if (j == n)
                    o[c] = b[3 * n + c];
                else
                    o[c] = 0.0;
            }
        }
    return true;
}

// Shortens one curve and leaves the base point alone, so the remaining points keep their place and
// parameters.
bool ON_SumSurface::Trim(int dir, const ON_Interval &sub)
{
    if ((dir != 0 && dir != 1) || !m_curve[dir] || !sub.IsIncreasing() ||
        !Domain(dir).Includes(sub))
        return false;
    return m_curve[dir]->Trim(sub);
}

// The iso-curve is a translated copy of curve dir, which keeps that curve's type and parameters;
// the caller owns it. c is a parameter of the other direction.
ON_Curve *ON_SumSurface::IsoCurve(int dir, double c) const
{
    if ((dir != 0 && dir != 1) || !IsValid() || !Domain(1 - dir).Includes(c))
        return nullptr;
    ON_3dPoint q = m_curve[1 - dir]->PointAt(c);
    ON_Curve *iso = m_curve[dir]->DuplicateCurve();
    if (!iso || !q.IsValid() || !iso->Translate(ON_3dVector(q) + m_basepoint)) {
        delete iso;
        return nullptr;
    }
    return iso;
}

int ON_SumSurface::GetNurbForm(ON_NurbsSurface &ns, double tolerance) const
{
    if (!IsValid())
        return 0;
    ON_NurbsCurve c[2];
    int code[2];
    for (int d = 0; d < 2; d++) {
        code[d] = m_curve[d]->GetNurbForm(c[d], tolerance);
        if (!code[d] || c[d].Dimension() != 3)
            return 0;
    }
    // One rational curve makes the whole form rational; the other one then contributes its own
    // weights to the products.
    bool rat = c[0].IsRational() || c[1].IsRational();
    if (!ns.Create(3, rat, c[0].Order(), c[1].Order(), c[0].CVCount(), c[1].CVCount()))
        return 0;
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < c[d].KnotCount(); i++)
            ns.SetKnot(d, i, c[d].Knot(i));
    for (int i = 0; i < c[0].CVCount(); i++)
        for (int j = 0; j < c[1].CVCount(); j++) {
            ON_3dPoint p, q;
            if (!c[0].GetCV(i, p) || !c[1].GetCV(j, q))
                return 0;
            // With product weights the rational denominator factors into the two curves'
            // denominators, so the quotient is exactly curve0(s) + curve1(t) + base point. Points
            // (1, 0, 0) of weight 0.5 and (0, 2, 0) of weight 1, with a zero base point, are
            // stored as (0.5, 1, 0, 0.5), which is the point (1, 2, 0).
            double w = c[0].Weight(i) * c[1].Weight(j);
            ON_3dPoint e = p + ON_3dVector(q) + m_basepoint;
            ns.SetCV(i, j, rat ? ON_4dPoint(e.x * w, e.y * w, e.z * w, w) : ON_4dPoint(e));
        }
    if (!ns.IsValid())
        return 0;
    // A 2 from either curve carries over to the surface, because each direction takes its knots
    // straight from its curve.
    return (code[0] == 2 || code[1] == 2) ? 2 : 1;
}

ON_Surface *ON_SumSurface::DuplicateSurface() const
{
    return new ON_SumSurface(*this);
}

} // namespace kon
