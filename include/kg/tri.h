/*
 * kg/tri.h: triangulation of planar point sets and polygons with holes.
 *
 * Three triangulators stand behind one entry, kg_nested_polygon_triangulate:
 *  - the ear clipper (no new points, exact double tests, no tolerance);
 *  - the sweep Delaunay triangulation of a whole point set;
 *  - the constrained Delaunay triangulation of an outer ring with holes and
 *    interior points (kg_poly2tri_triangulate, the default).
 * None keeps state between calls, takes a lock or writes to the log.
 * Memory comes from ku_malloc; results handed out belong to the caller and
 * are released with ku_free (or the named free routine).
 */
#ifndef KG_TRI_H
#define KG_TRI_H

#include "korvid_export.h"
#include "kn/vmath.h"

#include <stddef.h>
#include <stdint.h>

KORVID_BEGIN_C

/* Method numbers of kg_nested_polygon_triangulate. */
#define KG_TRI_DEFAULT              0 /* same as the constrained method */
#define KG_TRI_EAR_CLIPPING         1
#define KG_TRI_CONSTRAINED_DELAUNAY 2
#define KG_TRI_DELAUNAY             6

/* Results of kg_nested_polygon_triangulate and kg_poly2tri_triangulate
 * (values fixed). */
#define KG_TRI_OK             0
#define KG_TRI_FAILED         1 /* bad arguments or no triangulation */
#define KG_TRI_UNKNOWN_METHOD -1

/* ---- Ear clipping ---- */

/* One ring of points, in either winding, without a repeated closing point
 * (a repeated one is dropped). */
struct kg_ring2 {
    const point2d_t *pts;
    size_t count;
};

/*
 * Cut rings[0] minus the holes rings[1..] into triangles without adding
 * points.  A point is named by its position in the concatenation of all
 * rings.  On return *out holds three positions per triangle (each triangle
 * counter-clockwise with y up when cut as an ear), allocated with ku_malloc
 * and owned by the caller, or null when nothing was cut.  Returns the number
 * of positions (a multiple of 3; fewer than 3 means nothing could be
 * triangulated).  There is no error result.
 */
size_t kg_ear_clip_triangulate(uint32_t **out, const struct kg_ring2 *rings, size_t ring_count);

/* ---- Delaunay triangulation of points ---- */

#define KG_DELAUNAY_TRI_MAGIC 0x6b676474U    /* type name "kg_delaunay_tri" */
#define KG_DELAUNAY_EMPTY     ((uint64_t)-1) /* the empty index */

/* State and result of one Delaunay run.  corners holds three point indices
 * per triangle, every triangle clockwise with x right and y up; points that
 * coincide within 2^-52 or see no hull edge are corners of no triangle. */
struct kg_delaunay_tri {
    uint32_t magic;
    const fastf_t *coords; /* caller's x0, y0, x1, y1 ...; not copied */
    size_t n;              /* number of points */
    uint64_t *corners;     /* the result */
    size_t ncorners;
    size_t cap;         /* capacity of corners and opposite */
    uint64_t *opposite; /* twin half-edge, or KG_DELAUNAY_EMPTY on the hull */
    size_t nopposite;
    uint64_t *hull_back; /* n entries each */
    uint64_t *hull_fwd;  /* hull_fwd[p] == p: p left the hull */
    uint64_t *hull_edge;
    uint64_t hull_first;
    double centre_x, centre_y;
    size_t bucket_count;
    uint64_t *buckets;
    uint64_t *flip_stack;
    size_t flip_cap;
    const char *error; /* why the run failed, else null */
};

/*
 * Triangulate the ncoords / 2 points of coords.  d is filled whether or not
 * the run succeeds.  Returns 0 with d->corners holding the triangles, or -1
 * with d->error set to "not triangulation" (no seed triangle: no points, all
 * points on one spot or collinear, or a coordinate that is not finite) or
 * "Cannot link edge" (internal inconsistency); a failed run keeps no
 * partial result.  Release with kg_delaunay_tri_free in either case.
 */
int kg_delaunay_triangulate(struct kg_delaunay_tri *d, const fastf_t *coords, size_t ncoords);

/* Release every list of d; d may then be reused. */
void kg_delaunay_tri_free(struct kg_delaunay_tri *d);

/* ---- Nested-polygon entry ---- */

/*
 * Triangulate the polygon whose outer boundary and holes are index rings
 * into points, with optional interior (Steiner) points.  On success (0)
 * *tri_out receives 3 * *tri_count indices into points (a ku_calloc array
 * owned by the caller, ku_free to release) and, for the constrained method
 * only, *used_points_out receives points itself and *used_point_count the
 * number of distinct points that the triangles use (either may be null).
 * Results: 0 success; 1 bad arguments (fewer than 3 points or outer
 * indices, a required array null, an index outside 0..point_count-1,
 * interior points with the ear clipper) or no triangulation; -1 an unknown
 * method.  On any result but 0 the outputs are untouched.
 */
int kg_nested_polygon_triangulate(int **tri_out, int *tri_count, const point2d_t **used_points_out,
                                  int *used_point_count, const int *outer, size_t outer_len,
                                  const int **holes, const size_t *holes_len, size_t holes_count,
                                  const int *interior, size_t interior_len, const point2d_t *points,
                                  size_t point_count, int method);

/*
 * The constrained Delaunay front end (methods 0 and 2): the same arguments
 * less point_count and method, the indices already checked by the entry.
 * Keeps the triangles inside the outer ring and outside every hole, each
 * counter-clockwise with y up.  A ring whose last index repeats its first
 * is taken as closed.  Returns 0, or 1 when nothing can be triangulated
 * (crossing rings, duplicate points, non-finite coordinates, no triangle).
 */
int kg_poly2tri_triangulate(int **tri_out, int *tri_count, const point2d_t **used_points_out,
                            int *used_point_count, const int *outer, size_t outer_len,
                            const int **holes, const size_t *holes_len, size_t holes_count,
                            const int *interior, size_t interior_len, const point2d_t *points);

KORVID_END_C

#endif /* KG_TRI_H */
