/*
 * kon_nurbs_curve.cpp: ON_NurbsCurve's storage, access to knots and
 * control points, validity, evaluation, domain and spans, box and
 * transformation.
 *
 * Invariant: m_knot holds at least KnotCount() doubles and m_cv at least
 * m_cv_count × m_cv_stride whenever the form is set; every member that can
 * change knots or the form resets the cached knot check.
 */
#include "nurbs/kon_nurbs_curve.h"

#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "kon_cv.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

// Keeps a NURBS curve as two heap arrays, one of knots and one of control points, and answers
// queries about it. Create or assignment sets the sizes and the storage together; SetKnot and
// SetCV then fill the arrays. Evaluation, the span queries, SetDomain, Transform and GetBBox first
// ask nurbs_knot_state, which tests the knots once and keeps the verdict until a change clears it.
// Create leaves the knots all 0, which fails that test, so these calls refuse the curve until
// usable knots have been set.
const ON_ClassId ON_NurbsCurve::m_class_id("ON_NurbsCurve", &ON_Curve::m_class_id);

const ON_ClassId *ON_NurbsCurve::ClassId() const
{
    return &m_class_id;
}

ON_NurbsCurve *ON_NurbsCurve::Cast(ON_Object *p)
{
    return dynamic_cast<ON_NurbsCurve *>(p);
}

const ON_NurbsCurve *ON_NurbsCurve::Cast(const ON_Object *p)
{
    return dynamic_cast<const ON_NurbsCurve *>(p);
}

ON_NurbsCurve::ON_NurbsCurve() = default;

// The result of Create is dropped here, so sizes it refuses leave a curve without a form; the New
// overload with the same arguments returns null instead.
ON_NurbsCurve::ON_NurbsCurve(int dim, bool is_rat, int order, int cv_count)
{
    Create(dim, is_rat, order, cv_count);
}

ON_NurbsCurve::ON_NurbsCurve(const ON_NurbsCurve &o) : ON_Curve(o)
{
    *this = o;
}

// Copies into storage this curve already owns when it is large enough. A source without a usable
// form, or a failed allocation, empties this curve rather than leaving the old shape behind.
ON_NurbsCurve &ON_NurbsCurve::operator=(const ON_NurbsCurve &o)
{
    if (this == &o)
        return *this;
    if (o.m_order < 2 || o.m_cv_count < o.m_order || o.m_dim < 1) {
        Destroy();
        return *this;
    }
    int kc = o.KnotCount();
    if (!nurbs_reserve(kc, o.m_cv_count * o.CVSize())) {
        Destroy();
        return *this;
    }
    m_dim = o.m_dim;
    m_is_rat = o.m_is_rat;
    m_order = o.m_order;
    m_cv_count = o.m_cv_count;
    // The copy is packed: its stride is CVSize() even if the source has a wider one. That is why
    // the points below are copied one at a time, with a separate stride on each side.
    m_cv_stride = o.CVSize();
    std::memcpy(m_knot, o.m_knot, sizeof(double) * (size_t)kc);
    for (int i = 0; i < m_cv_count; i++)
        std::memcpy(m_cv + (size_t)i * m_cv_stride, o.m_cv + (size_t)i * o.m_cv_stride,
                    sizeof(double) * (size_t)m_cv_stride);
    nurbs_changed();
    return *this;
}

ON_NurbsCurve::~ON_NurbsCurve()
{
    std::free(m_knot);
    std::free(m_cv);
}

ON_NurbsCurve *ON_NurbsCurve::New()
{
    return new ON_NurbsCurve();
}

ON_NurbsCurve *ON_NurbsCurve::New(int dim, bool is_rat, int order, int cv_count)
{
    ON_NurbsCurve *c = new ON_NurbsCurve();
    if (!c->Create(dim, is_rat, order, cv_count)) {
        delete c;
        return nullptr;
    }
    return c;
}

// Grows the arrays and never shrinks them. When realloc fails the old block is still valid and
// still owned, so the member and its capacity change after success and the curve stays usable.
// Growing may move a block, which ends the life of pointers handed out by CV().
bool ON_NurbsCurve::nurbs_reserve(int knot_count, int cv_doubles)
{
    if (knot_count > m_knot_capacity) {
        double *k = (double *)std::realloc(m_knot, sizeof(double) * (size_t)knot_count);
        if (!k)
            return false;
        m_knot = k;
        m_knot_capacity = knot_count;
    }
    if (cv_doubles > m_cv_capacity) {
        double *c = (double *)std::realloc(m_cv, sizeof(double) * (size_t)cv_doubles);
        if (!c)
            return false;
        m_cv = c;
        m_cv_capacity = cv_doubles;
    }
    return true;
}

