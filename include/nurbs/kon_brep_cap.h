/*
 * kon_brep_cap.h: faces the shape converters close their solids with,
 * built on edges the B-rep already holds so that neighbouring faces share
 * them: a planar face bounded by a chain of existing edges, a face on a
 * surface whose sides run along given edges (or collapse to a point), and
 * a face whose sides take the coincident edges already there.
 *
 * Invariant: each builder adds one face with one outer loop, or nothing
 * (a refused call leaves the B-rep as it was).
 */
#ifndef KON_BREP_CAP_H
#define KON_BREP_CAP_H

#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane.h"

namespace kon {

/* A face on a plane surface of plane bounded by the count existing edges,
   given in chain order (each meeting the next at a shared vertex, the last
   the first; one closed edge alone is a loop).  Its trims run
   counter-clockwise about the plane's normal (along or against each edge
   as the chain needs), their 2-D curves the edges' NURBS forms in plane
   coordinates; the surface's domain and extents are the loop's box.  The
   face's normal is the plane's (FlipFace turns it).  The new face's index,
   or -1 with nothing added: an edge missing or without a curve, a chain
   that does not close, a loop enclosing no area. */
KON_EXPORT int ON_BrepNewPlanarCap(ON_Brep &brep, const ON_Plane &plane, const int *edges,
                                   int count);

/* A face on a copy of surface s whose outer loop runs along its sides
   south, east, north, west: side k uses edge[k] (reversed when rev[k])
   when it is 0 or more, its vertices becoming the side's corners;
   otherwise the side collapses to a point when the surface is singular
   there, runs down the opposite side's seam when the surface is closed
   across, or gets a new edge on its iso-curve.  The new face's index, or
   -1 with nothing added (a given edge missing, a surface side that cannot
   be made). */
KON_EXPORT int ON_BrepNewFaceOnSides(ON_Brep &brep, const ON_Surface &s, const int edge[4],
                                     const bool rev[4]);

/* A face on a copy of surface s joined to what the B-rep holds: each side
   of s that is not collapsed and whose ends and middle lie within tol of
   an edge used by one trim so far (either way round) takes that edge, and
   each corner within tol of a vertex takes that vertex; the other sides
   and corners are made as ON_BrepNewFaceOnSides makes them.  So faces
   built apart one by one meet at shared edges.  The new face's index, or
   -1 with nothing added. */
KON_EXPORT int ON_BrepNewFaceJoined(ON_Brep &brep, const ON_Surface &s, double tol);

} // namespace kon

#endif /* KON_BREP_CAP_H */
