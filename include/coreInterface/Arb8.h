/*
 * coreInterface/Arb8.h: KORVID::Arb8, a convex polyhedron of 4 to 8
 * distinct vertices, always stored as eight raw points in which fewer
 * vertices repeat in fixed slot patterns.  Written by Database::Add as an
 * eight-vertex polyhedron.
 *
 *     KORVID::Arb8 box(KORVID::Vector3D(0, 0, 0), KORVID::Vector3D(1, 2, 3));
 *     box.SetName("box");
 *
 * Point/SetPoint address the logical vertices 1..NumberOfVertices();
 * RawPoint/SetRawPoint the slots 0..7.  SetPoint never moves a vertex onto
 * another one.  IsValid needs a name, a standard type (4 to 8 distinct
 * vertices) and planar, outward-wound faces.
 */
#ifndef COREINTERFACE_ARB8_H
#define COREINTERFACE_ARB8_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_arb_internal;

namespace KORVID {

class KORVID_EXPORT Arb8 : public Object {
  public:
    Arb8(); // the box from (0, 0, 0) to (1, 1, 1)
    Arb8(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
         const Vector3D &point4, const Vector3D &point5, const Vector3D &point6,
         const Vector3D &point7, const Vector3D &point8);
    Arb8(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
         const Vector3D &point4, const Vector3D &point5, const Vector3D &point6,
         const Vector3D &point7);
    Arb8(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
         const Vector3D &point4, const Vector3D &point5, const Vector3D &point6);
    Arb8(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
         const Vector3D &point4, const Vector3D &point5);
    Arb8(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
         const Vector3D &point4);
    Arb8(const Vector3D &corner1, const Vector3D &corner2); // axis-aligned box
    Arb8(const Arb8 &original);
    ~Arb8() override;

    const Arb8 &operator=(const Arb8 &original);
    const Object &operator=(const Object &original) override; // only from an Arb8
    Object *Clone() const override;
    static const char *ClassName(); // "Arb8"
    const char *Type() const override;
    bool IsValid() const override;

    size_t NumberOfVertices() const;    // 4 to 8, or 0 for no standard type
    Vector3D Point(size_t index) const; // 1..NumberOfVertices(); else zero
    void SetPoint(size_t index, const Vector3D &point);
    Vector3D RawPoint(size_t index) const; // 0..7; else zero
    void SetRawPoint(size_t index, const Vector3D &point);

    void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
                   const Vector3D &point4, const Vector3D &point5, const Vector3D &point6,
                   const Vector3D &point7, const Vector3D &point8);
    void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
                   const Vector3D &point4, const Vector3D &point5, const Vector3D &point6,
                   const Vector3D &point7);
    void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
                   const Vector3D &point4, const Vector3D &point5, const Vector3D &point6);
    void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
                   const Vector3D &point4, const Vector3D &point5);
    void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3,
                   const Vector3D &point4);
    void SetPoints(const Vector3D &corner1, const Vector3D &corner2);

  protected:
    Arb8(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_arb_internal *m_internalp; // own record; null when bound

    rt_arb_internal *Internal();
    const rt_arb_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_ARB8_H */