// Sets the sizes, zeroes the arrays and gives rational points weight 1. At the limits the control
// points take 2^24 × 65 = 1,090,519,040 doubles, which still fits an int. Refused sizes or a
// failed allocation return false with the earlier form intact, because the fields are written
// after the storage is secured.
bool ON_NurbsCurve::Create(int dim, bool is_rat, int order, int cv_count)
{
    /* Bounds keep every product below in int range. */
    if (dim < 1 || dim > 64 || order < 2 || cv_count < order || cv_count > (1 << 24) ||
        order > (1 << 16))
        return false;
    int stride = dim + (is_rat ? 1 : 0);
    int kc = order + cv_count - 2;
    if (!nurbs_reserve(kc, cv_count * stride))
        return false;
    m_dim = dim;
    m_is_rat = is_rat ? 1 : 0;
    m_order = order;
    m_cv_count = cv_count;
    m_cv_stride = stride;
    // The blocks may be reused from an earlier form, so they must be cleared here; realloc does
    // not zero what it adds either.
    std::memset(m_knot, 0, sizeof(double) * (size_t)kc);
    std::memset(m_cv, 0, sizeof(double) * (size_t)cv_count * (size_t)stride);
    if (is_rat)
        for (int i = 0; i < cv_count; i++)
            m_cv[(size_t)i * stride + dim] = 1.0;
    nurbs_changed();
    return true;
}

void ON_NurbsCurve::Destroy()
{
    std::free(m_knot);
    std::free(m_cv);
    m_knot = m_cv = nullptr;
    m_knot_capacity = m_cv_capacity = 0;
    m_dim = m_is_rat = m_order = m_cv_count = m_cv_stride = 0;
    nurbs_changed();
}

// Returns 1 for usable knots and -1 for unusable ones, with 0 in the cache meaning not yet tested.
// The cache is an atomic because const members fill it: threads reading the same curve may both
// run the test, but they compute the same number, and relaxed order is enough since no other data
// is published through it.
int ON_NurbsCurve::nurbs_knot_state() const
{
    int s = m_knot_state.load(std::memory_order_relaxed);
    if (s == 0) {
        bool ok = m_dim >= 1 && m_cv_stride >= CVSize() && m_cv &&
                  kon_basis_knots_ok(m_order, m_cv_count, m_knot);
        s = ok ? 1 : -1;
        m_knot_state.store(s, std::memory_order_relaxed);
    }
    return s;
}

double ON_NurbsCurve::Knot(int i) const
{
    return (i >= 0 && i < KnotCount()) ? m_knot[i] : ON_UNSET_VALUE;
}

// Accepts any value, even one that breaks the order of the knots, so a vector can be filled one
// knot at a time. The verdict is merely reset here and worked out at the next query.
bool ON_NurbsCurve::SetKnot(int i, double k)
{
    if (i < 0 || i >= KnotCount())
        return false;
    m_knot[i] = k;
    nurbs_changed();
    return true;
}

// The pointer goes straight into m_cv, with the weight, if there is one, at index m_dim. It lasts
// until the storage is replaced, for instance by MakeRational or Destroy.
double *ON_NurbsCurve::CV(int i)
{
    return (i >= 0 && i < m_cv_count && m_cv) ? m_cv + (size_t)i * m_cv_stride : nullptr;
}

const double *ON_NurbsCurve::CV(int i) const
{
    return (i >= 0 && i < m_cv_count && m_cv) ? m_cv + (size_t)i * m_cv_stride : nullptr;
}

bool ON_NurbsCurve::SetCV(int i, const ON_3dPoint &p)
{
    return kon_cv_set(CV(i), m_dim, m_is_rat, p);
}

bool ON_NurbsCurve::SetCV(int i, const ON_4dPoint &p)
{
    return kon_cv_set_div(CV(i), m_dim, m_is_rat, p);
}

bool ON_NurbsCurve::GetCV(int i, ON_3dPoint &p) const
{
    return kon_cv_get(CV(i), m_dim, m_is_rat, p);
}

bool ON_NurbsCurve::GetCV(int i, ON_4dPoint &p) const
{
    return kon_cv_get(CV(i), m_dim, m_is_rat, p);
}

double ON_NurbsCurve::Weight(int i) const
{
    return kon_cv_weight(CV(i), m_dim, m_is_rat);
}

// Adds a weight of 1 to each point, which leaves the curve's shape alone. The stride grows by one,
// so the points move to a fresh block, and the old one is freed after the copy is complete.
bool ON_NurbsCurve::MakeRational()
{
    if (m_is_rat)
        return true;
    if (m_order < 2 || m_cv_count < m_order || m_dim < 1)
        return false;
    int stride = m_dim + 1;
    double *c = (double *)std::malloc(sizeof(double) * (size_t)m_cv_count * (size_t)stride);
    if (!c)
        return false;
    for (int i = 0; i < m_cv_count; i++) {
        std::memcpy(c + (size_t)i * stride, m_cv + (size_t)i * m_cv_stride,
                    sizeof(double) * (size_t)m_dim);
        c[(size_t)i * stride + m_dim] = 1.0;
    }
    std::free(m_cv);
    m_cv = c;
    m_cv_capacity = m_cv_count * stride;
    m_cv_stride = stride;
    m_is_rat = 1;
    nurbs_changed();
    return true;
}

