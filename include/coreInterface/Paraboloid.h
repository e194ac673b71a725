/*
 * coreInterface/Paraboloid.h: KORVID::Paraboloid, an elliptical
 * paraboloid: the solid between the elliptical base centred at the base
 * point V (semi-axes r1 along the unit direction Au and r2 across it and
 * the height vector H) and the apex V + H.  Written by Database::Add as
 * such a paraboloid.
 *
 *     KORVID::Paraboloid p(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1),
 *                          KORVID::Vector3D(0, 1, 0), 1.0);  // A = r1 Au, r2
 *
 * The default object is that one.  Values are stored as given, except that
 * the semi-major axis direction is normalised; IsValid needs a non-zero H,
 * ||Au| - 1| < 1e-8, r1 > 0, r1 >= r2 and |H . Au| < 0.001.
 */
#ifndef COREINTERFACE_PARABOLOID_H
#define COREINTERFACE_PARABOLOID_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_epa_internal;

namespace KORVID {

class KORVID_EXPORT Paraboloid : public Object {
  public:
    Paraboloid();
    Paraboloid(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiMajorAxis,
               double semiMinorAxisLength);
    Paraboloid(const Vector3D &basePoint, const Vector3D &height,
               const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
               double semiMinorAxisLength);
    Paraboloid(const Paraboloid &original);
    ~Paraboloid() override;

    const Paraboloid &operator=(const Paraboloid &original);
    const Object &operator=(const Object &original) override; // only from a Paraboloid
    Object *Clone() const override;
    static const char *ClassName(); // "Paraboloid"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D BasePoint() const;
    void SetBasePoint(const Vector3D &basePoint);
    Vector3D Height() const;
    void SetHeight(const Vector3D &height);
    Vector3D SemiMajorAxis() const; // r1 Au
    void SetSemiMajorAxis(const Vector3D &axis);
    void SetSemiMajorAxis(const Vector3D &direction, double length);
    Vector3D SemiMajorAxisDirection() const;
    void SetSemiMajorAxisDirection(const Vector3D &direction);
    double SemiMajorAxisLength() const;
    void SetSemiMajorAxisLength(double length);
    double SemiMinorAxisLength() const;
    void SetSemiMinorAxisLength(double length);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiMajorAxis,
             double semiMinorAxisLength);
    void Set(const Vector3D &basePoint, const Vector3D &height,
             const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
             double semiMinorAxisLength);

  protected:
    Paraboloid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_epa_internal *m_internalp; // own record; null when bound

    rt_epa_internal *Internal();
    const rt_epa_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_PARABOLOID_H */
