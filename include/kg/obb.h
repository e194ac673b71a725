/*
 * kg/obb.h: an oriented bounding box of small volume around 3-D points.
 *
 * The box starts from the directions of the set's diameter (kg/diameter.h),
 * is improved by refitting minimum-area rectangles to projections of the
 * points, and is compared with boxes for a grid of further directions.
 * Large sets are searched on a sample and the result is stretched over
 * every point, so the returned box always contains every point.  Nothing
 * is kept between calls; diagnostics go to the standard output stream.
 */
#ifndef KG_OBB_H
#define KG_OBB_H

#include "korvid_export.h"

KORVID_BEGIN_C

/*
 * The result: the points q = a dir1 + b dir2 + c dir3 with a, b, c in the
 * ranges ext[0], ext[1], ext[2] ([k][0] the least and [k][1] the greatest
 * dot product of a point with direction k).  set is 0 until a point has
 * been measured.  Passed and returned by value.
 */
struct obb_box {
    double dir1[3];
    double dir2[3];
    double dir3[3];
    double ext[3][2];
    unsigned char set;
};

/* One projected point: its coordinates in the projection plane. */
struct obb_proj_entry {
    double u;
    double v;
    const double *point;
};

/* Work record for one projection direction; owns buffer, list and hull. */
struct obb_proj_hull {
    double u[3];
    double v[3];
    double n[3];
    struct obb_proj_entry *buffer; /* one entry per point */
    struct obb_proj_entry **list;  /* pointers into buffer, reordered */
    struct obb_proj_entry **hull;  /* counter-clockwise hull */
    int hull_count;
    struct obb_box box;
    const double *const *points;
    int count;
};

/*
 * kg_obb_point_refs: a new array of count pointers, entry i pointing at
 * points + 3i.  Allocated with malloc(); the caller releases it with free().
 * Null when points is null, count < 1 or memory runs out.
 */
const double **kg_obb_point_refs(const double *points, int count);

/*
 * kg_obb_min_volume_box: an oriented box containing the count points of
 * refs.  grid is the half-width of the grid of extra directions (5 is
 * usual), sample the largest number of points the search works on.
 * count < 1 gives an unset box of zero size along the coordinate axes.
 */
struct obb_box kg_obb_min_volume_box(const double *const *refs, int count, int grid, int sample);

/* kg_obb_box_volume: the product of the three extents' lengths. */
double kg_obb_box_volume(const struct obb_box *b);

/* kg_obb_box_corners: the eight corners; bit k of the index picks the
 * maximum of extent k. */
void kg_obb_box_corners(const struct obb_box *b, double out[8][3]);

/*
 * kg_obb_perp_pair: two vectors spanning the plane perpendicular to n
 * (normalised first), chosen by which components of n are zero (below
 * 1e-37 in magnitude).
 */
void kg_obb_perp_pair(const double n[3], double u[3], double v[3]);

/*
 * kg_obb_hull2d: the convex hull of the n entries of list (which is
 * reordered), counter-clockwise from the lowest (then leftmost) entry,
 * written to hull (room for n + 1 pointers); returns its count.  Entries
 * within 1e-8 of each other count as one; a hull of entries on one line
 * parallel to the v axis is (anchor, farthest entry, anchor).
 */
int kg_obb_hull2d(struct obb_proj_entry **list, int n, struct obb_proj_entry **hull);

/*
 * kg_obb_min_area_rect: the smallest rectangle with a side along an edge
 * of the counter-clockwise hull of n entries, by rotating calipers.  Writes
 * its corners (c0..c3, consecutive) and returns its area; a hull whose
 * edges all have zero length gives four copies of its first entry and 0.
 */
double kg_obb_min_area_rect(struct obb_proj_entry *const *hull, int n, double corners[4][2]);

/*
 * kg_obb_box_for_direction: the box whose first direction is n (need not
 * be unit) and whose other two follow the minimum-area rectangle of the
 * points projected along n.  0 on success, -1 when memory runs out (out
 * then unchanged).
 */
int kg_obb_box_for_direction(struct obb_box *out, const double *const *pts, int count,
                             const double n[3]);

KORVID_END_C

#endif /* KG_OBB_H */