// Reports the first problem found. The order of the tests matters: sizes and pointers are settled
// before the loops index the arrays.
bool ON_NurbsCurve::IsValid(ON_TextLog *log) const
{
    if (m_dim < 1) {
        if (log)
            log->Print("ON_NurbsCurve: dimension %d is below 1\n", m_dim);
        return false;
    }
    if (m_order < 2) {
        if (log)
            log->Print("ON_NurbsCurve: order %d is below 2\n", m_order);
        return false;
    }
    if (m_cv_count < m_order) {
        if (log)
            log->Print("ON_NurbsCurve: %d control points for order %d\n", m_cv_count, m_order);
        return false;
    }
    if (!m_knot || !m_cv || m_cv_stride < CVSize()) {
        if (log)
            log->Print("ON_NurbsCurve: knot or control point storage missing\n");
        return false;
    }
    int kc = KnotCount();
    for (int i = 0; i < kc; i++) {
        // Tested before the order of the knots, since a comparison with NaN is false and would let
        // it pass as not decreasing.
        if (!std::isfinite(m_knot[i])) {
            if (log)
                log->Print("ON_NurbsCurve: knot %d is not finite\n", i);
            return false;
        }
        if (i > 0 && m_knot[i] < m_knot[i - 1]) {
            if (log)
                log->Print("ON_NurbsCurve: knot %d (%.17g) decreases from knot %d (%.17g)\n", i,
                           m_knot[i], i - 1, m_knot[i - 1]);
            return false;
        }
    }
    // Finite, ordered knots can still fail here, so the message needs to name just the two
    // remaining causes.
    if (!kon_basis_knots_ok(m_order, m_cv_count, m_knot)) {
        if (log)
            log->Print("ON_NurbsCurve: a knot repeats %d or more times or an end span is "
                       "empty\n",
                       m_order);
        return false;
    }
    for (int i = 0; i < m_cv_count; i++) {
        const double *c = CV(i);
        for (int k = 0; k < CVSize(); k++)
            if (!std::isfinite(c[k])) {
                if (log)
                    log->Print("ON_NurbsCurve: control point %d is not finite\n", i);
                return false;
            }
        if (m_is_rat && c[m_dim] == 0.0) {
            if (log)
                log->Print("ON_NurbsCurve: control point %d has weight 0\n", i);
            return false;
        }
    }
    return true;
}

void ON_NurbsCurve::Dump(ON_TextLog &log) const
{
    log.Print("ON_NurbsCurve dim = %d is_rat = %d order = %d cv_count = %d\n", m_dim, m_is_rat,
              m_order, m_cv_count);
    log.PushIndent();
    log.Print("Knot Vector ( %d knots )\n", KnotCount());
    for (int i = 0; i < KnotCount(); i++)
        log.Print("knot[%d] = %.17g\n", i, m_knot[i]);
    log.Print("Control Points  %d %s points\n", m_cv_count, m_is_rat ? "rational" : "non-rational");
    for (int i = 0; i < m_cv_count; i++) {
        log.Print("CV[%d] ", i);
        log.PrintPoint(CVSize(), CV(i));
        log.Print("\n");
    }
    log.PopIndent();
}

// The box is gathered in a local and handed over at the end, so a refusal up to that point leaves
// the caller's corners untouched, also when grow is set.
bool ON_NurbsCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || m_dim > 3 || nurbs_knot_state() < 0)
        return false;
    ON_BoundingBox b;
    /* The control points' hull holds the curve (weights of one sign). */
    if (!b.Set(m_dim, m_is_rat != 0, m_cv_count, m_cv_stride, m_cv, false))
        return false;
    return b.GetBBox(boxmin, boxmax, grow);
}

