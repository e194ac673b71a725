/*
 * kon_poly_curve.cpp: ON_PolyCurve: ownership of its segments, evaluation
 * through the segment under a parameter, spans, linearity, trimming and
 * the NURBS form joined from the segments' forms.
 *
 * Invariant: m_t.Count() is SegmentCount() + 1 whenever there is a
 * segment (0 otherwise) and increases; each segment pointer is owned.
 */
#include "nurbs/kon_poly_curve.h"

#include <cstdlib>

#include "kon_curve_form.h"
#include "nurbs/kon_line.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"

namespace kon {

const ON_ClassId ON_PolyCurve::m_class_id("ON_PolyCurve", &ON_Curve::m_class_id);

const ON_ClassId *ON_PolyCurve::ClassId() const
{
    return &m_class_id;
}

ON_PolyCurve *ON_PolyCurve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_PolyCurve *>(p);
}

const ON_PolyCurve *ON_PolyCurve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_PolyCurve *>(p);
}

// The arrays start out empty, so the Destroy inside the assignment has nothing to delete here.
ON_PolyCurve::ON_PolyCurve(const ON_PolyCurve &o) : ON_Curve(o)
{
    *this = o;
}

ON_PolyCurve &ON_PolyCurve::operator=(const ON_PolyCurve &o)
{
    // Without this test, assigning a curve to itself would delete its own segments before they
    // could be copied.
    if (this == &o)
        return *this;
    Destroy();
    for (int i = 0; i < o.m_segment.Count(); i++) {
        // Segments are duplicated, not shared, because each polycurve deletes its own. A null
        // entry is copied as null.
        ON_Curve *c = o.m_segment[i] ? o.m_segment[i]->DuplicateCurve() : nullptr;
        if (!m_segment.Append(c)) {
            // A copy that could not be stored belongs to nobody yet, so it is deleted here. The
            // polycurve then ends up empty, which is how a caller can notice the failure.
            delete c;
            Destroy();
            return *this;
        }
    }
    m_t = o.m_t;
    return *this;
}

ON_PolyCurve::~ON_PolyCurve()
{
    Destroy();
}

void ON_PolyCurve::Destroy()
{
    for (int i = 0; i < m_segment.Count(); i++)
        delete m_segment[i];
    m_segment.Destroy();
    m_t.Destroy();
}

// Takes ownership of c only when it returns true; after false the caller still has to delete it.
// Whether c starts where the curve ends is not checked here: a gap is accepted, and it is
// GetNurbForm that refuses it.
bool ON_PolyCurve::Append(ON_Curve *c)
{
    if (!c || c == this)
        return false;
    ON_Interval d = c->Domain();
    if (!d.IsIncreasing())
        return false;
    // The first segment brings its own domain. Later ones keep only their length and are laid on
    // at the end: a segment on 0..1 followed by one on 5..7 gives the parameters 0, 1, 3.
    if (m_segment.Count() == 0) {
        m_t.Empty();
        if (!m_t.Append(d[0]) || !m_t.Append(d[1]))
            return false;
    } else {
        double last = m_t[m_t.Count() - 1];
        double next = last + d.Length();
        // If last is so large that adding the length rounds back to last, the parameters would
        // stop increasing, so the segment is refused.
        if (!(next > last) || !m_t.Append(next))
            return false;
    }
    if (!m_segment.Append(c)) {
        // Undoes the parameter added above, to keep one more parameter than segments. For a first
        // segment two were added, so the remaining one has to be cleared as well.
        m_t.Remove(m_t.Count() - 1);
        if (m_segment.Count() == 0)
            m_t.Empty();
        return false;
    }
    return true;
}

// The polycurve keeps ownership of the returned segment, so the caller must not delete it. An
// index out of range gives null.
ON_Curve *ON_PolyCurve::SegmentCurve(int i) const
{
    return (i >= 0 && i < m_segment.Count()) ? m_segment[i] : nullptr;
}

ON_Interval ON_PolyCurve::SegmentDomain(int i) const
{
    if (i < 0 || i >= m_segment.Count() || m_t.Count() != m_segment.Count() + 1)
        return ON_Interval();
    return ON_Interval(m_t[i], m_t[i + 1]);
}

// The largest dimension among the segments counts; Evaluate fills the missing coordinates of the
// others with zeros.
int ON_PolyCurve::Dimension() const
{
    int dim = 0;
    for (int i = 0; i < m_segment.Count(); i++)
        if (m_segment[i] && m_segment[i]->Dimension() > dim)
            dim = m_segment[i]->Dimension();
    return dim;
}

