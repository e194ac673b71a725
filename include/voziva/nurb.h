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
 * such as a pole. */
void nmg_nurb_s_norm(const struct face_g_snurb *srf, fastf_t u, fastf_t v, vect_t norm);

KORVID_END_C

#endif /* VOZIVA_NURB_H */