// Multiplies each point as a homogeneous 4-vector. Stored coordinates already include the weight:
// x = 2 with weight 2 means position 1, and a shift by 5 gives 2 + 5 × 2 = 12, which is position
// 6. Knots do not change, so the cached verdict stands.
bool ON_NurbsCurve::Transform(const ON_Xform &xf)
{
    if (nurbs_knot_state() < 0 || !xf.IsValid() || m_dim > 3)
        return false;
    const double(*m)[4] = xf.m_xform;
    // With this last row the fourth coordinate comes out as it went in, so a non-rational curve
    // can stay so. Any other row produces varying weights and needs a place to store them.
    bool affine = m[3][0] == 0.0 && m[3][1] == 0.0 && m[3][2] == 0.0 && m[3][3] == 1.0;
    if (!affine && !MakeRational())
        return false;
    for (int i = 0; i < m_cv_count; i++) {
        double *c = CV(i);
        // Coordinates beyond m_dim enter as 0, and their results are dropped below, so a planar
        // curve stays planar.
        double h[4] = { 0.0, 0.0, 0.0, m_is_rat ? c[m_dim] : 1.0 };
        for (int k = 0; k < m_dim; k++)
            h[k] = c[k];
        double out[4];
        for (int r = 0; r < 4; r++)
            out[r] = m[r][0] * h[0] + m[r][1] * h[1] + m[r][2] * h[2] + m[r][3] * h[3];
        for (int k = 0; k < m_dim; k++)
            c[k] = out[k];
        if (m_is_rat)
            c[m_dim] = out[3];
    }
    return true;
}

// Knots outside these two indices shape the curve but are not part of its parameter range. Order 4
// with 5 points has 7 knots and runs from knot 2 to knot 4.
ON_Interval ON_NurbsCurve::Domain() const
{
    if (m_order < 2 || m_cv_count < m_order || !m_knot)
        return ON_Interval();
    return ON_Interval(m_knot[m_order - 2], m_knot[m_cv_count - 1]);
}

bool ON_NurbsCurve::SetDomain(double t0, double t1)
{
    if (!(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1) || nurbs_knot_state() < 0)
        return false;
    double d0 = m_knot[m_order - 2], d1 = m_knot[m_cv_count - 1];
    if (d0 == t0 && d1 == t1)
        return true;
    /* Mapped into a copy first: knots that rounding would merge leave the
       curve as it was. */
    int kc = KnotCount();
    double *k = (double *)std::malloc(sizeof(double) * (size_t)kc);
    if (!k)
        return false;
    double s = (t1 - t0) / (d1 - d0);
    for (int i = 0; i < kc; i++) {
        double x = m_knot[i];
        // The ends are assigned rather than computed, so that Domain() returns exactly t0 and t1.
        // Knots outside the domain go through the same linear map.
        k[i] = (x == d0) ? t0 : (x == d1) ? t1 : t0 + (x - d0) * s;
    }
    bool ok = kon_basis_knots_ok(m_order, m_cv_count, k);
    if (ok) {
        std::memcpy(m_knot, k, sizeof(double) * (size_t)kc);
        nurbs_changed();
    }
    std::free(k);
    return ok;
}

// Counts the non-empty intervals inside the domain. Order 4 with knots 0,0,0,1,1,2,2,2 has 6
// points, so i runs from 2 to 4 and finds two spans, 0 to 1 and 1 to 2.
int ON_NurbsCurve::SpanCount() const
{
    if (nurbs_knot_state() < 0)
        return 0;
    int n = 0;
    for (int i = m_order - 2; i < m_cv_count - 1; i++)
        if (m_knot[i] < m_knot[i + 1])
            n++;
    return n;
}

// Writes the distinct knots of the domain, SpanCount() + 1 values, so s must have room for that
// many.
bool ON_NurbsCurve::GetSpanVector(double *s) const
{
    if (!s || nurbs_knot_state() < 0)
        return false;
    int n = 0;
    s[n++] = m_knot[m_order - 2];
    for (int i = m_order - 2; i < m_cv_count - 1; i++)
        if (m_knot[i] < m_knot[i + 1])
            s[n++] = m_knot[i + 1];
    return true;
}

// The span containing t is found first, and the basis code then works on that span alone. hint may
// be null; otherwise it receives the span used, which spares neighbouring calls the search.
bool ON_NurbsCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side,
                             int *hint) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(t) || nurbs_knot_state() < 0)
        return false;
    int k = -1;
    // A hint may come from another curve or be uninitialised, so its range is tested before it is
    // used as an index; h + 1 is then at most m_cv_count - 1.
    if (hint && *hint >= m_order - 2 && *hint <= m_cv_count - 2) {
        int h = *hint;
        // At a knot, side decides which neighbour counts: a negative side takes the span ending at
        // t, otherwise the one starting there. A t at the very end of the domain with side 0 fits
        // no hint and goes to the search.
        bool inside = side < 0 ? (m_knot[h] < t && t <= m_knot[h + 1])
                               : (m_knot[h] <= t && t < m_knot[h + 1]);
        if (inside)
            k = h;
    }
    if (k < 0)
        k = kon_basis_find_span(m_order, m_cv_count, m_knot, t, side);
    if (hint)
        *hint = k;
    return kon_basis_eval(m_dim, m_is_rat != 0, m_order, m_cv_stride, m_cv, m_knot, k, t, der_count,
                          v_stride, v);
}

ON_Curve *ON_NurbsCurve::DuplicateCurve() const
{
    return new ON_NurbsCurve(*this);
}

} // namespace kon
