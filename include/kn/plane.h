/*
 * kn/plane.h: tolerant intersections of lines, segments and planes, plane
 * construction, box classification against a plane, the least-squares
 * plane of a point set and the transformation of planes and boxes.
 *
 * Return codes, the tolerance fields read and the strictness of each
 * comparison are part of the contract: the boolean code branches on them.
 * The codes have names below; their values never change.
 * (checks tol) and the tracing rule are those of kn/line.h.
 */
#ifndef KN_PLANE_H
#define KN_PLANE_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "kn/tol.h"

KORVID_BEGIN_C

/* Results of kn_isect_line3_line3. */
#define KN_LINES_CROSS     1
#define KN_LINES_COLLINEAR 0
#define KN_LINES_SKEW      -1
#define KN_LINES_PARALLEL  -2

/*
 * Lines p + pdir and q + qdir: 1 they cross (t, u the distances from p and
 * q along the directions), 0 collinear (t, u the signed distances from p to
 * q and to q + qdir), -1 skew, -2 parallel apart.  tol is not checked; a
 * direction shorter than dist is fatal.
 */
int kn_isect_line3_line3(fastf_t *t, fastf_t *u, const point_t p, const vect_t pdir,
                         const point_t q, const vect_t qdir, const struct kn_tol *tol);
/* Results of kn_isect_line2_line2. */
#define KN_LINES2_CROSS     1
#define KN_LINES2_COLLINEAR 0
#define KN_LINES2_PARALLEL  -1

/*
 * 2D lines p + t d and a + u c (checks tol): 1 crossing with p + dist[0] d =
 * a + dist[1] c; 0 collinear (dist[] the parameters of a and a + c along
 * d); -1 parallel apart.
 */
int kn_isect_line2_line2(fastf_t dist[2], const point2d_t p, const vect2d_t d, const point2d_t a,
                         const vect2d_t c, const struct kn_tol *tol);
/* Results of kn_isect_line2_lseg2. */
#define KN_LINE2_LSEG2_INSIDE       3
#define KN_LINE2_LSEG2_AT_END       2
#define KN_LINE2_LSEG2_AT_START     1
#define KN_LINE2_LSEG2_COLLINEAR    0
#define KN_LINE2_LSEG2_BEYOND_END   -1
#define KN_LINE2_LSEG2_BEFORE_START -2
#define KN_LINE2_LSEG2_MISS         -3
#define KN_LINE2_LSEG2_DEGENERATE   -4

/*
 * 2D line p + t pdir and segment a to a + adir (checks tol): 3 crossing
 * inside the segment, 2 at its end, 1 at its start, 0 collinear, -1 the
 * crossing lies beyond the end, -2 before the start, -3 no crossing, -4
 * degenerate segment.  dist[0] is the parameter along pdir, dist[1] the
 * fraction along adir.
 */
int kn_isect_line2_lseg2(fastf_t dist[2], const point2d_t p, const vect2d_t pdir, const point2d_t a,
                         const vect2d_t adir, const struct kn_tol *tol);
/* Results of kn_isect_lseg3_lseg3. */
#define KN_LSEGS_CROSS           1
#define KN_LSEGS_OVERLAP         0
#define KN_LSEGS_COLLINEAR_APART -1
#define KN_LSEGS_PARALLEL        -2
#define KN_LSEGS_MISS            -3

/*
 * Segments p to p + pdir and q to q + qdir (checks tol): 1 they cross
 * (dist[] the fractions along each), 0 collinear and overlapping (dist[]
 * the fractions of q and q + qdir along pdir), -1 collinear apart, -2
 * parallel apart, -3 no crossing.
 */
int kn_isect_lseg3_lseg3(fastf_t dist[2], const point_t p, const vect_t pdir, const point_t q,
                         const vect_t qdir, const struct kn_tol *tol);
/* Results of kn_isect_line_lseg. */
#define KN_LINE_LSEG_INSIDE     3
#define KN_LINE_LSEG_AT_B       2
#define KN_LINE_LSEG_AT_A       1
#define KN_LINE_LSEG_COLLINEAR  0
#define KN_LINE_LSEG_MISS       -1
#define KN_LINE_LSEG_BEYOND_B   -2
#define KN_LINE_LSEG_BEFORE_A   -3
#define KN_LINE_LSEG_DEGENERATE -4

/*
 * Line p + t d and segment a to b (checks tol): 3 crossing inside, 2 at b,
 * 1 at a, 0 collinear, -1 miss, -2 beyond b, -3 before a, -4 degenerate
 * segment.  t is the distance along d to the hit.
 */
int kn_isect_line_lseg(fastf_t *t, const point_t p, const vect_t d, const point_t a,
                       const point_t b, const struct kn_tol *tol);
/* Results of kn_isect_line3_plane. */
#define KN_LINE_PLANE_ENTERS 1
#define KN_LINE_PLANE_LEAVES 2
#define KN_LINE_PLANE_IN     0
#define KN_LINE_PLANE_BELOW  -1
#define KN_LINE_PLANE_ABOVE  -2

/*
 * Line pt + t dir against plane (checks tol): 1 entering the half-space, 2
 * leaving (dist the parameter along dir); parallel: 0 in the plane, -1 pt
 * below, -2 pt above (dist 0).
 */
int kn_isect_line3_plane(fastf_t *dist, const point_t pt, const vect_t dir, const plane_t plane,
                         const struct kn_tol *tol);

/* Plane through a, b, c (normal (b-a)x(c-a) unit) (checks tol): 0, or -1
 * for coincident or collinear points. */
int kn_make_plane_3pnts(plane_t plane, const point_t a, const point_t b, const point_t c,
                        const struct kn_tol *tol);
/* The point common to three planes: 0, or -1 when they do not meet in one. */
int kn_make_pnt_3planes(point_t pt, const plane_t a, const plane_t b, const plane_t c);
/* Results of kn_halfspace_classify_box. */
#define KN_BOX_BELOW     1
#define KN_BOX_STRADDLES 2
#define KN_BOX_ABOVE     3

/* Box min..max against plane: 1 below, 2 straddling or touching within
 * dist, 3 above.  tol is not checked. */
int kn_halfspace_classify_box(const plane_t plane, const point_t min, const point_t max,
                              const struct kn_tol *tol);
/* Least-squares plane of count points: centroid and unit normal (sign as the
 * decomposition delivers it); 0, or -1 for null arguments or count <= 0. */
int kn_fit_plane(point_t centroid, vect_t normal, long count, const point_t *points);
/* out = in transformed by mat (normal not renormalised). */
void kn_transform_plane(plane_t out, const mat_t mat, const plane_t in);
/* Widens omin..omax (callers initialise it) to hold every transformed
 * corner of imin..imax. */
void kn_transform_bbox(point_t omin, point_t omax, const mat_t mat, const point_t imin,
                       const point_t imax);
/* Angle of vec in the plane of the unit axes x_dir, y_dir, in [0, 2 pi]. */
double kn_angle_measure(const vect_t vec, const vect_t x_dir, const vect_t y_dir);

KORVID_END_C

#endif /* KN_PLANE_H */
