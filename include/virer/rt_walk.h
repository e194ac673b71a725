/*
 * virer/rt_walk.h: the walk of one ray through the cells of the space
 * partition: the shooter's walk state, the step to the next leaf cell, and
 * the distance behind the ray's start from which solids with pieces must
 * be shot.
 *
 * Invariant: a walk state belongs to the thread shooting its ray and lives
 * for that ray; the partition is only read.  Cells come back in the order
 * the ray meets them, each once, then the infinite box once when it lists
 * anything, then null.
 */
#ifndef VIRER_RT_WALK_H
#define VIRER_RT_WALK_H

#include "korvid_export.h"
#include "ku/bitv.h"
#include "kn/vmath.h"
#include "virer/rt_ray.h"

KORVID_BEGIN_C

union cutter;
struct application;
struct resource;

/* Pushes past a stalled cell boundary before the ray is cut short. */
#define RT_WALK_MAX_PUSHES 4

/* Far sides a stacked walk keeps at once; past that the stack is folded
 * into one descent from the root over the rest of the ray. */
#define RT_WALK_STACK_DEPTH 48

/* A subtree of the partition and the part of the ray inside it. */
struct rt_walk_entry {
    const union cutter *node;
    double tmin;
    double tmax;
};

/* The walk state, kept by the shooter on its stack. */
struct rt_shootray_status {
    double dist_corr;   /* caller's-ray distance to newray's start */
    double odist_corr;  /* -99, trace lines only */
    double box_start;   /* where the ray enters the current cell */
    double obox_start;  /* -99, trace lines only */
    double box_end;     /* where it leaves the current cell */
    double obox_end;    /* -99, trace lines only */
    double model_start; /* where it enters and leaves the model box */
    double model_end;
    struct xray newray; /* the ray restarted at the cell's entry */
    struct application *ap;
    struct resource *resp;
    vect_t inv_dir; /* inverse direction, infinite for 0 */
    vect_t abs_inv_dir;
    int step_sign[3];             /* -1, 0 or 1 per axis */
    const union cutter *lastcut;  /* the last cell returned */
    const union cutter *lastcell; /* the first node of the walk */
    const union cutter *curcut;   /* where descents start; null when over */
    point_t walk_min;             /* the bounds of the walk */
    point_t walk_max;
    struct rt_shootray_status *old_status; /* saved outer state, or null */
    int box_num;                           /* cells requested so far */
    /* Stacked walk (rt_walk_stack_start): the subtrees still ahead of the
     * ray, nearest on top; walk_sp 0 when the walk steps point by point. */
    int walk_stacked;
    int walk_sp;
    int walk_skip;       /* box_walk_skip bits of the leaves passed over */
    int walk_skip_after; /* ... once a cell's solids have been shot */
    /* The last leaf passed over since the last one returned, or null. */
    const union cutter *walk_passed;
    double walk_passed_tmin, walk_passed_tmax;
    struct rt_walk_entry walk_stack[RT_WALK_STACK_DEPTH];
};

/* The next leaf cell along the ray, or null when the walk is over; with a
 * cell, dist_corr, box_start, box_end, lastcut and newray describe it.  A
 * ray that stalls at a cell boundary is pushed forward by a small step
 * relative to its distance; after RT_WALK_MAX_PUSHES pushes without a new
 * cell it is cut short (logged, and counted in the resource's
 * re_rays_truncated). */
const union cutter *rt_advance_to_next_cell(struct rt_shootray_status *ssp);

/* Make the walk of ssp (set up as for rt_advance_to_next_cell, with
 * box_start and model_end final) a stacked one: one descent of the cut
 * tree per ray, each subtree entered over the part of the ray inside it,
 * cells the ray meets for no length and, on a linked partition, cells
 * that list nothing passed over without being returned (counted in
 * re_empty_cells).  The caller shoots the solids of every cell returned
 * that ends at or after -2: when the walk starts there, cells that list
 * only solids every leaf lists are passed over after the first cell
 * returned (their entries counted in re_dup_skips), unless the ray has a
 * length or the shooter traces its cells; the infinite box then comes
 * with the state of the last listed cell the ray crossed, passed over or
 * not (box_start = box_end, as the shooter leaves it).  Its cells start
 * newray at their entry (dist_corr = box_start); the other walk starts it
 * a tolerance past it, so the two walks' shots agree to rounding, not bit
 * for bit. */
void rt_walk_stack_start(struct rt_shootray_status *ssp, const union cutter *root);

/* The distance behind the ray's start, at most -2, from which solids with
 * pieces must be shot; those solids are marked in solidbits. */
double rt_backing_distance(struct rt_shootray_status *ssp, struct ku_bitv *solidbits);

KORVID_END_C

#endif /* VIRER_RT_WALK_H */
