/*
 * ebm_edges.h: the outline edges of an extruded bitmap's solid cells on
 * the grid lines of its local XY plane, and their sorting into loops, for
 * the tessellation (ebm_edges.cpp).  Private to the library.
 *
 * Invariant: a collected edge runs along one grid line with x1 <= x2 and
 * y1 <= y2 until sorting turns it to follow its loop; solid_right tells
 * on which side of the edge, travelled from (x1, y1) to (x2, y2), the
 * solid cells lie.
 */
#ifndef VIRER_PRIMITIVES_EBM_EDGES_H
#define VIRER_PRIMITIVES_EBM_EDGES_H

#include <stddef.h>

#include "ku/list.h"

struct rt_ebm_internal;
struct vertex;

struct ebm_edge {
    struct ku_list l;            /* link; magic EBM_EDGE_MAGIC */
    int x1, y1;                  /* first end point, grid coordinates */
    int x2, y2;                  /* second end point */
    int solid_right;             /* 1: the solid lies right of (x1, y1) -> (x2, y2) */
    struct vertex *start_vertex; /* the vertex at (x1, y1), null until a face is made */
};

/* Every outline edge of eip's cells (a grid must be present) into head,
 * each put at the list's head, from a block of edges the caller frees with
 * ku_free(*block, "ebm edges"); the number of edges. */
size_t ebm_collect_edges(struct ku_list *head, struct ebm_edge **block,
                         const struct rt_ebm_internal *eip);

/* Reorders the edges of head so that every loop's edges follow one
 * another, each starting where the previous one ends (ends swapped and
 * solid_right inverted where needed); a loop starts at the remaining
 * vertical edge of least (x1, y1) and turns right where two loops touch.
 * The edge count of the longest loop, 0 for an empty list.  Edges that do
 * not close into loops are fatal.  Time linear in the edges (edges are
 * found by end point). */
int rt_ebm_sort_edges(struct ku_list *head);

#endif /* VIRER_PRIMITIVES_EBM_EDGES_H */
