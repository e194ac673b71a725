/*
 * hrt_measure.cpp: the heart's surface area and centroid, integrated over
 * a triangulation of its surface.
 *
 * Invariant: the unit-frame solid is star-shaped about its origin (F is
 * negative there and changes sign once along every ray from it), so each
 * direction meets the surface at one distance, found by bisection of F;
 * the grid of directions is fixed, so the measures are repeatable.
 */
#include "virer/primitives/hrt.h"

#include <math.h>

#include "ku/malloc.h"
#include "virer/internal.h"

/* Polar and azimuthal steps of the grid of directions. */
#define HRT_MEASURE_NTHETA 256
#define HRT_MEASURE_NPHI   512

/* The distance from the unit-frame origin to the surface along unit u. */
static double hrt_radius(const double u[3])
{
    long double lo = 0.0L, hi = 2.0L;
    int i;

    for (i = 0; i < 52; i++) {
        long double mid = 0.5L * (lo + hi);
        if (rt_hrt_f(mid * u[0], mid * u[1], mid * u[2]) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return (double)(0.5L * (lo + hi));
}

/* The unit-frame surface point of grid node (i, j). */
static void hrt_node(double q[3], int i, int j)
{
    double theta = M_PI * i / HRT_MEASURE_NTHETA, phi = 2.0 * M_PI * j / HRT_MEASURE_NPHI;
    double u[3] = { sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta) };
    double r = hrt_radius(u);

    q[0] = r * u[0];
    q[1] = r * u[1];
    q[2] = r * u[2];
}

/* What the triangulation sums. */
struct hrt_sums {
    double area;   /* model units squared */
    double volume; /* unit frame */
    double zmoment;
};

/* q (unit frame) carried into the model by the axes, V left out. */
static void hrt_model(vect_t p, const struct rt_hrt_internal *hip, const double *q)
{
    KN_VSCALE(p, hip->xdir, q[0]);
    KN_VJOIN2(p, p, q[1], hip->ydir, q[2], hip->zdir);
}

/* Triangle a, b, c (unit frame) added to s, its area measured after the
 * axes carry it into the model. */
static void hrt_triangle(struct hrt_sums *s, const struct rt_hrt_internal *hip, const double *a,
                         const double *b, const double *c)
{
    vect_t pa, pb, pc, e1, e2, n;
    double det;

    hrt_model(pa, hip, a);
    hrt_model(pb, hip, b);
    hrt_model(pc, hip, c);
    KN_VSUB2(e1, pb, pa);
    KN_VSUB2(e2, pc, pa);
    KN_VCROSS(n, e1, e2);
    s->area += 0.5 * KN_MAGNITUDE(n);
    /* the cone from the origin over the triangle */
    KN_VCROSS(n, b, c);
    det = KN_VDOT(a, n) / 6.0;
    s->volume += det;
    s->zmoment += det * (a[2] + b[2] + c[2]) / 4.0;
}

/* The sums over the grid, one ring of nodes at a time. */
static void hrt_integrate(struct hrt_sums *s, const struct rt_hrt_internal *hip)
{
    double(*up)[3] = (double(*)[3])ku_malloc((HRT_MEASURE_NPHI + 1) * sizeof(*up), "hrt ring");
    double(*dn)[3] = (double(*)[3])ku_malloc((HRT_MEASURE_NPHI + 1) * sizeof(*dn), "hrt ring");
    int i, j;

    s->area = s->volume = s->zmoment = 0.0;
    for (j = 0; j <= HRT_MEASURE_NPHI; j++)
        hrt_node(up[j], 0, j);
    for (i = 0; i < HRT_MEASURE_NTHETA; i++) {
        double(*t)[3];
        for (j = 0; j <= HRT_MEASURE_NPHI; j++)
            hrt_node(dn[j], i + 1, j);
        for (j = 0; j < HRT_MEASURE_NPHI; j++) {
            hrt_triangle(s, hip, up[j], dn[j], dn[j + 1]);
            hrt_triangle(s, hip, up[j], dn[j + 1], up[j + 1]);
        }
        t = up;
        up = dn;
        dn = t;
    }
    ku_free(up, "hrt ring");
    ku_free(dn, "hrt ring");
}

static const struct rt_hrt_internal *hrt_measured(const struct rt_db_internal *ip)
{
    const struct rt_hrt_internal *hip;

    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    RT_CK_HRT(hip);
    return hip;
}

void rt_hrt_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    struct hrt_sums s;

    hrt_integrate(&s, hrt_measured(ip));
    *area = s.area;
}

void rt_hrt_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_hrt_internal *hip = hrt_measured(ip);
    struct hrt_sums s;

    /* the solid is symmetric in x and y, so the centroid lies on Z */
    hrt_integrate(&s, hip);
    KN_VJOIN1(*cent, hip->v, s.zmoment / s.volume, hip->zdir);
}
