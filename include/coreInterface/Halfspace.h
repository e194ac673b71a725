/*
 * coreInterface/Halfspace.h: KORVID::Halfspace, the half of space behind a
 * plane: the points P with N . P <= d, N the plane's outward unit normal.
 * Written by Database::Add as a half-space.
 *
 * The default object is the space below z = 0.  IsValid needs a name and
 * a normal; SetNormal ignores a (nearly) zero vector and stores any other
 * divided by its length.
 */
#ifndef COREINTERFACE_HALFSPACE_H
#define COREINTERFACE_HALFSPACE_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_half_internal;

namespace KORVID {

class KORVID_EXPORT Halfspace : public Object {
  public:
    Halfspace();
    Halfspace(const Vector3D &normal, double distanceFromOrigin);
    Halfspace(const Halfspace &original);
    ~Halfspace() override;

    const Halfspace &operator=(const Halfspace &original);
    const Object &operator=(const Object &original) override; // only from a Halfspace
    Object *Clone() const override;
    static const char *ClassName(); // "Halfspace"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D Normal() const;
    void SetNormal(const Vector3D &normal);
    double DistanceFromOrigin() const;
    void SetDistanceFromOrigin(double distance);
    void Set(const Vector3D &normal, double distanceFromOrigin);

  protected:
    Halfspace(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_half_internal *m_internalp; // own record; null when bound

    rt_half_internal *Internal();
    const rt_half_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_HALFSPACE_H */
