/*
 * ValueTypes.cpp: constructors and assignments of the interface's value
 * types.  Invariant: each only stores or copies doubles.
 */
#include "coreInterface/ValueTypes.h"

namespace KORVID {

// The braces set both doubles, so a default vector is exactly (0, 0) and never holds indeterminate
// values.
Vector2D::Vector2D() : components{ 0.0, 0.0 }
{}
Vector2D::Vector2D(double c0, double c1) : components{ c0, c1 }
{}
// c must point at two or more readable doubles; it is neither checked for null nor kept, since the
// values are copied at once.
Vector2D::Vector2D(const double *c) : components{ c[0], c[1] }
{}
Vector2D &Vector2D::operator=(const Vector2D &original)
{
    components[0] = original.components[0];
    components[1] = original.components[1];
    return *this;
}
Vector2D &Vector2D::operator=(Vector2D &&original)
{
    // The cast makes the argument a const lvalue, which selects the copy assignment above; passing
    // an rvalue would select this operator again and recurse without end. The source keeps its
    // values.
    return *this = static_cast<const Vector2D &>(original);
}

Vector3D::Vector3D() : components{ 0.0, 0.0, 0.0 }
{}
Vector3D::Vector3D(double c0, double c1, double c2) : components{ c0, c1, c2 }
{}
// Reads c[0] to c[2], so c needs three doubles; VectorList passes a block's slot here to turn it
// into a value.
Vector3D::Vector3D(const double *c) : components{ c[0], c[1], c[2] }
{}
Vector3D &Vector3D::operator=(const Vector3D &original)
{
    components[0] = original.components[0];
    components[1] = original.components[1];
    components[2] = original.components[2];
    return *this;
}
Vector3D &Vector3D::operator=(Vector3D &&original)
{
    return *this = static_cast<const Vector3D &>(original);
}

Ray3D::Ray3D() : start(), direction()
{}
Ray3D &Ray3D::operator=(const Ray3D &original)
{
    // Assigning a ray to itself only rewrites the same values, so no identity test is needed.
    start = original.start;
    direction = original.direction;
    return *this;
}
Ray3D &Ray3D::operator=(Ray3D &&original)
{
    return *this = static_cast<const Ray3D &>(original);
}

Curvature3D::Curvature3D() : direction(), curvature1(0.0), curvature2(0.0)
{}
Curvature3D::Curvature3D(const Vector3D &dir, double c1, double c2)
    : direction(dir), curvature1(c1), curvature2(c2)
{}
Curvature3D &Curvature3D::operator=(const Curvature3D &original)
{
    direction = original.direction;
    curvature1 = original.curvature1;
    curvature2 = original.curvature2;
    return *this;
}
Curvature3D &Curvature3D::operator=(Curvature3D &&original)
{
    return *this = static_cast<const Curvature3D &>(original);
}

Mapping2D::Mapping2D(const Vector2D &surfaceCoordinate, const Vector2D &surfaceExtent)
    : uv(surfaceCoordinate), uvExtent(surfaceExtent)
{}
Mapping2D &Mapping2D::operator=(const Mapping2D &original)
{
    uv = original.uv;
    uvExtent = original.uvExtent;
    return *this;
}
Mapping2D &Mapping2D::operator=(Mapping2D &&original)
{
    return *this = static_cast<const Mapping2D &>(original);
}

} // namespace KORVID
