/*
 * voziva/nmg_isect.h: cracking two shells of one model against each other:
 * face pairs intersected along their common line or overlap, edges lying
 * in a face's plane, wire loops, wire edges and lone vertices against
 * faces, edges of one shell against the other shell, and the driver that
 * visits every pair.
 *
 * Invariant: afterwards every place where the two shells meet is shared
 * topology (common vertices and edges, uses of wire elements and lone
 * vertices in the faces they touch); nothing else changes.  Broken
 * invariants are fatal through ku_bomb.  The routines take the
 * intersection state of voziva/nmg_inter_state.h.
 */
#ifndef VOZIVA_NMG_ISECT_H
#define VOZIVA_NMG_ISECT_H

#include "ku/list.h"
#include "ku/ptbl.h"
#include "voziva/nmg.h"
#include "voziva/nmg_inter_state.h"

KORVID_BEGIN_C

/* Results of nmg_isect_2faceuse. */
#define NMG_ISECT_LINE     0
#define NMG_ISECT_COPLANAR -1
#define NMG_ISECT_PARALLEL -2
#define NMG_ISECT_NO_POINT -3

/* ---- Two faces that are not coplanar (isect_faces.cpp) ---- */

/* The line where the planes of fu1 and fu2 meet, into pt and dir:
 * NMG_ISECT_LINE; NMG_ISECT_COPLANAR (one plane record, or every vertex
 * of each on the other's plane with matching offsets, back-to-back faces
 * included); NMG_ISECT_PARALLEL (all vertices of each at one distance from
 * the other's plane); NMG_ISECT_NO_POINT when the line's point cannot be
 * found.  pt lies at or before every vertex of both faces along dir. */
int nmg_isect_2faceuse(point_t pt, vect_t dir, struct faceuse *fu1, struct faceuse *fu2,
                       const struct kn_tol *tol);

/* Cuts fu1 and fu2 along is->pt, is->dir: every crossing of an edge of one
 * with the other becomes a vertex both use, then the face cutter joins the
 * on-line uses and the faces are meshed. */
void nmg_isect_two_face3p(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                          struct ku_list *vlfree);

/* Edges of fu1 against fu2, edges of fu2 against fu1, then every vertex of
 * either lying on the line in both faces enlisted with its distance from
 * is->pt.  eus1 / eus2 are only checked to be tables. */
void nmg_isect_fu_fu(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                     struct ku_ptbl *eus1, struct ku_ptbl *eus2, struct ku_list *vlfree);

/* eu against fu's plane and fu's edges: eu is broken at every vertex
 * where it crosses fu (from its far end back), fu's edges at the same
 * vertices; a crossing inside fu with no edge there gets a use in fu.
 * Vertices made are added to verts (vertices of fu).  eu of fu itself, or
 * of another model, is fatal. */
void nmg_isect_eu_fu(struct nmg_inter_struct *is, struct ku_ptbl *verts, struct edgeuse *eu,
                     struct faceuse *fu, struct ku_list *vlfree);

/* Every vertex of verts that is an end of eu or lies on its open segment
 * vg1a-vg1b is added (once) to inters. */
void nmg_verts_on_eu(const struct edgeuse *eu, const struct vertex_g *vg1a,
                     const struct vertex_g *vg1b, const struct ku_ptbl *verts,
                     struct ku_ptbl *inters, const struct kn_tol *tol);

/* eu1 (vg1a + t dir1) against eu2: a crossing inside eu2 splits eu2 there
 * (at a model vertex within tolerance when there is one) and the vertex
 * goes to inters and verts; a crossing at an end of eu2, or an end of a
 * collinear eu2 inside eu1, puts that end into inters.  eu1 is never
 * split here. */
void nmg_isect_eu_eu(struct edgeuse *eu1, const struct vertex_g *vg1a,
                     const struct vertex_g *vg1b, const vect_t dir1, struct edgeuse *eu2,
                     struct ku_ptbl *verts, struct ku_ptbl *inters, const struct kn_tol *tol);

/* 1 when v is used by both faces, or lies on both planes, on the line and
 * inside both faces; else 0. */
int nmg_vertex_on_isect_line(struct vertex *v, struct faceuse *fu1, struct faceuse *fu2,
                             struct nmg_inter_struct *is, struct ku_list *vlfree);

/* ---- Two coplanar faces (isect_coplanar.cpp) ---- */

/* Fuses the coincident vertices of the loops of fu1, its mate, fu2 and
 * its mate.  A loop of neither vertex nor edges is fatal. */
void nmg_coplanar_face_vertex_fuse(struct faceuse *fu1, struct faceuse *fu2,
                                   struct ku_list *vlfree, const struct kn_tol *tol);

/* Makes the overlap of the coplanar faces fu1 and fu2 explicit: edges
 * broken where they cross or overlap, each vertex inside the other face
 * given a use there, each face cut along the other's edges that it holds
 * both ends of. */
void nmg_isect_two_face2p(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                          struct ku_list *vlfree);

