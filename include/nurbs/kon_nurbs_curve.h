/*
 * kon_nurbs_curve.h: ON_NurbsCurve, a (rational) B-spline curve of any
 * dimension and order.
 *
 * Invariant: the knot array holds order + cv_count - 2 values and the
 * control points cv_count × cv_stride doubles; rational points are
 * homogeneous (w x, w y, [w z], w).  Storage is reached only through the
 * members below, so every change goes through them; a curve whose knots
 * decrease, are not finite, or whose counts disagree is invalid and all its
 * evaluators answer false.  The knot check is cached (atomically), so const
 * members stay safe on many threads.
 */
#ifndef KON_NURBS_CURVE_H
#define KON_NURBS_CURVE_H

#include <atomic>

#include "nurbs/kon_curve.h"

namespace kon {

class KON_EXPORT ON_NurbsCurve : public ON_Curve {
    KON_OBJECT_DECLARE(ON_NurbsCurve)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_NurbsCurve();
    /* An uninitialised curve of the given form (knots and points zero). */
    ON_NurbsCurve(int dim, bool is_rat, int order, int cv_count);
    ON_NurbsCurve(const ON_NurbsCurve &o);
    ON_NurbsCurve &operator=(const ON_NurbsCurve &o);
    ~ON_NurbsCurve() override;
    /* A new empty curve, or one of the given form; null when the form is
       impossible (dim < 1, order < 2, cv_count < order) or memory is short. */
    static ON_NurbsCurve *New();
    static ON_NurbsCurve *New(int dim, bool is_rat, int order, int cv_count);
    /* Makes room for the form and clears knots and points (weights 1);
       false when the form is impossible. */
    bool Create(int dim, bool is_rat, int order, int cv_count);
    /* Releases the storage; the curve is empty and invalid. */
    void Destroy();

    int Dimension() const override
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
    int CVCount() const
    {
        return m_cv_count;
    }
    int KnotCount() const
    {
        return m_order >= 2 && m_cv_count >= m_order ? m_order + m_cv_count - 2 : 0;
    }
    int CVSize() const
    {
        return m_dim + (m_is_rat ? 1 : 0);
    }
    int CVStride() const
    {
        return m_cv_stride;
    }

    /* Knot i; ON_UNSET_VALUE out of range. */
    double Knot(int i) const;
    const double *KnotArray() const
    {
        return m_knot;
    }
    /* Sets knot i; false out of range. */
    bool SetKnot(int i, double k);
    /* Control point i's stored doubles (homogeneous when rational); null
       out of range.  Writing through the pointer changes the point. */
    double *CV(int i);
    const double *CV(int i) const;
    /* Sets point i from a Euclidean point (weight 1 when rational) or from
       a homogeneous one (a rational curve keeps it as is; a plain curve
       takes it divided by w, false for w 0); false out of range. */
    bool SetCV(int i, const ON_3dPoint &p);
    bool SetCV(int i, const ON_4dPoint &p);
    /* The Euclidean point i, or the homogeneous one; false out of range or
       for a zero weight. */
    bool GetCV(int i, ON_3dPoint &p) const;
    bool GetCV(int i, ON_4dPoint &p) const;
    /* Weight of point i (1 for a plain curve); 0 out of range. */
    double Weight(int i) const;
    /* Makes the curve rational with every weight 1 (points unchanged). */
    bool MakeRational();
    /* Raises the multiplicity of knot t (inside the domain) to
       knot_multiplicity (at most order - 1) without moving the curve;
       false when t is outside, the multiplicity too high, or invalid. */
    bool InsertKnot(double t, int knot_multiplicity);
    /* Reverses the direction; the domain becomes [-t1, -t0]. */
    bool Reverse();
    /* Raises the degree to desired_degree without moving the curve. */
    bool IncreaseDegree(int desired_degree);
    /* Changes the dimension: new coordinates are zero, dropped ones lost. */
    bool ChangeDimension(int desired_dimension);

    bool IsValid(ON_TextLog *log = nullptr) const override;
    void Dump(ON_TextLog &log) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *s) const override;
    int Degree() const override
    {
        return m_order - 1;
    }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Trim(const ON_Interval &d) override;
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    ON_Curve *DuplicateCurve() const override;

  private:
    /* 1 when the form and knots are sound, -1 when not, 0 not yet known. */
    int nurbs_knot_state() const;
    void nurbs_changed()
    {
        m_knot_state.store(0, std::memory_order_relaxed);
    }
    bool nurbs_reserve(int knot_count, int cv_doubles);

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_count = 0;
    int m_cv_stride = 0;
    int m_knot_capacity = 0;
    int m_cv_capacity = 0;
    double *m_knot = nullptr;
    double *m_cv = nullptr;
    mutable std::atomic<int> m_knot_state{ 0 };
};

} // namespace kon

#endif /* KON_NURBS_CURVE_H */
