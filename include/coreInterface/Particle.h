/*
 * coreInterface/Particle.h: KORVID::Particle, the hull of a sphere about
 * the base point V and a sphere about V + H, with their own radii.
 * Written by Database::Add as a particle.
 *
 *     KORVID::Particle pill(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 10), 1.0, 1.0);
 *
 * Every setter stores its value as given and then derives the particle's
 * kind: spherical when H is shorter than a thousandth of the larger
 * radius, cylindrical when the radii differ by less than a thousandth of
 * the larger, else conical.  H and the radii are kept as they are in every
 * kind.  The default object is the cylindrical one from (0, 0, 0) to
 * (0, 0, 1) of radius 1.  IsValid needs a positive larger radius, no
 * negative radius, and equal radii for a spherical particle.
 */
#ifndef COREINTERFACE_PARTICLE_H
#define COREINTERFACE_PARTICLE_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_part_internal;

namespace KORVID {

class KORVID_EXPORT Particle : public Object {
  public:
    Particle();
    Particle(const Vector3D &basePoint, const Vector3D &height, double baseRadius,
             double topRadius);
    Particle(const Particle &original);
    ~Particle() override;

    const Particle &operator=(const Particle &original);
    const Object &operator=(const Object &original) override; // only from a Particle
    Object *Clone() const override;
    static const char *ClassName(); // "Particle"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D BasePoint() const;
    void SetBasePoint(const Vector3D &basePoint);
    Vector3D Height() const;
    void SetHeight(const Vector3D &height);
    double BaseRadius() const; // at the base point
    void SetBaseRadius(double radius);
    double TopRadius() const; // at the base point plus the height
    void SetTopRadius(double radius);
    void Set(const Vector3D &basePoint, const Vector3D &height, double baseRadius,
             double topRadius);

  protected:
    Particle(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_part_internal *m_internalp; // own record; null when bound

    void SetType(); // derives the kind from H and the radii
    rt_part_internal *Internal();
    const rt_part_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_PARTICLE_H */
