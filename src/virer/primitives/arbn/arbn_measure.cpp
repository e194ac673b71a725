/*
 * arbn_measure.cpp: volume, surface area and centroid of the plane-bounded
 * polyhedron from the polygons of its faces.  Each face starts from the
 * corners found where three planes meet (within a tolerance of the
 * others), made a convex polygon in the face's plane, and is then clipped
 * exactly by every other plane, so a corner kept by the tolerance but
 * lying outside a plane it is not on is cut back to the true polygon.
 * Areas and centroids are measured about the face's own normal.
 *
 * Invariant: the measures work on unit copies of the planes and never
 * change the record; every array is sized from the corners found and the
 * planes clipping them, so a corner shared by any number of planes cannot
 * overflow a face.
 */
#include "virer/primitives/arbn.h"

#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "ku/sort.h"
#include "kn/mat.h"
#include "virer/internal.h"

/* Corners lying this far outside a plane still start a face: a corner
 * where more than three planes meet is found from every triple, each copy
 * off the others by rounding. */
#define ARBN_MEASURE_DIST 0.0005
/* Relative to the size of the coordinates: points this close are one, and
 * a point this near a clipping plane lies on it (rounding only). */
#define ARBN_MEASURE_ROUNDING 1e-12

/* The rounding-level distance for points about p. */
static double arbn_rounding(const point_t p)
{
    return ARBN_MEASURE_ROUNDING * (1.0 + fabs(p[0]) + fabs(p[1]) + fabs(p[2]));
}

/* pt appended to face f unless it repeats one of its corners. */
static void arbn_face_add(struct arbn_face_poly *f, size_t *cap, const point_t pt)
{
    double eps = arbn_rounding(pt);
    size_t i;

    for (i = 0; i < f->npts; i++) {
        vect_t d;
        KN_VSUB2(d, f->pts[i], pt);
        if (KN_MAGSQ(d) <= eps * eps)
            return;
    }
    if (f->npts == *cap) {
        *cap = *cap ? 2 * *cap : 8;
        f->pts = (point_t *)ku_realloc(f->pts, *cap * sizeof(point_t), "arbn face points");
    }
    KN_VMOVE(f->pts[f->npts], pt);
    f->npts++;
}

/* A corner with its coordinates in the face's plane. */
struct arbn_corner {
    double u, v;
    point_t pt;
};

static int arbn_corner_cmp(const void *pa, const void *pb, void *ctx)
{
    const struct arbn_corner *a = (const struct arbn_corner *)pa, *b = (const struct arbn_corner *)pb;

    (void)ctx;
    if (a->u != b->u)
        return a->u < b->u ? -1 : 1;
    return a->v < b->v ? -1 : (a->v > b->v ? 1 : 0);
}

/* Twice the signed area of o, a, b in the face's plane. */
static double arbn_turn(const struct arbn_corner *o, const struct arbn_corner *a,
                        const struct arbn_corner *b)
{
    return (a->u - o->u) * (b->v - o->v) - (a->v - o->v) * (b->u - o->u);
}

/* The convex hull of the n corners at c (sorted) into h (room 2 n),
 * counter-clockwise in (u, v), without repeated or collinear points; its
 * count. */
static size_t arbn_hull(const struct arbn_corner *c, size_t n, struct arbn_corner *h)
{
    size_t k = 0, i, lower;

    for (i = 0; i < n; i++) {
        while (k >= 2 && arbn_turn(&h[k - 2], &h[k - 1], &c[i]) <= 0.0)
            k--;
        h[k++] = c[i];
    }
    lower = k + 1;
    for (i = n - 1; i-- > 0;) {
        while (k >= lower && arbn_turn(&h[k - 2], &h[k - 1], &c[i]) <= 0.0)
            k--;
        h[k++] = c[i];
    }
    return k > 1 ? k - 1 : k; /* the last repeats the first */
}

/* The corners of f replaced by their convex polygon in the face's plane,
 * clockwise about its normal. */
