/*
 * kon_line.h: ON_Line, the segment from `from` to `to`, and the closest
 * parameters of two lines.
 *
 * Invariant: the line's parameter t maps to (1 - t) from + t to; nothing is
 * clamped to [0, 1] unless a routine says so.
 */
#ifndef KON_LINE_H
#define KON_LINE_H

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_point.h"

namespace kon {

class ON_Xform;

class KON_EXPORT ON_Line {
  public:
    ON_3dPoint from;
    ON_3dPoint to;
    ON_Line() = default;
    ON_Line(const ON_3dPoint &a, const ON_3dPoint &b) : from(a), to(b)
    {}
    ON_3dPoint &operator[](int i)
    {
        return i ? to : from;
    }
    const ON_3dPoint &operator[](int i) const
    {
        return i ? to : from;
    }
    bool Create(const ON_3dPoint &a, const ON_3dPoint &b);
    /* Valid ends that differ. */
    bool IsValid() const;
    double Length() const;
    /* to - from. */
    ON_3dVector Direction() const;
    /* The unit direction; zero for a point. */
    ON_3dVector Tangent() const;
    ON_3dPoint PointAt(double t) const;
    /* The unclamped parameter of the foot of p; false (t untouched) when
       the line is a point. */
    bool ClosestPointTo(const ON_3dPoint &p, double *t) const;
    /* The foot of p on the infinite line (from when the line is a point). */
    ON_3dPoint ClosestPointTo(const ON_3dPoint &p) const;
    /* Distance from p to the infinite line. */
    double DistanceTo(const ON_3dPoint &p) const;
    ON_BoundingBox BoundingBox() const;
    bool Transform(const ON_Xform &xform);
    void Reverse();
};

/* The parameters a on line A and b on line B of the closest points of the
   two infinite lines; false when the lines are parallel or a line is a
   point.  tolerance and finite_segments are accepted for the call's usual
   form: neither clamps the answer (a and b may lie outside [0, 1]). */
KON_EXPORT bool ON_IntersectLineLine(const ON_Line &A, const ON_Line &B, double *a, double *b,
                                     double tolerance, bool finite_segments);

} // namespace kon

#endif /* KON_LINE_H */
