/*
 * hist.cpp: histogram set-up, release and printing.
 *
 * Invariant of an initialised histogram: 1 <= hg_nbins <= 10000,
 * hg_clumpsize > 0 and hg_bins holds hg_nbins + 1 counters.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/hist.h"

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"

#define KUH_MAX_BINS    10000
#define KUH_FREED_MAGIC 0xffffffffU

/* The ends pass through a 32-bit integer; values it cannot hold saturate
 * (and NaN reads as 0) instead of overflowing the conversion. */
static double kuh_through_int32(double v)
{
    if (!(v == v))
        return 0.0;
    if (v <= (double)INT32_MIN)
        return (double)INT32_MIN;
    if (v >= (double)INT32_MAX)
        return (double)INT32_MAX;
    return (double)(int32_t)v;
}

void ku_hist_init(struct ku_hist *h, double min, double max, size_t nbins)
{
    if (h == NULL || ((uintptr_t)h & 7) != 0)
        ku_badmagic((const uint32_t *)h, KU_HIST_MAGIC, "ku_hist", __FILE__, __LINE__);
    if (!(min < max))
        max = min + 1;
    if (nbins == 0)
        nbins = 1;
    else if (nbins > KUH_MAX_BINS)
        nbins = KUH_MAX_BINS;
    h->hg_min = kuh_through_int32(floor(min));
    h->hg_max = kuh_through_int32(ceil(max));
    h->hg_clumpsize = (max - min) / (double)nbins;
    if (!(h->hg_clumpsize > 0))
        h->hg_clumpsize = 1;
    h->hg_nsamples = 0;
    h->hg_nbins = nbins;
    h->hg_bins = (uint32_t *)ku_calloc(nbins + 1, sizeof(uint32_t), "ku_hist bins");
    h->magic = KU_HIST_MAGIC;
}

void ku_hist_free(struct ku_hist *h)
{
    if (h == NULL || h->magic == 0 || h->magic == KUH_FREED_MAGIC)
        return;
    KU_CK_HIST(h);
    ku_free(h->hg_bins, "ku_hist bins");
    h->hg_bins = NULL;
    h->hg_nbins = 0;
    h->magic = KUH_FREED_MAGIC;
}

void ku_hist_pr(const struct ku_hist *h, const char *title)
{
    ku_hist_pr_suppress(h, title, 1);
}

void ku_hist_pr_suppress(const struct ku_hist *h, const char *title, int suppress)
{
    KU_CK_HIST(h);
    uint64_t maxcount = 1;
    for (uint64_t i = 0; i <= h->hg_nbins; i++)
        if (h->hg_bins[i] > maxcount)
            maxcount = h->hg_bins[i];

    /* Printed range [first, last); empty when nothing was counted. */
    uint64_t first = 0, last = h->hg_nbins + 1;
    if (suppress) {
        while (first < last && h->hg_bins[first] == 0)
            first++;
        while (last > first && h->hg_bins[last - 1] == 0)
            last--;
    }

    ku_log("\nHistogram of %s\nmin=%g, max=%g, nbins=%zd, clumpsize=%g\n"
           "%ld samples collected, highest count was %ld\n\n Value      Count Rel%%|  Bar Graph\n",
           title, h->hg_min, h->hg_max, (ssize_t)h->hg_nbins, h->hg_clumpsize, (long)h->hg_nsamples,
           (long)maxcount);

    char marks[51];
    for (uint64_t i = first; i < last; i++) {
        uint32_t count = h->hg_bins[i];
        int percent = (int)(count * 100.0 / (double)maxcount);
        int nmarks = percent * 50 / 100;
        if (count > 0 && nmarks < 1)
            nmarks = 1;
        memset(marks, '#', (size_t)nmarks);
        marks[nmarks] = '\0';
        ku_log("%8g %8ld %3d |%s\n", h->hg_min + (double)i * h->hg_clumpsize, (long)count, percent,
               marks);
    }
}
