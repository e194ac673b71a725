/*
 * nested_polygon.cpp: the one entry that triangulates a polygon with holes
 * given as index rings into a point array, and its constrained Delaunay
 * front end.
 *
 * The entry checks its arguments, then hands the polygon to the method
 * chosen: the constrained Delaunay triangulator (default), the ear clipper,
 * or the Delaunay triangulation of every point.  Whatever the method, the
 * triangles come back as indices into the caller's points.
 *
 * Invariant: on any result but 0 no output argument has been written and
 * nothing allocated here is left behind.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kg/tri.h"

#include "ku/malloc.h"
#include "libkg/cdt.h"

#include <string.h>

/* ---- constrained front end ---- */

/* Point ids of one ring; a closing repeat of the first point is dropped. */
static size_t np_ring_ids(struct kg_cdt *cdt, int32_t *map, const int *ring, size_t len,
                          const point2d_t *points, int32_t *ids)
{
    if (len > 1) {
        const double *f = points[ring[0]], *l = points[ring[len - 1]];
        if (ring[len - 1] == ring[0] || (f[0] == l[0] && f[1] == l[1]))
            len--;
    }
    for (size_t k = 0; k < len; k++) {
        const double *p = points[ring[k]];
        ids[k] = kg_cdt_add_point(cdt, p[0], p[1]);
        map[ids[k]] = ring[k];
    }
    return len;
}

int kg_poly2tri_triangulate(int **tri_out, int *tri_count, const point2d_t **used_points_out,
                            int *used_point_count, const int *outer, size_t outer_len,
                            const int **holes, const size_t *holes_len, size_t holes_count,
                            const int *interior, size_t interior_len, const point2d_t *points)
{
    size_t total = outer_len + interior_len;
    size_t longest = outer_len;
    for (size_t j = 0; j < holes_count; j++) {
        total += holes_len[j];
        if (holes_len[j] > longest)
            longest = holes_len[j];
    }
    if (total > (size_t)INT32_MAX / 4)
        return KG_TRI_FAILED;

    struct kg_cdt cdt;
    kg_cdt_init(&cdt);
    int32_t *map = (int32_t *)ku_malloc(total * sizeof(int32_t), "constrained index map");
    int32_t *ids = (int32_t *)ku_malloc(longest * sizeof(int32_t), "constrained ring");
    int result = KG_TRI_FAILED;

    size_t n = np_ring_ids(&cdt, map, outer, outer_len, points, ids);
    if (n >= 3) {
        kg_cdt_add_ring(&cdt, ids, n, 0);
        for (size_t j = 0; j < holes_count; j++) {
            n = np_ring_ids(&cdt, map, holes[j], holes_len[j], points, ids);
            if (n > 0)
                kg_cdt_add_ring(&cdt, ids, n, 1);
        }
        for (size_t k = 0; k < interior_len; k++) {
            const double *p = points[interior[k]];
            int32_t id = kg_cdt_add_point(&cdt, p[0], p[1]);
            map[id] = interior[k];
        }

        if (kg_cdt_triangulate(&cdt) == KG_CDT_OK && cdt.ntris > 0) {
            int *tris = (int *)ku_calloc(3 * cdt.ntris, sizeof(int), "faces array");
            uint8_t *seen = (uint8_t *)ku_calloc((size_t)cdt.npts, 1, "constrained used points");
            int used = 0;
            for (size_t k = 0; k < 3 * cdt.ntris; k++) {
                int32_t id = cdt.tris[k];
                tris[k] = map[id];
                if (!seen[id]) {
                    seen[id] = 1;
                    used++;
                }
            }
            ku_free(seen, "constrained used points");
            *tri_out = tris;
            *tri_count = (int)cdt.ntris;
            if (used_points_out)
                *used_points_out = points;
            if (used_point_count)
                *used_point_count = used;
            result = KG_TRI_OK;
        }
    }

    kg_cdt_free(&cdt);
    ku_free(ids, "constrained ring");
    ku_free(map, "constrained index map");
    return result;
}

/* ---- ear clipping and Delaunay methods ---- */

