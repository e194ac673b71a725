/*
 * poly_ray.cpp: the polysolid's ray slots.  Preparation fans every face
 * into flat triangles; the shot tests every triangle, keeps the nearest
 * RT_PG_MAX_HITS hits in a table on the stack, drops doubled hits where
 * triangles meet, repairs an odd count and pairs the hits into segments.
 *
 * Invariant: the prepared list is read-only once made, so shots of any
 * thread share it; the shot allocates nothing but its segments and never
 * holds more than RT_PG_MAX_HITS hits.
 */
#include "virer/primitives/poly.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Triangles parallel to the ray within this are not hit. */
#define PG_PARALLEL 1.0e-39
/* Odd hit counts reported per process. */
#define PG_ODD_REPORTS 6

/* One fan triangle; the list's head hangs on st_specific. */
struct tri_specific {
    point_t tri_A;
    vect_t tri_BA;   /* B - A */
    vect_t tri_CA;   /* C - A */
    vect_t tri_wn;   /* BA x CA, not unit */
    vect_t tri_N;    /* unit outward normal */
    void *tri_normp; /* unused here */
    int tri_surfno;
    struct tri_specific *tri_forw;
};

/* The nearest hits of one shot. */
struct pg_hits {
    struct hit h[RT_PG_MAX_HITS];
    size_t n;
};

static const struct kn_tol pg_default_tol = KN_TOL_INIT_DEFAULT;
static std::atomic<int> pg_odd_reports{ 0 };

static const char *poly_ray_name(const struct soltab *stp)
{
    return stp && stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* The unit rule: kept within 2^-23 of unit length, zeroed below 2^-52. */
static void poly_ray_unit(vect_t out, const vect_t in)
{
    double sq = KN_MAGSQ(in);
    double len;

    KN_VMOVE(out, in);
    if (fabs(sq - 1.0) < 1.1920928955078125e-7)
        return;
    len = sqrt(sq);
    if (len < 2.220446049250313e-16) {
        KN_VSETALL(out, 0.0);
        return;
    }
    KN_VSCALE(out, in, 1.0 / len);
}

int rt_pgtri_prep(struct soltab *stp, const fastf_t *a, const fastf_t *b, const fastf_t *c,
                  const struct kn_tol *tol)
{
    struct tri_specific *t;
    vect_t ba, ca, bc, wn;

    KN_VSUB2(ba, b, a);
    KN_VSUB2(ca, c, a);
    KN_VSUB2(bc, b, c);
    KN_VCROSS(wn, ba, ca);
    if (KN_MAGNITUDE(ba) < tol->dist || KN_MAGNITUDE(ca) < tol->dist ||
        KN_MAGNITUDE(bc) < tol->dist || KN_MAGNITUDE(wn) < tol->dist) {
        if (rt_debug & RT_DEBUG_PRIM_HITS)
            ku_log("pg(%s): degenerate facet\n", poly_ray_name(stp));
        return 0;
    }
    t = (struct tri_specific *)ku_calloc(1, sizeof(*t), "tri_specific");
    KN_VMOVE(t->tri_A, a);
    KN_VMOVE(t->tri_BA, ba);
    KN_VMOVE(t->tri_CA, ca);
    KN_VMOVE(t->tri_wn, wn);
    poly_ray_unit(t->tri_N, wn);
    t->tri_surfno = 0;
    t->tri_forw = (struct tri_specific *)stp->st_specific;
    stp->st_specific = t;
    return 3;
}

int rt_pg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = &pg_default_tol;
    const struct rt_pg_internal *pgp;
    size_t i, k;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    pgp = (const struct rt_pg_internal *)ip->idb_ptr;
    RT_CK_PG(pgp);
    if (rtip) {
        RT_CK_RTI(rtip);
        tol = &rtip->rti_tol;
    }
    stp->st_specific = NULL;
    rt_pg_bbox(ip, &stp->st_min, &stp->st_max, tol);
    for (i = 0; i < pgp->npoly; i++) {
        const struct rt_pg_face_internal *f = &pgp->poly[i];
        for (k = 2; k < f->npts; k++)
            rt_pgtri_prep(stp, &f->verts[0], &f->verts[3 * (k - 1)], &f->verts[3 * k], tol);
    }
    if (!stp->st_specific) {
        ku_log("pg(%s):  no faces\n", poly_ray_name(stp));
        return RT_PG_BAD;
    }
    rt_prim_bound_spheres(stp);
    return RT_PRIM_OK;
}