bool ON_PolyCurve::IsValid(ON_TextLog *log) const
{
    int n = m_segment.Count();
    // An empty polycurve is not valid. Members that call IsValid first may therefore use segment 0
    // and every segment pointer without further tests.
    if (n < 1 || m_t.Count() != n + 1) {
        if (log)
            log->Print("ON_PolyCurve: %d segments with %d parameters\n", n, m_t.Count());
        return false;
    }
    for (int i = 0; i < n; i++) {
        if (!ON_IsValid(m_t[i]) || !ON_IsValid(m_t[i + 1]) || !(m_t[i] < m_t[i + 1])) {
            if (log)
                log->Print("ON_PolyCurve: segment %d's parameters do not increase\n", i);
            return false;
        }
        if (!m_segment[i] || !m_segment[i]->IsValid(log)) {
            if (log)
                log->Print("ON_PolyCurve: segment %d is missing or not valid\n", i);
            return false;
        }
    }
    return true;
}

bool ON_PolyCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    bool any = false;
    // The first segment that yields a box obeys the caller's grow, and later ones always extend
    // it. Passing grow unchanged would let each segment overwrite the box of the one before.
    for (int i = 0; i < m_segment.Count(); i++)
        if (m_segment[i] && m_segment[i]->GetBBox(boxmin, boxmax, grow || any))
            any = true;
    return any;
}

bool ON_PolyCurve::Transform(const ON_Xform &xform)
{
    /* All or nothing: transform copies, then swap them in. */
    int n = m_segment.Count();
    ON_SimpleArray<ON_Curve *> moved;
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        ON_Curve *c = m_segment[i] ? m_segment[i]->DuplicateCurve() : nullptr;
        // A copy enters moved only as the last step, so on failure c is not yet in that array and
        // deleting it here can't clash with the clean-up below.
        ok = c && c->Transform(xform) && moved.Append(c);
        if (!ok)
            delete c;
    }
    if (!ok) {
        for (int i = 0; i < moved.Count(); i++)
            delete moved[i];
        return false;
    }
    // Nothing from here on can fail, so the old segments may be deleted while their replacements
    // go in.
    for (int i = 0; i < n; i++) {
        delete m_segment[i];
        m_segment[i] = moved[i];
    }
    return true;
}

ON_Interval ON_PolyCurve::Domain() const
{
    if (m_t.Count() < 2)
        return ON_Interval();
    return ON_Interval(m_t[0], m_t[m_t.Count() - 1]);
}

// Only the joint parameters are remapped. The segments keep their own domains, as Evaluate
// converts between the two on each call.
bool ON_PolyCurve::SetDomain(double t0, double t1)
{
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1) || m_t.Count() < 2)
        return false;
    ON_Interval from = Domain(), to(t0, t1);
    if (!from.IsIncreasing())
        return false;
    for (int i = 0; i < m_t.Count(); i++)
        m_t[i] = kon_curve_form_map(from, to, m_t[i]);
    return true;
}

int ON_PolyCurve::SpanCount() const
{
    if (!IsValid())
        return 0;
    int n = 0;
    for (int i = 0; i < m_segment.Count(); i++)
        n += m_segment[i]->SpanCount();
    return n;
}

// The caller's array needs SpanCount() + 1 doubles. If a segment fails midway, the values written
// before it remain in s.
bool ON_PolyCurve::GetSpanVector(double *s) const
{
    if (!s || !IsValid())
        return false;
    int at = 0;
    for (int i = 0; i < m_segment.Count(); i++) {
        const ON_Curve *c = m_segment[i];
        int n = c->SpanCount();
        double *seg = (double *)std::malloc(sizeof(double) * (size_t)(n + 1));
        if (!seg || !c->GetSpanVector(seg)) {
            std::free(seg);
            return false;
        }
        ON_Interval from = c->Domain(), to(m_t[i], m_t[i + 1]);
        // A joint is shared by two segments, so all but the first skip their starting value:
        // segments of 2 and 3 spans write 3 + 3 = 6 values. The ends are taken straight from m_t,
        // so no rounding from the map can move a joint.
        for (int k = (i == 0 ? 0 : 1); k <= n; k++)
            s[at++] = (k == 0) ? to[0] : (k == n ? to[1] : kon_curve_form_map(from, to, seg[k]));
        std::free(seg);
    }
    return true;
}

int ON_PolyCurve::Degree() const
{
    int d = 0;
    for (int i = 0; i < m_segment.Count(); i++)
        if (m_segment[i] && m_segment[i]->Degree() > d)
            d = m_segment[i]->Degree();
    return d;
}

