/*
 * kn/line.h: tolerant predicates and measures on points, lines and line
 * segments.  Callers branch on the return codes, so each code, the tolerance
 * field consulted and the strictness of each comparison are fixed; the
 * codes have names below, and their values never change.
 *
 * Routines marked (checks tol) first verify the kn_tol record (fatal when it
 * is bad); the others read it unchecked.  Names with "2" work on point2d_t.
 * "Distance along" a direction is signed and measured in units of the
 * direction vector's own length.  Traces go to the log only while
 * KU_DEBUG_MATH is set in ku_debug.
 */
#ifndef KN_LINE_H
#define KN_LINE_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "kn/tol.h"

KORVID_BEGIN_C

/* 1 when |a - b|^2 <= tol->dist_sq, else 0. */
int kn_pnt3_pnt3_equal(const point_t a, const point_t b, const struct kn_tol *tol);
/* 1 when every pair is more than dist_sq apart in squared distance (checks tol). */
int kn_3pnts_distinct(const point_t a, const point_t b, const point_t c, const struct kn_tol *tol);
/* 1 when the points are collinear or two coincide, else 0. */
int kn_3pnts_collinear(const point_t a, const point_t b, const point_t c, const struct kn_tol *tol);
/* |a - b| */
double kn_dist_pnt3_pnt3(const point_t a, const point_t b);
/* Area of the triangle a, b, c. */
double kn_area_of_triangle(const point_t a, const point_t b, const point_t c);
/* 1 when i lies between left and right (either order), limits closer than
 * 0.1 dist widened by that much (checks tol). */
int kn_between(double left, double i, double right, const struct kn_tol *tol);

/* Squared distance of a from the line pt + t dir (0 for a zero dir). */
double kn_distsq_line3_pnt3(const point_t pt, const vect_t dir, const point_t a);
/* Distance of a from the line pt + t dir. */
double kn_dist_line3_pnt3(const point_t pt, const vect_t dir, const point_t a);
/* Squared distance of a from the 2D line pt + t dir. */
double kn_distsq_line2_pnt2(const point2d_t pt, const vect2d_t dir, const point2d_t a);
/* (x - pt).dir */
double kn_dist_pnt3_along_line3(const point_t pt, const vect_t dir, const point_t x);
double kn_dist_pnt2_along_line2(const point2d_t pt, const vect2d_t dir, const point2d_t x);

/* Results of kn_dist_pnt3_line3. */
#define KN_PNT_LINE_AT_A 0
#define KN_PNT_LINE_ON   1
#define KN_PNT_LINE_OFF  2

/*
 * Point p against the line a + t dir (checks tol): 0 p at a, 1 p on the
 * line (dist 0), 2 off the line (dist its distance); pca the closest point.
 */
int kn_dist_pnt3_line3(fastf_t *dist, point_t pca, const point_t a, const vect_t dir,
                       const point_t p, const struct kn_tol *tol);
/* Results of kn_dist_pnt3_lseg3 and kn_dist_pnt2_lseg2; from 3 up p is
 * off the segment (callers test "> KN_PNT_LSEG_AT_B"). */
#define KN_PNT_LSEG_ON         0
#define KN_PNT_LSEG_AT_A       1
#define KN_PNT_LSEG_AT_B       2
#define KN_PNT_LSEG_LEFT_OF_A  3
#define KN_PNT_LSEG_RIGHT_OF_B 4
#define KN_PNT_LSEG_BESIDE     5

/*
 * Point p against the segment a-b (checks tol): 0 on the segment (dist the
 * fraction along it), 1 at a, 2 at b, 3 left of a, 4 right of b, 5 off the
 * segment beside it; pca the closest point.  The 2D form returns squared
 * distances for 3, 4 and 5.
 */
int kn_dist_pnt3_lseg3(fastf_t *dist, point_t pca, const point_t a, const point_t b,
                       const point_t p, const struct kn_tol *tol);
int kn_dist_pnt2_lseg2(fastf_t *dist, point2d_t pca, const point2d_t a, const point2d_t b,
                       const point2d_t p, const struct kn_tol *tol);
/* Results of kn_isect_pnt3_lseg3 and kn_isect_pnt2_lseg2; above 0 p is on
 * the segment. */
#define KN_PNT_ISECT_AT_A    1
#define KN_PNT_ISECT_AT_B    2
#define KN_PNT_ISECT_INSIDE  3
#define KN_PNT_ISECT_OFF     -1 /* degenerate segment, or p off the line */
#define KN_PNT_ISECT_OUTSIDE -2 /* on the line outside the segment */

/*
 * Where p lies on the segment a-b (checks tol): 1 at a, 2 at b, 3 inside
 * (dist the fraction), -2 on the line outside the segment (dist the
 * fraction), -1 degenerate segment or p off the line.
 */
int kn_isect_pnt3_lseg3(fastf_t *dist, const point_t a, const point_t b, const point_t p,
                        const struct kn_tol *tol);
int kn_isect_pnt2_lseg2(fastf_t *dist, const point2d_t a, const point2d_t b, const point2d_t p,
                        const struct kn_tol *tol);
/* 1 when segments p0-p1 and q0-q1 are parallel (either sense) under
 * tol->dist, else 0. */
int kn_lseg3_lseg3_parallel(const point_t p0, const point_t p1, const point_t q0, const point_t q1,
                            const struct kn_tol *tol);
/* 1 when the lines p1 + t d1 and p2 + t d2 coincide over range (checks
 * tol); 0 otherwise or for a null argument.  A zero direction is fatal. */
int kn_2line3_colinear(const point_t p1, const vect_t d1, const point_t p2, const vect_t d2,
                       double range, const struct kn_tol *tol);
/*
 * Closest points pt1 on P + s D and pt2 on Q + t E: dist[0] = s and
 * dist[1] = t in units of D and E, dist[2] = |pt1 - pt2|^2.  1 when the
 * lines are parallel, else 0.  A zero direction is fatal.
 */
int kn_distsq_line3_line3(fastf_t dist[3], const point_t P, const vect_t D, const point_t Q,
                          const vect_t E, point_t pt1, point_t pt2);

KORVID_END_C

#endif /* KN_LINE_H */
