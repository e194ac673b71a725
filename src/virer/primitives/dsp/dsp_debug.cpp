/*
 * dsp_debug.cpp: the displacement map's plot files of its trace output.
 *
 * Invariant: numbers are taken and files opened and closed under
 * KU_SEM_SYSCALL, so two threads never write one file; nothing here stops
 * the trace when a file cannot be opened.
 */
#include "dsp_debug.h"

#include <string.h>

#include "ku/log.h"
#include "ku/sem.h"
#include "kn/plot.h"

static int dsp_debug_numbers[DSP_PLOT_KINDS];

static const char *const dsp_debug_formats[DSP_PLOT_KINDS] = {
    "dsp_bb%03d.plot3",  "dsp_cell_isect%04d.plot3", "dsp_cell_top%04d.plot3",
    "dsp_tri%03d.plot3", "dsp_seg%04d.plot3",        "dsp_gourand%02d.plot3",
};

/* The kind's message for a file that cannot be opened. */
static void dsp_debug_refused(enum dsp_debug_kind kind, const char *name)
{
    switch (kind) {
    case DSP_PLOT_BB: perror(name); break;
    case DSP_PLOT_CELL_ISECT:
    case DSP_PLOT_CELL_TOP: ku_log("error opening \"%s\"\n", name); break;
    case DSP_PLOT_TRI: ku_log("%s:%d error opening \"%s\"\n", "dsp_ray.cpp", __LINE__, name); break;
    default: break;
    }
}

FILE *dsp_debug_open(enum dsp_debug_kind kind, char *name, size_t n)
{
    FILE *fp;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    snprintf(name, n, dsp_debug_formats[kind], dsp_debug_numbers[kind]++);
    fp = fopen(name, kind == DSP_PLOT_GOURAND ? "w" : "wb");
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (!fp)
        dsp_debug_refused(kind, name);
    return fp;
}

FILE *dsp_debug_open_layer(int layer, char *name, size_t n)
{
    FILE *fp;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    snprintf(name, n, "Dsp_layer%d.plot3", layer);
    fp = fopen(name, "wb");
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (!fp)
        ku_log("%s:%d error opening %s\n", "dsp_prep.cpp", __LINE__, name);
    return fp;
}

void dsp_debug_close(FILE *fp)
{
    if (!fp)
        return;
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fclose(fp);
    ku_semaphore_release(KU_SEM_SYSCALL);
}

void dsp_debug_line(FILE *fp, const fastf_t *stom, const fastf_t *p, const fastf_t *q)
{
    point_t a, b;

    KN_MAT4X3PNT(a, stom, p);
    KN_MAT4X3PNT(b, stom, q);
    kn_plot3_vline(fp, a, b);
}

void dsp_debug_box(FILE *fp, const fastf_t *stom, const fastf_t *min, const fastf_t *max)
{
    point_t lo, hi, p;

    KN_MAT4X3PNT(lo, stom, min);
    KN_MAT4X3PNT(hi, stom, max);
    /* bottom rectangle, one vertical edge, top rectangle */
    kn_plot3_vmove(fp, lo);
    KN_VSET(p, hi[0], lo[1], lo[2]);
    kn_plot3_vcont(fp, p);
    KN_VSET(p, hi[0], hi[1], lo[2]);
    kn_plot3_vcont(fp, p);
    KN_VSET(p, lo[0], hi[1], lo[2]);
    kn_plot3_vcont(fp, p);
    kn_plot3_vcont(fp, lo);
    KN_VSET(p, lo[0], lo[1], hi[2]);
    kn_plot3_vcont(fp, p);
    KN_VSET(p, hi[0], lo[1], hi[2]);
    kn_plot3_vcont(fp, p);
    kn_plot3_vcont(fp, hi);
    KN_VSET(p, lo[0], hi[1], hi[2]);
    kn_plot3_vcont(fp, p);
    KN_VSET(p, lo[0], lo[1], hi[2]);
    kn_plot3_vcont(fp, p);
}