// Binary search for the segment that holds t; at least one segment must exist. At a joint, a
// negative side picks the segment before it and any other side the one after. With parameters 0,
// 1, 3 and t = 1, side -1 gives segment 0 and side 0 gives segment 1. Values outside the domain
// fall to the first or last segment.
int ON_PolyCurve::poly_curve_segment_at(double t, int side) const
{
    int lo = 0, hi = m_segment.Count() - 1;
    while (lo < hi) {
        // Rounding up is needed for the loop to end: with lo = 0 and hi = 1, rounding down would
        // try 0 again and again.
        int m = (lo + hi + 1) / 2;
        bool left_of = side < 0 ? m_t[m] < t : m_t[m] <= t;
        if (left_of)
            lo = m;
        else
            hi = m - 1;
    }
    return lo;
}

bool ON_PolyCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                            int *hint) const
{
    int dim = Dimension();
    if (!v || v_stride < dim || der_count < 0 || !ON_IsValid(t) || !IsValid())
        return false;
    int i = poly_curve_segment_at(t, side);
    // hint is only written, with the index of the segment used; it does not steer the search.
    if (hint)
        *hint = i;
    const ON_Curve *c = m_segment[i];
    ON_Interval from(m_t[i], m_t[i + 1]), to = c->Domain();
    /* A segment of lower dimension leaves the other coordinates zero. */
    for (int k = 0; k <= der_count; k++)
        for (int d = 0; d < dim; d++)
            v[k * v_stride + d] = 0.0;
    if (!c->Evaluate(kon_curve_form_map(from, to, t), der_count, v_stride, v, side))
        return false;
    // The segment was differentiated by its own parameter, so by the chain rule each further order
    // of derivative needs one more factor of this ratio. A segment domain of length 2 on a stretch
    // of length 4 gives 0.5 for the first derivative and 0.25 for the second.
    kon_curve_form_scale(c->Dimension(), der_count, v_stride, v, to.Length() / from.Length());
    return true;
}

// Being linear takes three things: each segment is straight, its ends lie near the chord from
// start to end, and the ends advance along that chord without turning back.
bool ON_PolyCurve::IsLinear(double tolerance) const
{
    if (!IsValid() || !(tolerance >= 0.0))
        return false;
    ON_Line chord(PointAtStart(), PointAtEnd());
    double len = chord.Length();
    // A closed curve has no chord to measure against, so it is never linear, even if all its
    // segments are straight.
    if (!(len > tolerance))
        return false;
    double prev = 0.0;
    for (int i = 0; i < m_segment.Count(); i++) {
        const ON_Curve *c = m_segment[i];
        if (!c->IsLinear(tolerance))
            return false;
        ON_3dPoint ends[2] = { c->PointAtStart(), c->PointAtEnd() };
        for (const ON_3dPoint &p : ends) {
            double t;
            // t is a fraction of the chord, and multiplying by len turns it into a distance that
            // can be held against tolerance. On a chord of length 10 with tolerance 0.01, a step
            // from t = 0.5 back to 0.4 is -1 and fails. The last test stops an end from running
            // past the end of the chord.
            if (!chord.ClosestPointTo(p, &t) || p.DistanceTo(chord.PointAt(t)) > tolerance ||
                (t - prev) * len < -tolerance || (t - 1.0) * len > tolerance)
                return false;
            prev = t;
        }
    }
    return true;
}

bool ON_PolyCurve::Trim(const ON_Interval &d)
{
    if (!IsValid() || !kon_curve_form_sub_ok(Domain(), d))
        return false;
    // The sides are chosen so that a cut on a joint adds no segment of zero length. With
    // parameters 0, 1, 3, trimming to 0..1 ends in segment 0, and trimming to 1..3 starts in
    // segment 1.
    int a = poly_curve_segment_at(d[0], 1), b = poly_curve_segment_at(d[1], -1);
    // The pieces gather in r, whose destructor frees them on any early return, so this curve
    // changes only at the very end.
    ON_PolyCurve r;
    for (int i = a; i <= b; i++) {
        ON_Interval from(m_t[i], m_t[i + 1]), to = m_segment[i]->Domain();
        double s0 = i == a ? d[0] : from[0], s1 = i == b ? d[1] : from[1];
        ON_Curve *c = m_segment[i]->DuplicateCurve();
        ON_Interval sub(kon_curve_form_map(from, to, s0), kon_curve_form_map(from, to, s1));
        // A segment kept in full skips its Trim call, so only the first and last pieces can be
        // cut.
        bool whole = sub == to;
        if (!c || (!whole && !c->Trim(sub)) || !r.m_segment.Append(c)) {
            delete c;
            return false;
        }
        // The start is stored once and after that only the end of each piece, which gives one more
        // parameter than pieces. The values are those of the old curve, so remaining points keep
        // their parameters.
        if (i == a && !r.m_t.Append(s0))
            return false;
        if (!r.m_t.Append(s1))
            return false;
    }
    *this = r;
    return true;
}

