/*
 * kon_curve.h: ON_Curve, the abstract parametric curve: domain, spans,
 * evaluation of points and derivatives, linearity and closedness, trimming
 * and the NURBS form.
 *
 * Invariant: a derived class defines Evaluate and the domain and span
 * members; every other evaluator here is built on Evaluate, so all of them
 * answer false (or the unset point, or the zero vector) together when the
 * curve is invalid or the parameter is not a valid number.  Const members
 * touch no shared state, so they are safe on many threads at once.
 */
#ifndef KON_CURVE_H
#define KON_CURVE_H

#include "nurbs/kon_interval.h"
#include "nurbs/kon_object.h"

namespace kon {

class ON_NurbsCurve;

class KON_EXPORT ON_Curve : public ON_Geometry {
    KON_OBJECT_DECLARE(ON_Curve)
  public:
    ON_Curve() = default;
    virtual ON_Interval Domain() const = 0;
    /* Sets the domain to [t0, t1]; false (unchanged) unless t0 < t1. */
    virtual bool SetDomain(double t0, double t1) = 0;
    bool SetDomain(const ON_Interval &d)
    {
        return SetDomain(d[0], d[1]);
    }
    /* The domain's ends into t0 and t1 (either may be null). */
    bool GetDomain(double *t0, double *t1) const;
    /* Number of smooth spans; 0 for an invalid curve. */
    virtual int SpanCount() const = 0;
    /* The SpanCount() + 1 span ends, increasing, into s. */
    virtual bool GetSpanVector(double *s) const = 0;
    virtual int Degree() const = 0;
    /* The point and der_count derivatives at t, each Dimension() doubles,
       v_stride doubles apart in v; side < 0 evaluates from the left at a
       span end.  hint, when given, may carry a span index between calls.
       False when the curve is invalid, t is not valid or the result is not
       finite. */
    virtual bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                          int *hint = nullptr) const = 0;
    /* True when the curve is a straight segment within tolerance. */
    virtual bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const;
    /* True when the curve ends where it starts and is not a point. */
    virtual bool IsClosed() const;
    /* Cuts the curve to the sub-domain d (inside the domain, increasing);
       false (unchanged) otherwise. */
    virtual bool Trim(const ON_Interval &d) = 0;
    /* Writes the NURBS form, of the sub-domain when one is given, into nc:
       1 for the same parameterisation, 2 for the same shape with another
       one, 0 when there is none (nc then unspecified). */
    virtual int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                            const ON_Interval *subdomain = nullptr) const = 0;
    /* The NURBS form into target, or into a new curve when target is null
       (the caller deletes it); null when there is none. */
    ON_NurbsCurve *NurbsCurve(ON_NurbsCurve *target = nullptr, double tolerance = 0.0,
                              const ON_Interval *subdomain = nullptr) const;
    /* A new copy (the caller deletes it). */
    virtual ON_Curve *DuplicateCurve() const = 0;

    /* Point evaluations; the unset point on failure. */
    ON_3dPoint PointAt(double t) const;
    ON_3dPoint PointAtStart() const;
    ON_3dPoint PointAtEnd() const;
    /* The first derivative; the zero vector on failure. */
    ON_3dVector DerivativeAt(double t) const;
    /* The unit tangent as EvTangent gives it; the zero vector on failure. */
    ON_3dVector TangentAt(double t) const;
    bool EvPoint(double t, ON_3dPoint &p, int side = 0, int *hint = nullptr) const;
    bool Ev1Der(double t, ON_3dPoint &p, ON_3dVector &d1, int side = 0, int *hint = nullptr) const;
    bool Ev2Der(double t, ON_3dPoint &p, ON_3dVector &d1, ON_3dVector &d2, int side = 0,
                int *hint = nullptr) const;
    /* The point and unit tangent at t: the unit first derivative, or where
       that vanishes the unit second derivative (reversed when approached
       from the left, so it still points along the curve).  False, tangent
       zero, when evaluation fails or both vanish. */
    bool EvTangent(double t, ON_3dPoint &p, ON_3dVector &tangent, int side = 0,
                   int *hint = nullptr) const;
    void Dump(ON_TextLog &log) const override;
};

} // namespace kon

#endif /* KON_CURVE_H */
