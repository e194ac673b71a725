/*
 * voziva/nmg_shell.h: whole-shell and whole-region edits (moving uses
 * between shells, joining shells, merging regions, turning faces inside
 * out) and the clean-up passes run on finished shells: redundant
 * structure, loops of one orientation, coplanar faces, degenerate loops,
 * cracks, spikes and collinear vertices; and the model-wide edits (loops
 * into faces of their own, planar repair, edge unbreaking, boxes, real
 * edges, a region into a model of its own, shell duplication).
 *
 * A face's two faceuses stand next to each other in their shell's list;
 * every walk here steps past the second use of a pair before acting on it.
 * Refusals and broken invariants are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_SHELL_H
#define VOZIVA_NMG_SHELL_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* ---- Moving and joining (mod_shell.cpp) ---- */

void nmg_mv_fu_between_shells(struct shell *dest, struct shell *src, struct faceuse *fu);
void nmg_mv_lu_between_shells(struct shell *dest, struct shell *src, struct loopuse *lu);
void nmg_mv_eu_between_shells(struct shell *dest, struct shell *src, struct edgeuse *eu);
/* src's lone vertex becomes a one-vertex wire loop of dest. */
void nmg_mv_vu_between_shells(struct shell *dest, struct shell *src, struct vertexuse *vu);
/* Appends src_fu's loopuses (not its mate's) to dest_fu of the same
 * orientation. */
void nmg_move_fu_fu(struct faceuse *dest_fu, struct faceuse *src_fu);
/* Moves src_fu's loops (and its mate's) into dest_fu's face, matching
 * sides, and kills src's emptied face. */
void nmg_jf(struct faceuse *dest_fu, struct faceuse *src_fu);
/* Moves everything of s2 into s1 (faces on one plane record joined) and
 * kills s2; s1 == s2 is fatal. */
void nmg_js(struct shell *s1, struct shell *s2, struct ku_list *vlfree, const struct kn_tol *tol);
/* Moves r2's shells into r1, kills r2 and recomputes the model's boxes;
 * r1 == r2 does nothing. */
void nmg_merge_regions(struct nmgregion *r1, struct nmgregion *r2, const struct kn_tol *tol);
/* Toggles the face's flip and exchanges its faceuses' orientations. */
void nmg_reverse_face(struct faceuse *fu);
/* Reverses every face of s once. */
void nmg_invert_shell(struct shell *s);

/* ---- Clean-up passes (mod_shell_clean.cpp) ---- */

void nmg_rm_redundancies(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);
/* Kills every loop of orientation orient (faces left empty go too). */
void nmg_sanitize_s_lv(struct shell *s, int orient);
/* Merges every face of s into an earlier coplanar face facing the same
 * way; with simplify, the merged face's loops are joined across the edges
 * they share. */
void nmg_shell_coplanar_face_merge(struct shell *s, const struct kn_tol *tol, int simplify,
                                   struct ku_list *vlfree);
/* Joins neighbour loops and removes spurs in every face; faces left empty
 * are killed.  1 when s is empty afterwards. */
int nmg_simplify_shell(struct shell *s, struct ku_list *vlfree);

/* ---- Model-wide (misc_model.cpp) ---- */

/* Recomputes every loop, face, shell and region box of m. */
void nmg_rebound(struct model *m, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_SHELL_H */
