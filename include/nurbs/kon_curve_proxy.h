/*
 * kon_curve_proxy.h: ON_CurveProxy, a view of part of another curve,
 * possibly reversed, under a domain of its own (the base of B-rep edges and
 * trims).
 *
 * Invariant: the proxy does not own its curve, which must outlive it;
 * parameter t of m_this_domain maps linearly onto m_real_curve_domain,
 * backwards when m_bReversed.
 */
#ifndef KON_CURVE_PROXY_H
#define KON_CURVE_PROXY_H

#include "nurbs/kon_curve.h"

namespace kon {

class KON_EXPORT ON_CurveProxy : public ON_Curve {
    KON_OBJECT_DECLARE(ON_CurveProxy)
  public:
    ON_CurveProxy() = default;
    explicit ON_CurveProxy(const ON_Curve *c);
    ON_CurveProxy(const ON_Curve *c, const ON_Interval &domain);
    /* Views the whole of c (its domain becomes the proxy's too). */
    void SetProxyCurve(const ON_Curve *c);
    /* Views c over domain (part of c's domain), under the same domain. */
    void SetProxyCurve(const ON_Curve *c, const ON_Interval &domain);
    const ON_Curve *ProxyCurve() const
    {
        return m_real_curve;
    }
    const ON_Interval &ProxyCurveDomain() const
    {
        return m_real_curve_domain;
    }
    bool ProxyCurveIsReversed() const
    {
        return m_bReversed;
    }
    /* Changes the viewed part; false unless it is increasing and inside
       the curve's domain. */
    bool SetProxyCurveDomain(const ON_Interval &domain);
    /* Reverses the view; the domain becomes [-t1, -t0]. */
    bool Reverse();
    /* The curve's parameter at proxy parameter t. */
    double RealCurveParameter(double t) const;
    /* The proxy's parameter at curve parameter r. */
    double ThisCurveParameter(double r) const;

    int Dimension() const override;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* A proxy does not own its curve: false. */
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override
    {
        return m_this_domain;
    }
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *s) const override;
    int Degree() const override;
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Trim(const ON_Interval &d) override;
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    /* A curve of its own: a trimmed copy of the viewed curve, or its NURBS
       form when the view is reversed. */
    ON_Curve *DuplicateCurve() const override;

  protected:
    const ON_Curve *m_real_curve = nullptr;
    ON_Interval m_real_curve_domain;
    ON_Interval m_this_domain;
    bool m_bReversed = false;
};

} // namespace kon

#endif /* KON_CURVE_PROXY_H */
