/*
 * conic_ell_record.h: the rules the Paraboloid and Hyperboloid wrappers
 * share over their records, whose leading fields (V, H, Au, r_1, r_2)
 * agree: the validity test of the common part and the semi-major axis
 * setters.  Invariant: pure arithmetic on the record given; nothing here
 * allocates or can raise a fatal error.
 */
#ifndef COREINTERFACE_CONIC_ELL_RECORD_H
#define COREINTERFACE_CONIC_ELL_RECORD_H

#include <math.h>

#include "coreInterface/ValueTypes.h"
#include "coreInterface/shape_vector.h"

namespace KORVID {
namespace conic_ell {

/* H not zero, ||Au| - 1| < 1e-8, r1 > 1e-77, r1 >= r2 and |H . Au| <
 * 0.001 (an absolute bound on the stored vectors). */
template <class R> bool Valid(const R *p)
{
    if (shape::IsZero(p->H))
        return false;
    double au = sqrt(p->Au[0] * p->Au[0] + p->Au[1] * p->Au[1] + p->Au[2] * p->Au[2]);
    if (!(fabs(au - 1.0) < 1e-8))
        return false;
    if (!(p->r_1 > 1e-77) || !(p->r_1 >= p->r_2))
        return false;
    double dot = p->H[0] * p->Au[0] + p->H[1] * p->Au[1] + p->H[2] * p->Au[2];
    return dot > -0.001 && dot < 0.001;
}

/* r1 = |axis| (before normalising), Au = axis normalised. */
template <class R> void SetAxis(R *p, const Vector3D &axis)
{
    shape::Store(p->Au, axis);
    p->r_1 = sqrt(p->Au[0] * p->Au[0] + p->Au[1] * p->Au[1] + p->Au[2] * p->Au[2]);
    shape::Unitize(p->Au);
}

/* Au = direction normalised, r1 = length. */
template <class R> void SetAxis(R *p, const Vector3D &direction, double length)
{
    shape::Store(p->Au, direction);
    shape::Unitize(p->Au);
    p->r_1 = length;
}

template <class R> Vector3D Axis(const R *p)
{
    return Vector3D(p->r_1 * p->Au[0], p->r_1 * p->Au[1], p->r_1 * p->Au[2]);
}

} // namespace conic_ell
} // namespace KORVID

#endif /* COREINTERFACE_CONIC_ELL_RECORD_H */
