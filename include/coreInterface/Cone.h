/*
 * coreInterface/Cone.h: KORVID::Cone, the truncated general cone: the
 * solid between a base ellipse about V (semi-axes A, B) and a parallel top
 * ellipse about V + H (semi-axes C parallel to A, D parallel to B).
 * Written by Database::Add as a truncated general cone.
 *
 *     KORVID::Cone pipe(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(0, 0, 10), 2.0);
 *                                     // right circular cylinder of radius 2
 *
 * The default object is a cone of height 1 along +z from a base of radius
 * 1 to a point.  Setters store exactly what they are given and re-derive
 * nothing; IsValid tells whether the shape is consistent.
 */
#ifndef COREINTERFACE_CONE_H
#define COREINTERFACE_CONE_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_tgc_internal;

namespace KORVID {

class KORVID_EXPORT Cone : public Object {
  public:
    Cone();
    Cone(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
         const Vector3D &semiPrincipalAxisB); // C = A, D = B
    Cone(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
         const Vector3D &semiPrincipalAxisB, double ratio); // C, D = ratio A, B
    Cone(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
         const Vector3D &semiPrincipalAxisB, double ratioCofA, double ratioDofB);
    Cone(const Vector3D &basePoint, const Vector3D &height, double radius); // circular cylinder
    Cone(const Vector3D &basePoint, const Vector3D &height, double baseRadius, double topRadius);
    Cone(const Cone &original);
    ~Cone() override;

    const Cone &operator=(const Cone &original);
    const Object &operator=(const Object &original) override; // only from a Cone
    Object *Clone() const override;
    static const char *ClassName(); // "Cone"
    const char *Type() const override;
    bool IsValid() const override;

    Vector3D BasePoint() const;
    void SetBasePoint(const Vector3D &basePoint);
    Vector3D Height() const;
    void SetHeight(const Vector3D &height);
    Vector3D SemiPrincipalAxis(size_t index) const; // 0..3: A, B, C, D; else zero
    void SetSemiPrincipalAxis(size_t index, const Vector3D &semiPrincipalAxis);

    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
             const Vector3D &semiPrincipalAxisB);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
             const Vector3D &semiPrincipalAxisB, double ratio);
    void Set(const Vector3D &basePoint, const Vector3D &height, const Vector3D &semiPrincipalAxisA,
             const Vector3D &semiPrincipalAxisB, double ratioCofA, double ratioDofB);
    void Set(const Vector3D &basePoint, const Vector3D &height, double radius);
    void Set(const Vector3D &basePoint, const Vector3D &height, double baseRadius,
             double topRadius);

  protected:
    Cone(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_tgc_internal *m_internalp; // own record; null when bound

    rt_tgc_internal *Internal();
    const rt_tgc_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_CONE_H */
