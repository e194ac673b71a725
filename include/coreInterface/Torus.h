/*
 * coreInterface/Torus.h: KORVID::Torus, a circular torus: centre V, unit
 * normal h of its plane, radius r_a from V to the tube's centre line and
 * tube radius r_h.  Written by Database::Add as a torus.
 *
 *     KORVID::Torus ring(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1), 2.0, 1.0);
 *
 * The default object is that ring.  Normals given to the setters are made
 * unit; IsValid needs non-zero radii, a unit normal and r_a >= r_h.
 */
#ifndef COREINTERFACE_TORUS_H
#define COREINTERFACE_TORUS_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_tor_internal;

namespace KORVID {

class KORVID_EXPORT Torus : public Object {
  public:
    Torus();
    Torus(const Vector3D &center, const Vector3D &normalToTubeCenterLinePlane,
          double tubeCenterLineRadius, double tubeRadius);
    Torus(const Torus &original);
    ~Torus() override;

    const Torus &operator=(const Torus &original);
    const Object &operator=(const Object &original) override; // only from a Torus
    Object *Clone() const override;
    static const char *ClassName(); // "Torus"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D Center() const;
    void SetCenter(const Vector3D &center);
    Vector3D Normal() const;
    void SetNormal(const Vector3D &normal); // made unit
    double TubeCenterLineRadius() const;
    void SetTubeCenterLineRadius(double radius);
    double TubeRadius() const;
    void SetTubeRadius(double radius);
    void Set(const Vector3D &center, const Vector3D &normalToTubeCenterLinePlane,
             double tubeCenterLineRadius, double tubeRadius);

  protected:
    Torus(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_tor_internal *m_internalp; // own record; null when bound

    rt_tor_internal *Internal();
    const rt_tor_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_TORUS_H */
