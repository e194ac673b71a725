/*
 * voziva/nmg_plot.h: debug drawings of faces as plot3 streams.
 *
 * Drawing only reads the model.  The numbered file of nmg_pl_2fu is made
 * only under its debug bits; its counter is process-wide and unguarded,
 * as debug plotting runs on one thread at a time.
 */
#ifndef VOZIVA_NMG_PLOT_H
#define VOZIVA_NMG_PLOT_H

#include <stdio.h>

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Debug bits of nmg_debug that write plot files. */
#define NMG_DEBUG_PL_ANIM 0x1
#define NMG_DEBUG_PL_LOOP 0x10

/* Draws fu's loops into fp in colour (r, g, b) unless tab[fu->index] is
 * set, then sets it (tab has the model's maxindex entries). */
void nmg_pl_fu(FILE *fp, const struct faceuse *fu, char *tab, int r, int g, int b,
               struct ku_list *vlfree);
/* Under bit 0x10 of nmg_debug only: both faceuses (and their mates when
 * show_mates) into a new plot3 file named by fmt, a printf format of one
 * int, with the next number of a process-wide counter.  Else nothing. */
void nmg_pl_2fu(const char *fmt, const struct faceuse *fu1, const struct faceuse *fu2,
                int show_mates, struct ku_list *vlfree);

KORVID_END_C

#endif /* VOZIVA_NMG_PLOT_H */
