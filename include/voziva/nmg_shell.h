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

/* ---- Cracks, spikes and collinear vertices (clean_cracks.cpp) ---- */

/* Splits every loop at a crack (two of its edgeuses on one edge, running
 * back along each other) and removes out-and-back spikes; 1 when s became
 * empty. */
int nmg_kill_cracks(struct shell *s);
/* Removes every vertex that lies on the line of its two edges and is used
 * by no other edge; returns the number removed. */
int nmg_simplify_shell_edges(struct shell *s, const struct kn_tol *tol);

/* ---- Loops into faces and planar repair (clean_faces.cpp) ---- */

/* Gives every outer loop but one of each face below magic_p a face of its
 * own (with the holes it holds); returns the number of faces made. */
int nmg_split_loops_into_faces(uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol);
/* The visitor hook of nmg_split_loops_into_faces. */
void nmg_split_loops_handler(uint32_t *fu_p, void *state, int after, struct ku_list *vlfree);
/* Moves lu (a loop of a face) out into a face of its own without
 * geometry; null (logged) when lu is not in a face or is its face's only
 * outer loop. */
struct faceuse *nmg_mk_new_face_from_loop(struct loopuse *lu);
/* Moves lu's pair from src's faces into dest's; 1 when src is now empty. */
int nmg_move_lu_between_fus(struct faceuse *dest, struct faceuse *src, struct loopuse *lu);
/* Triangulates every face of s with a vertex off its plane by more than
 * dist, gives each triangle a face and every face made a fitted plane of
 * its own. */
void nmg_make_faces_within_tol(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

/* ---- Model-wide (misc_model.cpp) ---- */

/* Recomputes every loop, face, shell and region box of m. */
void nmg_rebound(struct model *m, const struct kn_tol *tol);
/* Merges every broken edge below magic_p back with its collinear
 * continuation; returns the number of merges. */
int nmg_unbreak_region_edges(uint32_t *magic_p, struct ku_list *vlfree);
/* The visitor hook of nmg_unbreak_region_edges. */
void nmg_unbreak_handler(uint32_t *eup, void *state, int after);
/* Sets is_real on every edge below magic_p; returns the number of edges. */
int nmg_mark_edges_real(const uint32_t *magic_p, struct ku_list *vlfree);
/* Moves r into a new model (renumbered from 0 with reindex, else keeping
 * its indices); null, with a log line per foreign use and nothing
 * changed, when a vertex or edge of r is used in another region. */
struct model *nmg_mk_model_from_region(struct nmgregion *r, int reindex, struct ku_list *vlfree);

/* ---- Shell duplication (misc_dup.cpp) ---- */

/* A copy of s in its region: faces (glued along shared edges), wire loops
 * and wire edges; the lone vertex is not copied.  *trans_tbl receives a
 * table of 3 x maxindex entries (nmg_free it) mapping each copied record's
 * index to its copy and each copy's index to its source. */
struct shell *nmg_dup_shell(struct shell *s, uint32_t ***trans_tbl, struct ku_list *vlfree,
                            const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_SHELL_H */
