/*
 * voziva/nmg_fcut.h: cutting and joining the loops of a face along a line
 * of intersection: the cutter's per-face state and the choices of which
 * loop to cut and which vertexuse a joining edge passes through.
 *
 * Invariant: the cutter's vu array is sorted along the line with the uses
 * of one vertex adjacent; the choices only read it.  Inconsistencies are
 * fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_FCUT_H
#define VOZIVA_NMG_FCUT_H

#include "ku/list.h"
#include "ku/ptbl.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

#define NMG_RAY_STATE_MAGIC 0x54322345U

/* The cutter's state for the face fu1 being cut; fu2 is the other face. */
struct nmg_ray_state {
    uint32_t magic;
    struct vertexuse **vu;
    int nvu;
    point_t pt;
    vect_t dir;
    struct edge_g_lseg *eg_p;
    struct shell *sA;
    struct shell *sB;
    struct faceuse *fu1;
    struct faceuse *fu2;
    vect_t left;
    struct kn_tol tol;
};

#define NMG_CK_RAY_STATE(p) KU_CK_MAGIC(p, NMG_RAY_STATE_MAGIC, "nmg_ray_state")

/* One loop to cut, with its use of each of the two vertices. */
struct loop_cuts {
    struct loopuse *lc_lu;
    struct vertexuse *lc_vu1;
    struct vertexuse *lc_vu2;
};

/* ---- Choices (fcut_choice.cpp) ---- */

/* The loops of rs's face holding uses of both vp (entries [prior_start,
 * prior_end)) and vn (entries [next_start, next_end)) that the edge vp-vn
 * should cut, each with the uses to cut at, as a table of loop_cuts
 * records the caller frees; null when no loop holds both.  *index1 and
 * *index2 receive the positions of the last record's uses. */
struct ku_ptbl *find_loop_to_cut(int *index1, int *index2, int prior_start, int prior_end,
                                 int next_start, int next_end, const point_t mid_pt,
                                 struct nmg_ray_state *rs, struct ku_list *vlfree);

/* The position in [start, end) of the use through which an edge towards
 * vertex o leaves without crossing the face's boundary. */
int find_best_vu(int start, int end, const struct vertex *o, struct nmg_ray_state *rs,
                 struct ku_list *vlfree);

/* Angle (radians, -pi .. pi) of eu's direction measured in its face's
 * plane from the direction o -> eu's start, counter-clockwise about the
 * faceuse normal.  An edgeuse outside a face is fatal. */
double nmg_eu_angle(const struct edgeuse *eu, const struct vertex *o);

/* ---- The cutter (fcut.cpp) ---- */

/* Sorts tbl (with its distances mag) along the line pt + t dir: entries
 * at 1e73 or more get (v - pt) . dir, uses of one vertex within dist_tol
 * share a distance, ties go by vertex then use index, and a use listed
 * twice is dropped.  A vertex more than 100 dist_tol off the line is
 * fatal. */
void ptbl_vsort(struct ku_ptbl *tbl, const point_t pt, const vect_t dir, fastf_t *mag,
                fastf_t dist_tol);

/* Every entry of tbl lies in fu and every use in fu of an entry's vertex
 * is listed; fatal otherwise.  Returns 0. */
int nmg_ck_vu_ptbl(const struct ku_ptbl *tbl, const struct faceuse *fu);

/* Fills rs for cutting fu1 along the sorted tbl (fu2 the other face). */
void nmg_face_rs_init(struct nmg_ray_state *rs, struct ku_ptbl *tbl, struct faceuse *fu1,
                      struct faceuse *fu2, const point_t pt, const vect_t dir,
                      struct edge_g_lseg *eg, const struct kn_tol *tol);

/* Adds to rs's face every segment between consecutive vertices of its
 * list that lies inside both faces and is no edge yet, cutting or joining
 * loops; list entries may be replaced by the uses made. */
void nmg_fcut_face(struct nmg_ray_state *rs, struct ku_list *vlfree);

/* Sorts and checks both lists, cuts fu1 along the first and fu2 along
 * the second, and meshes the two faces; returns eg. */
struct edge_g_lseg *nmg_face_cutjoin(struct ku_ptbl *b1, struct ku_ptbl *b2, fastf_t *mag1,
                                     fastf_t *mag2, struct faceuse *fu1, struct faceuse *fu2,
                                     point_t pt, vect_t dir, struct edge_g_lseg *eg,
                                     struct ku_list *vlfree, const struct kn_tol *tol);

/* Cuts fu1 along tbl, already sorted with each vertex's uses adjacent, in
 * the 2-D frame (pt the origin, dir +X, no line geometry). */
void nmg_fcut_face_2d(struct ku_ptbl *tbl, fastf_t *mag, struct faceuse *fu1, struct faceuse *fu2,
                      struct ku_list *vlfree, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_FCUT_H */
