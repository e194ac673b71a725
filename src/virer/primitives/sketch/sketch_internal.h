/*
 * primitives/sketch/sketch_internal.h: what the sketch's own files share
 * and nobody else needs: the crossings of a horizontal line with the
 * curve (the containment test and the centroid grid both count them, so
 * both decide every point alike), segment release and the usable-knots
 * test of NURBS segments.
 *
 * Invariant: every routine checks vertex indices before reading verts;
 * arrays handed out belong to the caller.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_SKETCH_SKETCH_INTERNAL_H
#define VIRER_PRIMITIVES_SKETCH_SKETCH_INTERNAL_H

#include <stddef.h>

#include "kn/vmath.h"
#include "virer/primitives/sketch.h"

/* A growable array of crossing abscissae. */
struct sketch_xs {
    fastf_t *x;
    size_t n, cap;
};

/* Appends to xs the x of every crossing of the line y = py with the lines
 * and arcs of sp (a line over min <= y < max, an arc split into pieces
 * monotone in y and each taken the same way); with circles set, a full
 * circle adds its two crossings when py lies strictly within it.  Bezier
 * and NURBS segments and bad segments add nothing. */
void sketch_row_crossings(const struct rt_sketch_internal *sp, fastf_t py, struct sketch_xs *xs,
                          int circles);
/* 1 when the crossings xs (any order) leave px inside: an odd count beyond
 * px on the side away from x = 0. */
int sketch_xs_inside(const struct sketch_xs *xs, fastf_t px);
void sketch_xs_free(struct sketch_xs *xs);

/* Frees one segment record and its arrays; an unknown kind is logged and
 * left alone. */
void sketch_seg_free(void *seg);

/* 1 when the knot vector of nsg fits: k_size = c_size + order, finite,
 * non-decreasing, with a non-empty usable range (order >= 1, c_size >=
 * order). */
int sketch_nurb_knots_ok(const struct nurb_seg *nsg);

#endif /* VIRER_PRIMITIVES_SKETCH_SKETCH_INTERNAL_H */
