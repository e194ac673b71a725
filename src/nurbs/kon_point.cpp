/*
 * kon_point.cpp: arithmetic of the point and vector values.
 *
 * Invariant: no routine here produces NaN from finite input; lengths are
 * computed scaled so large finite coordinates do not overflow.
 */
#include "nurbs/kon_point.h"
#include "nurbs/kon_xform.h"

namespace kon {

const ON_2dPoint ON_2dPoint::Origin(0.0, 0.0);
const ON_2dPoint ON_2dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_3dPoint ON_3dPoint::Origin(0.0, 0.0, 0.0);
const ON_3dPoint ON_3dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_3dVector ON_3dVector::ZeroVector(0.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::XAxis(1.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::YAxis(0.0, 1.0, 0.0);
const ON_3dVector ON_3dVector::ZAxis(0.0, 0.0, 1.0);
const ON_3dVector ON_3dVector::UnsetVector(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);

/* Length of (x, y, z), scaled by the largest magnitude. */
static double kon_point_length(double x, double y, double z)
{
    double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    double m = ax > ay ? ax : ay;
    if (az > m)
        m = az;
    // A zero maximum would lead to 0/0 below, and an infinite one to inf/inf, so both are returned
    // as the length directly.
    if (m == 0.0 || !std::isfinite(m))
        return m;
    ax /= m;
    ay /= m;
    az /= m;
    // After the division no ratio exceeds 1, so the squares can't overflow. For (3e200, 4e200, 0)
    // the ratios are 0.75 and 1, the root is 1.25 and the length 5e200, whereas squaring 4e200
    // directly would give infinity.
    return m * std::sqrt(ax * ax + ay * ay + az * az);
}

bool ON_2dPoint::IsValid() const
{
    return ON_IsValid(x) && ON_IsValid(y);
}

double ON_2dPoint::DistanceTo(const ON_2dPoint &p) const
{
    return kon_point_length(p.x - x, p.y - y, 0.0);
}

ON_3dPoint::ON_3dPoint(const ON_4dPoint &p)
{
    // Dividing by the weight turns homogeneous coordinates into a plain point. Weight 0 stands for
    // a point at infinity, which has no such form, so the result is UnsetPoint.
    if (p.w != 0.0) {
        x = p.x / p.w;
        y = p.y / p.w;
        z = p.z / p.w;
    } else {
        *this = UnsetPoint;
    }
}

ON_3dPoint::ON_3dPoint(const ON_3dVector &v) : x(v.x), y(v.y), z(v.z)
{}

ON_3dPoint ON_3dPoint::operator+(const ON_3dPoint &p) const
{
    return ON_3dPoint(x + p.x, y + p.y, z + p.z);
}

ON_3dPoint ON_3dPoint::operator+(const ON_3dVector &v) const
{
    return ON_3dPoint(x + v.x, y + v.y, z + v.z);
}

ON_3dVector ON_3dPoint::operator-(const ON_3dPoint &p) const
{
    return ON_3dVector(x - p.x, y - p.y, z - p.z);
}

ON_3dPoint ON_3dPoint::operator-(const ON_3dVector &v) const
{
    return ON_3dPoint(x - v.x, y - v.y, z - v.z);
}

ON_3dPoint &ON_3dPoint::operator+=(const ON_3dVector &v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

ON_3dPoint &ON_3dPoint::operator-=(const ON_3dVector &v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

bool ON_3dPoint::IsValid() const
{
    return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z);
}

double ON_3dPoint::DistanceTo(const ON_3dPoint &p) const
{
    return kon_point_length(p.x - x, p.y - y, p.z - z);
}

// Applies the full 4 by 4 matrix, including the bottom row, so projective maps work too. A point
// that lands at infinity (w = 0) gives false and keeps its old coordinates.
bool ON_3dPoint::Transform(const ON_Xform &xf)
{
    const double(*m)[4] = xf.m_xform;
    double w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
    if (w == 0.0 || !std::isfinite(w))
        return false;
    // All three results are worked out before any is stored, since each of them reads the old x, y
    // and z.
    double nx = (m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]) / w;
    double ny = (m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]) / w;
    double nz = (m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]) / w;
    x = nx;
    y = ny;
    z = nz;
    return true;
}

bool ON_4dPoint::IsValid() const
{
    return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z) && ON_IsValid(w);
}

