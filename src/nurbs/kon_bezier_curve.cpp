/*
 * kon_bezier_curve.cpp: ON_BezierCurve: storage, control points and
 * weights, evaluation, splitting by de Casteljau, box, transformation and
 * the NURBS form.
 *
 * Invariant: m_cv holds m_order × CVSize() doubles whenever m_order > 0;
 * splitting and evaluation work on the homogeneous points, so rational
 * pieces stay exact.
 */
#include "nurbs/kon_bezier_curve.h"

#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "kon_cv.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

ON_BezierCurve::ON_BezierCurve(int dim, bool is_rat, int order)
{
    // A refused Create shows only in the state of the curve, which IsValid then reports as
    // unusable.
    Create(dim, is_rat, order);
}

ON_BezierCurve::ON_BezierCurve(const ON_2dPointArray &points)
{
    // The point count becomes the order, so three points give a quadratic. The array is read as
    // packed doubles starting at the first x.
    if (points.Count() >= 2)
        bezier_points_set(2, points.Count(), &points[0].x, 2);
}

ON_BezierCurve::ON_BezierCurve(const ON_3dPointArray &points)
{
    if (points.Count() >= 2)
        bezier_points_set(3, points.Count(), &points[0].x, 3);
}

ON_BezierCurve::ON_BezierCurve(const ON_BezierCurve &o)
{
    *this = o;
}

ON_BezierCurve &ON_BezierCurve::operator=(const ON_BezierCurve &o)
{
    if (this == &o)
        return *this;
    // Copying from a curve without usable points, or running out of memory, empties this curve and
    // does not keep its old shape.
    if (o.m_order < 2 || !o.m_cv || !Create(o.m_dim, o.m_is_rat != 0, o.m_order)) {
        Destroy();
        return *this;
    }
    std::memcpy(m_cv, o.m_cv, sizeof(double) * (size_t)m_order * CVSize());
    return *this;
}

ON_BezierCurve::~ON_BezierCurve()
{
    std::free(m_cv);
}

bool ON_BezierCurve::bezier_points_set(int dim, int count, const double *pts, int stride)
{
    if (!Create(dim, false, count))
        return false;
    // The target is non-rational, so its points lie exactly dim doubles apart, while the source
    // may be spaced wider by stride.
    for (int i = 0; i < count; i++)
        std::memcpy(m_cv + (size_t)i * dim, pts + (size_t)i * stride, sizeof(double) * dim);
    return true;
}

bool ON_BezierCurve::Create(int dim, bool is_rat, int order)
{
    if (dim < 1 || dim > 64 || order < 2 || order > (1 << 16))
        return false;
    int size = dim + (is_rat ? 1 : 0);
    // The new block is obtained before the old one is freed, so a failed Create leaves the curve
    // as it was. Points start at zero.
    double *c = (double *)std::calloc((size_t)order * size, sizeof(double));
    if (!c)
        return false;
    std::free(m_cv);
    m_cv = c;
    m_dim = dim;
    m_is_rat = is_rat ? 1 : 0;
    m_order = order;
    // A zero weight would make the fresh curve invalid, so the weights start at 1.
    if (is_rat)
        for (int i = 0; i < order; i++)
            m_cv[(size_t)i * size + dim] = 1.0;
    return true;
}

void ON_BezierCurve::Destroy()
{
    std::free(m_cv);
    m_cv = nullptr;
    m_dim = m_is_rat = m_order = 0;
}

bool ON_BezierCurve::IsValid(ON_TextLog *log) const
{
    if (m_dim < 1 || m_order < 2 || !m_cv) {
        if (log)
            log->Print("ON_BezierCurve: dimension %d, order %d: no usable form\n", m_dim, m_order);
        return false;
    }
    for (int i = 0; i < m_order; i++) {
        const double *c = CV(i);
        for (int k = 0; k < CVSize(); k++)
            if (!std::isfinite(c[k])) {
                if (log)
                    log->Print("ON_BezierCurve: point %d is not finite\n", i);
                return false;
            }
        // The stored coordinates are divided by the weight to get the point, which a weight of 0
        // makes impossible.
        if (m_is_rat && c[m_dim] == 0.0) {
            if (log)
                log->Print("ON_BezierCurve: point %d has weight 0\n", i);
            return false;
        }
    }
    return true;
}

