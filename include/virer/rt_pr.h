/*
 * virer/rt_pr.h: trace renderings of the engine's loaded records: regions,
 * prepared solids, tolerances and boolean trees node by node, and the copy
 * of a vector list through the engine's chunk free list.
 *
 * Invariant: printing never changes a record; every record argument has
 * its magic verified, so a bad pointer is fatal rather than printed.
 */
#ifndef VIRER_RT_PR_H
#define VIRER_RT_PR_H

#include "korvid_export.h"
#include "ku/list.h"

KORVID_BEGIN_C

struct region;
struct soltab;
struct kn_tol;
union tree;

/* Log the region's name, numbers, fastgen mode, colour, temperature,
 * shader and tree, one log call per line. */
void rt_pr_region(const struct region *rp);

/* Log a prepared solid's header, bounds (centre and box on stderr), its
 * region table and the row's own print; a type id outside 1..46 is
 * fatal. */
void rt_pr_soltab(const struct soltab *stp);

/* Log "<addr> TOL dist (sq=dist_sq) perp=.., para=..". */
void rt_pr_tol(const struct kn_tol *tol);

/* Log the tree one node per line, two blanks per depth level, operands
 * at depth + 1, left before right. */
void rt_pr_tree(const union tree *tp, int lvl);

/* Append a copy of src's commands to dest, chunks from RTG's free list. */
void rt_vlist_copy(struct ku_list *dest, const struct ku_list *src);

KORVID_END_C

#endif /* VIRER_RT_PR_H */
