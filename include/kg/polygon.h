/*
 * kg/polygon.h: planar polygons in 3-D (area, centroid, face vertices of a
 * plane-bounded polyhedron, angular sort) and the smallest rectangle around
 * coplanar points.
 *
 * A polygon is an array of points in order, closed implicitly (the last
 * point joins the first).  Every routine works on caller-owned arrays; the
 * rectangle routine frees its scratch memory before it returns.
 */
#ifndef KG_POLYGON_H
#define KG_POLYGON_H

#include "korvid_export.h"

#include "kn/vmath.h"

#include <stddef.h>

KORVID_BEGIN_C

/*
 * kn_polygon_area: the area of the planar polygon of npts points, measured
 * in the plane of its first three points.  0; 1 (area untouched) when pts
 * or area is null, npts < 3, or the first three points make no plane.
 */
int kn_polygon_area(fastf_t *area, size_t npts, const point_t *pts);

/*
 * kn_polygon_centroid: the area centroid of the planar polygon, in any
 * orientation of its plane.  0; 1 (cent untouched) when pts or cent is
 * null, npts < 3, or the polygon has no area.
 */
int kn_polygon_centroid(point_t cent, size_t npts, const point_t *pts);

/*
 * kn_polygon_pnts_from_planes: the vertices of each face of the convex
 * polyhedron bounded by the neqs planes (normals pointing out).  Every
 * point common to three planes that no other plane has outside it (by more
 * than 5e-4) is appended to pts[i], pts[j] and pts[k] of its planes, and
 * npts[] counts them (set to 0 first).  A vertex where m > 3 planes meet
 * is appended once per triple.  The caller sizes each pts[i].  0; 1 when
 * an array is null or neqs < 4.
 */
int kn_polygon_pnts_from_planes(size_t *npts, point_t **pts, size_t neqs, const plane_t *eqs);

/*
 * kn_polygon_sort_ccw: sorts the points in place by the sign of
 * (a x b) . normal, as vectors from the origin: a comes before b when b
 * lies clockwise from a about the normal.  0; 1 when pts is null or
 * npts < 3.
 */
int kn_polygon_sort_ccw(size_t npts, point_t *pts, const vect_t normal);

/* Results of kn_coplanar_obr (values fixed). */
#define KN_OBR_OK           0
#define KN_OBR_BAD_ARGUMENT -1
#define KN_OBR_NO_FRAME     -2

/*
 * kn_coplanar_obr: the smallest-area rectangle around pnt_cnt coplanar
 * points: its corners are center +- u +- v.  A point-like set gives a
 * square of half-side 0.0005, a line-like set a rectangle of half-width
 * 0.0005.  0; -1 for a null argument or pnt_cnt < 1; -2 when the points
 * give no plane frame (all equal, or no plane through them).
 */
int kn_coplanar_obr(point_t center, vect_t u, vect_t v, const point_t *points, int pnt_cnt);

KORVID_END_C

#endif /* KG_POLYGON_H */
