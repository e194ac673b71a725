/*
 * coreInterface/BagOfTriangles.h: KORVID::BagOfTriangles, a triangle mesh:
 * faces of three corners over shared vertices, with optional corner
 * normals and (plate modes) a thickness and an append flag per face.
 * Written by Database::Add as a triangle mesh.
 *
 *     KORVID::BagOfTriangles mesh;
 *     mesh.SetMode(KORVID::BagOfTriangles::Solid);
 *     mesh.AddFace(a, b, c);
 *     mesh.SetName("mesh");
 *
 * Editing keeps the mesh compact: a corner placed within 2^-23 of an
 * existing vertex (in every coordinate) shares it, and a vertex no corner
 * uses any more is removed, the indices above it renumbered.  Normals
 * are shared alike; those a deleted face leaves unused go when the mesh
 * is stored.  A Face handle works on the mesh record itself and goes stale
 * when faces before it are deleted; a stale or empty handle reads zeros.
 * Copies (Clone, the copy constructor) own every table, texture tables
 * included, and carry no name.  IsValid is always true.
 */
#ifndef COREINTERFACE_BAGOFTRIANGLES_H
#define COREINTERFACE_BAGOFTRIANGLES_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_bot_internal;

namespace KORVID {
namespace bot_record {
struct VertexCache;
}
} // namespace KORVID

namespace KORVID {

class KORVID_EXPORT BagOfTriangles : public Object {
  public:
    enum BotMode { Surface, Solid, Plate, PlateNoCos };
    enum BotOrientation { Unoriented, ClockWise, CounterClockWise };

    class KORVID_EXPORT Face {
      public:
        Face(); // empty: tests false
        Face(const Face &original);
        const Face &operator=(const Face &original);

        operator void *() const; // the mesh record, null when empty

        Vector3D Point(size_t index) const; // corner 0..2
        void SetPoint(size_t index, const Vector3D &point);
        void SetPoints(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3);
        Vector3D Normal(size_t index) const; // zero when the corner has none
        void SetNormal(size_t index, const Vector3D &normal);
        void SetNormals(const Vector3D &normal1, const Vector3D &normal2, const Vector3D &normal3);
        double Thickness() const; // 0 without thickness data
        void SetThickness(double thickness);
        bool ApendThickness() const; // false without face-mode data
        void SetApendThickness(bool apendThickness);

      protected:
        Face(rt_bot_internal *bot, size_t index);

      private:
        rt_bot_internal *m_bot;
        size_t m_faceIndex;

        friend class BagOfTriangles;
    };

    BagOfTriangles(); // no faces; mode and orientation unset
    BagOfTriangles(const BagOfTriangles &original);
    ~BagOfTriangles() override;

    const BagOfTriangles &operator=(const BagOfTriangles &original);
    const Object &operator=(const Object &original) override; // only from a BagOfTriangles
    Object *Clone() const override;
    static const char *ClassName(); // "BagOfTriangles"
    const char *Type() const override;
    bool IsValid() const override; // always true

    BotMode Mode() const; // Surface for a mode not yet set
    void SetMode(BotMode mode);
    BotOrientation Orientation() const;
    void SetOrientation(BotOrientation orientation);
    bool FacesHaveNormals() const;
    void SetFacesHaveNormals(bool facesHaveNormals);
    bool UseFaceNormals() const;
    void SetUseFaceNormals(bool useFaceNormals);
    bool UseFloats() const;
    void SetUseFloats(bool useFloats);

    size_t NumberOfFaces() const;
    Face AddFace(const Vector3D &point1, const Vector3D &point2, const Vector3D &point3);
    Face GetFace(size_t index); // empty when index >= NumberOfFaces()
    void DeleteFace(size_t index);

  protected:
    BagOfTriangles(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_bot_internal *m_internalp; // own record; null when bound
    bot_record::VertexCache *m_vertexCache; // vertex sharing by grid cell; null: scan

    rt_bot_internal *Internal();
    const rt_bot_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_BAGOFTRIANGLES_H */
