/*
 * virer/primitives/ell_plot.h: the wireframe slots of the ellipsoid and
 * sphere rows (primitives/ell/ell_plot.cpp): the fixed wireframe of three
 * 16-point ellipses and the view-dependent one of rings across the first
 * semi-axis.
 *
 * Invariant: a slot that refuses its arguments (-1, with a message)
 * appends nothing to the list.
 */
#ifndef VIRER_PRIMITIVES_ELL_PLOT_H
#define VIRER_PRIMITIVES_ELL_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* The ellipses (V, A, B), (V, B, C), (V, A, C), 17 commands each; 0, or -1
 * for a record holding a non-finite number. */
int rt_ell_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* n points per curve from the mean semi-axis and the view's point spacing
 * (at most 3600): rings across A (their count the box's mean extent over
 * the spacing, at most 3600), and the ellipses (V, A, C) and (V, A, B); a
 * single point at V when n <= 3.  Appends to vhead, or to the view's list
 * when vhead is null.  0, or -1 (nothing appended) for a non-finite record,
 * a spacing that is not positive and finite, or more commands than one
 * call may append. */
int rt_ell_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);

/* k rings of n points stacked along S: ring i (1..k) centred at
 * V + (t / |S|) S, t = -|S| + 2 i |S| / (k + 1), with semi-axes sqrt(1 -
 * t^2/|S|^2) r1 and r2.  Nothing for k <= 0. */
void ell_adaptive_rings(struct ku_list *vhead, const point_t V, const vect_t r1, const vect_t r2,
                        const vect_t S, int k, int n);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ELL_PLOT_H */
