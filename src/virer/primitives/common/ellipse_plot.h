/*
 * primitives/common/ellipse_plot.h: the wireframe routines several shapes
 * share: the 16-point ellipse of the fixed wireframes, the chord count of
 * a circle within a distance tolerance, the largest angle step along an
 * ellipse within a distance and a normal tolerance, a quarter-refined
 * ellipse polygon, and the limits and checks every plot slot applies.
 *
 * Invariant: no routine here returns or appends more than its cap: one
 * curve holds at most PRIM_PLOT_MAX_POINTS points, one family at most
 * PRIM_PLOT_MAX_CURVES curves, and a plot call that would append more
 * than PRIM_PLOT_MAX_COMMANDS commands appends nothing.  Private to the
 * library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_ELLIPSE_PLOT_H
#define VIRER_PRIMITIVES_COMMON_ELLIPSE_PLOT_H

#include <stddef.h>

#include "ku/list.h"
#include "kn/vmath.h"

struct rt_pnt_node;
struct view_info;

#define PRIM_PLOT_MAX_POINTS   3600       /* points of one curve */
#define PRIM_PLOT_MAX_CURVES   3600       /* curves of one family */
#define PRIM_PLOT_MAX_COMMANDS (1L << 21) /* commands of one plot call */
#define PRIM_PLOT_MIN_ANGLE    (2.0 * M_PI / PRIM_PLOT_MAX_POINTS)

/* Results of the plot slots. */
#define PRIM_PLOT_OK      0
#define PRIM_PLOT_REFUSED (-1) /* bad record, spacing or size; nothing appended */

/* Points of the 16-point ellipse: V + c_i A + s_i B, i = 0..15, at
 * 22.5-degree steps from the end of A (the odd steps' coefficients are
 * rounded to six figures), into out[16]. */
void rt_ell_16_points(point_t out[16], const point_t V, const vect_t A, const vect_t B);

/* The same with each coefficient c replaced by sign(c) |c|^p: the points of
 * the superellipse |x/|A||^(2/p) + |y/|B||^(2/p) = 1 at the same 16 angles
 * (p = 1: rt_ell_16_points' points).  p must be positive. */
void prim_plot_16_points_pow(point_t out[16], const point_t V, const vect_t A, const vect_t B,
                             double p);

/* Append a closed 16-point polygon: a move to pts[15], draws to pts[0..15]
 * (17 commands). */
void prim_plot_16(struct ku_list *vhead, point_t pts[16]);

/* Chords that approximate a circle of radius r to within t: 6 to 3600
 * (6 for t <= 0 or t >= r, 3600 for t too small to resolve against r). */
int rt_circle_seg_count(double t, double r);

/* The angle at the centre of the ellipse x^2/a^2 + y^2/b^2 = 1 between
 * (a, 0) and the end of the longest chord from (a, 0), found by halving
 * from p1 (a point of the first quadrant), whose sag stays within dtol
 * and whose normal differs from the ellipse's at both ends by at most
 * ntol radians.  Never below PRIM_PLOT_MIN_ANGLE, never NaN. */
double ell_angle_for_tolerance(const point_t p1, double a, double b, double dtol, double ntol);

/* One pass over the chords from p to the end of its list (points stored
 * (v, u, 0) on v^2/b^2 + u^2/a^2 = 1, u increasing): every chord whose sag
 * exceeds dtol, or whose normal differs from the ellipse's at an end by
 * more than ntol, gets the ellipse point whose tangent is parallel to it,
 * at most room in all.  A degenerate chord (coincident or rounded-off
 * ends, a non-finite test) is left alone.  The number inserted. */
int make_ellipse_refine(struct rt_pnt_node *p, double a, double b, double dtol, double ntol,
                        int room);

/* A closed polygon of the ellipse of semi-axes a (along u) and b (along v)
 * from (b, 0) through (0, a), (-b, 0) and (0, -a), refined in its first
 * quadrant until every chord passes the tests of make_ellipse_refine or
 * the polygon holds PRIM_PLOT_MAX_POINTS points: a new array of *count
 * points (a multiple of 4) owned by the caller, freed with ku_free
 * (label "make_ellipse pts"). */
point_t *make_ellipse(int *count, double a, double b, double dtol, double ntol);

/* x truncated to an int within [lo, PRIM_PLOT_MAX_POINTS] (NaN gives lo). */
int prim_plot_count(double x, int lo);

/* 1 when every one of the n numbers is finite. */
int prim_plot_finite(const double *v, size_t n);

/* 1 when the view asks for a positive, finite point spacing (and, when
 * need_gap, curve gap); otherwise logs "<who>: ..." and returns 0. */
int prim_plot_view_ok(const char *who, const struct view_info *info, int need_gap);

/* The list an adaptive plot extends: vhead when given, else the view's;
 * checked as a list head (fatal when bad). */
struct ku_list *prim_plot_adaptive_head(struct ku_list *vhead, const struct view_info *info);

/* 1 when commands fit a plot call; otherwise logs "<who>: ..." and returns
 * 0. */
int prim_plot_fits(const char *who, double commands);

#endif /* VIRER_PRIMITIVES_COMMON_ELLIPSE_PLOT_H */
