/*
 * voziva/nmg_mod.h: faces from vertex lists and the splitting and breaking
 * of edges.
 *
 * Every operation keeps the model's invariants (mate pairs, one radial fan
 * per edge, a loop's edgeuses joined end to start); refusals are fatal
 * through ku_bomb.  A model is edited by one thread at a time.
 */
#ifndef VOZIVA_NMG_MOD_H
#define VOZIVA_NMG_MOD_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* ---- Faces from vertex lists (mod_face.cpp) ---- */

/* A face of n new edges through verts[0..n-1] (null entries, or a null
 * array, get new vertices written back); the loop starts at the last
 * vertex: n-1, 0, 1, ..., n-2.  Faceuses OT_UNSPEC. */
struct faceuse *nmg_cface(struct shell *s, struct vertex **verts, int n);
/* A face through the caller's vertex variables *verts[0..n-1], edgeuse i
 * from vertex i to i+1; each new edge joins a free edge of s between the
 * same two vertices when there is one.  Faceuse OT_SAME, mate OT_OPPOSITE. */
struct faceuse *nmg_cmface(struct shell *s, struct vertex ***verts, int n);
/* A loop through verts added to fu (orientation on both uses), or a new
 * face of s when fu is null; returns the faceuse holding the loop. */
struct faceuse *nmg_add_loop_to_face(struct shell *s, struct faceuse *fu, struct vertex **verts,
                                     int n, int orientation);
/* The plane through three distinct, non-collinear vertices of the first
 * loop, turned to the loop's winding; 0 when every vertex lies on it, -1
 * (with a message) otherwise. */
int nmg_fu_planeeqn(struct faceuse *fu, const struct kn_tol *tol);
/* Fuses the vertices of the faces' shell and joins their edges running
 * between the same two vertices into radial fans. */
void nmg_gluefaces(struct faceuse *fulist[], int n, struct ku_list *vlfree,
                   const struct kn_tol *tol);

/* ---- Edge splitting and breaking (mod_split.cpp) ---- */

/* Splits eu's pair at v (new when null): eu runs A-V, the result V-B. */
struct edgeuse *nmg_eusplit(struct vertex *v, struct edgeuse *oldeu, int share_geom);
/* Splits every use of eu's edge at v; returns the piece running V to B. */
struct edgeuse *nmg_esplit(struct vertex *v, struct edgeuse *eu, int share_geom);
/* nmg_esplit keeping the line shared; a wire edgeuse keeps A-V and the
 * result, V-B, lies on an edge of its own. */
struct edgeuse *nmg_ebreak(struct vertex *v, struct edgeuse *eu);
/* Breaks both edges at one new vertex, returned. */
struct vertex *nmg_e2break(struct edgeuse *eu1, struct edgeuse *eu2);
/* nmg_ebreak, then joins other edges between the pieces' ends. */
struct edgeuse *nmg_ebreaker(struct vertex *v, struct edgeuse *eu, const struct kn_tol *tol);
/* A zero-length edge inserted in eu's loop before eu; returned. */
struct edgeuse *nmg_eins(struct edgeuse *eu);
/* Merges eu's edge with its collinear continuation: 0, or a negative code
 * naming the unmet precondition (nothing changed). */
int nmg_unbreak_edge(struct edgeuse *eu1_first);

KORVID_END_C

#endif /* VOZIVA_NMG_MOD_H */
