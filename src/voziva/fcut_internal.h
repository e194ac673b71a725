/*
 * fcut_internal.h: the face cutter's trace printing, shared by the cutter
 * and its choices.  Printing only reads the lists and the faces.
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

#endif /* VOZIVA_FCUT_INTERNAL_H */
