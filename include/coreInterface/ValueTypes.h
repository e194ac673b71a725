/*
 * coreInterface/ValueTypes.h: the small value types of the Korvid object
 * interface: 2-D and 3-D vectors, a ray, a surface curvature and a
 * surface-parameter mapping.
 *
 * They are plain records of doubles: copied by value, owning nothing, with
 * public fields.  An application includes this header (or any other of
 * coreInterface/) on its own; nothing of the procedural layers is needed.
 *
 *     KORVID::Ray3D ray;
 *     ray.start = KORVID::Vector3D(-10.0, 0.0, 0.0);
 *     ray.direction = KORVID::Vector3D(1.0, 0.0, 0.0);
 */
#ifndef COREINTERFACE_VALUETYPES_H
#define COREINTERFACE_VALUETYPES_H

#include "korvid_export.h"

namespace KORVID {

struct KORVID_EXPORT Vector2D {
    double components[2];

    Vector2D(); // (0, 0)
    Vector2D(double c0, double c1);
    explicit Vector2D(const double *c); // copies c[0], c[1]
    Vector2D &operator=(const Vector2D &original);
    Vector2D &operator=(Vector2D &&original); // copies as well
    Vector2D(const Vector2D &original) = default;
};

struct KORVID_EXPORT Vector3D {
    double components[3];

    Vector3D(); // (0, 0, 0)
    Vector3D(double c0, double c1, double c2);
    explicit Vector3D(const double *c); // copies c[0], c[1], c[2]
    Vector3D &operator=(const Vector3D &original);
    Vector3D &operator=(Vector3D &&original);
    Vector3D(const Vector3D &original) = default;
};

struct KORVID_EXPORT Ray3D {
    Vector3D start;
    Vector3D direction; // need not be unit: ShootRay normalises it

    Ray3D(); // all zero
    Ray3D &operator=(const Ray3D &original);
    Ray3D &operator=(Ray3D &&original);
    Ray3D(const Ray3D &original) = default;
};

struct KORVID_EXPORT Curvature3D {
    Vector3D direction; // principal direction of curvature1
    double curvature1;  // curvature along direction
    double curvature2;  // the other principal curvature

    Curvature3D(); // all zero
    Curvature3D(const Vector3D &dir, double c1, double c2);
    Curvature3D &operator=(const Curvature3D &original);
    Curvature3D &operator=(Curvature3D &&original);
    Curvature3D(const Curvature3D &original) = default;
};

struct KORVID_EXPORT Mapping2D {
    Vector2D uv;       // surface parameters at a hit
    Vector2D uvExtent; // extent of the ray's footprint in u and v

    Mapping2D(const Vector2D &surfaceCoordinate, const Vector2D &surfaceExtent);
    Mapping2D &operator=(const Mapping2D &original);
    Mapping2D &operator=(Mapping2D &&original);
    Mapping2D(const Mapping2D &original) = default;
};

} // namespace KORVID

#endif /* COREINTERFACE_VALUETYPES_H */
