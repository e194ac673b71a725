/*
 * sketch_verts.h: the vertex table rules the Sketch wrapper and its
 * segment views share: finding or adding a vertex under the sharing rule,
 * releasing one a caller stops using, and moving an index to a new point.
 *
 * Invariant: after every call each index a segment holds (ends, control
 * points, arc centres) names the vertex it named before; a vertex is
 * removed only when nothing but the releasing caller uses it.  These are
 * procedural routines: call them inside the call guard.
 */
#ifndef COREINTERFACE_SKETCH_VERTS_H
#define COREINTERFACE_SKETCH_VERTS_H

#include <stddef.h>

struct rt_sketch_internal;

namespace KORVID {
namespace sketchverts {

/* The index of the first vertex within 2^-23 of (x, y) in both
 * coordinates, or of a new last vertex holding it. */
int Add(rt_sketch_internal *sp, double x, double y);

/* Releases a use of vertex index: removed (later indices renumbered)
 * when no other use remains. */
void Remove(rt_sketch_internal *sp, int index);

/* index when its vertex equals (x, y), else Remove(index) then Add. */
int Replace(rt_sketch_internal *sp, int index, double x, double y);

/* 1 when index names a vertex of sp. */
int Valid(const rt_sketch_internal *sp, long index);

} // namespace sketchverts
} // namespace KORVID

#endif /* COREINTERFACE_SKETCH_VERTS_H */
