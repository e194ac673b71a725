/*
 * kon_polyline.h: ON_Polyline, a point array read as a chain of segments.
 *
 * Invariant: segment i runs from point i to point i + 1; the polyline's
 * parameter t in [i, i + 1] lies on segment i.
 */
#ifndef KON_POLYLINE_H
#define KON_POLYLINE_H

#include "nurbs/kon_array.h"

namespace kon {

class KON_EXPORT ON_Polyline : public ON_3dPointArray {
  public:
    ON_Polyline() = default;
    ON_Polyline(const ON_3dPointArray &points);
    /* Valid when at least two points, all valid, no two consecutive equal. */
    bool IsValid(double tolerance = 0.0) const;
    int PointCount() const
    {
        return m_count;
    }
    int SegmentCount() const
    {
        return m_count > 0 ? m_count - 1 : 0;
    }
    /* First point equals last with at least four points. */
    bool IsClosed(double tolerance = 0.0) const;
    /* Sum of the segment lengths. */
    double Length() const;
    /* The point at parameter t, clamped to [0, SegmentCount]; the unset
       point for an empty polyline. */
    ON_3dPoint PointAt(double t) const;
};

} // namespace kon

#endif /* KON_POLYLINE_H */
