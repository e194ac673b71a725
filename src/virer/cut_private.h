/*
 * cut_private.h: what the files of the space partition share among
 * themselves: the cutting limits, one cutting step of a box, and the cutting
 * of the root on workers, and the pieces of a cut choice that the build
 * over copied boxes (cut_build.cpp) shares with the one over box nodes.
 *
 * Invariant: private to cut.cpp, cut_root.cpp, cut_split.cpp,
 * cut_workers.cpp, cut_build.cpp and cut_links.cpp.
 */
#ifndef VIRER_CUT_PRIVATE_H
#define VIRER_CUT_PRIVATE_H

#include <math.h>
#include <stddef.h>

#include "kn/vmath.h"

struct rt_i;
union cutter;

/* Cells narrower than this are not cut; cuts closer than CUT_MIN_SIDE to a
 * face are refused. */
#define CUT_MIN_WIDTH 2.0
#define CUT_MIN_SIDE  1.0
/* Below this depth every cell with two or more entries is cut. */
#define CUT_ALWAYS_DEPTH 6
/* A cut lies this far outside the object boundary it follows. */
#define CUT_BOUNDARY_GAP 0.1
/* What a step into the next cell costs a ray, in entries shot: a cut that
 * the count limit does not ask for is made only when it saves more. */
#define CUT_STEP_COST 6.0
/* Piece indices gathered without allocation during one fill. */
#define CUT_FILL_FIXED 512
/* Depth limit of the shallow method. */
#define CUT_SHALLOW_DEPTH 6

/* The search of one axis for the cut position nearest a cell's middle. */
struct cut_assess {
    double middle;
    double where;
    double offcenter;
    double lowest;
    double highest;
    int found; /* where is a candidate's, not the cell's left side */
};

/* A search over the cell's side left..right with no candidate yet. */
void rt_ct_assess_start(struct cut_assess *as, double left, double right);

/* Offer the object boundary c, the cut to lie outside by outside (inline:
 * every solid of every cell cut comes here twice). */
static inline void rt_ct_assess_candidate(struct cut_assess *as, double c, double outside)
{
    double d = fabs(c - as->middle);

    if (c < as->lowest)
        as->lowest = c;
    if (c > as->highest)
        as->highest = c;
    /* Of two candidates equally near the middle the lower one wins, so the
     * cut does not depend on the order of the solids in the cell (which
     * follows the order in which workers finished loading them). */
    if (d < as->offcenter || (as->found && d == as->offcenter && c + outside < as->where)) {
        as->offcenter = d;
        as->where = c + outside;
        as->found = 1;
    }
}

/* Fold the search part, made over other candidates of the same cell, into
 * as: the same as offering them all to as. */
void rt_ct_assess_merge(struct cut_assess *as, const struct cut_assess *part);

/* 1 with *where and *offcenter when the search found a cut worth making on
 * the side left..right, else 0. */
int rt_ct_assess_finish(struct cut_assess *as, double left, double right, double *where,
                        double *offcenter);

/* Whether cutting the cell min..max of n entries at where on axis lowers a
 * ray's expected cost; count(arg, high) gives the entries of the child
 * below (high 0) or above (1), asked for only when the bound does not
 * decide. */
int rt_ct_pays(const point_t min, const point_t max, int axis, double where, size_t n,
               size_t (*count)(void *arg, int high), void *arg);

/* The cut that splits the empty side off the cell box_min..box_max whose
 * contents' boxes span min..max (both clipped here to the cell), or NAN
 * when none qualifies; *axisp gets the axis. */
double rt_ct_empty_position(const point_t box_min, const point_t box_max, point_t min, point_t max,
                            double tol, int *axisp);

/* List every live solid in root, a box node whose solid list has room for
 * all of them, and the unbounded ones also in the instance's infinite box:
 * in chain order, the chains read on ncpu workers (cut_root.cpp). */
void rt_cut_fill_root(struct rt_i *rtip, union cutter *root, size_t ncpu);

/* The cutting of the instance's root, which lists whole solids only (no
 * piece lists), on ncpu workers: the tree of rt_ct_optim followed by
 * rt_split_mostly_empty_cells; the number of empty-side splits. */
int rt_ct_build_solids(struct rt_i *rtip, size_t ncpu);

/* One step of the cutting of the box at cutp (at depth): 1 when it is now
 * a cut node whose children are worth cutting further, 0 when it stays as
 * it is or the cut separated nothing. */
int rt_ct_step(struct rt_i *rtip, union cutter *cutp, size_t depth);

/* rt_ct_optim of the instance's root on ncpu workers (1: on the calling
 * thread); the tree is the same. */
void rt_ct_optim_workers(struct rt_i *rtip, size_t ncpu);

/* Set the neighbour links of every leaf below the instance's root, on
 * ncpu workers, and mark the instance linked (cut_links.cpp); run on the
 * finished partition. */
void rt_cut_link_cells(struct rt_i *rtip, size_t ncpu);

#endif /* VIRER_CUT_PRIVATE_H */
