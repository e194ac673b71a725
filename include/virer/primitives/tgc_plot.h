/*
 * virer/primitives/tgc_plot.h: the wireframe slots the cone (ID_TGC) and
 * cylinder (ID_REC) rows share (primitives/tgc/tgc_plot.cpp).
 *
 * Invariant: a slot that refuses its arguments (-1, with a message)
 * appends nothing to the list.
 */
#ifndef VIRER_PRIMITIVES_TGC_PLOT_H
#define VIRER_PRIMITIVES_TGC_PLOT_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* The 16-point top ellipse (V + H, C, D), the base ellipse (V, A, B) and
 * four side lines: 42 commands.  0, or -1 for a record holding a
 * non-finite number. */
int rt_tgc_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Both ellipses with n points (the mean semi-axis times 2 pi over the
 * view's point spacing, at most 3600) and m side lines (the mean
 * perimeter over the curve gap, 4 to 3600); a cylinder's top is its base
 * moved by H and its side lines run along H.  The line V -> V + H when
 * n < 6.  Appends to vhead, or to the view's list when vhead is null.  0,
 * or -1 for a non-finite record or spacing or gap that is not positive and
 * finite. */
int rt_tgc_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TGC_PLOT_H */
