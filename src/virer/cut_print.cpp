/*
 * cut_print.cpp: text and plot renderings of the space partition: the
 * statistics line block of an instance, the node-by-node dump of a
 * subtree, and plot3 outlines of leaf cells.
 *
 * Invariant: these only read the partition; an unknown node kind is
 * reported and skipped.
 */
#include <stdio.h>

#include "ku/hist.h"
#include "ku/log.h"
#include "kn/plot.h"
#include "virer/directory.h"
#include "virer/rt_tree.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"

static const char cut_print_axis[3] = { 'X', 'Y', 'Z' };

/* Name of a solid's object. */
static const char *cut_print_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

void rt_pr_cut_info(const struct rt_i *rtip, const char *title)
{
    int nbox = rtip->rti_cut_count[CUT_BOXNODE];

    /* fixed texts, to the end of the function */
    ku_log("%s %s: %d cut, %d box (%ld empty)\n", title,
           rtip->rti_cut_method == 0 ? "NUBSP" : "unknown", rtip->rti_cut_count[CUT_CUTNODE], nbox,
           (long)rtip->rti_empty_cells);
    ku_log("Cut: maxdepth=%d, nbins=%d, maxlen=%d, avg=%g\n", rtip->rti_cut_maxdepth, nbox,
           rtip->rti_cut_maxlen, (double)rtip->rti_cut_total_solids / (double)nbox);
    ku_hist_pr(&rtip->rti_hist_cell_solids, "cut_tree: Number of primitives per leaf cell");
    ku_hist_pr(&rtip->rti_hist_cell_pieces, "cut_tree: Number of primitive pieces per leaf cell");
    ku_hist_pr(&rtip->rti_hist_depth, "cut_tree: Depth (height)");
}

/* Log n blanks. */
static void cut_print_blanks(size_t n)
{
    ku_log("%*s", (int)n, "");
}

static void cut_print_box(const struct boxnode *bp, size_t depth)
{
    size_t pad = 8 + 3 * depth;
    uint64_t i, j;

    /* fixed texts, to the end of the function */
    ku_log("BOX Contains %zu primitives (%zu alloc), %zu primitives with pieces:\n",
           (size_t)bp->box_count, (size_t)bp->box_capacity, (size_t)bp->box_piece_count);
    cut_print_blanks(pad);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " min", bp->box_min[0], bp->box_min[1],
            bp->box_min[2]);
    cut_print_blanks(pad);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " max", bp->box_max[0], bp->box_max[1],
            bp->box_max[2]);
    for (i = 0; i < bp->box_count; i++) {
        cut_print_blanks(pad);
        /* fixed text */
        ku_log("    %s\n", cut_print_name(bp->box_solids[i]));
    }
    for (i = 0; i < bp->box_piece_count; i++) {
        const struct rt_piecelist *plp = &bp->box_piecelists[i];
        cut_print_blanks(pad);
        /* fixed texts, to the end of the function */
        ku_log("    %s, %ld pieces: ", cut_print_name(plp->stp), (long)plp->npieces);
        for (j = 0; j < plp->npieces; j++)
            ku_log("%ld, ", (long)plp->pieces[j]);
        ku_log("\n");
    }
}

void rt_print_cut(const union cutter *cutp, int lvl)
{
    size_t depth = lvl > 0 ? (size_t)lvl : 0;

    /* fixed texts, to the end of the function */
    ku_log("%p ", (const void *)cutp);
    cut_print_blanks(3 * depth);
    if (cutp == NULL) {
        ku_log("Null???\n");
        return;
    }
    switch (cutp->cut_type) {
    case CUT_CUTNODE:
        /* fixed texts, to the end of the function */
        ku_log("CUT L %c < %f\n", cut_print_axis[cutp->cn.cut_axis], cutp->cn.cut_point);
        rt_print_cut(cutp->cn.cut_left, lvl + 1);
        ku_log("%p ", (const void *)cutp);
        cut_print_blanks(3 * depth);
        ku_log("CUT R %c >= %f\n", cut_print_axis[cutp->cn.cut_axis], cutp->cn.cut_point);
        rt_print_cut(cutp->cn.cut_right, lvl + 1);
        return;
    case CUT_BOXNODE: cut_print_box(&cutp->bn, depth); return;
    default:
        /* fixed text */
        ku_log("Unknown type [%d]\n", cutp->cut_type);
        return;
    }
}

void rt_plot_cut_tree(FILE *fp, const struct rt_i *rtip, const union cutter *cutp, int depth)
{
    switch (cutp->cut_type) {
    case CUT_CUTNODE:
        rt_plot_cut_tree(fp, rtip, cutp->cn.cut_left, depth + 1);
        rt_plot_cut_tree(fp, rtip, cutp->cn.cut_right, depth + 1);
        return;
    case CUT_BOXNODE:
        kn_plot_color(fp, depth % 3 == 0 ? 255 : 0, depth % 3 == 1 ? 255 : 0,
                      depth % 3 == 2 ? 255 : 0);
        kn_plot3_vbox(fp, cutp->bn.box_min, cutp->bn.box_max);
        return;
    default: ku_log("rt_plot_cut_tree: bad node [%d]\n", cutp->cut_type); return;
    }
}
