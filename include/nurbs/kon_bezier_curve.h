/*
 * kon_bezier_curve.h: ON_BezierCurve, a (rational) Bezier curve over
 * [0, 1], for building and splitting curve pieces.
 *
 * Invariant: m_cv holds m_order points of CVSize() doubles; rational
 * points are homogeneous.  SetWeight changes only the stored weight, so the
 * point becomes its stored coordinates divided by the new weight.
 */
#ifndef KON_BEZIER_CURVE_H
#define KON_BEZIER_CURVE_H

#include "nurbs/kon_array.h"
#include "nurbs/kon_interval.h"

namespace kon {

class ON_NurbsCurve;
class ON_TextLog;
class ON_Xform;

class KON_EXPORT ON_BezierCurve {
  public:
    ON_BezierCurve() = default;
    /* A curve of the given form, points zero (weights 1). */
    ON_BezierCurve(int dim, bool is_rat, int order);
    /* Through the points as control points: dimension 2 or 3, plain. */
    explicit ON_BezierCurve(const ON_2dPointArray &points);
    explicit ON_BezierCurve(const ON_3dPointArray &points);
    ON_BezierCurve(const ON_BezierCurve &o);
    ON_BezierCurve &operator=(const ON_BezierCurve &o);
    ~ON_BezierCurve();
    /* Makes room for the form; false when it is impossible (dim < 1,
       order < 2) or memory is short. */
    bool Create(int dim, bool is_rat, int order);
    void Destroy();

    int Dimension() const
    {
        return m_dim;
    }
    bool IsRational() const
    {
        return m_is_rat != 0;
    }
    int Order() const
    {
        return m_order;
    }
    int Degree() const
    {
        return m_order - 1;
    }
    int CVCount() const
    {
        return m_order;
    }
    int CVSize() const
    {
        return m_dim + (m_is_rat ? 1 : 0);
    }
    ON_Interval Domain() const
    {
        return ON_Interval(0.0, 1.0);
    }
    bool IsValid(ON_TextLog *log = nullptr) const;

    /* Point i's stored doubles; null out of range. */
    double *CV(int i);
    const double *CV(int i) const;
    bool SetCV(int i, const ON_3dPoint &p);
    bool SetCV(int i, const ON_4dPoint &p);
    bool GetCV(int i, ON_3dPoint &p) const;
    bool GetCV(int i, ON_4dPoint &p) const;
    /* Weight i (1 for a plain curve); 0 out of range. */
    double Weight(int i) const;
    /* Stores w as point i's weight, coordinates untouched (making the
       curve rational first); false for a weight that is zero or not finite,
       or out of range. */
    bool SetWeight(int i, double w);
    /* Adds weights of 1, keeping every point. */
    bool MakeRational();

    /* The point and der_count derivatives at t (Dimension() doubles each,
       v_stride apart); false when invalid or t is not valid. */
    bool Evaluate(double t, int der_count, int v_stride, double *v) const;
    /* The point and first derivative; unset point and zero on failure. */
    ON_3dPoint PointAt(double t) const;
    ON_3dVector DerivativeAt(double t) const;
    /* Cuts at t (0 < t < 1) into left ([0, t]) and right ([t, 1]) pieces,
       each over [0, 1]; either may be this curve. */
    bool Split(double t, ON_BezierCurve &left, ON_BezierCurve &right) const;
    /* The NURBS form: knots 0 and 1 each degree times; 1, or 0 when
       invalid. */
    int GetNurbForm(ON_NurbsCurve &nc) const;
    bool Transform(const ON_Xform &xform);
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const;
    ON_BoundingBox BoundingBox() const;

  private:
    bool bezier_points_set(int dim, int count, const double *pts, int stride);
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    double *m_cv = nullptr;
};

} // namespace kon

#endif /* KON_BEZIER_CURVE_H */
