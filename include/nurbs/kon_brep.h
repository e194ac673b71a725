/*
 * kon_brep.h: ON_Brep, a boundary representation: tables of vertices,
 * edges (3-D curve proxies), trims (2-D curve proxies in a face's
 * parameters), loops and faces (surface proxies), with the 2-D curves,
 * 3-D curves and surfaces they view; building, validity, manifold and
 * solid tests, copying, transformation and the edits the converters and
 * the mesher rely on.
 *
 * Invariant: the B-rep owns every curve and surface in m_C2, m_C3 and m_S
 * (null entries allowed); elements refer to each other only by index, and
 * each element's m_*_index is its own position.  Every proxy views the
 * table entry its index names (m_c3i, m_c2i, m_si), re-linked whenever
 * those tables change (copy, Compact, Append, Transform); an index out of
 * range makes the proxy view nothing.  Members that follow an index answer
 * null or false for one out of range, and no walk goes beyond the tables'
 * counts, whatever a file put in them.
 */
#ifndef KON_BREP_H
#define KON_BREP_H

#include <cstdint>

#include "nurbs/kon_array.h"
#include "nurbs/kon_class_array.h"
#include "nurbs/kon_curve_proxy.h"
#include "nurbs/kon_surface_proxy.h"

namespace kon {

class ON_Brep;
class ON_BrepEdge;
class ON_BrepTrim;
class ON_BrepLoop;
class ON_BrepFace;
class ON_RevSurface;

typedef std::uintptr_t ON__UINT_PTR;

/* Owning arrays of curves and surfaces: deleting or copying the array
   deletes or duplicates what it holds. */
class KON_EXPORT ON_CurveArray : public ON_SimpleArray<ON_Curve *> {
  public:
    ON_CurveArray() = default;
    ON_CurveArray(const ON_CurveArray &o);
    ON_CurveArray &operator=(const ON_CurveArray &o);
    ~ON_CurveArray();
    /* Deletes every curve; count 0. */
    void Destroy();
};

class KON_EXPORT ON_SurfaceArray : public ON_SimpleArray<ON_Surface *> {
  public:
    ON_SurfaceArray() = default;
    ON_SurfaceArray(const ON_SurfaceArray &o);
    ON_SurfaceArray &operator=(const ON_SurfaceArray &o);
    ~ON_SurfaceArray();
    void Destroy();
};

class KON_EXPORT ON_BrepVertex : public ON_Geometry {
    KON_OBJECT_DECLARE(ON_BrepVertex)
  public:
    /* One line: the index, what the element names, its type, domain and
       points ("%g"). */
    void Dump(ON_TextLog &log) const override;
    ON_3dPoint point = ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
    int m_vertex_index = -1;
    /* The edges that start or end here (a closed edge is listed twice). */
    ON_SimpleArray<int> m_ei;
    double m_tolerance = ON_UNSET_VALUE;

    ON_BrepVertex() = default;
    explicit ON_BrepVertex(int vertex_index) : m_vertex_index(vertex_index)
    {}
    ON_3dPoint Point() const
    {
        return point;
    }
    void SetPoint(const ON_3dPoint &p)
    {
        point = p;
    }
    int EdgeCount() const
    {
        return m_ei.Count();
    }
    int Dimension() const override
    {
        return 3;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    bool Transform(const ON_Xform &xform) override;
};

class KON_EXPORT ON_BrepEdge : public ON_CurveProxy {
    KON_OBJECT_DECLARE(ON_BrepEdge)
  public:
    /* One line: the index, what the element names, its type, domain and
       points ("%g"). */
    void Dump(ON_TextLog &log) const override;
    int m_edge_index = -1;
    int m_c3i = -1;
    int m_vi[2] = { -1, -1 };
    /* The trims that use the edge. */
    ON_SimpleArray<int> m_ti;
    double m_tolerance = ON_UNSET_VALUE;
    ON_Brep *m_brep = nullptr;