/* ---- An edge in a face's plane (isect_edge_plane.cpp) ---- */

/* pt and dir set to where is->on_eg's line enters the box of fu2's face:
 * 0; 1 when the line misses the box. */
int nmg_isect_construct_nice_ray(struct nmg_inter_struct *is, struct faceuse *fu2);

/* eu1 lying in fu2's plane: fu2's edges (and those of eu1's face fu1, when
 * given) are broken where eu1's line crosses them, the uses on the line
 * enlisted, and the two faces cut along it.  1 when faces were cut, else
 * 0.  A face that is not OT_SAME is fatal. */
int nmg_isect_edge2p_face2p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                            struct faceuse *fu2, struct faceuse *fu1, struct ku_list *vlfree);

/* The line is->on_eg (pt, dir) against the edge lines of fu1 in its 2-D
 * frame: crossings inside both faces break fu1's edges and are enlisted,
 * collinear lines are merged into on_eg and their uses enlisted.  fu2 may
 * be null (a wire edge: points on eu2_list's segments count as its side).
 * New edgeuses are appended to eu1_list / eu2_list. */
void nmg_isect_line2_face2pNEW(struct nmg_inter_struct *is, struct faceuse *fu1,
                               struct faceuse *fu2, struct ku_ptbl *eu1_list,
                               struct ku_ptbl *eu2_list, struct ku_list *vlfree);

/* ---- Wire elements against a face (isect_wire.cpp) ---- */

/* Each edge of the wire loop lu against fu (a vertex loop: its vertex);
 * returns the sum of the edge results. */
int nmg_isect_wireloop3p_face3p(struct nmg_inter_struct *is, struct loopuse *lu,
                                struct faceuse *fu, struct ku_list *vlfree);

/* eu1 against the OT_SAME faceuse fu2: a crossing of the plane within the
 * edge breaks it there and gives the vertex a use in fu2; an edge in the
 * plane goes to the 2-D routine, whose result is returned (else 0). */
int nmg_isect_wireedge3p_face3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                struct faceuse *fu2, struct ku_list *vlfree);

/* Breaks eu1 at hit_pt (at a model vertex there, else a new one) and
 * returns the new vertex's use in fu2, or null.  hit_pt at an end, or a
 * bend of more than 45 degrees there, is fatal. */
struct vertexuse *nmg_break_3edge_at_plane(const point_t hit_pt, struct faceuse *fu2,
                                           struct nmg_inter_struct *is, struct edgeuse *eu1,
                                           struct ku_list *vlfree);

/* vu against fu: a use there already is listed with vu; a vertex within
 * dist of fu's plane is placed into the face. */
void nmg_isect_3vertex_3face(struct nmg_inter_struct *is, struct vertexuse *vu,
                             struct faceuse *fu);

/* ---- An edge against a shell (isect_edge_shell.cpp) ---- */

/* The wire edge eu1 of shell 1 against every face, wire edge, wire loop
 * and lone vertex of s2; afterwards, unless s2 joins eu1's vertices
 * already or eu1's midpoint is outside s2, eu1 is copied into s2 as a
 * two-edge wire loop sharing its edge. */
void nmg_isect_edge3p_shell(struct nmg_inter_struct *is, struct edgeuse *eu1, struct shell *s2,
                            struct ku_list *vlfree);

/* Two wire edges: the same ends are joined radially; a crossing breaks
 * both at one vertex (ends meeting are joined); collinear overlaps are
 * broken at each other's ends and joined. */
void nmg_isect_edge3p_edge3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                             struct edgeuse *eu2);

/* ---- The driver (isect_shells.cpp) ---- */

/* Turns every place where s1 and s2 (of one model) meet into shared
 * topology.  Shells of different models are fatal. */
void nmg_crackshells(struct shell *s1, struct shell *s2, struct ku_list *vlfree,
                     const struct kn_tol *tol);

/* Intersects the planar faceuses fu1 and fu2 and cuts both along their
 * common line or region; parallel or disjoint faces are left alone. */
void nmg_isect_two_generic_faces(struct faceuse *fu1, struct faceuse *fu2,
                                 struct ku_list *vlfree, const struct kn_tol *tol);

/* 1 when every vertex of fu2's edge loops lies more than dist from fu1's
 * plane, all on one side; else 0. */
int nmg_plane_misses_fu(const struct faceuse *fu1, const struct faceuse *fu2,
                        const struct kn_tol *tol);

/* Test-only: when set, the driver tries every face pair and model vertex
 * searches walk the model, without the sweep and the vertex index.
 * Results must not differ. */
extern int nmg_isect_plain_loops;

/* Counters of the last nmg_crackshells on this thread, for benchmarks:
 * face pairs handed to the face routine, and vertices made. */
struct nmg_crack_stats {
    long pairs;
    long new_vertices;
};
void nmg_crackshells_stats(struct nmg_crack_stats *out);

KORVID_END_C

#endif /* VOZIVA_NMG_ISECT_H */
