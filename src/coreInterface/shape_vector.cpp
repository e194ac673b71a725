/*
 * shape_vector.cpp: the unit normalisation and zero tests of the shape
 * wrappers.  Invariant: pure arithmetic.
 */
#include "coreInterface/shape_vector.h"

#include <math.h>


namespace KORVID {
namespace shape {

static const double shape_unit_tol = 1.1920928955078125e-7; /* 2^-23 */
static const double shape_tiny = 2.220446049250313e-16;     /* 2^-52 */
static const double shape_zero = 1e-77;

void Unitize(double v[3])
{
    double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (s - 1.0 > -shape_unit_tol && s - 1.0 < shape_unit_tol)
        return;
    double l = sqrt(s);
    if (l < shape_tiny) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    double inv = 1.0 / l;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

bool IsZero(const double v[3])
{
    for (int i = 0; i < 3; i++)
        if (!(v[i] > -shape_zero && v[i] < shape_zero))
            return false;
    return true;
}

} // namespace shape
} // namespace KORVID
