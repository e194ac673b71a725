/*
 * voziva/nmg_extrude.h: sweeping a planar face into a closed prism, and
 * the face and loop operations the sweep needs.
 *
 * The face must carry a face_g_plane.  Refusals the caller can meet with
 * stored data (an extrusion along the face, a face whose first loop gives
 * no plane) answer -1 before anything changes; broken invariants are
 * fatal through ku_bomb.  The shell must not be edited concurrently.
 */
#ifndef VOZIVA_NMG_EXTRUDE_H
#define VOZIVA_NMG_EXTRUDE_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Copies fu's face into its shell, moves whichever cap faces along v by
 * v, joins each pair of matching edges by a four-sided face and glues all
 * into one closed shell: 0, or -1 (logged) when N . v lies within 1e-4 of
 * zero or the first loop of fu's face gives no plane (nothing changed),
 * or when the copy's loops do not match or a side face gets no plane (the
 * faces made so far stay). */
int nmg_extrude_face(struct faceuse *fu, const vect_t v, struct ku_list *vlfree,
                     const struct kn_tol *tol);

/* Moves every vertex of fu's loops and every line under them by v, then
 * refits the plane from the first loop of fu's OT_SAME side, keeping the
 * face's sense; a loop giving no plane is fatal. */
void nmg_translate_face(struct faceuse *fu, const vect_t v, struct ku_list *vlfree);

/* Vertex uses in fu's loops: edgeuses of edge loops, 1 per vertex loop. */
int verts_in_nmg_loop(const struct faceuse *fu);

KORVID_END_C

#endif /* VOZIVA_NMG_EXTRUDE_H */
