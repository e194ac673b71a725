/*
 * kon_point.h: the point and vector values of the NURBS layer: 2-D, 3-D and
 * homogeneous 4-D points and the 3-D vector, with their arithmetic.
 *
 * Invariant: plain values of doubles laid out x, y[, z[, w]] with nothing
 * else, so arrays of them are arrays of doubles; a default value is zero
 * (the homogeneous point (0, 0, 0, 1)).
 */
#ifndef KON_POINT_H
#define KON_POINT_H

#include "nurbs/kon_base.h"

namespace kon {

class ON_3dVector;
class ON_4dPoint;
class ON_Xform;

class KON_EXPORT ON_2dPoint {
  public:
    double x = 0.0, y = 0.0;
    ON_2dPoint() = default;
    ON_2dPoint(double x_, double y_) : x(x_), y(y_)
    {}
    explicit ON_2dPoint(const double *p) : x(p[0]), y(p[1])
    {}
    double &operator[](int i)
    {
        return i ? y : x;
    }
    double operator[](int i) const
    {
        return i ? y : x;
    }
    bool operator==(const ON_2dPoint &p) const
    {
        return x == p.x && y == p.y;
    }
    bool operator!=(const ON_2dPoint &p) const
    {
        return !(*this == p);
    }
    ON_2dPoint operator+(const ON_2dPoint &p) const
    {
        return ON_2dPoint(x + p.x, y + p.y);
    }
    ON_2dPoint operator-(const ON_2dPoint &p) const
    {
        return ON_2dPoint(x - p.x, y - p.y);
    }
    ON_2dPoint operator*(double s) const
    {
        return ON_2dPoint(x * s, y * s);
    }
    /* True when both coordinates are valid numbers. */
    bool IsValid() const;
    /* Euclidean distance to p. */
    double DistanceTo(const ON_2dPoint &p) const;
    static const ON_2dPoint Origin;
    static const ON_2dPoint UnsetPoint;
};

class KON_EXPORT ON_3dPoint {
  public:
    double x = 0.0, y = 0.0, z = 0.0;
    ON_3dPoint() = default;
    ON_3dPoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_)
    {}
    explicit ON_3dPoint(const double *p) : x(p[0]), y(p[1]), z(p[2])
    {}
    ON_3dPoint(const ON_2dPoint &p) : x(p.x), y(p.y), z(0.0)
    {}
    /* The Euclidean point of a homogeneous one (coordinates / w); the unset
       point when w is zero. */
    explicit ON_3dPoint(const ON_4dPoint &p);
    explicit ON_3dPoint(const ON_3dVector &v);
    double &operator[](int i)
    {
        return i == 0 ? x : (i == 1 ? y : z);
    }
    double operator[](int i) const
    {
        return i == 0 ? x : (i == 1 ? y : z);
    }
    bool operator==(const ON_3dPoint &p) const
    {
        return x == p.x && y == p.y && z == p.z;
    }
    bool operator!=(const ON_3dPoint &p) const
    {
        return !(*this == p);
    }
    ON_3dPoint operator+(const ON_3dPoint &p) const;
    ON_3dPoint operator+(const ON_3dVector &v) const;
    ON_3dVector operator-(const ON_3dPoint &p) const;
    ON_3dPoint operator-(const ON_3dVector &v) const;
    ON_3dPoint operator*(double s) const
    {
        return ON_3dPoint(x * s, y * s, z * s);
    }
    ON_3dPoint operator/(double s) const
    {
        return ON_3dPoint(x / s, y / s, z / s);
    }
    ON_3dPoint &operator+=(const ON_3dVector &v);
    ON_3dPoint &operator-=(const ON_3dVector &v);
    /* True when all coordinates are valid numbers. */
    bool IsValid() const;
    /* Euclidean distance to p (overflow-safe). */
    double DistanceTo(const ON_3dPoint &p) const;
    /* Applies xform as a projective map; false (point unchanged) when the
       image is at infinity. */
    bool Transform(const ON_Xform &xform);
    static const ON_3dPoint Origin;
    static const ON_3dPoint UnsetPoint;
};

