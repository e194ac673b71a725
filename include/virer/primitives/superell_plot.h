/*
 * virer/primitives/superell_plot.h: the fixed wireframe of the
 * superellipsoid row (primitives/superell/superell_plot.cpp).
 *
 * Invariant: a refused call (-1, with a message) appends nothing.
 */
#ifndef VIRER_PRIMITIVES_SUPERELL_PLOT_H
#define VIRER_PRIMITIVES_SUPERELL_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* The 16 points of the superellipse V + sign(c_i)|c_i|^p A +
 * sign(s_i)|s_i|^p B, (c_i, s_i) the coefficients of rt_ell_16_points;
 * p = 1 gives that ellipse.  p must be positive. */
void rt_superell_16_points(point_t out[16], const point_t V, const vect_t A, const vect_t B,
                           double p);

/* The three principal sections, 17 commands each: (V, A, B) with exponent
 * e, (V, B, C) and (V, A, C) with n.  0, or -1 for a record holding a
 * non-finite number or an exponent that is not positive. */
int rt_superell_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SUPERELL_PLOT_H */
