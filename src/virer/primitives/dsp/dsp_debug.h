/*
 * dsp/dsp_debug.h: the displacement map's trace output under the terrain
 * debug bit: numbered plot files in the current directory and box
 * outlines drawn in model space.  Private to the map's files.
 *
 * Invariant: a plot file takes its running number and is opened and
 * closed under KU_SEM_SYSCALL; a file that cannot be opened is skipped
 * with its message, never a fatal error.
 */
#ifndef VIRER_PRIMITIVES_DSP_DEBUG_H
#define VIRER_PRIMITIVES_DSP_DEBUG_H

#include <stdio.h>

#include "kn/vmath.h"
#include "virer/debug.h"

/* The terrain primitives' debug bit of rt_debug. */
#define RT_DEBUG_TERRAIN RT_DEBUG_HF
#define DSP_TRACE        (rt_debug & RT_DEBUG_TERRAIN)

/* Running numbers, one per kind of plot file. */
enum dsp_debug_kind {
    DSP_PLOT_BB,
    DSP_PLOT_CELL_ISECT,
    DSP_PLOT_CELL_TOP,
    DSP_PLOT_TRI,
    DSP_PLOT_SEG,
    DSP_PLOT_GOURAND,
    DSP_PLOT_KINDS
};

/* A new plot file of kind (its name, with the kind's next number, into
 * name of n bytes), or null with the kind's message when it cannot be
 * opened. */
FILE *dsp_debug_open(enum dsp_debug_kind kind, char *name, size_t n);
/* The layer file "Dsp_layer<layer>.plot3", or null with its message. */
FILE *dsp_debug_open_layer(int layer, char *name, size_t n);
void dsp_debug_close(FILE *fp);

/* The outline of the solid-space box min .. max through stom. */
void dsp_debug_box(FILE *fp, const fastf_t *stom, const fastf_t *min, const fastf_t *max);
/* The line p .. q (solid space) through stom. */
void dsp_debug_line(FILE *fp, const fastf_t *stom, const fastf_t *p, const fastf_t *q);

#endif /* VIRER_PRIMITIVES_DSP_DEBUG_H */
