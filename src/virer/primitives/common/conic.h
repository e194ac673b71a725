/*
 * primitives/common/conic.h: the point routines every conic shape's
 * wireframe and tessellation shares: refining a polyline on an arc of a
 * parabola or of a hyperbola until each chord lies close enough to the
 * curve, and a closed loop of points on an ellipse.
 *
 * Invariant: the refinements work in the plane x = 0 (y across the curve,
 * z along its axis), only ever insert nodes strictly between the two end
 * points of the chord they split, keep the list's order and put at most
 * RT_CONIC_MAX_POINTS points on one refined chord.  Private to the
 * library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_CONIC_H
#define VIRER_PRIMITIVES_COMMON_CONIC_H

#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"

/* Points one refined chord may carry, its two end points included: the
 * wireframes' cap on one curve. */
#define RT_CONIC_MAX_POINTS PRIM_PLOT_MAX_POINTS

/* A zeroed node at (0, y, z), for the lists the refinements work on;
 * freed with rt_pnt_list_free (or ku_free) by the list's owner. */
struct rt_pnt_node *rt_conic_node(fastf_t y, fastf_t z);

/* Refine the chord from pts to pts->next (both on the parabola
 * z = b y^2 / r^2 - b, r, b > 0) until every chord lies within dtol of the
 * curve and its normal within ntol radians of the curve's normals at its
 * ends.  Returns the number of nodes inserted; nodes past pts->next are
 * not touched.  A chord whose split point cannot be computed (coincident
 * ends, values that are not numbers) or would not lie strictly between its
 * ends is kept.  When the cap of points is reached a message is logged
 * and the chords left are kept as they are. */
int rt_parabola_subdivide(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t dtol,
                          fastf_t ntol);

/* The same for the branch z >= -b of the hyperbola
 * y^2 / r^2 = ((z + b + c)^2 - c^2) / (b (b + 2c)), c > 0. */
int rt_hyperbola_subdivide(struct rt_pnt_node *pts, fastf_t r, fastf_t b, fastf_t c, fastf_t dtol,
                           fastf_t ntol);

/* out[i] = centre + cos t A + sin t B for t = 0, step, 2 step, ...
 * (step 2 pi / n, the angle accumulated by addition), i = 0 .. n - 1, and
 * out[n] = out[0]; out holds n + 1 points.  Nothing for n < 1. */
void rt_ell_loop(fastf_t *out, const point_t centre, const vect_t A, const vect_t B, int n);

/* Whether a solid within the box lo .. hi resolves far below tol's
 * distance: the model fuses vertices and checks planes at that distance,
 * and coordinates whose rounding comes near it (a solid placed 1e71 mm
 * out) make faces the model cannot sort round their edges.  Logs why not
 * as "<who>: ...". */
int rt_conic_resolvable(const point_t lo, const point_t hi, const struct kn_tol *tol,
                        const char *who);

#endif /* VIRER_PRIMITIVES_COMMON_CONIC_H */
