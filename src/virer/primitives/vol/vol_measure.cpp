/*
 * vol_measure.cpp: the voxel volume's box, volume, surface area and
 * centroid.
 *
 * Invariant: voxel (x, y, z) is the local box (x .. x+1, y .. y+1,
 * z .. z+1) * cellsize in every measure, as in the ray walk; a record
 * without a grid leaves the outputs as the caller set them.  Sums run in
 * long double over voxels in x, y, z order.
 */
#include "virer/primitives/vol.h"

#include <math.h>

#include "kn/mat.h"
#include "kn/plane.h"
#include "virer/internal.h"

/* Matrices this close to singular give no volume or area. */
#define VOL_MEASURE_SINGULAR 1e-77

static const struct rt_vol_internal *vol_measure_record(const struct rt_db_internal *ip)
{
    const struct rt_vol_internal *vip;

    RT_CK_DB_INTERNAL(ip);
    vip = (const struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    return vip;
}

int rt_vol_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_vol_internal *vip = vol_measure_record(ip);
    const point_t lo = { 0.0, 0.0, 0.0 };
    point_t hi;

    (void)tol;
    KN_VSET(hi, vip->w * vip->cellsize[0], vip->n * vip->cellsize[1], vip->d * vip->cellsize[2]);
    kn_transform_bbox(*min, *max, vip->mat, lo, hi);
    return 0;
}

/* The eight model corners of voxel (x, y, z): corner i has the upper
 * bound on X when bit 0 is set, on Y for bit 1, on Z for bit 2. */
static void vol_measure_corners(point_t c[8], const struct rt_vol_internal *vip, int64_t x,
                                int64_t y, int64_t z)
{
    int i;

    for (i = 0; i < 8; i++) {
        const double local[3] = { (double)(x + (i & 1)) * vip->cellsize[0],
                                  (double)(y + ((i >> 1) & 1)) * vip->cellsize[1],
                                  (double)(z + ((i >> 2) & 1)) * vip->cellsize[2] };
        KN_MAT4X3PNT(c[i], vip->mat, local);
    }
}

/* Signed volume of the hexahedron of corners c (six times too large). */
static double vol_measure_hex(const point_t c[8])
{
    /* P0 = (-,-,-), Pa = (+,+,-), Pb = (+,-,+), Pc = (-,+,+) */
    const fastf_t *p0 = c[0], *pa = c[3], *pb = c[5], *pc = c[6];
    vect_t a1, a2, a3, dd, ab, bc, ca, x1, x2, x3, sum;

    KN_VSUB2(a1, c[1], p0);
    KN_VSUB2(a2, c[4], p0);
    KN_VSUB2(a3, c[2], p0);
    KN_VSUB2(dd, c[7], p0);
    KN_VSUB2(ab, pa, pb);
    KN_VSUB2(bc, pb, pc);
    KN_VSUB2(ca, pc, pa);
    KN_VCROSS(x1, a1, ab);
    KN_VCROSS(x2, a2, bc);
    KN_VCROSS(x3, a3, ca);
    KN_VADD2(sum, x1, x2);
    KN_VADD2(sum, sum, x3);
    return KN_VDOT(dd, sum);
}

void rt_vol_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_vol_internal *vip;
    const unsigned char *grid;
    long double sum = 0;
    point_t c[8];
    int64_t x, y, z;

    if (!vol || !ip)
        return;
    vip = vol_measure_record(ip);
    grid = vol_grid(vip);
    if (!grid)
        return;
    if (!(fabs(kn_mat_det4(vip->mat)) >= VOL_MEASURE_SINGULAR)) {
        *vol = -1;
        return;
    }
    for (x = 0; x < (int64_t)vip->w; x++)
        for (y = 0; y < (int64_t)vip->n; y++)
            for (z = 0; z < (int64_t)vip->d; z++)
                if (vol_on(vip, grid, x, y, z)) {
                    vol_measure_corners(c, vip, x, y, z);
                    sum += vol_measure_hex(c) / 6.0;
                }
    *vol = (fastf_t)fabsl(sum);
}

/* Area of the model quadrilateral of corners p, q, r, s (in order): half
 * the cross product of its diagonals. */
static double vol_measure_quad(const point_t p, const point_t q, const point_t r, const point_t s)
{
    vect_t d1, d2, cr;

    KN_VSUB2(d1, r, p);
    KN_VSUB2(d2, s, q);
    KN_VCROSS(cr, d1, d2);
    return 0.5 * KN_MAGNITUDE(cr);
}

/* Corner indices (bit 0 X, bit 1 Y, bit 2 Z) of the faces toward +X, -X,
 * +Y, -Y, +Z, -Z, each in order around the face, and the neighbours. */
static const int vol_measure_face[6][4] = {
    { 1, 3, 7, 5 }, { 0, 2, 6, 4 }, { 2, 3, 7, 6 }, { 0, 1, 5, 4 }, { 4, 5, 7, 6 }, { 0, 1, 3, 2 },
};
static const int vol_measure_step[6][3] = {
    { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 },
};

void rt_vol_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_vol_internal *vip;
    const unsigned char *grid;
    long double sum = 0;
    point_t c[8];
    int64_t x, y, z;
    int f;

    if (!area || !ip)
        return;
    vip = vol_measure_record(ip);
    grid = vol_grid(vip);
    if (!grid)
        return;
    if (!(fabs(kn_mat_det4(vip->mat)) >= VOL_MEASURE_SINGULAR)) {
        *area = -1;
        return;
    }
    for (x = 0; x < (int64_t)vip->w; x++)
        for (y = 0; y < (int64_t)vip->n; y++)
            for (z = 0; z < (int64_t)vip->d; z++) {
                if (!vol_on(vip, grid, x, y, z))
                    continue;
                vol_measure_corners(c, vip, x, y, z);
                for (f = 0; f < 6; f++) {
                    const int *s = vol_measure_step[f], *k = vol_measure_face[f];
                    if (!vol_on(vip, grid, x + s[0], y + s[1], z + s[2]))
                        sum += vol_measure_quad(c[k[0]], c[k[1]], c[k[2]], c[k[3]]);
                }
            }
    *area = (fastf_t)sum;
}

void rt_vol_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_vol_internal *vip;
    const unsigned char *grid;
    long double sx = 0, sy = 0, sz = 0;
    uint64_t count = 0;
    point_t local;
    int64_t x, y, z;

    if (!cent || !ip)
        return;
    vip = vol_measure_record(ip);
    grid = vol_grid(vip);
    if (!grid)
        return;
    for (x = 0; x < (int64_t)vip->w; x++)
        for (y = 0; y < (int64_t)vip->n; y++)
            for (z = 0; z < (int64_t)vip->d; z++)
                if (vol_on(vip, grid, x, y, z)) {
                    sx += x;
                    sy += y;
                    sz += z;
                    count++;
                }
    if (count == 0) {
        /* no solid voxel: no centre */
        KN_VSETALL(*cent, NAN);
        return;
    }
    KN_VSET(local, (fastf_t)(sx / count + 0.5L) * vip->cellsize[0],
            (fastf_t)(sy / count + 0.5L) * vip->cellsize[1],
            (fastf_t)(sz / count + 0.5L) * vip->cellsize[2]);
    KN_MAT4X3PNT(*cent, vip->mat, local);
}
