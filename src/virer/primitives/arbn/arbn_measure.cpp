/*
 * arbn_measure.cpp: volume, surface area and centroid of the plane-bounded
 * polyhedron from the polygons of its faces, each face's corners found
 * from the planes, merged where several planes meet, and put in order.
 *
 * Invariant: the measures work on unit copies of the planes and never
 * change the record; every array is sized from the corners found, so a
 * corner shared by any number of planes cannot overflow a face.
 */
#include "virer/primitives/arbn.h"

#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/sort.h"
#include "kg/polygon.h"
#include "kn/mat.h"
#include "virer/internal.h"

/* Corners lying this far outside a plane still belong to the solid, and
 * corners this close (squared) are one. */
#define ARBN_MEASURE_DIST    0.0005
#define ARBN_MEASURE_SAME_SQ 2.5e-7

/* pt appended to face f unless one of its corners is already there. */
static void arbn_face_add(struct arbn_face_poly *f, size_t *cap, const point_t pt)
{
    size_t i;

    for (i = 0; i < f->npts; i++) {
        vect_t d;
        KN_VSUB2(d, f->pts[i], pt);
        if (KN_MAGSQ(d) < ARBN_MEASURE_SAME_SQ)
            return;
    }
    if (f->npts == *cap) {
        *cap = *cap ? 2 * *cap : 8;
        f->pts = (point_t *)ku_realloc(f->pts, *cap * sizeof(point_t), "arbn face points");
    }
    KN_VMOVE(f->pts[f->npts], pt);
    f->npts++;
}

/* A corner with its angle about the face normal. */
struct arbn_corner {
    double angle;
    point_t pt;
};

/* Larger angles first: the corners then run clockwise about the normal,
 * as the pairwise cross-product order gives for corners within a half
 * turn. */
static int arbn_corner_cmp(const void *pa, const void *pb, void *ctx)
{
    const struct arbn_corner *a = (const struct arbn_corner *)pa, *b = (const struct arbn_corner *)pb;

    (void)ctx;
    return a->angle > b->angle ? -1 : (a->angle < b->angle ? 1 : 0);
}

/* The corners of f in angular order about its normal, measured from their
 * mean.  Angles from a frame in the face's plane, not the pairwise sign of
 * cross products: about the mean the corners span a whole turn, where
 * that sign orders no two of them consistently. */
static void arbn_face_order(struct arbn_face_poly *f)
{
    struct arbn_corner *c;
    point_t mean;
    vect_t u, v;
    size_t i;

    if (f->npts < 3)
        return;
    KN_VSETALL(mean, 0.0);
    for (i = 0; i < f->npts; i++)
        KN_VADD2(mean, mean, f->pts[i]);
    KN_VSCALE(mean, mean, 1.0 / (double)f->npts);
    kn_vec_ortho(u, f->plane);
    KN_VCROSS(v, f->plane, u);
    c = (struct arbn_corner *)ku_malloc(f->npts * sizeof(*c), "arbn corners");
    for (i = 0; i < f->npts; i++) {
        vect_t d;
        KN_VSUB2(d, f->pts[i], mean);
        c[i].angle = atan2(KN_VDOT(d, v), KN_VDOT(d, u));
        KN_VMOVE(c[i].pt, f->pts[i]);
    }
    ku_sort(c, f->npts, sizeof(*c), arbn_corner_cmp, NULL);
    for (i = 0; i < f->npts; i++)
        KN_VMOVE(f->pts[i], c[i].pt);
    ku_free(c, "arbn corners");
}

/* Area and centroid of the ordered polygon of f (none below three
 * corners). */
static void arbn_face_measure(struct arbn_face_poly *f)
{
    f->area = 0.0;
    if (f->npts < 3 || kn_polygon_area(&f->area, f->npts, f->pts) != 0)
        return;
    (void)kn_polygon_centroid(f->centroid, f->npts, f->pts);
}

