/*
 * coreInterface/HyperbolicCylinder.h: KORVID::HyperbolicCylinder, a right
 * hyperbolic cylinder: the hyperbolic segment of half-width r and depth
 * vector B (from the base point V to the hyperbola's vertex), whose
 * asymptotes cross the distance c beyond the vertex, swept along the
 * height vector H.  Written by Database::Add as such a cylinder.
 *
 *     KORVID::HyperbolicCylinder h(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 1),
 *                                  KORVID::Vector3D(1, 0, 0), 1.0, 1.0);
 *
 * The default object is that one.  Values are stored as given; IsValid
 * needs non-zero H and B, r > 0, c > 0 and |H . B| < 0.001.
 */
#ifndef COREINTERFACE_HYPERBOLICCYLINDER_H
#define COREINTERFACE_HYPERBOLICCYLINDER_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_rhc_internal;

namespace KORVID {

class KORVID_EXPORT HyperbolicCylinder : public Object {
  public:
    HyperbolicCylinder();
    HyperbolicCylinder(const Vector3D &basePoint, const Vector3D &height, const Vector3D &depth,
                       double halfWidth, double apexAsymptoteDistance);
    HyperbolicCylinder(const HyperbolicCylinder &original);
    ~HyperbolicCylinder() override;

    const HyperbolicCylinder &operator=(const HyperbolicCylinder &original);
    const Object &operator=(const Object &original) override; // only from a HyperbolicCylinder
    Object *Clone() const override;
    static const char *ClassName(); // "HyperbolicCylinder"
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
    double ApexAsymptoteDistance() const;
    void SetApexAsymptoteDistance(double distance);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &depth,
             double halfWidth, double apexAsymptoteDistance);

  protected:
    HyperbolicCylinder(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_rhc_internal *m_internalp; // own record; null when bound

    rt_rhc_internal *Internal();
    const rt_rhc_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_HYPERBOLICCYLINDER_H */