/* Joins b after a (both clamped, same dimension, rationality and order),
   scaling b's weights so the joint's weights agree. */
static bool kon_poly_curve_join(ON_NurbsCurve &a, const ON_NurbsCurve &b)
{
    int order = a.Order(), cvs = a.CVSize(), dim = a.Dimension();
    int na = a.CVCount(), nb = b.CVCount();
    double scale = 1.0;
    if (a.IsRational()) {
        double wa = a.CV(na - 1)[dim], wb = b.CV(0)[dim];
        if (wb == 0.0)
            return false;
        // Multiplying a point's coordinates and weight by one common factor does not move the
        // curve, so b can be rescaled until the weights match. With a ending at weight 2 and b
        // starting at 0.5, the factor is 4.
        scale = wa / wb;
    }
    // The joint point is stored once, so two curves of 4 points make one of 7.
    ON_NurbsCurve r(dim, a.IsRational(), order, na + nb - 1);
    if (r.CVCount() != na + nb - 1)
        return false;
    int k = 0;
    for (int i = 0; i < a.KnotCount(); i++)
        r.SetKnot(k++, a.Knot(i));
    // a already ends with order - 1 knots at the joint, so that many are skipped in b. At order 4,
    // 0,0,0,1,1,1 and 1,1,1,2,2,2 join to nine knots with 1 three times, which fits 7 points.
    for (int i = order - 1; i < b.KnotCount(); i++)
        r.SetKnot(k++, b.Knot(i));
    for (int i = 0; i < na; i++)
        for (int c = 0; c < cvs; c++)
            r.CV(i)[c] = a.CV(i)[c];
    // Starts at 1 because the first point of b is replaced by the last of a; a small gap between
    // the two closes onto the end of a.
    for (int i = 1; i < nb; i++)
        for (int c = 0; c < cvs; c++)
            r.CV(na - 1 + i)[c] = b.CV(i)[c] * scale;
    a = r;
    return a.IsValid();
}

int ON_PolyCurve::GetNurbForm(ON_NurbsCurve &nc, double tolerance,
                              const ON_Interval *subdomain) const
{
    if (!IsValid())
        return 0;
    if (subdomain) {
        // The cut is made on a copy because this curve is const, and the second call passes no
        // subdomain, so the recursion stops there.
        ON_PolyCurve piece(*this);
        if (!piece.Trim(*subdomain))
            return 0;
        return piece.GetNurbForm(nc, tolerance, nullptr);
    }
    int n = m_segment.Count(), dim = Dimension(), deg = Degree(), rc = 1;
    bool rat = false;
    ON_NurbsCurve *forms = new ON_NurbsCurve[n];
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        int r = m_segment[i]->GetNurbForm(forms[i]);
        // Each form is moved onto its own stretch of m_t, so that neighbouring forms carry the
        // same knot value at their joint.
        ok = r > 0 && forms[i].Trim(forms[i].Domain()) && forms[i].SetDomain(m_t[i], m_t[i + 1]);
        // The weakest result decides: the highest code any segment reports is the one returned for
        // the whole.
        if (r > rc)
            rc = r;
        rat = rat || forms[i].IsRational();
    }
    /* A gap between two segments leaves the polycurve without a form. */
    for (int i = 0; ok && i + 1 < n; i++) {
        ON_3dPoint e = forms[i].PointAtEnd(), s = forms[i + 1].PointAtStart();
        // The permitted gap grows with the coordinates, since their rounding error does too: an
        // end at (100,0,0) gets 101 times ON_ZERO_TOLERANCE.
        double size = 1.0 + std::fabs(e.x) + std::fabs(e.y) + std::fabs(e.z);
        ok = e.IsValid() && s.IsValid() && e.DistanceTo(s) <= ON_ZERO_TOLERANCE * size;
    }
    // The join copies raw points and knots, so all forms must first agree in dimension,
    // rationality and degree. One rational segment is enough to make every form rational.
    for (int i = 0; i < n && ok; i++)
        ok = forms[i].ChangeDimension(dim) && (!rat || forms[i].MakeRational()) &&
             forms[i].IncreaseDegree(deg);
    // forms[0] gathers the result from left to right, and nc receives it only if every join
    // succeeded.
    for (int i = 1; i < n && ok; i++)
        ok = kon_poly_curve_join(forms[0], forms[i]);
    if (ok)
        nc = forms[0];
    delete[] forms;
    return ok ? rc : 0;
}

ON_Curve *ON_PolyCurve::DuplicateCurve() const
{
    return new ON_PolyCurve(*this);
}

} // namespace kon
