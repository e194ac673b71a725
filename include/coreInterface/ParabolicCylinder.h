/*
 * coreInterface/ParabolicCylinder.h: KORVID::ParabolicCylinder, a right
 * parabolic cylinder: the parabolic segment of half-width r and depth
 * vector B (from the base point V to the parabola's vertex) swept along
 * the height vector H.  Written by Database::Add as such a cylinder.
 *
 *     KORVID::ParabolicCylinder p(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1),
 *                                 KORVID::Vector3D(1, 0, 0), 1.0);
 *
 * The default object is that one.  Values are stored as given; IsValid
 * needs non-zero H and B, r > 0 and |H . B| < 0.001.
 */
#ifndef COREINTERFACE_PARABOLICCYLINDER_H
#define COREINTERFACE_PARABOLICCYLINDER_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_rpc_internal;

namespace KORVID {

class KORVID_EXPORT ParabolicCylinder : public Object {
  public:
    ParabolicCylinder();
    ParabolicCylinder(const Vector3D &basePoint, const Vector3D &height, const Vector3D &depth,
                      double halfWidth);
    ParabolicCylinder(const ParabolicCylinder &original);
    ~ParabolicCylinder() override;

    const ParabolicCylinder &operator=(const ParabolicCylinder &original);
    const Object &operator=(const Object &original) override; // only from a ParabolicCylinder
    Object *Clone() const override;
    static const char *ClassName(); // "ParabolicCylinder"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D BasePoint() const;
    void SetBasePoint(const Vector3D &basePoint);
    Vector3D Height() const;
    void SetHeight(const Vector3D &height);
    Vector3D Depth() const;
    void SetDepth(const Vector3D &depth);
    double HalfWidth() const;
    void SetHalfWidth(double halfWidth);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &depth,
             double halfWidth);

  protected:
    ParabolicCylinder(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_rpc_internal *m_internalp; // own record; null when bound

    rt_rpc_internal *Internal();
    const rt_rpc_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_PARABOLICCYLINDER_H */