double *ON_BezierCurve::CV(int i)
{
    // An index out of range gives null, so callers that take i from outside must check the result
    // or pass it to something that does.
    return (i >= 0 && i < m_order && m_cv) ? m_cv + (size_t)i * CVSize() : nullptr;
}

const double *ON_BezierCurve::CV(int i) const
{
    return (i >= 0 && i < m_order && m_cv) ? m_cv + (size_t)i * CVSize() : nullptr;
}

bool ON_BezierCurve::SetCV(int i, const ON_3dPoint &p)
{
    return kon_cv_set(CV(i), m_dim, m_is_rat, p);
}

bool ON_BezierCurve::SetCV(int i, const ON_4dPoint &p)
{
    return kon_cv_set_div(CV(i), m_dim, m_is_rat, p);
}

bool ON_BezierCurve::GetCV(int i, ON_3dPoint &p) const
{
    return kon_cv_get(CV(i), m_dim, m_is_rat, p);
}

bool ON_BezierCurve::GetCV(int i, ON_4dPoint &p) const
{
    return kon_cv_get(CV(i), m_dim, m_is_rat, p);
}

double ON_BezierCurve::Weight(int i) const
{
    return kon_cv_weight(CV(i), m_dim, m_is_rat);
}

bool ON_BezierCurve::SetWeight(int i, double w)
{
    // The index is checked before MakeRational, so a bad index does not turn the curve rational as
    // a side effect.
    if (!CV(i) || w == 0.0 || !std::isfinite(w) || !MakeRational())
        return false;
    // CV is asked again here because MakeRational may have replaced the storage, and any pointer
    // taken earlier would be dangling.
    CV(i)[m_dim] = w;
    return true;
}

bool ON_BezierCurve::MakeRational()
{
    if (m_is_rat)
        return true;
    if (m_order < 2 || !m_cv)
        return false;
    // Each point grows by one double, so the points have to be spread out into a new block. With
    // weight 1 the homogeneous coordinates equal the plain ones and the shape does not change.
    // Pointers got from CV before this call are no longer usable.
    int size = m_dim + 1;
    double *c = (double *)std::malloc(sizeof(double) * (size_t)m_order * size);
    if (!c)
        return false;
    for (int i = 0; i < m_order; i++) {
        std::memcpy(c + (size_t)i * size, m_cv + (size_t)i * m_dim, sizeof(double) * m_dim);
        c[(size_t)i * size + m_dim] = 1.0;
    }
    std::free(m_cv);
    m_cv = c;
    m_is_rat = 1;
    return true;
}

bool ON_BezierCurve::Evaluate(double t, int der_count, int v_stride, double *v) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(t) || m_order < 2 || !m_cv)
        return false;
    /* The Bezier is the B-spline of one span over knots 0 (degree times)
       and 1 (degree times). */
    int deg = m_order - 1;
    double small[2 * KON_BASIS_STACK_ORDER];
    double *knot = small;
    // Only high orders need the heap; it must be released after the evaluation, whether that
    // succeeded or not.
    if (2 * deg > 2 * KON_BASIS_STACK_ORDER) {
        knot = (double *)std::malloc(sizeof(double) * 2 * (size_t)deg);
        if (!knot)
            return false;
    }
    for (int i = 0; i < 2 * deg; i++)
        knot[i] = i < deg ? 0.0 : 1.0;
    // The span index deg - 1 names the last of the zero knots. For a cubic the knots are 0 0 0 1 1
    // 1 and the span runs from knot 2 to knot 3.
    bool ok = kon_basis_eval(m_dim, m_is_rat != 0, m_order, CVSize(), m_cv, knot, deg - 1, t,
                             der_count, v_stride, v);
    if (knot != small)
        std::free(knot);
    return ok;
}

ON_3dPoint ON_BezierCurve::PointAt(double t) const
{
    double v[3] = { 0.0, 0.0, 0.0 };
    // The buffer holds three coordinates, so higher dimensions are refused. For a planar curve z
    // keeps its initial 0.
    if (m_dim > 3 || !Evaluate(t, 0, 3, v))
        return ON_3dPoint::UnsetPoint;
    return ON_3dPoint(v);
}

