/*
 * voziva/nmg_decompose.h: splitting a shell into face-connected shells,
 * the closed-shell test, and separating the shells of one region that
 * share edges.
 *
 * Walks keep explicit stacks (a shell of any size fits a thread's stack);
 * every flag array lives for one call.  Refused arguments and broken
 * invariants are fatal through ku_bomb; a model is edited by one thread
 * at a time.
 */
#ifndef VOZIVA_NMG_DECOMPOSE_H
#define VOZIVA_NMG_DECOMPOSE_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* The next use round eu's edge that lies in a face of s, walking from eu's
 * mate's radial; null when the edge has no other face of s.  eu must be in
 * a face of s (fatal otherwise). */
struct edgeuse *nmg_find_radial_eu(const struct edgeuse *eu, const struct shell *s);

/* 1 when some edge of an OT_SAME face of s has no other face of s round
 * it, else 0. */
int nmg_check_closed_shell(const struct shell *s, const struct kn_tol *tol);

/* Walks s's OT_SAME faces and their radial neighbours; changes and reports
 * nothing. */
void nmg_check_radial_faces(const struct shell *s);

/* The numbering walk of the decomposition, changing nothing: writes into
 * numbers[fu->index] (an array of at least maxindex entries, zeroed by
 * the caller) the face-connected shell number (1, 2, ...) of every
 * faceuse of s, a faceuse and its mate alike, and returns the count.
 * Edges of more than two faces of s are not crossed: a face reached only
 * through one joins the one shell that has a single face there, else
 * starts a shell.  A first faceuse pair without an OT_SAME use is fatal. */
int nmg_decompose_number(struct shell *s, int32_t *numbers);

/* Splits s into its face-connected shells (each outer loop first given a
 * face of its own): the faces numbered 2, 3, ... move with their mates
 * into new shells of s's region, made in that order at the head of its
 * list, each glued and boxed; s keeps shell 1 with its wires and lone
 * vertex.  All boxes of the model are recomputed.  Returns the count. */
int nmg_decompose_shell(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

/* Gives every edge of r used by several shells one edge per shell, the
 * radial order of each shell's uses kept; nothing for fewer than two
 * shells. */
void nmg_disconnect_shells(struct nmgregion *r, struct ku_list *vlfree);

KORVID_END_C

#endif /* VOZIVA_NMG_DECOMPOSE_H */
