/*
 * coreInterface/Sphere.h: KORVID::Sphere, a sphere kept as an ellipsoid
 * record with three equal axes along the coordinate axes.  Written by
 * Database::Add as a sphere.  Unrelated to Ellipsoid apart from Object:
 * assigning one to the other changes nothing.
 */
#ifndef COREINTERFACE_SPHERE_H
#define COREINTERFACE_SPHERE_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_ell_internal;

namespace KORVID {

class KORVID_EXPORT Sphere : public Object {
  public:
    Sphere(); // radius 1 about the origin
    Sphere(const Vector3D &center, double radius);
    Sphere(const Sphere &original);
    ~Sphere() override;

    const Sphere &operator=(const Sphere &original);
    const Object &operator=(const Object &original) override; // only from a Sphere
    Object *Clone() const override;
    static const char *ClassName(); // "Sphere"
    const char *Type() const override;
    bool IsValid() const override; // valid ellipsoid with axis lengths equal within 2.5e-7

    Vector3D Center() const;
    void SetCenter(const Vector3D &center);
    double Radius() const;         // length of the first axis
    void SetRadius(double radius); // nothing for a radius (nearly) 0
    void Set(const Vector3D &center, double radius);

  protected:
    Sphere(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_ell_internal *m_internalp;

    rt_ell_internal *Internal();
    const rt_ell_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_SPHERE_H */