ON_3dVector ON_BezierCurve::DerivativeAt(double t) const
{
    double v[6] = { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    if (m_dim > 3 || !Evaluate(t, 1, 3, v))
        return ON_3dVector::ZeroVector;
    // With a stride of 3 the point fills v[0] to v[2] and the first derivative starts at v[3].
    return ON_3dVector(v + 3);
}

bool ON_BezierCurve::Split(double t, ON_BezierCurve &left, ON_BezierCurve &right) const
{
    // The ends are excluded, since splitting there would give a piece shrunk to a point. Writing
    // the test in the negated form also rejects NaN.
    if (!(t > 0.0 && t < 1.0) || m_order < 2 || !m_cv)
        return false;
    int size = CVSize(), n = m_order;
    ON_BezierCurve l(m_dim, m_is_rat != 0, n), r(m_dim, m_is_rat != 0, n);
    double *work = (double *)std::malloc(sizeof(double) * (size_t)n * size);
    if (!l.m_cv || !r.m_cv || !work) {
        std::free(work);
        return false;
    }
    std::memcpy(work, m_cv, sizeof(double) * (size_t)n * size);
    /* de Casteljau: after pass j, work[0] is the left piece's point j and
       work[n - 1 - j] the right piece's point n - 1 - j. */
    for (int j = 0; j < n; j++) {
        std::memcpy(l.CV(j), work, sizeof(double) * size);
        std::memcpy(r.CV(n - 1 - j), work + (size_t)(n - 1 - j) * size, sizeof(double) * size);
        // Going upwards allows the blend to be done in place, as entry i + 1 still holds the
        // previous pass. For points 0, 4, 0 at t = 0.5 the passes give 0 4 0, then 2 2, then 2, so
        // the left piece is 0 2 2 and the right one 2 2 0.
        for (int i = 0; i < n - 1 - j; i++)
            for (int c = 0; c < size; c++)
                work[i * size + c] = (1.0 - t) * work[i * size + c] + t * work[(i + 1) * size + c];
    }
    std::free(work);
    // The pieces are built in locals and handed over last, so left or right may be this very
    // curve.
    left = l;
    right = r;
    return true;
}

int ON_BezierCurve::GetNurbForm(ON_NurbsCurve &nc) const
{
    // The result is 0 on failure and 1 on success. An invalid curve is refused before nc is
    // touched.
    if (!IsValid() || !nc.Create(m_dim, m_is_rat != 0, m_order, m_order))
        return 0;
    int deg = m_order - 1;
    for (int i = 0; i < 2 * deg; i++)
        nc.SetKnot(i, i < deg ? 0.0 : 1.0);
    for (int i = 0; i < m_order; i++)
        std::memcpy(nc.CV(i), CV(i), sizeof(double) * CVSize());
    return 1;
}

bool ON_BezierCurve::Transform(const ON_Xform &xform)
{
    ON_NurbsCurve nc;
    if (!GetNurbForm(nc) || !nc.Transform(xform))
        return false;
    // A transformation can make the NURBS form rational. This curve must then get room for weights
    // first, or the point sizes in the copy below would differ.
    if (nc.IsRational() && !MakeRational())
        return false;
    for (int i = 0; i < m_order; i++)
        std::memcpy(CV(i), nc.CV(i), sizeof(double) * CVSize());
    return true;
}

bool ON_BezierCurve::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || m_dim > 3 || !IsValid())
        return false;
    ON_BoundingBox b;
    // The box is that of the control points. With positive weights it encloses the curve, usually
    // with some room to spare.
    if (!b.Set(m_dim, m_is_rat != 0, m_order, CVSize(), m_cv, false))
        return false;
    return b.GetBBox(boxmin, boxmax, grow);
}

ON_BoundingBox ON_BezierCurve::BoundingBox() const
{
    ON_BoundingBox b;
    double lo[3], hi[3];
    // If no box can be computed, the default box is returned, so callers should test it with
    // IsValid.
    if (GetBBox(lo, hi, false)) {
        b.m_min = ON_3dPoint(lo);
        b.m_max = ON_3dPoint(hi);
    }
    return b;
}

} // namespace kon
