/*
 * voziva/nmg_plot.h: debug drawings of faces as plot3 streams, and the
 * routine every debug plot file of the non-manifold code is opened by.
 *
 * Drawing only reads the model.  Debug files are made only under their
 * callers' debug bits, numbered by process-wide counters taken atomically;
 * a file that cannot be opened is logged and skipped, never fatal.
 */
#ifndef VOZIVA_NMG_PLOT_H
#define VOZIVA_NMG_PLOT_H

#include <stdio.h>

#include "voziva/nmg.h"

KORVID_BEGIN_C

struct kn_vlblock;

/* ---- Debug plot files (plot_file.cpp) ---- */

/* Longest name nmg_plot_vlblock_file makes, terminator included. */
#define NMG_PLOT_NAME_MAX 256

/* Results of nmg_plot_vlblock_file. */
#define NMG_PLOT_WRITTEN 0
#define NMG_PLOT_SKIPPED -1

/*
 * Opens a debug plot file in the current directory for binary writing.
 * With a counter, the name is fmt (one int conversion) applied to the
 * counter's value, which is incremented atomically whether or not the file
 * opens; without one, fmt is the name itself, taken literally.  The name is
 * cut to size - 1 characters into name.  On success logs "overlay %s\n"
 * ("overlay %s for %s\n" with a non-null what) and returns the stream; on
 * failure logs the name with the system error and returns null.  A null
 * name buffer, size 0 or null fmt is fatal.
 */
FILE *nmg_plot_open(char *name, size_t size, const char *fmt, int *counter, const char *what);

/* vbp written by kn_uplot_vlblock into a file opened as by nmg_plot_open
 * (names up to NMG_PLOT_NAME_MAX - 1 characters), then closed.  Returns
 * NMG_PLOT_WRITTEN, or NMG_PLOT_SKIPPED when the file could not be opened. */
int nmg_plot_vlblock_file(const char *fmt, int *counter, const struct kn_vlblock *vbp,
                          const char *what);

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