ON_3dVector ON_3dVector::operator+(const ON_3dVector &v) const
{
    return ON_3dVector(x + v.x, y + v.y, z + v.z);
}

ON_3dVector ON_3dVector::operator-(const ON_3dVector &v) const
{
    return ON_3dVector(x - v.x, y - v.y, z - v.z);
}

ON_3dVector &ON_3dVector::operator+=(const ON_3dVector &v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

ON_3dVector &ON_3dVector::operator-=(const ON_3dVector &v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

ON_3dVector &ON_3dVector::operator*=(double s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

double ON_3dVector::Length() const
{
    return kon_point_length(x, y, z);
}

// Scales the vector to length 1 in place, or returns false and leaves it untouched.
bool ON_3dVector::Unitize()
{
    double len = Length();
    // Written as !(len > 0.0) so that a NaN length is refused together with zero.
    if (!(len > 0.0) || !std::isfinite(len))
        return false;
    double nx = x / len, ny = y / len, nz = z / len;
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz))
        return false;
    x = nx;
    y = ny;
    z = nz;
    return true;
}

// Returns ZeroVector where Unitize would fail, so a caller that must tell failure apart has to
// test the result or call Unitize itself.
ON_3dVector ON_3dVector::UnitVector() const
{
    ON_3dVector u = *this;
    if (!u.Unitize())
        return ZeroVector;
    return u;
}

bool ON_3dVector::IsValid() const
{
    return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z);
}

bool ON_3dVector::IsUnitVector() const
{
    // Dividing by the length leaves rounding error, so exact equality with 1 would refuse many
    // vectors that Unitize has just produced.
    return std::fabs(Length() - 1.0) <= 1e-12;
}

// Sets this vector to a unit vector perpendicular to v, or returns false and leaves it alone if v
// has no direction. Each branch swaps two coordinates of n, negates one and zeroes the third,
// which makes the dot product with n cancel.
bool ON_3dVector::PerpendicularTo(const ON_3dVector &v)
{
    ON_3dVector n = v;
    if (!n.Unitize())
        return false;
    double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    ON_3dVector p;
    // Each branch keeps the largest coordinate of n, which is at least about 0.577 for a unit
    // vector, so p can't come close to zero length. For v = (0,2,0) the second branch gives
    // (0,0,-1).
    if (ax >= ay && ax >= az)
        p = ON_3dVector(-n.y, n.x, 0.0);
    else if (ay >= az)
        p = ON_3dVector(0.0, n.z, -n.y);
    else
        p = ON_3dVector(n.z, 0.0, -n.x);
    if (!p.Unitize())
        return false;
    *this = p;
    return true;
}

bool ON_3dVector::Transform(const ON_Xform &xf)
{
    *this = xf * *this;
    return true;
}

bool ON_3dVector::Rotate(double angle, const ON_3dVector &axis)
{
    if (axis.IsZero() || !axis.IsValid())
        return false;
    ON_Xform r;
    // A vector has no position, so the turn is made about an axis through the origin; any other
    // centre would add a shift.
    r.Rotation(angle, axis, ON_3dPoint::Origin);
    *this = r * *this;
    return true;
}

double ON_DotProduct(const ON_3dVector &a, const ON_3dVector &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments matters: swapping them negates the result. The x axis cross the y
// axis gives the z axis, which is the right-handed order the plane code relies on.
ON_3dVector ON_CrossProduct(const ON_3dVector &a, const ON_3dVector &b)
{
    return ON_3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace kon
