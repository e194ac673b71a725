/*
 * coreInterface/EllipticalTorus.h: KORVID::EllipticalTorus, an ellipse
 * revolved about an axis: centre V, normal N of the plane of the tube's
 * centre line, radius r from V to that centre line, the cross-section's
 * semi-major axis vector C and its semi-minor length rd.  Written by
 * Database::Add as an elliptical torus.
 *
 *     KORVID::EllipticalTorus ring(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1), 2.0,
 *                                  KORVID::Vector3D(1, 0, 0), 1.0);
 *
 * The default object is that ring.  Normals given to the setters are made
 * unit; the other values are stored as given.  IsValid needs a normal,
 * |C|, r and rd each at least 0.0001 away from zero, and the cross-section
 * within r of the axis.
 */
#ifndef COREINTERFACE_ELLIPTICALTORUS_H
#define COREINTERFACE_ELLIPTICALTORUS_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_eto_internal;

namespace KORVID {

class KORVID_EXPORT EllipticalTorus : public Object {
  public:
    EllipticalTorus();
    EllipticalTorus(const Vector3D &center, const Vector3D &normalToTubeCenterLinePlane,
                    double tubeCenterLineRadius, const Vector3D &tubeSemiMajorAxis,
                    double tubeSemiMinorAxis);
    EllipticalTorus(const EllipticalTorus &original);
    ~EllipticalTorus() override;

    const EllipticalTorus &operator=(const EllipticalTorus &original);
    const Object &operator=(const Object &original) override; // only from an EllipticalTorus
    Object *Clone() const override;
    static const char *ClassName(); // "EllipticalTorus"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D Center() const;
    void SetCenter(const Vector3D &center);
    Vector3D Normal() const;
    void SetNormal(const Vector3D &normal); // made unit
    double TubeCenterLineRadius() const;
    void SetTubeCenterLineRadius(double radius);
    Vector3D TubeSemiMajorAxis() const;
    void SetTubeSemiMajorAxis(const Vector3D &axis);
    double TubeSemiMinorAxis() const;
    void SetTubeSemiMinorAxis(double length);
    void Set(const Vector3D &center, const Vector3D &normalToTubeCenterLinePlane,
             double tubeCenterLineRadius, const Vector3D &tubeSemiMajorAxis,
             double tubeSemiMinorAxis);

  protected:
    EllipticalTorus(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_eto_internal *m_internalp; // own record; null when bound

    rt_eto_internal *Internal();
    const rt_eto_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_ELLIPTICALTORUS_H */
