/*
 * coreInterface/NonManifoldGeometry.h: KORVID::NonManifoldGeometry, a
 * non-manifold polygon model (a stored model, or a facetized tree): its
 * regions, shells, faces, loops, edges and vertices walked through small
 * handles, faces triangulated, the whole model copied.  Written by
 * Database::Add as a non-manifold model.
 *
 *     KORVID::NonManifoldGeometry::RegionIterator r = model.Regions();
 *     for (r.GotoFirstRegion(); r.CurrentRegion(); ++r) {
 *         KORVID::NonManifoldGeometry::Region region = r.CurrentRegion();
 *         ...
 *     }
 *
 * Handles hold raw pointers into the model: they die when the model is
 * killed, replaced (assignment) or triangulated.  A face is visited once,
 * from its same-side use; a shell's loops and edges are its wire ones.
 * Positioning an empty handle does nothing; an empty handle tests false
 * and reads zeros.  Copies are independent models.  IsValid needs a name
 * and a model record; the topology is not checked.
 */
#ifndef COREINTERFACE_NONMANIFOLDGEOMETRY_H
#define COREINTERFACE_NONMANIFOLDGEOMETRY_H

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct model;
struct nmgregion;
struct shell;
struct faceuse;
struct loopuse;
struct edgeuse;
struct vertexuse;

namespace KORVID {

class KORVID_EXPORT NonManifoldGeometry : public Object {
  public:
    class KORVID_EXPORT Vertex {
      public:
        Vertex(const Vertex &original);
        const Vertex &operator=(const Vertex &original);
        operator const void *() const;
        Vector3D Point() const; // zero for an empty handle

      private:
        vertexuse *m_vertexUse;
        Vertex();
        explicit Vertex(vertexuse *vu);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT Edge {
      public:
        Edge(const Edge &original);
        const Edge &operator=(const Edge &original);
        operator const void *() const;
        Vertex ForwardVertex() const;  // where the edge use starts
        Vertex BackwardVertex() const; // where its mate starts: the other end

      private:
        edgeuse *m_edgeUse;
        Edge();
        explicit Edge(edgeuse *eu);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT Loop {
      public:
        Loop(const Loop &original);
        const Loop &operator=(const Loop &original);
        operator const void *() const;
        void GotoFirstEdge(); // none for a loop of one vertex
        Loop &operator++();
        Edge CurrentEdge() const;
        bool IsHole() const;

      private:
        loopuse *m_loopUse;
        edgeuse *m_currentEdgeUse;
        Loop();
        explicit Loop(loopuse *lu);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT Face {
      public:
        Face(const Face &original);
        const Face &operator=(const Face &original);
        operator const void *() const;
        void GotoFirstLoop(); // outer boundaries and holes alike
        Face &operator++();
        Loop CurrentLoop() const;

      private:
        faceuse *m_faceUse;
        loopuse *m_currentLoopUse;
        Face();
        explicit Face(faceuse *fu);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT Shell {
      public:
        Shell(const Shell &original);
        const Shell &operator=(const Shell &original);
        operator const void *() const;
        void GotoFirstFace();
        Shell &GotoNextFace();
        Face CurrentFace() const;
        void GotoFirstLoop(); // the shell's wire loops
        Shell &GotoNextLoop();
        Loop CurrentLoop() const;
        void GotoFirstEdge(); // the shell's wire edges
        Shell &GotoNextEdge();
        Edge CurrentEdge() const;
        void GotoFirstVertex(); // the shell's lone vertex, if any
        Shell &GotoNextVertex();
        Vertex CurrentVertex() const;

      private:
        shell *m_shell;
        faceuse *m_currentFaceUse;
        loopuse *m_currentLoopUse;
        edgeuse *m_currentEdgeUse;
        vertexuse *m_currentVertexUse;
        Shell();
        explicit Shell(shell *s);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT Region {
      public:
        Region(const Region &original);
        const Region &operator=(const Region &original);
        operator const void *() const;
        void GotoFirstShell();
        Region &operator++();
        Shell CurrentShell() const;

      private:
        nmgregion *m_region;
        shell *m_currentShell;
        Region();
        explicit Region(nmgregion *r);
        friend class NonManifoldGeometry;
    };

    class KORVID_EXPORT RegionIterator {
      public:
        RegionIterator(const RegionIterator &original);
        const RegionIterator &operator=(const RegionIterator &original);
        void GotoFirstRegion();
        RegionIterator &operator++();
        Region CurrentRegion() const;

      private:
        model *m_model;
        nmgregion *m_currentRegion;
        RegionIterator();
        explicit RegionIterator(model *m);
        friend class NonManifoldGeometry;
    };

    NonManifoldGeometry(); // an empty model
    NonManifoldGeometry(const NonManifoldGeometry &original);
    ~NonManifoldGeometry() override;

    const NonManifoldGeometry &operator=(const NonManifoldGeometry &original);
    const Object &operator=(const Object &original) override; // only from a NonManifoldGeometry
    Object *Clone() const override;
    static const char *ClassName(); // "NonManifoldGeometry"
    const char *Type() const override;
    bool IsValid() const override;

    RegionIterator Regions() const; // not positioned

    // Faces cut into triangles (the handles given need not be this
    // model's); a failure leaves what the triangulator made so far.
    void Triangulate();
    void Triangulate(Shell &shell);
    void Triangulate(Face &face);

  protected:
    NonManifoldGeometry(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    model *m_internalp; // own model; null when bound

    model *Internal() const;
    void Install(model *m); // the new model where the old one was

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_NONMANIFOLDGEOMETRY_H */
