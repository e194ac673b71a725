/*
 * voziva/nurb_bezier.h: plane Bezier curves given by their control
 * polygons: de Casteljau evaluation with both halves and the unit normal,
 * the flatness test of a control polygon, the intersections of a line with
 * a curve by recursive halving, and the subdivision of a curve into pieces
 * flat enough to draw as their control polygons; and the Bezier pieces of
 * NURBS surfaces and curves.
 *
 * Invariant: a polygon has degree + 1 points; the routines trust their
 * arguments (degree >= 0, distinct end points for the normal).  Nodes,
 * polygons and result arrays come from nmg_calloc and are the caller's
 * (free with nmg_free); recursion stops at depth 64, and the root search
 * at its work budget too.
 */
#ifndef VOZIVA_NURB_BEZIER_H
#define VOZIVA_NURB_BEZIER_H

#include "ku/list.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

/* One curve of a list of pieces. */
struct bezier_2d_list {
    struct ku_list l;
    point2d_t *ctl; /* degree + 1 points */
};

/* The point of the curve V (degree n) at t into point; the control
 * polygons of [0, t] and [t, 1] into left and right and the unit normal
 * (the tangent turned clockwise) into normal, each when not null. */
void bezier(const point2d_t *V, int degree, fastf_t t, point2d_t *left, point2d_t *right,
            point2d_t point, point2d_t normal);

/* Sign changes of (start - Vi) . perp along the polygon. */
int crossing_count(const point2d_t *V, int degree, const point2d_t ray_start,
                   const point2d_t ray_perp);

/* 1 when the polygon lies within epsilon of its chord. */
int control_polygon_flat_enough(const point2d_t *V, int degree, fastf_t epsilon);

/* The intersections of the line through ray_start along ray_dir (normal
 * ray_perp) with the curve W, in curve order: their number, with new
 * arrays of points and normals in *intercepts and *normals (untouched for
 * none).  Callers pass depth 0.  The search halves pieces down to depth
 * 64 at most and spends at most BEZIER_ROOTS_WORK point updates; a piece
 * it cannot resolve gives one crossing at its middle when its ends lie on
 * opposite sides of the line, else none. */
int bezier_roots(const point2d_t *W, int degree, point2d_t **intercepts, point2d_t **normals,
                 const point2d_t ray_start, const point2d_t ray_dir, const point2d_t ray_perp,
                 int depth, fastf_t epsilon);

/* The work budget of one bezier_roots call, in de Casteljau point
 * updates (a halving of degree n costs (n + 1)(n + 2) / 2). */
#define BEZIER_ROOTS_WORK (1L << 19)

/* bezier_roots drawing on the budget *work, which it lowers by what it
 * spends (never below 0). */
int bezier_roots_budget(const point2d_t *W, int degree, point2d_t **intercepts,
                        point2d_t **normals, const point2d_t ray_start, const point2d_t ray_dir,
                        const point2d_t ray_perp, int depth, fastf_t epsilon, long *work);

/* A new list head holding, in curve order, pieces of the curve of node
 * (which is consumed: freed or made the only member) whose polygons are
 * flat within epsilon.  Callers pass depth 0; node must be in no list. */
struct bezier_2d_list *bezier_subdivide(struct bezier_2d_list *node, int degree, fastf_t epsilon,
                                        int depth);

/* Adds srf's Bezier patches to the front of bezier_hd (each finished one
 * in front of the earlier ones): 1 when srf was one patch already (a copy
 * was added), 0 when it was split.  srf is not changed. */
int nmg_nurb_bezier(struct ku_list *bezier_hd, const struct face_g_snurb *srf);

/* Adds the Bezier segments of crv to the front of head, one at a time, so
 * the last segment ends up first.  crv is not changed. */
void nmg_nurb_c_bezier_pieces(struct ku_list *head, const struct edge_g_cnurb *crv);

/* 1 when every interior knot of crv lies within 1e-77 of an end knot. */
int nmg_nurb_c_is_bezier(const struct edge_g_cnurb *crv);

KORVID_END_C

#endif /* VOZIVA_NURB_BEZIER_H */
