/*
 * kon_plane_surface.h: ON_PlaneSurface, a rectangle of a plane.
 *
 * Invariant: the domain of direction d maps linearly (ends onto ends) onto
 * the extents of d, which are coordinates along the plane's x axis (d 0)
 * and y axis (d 1): S(u, v) = plane.PointAt(x(u), y(v)).  Both default to
 * [0, 1].
 */
#ifndef KON_PLANE_SURFACE_H
#define KON_PLANE_SURFACE_H

#include "nurbs/kon_surface.h"

namespace kon {

class KON_EXPORT ON_PlaneSurface : public ON_Surface {
    KON_OBJECT_DECLARE(ON_PlaneSurface)
  public:
    /* The class data of a 3dm archive of version 4. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;
    ON_Plane m_plane;
    ON_PlaneSurface() = default;
    explicit ON_PlaneSurface(const ON_Plane &plane) : m_plane(plane)
    {}
    /* Sets the plane coordinates direction dir covers; false (unchanged)
       unless the interval is valid with distinct ends.  With
       sync_domain the domain becomes the extents too. */
    bool SetExtents(int dir, const ON_Interval &extents, bool sync_domain = false);
    /* The extents of direction dir; unset for another dir. */
    ON_Interval Extents(int dir) const;

    int Dimension() const override
    {
        return 3;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* The four corners' box. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* Follows maps that keep the plane's axes perpendicular (the extents
       scale with them); false (unchanged) for others. */
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain(int dir) const override;
    using ON_Surface::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsPlanar(ON_Plane *plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    /* Order 2 by 2 over the domain, the corners as points: 1. */
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    ON_Surface *DuplicateSurface() const override;

  private:
    ON_Interval m_domain[2] = { ON_Interval(0.0, 1.0), ON_Interval(0.0, 1.0) };
    ON_Interval m_extents[2] = { ON_Interval(0.0, 1.0), ON_Interval(0.0, 1.0) };
};

} // namespace kon

#endif /* KON_PLANE_SURFACE_H */
