/*
 * voziva/nurb_util.h: NURBS records made and freed outside a model, the
 * knot-vector helpers (generation, span search, printing) and the
 * control-mesh box.
 *
 * Knot and control-point arrays come from nmg_malloc and belong to the
 * record or vector that holds them; stand-alone records come from
 * ku_calloc.  A knot vector's magic is left for the record that embeds it.
 * Coordinates per control point are pt_type >> 5, a rational point's
 * weight last.
 */
#ifndef VOZIVA_NURB_UTIL_H
#define VOZIVA_NURB_UTIL_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Fills kv with num_interior + 2 x order knots in a new array: order copies
 * of lower, num_interior evenly spaced interior knots, order copies of
 * upper.  kv's magic is not touched. */
void nmg_nurb_kvknot(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper,
                     int num_interior);

/* kv = order copies of lower then order copies of upper (a new array). */
void nmg_nurb_gen_knot_vector(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper);

/* kv = num knots strictly between lower and upper, evenly spaced. */
void nmg_nurb_kvgen(struct knot_vector *kv, fastf_t lower, fastf_t upper, int num);

/* out = a copy of in (a new array). */
void nmg_nurb_kvcopy(struct knot_vector *out, const struct knot_vector *in);

/* out = in's knots lower .. upper - 1 (a new array). */
void nmg_nurb_kvextract(struct knot_vector *out, const struct knot_vector *in, int lower,
                        int upper);

/* out = the sorted merge of a and b (a new array); on a tie b's knot
 * comes first. */
void nmg_nurb_kvmerge(struct knot_vector *out, const struct knot_vector *a,
                      const struct knot_vector *b);

/* The knots of kv lying within 1e-77 of val. */
int nmg_nurb_kvmult_count(const struct knot_vector *kv, fastf_t val);

/* out = kv with val raised to multiplicity num, the new copies after the
 * knots already equal to it (a new array).  A multiplicity already met is
 * fatal. */
void nmg_nurb_kvmult(struct knot_vector *out, const struct knot_vector *kv, int num, fastf_t val);

/* Divides every knot by the last one in place (all become 0 when the last
 * is 0). */
void nmg_nurb_kvnorm(struct knot_vector *kv);

/* Box of srf's control mesh (rational points divided by their weight) in
 * min_pt, max_pt; points of weight zero are skipped with a message.  0, or
 * -1 for a null surface (the box is then the empty one). */
int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t min_pt, point_t max_pt);

/* The span index of x in kv for a curve of that order: the i with
 * knot[i] < x <= knot[i + 1], order - 1 at the start, the last span at the
 * end; x within 1e-4 outside the range counts as the end it is near.  -1
 * when x lies further out. */
int nmg_nurb_knot_index(const struct knot_vector *kv, fastf_t x, int order);

/* A stand-alone surface (self-linked, direction 0) with knot arrays of the
 * given counts and rows x columns control points, all unset. */
struct face_g_snurb *nmg_nurb_new_snurb(int u_order, int v_order, int n_u_knots, int n_v_knots,
                                        int n_rows, int n_cols, int pt_type);
/* Frees a stand-alone surface made by nmg_nurb_new_snurb and its arrays. */
void nmg_nurb_free_snurb(struct face_g_snurb *srf);

/* A stand-alone curve (self-linked) with n_knots knots and n_pts control
 * points, all unset. */
struct edge_g_cnurb *nmg_nurb_new_cnurb(int order, int n_knots, int n_pts, int pt_type);
/* Frees a stand-alone curve made by nmg_nurb_new_cnurb and its arrays. */
void nmg_nurb_free_cnurb(struct edge_g_cnurb *crv);
/* A deep copy of srf (direction word 0) or crv, stand-alone; free with
 * the matching nmg_nurb_free_*. */
struct face_g_snurb *nmg_nurb_s_copy(const struct face_g_snurb *srf);
struct edge_g_cnurb *nmg_nurb_c_copy(const struct edge_g_cnurb *crv);

/* Checks a surface read from a stored object before any NURBS routine sees
 * it: orders >= 1, at least order points each way, knots = points + order,
 * knots finite and non-decreasing (distinct ones at least 1e-77 apart,
 * the routines' one-knot tolerance, none repeated more than order times)
 * over a non-empty range with end knots
 * repeated order times (pieces of unclamped vectors would have fewer
 * points than their order), 3 coordinates
 * (4 when rational), finite points, non-zero weights.  0, or -1 after
 * logging what is wrong, prefixed by who. */
int nmg_nurb_snurb_check(const struct face_g_snurb *srf, const char *who);

/* The same for a curve, 2 to 4 coordinates a point.  An order of 0 or less
 * is accepted only when srf is given (a straight parameter-space trim
 * edge).  With srf, the curve is one of its parameter curves: every
 * control point (divided) lies within srf's knot range and the weights
 * share one sign, so the curve does too. */
int nmg_nurb_cnurb_check(const struct edge_g_cnurb *crv, const struct face_g_snurb *srf,
                         const char *who);

/* Logs the curve's order, knot vector and control points. */
void nmg_nurb_c_print(const struct edge_g_cnurb *crv);

/* Logs "[count]\t" and every knot. */
void nmg_nurb_kv_print(const struct knot_vector *kv);
/* Logs the title, orders, both knot vectors and the control mesh. */
void nmg_nurb_s_print(const char *title, const struct face_g_snurb *srf);

KORVID_END_C

#endif /* VOZIVA_NURB_UTIL_H */
