/*
 * kon_polyline_curve.h: ON_PolylineCurve, a polyline as a curve.
 *
 * Invariant: m_t holds one increasing parameter per point of m_pline;
 * between two parameters the curve runs linearly between their points.
 */
#ifndef KON_POLYLINE_CURVE_H
#define KON_POLYLINE_CURVE_H

#include "nurbs/kon_curve.h"
#include "nurbs/kon_polyline.h"

namespace kon {

class KON_EXPORT ON_PolylineCurve : public ON_Curve {
    KON_OBJECT_DECLARE(ON_PolylineCurve)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Polyline m_pline;
    ON_SimpleArray<double> m_t;
    int m_dim = 3;
    ON_PolylineCurve() = default;
    /* The points with parameters 0, 1, 2, ... */
    explicit ON_PolylineCurve(const ON_3dPointArray &points);

    int PointCount() const
    {
        return m_pline.PointCount();
    }
    int Dimension() const override
    {
        return m_dim;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *s) const override;
    int Degree() const override
    {
        return 1;
    }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Trim(const ON_Interval &d) override;
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    ON_Curve *DuplicateCurve() const override;

  private:
    bool polyline_curve_form_ok() const;
};

} // namespace kon

#endif /* KON_POLYLINE_CURVE_H */