    ON_BrepEdge() = default;
    explicit ON_BrepEdge(int edge_index) : m_edge_index(edge_index)
    {}
    ON_Brep *Brep() const
    {
        return m_brep;
    }
    /* The 3-D curve the edge views (m_C3[m_c3i]); null when there is none. */
    const ON_Curve *EdgeCurveOf() const;
    int EdgeCurveIndexOf() const
    {
        return m_c3i;
    }
    /* Vertex 0 (start) or 1 (end); null when out of range. */
    ON_BrepVertex *Vertex(int evi) const;
    int TrimCount() const
    {
        return m_ti.Count();
    }
    /* The edge's trim i (0 <= i < TrimCount()); null when out of range. */
    ON_BrepTrim *Trim(int eti) const;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* An edge's curve belongs to its B-rep: ON_Brep::Transform moves it. */
    bool Transform(const ON_Xform &xform) override;

  private:
    friend class ON_Brep;
};

class KON_EXPORT ON_BrepTrim : public ON_CurveProxy {
    KON_OBJECT_DECLARE(ON_BrepTrim)
  public:
    /* One line: the index, what the element names, its type, domain and
       points ("%g"). */
    void Dump(ON_TextLog &log) const override;
    enum TYPE {
        unknown = 0,
        boundary = 1, /* the edge's only trim */
        mated = 2,    /* one of an edge's two trims on different faces or loops */
        seam = 3,     /* one of an edge's two trims in one loop (a closed direction) */
        singular = 4, /* a side collapsed to its vertex; no edge */
        crvonsrf = 5,
        ptonsrf = 6,
        slit = 7,
        trim_type_count = 8
    };
    enum ISO {
        not_iso = 0,
        x_iso = 1, /* constant first parameter inside the domain */
        y_iso = 2, /* constant second parameter inside the domain */
        W_iso = 3, /* on the side u = u0 */
        S_iso = 4, /* on the side v = v0 */
        E_iso = 5, /* on the side u = u1 */
        N_iso = 6, /* on the side v = v1 */
        iso_count = 7
    };

    int m_trim_index = -1;
    int m_c2i = -1;
    int m_ei = -1;
    int m_vi[2] = { -1, -1 };
    /* True when the trim runs against its edge's direction. */
    bool m_bRev3d = false;
    TYPE m_type = unknown;
    ISO m_iso = not_iso;
    int m_li = -1;
    double m_tolerance[2] = { ON_UNSET_VALUE, ON_UNSET_VALUE };
    /* The 2-D curve's box in the face's parameters (z 0). */
    ON_BoundingBox m_pbox;
    ON_Brep *m_brep = nullptr;

    ON_BrepTrim() = default;
    explicit ON_BrepTrim(int trim_index) : m_trim_index(trim_index)
    {}
    ON_Brep *Brep() const
    {
        return m_brep;
    }
    /* The 2-D curve the trim views (m_C2[m_c2i]); null when there is none. */
    const ON_Curve *TrimCurveOf() const;
    int TrimCurveIndexOf() const
    {
        return m_c2i;
    }
    /* The edge's 3-D curve; null for a trim without an edge. */
    const ON_Curve *EdgeCurveOf() const;
    /* The surface of the trim's face; null when any link is out of range. */
    const ON_Surface *SurfaceOf() const;
    ON_BrepEdge *Edge() const;
    ON_BrepLoop *Loop() const;
    ON_BrepFace *Face() const;
    int FaceIndexOf() const;
    ON_BrepVertex *Vertex(int tvi) const;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* A trim lives in parameter space: false. */
    bool Transform(const ON_Xform &xform) override;

  private:
    friend class ON_Brep;
};

class KON_EXPORT ON_BrepLoop : public ON_Geometry {
    KON_OBJECT_DECLARE(ON_BrepLoop)
  public:
    /* One line: the index, what the element names, its type, domain and
       points ("%g"). */
    void Dump(ON_TextLog &log) const override;
    enum TYPE {
        unknown = 0,
        outer = 1,
        inner = 2,
        slit = 3,
        crvonsrf = 4,
        ptonsrf = 5,
        type_count = 6
    };

    int m_loop_index = -1;
    /* The trims in loop order. */
    ON_SimpleArray<int> m_ti;
    TYPE m_type = unknown;
    int m_fi = -1;
    /* The box of the trims' 2-D curves (z 0). */
    ON_BoundingBox m_pbox;
    ON_Brep *m_brep = nullptr;

