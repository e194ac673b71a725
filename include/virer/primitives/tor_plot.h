/*
 * virer/primitives/tor_plot.h: the wireframe slots of the torus row and
 * the segment counts it shares with the torus's tessellation
 * (primitives/tor/tor_plot.cpp).
 *
 * Invariant: both counts lie in 6..3600 (16 and 8 without a tolerance); a
 * slot that refuses its arguments (-1, with a message) appends nothing.
 */
#ifndef VIRER_PRIMITIVES_TOR_PLOT_H
#define VIRER_PRIMITIVES_TOR_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct rt_tor_internal;
struct view_info;

/* Chords round the axis (*nsweep) and round the tube (*ntube) for the
 * tolerance: rt_circle_seg_count of the distance tolerance (abs, or rel
 * times the outer diameter when that is smaller or abs is unset), both
 * raised to pi / norm + 0.99 (at most 3600) when norm is set. */
void tor_seg_counts(const struct kg_tess_tol *ttol, const struct rt_tor_internal *tip, int *nsweep,
                    int *ntube);

/* Closed circles: ntube parallels to the torus's plane, then nsweep cross
 * sections of the tube.  0, or -1 for a record with a non-finite number or
 * r_a <= 0, or more commands than one call may append. */
int rt_tor_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Outer, inner, top and bottom circles and at least 3 cross sections, the
 * point counts from the view's point spacing (6 to 3600), the section count
 * from primitive_bbox_samples (3 to 3600).  Appends to vhead, or to the
 * view's list when vhead is null.  0, or -1 as rt_tor_plot and for a
 * spacing that is not positive and finite. */
int rt_tor_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TOR_PLOT_H */
