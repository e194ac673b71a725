/*
 * kon_line_curve.h: ON_LineCurve, a straight segment as a curve, in 3-D or
 * in 2-D (parameter-space trims).
 *
 * Invariant: m_t is the domain (by default [0, length]) and maps linearly
 * onto m_line; a 2-D curve reports and evaluates x and y only.
 */
#ifndef KON_LINE_CURVE_H
#define KON_LINE_CURVE_H

#include "nurbs/kon_curve.h"
#include "nurbs/kon_line.h"

namespace kon {

class KON_EXPORT ON_LineCurve : public ON_Curve {
    KON_OBJECT_DECLARE(ON_LineCurve)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Line m_line;
    ON_Interval m_t = ON_Interval(0.0, 1.0);
    int m_dim = 3;
    ON_LineCurve() = default;
    /* A 2-D segment; domain [0, length] ([0, 1] for a point). */
    ON_LineCurve(const ON_2dPoint &a, const ON_2dPoint &b);
    /* A 3-D segment; domain [0, length] ([0, 1] for a point). */
    ON_LineCurve(const ON_3dPoint &a, const ON_3dPoint &b);
    explicit ON_LineCurve(const ON_Line &l);
    ON_LineCurve(const ON_Line &l, double t0, double t1);

    int Dimension() const override
    {
        return m_dim;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override
    {
        return m_t;
    }
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override
    {
        return 1;
    }
    bool GetSpanVector(double *s) const override;
    int Degree() const override
    {
        return 1;
    }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool IsClosed() const override
    {
        return false;
    }
    bool Trim(const ON_Interval &d) override;
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    ON_Curve *DuplicateCurve() const override;
};

} // namespace kon

#endif /* KON_LINE_CURVE_H */
