/*
 * voziva/nurb.h: evaluation, derivatives and normals of NURBS surfaces,
 * and evaluation, derivative and drawing step of NURBS curves.
 *
 * Curves and surfaces are only read; results keep the stored form (homogeneous, the
 * weight last, for a rational surface).  A parameter outside the knot
 * range (beyond the 1e-4 snap) is a programmer error, fatal through
 * ku_bomb: readers of stored surfaces check parameters and knots first.
 * No state is kept between calls.
 */
#ifndef VOZIVA_NURB_H
#define VOZIVA_NURB_H

#include "voziva/nurb_util.h"

KORVID_BEGIN_C

/* The de Boor recurrence in place over pts (ncoords doubles a point) for
 * the span from nmg_nurb_knot_index; returns the result, pts[span]. */
fastf_t *nmg_nurb_de_boor(fastf_t *pts, int order, fastf_t t, const struct knot_vector *kv,
                          int span, int ncoords);

/* The point of srf at (u, v) into out: pt_type >> 5 doubles. */
void nmg_nurb_s_eval(const struct face_g_snurb *srf, fastf_t u, fastf_t v, fastf_t *out);

/* The point of crv at t into out: pt_type >> 5 doubles. */
void nmg_nurb_c_eval(const struct edge_g_cnurb *crv, fastf_t t, fastf_t *out);

/* The parameter step that draws crv as chords within epsilon of it (from
 * the largest coordinates of its second derivative), or -1 for a curve of
 * order 2 or less or without curvature.  More than five coordinates per
 * point is fatal. */
fastf_t nmg_cnurb_par_edge(const struct edge_g_cnurb *crv, fastf_t epsilon);

/* The stand-alone derivative curve of crv (order - 1, one point fewer, the
 * inner knots); free it with nmg_nurb_free_cnurb.  Order below 2 is fatal. */
struct edge_g_cnurb *nmg_nurb_c_diff(const struct edge_g_cnurb *crv);

/* Differencing: for i = 0 .. n-2, Q_i = (order-1) (P_(i+1) - P_i) /
 * (knots[i + order] - knots[i + 1]), or 0 for a zero span; strides in
 * doubles. */
void nmg_nurb_mesh_diff(int order, const fastf_t *pts, fastf_t *out, const fastf_t *knots,
                        int stride, int out_stride, int n, int pt_type);

/* The stand-alone derivative surface of srf along u (dir 0) or v; free it
 * with nmg_nurb_free_snurb.  An order below 2 in that direction is fatal. */
struct face_g_snurb *nmg_nurb_s_diff(const struct face_g_snurb *srf, int dir);

/* The unit normal of srf at (u, v) into norm; zero at a degenerate point
 * such as a pole, and for a surface of order 1 in either direction. */
void nmg_nurb_s_norm(const struct face_g_snurb *srf, fastf_t u, fastf_t v, vect_t norm);

/* One row of a knot-insertion matrix: new point = sum over i = 0 .. size
 * of coef[i] x old point (offset + i); rows chained in new-point order. */
struct oslo_mat {
    struct oslo_mat *next;
    int offset;
    int size;
    fastf_t *coef;
};

/* The matrix taking the control points of an order-k curve over tau to
 * those over the refined vector t: |t| - order rows (one empty row when
 * that is below 1).  t must hold every knot of tau and share its ends;
 * free with nmg_nurb_free_oslo. */
struct oslo_mat *nmg_nurb_calc_oslo(int order, const struct knot_vector *tau,
                                    const struct knot_vector *t);

/* New points of rows lower .. upper - 1 of the matrix, the first at
 * new_pts, each n_stride doubles after the previous; old point q is at
 * old_pts + q x o_stride.  pt_type >> 5 coordinates, stored form. */
void nmg_nurb_map_oslo(const struct oslo_mat *oslo, const fastf_t *old_pts, fastf_t *new_pts,
                       int o_stride, int n_stride, int lower, int upper, int pt_type);

