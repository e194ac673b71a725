/*
 * kon_bbox.h: ON_BoundingBox, an axis-aligned box.
 *
 * Invariant: a box is valid when m_min <= m_max in every coordinate and all
 * are finite; the empty box has m_min (1, 0, 0) and m_max (-1, 0, 0), and
 * growing an invalid box by anything sets it instead.
 */
#ifndef KON_BBOX_H
#define KON_BBOX_H

#include "nurbs/kon_point.h"

namespace kon {

class ON_Xform;

class KON_EXPORT ON_BoundingBox {
  public:
    ON_3dPoint m_min = ON_3dPoint(1.0, 0.0, 0.0);
    ON_3dPoint m_max = ON_3dPoint(-1.0, 0.0, 0.0);
    ON_BoundingBox() = default;
    ON_BoundingBox(const ON_3dPoint &min_pt, const ON_3dPoint &max_pt)
        : m_min(min_pt), m_max(max_pt)
    {}
    /* Makes the box empty. */
    void Destroy();
    bool IsValid() const;
    bool IsEmpty() const
    {
        return !IsValid();
    }
    const ON_3dPoint &Min() const
    {
        return m_min;
    }
    const ON_3dPoint &Max() const
    {
        return m_max;
    }
    ON_3dPoint Center() const;
    /* m_max - m_min. */
    ON_3dVector Diagonal() const;
    /* Corner (i, j, k): each index 0 picks m_min's coordinate, 1 m_max's. */
    ON_3dPoint Corner(int i, int j, int k) const;
    /* Sets the box to the point, or grows it to hold the point when grow is
       set and the box is valid; false for an invalid point. */
    bool Set(const ON_3dPoint &p, bool grow);
    /* The same for count points of dim coordinates (plus a weight that
       divides them when rational) spaced stride doubles apart; false when a
       point is invalid or a weight zero. */
    bool Set(int dim, bool is_rat, int count, int stride, const double *points, bool grow);
    /* Grows this to hold other; an invalid other changes nothing. */
    bool Union(const ON_BoundingBox &other);
    /* True when p lies in the box (strictly inside when strict). */
    bool IsPointIn(const ON_3dPoint &p, bool strict = false) const;
    /* Replaces the box by the box of its eight transformed corners. */
    bool Transform(const ON_Xform &xform);
    /* Writes m_min and m_max into boxmin and boxmax (3 doubles each), grown
       by what those hold when grow is set and they form a valid box. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow) const;
    static const ON_BoundingBox EmptyBoundingBox;
};

} // namespace kon

#endif /* KON_BBOX_H */
