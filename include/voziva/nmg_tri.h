/*
 * voziva/nmg_tri.h: triangulating a planar face in place.
 *
 * Afterwards every loop of the faceuse is an OT_SAME triangle running
 * counter-clockwise about the faceuse's outward normal, and the face's
 * boundary edges (shared with its neighbours) are kept.  Inconsistencies
 * are fatal through ku_bomb.  One thread per model.
 */
#ifndef VOZIVA_NMG_TRI_H
#define VOZIVA_NMG_TRI_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Triangulates fu (its face must carry a face_g_plane): loops touching
 * themselves are split, loops reoriented, vertex loops, loops of fewer
 * than three edges or of an area within tol->dist_sq killed (and the
 * holes of a face left without an outer loop); the face is flattened,
 * its holes joined to outer loops and every loop cut ear by ear.  When
 * the cutter ends in a fatal error the ear clipper finishes the face,
 * with a log line.  0, or 1 when no loop is left (the caller kills the
 * faceuse).  A face whose loops are all OT_SAME triangles is left
 * untouched; an edge loop neither OT_SAME nor OT_OPPOSITE is fatal. */
int nmg_triangulate_fu(struct faceuse *fu, struct ku_list *vlfree, const struct kn_tol *tol);

/* Shares the shell's collinear line geometries, undoes its edge breaks
 * and triangulates every OT_SAME faceuse (the mate follows), killing the
 * pairs left without loops; a shell so emptied of faces stays, with a log
 * line.  A faceuse neither OT_SAME nor OT_OPPOSITE, or an OT_SAME one
 * whose mate is not OT_OPPOSITE, is fatal. */
void nmg_triangulate_shell(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);
/* nmg_triangulate_shell on every shell of every region of m, in order. */
KORVID_EXPORT void nmg_triangulate_model(struct model *m, struct ku_list *vlfree,
                                         const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_TRI_H */