/* Room for a hit at dist: a free slot, or the farthest kept hit when the
 * table is full and dist is nearer; NULL when it is not.  *full is set
 * the first time the table fills. */
static struct hit *poly_ray_slot(struct pg_hits *t, double dist, const struct soltab *stp,
                                 int *full)
{
    size_t far = 0, i;

    if (t->n < RT_PG_MAX_HITS)
        return &t->h[t->n++];
    if (!*full) {
        ku_log("rt_pg_shot(%s): too many hits (%zu)\n", poly_ray_name(stp), t->n);
        *full = 1;
    }
    for (i = 1; i < t->n; i++)
        if (t->h[i].hit_dist > t->h[far].hit_dist)
            far = i;
    return dist < t->h[far].hit_dist ? &t->h[far] : NULL;
}

/* Every triangle of the list against the ray; returns whether hits were
 * pushed out of a full table. */
static int poly_ray_collect(struct pg_hits *t, const struct soltab *stp, struct xray *rp)
{
    const struct tri_specific *tri;
    int full = 0;

    for (tri = (const struct tri_specific *)stp->st_specific; tri; tri = tri->tri_forw) {
        double dn = KN_VDOT(tri->tri_wn, rp->r_dir);
        double abs_dn = fabs(dn), alpha, beta, k;
        vect_t w, x;
        struct hit *h;

        if (abs_dn < PG_PARALLEL)
            continue;
        KN_VSUB2(w, tri->tri_A, rp->r_pt);
        KN_VCROSS(x, w, rp->r_dir);
        alpha = KN_VDOT(tri->tri_CA, x);
        if (dn < 0.0)
            alpha = -alpha;
        if (alpha < 0.0 || alpha > abs_dn)
            continue;
        beta = KN_VDOT(tri->tri_BA, x);
        if (dn > 0.0)
            beta = -beta;
        if (beta < 0.0 || beta > abs_dn || alpha + beta > abs_dn)
            continue;
        k = KN_VDOT(w, tri->tri_wn) / dn;
        h = poly_ray_slot(t, k, stp, &full);
        if (!h)
            continue;
        memset(h, 0, sizeof(*h));
        h->hit_magic = RT_HIT_MAGIC;
        h->hit_dist = k;
        KN_VJOIN1(h->hit_point, rp->r_pt, k, rp->r_dir);
        KN_VMOVE(h->hit_normal, tri->tri_N);
        h->hit_surfno = tri->tri_surfno;
        h->hit_rayp = rp;
    }
    return full;
}

static void poly_ray_remove(struct pg_hits *t, size_t i)
{
    memmove(&t->h[i], &t->h[i + 1], (t->n - i - 1) * sizeof(struct hit));
    t->n--;
}

/* A copy of src with its normal reversed, inserted at position i (the
 * table has room). */
static void poly_ray_insert_reversed(struct pg_hits *t, size_t i, const struct hit *src)
{
    struct hit copy = *src;

    KN_VREVERSE(copy.hit_normal, copy.hit_normal);
    memmove(&t->h[i + 1], &t->h[i], (t->n - i) * sizeof(struct hit));
    t->h[i] = copy;
    t->n++;
}

/* Doubled hits where triangles meet: the nearer of two hits closer than
 * dist that face the same way along the ray goes. */
static void poly_ray_drop_doubles(struct pg_hits *t, const struct xray *rp, double dist)
{
    size_t i = 0;

    while (i + 1 < t->n) {
        double di = KN_VDOT(t->h[i].hit_normal, rp->r_dir);
        double dj = KN_VDOT(t->h[i + 1].hit_normal, rp->r_dir);
        if (fabs(t->h[i + 1].hit_dist - t->h[i].hit_dist) < dist && di * dj > 0.0)
            poly_ray_remove(t, i);
        else
            i++;
    }
}

