/*
 * ku/hist.h: ku_hist, counts of samples in equal-width bins, printed as a
 * bar chart.
 *
 * Bin i counts values from hg_min + i * hg_clumpsize on; there are
 * hg_nbins + 1 counters.  Users tally a value into bin
 * (value - hg_min) / hg_clumpsize and raise hg_nsamples themselves.  The
 * magic is 0 before ku_hist_init and all ones after ku_hist_free.  Used by
 * one thread at a time.
 */
#ifndef KU_HIST_H
#define KU_HIST_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_hist {
    uint32_t magic;       /* KU_HIST_MAGIC while initialised */
    double hg_min;        /* floor of the requested minimum */
    double hg_max;        /* ceiling of the requested maximum */
    double hg_clumpsize;  /* width of one bin */
    uint64_t hg_nsamples; /* samples tallied */
    uint64_t hg_nbins;    /* bins */
    uint32_t *hg_bins;    /* hg_nbins + 1 counters */
};

#define KU_CK_HIST(_p) KU_CK_MAGIC(_p, KU_HIST_MAGIC, "ku_hist")

/* Set up h for values from min to max in nbins bins (1 .. 10000); a max
 * not above min becomes min + 1. */
void ku_hist_init(struct ku_hist *h, double min, double max, size_t nbins);

/* Release the bins; a null, never initialised or already freed histogram
 * is ignored. */
void ku_hist_free(struct ku_hist *h);

/* Log the histogram, leaving out empty bins at both ends. */
void ku_hist_pr(const struct ku_hist *h, const char *title);

/* As ku_hist_pr; with suppress 0 every bin is printed. */
void ku_hist_pr_suppress(const struct ku_hist *h, const char *title, int suppress);

KORVID_END_C

#endif /* KU_HIST_H */
