/*
 * kon_xform.h: ON_Xform, a 4 x 4 projective transformation.
 *
 * Invariant: m_xform is row-major with the translation in the last column,
 * so a point p maps to (M p) with p = (x, y, z, 1) taken as a column.
 */
#ifndef KON_XFORM_H
#define KON_XFORM_H

#include "nurbs/kon_point.h"

namespace kon {

class KON_EXPORT ON_Xform {
  public:
    double m_xform[4][4];
    /* The identity. */
    ON_Xform();
    /* d on the first three diagonal entries, 1 in the corner, 0 elsewhere. */
    explicit ON_Xform(double d);
    explicit ON_Xform(const double m[4][4]);
    /* From 16 values in row order. */
    explicit ON_Xform(const double *m16);
    double *operator[](int i)
    {
        return m_xform[i];
    }
    const double *operator[](int i) const
    {
        return m_xform[i];
    }
    void Identity();
    void Zero();
    /* True when every entry is within tol of the identity's. */
    bool IsIdentity(double tol = 0.0) const;
    /* True when every entry is a finite number. */
    bool IsValid() const;
    /* The translation by v. */
    void Translation(const ON_3dVector &v);
    /* Scale by s about the point center. */
    void Scale(const ON_3dPoint &center, double s);
    /* Rotation by angle radians about the axis through center (right-
       handed); the identity when the axis is zero. */
    void Rotation(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    /* The same from the sine and cosine of the angle (normalised first). */
    void Rotation(double sin_angle, double cos_angle, const ON_3dVector &axis,
                  const ON_3dPoint &center);
    /* Product: (A * B) applies B first. */
    ON_Xform operator*(const ON_Xform &b) const;
    /* The projective image of a point; the unset point at infinity. */
    ON_3dPoint operator*(const ON_3dPoint &p) const;
    /* The linear part applied to a vector. */
    ON_3dVector operator*(const ON_3dVector &v) const;
    /* The determinant of the whole matrix. */
    double Determinant() const;
    /* Replaces the matrix by its inverse; false (unchanged) when singular. */
    bool Invert();
};

} // namespace kon

#endif /* KON_XFORM_H */
