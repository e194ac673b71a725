/*
 * shape_vector.h: vector rules shared by the shape wrappers: the unit
 * normalisation, the zero tests and copies between Vector3D and the
 * records' 3-double vectors.  Invariant: nothing here allocates or can
 * raise a fatal error.
 */
#ifndef COREINTERFACE_SHAPE_VECTOR_H
#define COREINTERFACE_SHAPE_VECTOR_H

#include "coreInterface/ValueTypes.h"

namespace KORVID {
namespace shape {

/* Leave v when |v|^2 is within 2^-23 of 1, zero it when |v| < 2^-52,
 * else divide it by its length. */
void Unitize(double v[3]);

/* Each component strictly within 1e-77 of zero. */
bool IsZero(const double v[3]);

inline void Store(double out[3], const Vector3D &v)
{
    out[0] = v.components[0];
    out[1] = v.components[1];
    out[2] = v.components[2];
}

inline Vector3D Load(const double v[3])
{
    return Vector3D(v[0], v[1], v[2]);
}

} // namespace shape
} // namespace KORVID

#endif /* COREINTERFACE_SHAPE_VECTOR_H */
