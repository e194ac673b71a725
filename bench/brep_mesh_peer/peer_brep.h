/*
 * peer_brep.h: our B-rep as the peer kernel's solid, and what the
 * comparison asks of the peer about it (its mass, its tolerances, whether
 * its mesh is closed).  Benchmark only: the peer never links into the
 * library or the tests.
 *
 * Invariant: a translated shape is built from the B-rep's own geometry
 * with nothing approximated but the edges' pcurve parameterisation (the
 * peer's same-parameter pass); a B-rep that cannot be carried over so is
 * refused with the reason, never approximated.
 */
#ifndef BENCH_BREP_MESH_PEER_PEER_BREP_H
#define BENCH_BREP_MESH_PEER_PEER_BREP_H

#include <string>

#include "occt_headers.h"
#include "nurbs/kon_brep.h"

namespace peer_brep {

/* The solid of b: each face a B-spline surface of its NURBS form
 * (reversed where b's face is), each trim's 2-D curve a B-spline pcurve
 * on it, each edge made once with its 3-D curve and shared by the faces
 * that use it (a seam with its two pcurves on one face, a singular trim
 * a degenerate edge), wires in loop order, one shell.  True with the
 * shape in *out; false with the reason in *why. */
bool translate(const kon::ON_Brep &b, TopoDS_Shape *out, std::string *why);

/* The peer's surface area and volume of s, integrated to relative eps. */
void mass(const TopoDS_Shape &s, double eps, double *area, double *volume);

/* The area and volume of s integrated as ours are (Green's theorem over
 * each face's pcurves, its surface's own derivatives): the peer's
 * geometry and topology without its integration. */
void green_mass(const TopoDS_Shape &s, double *area, double *volume);

/* The largest edge or vertex tolerance of s. */
double max_tolerance(const TopoDS_Shape &s);

/* True when the peer's own checker finds s valid. */
bool valid(const TopoDS_Shape &s);

/* Whether the peer's mesh of s closes: corners within merge of each
 * other taken as one, triangles left with two corners alike dropped, then
 * every edge used once each way (bad_edges counts those that are not).
 * Not closed when a face has no mesh or a triangle names no node. */
struct mesh_facts {
    bool closed = false;
    int bad_edges = 0;
};
mesh_facts mesh_of(const TopoDS_Shape &s, double merge);

/* Drops every triangulation and polygon of s, so the next mesh starts
 * from nothing. */
void clean(const TopoDS_Shape &s);

} // namespace peer_brep

#endif /* BENCH_BREP_MESH_PEER_PEER_BREP_H */
