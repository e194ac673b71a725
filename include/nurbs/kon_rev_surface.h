/*
 * kon_rev_surface.h: ON_RevSurface, a profile curve revolved about an axis.
 *
 * Invariant: the surface owns m_curve (deleted with it, copied deeply).
 * The angle parameter runs over m_t and maps linearly onto the angles
 * m_angle (radians, increasing, sweep in (0, 2 pi], right-handed about
 * m_axis from its from point towards its to point); the profile parameter
 * is the curve's own.  Not transposed, u is the angle and v the profile's
 * parameter; transposed, the other way round.  m_bbox is what a caller
 * recorded: the surface neither reads nor updates it except to copy and
 * transform it (GetBBox computes the box).
 */
#ifndef KON_REV_SURFACE_H
#define KON_REV_SURFACE_H

#include <atomic>

#include "nurbs/kon_line.h"
#include "nurbs/kon_surface.h"

namespace kon {

class KON_EXPORT ON_RevSurface : public ON_Surface {
    KON_OBJECT_DECLARE(ON_RevSurface)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Curve *m_curve = nullptr;
    ON_Line m_axis;
    ON_Interval m_angle = ON_Interval(0.0, 2.0 * ON_PI);
    ON_Interval m_t = ON_Interval(0.0, 2.0 * ON_PI);
    bool m_bTransposed = false;
    ON_BoundingBox m_bbox;

    ON_RevSurface() = default;
    ON_RevSurface(const ON_RevSurface &o);
    ON_RevSurface &operator=(const ON_RevSurface &o);
    ~ON_RevSurface() override;
    /* A new empty surface (the caller deletes it). */
    static ON_RevSurface *New();
    /* Sets the angles to [start, end] and the angle domain to the same;
       false (unchanged) unless 0 < end - start <= 2 pi. */
    bool SetAngleRadians(double start_angle, double end_angle);

    int Dimension() const override
    {
        return 3;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* The box of the NURBS form's control points. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* Follows similarities (a reflection reverses the axis so the surface
       keeps its parameters); false (unchanged) for other maps. */
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain(int dir) const override;
    using ON_Surface::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    /* In angle: the spans of the circle's NURBS form (1 up to a quarter
       turn, 2 up to a half, 4 beyond), equal in angle; in the profile's
       direction, the profile's. */
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    /* Along the angle an ON_ArcCurve over m_t (null where the profile
       point lies on the axis); along the profile a rotated copy of it. */
    ON_Curve *IsoCurve(int dir, double c) const override;
    /* The profile's form times the circle's, exact; 2 (the circle's form
       does not run with the angle), 0 when the profile has no form. */
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    ON_Surface *DuplicateSurface() const override;

  private:
    int rev_angle_dir() const
    {
        return m_bTransposed ? 1 : 0;
    }
    bool rev_axis(ON_3dPoint &c, ON_3dVector &a) const;
    /* Whether the axis, angles and angle domain evaluate, with the axis
       point and unit direction; kept for the bits last found valid
       (src/nurbs/kon_valid_memo.h), so Evaluate need not unitize the axis
       on every call. */
    bool rev_frame(ON_3dPoint &c, ON_3dVector &a) const;
    mutable std::atomic<const void *> m_valid_memo{ nullptr };
};

} // namespace kon

#endif /* KON_REV_SURFACE_H */