    ON_BrepLoop() = default;
    explicit ON_BrepLoop(int loop_index) : m_loop_index(loop_index)
    {}
    ON_Brep *Brep() const
    {
        return m_brep;
    }
    ON_BrepFace *Face() const;
    int TrimCount() const
    {
        return m_ti.Count();
    }
    /* The loop's trim i in loop order; null when out of range. */
    ON_BrepTrim *Trim(int lti) const;
    int Dimension() const override
    {
        return 2;
    }
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* The parameter box m_pbox (z 0). */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* Loops live in parameter space: false. */
    bool Transform(const ON_Xform &xform) override;
};

class KON_EXPORT ON_BrepFace : public ON_SurfaceProxy {
    KON_OBJECT_DECLARE(ON_BrepFace)
  public:
    /* One line: the index, what the element names, its type, domain and
       points ("%g"). */
    void Dump(ON_TextLog &log) const override;
    int m_face_index = -1;
    /* The loops, the outer one first. */
    ON_SimpleArray<int> m_li;
    int m_si = -1;
    /* True when the face's outward normal is against its surface's. */
    bool m_bRev = false;
    /* A pointer-sized value the application keeps with the face; a copy
       of the B-rep starts with 0. */
    ON__UINT_PTR m_face_user = 0;
    ON_Brep *m_brep = nullptr;

    ON_BrepFace() = default;
    explicit ON_BrepFace(int face_index) : m_face_index(face_index)
    {}
    ON_Brep *Brep() const
    {
        return m_brep;
    }
    /* The surface the face views (m_S[m_si]); null when there is none. */
    const ON_Surface *SurfaceOf() const;
    int SurfaceIndexOf() const
    {
        return m_si;
    }
    int LoopCount() const
    {
        return m_li.Count();
    }
    /* The face's loop i; null when out of range. */
    ON_BrepLoop *Loop(int fli) const;
    /* The first loop of type outer; null when there is none. */
    ON_BrepLoop *OuterLoop() const;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* Changes the face's parameters in direction dir to [t0, t1]: the
       surface takes the new domain (a surface other faces share is copied
       first) and every 2-D curve of the face's trims, with the trims' and
       loops' boxes, follows by the same change of parameters, so no trim
       point moves on the surface.  False, nothing changed, unless t0 < t1
       and the face is linked to its surface. */
    using ON_SurfaceProxy::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    /* A face's surface belongs to its B-rep: ON_Brep::Transform moves it. */
    bool Transform(const ON_Xform &xform) override;

