/*
 * voziva/nmg_loop.h: loop surgery: cutting a face loop in two, splitting a
 * loop at a vertex it passes twice, joining loops of a face, removing
 * spikes and spurs, and setting a loop's orientation from its winding.
 *
 * Every test is topological (the same vertex record), except the
 * re-orientation, which compares the loop's winding with its face's plane.
 * Loops made or rearranged by cuts and splits are left OT_UNSPEC; the
 * caller re-orients them.  Refusals are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_LOOP_H
#define VOZIVA_NMG_LOOP_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* ---- Cutting and splitting (mod_loop_cut.cpp) ---- */

/* Cuts the face loop holding both vertexuses along a new edge between
 * them; the new loopuse runs from vu2's vertex round to vu1's and back
 * across the cut.  The same vertex twice is nmg_split_lu_at_vu at vu2. */
struct loopuse *nmg_cut_loop(struct vertexuse *vu1, struct vertexuse *vu2, struct ku_list *vlfree);
/* Moves the run of lu from vu's edgeuse up to the next visit of vu's
 * vertex into a new loopuse, returned; null when vu's edgeuse is not in
 * lu.  A vertex visited once is fatal. */
struct loopuse *nmg_split_lu_at_vu(struct loopuse *lu, struct vertexuse *vu);
/* Another use of vu's vertex on an edgeuse of vu's loop, or null. */
struct vertexuse *nmg_find_repeated_v_in_lu(struct vertexuse *vu);
/* Splits lu at every vertex it passes twice, a crack vertex last; new
 * loops get their boxes. */
void nmg_split_touchingloops(struct loopuse *lu, const struct kn_tol *tol);
/* Removes every out-and-back spike of a loop of more than two edgeuses;
 * always 0 (no touching jaunt can remain to split). */
int nmg_loop_split_at_touching_jaunt(struct loopuse *lu, const struct kn_tol *tol);
/* The two passes above on every loop of s, then re-orientation of the
 * face loops left OT_UNSPEC. */
void nmg_s_split_touching_loops(struct shell *s, const struct kn_tol *tol);

/* ---- Joining (mod_loop_join.cpp) ---- */

/* Joins the loop across eu's edge into lu and removes the edge; the edge
 * must carry only the two loops' pairs. */
void nmg_jl(struct loopuse *lu, struct edgeuse *eu);
/* Joins two loops of one face at vu1 and vu2, across a bridge edge used
 * twice when their vertices differ; returns the use where the joined loop
 * leaves vu2's vertex. */
struct vertexuse *nmg_join_2loops(struct vertexuse *vu1, struct vertexuse *vu2);
/* Joins the one-vertex loop of vu2 to vu1's loop by a jaunt out and back;
 * returns the new use of vu2's vertex. */
struct vertexuse *nmg_join_singvu_loop(struct vertexuse *vu1, struct vertexuse *vu2);
/* Two one-vertex loops into one loop V1, V2, V1; returns the use of V2. */
struct vertexuse *nmg_join_2singvu_loops(struct vertexuse *vu1, struct vertexuse *vu2);
/* Joins into lu every loop of its face sharing a vertex with it; returns
 * the number of joins. */
int nmg_join_touchingloops(struct loopuse *lu);
/* Removes every dead-end spur of lu; 1 when lu became empty. */
int nmg_kill_snakes(struct loopuse *lu, struct ku_list *vlfree);
/* Joins into lu every loop of its faceuse across an edge only the two
 * share. */
void nmg_simplify_loop(struct loopuse *lu, struct ku_list *vlfree);

/* ---- Orientation (mod_loop_join.cpp) ---- */

/* OT_SAME when lu winds with its face's outward normal, else OT_OPPOSITE
 * (both uses); a one-vertex OT_BOOLPLACE loop is left alone. */
void nmg_lu_reorient(struct loopuse *lu);
/* Both uses OT_OPPOSITE when is_opposite, else OT_SAME. */
void nmg_set_lu_orientation(struct loopuse *lu, int is_opposite);

KORVID_END_C

#endif /* VOZIVA_NMG_LOOP_H */