static void poly_ray_report(const struct pg_hits *t, const struct soltab *stp,
                            const struct xray *rp)
{
    size_t i;

    ku_log("rt_pg_shot(%s): WARNING %zu hits:\n", poly_ray_name(stp), t->n);
    ku_log("\tray start = (%g %g %g) ray dir = (%g %g %g)\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2],
           rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    for (i = 0; i < t->n; i++) {
        const struct hit *h = &t->h[i];
        ku_log(KN_VDOT(h->hit_normal, rp->r_dir) < 0.0 ? "\tentrance at dist=%f (%g %g %g)\n"
                                                       : "\texit at dist=%f (%g %g %g)\n",
               h->hit_dist, h->hit_point[0], h->hit_point[1], h->hit_point[2]);
    }
}

/* An odd count made even: a fictitious entry before an exit that follows
 * an exit, a fictitious exit between two entries, then a last copy or
 * the last hit dropped.  Insertions stop when the table is full. */
static void poly_ray_repair(struct pg_hits *t, const struct soltab *stp, const struct xray *rp,
                            int verbose)
{
    const char *name = poly_ray_name(stp);
    double d_prev = 1.0;
    size_t i;

    for (i = 0; i < t->n; i++) {
        double d = KN_VDOT(rp->r_dir, t->h[i].hit_normal);
        if (t->n < RT_PG_MAX_HITS && d_prev > 0.0 && d > 0.0) {
            if (verbose)
                ku_log("\t\tadding fictitious entry at %f (%s)\n", t->h[i].hit_dist, name);
            poly_ray_insert_reversed(t, i, &t->h[i]);
        } else if (t->n < RT_PG_MAX_HITS && i > 0 && d_prev < 0.0 && d < 0.0) {
            if (verbose)
                ku_log("\t\tadding fictitious exit at %f (%s)\n", t->h[i - 1].hit_dist, name);
            poly_ray_insert_reversed(t, i, &t->h[i - 1]);
        }
        d_prev = KN_VDOT(rp->r_dir, t->h[i].hit_normal);
    }
    if (!(t->n & 1))
        return;
    if (t->n < RT_PG_MAX_HITS) {
        if (verbose)
            ku_log("\t\tadding fictitious hit at %f (%s)\n", t->h[t->n - 1].hit_dist, name);
        poly_ray_insert_reversed(t, t->n, &t->h[t->n - 1]);
    } else {
        t->n--;
    }
}

int rt_pg_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    struct resource *resp = ap ? ap->a_resource : NULL;
    double dist = ap && ap->a_rt_i ? ap->a_rt_i->rti_tol.dist : pg_default_tol.dist;
    struct pg_hits t;
    size_t i;

    int full;

    t.n = 0;
    full = poly_ray_collect(&t, stp, rp);
    if (t.n == 0)
        return 0;
    primitive_hit_sort(t.h, (int)t.n);
    poly_ray_drop_doubles(&t, rp, dist);
    /* hits beyond the farthest kept were lost: an unmatched last one goes */
    if (full && (t.n & 1))
        t.n--;
    if (t.n == 1)
        return 0;
    if (t.n & 1) {
        int verbose = pg_odd_reports.fetch_add(1) < PG_ODD_REPORTS;
        if (verbose)
            poly_ray_report(&t, stp, rp);
        poly_ray_repair(&t, stp, rp, verbose);
    }
    for (i = 0; i + 1 < t.n; i += 2) {
        struct seg *segp = rt_seg_take(resp);
        segp->seg_in = t.h[i];
        segp->seg_out = t.h[i + 1];
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
    }
    return (int)t.n;
}

void rt_pg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    if (!hitp || !stp || !rp)
        return;
    RT_CK_HIT(hitp);
    RT_CK_SOLTAB(stp);
    RT_CK_RAY(rp);
}

void rt_pg_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)ap;
    (void)stp;
    (void)hitp;
    if (!uvp)
        return;
    uvp->u = uvp->v = 0.0;
    uvp->du = uvp->dv = 0.0;
}

void rt_pg_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (!cvp || !hitp)
        return;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

static void poly_ray_pr(const char *label, const fastf_t *v)
{
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

void rt_pg_print(const struct soltab *stp)
{
    const struct tri_specific *t = (const struct tri_specific *)stp->st_specific;

    if (!t) {
        ku_log("pg(%s):  no faces\n", poly_ray_name(stp));
        return;
    }
    for (; t; t = t->tri_forw) {
        poly_ray_pr("A", t->tri_A);
        poly_ray_pr("B-A", t->tri_BA);
        poly_ray_pr("C-A", t->tri_CA);
        poly_ray_pr("BA x CA", t->tri_wn);
        poly_ray_pr("Normal", t->tri_N);
    }
    ku_log("\n");
}

void rt_pg_free(struct soltab *stp)
{
    struct tri_specific *t = (struct tri_specific *)stp->st_specific;

    while (t) {
        struct tri_specific *next = t->tri_forw;
        ku_free(t, "tri_specific");
        t = next;
    }
    stp->st_specific = NULL;
}
