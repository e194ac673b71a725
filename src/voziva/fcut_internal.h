/*
 * fcut_internal.h: the face cutter's trace printing, shared by the cutter
 * and its choices, and its repair of a lone vertex touching an edge.
 * Printing only reads the lists and the faces.
 */
#ifndef VOZIVA_FCUT_INTERNAL_H
#define VOZIVA_FCUT_INTERNAL_H

#include "voziva/nmg_fcut.h"

/* The cutter's trace bit of nmg_debug. */
#define FCUT_DEBUG_TRACE 0x200000U

/* The sorted list of one face: its title line, then per entry its index,
 * its distance and the use in brief. */
void fcut_trace_list(const struct ku_ptbl *tbl, const fastf_t *mag);

/* Logs "screwy" when the list mixes uses of fu (face number which) with
 * others, and the missing-face line when its first entry is not of fu. */
void fcut_trace_check(const struct ku_ptbl *tbl, const struct faceuse *fu, int which);

/* The state record: the face's orientation and plane, the line, the left
 * vector, the uses on the line and every loop of the face with each edge's
 * direction and length. */
void fcut_trace_state(const struct nmg_ray_state *rs);

/* Before a join between vp's group [ps, pe) and vn's group [ns, ne): when
 * one vertex's only use is a vertex loop whose point the loop classifier
 * puts on an edge of a loop holding the other vertex (an edge of this
 * shell alone), that edge is split at the vertex, the vertex loop killed
 * and the entry replaced by the new use.  1 when the face changed (the
 * step is to be taken again), 0 when nothing did. */
int fcut_settle_touching(struct nmg_ray_state *rs, int ps, int pe, int ns, int ne,
                         struct ku_list *vlfree);

#endif /* VOZIVA_FCUT_INTERNAL_H */
