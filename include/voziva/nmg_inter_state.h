/*
 * voziva/nmg_inter_state.h: the state one face-against-face intersection
 * shares between its routines, and the vertexuse lists it gathers along the
 * line of intersection.
 *
 * Invariants: l1 holds only uses of shell 1 and l2 only uses of shell 2,
 * each use at most once; mag1[i] / mag2[i] is the distance along the line of
 * entry i, and every slot not yet given a distance holds 1e73; mag1 and mag2
 * both have mag_len slots.  A mismatch between a use, its face and its shell
 * is fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_INTER_STATE_H
#define VOZIVA_NMG_INTER_STATE_H

#include "ku/ptbl.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

#define NMG_INTER_STRUCT_MAGIC 0x99912120U

/* A distance of this value or more is "not yet known". */
#define NMG_INTER_NO_DIST 1.0e73

/* One vertex projected into the frame; index -1 marks a free slot. */
struct nmg_isect2d_slot {
    int32_t index;
    fastf_t xy[2];
};

struct nmg_inter_struct {
    uint32_t magic;
    struct ku_ptbl *l1;
    struct ku_ptbl *l2;
    fastf_t *mag1;
    fastf_t *mag2;
    size_t mag_len;
    struct shell *s1;
    struct shell *s2;
    struct faceuse *fu1;
    struct faceuse *fu2;
    struct kn_tol tol;
    int coplanar;
    struct edge_g_lseg *on_eg;
    point_t pt;
    vect_t dir;
    point_t pt2d;
    vect_t dir2d;
    struct nmg_isect2d_slot *vert2d; /* the frame's cache: a hash by vertex index */
    size_t maxindex;                 /* its slots, a power of two */
    size_t n2d;                      /* slots in use, at most half */
    mat_t proj;
    uint32_t *twod;
};

#define NMG_CK_INTER_STRUCT(p) KU_CK_MAGIC(p, NMG_INTER_STRUCT_MAGIC, "nmg_inter_struct")

/* ---- The state (isect_state.cpp) ---- */

/* Releases the projection cache of is (vert2d and twod become null); the
 * lists and distance arrays belong to whoever attached them. */
void nmg_isect2d_cleanup(struct nmg_inter_struct *is);

/* 1 when some loop of fu passes one vertex twice, else 0; debug bit
 * 0x4000000 logs the loop found. */
int nmg_fu_touchingloops(const struct faceuse *fu);

/* Meets vu1's vertex with eu2: on the segment it joins the vertices
 * (breaking eu2 when inside) and adds vu1 to l1 and the use on eu2 to l2;
 * off the segment nothing changes. */
void nmg_isect_vertex3_edge3p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                              struct edgeuse *eu2);

/* ---- Vertexuse lists on the line (isect_vulist.cpp) ---- */

/* Adds vu to the list of its shell (once), growing both distance arrays
 * as needed; a dist below 1e73 is stored at its position.  A use in
 * neither shell is fatal. */
void nmg_enlist_one_vu(struct nmg_inter_struct *is, const struct vertexuse *vu, fastf_t dist);

/* Adds vu and its dual (the use of its vertex on the other side: dualvu
 * when given, else found or made there) to the two lists with dist; returns
 * the dual.  Uses on the wrong shell or face are fatal. */
struct vertexuse *nmg_enlist_vu(struct nmg_inter_struct *is, const struct vertexuse *vu,
                                struct vertexuse *dualvu, fastf_t dist);

/* A use of v in fu: an existing one; else the use made by splitting every
 * edge of fu whose open segment holds v (the last split's); else a new
 * OT_BOOLPLACE vertex loop of v in fu. */
struct vertexuse *nmg_make_dualvu(struct vertex *v, struct faceuse *fu, const struct kn_tol *tol);

/* ---- The plane frame (isect_2d.cpp) ---- */

