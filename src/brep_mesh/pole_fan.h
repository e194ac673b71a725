/*
 * pole_fan.h: edge flips round a face's poles in its parameter-space
 * triangulation, made before the triangles are mapped into space.
 *
 * Invariant: the flips keep the 2-D triangulation planar and never join
 * two vertices that are joined in space already.
 */
#ifndef BREP_MESH_POLE_FAN_H
#define BREP_MESH_POLE_FAN_H

#include "brep_mesh/face_mesh.h"

#include <vector>

namespace kbm {

/* Flips, in tris (triangles of m's 2-D point indices, as the constrained
 * triangulation gave them), the edges from pole points whose two
 * triangles face the surface worse than the pair across the other
 * diagonal.  A pole point is a 2-D point of a ring in rings (each closed,
 * first index repeated) whose neighbour on the ring is the same vertex in
 * space: a singular trim.  Returns the number of flips made. */
size_t pole_fan_flip(const face_tri_mesh &m, const std::vector<const std::vector<int> *> &rings,
                     std::vector<mesh_tri> &tris);

} // namespace kbm

#endif /* BREP_MESH_POLE_FAN_H */
