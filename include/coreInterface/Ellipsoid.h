/*
 * coreInterface/Ellipsoid.h: KORVID::Ellipsoid, an ellipsoid given by its
 * centre and three mutually perpendicular semi-axis vectors.  Written by
 * Database::Add as an ellipsoid (not a sphere, whatever its axes).
 *
 *     KORVID::Ellipsoid e(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 2), 1.0);
 *     e.SetName("egg");
 *
 * The default object is the unit sphere about the origin.  Setters store
 * what they are given (see each for the exceptions); IsValid tells whether
 * the axes are non-zero and perpendicular (dot products within 0.001).
 */
#ifndef COREINTERFACE_ELLIPSOID_H
#define COREINTERFACE_ELLIPSOID_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_ell_internal;

namespace KORVID {

class KORVID_EXPORT Ellipsoid : public Object {
  public:
    Ellipsoid();
    Ellipsoid(const Vector3D &center, const Vector3D &semiPrincipalAxisA,
              const Vector3D &semiPrincipalAxisB, const Vector3D &semiPrincipalAxisC);
    // An ellipsoid of revolution about semiPrincipalAxis: the other two axes have length radius.
    Ellipsoid(const Vector3D &center, const Vector3D &semiPrincipalAxis, double radius);
    Ellipsoid(const Vector3D &center, double radius); // SetSphere
    Ellipsoid(const Ellipsoid &original);
    ~Ellipsoid() override;

    const Ellipsoid &operator=(const Ellipsoid &original);
    const Object &operator=(const Object &original) override; // only from an Ellipsoid
    Object *Clone() const override;
    static const char *ClassName(); // "Ellipsoid"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D Center() const;
    void SetCenter(const Vector3D &center);
    Vector3D SemiPrincipalAxis(size_t index) const; // 0..2: A, B, C; else zero
    void SetSemiPrincipalAxis(size_t index, const Vector3D &semiPrincipalAxis);
    void Set(const Vector3D &center, const Vector3D &semiPrincipalAxisA,
             const Vector3D &semiPrincipalAxisB, const Vector3D &semiPrincipalAxisC);
    // Nothing changes when the axis is (nearly) zero.
    void Set(const Vector3D &center, const Vector3D &semiPrincipalAxis, double radius);
    // Foci and semi-major length; nothing changes for a length not above 0.
    // A length below half the foci's distance gives an invalid object.
    void SetFocals(const Vector3D &focusA, const Vector3D &focusB, double majorAxisLength);
    // Axis-aligned sphere; nothing changes for a radius (nearly) 0.
    void SetSphere(const Vector3D &center, double radius);

  protected:
    Ellipsoid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_ell_internal *m_internalp; // own record; null when bound

    rt_ell_internal *Internal();
    const rt_ell_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_ELLIPSOID_H */
