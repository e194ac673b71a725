/*
 * ebm_measure.cpp: the extruded bitmap's box, centroid and surface area.
 *
 * Invariant: a cell is solid when its byte is non-zero; a record without
 * cells (from the make slot) leaves the centroid and area outputs as the
 * caller set them.
 */
#include "virer/primitives/ebm.h"

#include <math.h>

#include "ku/log.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "virer/internal.h"

// Measures the bitmap from its record's sides, depth and matrix, and for centroid and area also
// from the loaded cells. Each entry point first passes the record through the magic checks here.
// The box needs no cells. The centroid averages the indices of solid cells in local space and maps
// one point through the matrix, while the area maps the corners of each exposed face and sums the
// areas found in model space.
static const struct rt_ebm_internal *ebm_measure_record(const struct rt_db_internal *ip)
{
    const struct rt_ebm_internal *eip;

    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    return eip;
}

int rt_ebm_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_ebm_internal *eip = ebm_measure_record(ip);
    const point_t lo = { 0.0, 0.0, 0.0 };
    point_t hi;

    (void)tol;
    // The box spans the full w by n grid, so empty margins count and it can be larger than the
    // solid.
    KN_VSET(hi, (fastf_t)eip->w, (fastf_t)eip->n, eip->d);
    kn_transform_bbox(*min, *max, eip->mat, lo, hi);
    return 0;
}

void rt_ebm_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_ebm_internal *eip = ebm_measure_record(ip);
    const unsigned char *grid = ebm_grid(eip);
    long double sx = 0, sy = 0;
    uint64_t count = 0;
    point_t local;
    int x, y;

    ku_log("WARNING: EBM centroids have not been verified\n");
    if (!grid || !cent)
        return;
    for (y = 0; y < (int)eip->n; y++)
        for (x = 0; x < (int)eip->w; x++)
            if (ebm_cell(grid, eip->w, x, y)) {
                sx += x;
                sy += y;
                count++;
            }
    // With no solid cell there is no mean to divide out, and *cent keeps the caller's value.
    if (count == 0)
        return;
    // Cell x covers x to x + 1, hence the half added to the mean index: solid cells (0,0) and
    // (1,0) give 1/2 + 0.5 = 1.0 in x and 0.5 in y.
    KN_VSET(local, (fastf_t)(sx / count) + 0.5, (fastf_t)(sy / count) + 0.5, eip->d / 2.0);
    KN_MAT4X3PNT(*cent, eip->mat, local);
}

/* Area of the model quadrilateral of the four local corners c. */
static double ebm_measure_face(const mat_t mat, const double c[4][3])
{
    point_t p[4];
    vect_t d1, d2, cr;
    int i;

    for (i = 0; i < 4; i++)
        KN_MAT4X3PNT(p[i], mat, c[i]);
    KN_VSUB2(d1, p[2], p[0]);
    KN_VSUB2(d2, p[3], p[1]);
    KN_VCROSS(cr, d1, d2);
    return 0.5 * KN_MAGNITUDE(cr);
}

/* Area of the boundary faces of solid cell (x, y), whose square is
 * (x +- 1/2, y +- 1/2). */
static double ebm_measure_cell(const struct rt_ebm_internal *eip, const unsigned char *grid, int x,
                               int y)
{
    const double xl = x - 0.5, xh = x + 0.5, yl = y - 0.5, yh = y + 0.5, d = eip->d;
    const double bottom[4][3] = { { xl, yl, 0 }, { xh, yl, 0 }, { xh, yh, 0 }, { xl, yh, 0 } };
    const double top[4][3] = { { xl, yl, d }, { xh, yl, d }, { xh, yh, d }, { xl, yh, d } };
    const double east[4][3] = { { xh, yl, 0 }, { xh, yh, 0 }, { xh, yh, d }, { xh, yl, d } };
    const double west[4][3] = { { xl, yl, 0 }, { xl, yh, 0 }, { xl, yh, d }, { xl, yl, d } };
    const double north[4][3] = { { xl, yh, 0 }, { xh, yh, 0 }, { xh, yh, d }, { xl, yh, d } };
    const double south[4][3] = { { xl, yl, 0 }, { xh, yl, 0 }, { xh, yl, d }, { xl, yl, d } };
    double a = ebm_measure_face(eip->mat, bottom) + ebm_measure_face(eip->mat, top);

    // A wall counts only where the neighbour is empty. Neighbours at -1, w or n fall in the grid's
    // zeroed border and read as empty. Two adjacent unit cells of depth 1 under the identity give
    // 5 each, 10 in all.
    if (!ebm_cell(grid, eip->w, x + 1, y))
        a += ebm_measure_face(eip->mat, east);
    if (!ebm_cell(grid, eip->w, x - 1, y))
        a += ebm_measure_face(eip->mat, west);
    if (!ebm_cell(grid, eip->w, x, y + 1))
        a += ebm_measure_face(eip->mat, north);
    if (!ebm_cell(grid, eip->w, x, y - 1))
        a += ebm_measure_face(eip->mat, south);
    return a;
}

void rt_ebm_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_ebm_internal *eip;
    const unsigned char *grid;
    double sum = 0.0;
    int x, y;

    if (!area || !ip)
        return;
    eip = ebm_measure_record(ip);
    grid = ebm_grid(eip);
    if (!grid)
        return;
    // A matrix that flattens the solid reports -1; fabs lets mirroring matrices through.
    if (fabs(kn_mat_det4(eip->mat)) < 1e-77) {
        *area = -1;
        return;
    }
    // Without solid cells this stores 0, where the centroid would leave its output alone.
    for (y = 0; y < (int)eip->n; y++)
        for (x = 0; x < (int)eip->w; x++)
            if (ebm_cell(grid, eip->w, x, y))
                sum += ebm_measure_cell(eip, grid, x, y);
    *area = sum;
}
