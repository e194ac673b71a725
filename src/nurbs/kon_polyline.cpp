/*
 * kon_polyline.cpp: the point arrays' boxes and transformation, ON_Polyline
 * and the polygon length of rational or plain points.
 *
 * Invariant: nothing here reads a point past count × stride doubles.
 */
#include "nurbs/kon_polyline.h"
#include "nurbs/kon_xform.h"

namespace kon {

// An empty array gives the box as constructed. Otherwise the points are passed as one run of
// doubles, which needs ON_3dPoint to be x, y, z with no padding.
ON_BoundingBox ON_3dPointArray::BoundingBox() const
{
    ON_BoundingBox b;
    if (m_count > 0)
        b.Set(3, false, m_count, 3, &m_a[0].x, false);
    return b;
}

// Changes the points in place and stops at the first failure, with the points before it already
// moved; work on a copy where that matters, as ON_PolylineCurve::Transform does.
bool ON_3dPointArray::Transform(const ON_Xform &xf)
{
    for (int i = 0; i < m_count; i++)
        if (!m_a[i].Transform(xf))
            return false;
    return true;
}

bool ON_GetPolylineLength(int dim, bool is_rat, int count, int stride, const double *pts,
                          double *length)
{
    if (dim < 1 || count < 1 || !pts || stride < dim + (is_rat ? 1 : 0) || !length)
        return false;
    double sum = 0.0;
    const double *prev = nullptr;
    double wprev = 1.0;
    for (int i = 0; i < count; i++) {
        const double *p = pts + (size_t)i * (size_t)stride;
        double w = is_rat ? p[dim] : 1.0;
        if (w == 0.0)
            return false;
        if (prev) {
            // The segment so far has length scale * sqrt(acc), with scale the largest difference
            // met. Differences 3 then 4 give scale 3 and acc 1, then scale 4 and acc 1 * (3/4)^2 +
            // 1 = 1.5625, so 4 * 1.25 = 5.
            double scale = 0.0, acc = 0.0;
            /* Scaled sum of squares, so large coordinates do not overflow. */
            for (int k = 0; k < dim; k++) {
                double d = std::fabs(p[k] / w - prev[k] / wprev);
                if (d > scale) {
                    acc = (scale > 0.0) ? acc * (scale / d) * (scale / d) : acc;
                    scale = d;
                }
                if (scale > 0.0)
                    acc += (d / scale) * (d / scale);
            }
            sum += scale * std::sqrt(acc);
        }
        prev = p;
        wprev = w;
    }
    // *length is left alone on failure, so Length() then returns its initial 0.
    if (!std::isfinite(sum))
        return false;
    *length = sum;
    return true;
}

ON_Polyline::ON_Polyline(const ON_3dPointArray &pts) : ON_3dPointArray(pts)
{}

bool ON_Polyline::IsValid(double tolerance) const
{
    if (m_count < 2)
        return false;
    for (int i = 0; i < m_count; i++) {
        if (!m_a[i].IsValid())
            return false;
        if (i > 0 && m_a[i].DistanceTo(m_a[i - 1]) <= tolerance)
            return false;
    }
    return true;
}

// Four points is the least closed case: a triangle with its first point repeated.
bool ON_Polyline::IsClosed(double tolerance) const
{
    return m_count >= 4 && m_a[0].DistanceTo(m_a[m_count - 1]) <= tolerance;
}

double ON_Polyline::Length() const
{
    double len = 0.0;
    if (m_count > 1)
        ON_GetPolylineLength(3, false, m_count, 3, &m_a[0].x, &len);
    return len;
}

// t is a point index plus a fraction, clamped to the ends: 2.25 gives 0.75 of point 2 plus 0.25 of
// point 3.
ON_3dPoint ON_Polyline::PointAt(double t) const
{
    if (m_count < 1 || !ON_IsValid(t))
        return ON_3dPoint::UnsetPoint;
    if (m_count == 1 || t <= 0.0)
        return m_a[0];
    int n = m_count - 1;
    // Returning here keeps i + 1 within the array and the cast to int within range.
    if (t >= n)
        return m_a[n];
    int i = (int)std::floor(t);
    double s = t - i;
    const ON_3dPoint &a = m_a[i], &b = m_a[i + 1];
    return ON_3dPoint((1 - s) * a.x + s * b.x, (1 - s) * a.y + s * b.y, (1 - s) * a.z + s * b.z);
}

} // namespace kon
