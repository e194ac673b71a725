/*
 * class_internal.h: the class-list cache shared by the element
 * classifiers (one flag byte per structure index in each of four lists)
 * and the pass that carries many point tests against one shell.
 */
#ifndef VOZIVA_CLASS_INTERNAL_H
#define VOZIVA_CLASS_INTERNAL_H

#include "voziva/nmg_bool.h"

#define CLASS_DEBUG 0x100

static inline int class_trace(void)
{
    return (nmg_debug & CLASS_DEBUG) != 0;
}

/* The status cached at index (in: list 0, on: 1 or 2, out: 3), or 0. */
static inline int class_cached(char **classlist, int32_t index)
{
    if (classlist[NMG_CLASS_AinB][index])
        return INSIDE;
    if (classlist[NMG_CLASS_AonBshared][index] || classlist[NMG_CLASS_AonBanti][index])
        return ON_SURF;
    if (classlist[NMG_CLASS_AoutB][index])
        return OUTSIDE;
    return 0;
}

static inline void class_mark(char **classlist, int list, int32_t index)
{
    classlist[list][index] = 1;
}

/* ---- Many point tests against one shell (class_shell.cpp) ---- */

struct class_pass;
struct xray;
struct nmg_rt_face_tree;
struct nmg_hitmiss;

/* A pass of point tests against s, which must not change until
 * class_pass_end: s's faces put in a hierarchy, one ray table for every
 * ray (made here, once).  Null, and the plain tests serve, when
 * nmg_class_plain_loops is set.  A pass a fatal error left open on this
 * thread is freed here. */
struct class_pass *class_pass_begin(const struct shell *s, const struct kn_tol *tol);

/* Ends pass p (null: nothing). */
void class_pass_end(struct class_pass *p);

/* nmg_class_pnt_s, answered through p when p was begun on s. */
int class_pass_pnt_s(struct class_pass *p, const point_t pt, const struct shell *s,
                     int in_or_out_only, struct ku_list *vlfree, const struct kn_tol *tol);

/* nmg_class_ray_vs_shell with the caller's face hierarchy over s (or
 * null), its zero-filled table (one slot per index, left zero-filled) and
 * manifold table (class_ray.cpp). */
int class_ray_in_pass(struct xray *rp, const struct shell *s, int in_or_out_only,
                      struct nmg_rt_face_tree *faces, struct nmg_hitmiss **table, char *manifolds,
                      struct ku_list *vlfree, const struct kn_tol *tol);

/* The class of v (no use of v lies in p's shell) carried over from a
 * neighbour across one of v's edges whose class is cached in or out,
 * when p's shell bounds a solid and no face of it comes near that edge:
 * NMG_CLASS_AinB or NMG_CLASS_AoutB, what the point test would answer;
 * NMG_CLASS_Unknown when nothing carries (p null included). */
int class_pass_carry(struct class_pass *p, const struct vertex *v, char **classlist,
                     const struct kn_tol *tol);

/* The element classifiers through pass p (null: the plain point tests);
 * class_vu_vs_s and the others are these with no pass. */
int class_vu_vs_s_in(struct vertexuse *vu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol);
int class_eu_vs_s_in(struct edgeuse *eu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol);
int class_lu_vs_s_in(struct loopuse *lu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol);

/* The class of lu, a face loop lying on s that matches no loop of s, from
 * a loop of s across one of lu's edges that covers the same patch: both
 * loops on the same side of the edge, each within tolerance of the other's
 * plane; NMG_CLASS_AonBshared when they run along the edge the same way,
 * NMG_CLASS_AonBanti when opposite, NMG_CLASS_Unknown when no loop of s
 * covers lu so (class_overlap.cpp). */
int class_lu_overlap(const struct loopuse *lu, const struct shell *s, const struct kn_tol *tol);

#endif /* VOZIVA_CLASS_INTERNAL_H */
