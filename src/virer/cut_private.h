/*
 * cut_private.h: what the files of the space partition share among
 * themselves: the cutting limits, one cutting step of a box, and the cutting
 * of the root on workers.
 *
 * Invariant: private to cut.cpp, cut_split.cpp, cut_workers.cpp and
 * cut_links.cpp.
 */
#ifndef VIRER_CUT_PRIVATE_H
#define VIRER_CUT_PRIVATE_H

#include <stddef.h>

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

/* One step of the cutting of the box at cutp (at depth): 1 when it is now
 * a cut node whose children are worth cutting further, 0 when it stays as
 * it is or the cut separated nothing. */
int rt_ct_step(struct rt_i *rtip, union cutter *cutp, size_t depth);

/* rt_ct_optim of the instance's root on ncpu workers (1: on the calling
 * thread); the tree is the same. */
void rt_ct_optim_workers(struct rt_i *rtip, size_t ncpu);

/* Set the neighbour links of every leaf below the instance's root and mark
 * the instance linked (cut_links.cpp); run on the finished partition. */
void rt_cut_link_cells(struct rt_i *rtip);

#endif /* VIRER_CUT_PRIVATE_H */
