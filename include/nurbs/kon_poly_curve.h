/*
 * kon_poly_curve.h: ON_PolyCurve, a chain of curves owned by it.
 *
 * Invariant: m_t holds SegmentCount() + 1 increasing parameters; segment i
 * covers [m_t[i], m_t[i + 1]], mapped linearly onto its own domain.  The
 * polycurve deletes its segments.
 */
#ifndef KON_POLY_CURVE_H
#define KON_POLY_CURVE_H

#include "nurbs/kon_array.h"
#include "nurbs/kon_curve.h"

namespace kon {

class KON_EXPORT ON_PolyCurve : public ON_Curve {
    KON_OBJECT_DECLARE(ON_PolyCurve)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_PolyCurve() = default;
    ON_PolyCurve(const ON_PolyCurve &o);
    ON_PolyCurve &operator=(const ON_PolyCurve &o);
    ~ON_PolyCurve() override;
    /* Appends c (taken over: the polycurve deletes it) after the last
       segment, its part of the domain as long as its own domain; false,
       c not taken, for a null curve or one without an increasing domain. */
    bool Append(ON_Curve *c);
    int Count() const
    {
        return m_segment.Count();
    }
    int SegmentCount() const
    {
        return m_segment.Count();
    }
    /* Segment i, or null out of range. */
    ON_Curve *SegmentCurve(int i) const;
    /* The polycurve's parameters of segment i; unset out of range. */
    ON_Interval SegmentDomain(int i) const;
    /* Deletes every segment. */
    void Destroy();

    int Dimension() const override;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    int SpanCount() const override;
    bool GetSpanVector(double *s) const override;
    int Degree() const override;
    bool Evaluate(double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Trim(const ON_Interval &d) override;
    /* The joined forms of the segments; 0 when two segments leave a gap
       (their ends more than 2^-32, relative to the point's size, apart). */
    int GetNurbForm(ON_NurbsCurve &nc, double tolerance = 0.0,
                    const ON_Interval *subdomain = nullptr) const override;
    ON_Curve *DuplicateCurve() const override;

  private:
    int poly_curve_segment_at(double t, int side) const;
    ON_SimpleArray<ON_Curve *> m_segment;
    ON_SimpleArray<double> m_t;
};

} // namespace kon

#endif /* KON_POLY_CURVE_H */
