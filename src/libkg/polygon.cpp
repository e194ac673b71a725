/*
 * polygon.cpp: area and centroid of planar polygons in 3-D, the face
 * vertices of a polyhedron bounded by planes, and the angular sort.
 *
 * Invariant: nothing here allocates or keeps state; outputs are written
 * only on success, so a failed call leaves the caller's values as they were.
 */
#include "kg/polygon.h"

#include "kn/plane.h"
#include "kn/tol.h"
#include "ku/sort.h"

#include <math.h>

/* A point counts as outside a face plane beyond this distance. */
#define POLY_OUTSIDE_TOL 0.0005

int kn_polygon_area(fastf_t *area, size_t npts, const point_t *pts)
{
    /* coincidence only: the plane just supplies the normal */
    static const struct kn_tol tol = { KN_TOL_MAGIC, 0.0, 2.5e-7, 0.0, 1.0 };
    plane_t plane;
    vect_t s, a, b;

    if (area == NULL || pts == NULL || npts < 3)
        return 1;
    if (kn_make_plane_3pnts(plane, pts[0], pts[1], pts[2], &tol) < 0)
        return 1;

    if (npts == 3) {
        KN_VSUB2(a, pts[1], pts[0]);
        KN_VSUB2(b, pts[2], pts[0]);
        KN_VCROSS(s, a, b);
    } else if (npts == 4) {
        /* the cross product of the diagonals */
        KN_VSUB2(a, pts[2], pts[0]);
        KN_VSUB2(b, pts[3], pts[1]);
        KN_VCROSS(s, a, b);
    } else {
        KN_VZERO(s);
        for (size_t i = 0; i < npts; i++) {
            vect_t c;
            KN_VCROSS(c, pts[i], pts[(i + 1) % npts]);
            KN_VADD2(s, s, c);
        }
    }
    *area = fabs(KN_VDOT(plane, s)) * 0.5;
    return 0;
}

/*
 * Area-weighted centroid of the projection on axes (i, j); the projected
 * area comes back in *a2 (twice the signed area).
 */
static void poly_centroid2(fastf_t out[2], fastf_t *a2, size_t npts, const point_t *pts, int i,
                           int j)
{
    fastf_t sum = 0.0, si = 0.0, sj = 0.0;
    for (size_t k = 0; k < npts; k++) {
        const fastf_t *p = pts[k], *q = pts[(k + 1) % npts];
        fastf_t c = p[i] * q[j] - q[i] * p[j];
        sum += c;
        si += (p[i] + q[i]) * c;
        sj += (p[j] + q[j]) * c;
    }
    fastf_t area = sum / 2.0;
    out[0] = si / (6.0 * area);
    out[1] = sj / (6.0 * area);
    *a2 = sum;
}

/*
 * Projected on a coordinate plane, a planar polygon keeps its centroid
 * (projection is affine within the plane); the plane of the normal's
 * largest component keeps the most area, so the result stays finite for
 * every orientation.  The left-out coordinate comes from the plane.
 */
int kn_polygon_centroid(point_t cent, size_t npts, const point_t *pts)
{
    vect_t n, a, b, c;

    if (cent == NULL || pts == NULL || npts < 3)
        return 1;

    KN_VZERO(n);
    for (size_t k = 1; k + 1 < npts; k++) {
        KN_VSUB2(a, pts[k], pts[0]);
        KN_VSUB2(b, pts[k + 1], pts[0]);
        KN_VCROSS(c, a, b);
        KN_VADD2(n, n, c);
    }
    int drop = 2;
    if (fabs(n[0]) > fabs(n[1]) && fabs(n[0]) > fabs(n[2]))
        drop = 0;
    else if (fabs(n[1]) > fabs(n[2]))
        drop = 1;
    if (n[drop] == 0.0)
        return 1; /* no area: there is no centroid */

    int i = (drop + 1) % 3, j = (drop + 2) % 3;
    if (drop == 1) {
        i = 0; /* keep the x, z order of the XZ projection */
        j = 2;
    } else if (drop == 2) {
        i = 0;
        j = 1;
    }
    fastf_t q[2], a2;
    poly_centroid2(q, &a2, npts, pts, i, j);
    if (a2 == 0.0 || !isfinite(q[0]) || !isfinite(q[1]))
        return 1;

    fastf_t d = 0.0;
    for (size_t k = 0; k < npts; k++)
        d += KN_VDOT(n, pts[k]);
    d /= (fastf_t)npts;

    point_t r;
    r[i] = q[0];
    r[j] = q[1];
    r[drop] = (d - n[i] * q[0] - n[j] * q[1]) / n[drop];
    KN_VMOVE(cent, r);
    return 0;
}

int kn_polygon_pnts_from_planes(size_t *npts, point_t **pts, size_t neqs, const plane_t *eqs)
{
    if (npts == NULL || pts == NULL || eqs == NULL || neqs < 4)
        return 1;
    for (size_t i = 0; i < neqs; i++) {
        if (pts[i] == NULL)
            return 1;
    }
    for (size_t i = 0; i < neqs; i++)
        npts[i] = 0;

    for (size_t i = 0; i < neqs; i++) {
        for (size_t j = i + 1; j < neqs; j++) {
            for (size_t k = j + 1; k < neqs; k++) {
                point_t p;
                if (kn_make_pnt_3planes(p, eqs[i], eqs[j], eqs[k]) < 0)
                    continue;
                int keep = 1;
                for (size_t l = 0; l < neqs && keep; l++) {
                    if (l == i || l == j || l == k)
                        continue;
                    if (KN_VDOT(eqs[l], p) - eqs[l][3] > POLY_OUTSIDE_TOL)
                        keep = 0;
                }
                if (!keep)
                    continue;
                KN_VMOVE(pts[i][npts[i]], p);
                npts[i]++;
                KN_VMOVE(pts[j][npts[j]], p);
                npts[j]++;
                KN_VMOVE(pts[k][npts[k]], p);
                npts[k]++;
            }
        }
    }
    return 0;
}

static int poly_ccw_cmp(const void *pa, const void *pb, void *ctx)
{
    const fastf_t *a = (const fastf_t *)pa, *b = (const fastf_t *)pb;
    const fastf_t *n = (const fastf_t *)ctx;
    vect_t c;
    KN_VCROSS(c, a, b);
    fastf_t s = KN_VDOT(c, n);
    if (s < 0.0)
        return -1;
    if (s > 0.0)
        return 1;
    return 0;
}

int kn_polygon_sort_ccw(size_t npts, point_t *pts, const vect_t normal)
{
    if (pts == NULL || normal == NULL || npts < 3)
        return 1;
    vect_t n;
    KN_VMOVE(n, normal);
    ku_sort(pts, npts, sizeof(point_t), poly_ccw_cmp, n);
    return 0;
}