static int np_ear_clip(int **tri_out, int *tri_count, const int *outer, size_t outer_len,
                       const int **holes, const size_t *holes_len, size_t holes_count,
                       const point2d_t *points)
{
    size_t nrings = holes_count + 1, total = outer_len;
    for (size_t j = 0; j < holes_count; j++)
        total += holes_len[j];

    struct kg_ring2 *rings =
        (struct kg_ring2 *)ku_malloc(nrings * sizeof(struct kg_ring2), "ear clip rings");
    point2d_t *pts = (point2d_t *)ku_malloc(total * sizeof(point2d_t), "ear clip points");
    int *index = (int *)ku_malloc(total * sizeof(int), "ear clip index");

    size_t at = 0;
    for (size_t r = 0; r < nrings; r++) {
        const int *ring = r == 0 ? outer : holes[r - 1];
        size_t len = r == 0 ? outer_len : holes_len[r - 1];
        rings[r].pts = pts + at;
        rings[r].count = len;
        for (size_t k = 0; k < len; k++, at++) {
            pts[at][0] = points[ring[k]][0];
            pts[at][1] = points[ring[k]][1];
            index[at] = ring[k];
        }
    }

    uint32_t *pos = NULL;
    size_t npos = kg_ear_clip_triangulate(&pos, rings, nrings);
    int result = KG_TRI_FAILED;
    if (npos >= 3) {
        int *tris = (int *)ku_calloc(npos, sizeof(int), "faces");
        for (size_t k = 0; k < npos; k++)
            tris[k] = index[pos[k]];
        *tri_out = tris;
        *tri_count = (int)(npos / 3);
        result = KG_TRI_OK;
    }
    if (pos)
        ku_free(pos, "ear clip output");
    ku_free(index, "ear clip index");
    ku_free(pts, "ear clip points");
    ku_free(rings, "ear clip rings");
    return result;
}

static int np_delaunay(int **tri_out, int *tri_count, const point2d_t *points, size_t point_count)
{
    fastf_t *coords = (fastf_t *)ku_malloc(2 * point_count * sizeof(fastf_t), "delaunay coords");
    for (size_t i = 0; i < point_count; i++) {
        coords[2 * i] = points[i][0];
        coords[2 * i + 1] = points[i][1];
    }

    struct kg_delaunay_tri d;
    int result = KG_TRI_FAILED;
    /* A set without seed triangle is reported as "no triangulation". */
    if (kg_delaunay_triangulate(&d, coords, 2 * point_count) == 0 && d.ncorners >= 3) {
        int *tris = (int *)ku_calloc(d.ncorners, sizeof(int), "faces");
        for (size_t k = 0; k < d.ncorners; k++)
            tris[k] = (int)d.corners[k];
        *tri_out = tris;
        *tri_count = (int)(d.ncorners / 3);
        result = KG_TRI_OK;
    }
    kg_delaunay_tri_free(&d);
    ku_free(coords, "delaunay coords");
    return result;
}

/* ---- entry ---- */

static int np_indices_ok(const int *idx, size_t len, size_t point_count)
{
    if (len > 0 && !idx)
        return 0;
    for (size_t k = 0; k < len; k++)
        if (idx[k] < 0 || (size_t)idx[k] >= point_count)
            return 0;
    return 1;
}

int kg_nested_polygon_triangulate(int **tri_out, int *tri_count, const point2d_t **used_points_out,
                                  int *used_point_count, const int *outer, size_t outer_len,
                                  const int **holes, const size_t *holes_len, size_t holes_count,
                                  const int *interior, size_t interior_len, const point2d_t *points,
                                  size_t point_count, int method)
{
    if (point_count < 3 || outer_len < 3 || !tri_out || !tri_count || !points || !outer)
        return KG_TRI_FAILED;
    if (holes_count != 0 && (!holes || !holes_len))
        return KG_TRI_FAILED;
    /* Indices are the caller's; one out of range would read past points. */
    if (point_count > (size_t)INT32_MAX + 1 || !np_indices_ok(outer, outer_len, point_count) ||
        !np_indices_ok(interior, interior_len, point_count))
        return KG_TRI_FAILED;
    for (size_t j = 0; j < holes_count; j++)
        if (!np_indices_ok(holes[j], holes_len[j], point_count))
            return KG_TRI_FAILED;

    switch (method) {
    case KG_TRI_DEFAULT:
    case KG_TRI_CONSTRAINED_DELAUNAY:
        return kg_poly2tri_triangulate(tri_out, tri_count, used_points_out, used_point_count, outer,
                                       outer_len, holes, holes_len, holes_count, interior,
                                       interior_len, points);
    case KG_TRI_DELAUNAY: return np_delaunay(tri_out, tri_count, points, point_count);
    case KG_TRI_EAR_CLIPPING:
        if (interior_len != 0)
            return KG_TRI_FAILED;
        return np_ear_clip(tri_out, tri_count, outer, outer_len, holes, holes_len, holes_count,
                           points);
    default: return KG_TRI_UNKNOWN_METHOD;
    }
}
