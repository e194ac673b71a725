/*
 * kon_bezier_surface.cpp: ON_BezierSurface: storage, point access,
 * evaluation through the shared tensor-product evaluator over Bezier knot
 * vectors, box, transformation and NURBS form.
 *
 * Invariant: no member reads a point unless bezier_fits() holds for the
 * current orders.
 */
#include "nurbs/kon_bezier_surface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kon_basis.h"
#include "kon_cv.h"
#include "kon_surface_eval.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"

namespace kon {

ON_BezierSurface::ON_BezierSurface(int dim, bool is_rat, int order0, int order1)
{
    Create(dim, is_rat, order0, order1);
}

ON_BezierSurface::ON_BezierSurface(const ON_BezierSurface &o)
{
    *this = o;
}

ON_BezierSurface &ON_BezierSurface::operator=(const ON_BezierSurface &o)
{
    if (this == &o)
        return *this;
    // An unusable source or a lack of memory leaves this surface empty.
    if (!o.bezier_fits() || !Create(o.m_dim, o.m_is_rat != 0, o.m_order[0], o.m_order[1])) {
        Destroy();
        return *this;
    }
    // Create packs the points tightly, while the source may have wider strides. Copying point by
    // point through CV lets each side use its own layout.
    for (int i = 0; i < m_order[0]; i++)
        for (int j = 0; j < m_order[1]; j++)
            std::memcpy(CV(i, j), o.CV(i, j), sizeof(double) * (size_t)CVSize());
    return *this;
}

ON_BezierSurface::~ON_BezierSurface()
{
    std::free(m_cv);
}

bool ON_BezierSurface::Create(int dim, bool is_rat, int order0, int order1)
{
    // The product is formed in 64 bits because two orders of 65536 would overflow an int. The
    // limit of 2^24 points also keeps the byte count and the strides in range.
    if (dim < 1 || dim > 64 || order0 < 2 || order1 < 2 || order0 > (1 << 16) ||
        order1 > (1 << 16) || (long long)order0 * order1 > (1 << 24))
        return false;
    int cvdim = dim + (is_rat ? 1 : 0);
    size_t n = (size_t)order0 * (size_t)order1 * (size_t)cvdim;
    double *cv = (double *)std::calloc(n, sizeof(double));
    if (!cv)
        return false;
    // The old block is released only once the new one exists, so a failed Create changes nothing.
    std::free(m_cv);
    m_cv = cv;
    m_cv_capacity = n;
    m_dim = dim;
    m_is_rat = is_rat ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    // The second index runs fastest. For orders 4 and 3 with dim 3 and weights, a point takes 4
    // doubles, a row 12 and the whole surface 48.
    m_cv_stride[1] = cvdim;
    m_cv_stride[0] = cvdim * order1;
    if (is_rat)
        for (size_t i = 0; i < (size_t)order0 * order1; i++)
            m_cv[i * cvdim + dim] = 1.0;
    return true;
}

void ON_BezierSurface::Destroy()
{
    std::free(m_cv);
    m_cv = nullptr;
    m_cv_capacity = 0;
    m_dim = m_is_rat = 0;
    m_order[0] = m_order[1] = 0;
    m_cv_stride[0] = m_cv_stride[1] = 0;
}

bool ON_BezierSurface::bezier_fits() const
{
    if (!m_cv || m_dim < 1 || m_order[0] < 1 || m_order[1] < 1 || m_cv_stride[1] < CVSize())
        return false;
    /* The last point of the current orders must end inside the storage. */
    size_t last = (size_t)(m_order[0] - 1) * (size_t)m_cv_stride[0] +
                  (size_t)(m_order[1] - 1) * (size_t)m_cv_stride[1] + (size_t)CVSize();
    // The first test keeps rows from overlapping, the second keeps the last point inside the
    // allocation. Orders of 1 pass here, so members that need a degree of at least 1 test for
    // order 2 themselves.
    return (size_t)m_cv_stride[0] >= (size_t)m_order[1] * (size_t)m_cv_stride[1] &&
           last <= m_cv_capacity;
}

bool ON_BezierSurface::IsValid(ON_TextLog *log) const
{
    const char *why = nullptr;
    if (!bezier_fits())
        why = "the orders do not fit the stored points";
    else if (m_order[0] < 2 || m_order[1] < 2)
        why = "an order is below 2";
    // The loops do not start once a reason is known. This matters for the first reason, since CV
    // would return null there and be dereferenced.
    for (int i = 0; !why && i < m_order[0]; i++)
        for (int j = 0; !why && j < m_order[1]; j++) {
            const double *c = CV(i, j);
            for (int k = 0; k < CVSize(); k++)
                if (!std::isfinite(c[k]))
                    why = "a control point is not finite";
            if (m_is_rat && c[m_dim] == 0.0)
                why = "a control point has weight 0";
        }
    if (why && log)
        log->Print("ON_BezierSurface: %s\n", why);
    return !why;
}

int ON_BezierSurface::Order(int dir) const
{
    return (dir == 0 || dir == 1) ? m_order[dir] : 0;
}

int ON_BezierSurface::Degree(int dir) const
{
    // An empty surface has order 0 and reports degree 0 instead of -1.
    return (dir == 0 || dir == 1) && m_order[dir] >= 1 ? m_order[dir] - 1 : 0;
}

double *ON_BezierSurface::CV(int i, int j)
{
    // The fit is checked again on each call, so changed orders or strides give null instead of an
    // address outside the storage.
    if (!bezier_fits() || i < 0 || j < 0 || i >= m_order[0] || j >= m_order[1])
        return nullptr;
    return m_cv + (size_t)i * m_cv_stride[0] + (size_t)j * m_cv_stride[1];
}

const double *ON_BezierSurface::CV(int i, int j) const
{
    if (!bezier_fits() || i < 0 || j < 0 || i >= m_order[0] || j >= m_order[1])
        return nullptr;
    return m_cv + (size_t)i * m_cv_stride[0] + (size_t)j * m_cv_stride[1];
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_3dPoint &p)
{
    return kon_cv_set(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_4dPoint &p)
{
    return kon_cv_set_recip(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_BezierSurface::GetCV(int i, int j, ON_3dPoint &p) const
{
    return kon_cv_get(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_BezierSurface::GetCV(int i, int j, ON_4dPoint &p) const
{
    return kon_cv_get(CV(i, j), m_dim, m_is_rat, p);
}

bool ON_BezierSurface::Evaluate(double s, double t, int der_count, int v_stride,
                                double *v) const
{
    if (!v || v_stride < m_dim || der_count < 0 || !ON_IsValid(s) || !ON_IsValid(t) ||
        !bezier_fits() || m_order[0] < 2 || m_order[1] < 2)
        return false;
    /* The Bezier patch is the B-spline patch of one span over knots 0 and
       1, each degree times. */
    int deg0 = m_order[0] - 1, deg1 = m_order[1] - 1;
    double small[4 * KON_BASIS_STACK_ORDER];
    double *knot = small;
    // One buffer serves both knot vectors. Orders 4 and 3 need 6 + 4 = 10 knots: k0 holds 0 0 0 1
    // 1 1 and k1, starting at entry 6, holds 0 0 1 1.
    size_t n = 2 * (size_t)deg0 + 2 * (size_t)deg1;
    if (n > sizeof small / sizeof small[0]) {
        knot = (double *)std::malloc(sizeof(double) * n);
        if (!knot)
            return false;
    }
    double *k0 = knot, *k1 = knot + 2 * deg0;
    for (int i = 0; i < 2 * deg0; i++)
        k0[i] = i < deg0 ? 0.0 : 1.0;
    for (int i = 0; i < 2 * deg1; i++)
        k1[i] = i < deg1 ? 0.0 : 1.0;
    // The form only borrows the points and knots, so the knot buffer must live until the evaluator
    // has returned.
    kon_surface_form f = { m_dim,           m_is_rat != 0, { m_order[0], m_order[1] },
                           { m_cv_stride[0], m_cv_stride[1] }, m_cv,         { k0, k1 } };
    // Each direction has a single span, which starts at the last zero knot, index degree - 1.
    bool ok = kon_surface_eval_span(f, deg0 - 1, deg1 - 1, s, t, der_count, v_stride, v);
    if (knot != small)
        std::free(knot);
    return ok;
}

ON_3dPoint ON_BezierSurface::PointAt(double s, double t) const
{
    double v[3] = { 0.0, 0.0, 0.0 };
    // Dimensions above 3 would not fit v. Lower ones leave the remaining coordinates at 0.
    if (m_dim > 3 || !Evaluate(s, t, 0, 3, v))
        return ON_3dPoint::UnsetPoint;
    return ON_3dPoint(v);
}

bool ON_BezierSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || m_dim > 3 || !bezier_fits())
        return false;
    ON_BoundingBox b;
    // The first row starts the box and later rows grow it. Going row by row respects a row stride
    // wider than the row itself, which one call over all points could not do.
    for (int i = 0; i < m_order[0]; i++)
        if (!b.Set(m_dim, m_is_rat != 0, m_order[1], m_cv_stride[1], CV(i, 0), i > 0))
            return false;
    return b.GetBBox(boxmin, boxmax, grow);
}

ON_BoundingBox ON_BezierSurface::BoundingBox() const
{
    ON_BoundingBox b;
    double lo[3], hi[3];
    // Without a computable box the default one is returned.
    if (GetBBox(lo, hi))
        b = ON_BoundingBox(ON_3dPoint(lo), ON_3dPoint(hi));
    return b;
}

bool ON_BezierSurface::Transform(const ON_Xform &xf)
{
    ON_NurbsSurface ns;
    if (!xf.IsValid() || !GetNurbForm(ns) || !ns.Transform(xf))
        return false;
    /* The NURBS form may have turned rational; take its points back. */
    ON_BezierSurface r(m_dim, ns.IsRational(), m_order[0], m_order[1]);
    // Points travel as homogeneous 4-D points into a separate surface, so a failure halfway leaves
    // this one unchanged. The order counts match because the NURBS form was created with as many
    // points as the order in each direction.
    for (int i = 0; i < m_order[0]; i++)
        for (int j = 0; j < m_order[1]; j++) {
            ON_4dPoint p;
            if (!ns.GetCV(i, j, p) || !r.SetCV(i, j, p))
                return false;
        }
    *this = r;
    return true;
}

bool ON_BezierSurface::GetNurbForm(ON_NurbsSurface &ns) const
{
    // A patch of one span has as many control points as its order, hence the repeated arguments.
    if (!bezier_fits() || m_order[0] < 2 || m_order[1] < 2 ||
        !ns.Create(m_dim, m_is_rat != 0, m_order[0], m_order[1], m_order[0], m_order[1]))
        return false;
    for (int d = 0; d < 2; d++) {
        int deg = m_order[d] - 1;
        // Each end value is repeated degree times, so the patch starts and ends at its corner
        // points.
        for (int i = 0; i < 2 * deg; i++)
            ns.SetKnot(d, i, i < deg ? 0.0 : 1.0);
    }
    // Both sides have the same dimension and rationality after Create, so whole points are copied,
    // weight included.
    for (int i = 0; i < m_order[0]; i++)
        for (int j = 0; j < m_order[1]; j++)
            std::memcpy(ns.CV(i, j), CV(i, j), sizeof(double) * (size_t)CVSize());
    return true;
}

} // namespace kon
