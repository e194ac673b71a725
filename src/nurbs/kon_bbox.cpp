/*
 * kon_bbox.cpp: ON_BoundingBox's setting, growing and transformation.
 *
 * Invariant: growing never shrinks a valid box and an invalid box is set,
 * never grown.
 */
#include "nurbs/kon_bbox.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox;

void ON_BoundingBox::Destroy()
{
    m_min = ON_3dPoint(1.0, 0.0, 0.0);
    m_max = ON_3dPoint(-1.0, 0.0, 0.0);
}

// The comparisons are inclusive, so a flat or single-point box is valid. Destroy makes a box
// invalid through x alone, where 1 > -1.
bool ON_BoundingBox::IsValid() const
{
    return m_min.IsValid() && m_max.IsValid() && m_min.x <= m_max.x && m_min.y <= m_max.y &&
           m_min.z <= m_max.z;
}

ON_3dPoint ON_BoundingBox::Center() const
{
    return ON_3dPoint(0.5 * (m_min.x + m_max.x), 0.5 * (m_min.y + m_max.y),
                      0.5 * (m_min.z + m_max.z));
}

ON_3dVector ON_BoundingBox::Diagonal() const
{
    return m_max - m_min;
}

ON_3dPoint ON_BoundingBox::Corner(int i, int j, int k) const
{
    return ON_3dPoint(i ? m_max.x : m_min.x, j ? m_max.y : m_min.y, k ? m_max.z : m_min.z);
}

bool ON_BoundingBox::Set(const ON_3dPoint &p, bool grow)
{
    // A rejected point leaves the box as it was.
    if (!p.IsValid())
        return false;
    if (!grow || !IsValid()) {
        m_min = m_max = p;
        return true;
    }
    for (int i = 0; i < 3; i++) {
        if (p[i] < m_min[i])
            m_min[i] = p[i];
        if (p[i] > m_max[i])
            m_max[i] = p[i];
    }
    return true;
}

bool ON_BoundingBox::Set(int dim, bool is_rat, int count, int stride, const double *pts, bool grow)
{
    if (dim < 1 || count < 1 || !pts || stride < dim + (is_rat ? 1 : 0))
        return false;
    // The work is done on a copy, so a bad point halfway through the list leaves this box
    // untouched.
    ON_BoundingBox b = grow ? *this : ON_BoundingBox();
    for (int i = 0; i < count; i++) {
        const double *q = pts + (size_t)i * (size_t)stride;
        double w = is_rat ? q[dim] : 1.0;
        if (w == 0.0)
            return false;
        ON_3dPoint p;
        // Rational points are stored multiplied by their weight: with dim 2, the values 4, 6, 2
        // give the point (2, 3). Coordinates past the third are ignored.
        for (int k = 0; k < dim && k < 3; k++)
            p[k] = q[k] / w;
        if (!b.Set(p, true))
            return false;
    }
    *this = b;
    return true;
}

bool ON_BoundingBox::Union(const ON_BoundingBox &o)
{
    // An invalid box adds nothing, and the result then only tells whether this box is valid.
    if (!o.IsValid())
        return IsValid();
    if (!IsValid()) {
        *this = o;
        return true;
    }
    Set(o.m_min, true);
    Set(o.m_max, true);
    return true;
}

bool ON_BoundingBox::IsPointIn(const ON_3dPoint &p, bool strict) const
{
    if (!IsValid() || !p.IsValid())
        return false;
    for (int i = 0; i < 3; i++) {
        // In strict mode a box that is flat along one axis contains no point.
        if (strict ? !(m_min[i] < p[i] && p[i] < m_max[i])
                   : !(m_min[i] <= p[i] && p[i] <= m_max[i]))
            return false;
    }
    return true;
}

bool ON_BoundingBox::Transform(const ON_Xform &xf)
{
    if (!IsValid())
        return false;
    ON_BoundingBox b;
    // The three low bits of c pick the corner: c = 5 gives max x, min y, max z. All eight are
    // needed because a rotation can make a different corner extreme. The result encloses the moved
    // box and can be larger than it: a square of half-side 1 turned by 45 degrees gets half-side
    // 1.414.
    for (int c = 0; c < 8; c++) {
        ON_3dPoint p = Corner(c & 1, (c >> 1) & 1, (c >> 2) & 1);
        if (!p.Transform(xf) || !b.Set(p, true))
            return false;
    }
    *this = b;
    return true;
}

bool ON_BoundingBox::GetBBox(double *boxmin, double *boxmax, bool grow) const
{
    if (!boxmin || !boxmax || !IsValid())
        return false;
    ON_BoundingBox b = *this;
    // When growing, boxmin and boxmax are input as well. If they do not form a valid box, Union
    // ignores them and they are simply overwritten.
    if (grow) {
        ON_BoundingBox o{ ON_3dPoint(boxmin), ON_3dPoint(boxmax) };
        b.Union(o);
    }
    for (int i = 0; i < 3; i++) {
        boxmin[i] = b.m_min[i];
        boxmax[i] = b.m_max[i];
    }
    return true;
}

} // namespace kon
