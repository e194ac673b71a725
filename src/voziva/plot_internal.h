/*
 * plot_internal.h: the temporary vlblock the plot units draw into, over
 * the caller's free-chunk list or, when the caller has none, a private one
 * whose chunks are released with the block.
 */
#ifndef VOZIVA_PLOT_INTERNAL_H
#define VOZIVA_PLOT_INTERNAL_H

#include "kn/vlist.h"
#include "ku/list.h"

struct plot_scratch {
    struct ku_list own;     /* private free list when the caller has none */
    struct ku_list *vlfree; /* the free list in use */
    struct kn_vlblock *vbp; /* 32 slots */
};

/* A new block over vlfree (null: over ps->own). */
void plot_scratch_begin(struct plot_scratch *ps, struct ku_list *vlfree);
/* Frees the block; a private free list's chunks go back to the heap. */
void plot_scratch_end(struct plot_scratch *ps);

#endif /* VOZIVA_PLOT_INTERNAL_H */
