/*
 * kon_xform.cpp: ON_Xform's constructors, tests, products and inverse.
 *
 * Invariant: m_xform is row-major with the translation in column 3; every
 * routine keeps that reading.
 */
#include "nurbs/kon_xform.h"

#include <cstring>

namespace kon {

// Builds and combines 4 by 4 transforms that act on column vectors, so in a product the right-hand
// factor is applied first. Translation, Scale and Rotation replace the whole matrix rather than
// add to it; they are chained with operator*. Determinant and Invert share one elimination routine
// that works on a copy of the matrix.
ON_Xform::ON_Xform()
{
    Identity();
}

ON_Xform::ON_Xform(double d)
{
    Zero();
    // The corner entry stays 1, so d scales x, y and z only. Even d = 0 does not give an all-zero
    // matrix.
    m_xform[0][0] = m_xform[1][1] = m_xform[2][2] = d;
    m_xform[3][3] = 1.0;
}

ON_Xform::ON_Xform(const double m[4][4])
{
    std::memcpy(m_xform, m, sizeof m_xform);
}

ON_Xform::ON_Xform(const double *m16)
{
    // The sixteen values are read row by row, which puts the translation at indices 3, 7 and 11.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m_xform[i][j] = m16[4 * i + j];
}

void ON_Xform::Identity()
{
    Zero();
    m_xform[0][0] = m_xform[1][1] = m_xform[2][2] = m_xform[3][3] = 1.0;
}

void ON_Xform::Zero()
{
    std::memset(m_xform, 0, sizeof m_xform);
}

bool ON_Xform::IsIdentity(double tol) const
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double d = m_xform[i][j] - (i == j ? 1.0 : 0.0);
            // Written as a negated <= so that a NaN entry counts as a difference.
            if (!(std::fabs(d) <= tol))
                return false;
        }
    return true;
}

bool ON_Xform::IsValid() const
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (!std::isfinite(m_xform[i][j]))
                return false;
    return true;
}

void ON_Xform::Translation(const ON_3dVector &v)
{
    Identity();
    m_xform[0][3] = v.x;
    m_xform[1][3] = v.y;
    m_xform[2][3] = v.z;
}

void ON_Xform::Scale(const ON_3dPoint &c, double s)
{
    Identity();
    for (int i = 0; i < 3; i++) {
        m_xform[i][i] = s;
        // This offset keeps c fixed, since s * c + (1 - s) * c = c. With s = 2 and c.x = 3 it is
        // -3, so x = 5 goes to 7 and x = 3 stays.
        m_xform[i][3] = (1.0 - s) * c[i];
    }
}

void ON_Xform::Rotation(double angle, const ON_3dVector &axis, const ON_3dPoint &center)
{
    Rotation(std::sin(angle), std::cos(angle), axis, center);
}

void ON_Xform::Rotation(double s, double c, const ON_3dVector &axis, const ON_3dPoint &center)
{
    // Set first so that a zero axis, or a sine and cosine that are both zero, returns with the
    // identity in place.
    Identity();
    ON_3dVector a = axis;
    double r = std::hypot(s, c);
    if (!a.Unitize() || !(r > 0.0) || !std::isfinite(r))
        return;
    // The pair need not have unit length, only the right ratio: 3 and 4 become 0.6 and 0.8.
    // Without this the matrix would scale as well as turn.
    s /= r;
    c /= r;
    double t = 1.0 - c;
    double x = a.x, y = a.y, z = a.z;
    double R[3][3] = { { t * x * x + c, t * x * y - s * z, t * x * z + s * y },
                       { t * x * y + s * z, t * y * y + c, t * y * z - s * x },
                       { t * x * z - s * y, t * y * z + s * x, t * z * z + c } };
    for (int i = 0; i < 3; i++) {
        // The offset is the centre minus its rotated image, which keeps the centre in place.
        double off = center[i];
        for (int j = 0; j < 3; j++) {
            m_xform[i][j] = R[i][j];
            off -= R[i][j] * center[j];
        }
        m_xform[i][3] = off;
    }
}

ON_Xform ON_Xform::operator*(const ON_Xform &b) const
{
    // The product is built in a separate matrix, so either operand may also receive the result.
    // Every entry is overwritten, including the 1 that the constructor sets.
    ON_Xform r(0.0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++)
                s += m_xform[i][k] * b.m_xform[k][j];
            r.m_xform[i][j] = s;
        }
    return r;
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint &p) const
{
    ON_3dPoint q = p;
    // A point that cannot be transformed comes back as UnsetPoint, so callers that may meet one
    // must test for it.
    if (!q.Transform(*this))
        return ON_3dPoint::UnsetPoint;
    return q;
}

ON_3dVector ON_Xform::operator*(const ON_3dVector &v) const
{
    const double(*m)[4] = m_xform;
    // Only the upper 3 by 3 block is used: a direction has no position, so the translation must
    // not move it.
    return ON_3dVector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                       m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                       m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

/* Gauss-Jordan elimination with partial pivoting on a copy; false when a
   pivot vanishes. */
static bool kon_xform_invert(const double in[4][4], double out[4][4], double *det)
{
    // The left half holds the input and the right half starts as the identity. Row steps that turn
    // the left into the identity turn the right into the inverse.
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = in[i][j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    double d = 1.0;
    for (int c = 0; c < 4; c++) {
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The largest entry left in the column is zero, so no row can serve as pivot. On this path
        // out is not written.
        if (a[p][c] == 0.0 || !std::isfinite(a[p][c])) {
            *det = 0.0;
            return false;
        }
        if (p != c) {
            for (int j = 0; j < 8; j++) {
                double t = a[c][j];
                a[c][j] = a[p][j];
                a[p][j] = t;
            }
            // Swapping two rows flips the determinant's sign. The identity with its first two rows
            // swapped has pivots of 1 and one swap, giving -1.
            d = -d;
        }
        // Saved before the division, which turns a[c][c] itself into 1 partway through the row; f
        // below is saved for the same reason.
        double piv = a[c][c];
        d *= piv;
        for (int j = 0; j < 8; j++)
            a[c][j] /= piv;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed.
        for (int r = 0; r < 4; r++)
            if (r != c && a[r][c] != 0.0) {
                double f = a[r][c];
                for (int j = 0; j < 8; j++)
                    a[r][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[i][j] = a[i][j + 4];
    *det = d;
    return true;
}

double ON_Xform::Determinant() const
{
    double out[4][4], det;
    // The return value can be ignored because a failed elimination sets det to 0.
    kon_xform_invert(m_xform, out, &det);
    return det;
}

bool ON_Xform::Invert()
{
    double out[4][4], det;
    if (!kon_xform_invert(m_xform, out, &det))
        return false;
    // The inverse is copied in only after success, so a singular matrix stays as it was.
    std::memcpy(m_xform, out, sizeof m_xform);
    return true;
}

} // namespace kon
