/*
 * coreInterface/Hyperboloid.h: KORVID::Hyperboloid, an elliptical
 * hyperboloid: the paraboloid's frame (base point V, height vector H,
 * semi-axes r1 along the unit direction Au and r2 across) with a
 * hyperbolic profile whose asymptotes meet the distance c beyond the apex
 * V + H.  Written by Database::Add as such a hyperboloid.
 *
 *     KORVID::Hyperboloid h(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1),
 *                           KORVID::Vector3D(0, 1, 0), 1.0, 1.0);  // A = r1 Au, r2, c
 *
 * The default object is that one.  Values are stored as given, except that
 * the semi-major axis direction is normalised; IsValid needs what
 * Paraboloid::IsValid needs and c > 0.
 */
#ifndef COREINTERFACE_HYPERBOLOID_H
#define COREINTERFACE_HYPERBOLOID_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_ehy_internal;

namespace KORVID {

class KORVID_EXPORT Hyperboloid : public Object {
  public:
    Hyperboloid();
    Hyperboloid(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiMajorAxis,
                double semiMinorAxisLength, double apexAsymptoteDistance);
    Hyperboloid(const Vector3D &basePoint, const Vector3D &height,
                const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
                double semiMinorAxisLength, double apexAsymptoteDistance);
    Hyperboloid(const Hyperboloid &original);
    ~Hyperboloid() override;

    const Hyperboloid &operator=(const Hyperboloid &original);
    const Object &operator=(const Object &original) override; // only from a Hyperboloid
    Object *Clone() const override;
    static const char *ClassName(); // "Hyperboloid"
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
    double ApexAsymptoteDistance() const;
    void SetApexAsymptoteDistance(double distance);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiMajorAxis,
             double semiMinorAxisLength, double apexAsymptoteDistance);
    void Set(const Vector3D &basePoint, const Vector3D &height,
             const Vector3D &semiMajorAxisDirection, double semiMajorAxisLength,
             double semiMinorAxisLength, double apexAsymptoteDistance);

  protected:
    Hyperboloid(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_ehy_internal *m_internalp; // own record; null when bound

    rt_ehy_internal *Internal();
    const rt_ehy_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_HYPERBOLOID_H */
