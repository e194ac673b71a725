/*
 * isect_internal.h: small helpers the shell-cracking files share: the
 * outward plane of a faceuse, the next edgeuse of a loop, the box test
 * with tolerance, the model vertex search the cracking uses, and the
 * unwind routine of a call's temporary tables.
 *
 * Invariant: read-only but for the unwind routine, which frees only the
 * tables it is handed; the vertex search returns what the model walk
 * (nmg_find_pnt_in_model) returns.
 */
#ifndef VOZIVA_ISECT_INTERNAL_H
#define VOZIVA_ISECT_INTERNAL_H

#include "kn/vmath.h"
#include "ku/ptbl.h"
#include "voziva/nmg.h"

#define ISECT_DEBUG_PLOT    0x10U
#define ISECT_DEBUG_TRACE   0x20U
#define ISECT_DEBUG_VERIFY  0x40U
#define ISECT_DEBUG_PLOTANY 0x200820U
#define ISECT_DEBUG_VULIST  0x200000U
#define ISECT_ZERO          1.0e-77

/* The temporary tables of one call, registered with the unwind chain as
 * one record; null slots and tables already freed (ku_ptbl_free zeroes
 * them) are passed over. */
struct isect_tables {
    struct ku_ptbl *t[4];
};

static inline void isect_free_live_table(struct ku_ptbl *t)
{
    if (t && t->l.magic == KU_PTBL_MAGIC)
        ku_ptbl_free(t);
}

static inline void isect_unwind_tables(void *arg)
{
    struct isect_tables *h = (struct isect_tables *)arg;
    for (int i = 0; i < 4; i++)
        isect_free_live_table(h->t[i]);
}

/* fu's plane turned outward for fu: negated when exactly one of "fu is
 * not OT_SAME" and "the face is flipped" holds. */
static inline void isect_fu_plane(plane_t pl, const struct faceuse *fu)
{
    const fastf_t *N = fu->f_p->g.plane_p->N;
    int neg = (fu->orientation != OT_SAME) != (fu->f_p->flip != 0);
    for (int i = 0; i < 4; i++)
        pl[i] = neg ? -N[i] : N[i];
}

/* Signed distance of p from plane pl. */
static inline fastf_t isect_pl_dist(const plane_t pl, const fastf_t *p)
{
    return KN_VDOT(pl, p) - pl[3];
}

/* The edgeuse after eu in its loop, circularly (the mate for a wire). */
static inline struct edgeuse *isect_next_eu(const struct edgeuse *eu)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return eu->eumate_p;
    const struct ku_list *n = eu->l.forw;
    if (n == &eu->up.lu_p->down_hd)
        n = n->forw;
    return (struct edgeuse *)n;
}

/* The edgeuse before eu in its loop, circularly. */
static inline struct edgeuse *isect_prev_eu(const struct edgeuse *eu)
{
    const struct ku_list *p = eu->l.back;
    if (p == &eu->up.lu_p->down_hd)
        p = p->back;
    return (struct edgeuse *)p;
}

/* The vertex at eu's far end. */
static inline struct vertex *isect_end_v(const struct edgeuse *eu)
{
    return eu->eumate_p->vu_p->v_p;
}

/* 1 when the boxes are apart by more than dist on some axis. */
static inline int isect_boxes_apart(const fastf_t *min1, const fastf_t *max1, const fastf_t *min2,
                                    const fastf_t *max2, fastf_t dist)
{
    for (int i = 0; i < 3; i++)
        if (min1[i] > max2[i] + dist || min2[i] > max1[i] + dist)
            return 1;
    return 0;
}

/* A model vertex within tolerance of pt: the one nmg_find_pnt_in_model's
 * walk finds first, answered from the current crack's vertex index when
 * one is active. */
struct vertex *isect_find_pnt(const struct model *m, const point_t pt, const struct kn_tol *tol);

/* Records a vertex the cracking made, given its coordinates: counted, and
 * indexed for the rest of the crack. */
void isect_new_vertex(const struct vertex *v);

/* Counts a face pair handed to the face routine. */
void isect_count_pair(void);

/* The vertex index of one crack of m (none when m is null or under
 * nmg_isect_plain_loops);
 * a leftover index of an interrupted crack is freed first.  The counters
 * restart. */
void isect_vindex_begin(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol);
void isect_vindex_end(void);

#endif /* VOZIVA_ISECT_INTERNAL_H */
