/*
 * kon_brep_shared.h: faces built on edges a B-rep already holds, so that
 * neighbouring faces share their boundaries and a closed shape gives a
 * closed B-rep: a face bounded by its surface's four sides with some sides
 * on given edges, and a planar face's loop along given edges.
 *
 * Invariant: a builder here either adds its whole face or loop or leaves
 * the B-rep exactly as it was.
 */
#ifndef KON_BREP_SHARED_H
#define KON_BREP_SHARED_H

#include "nurbs/kon_brep.h"

namespace kon {

/* A face on s (the B-rep takes it on success; on failure the caller keeps
   it) with the outer loop along its domain's sides south, east, north,
   west (sides 0 to 3, side k running from corner k to corner k + 1,
   corners (u0, v0), (u1, v0), (u1, v1), (u0, v1)).  Side k runs along
   edge[k] when that is >= 0, against it when rev[k] (the edge's curve
   must trace the side as the side's parameter grows from the edge's
   domain start, mapped linearly; its vertices become the corners'); other
   sides get new edges on the iso-curves, one seam edge for a closed
   direction, a singular trim for a side collapsed to a point.  The new
   face, or null with nothing added. */
KON_EXPORT ON_BrepFace *ON_BrepNewFaceOnSides(ON_Brep &b, ON_Surface *s, const int edge[4],
                                              const bool rev[4]);

/* A loop of face face_index (a face on an ON_PlaneSurface) along the n
   edges given, in chain order, edge k run backwards when rev[k] (each
   trim ending at the vertex where the next starts, the last where the
   first starts).  The trims' 2-D curves are the edges' curves mapped into
   the plane's parameters; an outer loop is made counter-clockwise and an
   inner one clockwise (the chain reversed when it runs the other way).
   False, nothing added, when the edges do not chain, have no NURBS form
   or enclose no area. */
KON_EXPORT bool ON_BrepNewPlanarLoopOnEdges(ON_Brep &b, int face_index, ON_BrepLoop::TYPE type,
                                            const int *edges, const bool *rev, int n);

} // namespace kon

#endif /* KON_BREP_SHARED_H */
