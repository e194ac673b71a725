/*
 * plot_file.cpp: the one way the non-manifold code opens a debug plot
 * file: a name numbered from a process-wide counter, the "overlay" line in
 * the log, and an open failure logged and passed over.
 *
 * Invariant: debug output never changes a result and never ends the
 * process.  Counters are taken with an atomic fetch-and-add, so booleans
 * running on different threads never write to one name.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kn/vlist.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_plot.h"

/* strerror_r comes in two shapes; both give a text without shared state. */
__attribute__((unused)) static const char *plot_file_errtext(int rc, const char *buf)
{
    return rc == 0 ? buf : "unknown error";
}
__attribute__((unused)) static const char *plot_file_errtext(const char *text, const char *)
{
    return text;
}

FILE *nmg_plot_open(char *name, size_t size, const char *fmt, int *counter, const char *what)
{
    if (!name || size == 0 || !fmt)
        ku_bomb("nmg_plot_open(): no name buffer or name\n");
    if (counter)
        snprintf(name, size, fmt, __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED));
    else
        snprintf(name, size, "%s", fmt);
    FILE *fp = fopen(name, "wb");
    if (!fp) {
        int err = errno;
        char buf[128] = "";
        ku_log("%s: %s\n", name, plot_file_errtext(strerror_r(err, buf, sizeof(buf)), buf));
        return NULL;
    }
    if (what)
        ku_log("overlay %s for %s\n", name, what);
    else
        ku_log("overlay %s\n", name);
    return fp;
}

int nmg_plot_vlblock_file(const char *fmt, int *counter, const struct kn_vlblock *vbp,
                          const char *what)
{
    KN_CK_VLBLOCK(vbp);
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof(name), fmt, counter, what);
    if (!fp)
        return NMG_PLOT_SKIPPED;
    kn_uplot_vlblock(fp, vbp);
    fclose(fp);
    return NMG_PLOT_WRITTEN;
}
