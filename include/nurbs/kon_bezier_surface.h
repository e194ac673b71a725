/*
 * kon_bezier_surface.h: ON_BezierSurface, a (rational) tensor-product
 * Bezier patch over [0, 1] x [0, 1].
 *
 * Invariant: the storage holds the points of the orders it was created
 * with; m_order may be lowered by a caller (the points (i, j) below the new
 * orders keep their places), and every member checks that the current
 * orders fit the storage, answering false, null or 0 when they do not.
 * Evaluation goes through the B-spline basis, which stays stable at orders
 * in the hundreds.
 */
#ifndef KON_BEZIER_SURFACE_H
#define KON_BEZIER_SURFACE_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_point.h"

namespace kon {

class ON_NurbsSurface;
class ON_TextLog;
class ON_Xform;

class KON_EXPORT ON_BezierSurface {
  public:
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = { 0, 0 };

    ON_BezierSurface() = default;
    /* A patch of the given form, points zero (weights 1). */
    ON_BezierSurface(int dim, bool is_rat, int order0, int order1);
    ON_BezierSurface(const ON_BezierSurface &o);
    ON_BezierSurface &operator=(const ON_BezierSurface &o);
    ~ON_BezierSurface();
    /* Makes room for the form and clears the points; false (unchanged)
       when the form is impossible (dim < 1, an order below 2). */
    bool Create(int dim, bool is_rat, int order0, int order1);
    void Destroy();

    bool IsValid(ON_TextLog *log = nullptr) const;
    int Dimension() const
    {
        return m_dim;
    }
    bool IsRational() const
    {
        return m_is_rat != 0;
    }
    int Order(int dir) const;
    int Degree(int dir) const;
    int CVSize() const
    {
        return m_dim + (m_is_rat ? 1 : 0);
    }
    /* The stored doubles of point (i, j); null out of range. */
    double *CV(int i, int j);
    const double *CV(int i, int j) const;
    /* As ON_NurbsSurface::SetCV and GetCV. */
    bool SetCV(int i, int j, const ON_3dPoint &p);
    bool SetCV(int i, int j, const ON_4dPoint &p);
    bool GetCV(int i, int j, ON_3dPoint &p) const;
    bool GetCV(int i, int j, ON_4dPoint &p) const;
    /* The point and der_count orders of partials at (s, t) in [0, 1]^2, in
       the order S, Su, Sv, Suu, Suv, Svv, ... (v_stride doubles apart). */
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v) const;
    /* The point; the unset point on failure. */
    ON_3dPoint PointAt(double s, double t) const;
    /* The control points' box (z 0 for a 2-D patch). */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const;
    ON_BoundingBox BoundingBox() const;
    bool Transform(const ON_Xform &xform);
    /* The same patch as a NURBS surface with domain [0, 1]^2; false when
       the patch is not usable. */
    bool GetNurbForm(ON_NurbsSurface &ns) const;

  private:
    bool bezier_fits() const;
    int m_cv_stride[2] = { 0, 0 };
    size_t m_cv_capacity = 0;
    double *m_cv = nullptr;
};

} // namespace kon

#endif /* KON_BEZIER_SURFACE_H */
