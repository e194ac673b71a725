/*
 * primitives/extrude/extrude_xing.h: crossings of a 2-D probe line with
 * the segments of a profile, shared by the extrusion's shot (in its local
 * frame) and its loop classification (in sketch coordinates).
 *
 * Invariant: every routine counts by one rule, so that crossings of a
 * closed outline have the parity of the point's inside-ness: a vertex
 * lying on the probe's line (its side within a relative 1e-12 of zero is
 * taken as zero) belongs to the side below the line, and a segment
 * crosses there only when its points next to the vertex lie above.
 * Passing through a vertex thus gives one crossing, touching one gives
 * none or two at that vertex (extrude_xing_cancel removes such pairs).
 * Private to the library.
 */
#ifndef VIRER_PRIMITIVES_EXTRUDE_XING_H
#define VIRER_PRIMITIVES_EXTRUDE_XING_H

#include <stddef.h>

#include "kn/vmath.h"

/* The probe P + t D (D need not be unit; t is its parameter). */
struct extrude_probe {
    fastf_t P[2], D[2];
};

/* One crossing: its parameter, the vertex when it lies at a segment end
 * on the line (else -1), and the curve normal for Bezier crossings. */
struct extrude_xing {
    fastf_t t;
    int vertex;
    fastf_t normal[2];
};

/* Which side of the probe's line p lies on: > 0 above, 0 on it or below
 * within the snap, < 0 below. */
fastf_t extrude_xing_side(const struct extrude_probe *pr, const fastf_t *p);

/* Line from a (vertex ia) to b (vertex ib): 0 or 1 crossing into out. */
int extrude_xing_line(const struct extrude_probe *pr, const fastf_t *a, const fastf_t *b, int ia,
                      int ib, struct extrude_xing *out);

/* An arc of the ellipse about C of perpendicular semi-axes A and B (the
 * circle's image), from S (vertex is) to E (vertex ie), running from A
 * towards B (the reverse when cw is set); full: the whole ellipse (S, E
 * unused).  0 to 2 crossings into out; -1 for a degenerate ellipse. */
int extrude_xing_arc(const struct extrude_probe *pr, const fastf_t *C, const fastf_t *A,
                     const fastf_t *B, const fastf_t *S, const fastf_t *E, int is, int ie, int cw,
                     int full, struct extrude_xing out[2]);

/* A Bezier curve of degree n over ctl[0..n] (vertex is at ctl[0], ie at
 * ctl[n]): the number of crossings, in a new array at *out when there are
 * any (the caller frees it, label "extrude bezier crossings"). */
int extrude_xing_bezier(const struct extrude_probe *pr, const point2d_t *ctl, int n, int is, int ie,
                        struct extrude_xing **out);

/* Removes from x[0..n) every pair of crossings at one vertex (the outline
 * touches the line there); the number left, order kept. */
size_t extrude_xing_cancel(struct extrude_xing *x, size_t n);

#endif /* VIRER_PRIMITIVES_EXTRUDE_XING_H */
