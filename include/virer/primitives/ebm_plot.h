/*
 * virer/primitives/ebm_plot.h: the extruded bitmap's wireframe
 * (ebm/ebm_plot.cpp): every side wall between a solid and an empty cell,
 * merged along its grid line, drawn as a closed rectangle.
 *
 * Invariant: chunks come from rt_vlfree(); nothing else is allocated.
 */
#ifndef VIRER_PRIMITIVES_EBM_PLOT_H
#define VIRER_PRIMITIVES_EBM_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* The walls; 0, or RT_EBM_NO_GRID (nothing drawn) for a record without
 * cells.  The tolerances and the view are not used. */
int rt_ebm_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Five points through mat: a move to (x1, y1, 0), draws to (x1, y1, d),
 * (x2, y2, d), (x2, y2, 0) and back to (x1, y1, 0). */
void rt_ebm_plate(int x1, int y1, int x2, int y2, double d, const mat_t mat, struct ku_list *vhead);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EBM_PLOT_H */
