/*
 * virer/primitives/brep_plot.h: the wireframe slots of the B-rep row
 * (primitives/brep/brep_plot.cpp): the B-rep's edges, and iso-parameter
 * lines on faces whose surfaces of revolution or sum surfaces close on
 * themselves; plain at a distance tolerance, or adaptive to the view's
 * point spacing.
 *
 * Invariant: both slots draw from the record's B-rep (not a prepared
 * solid) and change nothing of it; they append line moves and draws to
 * the caller's list.
 */
#ifndef VIRER_PRIMITIVES_BREP_PLOT_H
#define VIRER_PRIMITIVES_BREP_PLOT_H

#include "korvid_export.h"
#include "ku/list.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct rt_db_internal;
struct view_info;

/* Appends the face iso-lines and every edge as a polyline at tol's dist
 * (tol null: the default tolerance; ttol and info are not used);
 * RT_BREP_OK, or RT_BREP_FAIL (nothing appended, a message) for a record
 * whose B-rep the preparation took. */
int rt_brep_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);

/* Appends, to vhead or else the view's list, the face iso-lines and every
 * edge in pieces no longer than the view's point spacing (a straight edge
 * as one line between its vertices); a spacing that is not above 0 draws
 * the plain wireframe at the view's tolerance instead.  RT_BREP_OK, or
 * RT_BREP_FAIL (nothing appended, a message) without a view or for a
 * record whose B-rep the preparation took. */
int rt_brep_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                          const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BREP_PLOT_H */