    /* A face views the whole of its surface as it is now (converters
       change a surface's domain after making its face): these answer
       from SurfaceOf(), false or 0 without one. */
    int Dimension() const override;
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    ON_Interval Domain(int dir) const override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    bool IsClosed(int dir) const override;
    bool IsSingular(int side) const override;
    bool IsPlanar(ON_Plane *plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;
    /* A face is cut by its loops, not by trimming: false. */
    bool Trim(int dir, const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    ON_Surface *DuplicateSurface() const override;
};

class KON_EXPORT ON_BrepVertexArray : public ON_ObjectArray<ON_BrepVertex> {};
class KON_EXPORT ON_BrepEdgeArray : public ON_ObjectArray<ON_BrepEdge> {};
class KON_EXPORT ON_BrepTrimArray : public ON_ObjectArray<ON_BrepTrim> {};
class KON_EXPORT ON_BrepLoopArray : public ON_ObjectArray<ON_BrepLoop> {};
class KON_EXPORT ON_BrepFaceArray : public ON_ObjectArray<ON_BrepFace> {};

class KON_EXPORT ON_Brep : public ON_Geometry {
    KON_OBJECT_DECLARE(ON_Brep)
  public:
    ON_CurveArray m_C2;
    ON_CurveArray m_C3;
    ON_SurfaceArray m_S;
    ON_BrepVertexArray m_V;
    ON_BrepEdgeArray m_E;
    ON_BrepTrimArray m_T;
    ON_BrepLoopArray m_L;
    ON_BrepFaceArray m_F;

    ON_Brep() = default;
    /* A deep copy: curves, surfaces and every element duplicated; face
       user values are not copied. */
    ON_Brep(const ON_Brep &o);
    ON_Brep &operator=(const ON_Brep &o);
    ~ON_Brep() override;
    /* A new empty B-rep, or a new deep copy of o (null when memory is
       short); the caller deletes it. */
    static ON_Brep *New();
    static ON_Brep *New(const ON_Brep &o);
    /* Deletes everything; the B-rep is empty. */
    void Destroy();

    /* Element accessors; null when the index is out of range. */
    ON_BrepVertex *Vertex(int vi) const;
    ON_BrepEdge *Edge(int ei) const;
    ON_BrepTrim *Trim(int ti) const;
    ON_BrepLoop *Loop(int li) const;
    ON_BrepFace *Face(int fi) const;

    /* Adding geometry: the B-rep takes ownership; the new index, or -1 (the
       object not taken) for null or when memory is short. */
    int AddSurface(ON_Surface *s);
    int AddEdgeCurve(ON_Curve *c);
    int AddTrimCurve(ON_Curve *c);

    /* Adding elements.  The new element is appended and returned; it is
       linked to what its arguments name (an index out of range gives an
       element IsValid rejects).  References are stale once another
       element of the same table is added. */
    ON_BrepVertex &NewVertex();
    ON_BrepVertex &NewVertex(const ON_3dPoint &p, double vertex_tolerance = ON_UNSET_VALUE);
    /* An edge from v0 to v1 on m_C3[c3i], over sub_domain of the curve when
       given (else its whole domain). */
    ON_BrepEdge &NewEdge(int c3i = -1);
    ON_BrepEdge &NewEdge(ON_BrepVertex &v0, ON_BrepVertex &v1, int c3i,
                         const ON_Interval *sub_domain = nullptr,
                         double edge_tolerance = ON_UNSET_VALUE);
    /* A loop of type on face (appended to the face's loops). */
    ON_BrepLoop &NewLoop(ON_BrepLoop::TYPE type);
    ON_BrepLoop &NewLoop(ON_BrepLoop::TYPE type, ON_BrepFace &face);
    /* A trim on m_C2[c2i] appended to loop, using edge (bRev3d: against
       it).  Its type is boundary for the edge's first trim; a second trim
       makes both seam (same loop) or mated. */
    ON_BrepTrim &NewTrim(ON_BrepEdge &edge, bool bRev3d, ON_BrepLoop &loop, int c2i = -1);
    ON_BrepTrim &NewTrim(ON_BrepEdge &edge, bool bRev3d, int c2i = -1);
    /* A trim without an edge (type unknown; set it, e.g. singular, and its
       vertices). */
    ON_BrepTrim &NewTrim(bool bRev3d, ON_BrepLoop &loop, int c2i = -1);
    ON_BrepTrim &NewTrim(int c2i = -1);
    /* A face on m_S[si] without loops. */
    ON_BrepFace &NewFace(int si = -1);
    /* A face on a copy of surface s with its outer loop (NewOuterLoop);
       null, nothing added, when either fails. */
    ON_BrepFace *NewFace(const ON_Surface &s);
    /* The outer loop of an untrimmed face along its surface's sides: trims
       south, east, north, west (counter-clockwise in parameters), edges on
       the sides' iso-curves, vertices at the corners; a side collapsed to a
       point gets a singular trim without an edge, a closed direction one
       seam edge for its two trims.  Null, nothing added, when the face has
       no surface or a side's curve cannot be made. */
    ON_BrepLoop *NewOuterLoop(int face_index);
    /* A loop of face_index, a face on an ON_PlaneSurface, bounded by the
       3-D curves of boundary, which must form one closed chain end to
       start in some order (they are taken in chain order).  Each curve
       becomes an edge (one vertex per joint; a single closed curve one edge
       on one vertex) and a trim whose 2-D curve is the curve in the
       surface's parameters; an outer loop runs counter-clockwise, an inner
       one clockwise (every trim reversed when the chain runs the other
       way).  The loop is appended last, m_pbox its trims' box.  With
       bDuplicateCurves the curves are copied, else the B-rep takes them on
       success.  False, nothing added, otherwise. */
    bool NewPlanarFaceLoop(int face_index, ON_BrepLoop::TYPE loop_type,
                           ON_SimpleArray<ON_Curve *> &boundary, bool bDuplicateCurves = true);
    /* A face on the ruled surface from edge0 (reversed when bRev0) to edge1
       (bRev1), sharing both edges and adding the side edges (one seam edge
       when both are closed; a side where the edges meet is singular).  Null,
       nothing added, when the edges have no curves. */
    ON_BrepFace *NewRuledFace(const ON_BrepEdge &edge0, bool bRev0, const ON_BrepEdge &edge1,
                              bool bRev1);
    /* Reverses the face's orientation (toggles m_bRev). */
    void FlipFace(ON_BrepFace &face);
    /* m_iso of every trim (of one face, loop or trim) from its 2-D curve:
       S, E, N, W on the domain's sides, x or y inside, else not_iso. */
    void SetTrimIsoFlags();
    void SetTrimIsoFlags(ON_BrepFace &face);
    void SetTrimIsoFlags(ON_BrepLoop &loop);
    void SetTrimIsoFlags(ON_BrepTrim &trim);

    /* Validity: topology (indexes, links, loop closure, trim types),
       geometry (curves, surfaces, vertices on their edges' ends, trims'
       ends on their vertices and meeting in parameters); the first
       fault is reported through log, naming the element. */
    bool IsValid(ON_TextLog *log = nullptr) const override;
    bool IsValidTopology(ON_TextLog *log = nullptr) const;
    bool IsValidGeometry(ON_TextLog *log = nullptr) const;
    /* Each edge has one or two trims.  is_oriented: every two-trim edge is
       used in opposite directions (m_bRev3d with the face's m_bRev);
       has_boundary: some edge has one trim. */
    bool IsManifold(bool *is_oriented = nullptr, bool *has_boundary = nullptr) const;
    /* Manifold, oriented and without boundary. */
    bool IsSolid() const;
    /* One face bounded by its surface's sides alone. */
    bool IsSurface() const;

    /* The class data of a 3dm archive of version 4 (3.2, faces 1.1, the
       true box, no meshes).  Read checks every count, knot and index and
       skips the stored meshes whole; the box is worked out again. */
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;

    /* A readable listing: a first line naming the class, the table sizes,
       then one line per vertex, edge, face, loop and trim. */
    void Dump(ON_TextLog &log) const override;

    int Dimension() const override
    {
        return 3;
    }
    /* The union of the faces' surfaces' boxes, or of the edges and
       vertices when there are no faces. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* Transforms vertices, 3-D curves and surfaces (a curve or surface that
       cannot follow is replaced by its NURBS form when that keeps its
       parameters); a map with negative determinant toggles every face's
       m_bRev so solids stay outward.  False, nothing changed, when some
       object cannot follow. */
    bool Transform(const ON_Xform &xform) override;
    /* Cuts each face's surface to its outer loop's box in parameters
       (a surface other faces share is copied first; closed directions
       stay whole); trims keep their points, their iso flags set anew. */
    bool ShrinkSurfaces();
    /* Cuts the face's surface to its outer loop's box in parameters
       (closed directions stay whole); trims keep their points, their iso
       flags set anew.  False,
       nothing changed, when other faces share the surface or the face has
       no outer loop. */
    bool ShrinkSurface(ON_BrepFace &face);
    /* Removes curves and surfaces nothing uses (and null entries) and
       renumbers the indexes that name them. */
    bool Compact();
    /* Appends a copy of b, its indexes moved past this B-rep's. */
    bool Append(const ON_Brep &b);

    /* Points every element at this B-rep and every proxy at its table
       entry (edges and trims keep their sub-domains where these still fit
       their curves); a reader calls it once the tables are filled. */
    void RelinkElements();

  private:
    bool brep_io_read_edges(ON_BinaryArchive &archive);
    bool brep_io_read_trims(ON_BinaryArchive &archive);
    void brep_relink()
    {
        RelinkElements();
    }
};

/* Sweeps face face_index along the straight path_curve into a closed
   solid: the face is the base, one side face per trim with an edge in loop
   order follows, then (with bCap) the base's translated copy.  Edges are
   shared, and the base is flipped when its normal points along the path,
   so the solid faces outward.  1, or 0 with nothing changed (no such face,
   path not straight or of no length, construction failed). */
KON_EXPORT int ON_BrepExtrudeFace(ON_Brep &brep, int face_index, const ON_Curve &path_curve,
                                  bool bCap = true);

/* A B-rep of one face on rev_surface with its outer loop, into brep when
   given (appended) or a new B-rep.  On success the B-rep owns the surface
   and rev_surface becomes null; on failure (or when a cap is asked for:
   caps are not built) the caller keeps it and null is returned. */
KON_EXPORT ON_Brep *ON_BrepRevSurface(ON_RevSurface *&rev_surface, bool bCapStart, bool bCapEnd,
                                      ON_Brep *brep = nullptr);

} // namespace kon

#endif /* KON_BREP_H */
