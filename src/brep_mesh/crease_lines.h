/*
 * crease_lines.h: a face's crease lines (span ends of its surface across
 * which the normal jumps, as at the corners of a ruled surface of degree
 * 1), the normal the mesh gives a point on one, and the recovery of the
 * edges along them in the face's parameter-space triangulation.
 *
 * Invariant: a crease normal is the unit mean of the unit normals of the
 * quadrants round the point, so a triangle on either side of the crease
 * sees it within half the crease's turn; recovery only flips edges whose
 * quad is strictly convex in parameters, so the triangulation stays
 * planar and keeps every edge it was told to keep.
 */
#ifndef BREP_MESH_CREASE_LINES_H
#define BREP_MESH_CREASE_LINES_H

#include "brep_mesh/mesh_types.h"

#include "nurbs/kon_point.h"
#include "nurbs/kon_surface.h"

#include <set>
#include <vector>

namespace kbm {

/* The interior span ends of direction dir (0: u, 1: v) of s at which
 * the normals from the two sides differ somewhere along the line, over
 * the other direction's range lo..hi; increasing. */
std::vector<double> crease_lines_of(const kon::ON_Surface *s, int dir, double lo, double hi);

/* The point and unit normal of s at (u, v), as brep_surface_normal gives
 * them, except on a crease line (u or v within a 2^-30 share of its
 * direction's domain of an interior span end where the quadrants' normals
 * differ): there the normal is the unit mean of the four quadrants'.  A
 * normal from one side alone turns the triangles on the other side over
 * against it.  False when no normal evaluates. */
bool crease_surface_normal(const kon::ON_Surface *s, double u, double v, kon::ON_3dPoint &p,
                           kon::ON_3dVector &n);

/* Makes every pair of neighbouring points of each crease line an edge of
 * tris (triangles of 2-D indices into pts, all one way round), flipping the edges that cross
 * it where their quad is strictly convex.  creases[0] holds the lines
 * u = c, creases[1] the lines v = c; a point within tol[dir] of a line
 * lies on it; a pair whose segment crosses an edge of fixed (the loops'
 * edges) is left alone.  The edges recovered go into fixed; the number of
 * pairs that could not be made edges is returned. */
size_t crease_recover(const std::vector<kon::ON_2dPoint> &pts, const std::vector<double> creases[2],
                      const double tol[2], std::vector<mesh_tri> &tris,
                      std::set<mesh_uedge> &fixed);

} // namespace kbm

#endif /* BREP_MESH_CREASE_LINES_H */