/* Frees every row of the matrix. */
void nmg_nurb_free_oslo(struct oslo_mat *om);

/* A new stand-alone surface: srf refined along u (dir 0) or v to the knot
 * vector kv, which must refine the old one; srf is not changed. */
struct face_g_snurb *nmg_nurb_s_refine(const struct face_g_snurb *srf, int dir,
                                       const struct knot_vector *kv);

/* Splits srf in two along u (dir 0) or v at its middle knot (the middle of
 * the range for a single span) raised to full multiplicity; the pieces,
 * direction word 0 for u and 1 for v, go to the front of split_hd, the
 * first piece first.  srf is not changed. */
void nmg_nurb_s_split(struct ku_list *split_hd, const struct face_g_snurb *srf, int dir);

/* Splits crv at param (strictly inside its range); returns the first
 * piece, whose list link leads to the second (a ring of two).  crv is not
 * changed. */
struct edge_g_cnurb *nmg_nurb_c_xsplit(const struct edge_g_cnurb *crv, fastf_t param);

/* One (u, v) where a ray meets a surface; sub is the count of clipping
 * rounds the piece that found it took.  From nmg_malloc, owned by the
 * caller. */
struct nmg_nurb_uv_hit {
    struct nmg_nurb_uv_hit *next;
    int sub;
    fastf_t u, v;
};

/* A new surface of srf's knots and mesh size whose points are the signed
 * distances (a x + b y + c z - d, times the weight when rational) of srf's
 * points from plane1 and plane2: two coordinates, direction word 1. */
struct face_g_snurb *nmg_nurb_project_srf(const struct face_g_snurb *srf, const plane_t plane1,
                                          const plane_t plane2);

/* The box of a projected surface's points in the first two entries of
 * min_pt, max_pt (the third stays +infinity and -infinity). */
void nmg_nurb_srf_2d_bound(const struct face_g_snurb *psrf, point_t min_pt, point_t max_pt);

/* The fractions [smin, smax] of dir's range (0 u, other v) of a projected
 * surface that can hold the origin; [0, 1] when no clip line exists. */
void nmg_nurb_clip_srf(const struct face_g_snurb *psrf, int dir, fastf_t *smin, fastf_t *smax);

/* The (u, v) where the line plane1 = plane2 = 0 meets srf, within uv_tol
 * in both parameters: a list, the latest found first, or null.  plist, a
 * work list of surfaces (null for a local one), is left empty. */
struct nmg_nurb_uv_hit *nmg_nurb_intersect(const struct face_g_snurb *srf, const plane_t plane1,
                                           const plane_t plane2, fastf_t uv_tol,
                                           struct ku_list *plist);

/* 1 when (u, v) lies inside the loop lu, whose edges carry parameter-space
 * curves (order 0: the straight edge between its vertexuses' parameters),
 * by the crossings of the ray from (u, v) towards increasing u. */
int nmg_uv_in_lu(fastf_t u, fastf_t v, const struct loopuse *lu);

/* How crv's control polygon decides its crossings with that ray: 0 none
 * possible, 2 by the end points, 3 by subdivision. */
int rt_trim_case(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v);

/* 1 when crv's first and last control points lie on opposite sides. */
int nmg_trim_case_ends(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v);

/* crv's crossings with the ray, by subdivision, modulo 2 (1 when an end
 * lies within 1e-4 of the point). */
int nmg_trim_case_subdivide(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v);

/* Cuts the Bezier curve crv around its crossing of the test line through
 * (u, v) and appends the pieces, in parameter order, to plist; nothing
 * when its polygon does not cross. */
void nmg_trim_clip_cnurb(struct ku_list *plist, const struct edge_g_cnurb *crv, fastf_t u,
                         fastf_t v);

KORVID_END_C

#endif /* VOZIVA_NURB_H */
