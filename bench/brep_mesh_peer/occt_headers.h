/*
 * occt_headers.h: the peer kernel's headers as the meshing comparison
 * includes them, with the one workaround the distribution's copy needs.
 *
 * Invariant: every translation unit of the comparison that names the
 * peer's topology includes this first, so all of them see the same
 * declarations of the node arrays.
 */
#ifndef BENCH_BREP_MESH_PEER_OCCT_HEADERS_H
#define BENCH_BREP_MESH_PEER_OCCT_HEADERS_H

/* The distribution's headers lack the base of the triangulation's node
 * arrays, which every topology header pulls in.  The arrays are declared
 * here without that base and without bodies: a use would fail to link
 * rather than read a wrong layout.  The comparison reaches a
 * triangulation only through its exported copies (MapNodeArray,
 * MapTriangleArray), which touch no member from this side. */
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#define _Poly_ArrayOfNodes_HeaderFile
#define _Poly_ArrayOfUVNodes_HeaderFile
class Poly_ArrayOfNodes {
  public:
    bool IsEmpty() const;
    Standard_Integer Length() const;
    gp_Pnt Value(Standard_Integer) const;
    void SetValue(Standard_Integer, const gp_Pnt &);
    bool IsDoublePrecision() const;
};
class Poly_ArrayOfUVNodes {
  public:
    bool IsEmpty() const;
    Standard_Integer Length() const;
    gp_Pnt2d Value(Standard_Integer) const;
    void SetValue(Standard_Integer, const gp_Pnt2d &);
};

#include <TopoDS_Shape.hxx>

#endif /* BENCH_BREP_MESH_PEER_OCCT_HEADERS_H */