/* Makes the 2-D frame of assoc_use's face (the plane becomes z = 0, the
 * face box centre the origin) or edge (the line becomes the x axis) with
 * an empty cache sized by what the pair meets, not by the model; a frame
 * already made for that element is kept.  Another record is fatal. */
void nmg_isect2d_prep(struct nmg_inter_struct *is, const uint32_t *assoc_use);

/* out = v in the frame of assoc_use's element, (x, y, 0), cached per
 * vertex index; the cache grows as vertices are met.  A frame of another
 * element, a vertex without coordinates or beyond its model's bound, and a
 * vertex well off the face's plane are fatal. */
void nmg_get_2d_vertex(point_t out, const struct vertex *v, struct nmg_inter_struct *is,
                       const uint32_t *assoc_use);

/* The cached x and y of v in the current frame, or null when v has not
 * been projected since the frame was made. */
fastf_t *nmg_isect2d_cached(struct nmg_inter_struct *is, const struct vertex *v);

/* Breaks eu at v when v lies strictly inside it in fu's frame (returns the
 * new edgeuse); v within tolerance of an end is joined to that end; null
 * otherwise. */
struct edgeuse *nmg_break_eu_on_v(struct edgeuse *eu, struct vertex *v, struct faceuse *fu,
                                  struct nmg_inter_struct *is);

/* Breaks the collinear edgeuses eu1 and eu2 of fu's plane at each other's
 * ends, joins the pieces that then coincide, and enlists the four end
 * uses; new pieces go to l1 / l2 (either may be null).  Returns the number
 * of edgeuses handled (2 when nothing was broken). */
int nmg_isect_2colinear_edge2p(struct edgeuse *eu1, struct edgeuse *eu2, struct faceuse *fu,
                               struct nmg_inter_struct *is, struct ku_ptbl *l1,
                               struct ku_ptbl *l2);

/* Places vu1's vertex, lying in fu2's plane, into fu2: joined to a vertex
 * it coincides with, breaking an edge it lies inside, else as a new
 * OT_BOOLPLACE vertex loop; each use met is enlisted with vu1 when l1 is
 * set. */
void nmg_isect_vert2p_face2p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                             struct faceuse *fu2);

/* ---- Shared vertex of two lines and near-vertex repair (isect_near_v.cpp) ---- */

/* The vertex some edge on eg1 and some edge on eg2 both end at, or null;
 * two different such vertices are fused when close (else fatal).  The
 * same geometry twice is fatal. */
struct vertex *nmg_common_v_2eg(struct edge_g_lseg *eg1, struct edge_g_lseg *eg2,
                                const struct kn_tol *tol);

/* One end (second 0: start, 1: end) of eu on eg1: when that vertex is used
 * by edges on both eg1 and eg2 it is the answer (hit_v when set, repaired
 * onto hit_v when they differ); returns hit_v otherwise. */
struct vertex *nmg_search_v_eg(const struct edgeuse *eu, int second, struct edge_g_lseg *eg1,
                               struct edge_g_lseg *eg2, struct vertex *hit_v,
                               const struct kn_tol *tol);

/* Fuses v into hit_v when they are less than 10 tol.dist apart and kills
 * the zero-length edges left at hit_v; returns hit_v, or null when too far
 * apart (fatal instead when bomb is set).  Collinear eg1 and eg2 are
 * fatal; eg1 may be null. */
struct vertex *nmg_repair_v_near_v(struct vertex *hit_v, struct vertex *v,
                                   const struct edge_g_lseg *eg1, const struct edge_g_lseg *eg2,
                                   int bomb, const struct kn_tol *tol);

/* Kills every edge of zero length (both ends at v) at v. */
void nmg_k0eu(struct vertex *v);

/* Every edge on eg whose interior holds v is broken there; an end equal
 * to v within tolerance is joined to v instead. */
void nmg_break_eg_on_v(const struct edge_g_lseg *eg, struct vertex *v, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_INTER_STATE_H */