inline ON_3dPoint operator*(double s, const ON_3dPoint &p)
{
    return p * s;
}

class KON_EXPORT ON_4dPoint {
  public:
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
    ON_4dPoint() = default;
    ON_4dPoint(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_)
    {}
    /* The homogeneous point (x, y, z, 1). */
    ON_4dPoint(const ON_3dPoint &p) : x(p.x), y(p.y), z(p.z), w(1.0)
    {}
    double &operator[](int i)
    {
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }
    double operator[](int i) const
    {
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }
    bool operator==(const ON_4dPoint &p) const
    {
        return x == p.x && y == p.y && z == p.z && w == p.w;
    }
    bool operator!=(const ON_4dPoint &p) const
    {
        return !(*this == p);
    }
    bool IsValid() const;
};

class KON_EXPORT ON_3dVector {
  public:
    double x = 0.0, y = 0.0, z = 0.0;
    ON_3dVector() = default;
    ON_3dVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_)
    {}
    explicit ON_3dVector(const double *p) : x(p[0]), y(p[1]), z(p[2])
    {}
    explicit ON_3dVector(const ON_3dPoint &p) : x(p.x), y(p.y), z(p.z)
    {}
    double &operator[](int i)
    {
        return i == 0 ? x : (i == 1 ? y : z);
    }
    double operator[](int i) const
    {
        return i == 0 ? x : (i == 1 ? y : z);
    }
    bool operator==(const ON_3dVector &v) const
    {
        return x == v.x && y == v.y && z == v.z;
    }
    bool operator!=(const ON_3dVector &v) const
    {
        return !(*this == v);
    }
    ON_3dVector operator+(const ON_3dVector &v) const;
    ON_3dVector operator-(const ON_3dVector &v) const;
    ON_3dVector operator-() const
    {
        return ON_3dVector(-x, -y, -z);
    }
    ON_3dVector operator*(double s) const
    {
        return ON_3dVector(x * s, y * s, z * s);
    }
    ON_3dVector operator/(double s) const
    {
        return ON_3dVector(x / s, y / s, z / s);
    }
    /* The dot product. */
    double operator*(const ON_3dVector &v) const
    {
        return x * v.x + y * v.y + z * v.z;
    }
    ON_3dVector &operator+=(const ON_3dVector &v);
    ON_3dVector &operator-=(const ON_3dVector &v);
    ON_3dVector &operator*=(double s);
    /* Euclidean length (overflow-safe). */
    double Length() const;
    double LengthSquared() const
    {
        return x * x + y * y + z * z;
    }
    /* Scales to length 1; false, the vector unchanged, when it is zero or
       not finite (so a zero vector stays zero, never NaN). */
    bool Unitize();
    /* A unit copy, or the zero vector when Unitize fails. */
    ON_3dVector UnitVector() const;
    bool IsValid() const;
    /* True when every component is exactly zero. */
    bool IsZero() const
    {
        return x == 0.0 && y == 0.0 && z == 0.0;
    }
    /* True when the length is within 1e-12 of 1. */
    bool IsUnitVector() const;
    /* Makes this a unit vector perpendicular to v by the layer's fixed rule
       (see kon_plane.h); false, unchanged, when v is zero or not finite. */
    bool PerpendicularTo(const ON_3dVector &v);
    /* The linear part of xform applied to the vector. */
    bool Transform(const ON_Xform &xform);
    /* Rotates by angle radians about axis (right-handed); false when the
       axis is zero. */
    bool Rotate(double angle, const ON_3dVector &axis);
    static const ON_3dVector ZeroVector;
    static const ON_3dVector XAxis;
    static const ON_3dVector YAxis;
    static const ON_3dVector ZAxis;
    static const ON_3dVector UnsetVector;
};

inline ON_3dVector operator*(double s, const ON_3dVector &v)
{
    return v * s;
}

KON_EXPORT double ON_DotProduct(const ON_3dVector &a, const ON_3dVector &b);
KON_EXPORT ON_3dVector ON_CrossProduct(const ON_3dVector &a, const ON_3dVector &b);

} // namespace kon

#endif /* KON_POINT_H */