static void arbn_face_hull(struct arbn_face_poly *f)
{
    struct arbn_corner *c, *h;
    vect_t u, v;
    size_t i, n;

    if (f->npts < 3)
        return;
    kn_vec_ortho(u, f->plane);
    KN_VCROSS(v, f->plane, u);
    c = (struct arbn_corner *)ku_malloc(3 * f->npts * sizeof(*c), "arbn corners");
    h = c + f->npts;
    size_t m = 0;
    for (i = 0; i < f->npts; i++) {
        /* A corner off any finite place (planes read from a file may
         * meet at infinity) has no place in the polygon. */
        c[m].u = KN_VDOT(f->pts[i], u);
        c[m].v = KN_VDOT(f->pts[i], v);
        if (!isfinite(c[m].u) || !isfinite(c[m].v))
            continue;
        KN_VMOVE(c[m].pt, f->pts[i]);
        m++;
    }
    ku_sort(c, m, sizeof(*c), arbn_corner_cmp, NULL);
    n = m < 3 ? m : arbn_hull(c, m, h);
    /* Turns that overflow compare as no turn and may keep a point twice;
     * the polygon never holds more corners than the face had. */
    if (n > m)
        n = m;
    for (i = 0; i < n; i++)
        KN_VMOVE(f->pts[i], (m < 3 ? c : h)[n - 1 - i].pt);
    f->npts = n;
    ku_free(c, "arbn corners");
}

/* The polygon of the n points at in cut by the half-space of plane p into
 * out (room for n + 1); its count.  Points within rounding of the plane
 * lie on it, so a corner on it is kept once. */
static size_t arbn_clip(const point_t *in, size_t n, const fastf_t *p, point_t *out)
{
    size_t i, k = 0;

    for (i = 0; i < n; i++) {
        const fastf_t *a = in[i], *b = in[(i + 1) % n];
        double da = KN_VDOT(p, a) - p[3], db = KN_VDOT(p, b) - p[3];
        double ea = arbn_rounding(a), eb = arbn_rounding(b);
        if (da <= ea) {
            KN_VMOVE(out[k], a);
            k++;
        }
        if ((da < -ea && db > eb) || (da > ea && db < -eb)) {
            vect_t d;
            KN_VSUB2(d, b, a);
            KN_VJOIN1(out[k], a, da / (da - db), d);
            k++;
        }
    }
    return k;
}

/* The polygon of face f cut by every other plane: the true face of a
 * convex polygon holding it. */
static void arbn_face_clip(struct arbn_face_poly *f, size_t self, const plane_t *unit,
                           size_t nplanes, size_t *cap)
{
    point_t *buf[2];
    size_t n = f->npts, room, h;
    int cur = 0;

    if (n < 3)
        return;
    room = n + nplanes + 1;
    buf[0] = (point_t *)ku_malloc(2 * room * sizeof(point_t), "arbn clip");
    buf[1] = buf[0] + room;
    memcpy(buf[0], f->pts, n * sizeof(point_t));
    for (h = 0; h < nplanes && n >= 3; h++) {
        /* a plane read as not-a-number bounds nothing, as in the corner
         * search */
        if (h == self || !isfinite(unit[h][0] + unit[h][1] + unit[h][2] + unit[h][3]))
            continue;
        n = arbn_clip(buf[cur], n, unit[h], buf[1 - cur]);
        cur = 1 - cur;
    }
    if (n > *cap) {
        *cap = n;
        f->pts = (point_t *)ku_realloc(f->pts, n * sizeof(point_t), "arbn face points");
    }
    memcpy(f->pts, buf[cur], n * sizeof(point_t));
    f->npts = n >= 3 ? n : 0;
    ku_free(buf[0], "arbn clip");
}

/* Area and centroid of the polygon of f, measured about the face's own
 * normal (none below three corners). */
static void arbn_face_measure(struct arbn_face_poly *f)
{
    point_t sum;
    double twice = 0.0;
    size_t i;

    f->area = 0.0;
    KN_VSETALL(f->centroid, 0.0);
    if (f->npts < 3)
        return;
    KN_VSETALL(sum, 0.0);
    for (i = 1; i + 1 < f->npts; i++) {
        vect_t a, b, c, corners;
        double w;
        KN_VSUB2(a, f->pts[i], f->pts[0]);
        KN_VSUB2(b, f->pts[i + 1], f->pts[0]);
        KN_VCROSS(c, a, b);
        w = KN_VDOT(c, f->plane);
        twice += w;
        KN_VADD2(corners, f->pts[0], f->pts[i]);
        KN_VADD2(corners, corners, f->pts[i + 1]);
        KN_VJOIN1(sum, sum, w / 3.0, corners);
    }
    f->area = fabs(twice) * 0.5;
    if (twice != 0.0)
        KN_VSCALE(f->centroid, sum, 1.0 / twice);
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
        arbn_face_hull(&faces[i]);
        arbn_face_clip(&faces[i], i, unit, n, &cap[i]);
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
