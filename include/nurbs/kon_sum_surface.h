/*
 * kon_sum_surface.h: ON_SumSurface, the translational surface
 * S(u, v) = m_curve[0](u) + m_curve[1](v) + m_basepoint.
 *
 * Invariant: the surface owns both curves (deleted with it, copied
 * deeply); the domains are the curves' own.
 */
#ifndef KON_SUM_SURFACE_H
#define KON_SUM_SURFACE_H

#include "nurbs/kon_surface.h"

namespace kon {

class KON_EXPORT ON_SumSurface : public ON_Surface {
    KON_OBJECT_DECLARE(ON_SumSurface)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Curve *m_curve[2] = { nullptr, nullptr };
    ON_3dVector m_basepoint;

    ON_SumSurface() = default;
    ON_SumSurface(const ON_SumSurface &o);
    ON_SumSurface &operator=(const ON_SumSurface &o);
    ~ON_SumSurface() override;
    /* Takes copies of the curves; the base point is minus curve1's start,
       so S(u, v0) is curve0 and S(u0, v) curve1 moved to curve0's start.
       False (unchanged) when a curve is invalid or not 3-D. */
    bool Create(const ON_Curve &curve0, const ON_Curve &curve1);

    int Dimension() const override
    {
        return 3;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* The box of the NURBS form's control points. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* Follows affine maps; false (unchanged) for projective ones. */
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain(int dir) const override;
    using ON_Surface::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    /* A translated copy of the curve of direction dir. */
    ON_Curve *IsoCurve(int dir, double c) const override;
    /* Point (i, j) is P_i + Q_j + base with weight w_i w_j: exact; 1 when
       both curves' forms are, 2 when either is 2, 0 without a form. */
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    ON_Surface *DuplicateSurface() const override;
};

} // namespace kon

#endif /* KON_SUM_SURFACE_H */
