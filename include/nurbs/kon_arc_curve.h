/*
 * kon_arc_curve.h: ON_ArcCurve, a circular arc as a curve.
 *
 * Invariant: m_t is the domain (by default [0, radius × sweep]) and maps
 * linearly onto the arc's angle interval, so the curve runs at constant
 * speed from the arc's first angle to its second.
 */
#ifndef KON_ARC_CURVE_H
#define KON_ARC_CURVE_H

#include <atomic>

#include "nurbs/kon_arc.h"
#include "nurbs/kon_curve.h"

namespace kon {

class KON_EXPORT ON_ArcCurve : public ON_Curve {
    KON_OBJECT_DECLARE(ON_ArcCurve)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Arc m_arc;
    ON_Interval m_t = ON_Interval(0.0, 2.0 * ON_PI);
    int m_dim = 3;
    ON_ArcCurve() = default;
    explicit ON_ArcCurve(const ON_Arc &a);
    /* The whole circle as an arc from angle 0 to 2 pi. */
    explicit ON_ArcCurve(const ON_Circle &c);
    ON_ArcCurve(const ON_Arc &a, double t0, double t1);
    ON_ArcCurve(const ON_Circle &c, double t0, double t1);
    /* Copies the arc, domain and dimension (not the evaluation memo). */
    ON_ArcCurve(const ON_ArcCurve &o);
    ON_ArcCurve &operator=(const ON_ArcCurve &o);
    ~ON_ArcCurve() override;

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
    /* The spans of the arc's NURBS form: 1, 2 or 4. */
    int SpanCount() const override;
    bool GetSpanVector(double *s) const override;
    int Degree() const override
    {
        return 2;
    }
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override
    {
        return false;
    }
    bool IsClosed() const override
    {
        return m_arc.IsCircle();
    }
    bool Trim(const ON_Interval &d) override;
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    ON_Curve *DuplicateCurve() const override;
    double Radius() const
    {
        return m_arc.Radius();
    }
    double AngleRadians() const
    {
        return m_arc.AngleRadians();
    }

  private:
    /* The contents Evaluate last found valid, so it need not test the
       arc's plane again for the same bits (src/nurbs/kon_valid_memo.h). */
    mutable std::atomic<const void *> m_valid_memo{ nullptr };
};

} // namespace kon

#endif /* KON_ARC_CURVE_H */
