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

KORVID_END_C

#endif /* VOZIVA_NMG_FCUT_H */
