/*
 * virer/primitives/cline_plot.h: the wireframe of the line element row
 * (primitives/cline/cline_plot.cpp): 16-point circles at both ends with
 * four lines along the axis, and again at the inner radius of a tube
 * (0 < thickness < radius).
 *
 * Invariant: the plot only reads the record; it keeps no state.
 */
#ifndef VIRER_PRIMITIVES_CLINE_PLOT_H
#define VIRER_PRIMITIVES_CLINE_PLOT_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* Appends the wireframe to vhead (a list head, else fatal): 6 moves and
 * 36 draws, twice that for a tube.  The tolerances and view are not used.
 * 0. */
int rt_cline_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_CLINE_PLOT_H */
