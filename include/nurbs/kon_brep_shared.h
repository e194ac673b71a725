/*
 * kon_brep_shared.h: loops built on edges a B-rep already holds, so that
 * neighbouring faces share their boundaries and a closed shape gives a
 * closed B-rep: a planar face's loop (outer or a hole) along given edges.
 * Faces on given side edges are in kon_brep_cap.h.
 *
 * Invariant: a builder here either adds its whole loop or leaves the
 * B-rep exactly as it was.
 */
#ifndef KON_BREP_SHARED_H
#define KON_BREP_SHARED_H

#include "nurbs/kon_brep.h"

namespace kon {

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
