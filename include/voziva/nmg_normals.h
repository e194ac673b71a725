/*
 * voziva/nmg_normals.h: turning every face of a shell to point out of the
 * material (and the faces of voids into them).
 *
 * A faceuse's outward normal is its face's plane normal, negated when
 * exactly one of these holds: the face's flip is set; the faceuse is not
 * OT_SAME.  Flag arrays are 32-bit entries by face index, zeroed, one per
 * call; walks keep explicit stacks.  Broken invariants are fatal through
 * ku_bomb; what the Part lets survive is logged.
 */
#ifndef VOZIVA_NMG_NORMALS_H
#define VOZIVA_NMG_NORMALS_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* The face of s reaching farthest in direction dir (0 +X, 1 +Y, 2 +Z)
 * through its topmost vertex and edge, faces flagged in flags left out;
 * null (logged) for another dir or when nothing qualifies. */
struct face *nmg_find_top_face_in_dir(const struct shell *s, int dir, const int32_t *flags);

/* Reverses fu's face and swaps each of its edgeuses with its mate in the
 * radial ring, so the ring's order agrees with the new sense. */
void nmg_reverse_face_and_radials(struct faceuse *fu, const struct kn_tol *tol);

/* From fu_in's face (flagged), turns every face reachable across edges
 * to agree with it, flagging each; an unoriented face is fatal. */
void nmg_propagate_normals(struct faceuse *fu_in, int32_t *flags, const struct kn_tol *tol);

/* Orients one face-connected shell outward: its top face is turned to
 * face up its direction, the rest follow.  No top face is logged and
 * changes nothing; a face the walk cannot reach is fatal. */
void nmg_fix_decomposed_shell_normals(struct shell *s, const struct kn_tol *tol);

/* Turns every face of s so that it points out of the material, the faces
 * of voids (parts inside an odd number of others) into them.  A face
 * without geometry or a non-planar face is logged and nothing changes. */
void nmg_fix_normals(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

/* Unlinks s from its region and puts it first in r (same model; fatal
 * otherwise); a move into s's own region is logged and does nothing. */
void nmg_mv_shell_to_region(struct shell *s, struct nmgregion *r);

KORVID_END_C

#endif /* VOZIVA_NMG_NORMALS_H */