void rt_arbn_faces_area(struct arbn_face_poly *faces, const struct rt_arbn_internal *aip)
{
    plane_t *unit = rt_arbn_unit_planes(aip);
    size_t nv = 0, i, n = aip->neqn;
    struct arbn_vertex *v = NULL;
    size_t *cap;

    if (!unit)
        return;
    cap = (size_t *)ku_calloc(n, sizeof(size_t), "arbn face room");
    for (i = 0; i < n; i++)
        KN_HMOVE(faces[i].plane, unit[i]);
    /* a solid needs four planes */
    if (n >= 4)
        v = rt_arbn_vertices(&nv, unit, n, 0.0, ARBN_MEASURE_DIST);
    for (i = 0; i < nv; i++) {
        int k;
        for (k = 0; k < 3; k++)
            arbn_face_add(&faces[v[i].plane[k]], &cap[v[i].plane[k]], v[i].pt);
    }
    for (i = 0; i < n; i++) {
        arbn_face_order(&faces[i]);
        arbn_face_measure(&faces[i]);
    }
    if (v)
        ku_free(v, "arbn vertices");
    ku_free(cap, "arbn face room");
    ku_free(unit, "arbn unit planes");
}

void rt_arbn_faces_free(struct arbn_face_poly *faces, size_t n)
{
    size_t i;

    for (i = 0; i < n; i++)
        if (faces[i].pts)
            ku_free(faces[i].pts, "arbn face points");
    ku_free(faces, "arbn faces");
}

/* The face polygons of ip's record (NULL for a record without planes). */
static struct arbn_face_poly *arbn_faces(const struct rt_db_internal *ip, size_t *n)
{
    const struct rt_arbn_internal *aip;
    struct arbn_face_poly *faces;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    *n = aip->neqn;
    if (aip->neqn == 0)
        return NULL;
    faces = (struct arbn_face_poly *)ku_calloc(aip->neqn, sizeof(*faces), "arbn faces");
    rt_arbn_faces_area(faces, aip);
    return faces;
}

/* Signed volume of the cone from the origin over face f. */
static double arbn_cone_volume(const struct arbn_face_poly *f)
{
    return f->npts ? f->area * KN_VDOT(f->plane, f->pts[0]) / 3.0 : 0.0;
}

static double arbn_face_area(const struct arbn_face_poly *f)
{
    return f->area;
}

/* The sum of term over the faces of ip, added to *sum; nothing for a
 * record without planes. */
static void arbn_face_sum(fastf_t *sum, const struct rt_db_internal *ip,
                          double (*term)(const struct arbn_face_poly *))
{
    size_t n = 0, i;
    struct arbn_face_poly *faces = arbn_faces(ip, &n);

    if (!faces)
        return;
    for (i = 0; i < n; i++)
        *sum += term(&faces[i]);
    rt_arbn_faces_free(faces, n);
}

void rt_arbn_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    arbn_face_sum(area, ip, arbn_face_area);
}

void rt_arbn_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    *vol = 0.0;
    arbn_face_sum(vol, ip, arbn_cone_volume);
}

void rt_arbn_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    size_t n = 0, i;
    struct arbn_face_poly *faces;
    point_t sum;
    double total = 0.0;

    if (!cent || !ip || !ip->idb_ptr)
        return;
    faces = arbn_faces(ip, &n);
    if (!faces)
        return;
    KN_VSETALL(sum, 0.0);
    for (i = 0; i < n; i++) {
        struct arbn_face_poly *f = &faces[i];
        f->pyramid_volume = arbn_cone_volume(f);
        /* a cone's centroid lies three quarters of the way to its base's */
        KN_VSCALE(f->pyramid_centroid, f->centroid, 0.75 * f->pyramid_volume);
        KN_VADD2(sum, sum, f->pyramid_centroid);
        total += f->pyramid_volume;
    }
    rt_arbn_faces_free(faces, n);
    /* no face polygon: no volume to weigh by, the caller's point stays */
    if (fabs(total) > 0.0)
        KN_VSCALE(*cent, sum, 1.0 / total);
}
