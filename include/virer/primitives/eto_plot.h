/*
 * virer/primitives/eto_plot.h: the wireframe slots of the elliptical
 * torus row (primitives/eto/eto_plot.cpp).
 *
 * Invariant: a slot that refuses its arguments (-1, with a message)
 * appends nothing to the list.
 */
#ifndef VIRER_PRIMITIVES_ETO_PLOT_H
#define VIRER_PRIMITIVES_ETO_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;
struct rt_eto_internal;

/* The frame of the cross sections round the axis, shared with the
 * tessellation. */
struct eto_plot_frame {
    vect_t nu;         /* unit axis */
    vect_t x, y;       /* unit, perpendicular to nu and to each other */
    double cphi, sphi; /* tilt of the major axis from nu: m / |C|, t / |C| */
};

/* The frame of a valid record: nu = N / |N|, x = kn_vec_ortho(nu), y = nu
 * x x, and the tilt of C from nu. */
void eto_plot_make_frame(struct eto_plot_frame *f, const struct rt_eto_internal *tip);

/* Point vu = (v, u) of the cross section in the half-plane of radial
 * direction cos(theta) x + sin(theta) y: V + r Rv + v minor + u major, the
 * major direction sphi Rv + cphi nu, the minor -cphi Rv + sphi nu. */
void eto_plot_point(point_t out, const struct rt_eto_internal *tip, const struct eto_plot_frame *f,
                    double theta, const point_t vu);

/* The cross-section ellipse (make_ellipse of |C| and r_d at the
 * tolerance primitive_get_abs_tolerance(ttol, 2 min(r, r_d)) and the
 * normal angle, pi when unset) in rt_circle_seg_count(tol, r) half-planes
 * round the axis, then the circles through its points.  0, or -1 for an
 * invalid or self-overlapping record (with a message) or more commands
 * than one call may append. */
int rt_eto_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* The circles swept by both ends of both axes of the cross section, and
 * at least 3 cross sections (primitive_bbox_samples, at most 3600), the
 * point counts from the view's point spacing (6 to 3600).  A C along the
 * axis takes an arbitrary radial direction.  Appends to vhead, or to the
 * view's list when vhead is null.  0, or -1 for an invalid record or a
 * spacing that is not positive and finite. */
int rt_eto_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ETO_PLOT_H */
