/*
 * brep_cv_move.h: moving one control vertex of a NURBS surface of a
 * B-rep, the only edit the B-rep selections apply.
 *
 * Invariant: a move changes the one control vertex it names and nothing
 * else; a refused move changes nothing.  A rational vertex keeps its
 * weight: its point moves, (w x, w y, w z, w) becomes
 * (w (x + dx), w (y + dy), w (z + dz), w).
 */
#ifndef BREP_CV_MOVE_H
#define BREP_CV_MOVE_H

#include "nurbs/kon_brep.h"

/* Results of brep_translate_scv. */
#define BREP_CV_MOVED        0
#define BREP_CV_BAD_SURFACE  (-1) /* index outside the surface table, or an empty entry */
#define BREP_CV_NOT_NURBS    (-2) /* the surface is not an ON_NurbsSurface */
#define BREP_CV_NO_VERTEX    (-3) /* the surface has no control vertex (i, j) */

/* Moves control vertex (i, j) of surface surface_index of brep by
   (dx, dy, dz).  A bad index is logged with "brep_translate_scv: invalid
   surface index %d\n". */
int brep_translate_scv(kon::ON_Brep *brep, int surface_index, int i, int j, double dx, double dy,
                       double dz);

#endif /* BREP_CV_MOVE_H */
