/*
 * primitives/common/profile_plot.h: the drawing of 2-D profile curves that
 * the sketch (with the extrusion and the revolution) and the annotation
 * share: chord tolerances, arc angle steps and the Bezier subdivision,
 * each drawing into a caller's point sink that places (x, y) in its own
 * frame.
 *
 * Invariant: a Bezier drawing stays within PROFILE_BEZ_WORK point updates
 * whatever its points and tolerance, so it always ends.  Private to the
 * library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PROFILE_PLOT_H
#define VIRER_PRIMITIVES_COMMON_PROFILE_PLOT_H

#include "kn/vmath.h"

struct kg_tess_tol;

#define PROFILE_BIG_TOL       1e73
/* Work allowance of one Bezier drawing, in de Casteljau point updates;
 * the subdivision stops at depth 64 whatever its start. */
#define PROFILE_BEZ_WORK      (1L << 26)
#define PROFILE_BEZ_MAX_DEPTH 64

/* Where a drawing goes: emit(ctx, x, y, cmd) with a vector-list command. */
struct profile_sink {
    void (*emit)(void *ctx, fastf_t x, fastf_t y, int cmd);
    void *ctx;
};

/* The chord tolerance of a curve whose control vertices span a box of
 * diagonal diag: the absolute tolerance (when positive, at most
 * PROFILE_BIG_TOL), lowered to rel * diag when rel is positive. */
fastf_t rt_profile_chord_tol(const struct kg_tess_tol *ttol, fastf_t diag);

/* The angle step of arcs and circles of radius r: at most 45 degrees, and
 * within the absolute, relative and normal (degrees) tolerances that are
 * set. */
fastf_t rt_profile_angle_step(const struct kg_tess_tol *ttol, fastf_t r);

/* Diagonal of the 2-D box of the n vertices verts[ctl[i]] (indices already
 * checked); 0 for none. */
fastf_t rt_profile_diag(const point2d_t *verts, const int *ctl, int n);

/* The Bezier curve of degree deg >= 2 over verts[ctl[0 .. deg]] (indices
 * already checked) into sink, subdivided until flat within eps: one move,
 * then draws. */
void rt_profile_bezier(const struct profile_sink *sink, const point2d_t *verts, const int *ctl,
                       int deg, fastf_t eps);

#endif /* VIRER_PRIMITIVES_COMMON_PROFILE_PLOT_H */
