/*
 * vol_ray.cpp: the voxel volume's ray slots: preparation, the walk of the
 * voxels a ray crosses (a three-dimensional digital differential
 * analyser; every run of solid voxels one segment), normals, surface
 * parameters, curvature, print and release.
 *
 * Invariant: local distances equal model distances (the local direction
 * is not made unit).  Each pass of the walk moves one grid index by one
 * and the walk stops once an index leaves the grid, so it reads no byte
 * outside the grid and ends for any ray; a pass through a voxel of no
 * length (at a voxel edge or corner) changes nothing.
 */
#include "virer/primitives/vol_ray.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* rt_debug bit of the walk's trace lines */
#define VOL_DEBUG_SHOOT 0x00000800U
#define VOL_TRACE       (rt_debug & VOL_DEBUG_SHOOT)

/* Direction components below this are taken as zero. */
#define VOL_RAY_TINY 1e-77

static const char *const vol_axis_name[3] = { "X", "Y", "Z" };

static const char *vol_ray_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

static struct resource *vol_ray_resource(const struct application *ap)
{
    return ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
}

/* 1 when vip can be traced (its inverse matrix into inv), else 0 with
 * the reason logged. */
static int vol_ray_check(const struct rt_vol_internal *vip, const char *name, mat_t inv)
{
    if (!vol_grid(vip)) {
        uint64_t want = (uint64_t)vip->w * vip->n * vip->d;
        ku_log("rt_vol_prep(%s): no voxels: file \"%s\" offered %" PRIu64 " bytes, %" PRIu64
               " expected\n",
               name, vip->file, vip->file_bytes, want);
        return 0;
    }
    if (!rt_prim_finite(vip->mat, 16, "rt_vol_prep") ||
        !rt_prim_finite(vip->cellsize, 3, "rt_vol_prep")) {
        ku_log("rt_vol_prep(%s): matrix or cell size not finite\n", name);
        return 0;
    }
    if (!kn_mat_inverse(inv, vip->mat)) {
        ku_log("rt_vol_prep(%s): matrix is singular\n", name);
        return 0;
    }
    return 1;
}

/* Unit model normals of the local axis faces: the rows of the inverse's
 * 3x3 (the inverse-transpose applied to the local axes). */
static void vol_ray_normals(struct rt_vol_specific *vs)
{
    int i;

    for (i = 0; i < 3; i++) {
        KN_VSET(vs->vol_normals[i], vs->vol_invmat[4 * i], vs->vol_invmat[4 * i + 1],
                vs->vol_invmat[4 * i + 2]);
        kn_vec_unitize(vs->vol_normals[i]);
    }
}

int rt_vol_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    struct rt_vol_internal *vip;
    struct rt_vol_specific *vs;
    vect_t diag;
    mat_t inv;

    RT_CK_SOLTAB(stp);
    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    vip = (struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    if (!vol_ray_check(vip, vol_ray_name(stp), inv))
        return RT_VOL_PREP_REFUSED;
    vs = (struct rt_vol_specific *)ku_calloc(1, sizeof(*vs), "rt_vol_specific");
    vs->vol_copy = *vip;
    /* the prepared record owns the grid from now on */
    vip->map = NULL;
    vip->map_w = vip->map_n = vip->map_d = 0;
    memcpy(vs->vol_invmat, inv, sizeof(mat_t));
    vol_ray_normals(vs);
    stp->st_specific = vs;
    KN_VSETALL(vs->vol_origin, 0.0);
    KN_VSET(vs->vol_large, vs->vol_copy.w * vs->vol_copy.cellsize[0],
            vs->vol_copy.n * vs->vol_copy.cellsize[1], vs->vol_copy.d * vs->vol_copy.cellsize[2]);
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    kn_transform_bbox(stp->st_min, stp->st_max, vs->vol_copy.mat, vs->vol_origin, vs->vol_large);
    KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
    KN_VSCALE(stp->st_center, stp->st_center, 0.5);
    KN_VSUB2(diag, stp->st_max, stp->st_min);
    stp->st_aradius = stp->st_bradius = 0.5 * KN_MAGNITUDE(diag);
    return 0;
}

/* The walk's state: the voxel, the distances to its next face along each
 * axis and their steps, the entry axis and the distance t0 at which the
 * current voxel was entered. */
struct vol_walk {
    int64_t g[3];
    double t[3], delta[3], t0;
    int entry;
};

/* A new segment at the list's tail entering at t through surface surf. */
static void vol_ray_open(struct seg *seghead, struct soltab *stp, struct application *ap, double t,
                         int surf)
{
    struct seg *segp = rt_seg_take(vol_ray_resource(ap));

    segp->seg_in.hit_dist = t;
    segp->seg_in.hit_surfno = surf;
    segp->seg_out.hit_dist = INFINITY;
    segp->seg_out.hit_surfno = 0;
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
    if (VOL_TRACE)
        ku_log("START t=%g, surfno=%d\n", t, surf);
}

/* The tail segment leaves at t through surface surf. */
static void vol_ray_close(struct seg *seghead, double t, int surf, const char *what)
{
    struct seg *segp = (struct seg *)seghead->l.back;

    RT_CK_SEG(segp);
    segp->seg_out.hit_dist = t;
    segp->seg_out.hit_surfno = surf;
    if (VOL_TRACE)
        ku_log("%s t=%g, surfno=%d\n", what, t, surf);
}

/* The grid index of local coordinate c on an axis of count voxels of
 * size cell: truncated, clamped to [0, count - 1] (NaN gives 0). */
static int64_t vol_ray_index(double c, double cell, uint32_t count)
{
    double q = c / cell;

    if (!(q > 0.0))
        return 0;
    if (q >= (double)count)
        return (int64_t)count - 1;
    return (int64_t)q;
}

static void vol_ray_trace_point(const char *label, const fastf_t *p)
{
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

/* The first voxel's face distances and the entry axis (steps 4 to 7 of
 * the walk); 0 when no axis takes part (no usable direction). */
static int vol_ray_setup(struct vol_walk *wk, const struct xray *rp,
                         const struct rt_vol_specific *vs, const double inv[3])
{
    const uint32_t count[3] = { vs->vol_copy.w, vs->vol_copy.n, vs->vol_copy.d };
    const fastf_t *cs = vs->vol_copy.cellsize;
    point_t P;
    int a;

    KN_VJOIN1(P, rp->r_pt, rp->r_min, rp->r_dir);
    for (a = 0; a < 3; a++)
        wk->g[a] = vol_ray_index(P[a] - vs->vol_origin[a], cs[a], count[a]);
    if (VOL_TRACE) {
        vol_ray_trace_point("vol_large", vs->vol_large);
        vol_ray_trace_point("vol_origin", vs->vol_origin);
        vol_ray_trace_point("r_pt", rp->r_pt);
        vol_ray_trace_point("P", P);
        vol_ray_trace_point("cellsize", cs);
        ku_log("[shoot: r_min=%g, r_max=%g]\n", rp->r_min, rp->r_max);
        ku_log("igrid=(%d, %d, %d)\n", (int)wk->g[0], (int)wk->g[1], (int)wk->g[2]);
    }
    wk->entry = -1;
    for (a = 0; a < 3; a++) {
        if (rp->r_dir[a] == 0.0) {
            wk->t[a] = INFINITY;
            wk->delta[a] = 0.0;
        } else {
            wk->t[a] = ((double)(wk->g[a] + (rp->r_dir[a] < 0 ? 1 : 0)) * cs[a] +
                        vs->vol_origin[a] - rp->r_pt[a]) *
                       inv[a];
            wk->delta[a] = fabs(inv[a]) * cs[a];
            if (wk->entry < 0 || wk->t[a] > wk->t[wk->entry])
                wk->entry = a;
        }
        if (VOL_TRACE)
            ku_log("t[%s] = %g, delta[%s] = %g\n", vol_axis_name[a], wk->t[a], vol_axis_name[a],
                   wk->delta[a]);
    }
    if (wk->entry < 0) {
        ku_log("ERROR vol: no valid entry face found\n");
        return 0;
    }
    wk->t0 = wk->t[wk->entry];
    if (VOL_TRACE)
        ku_log("Entry axis is %s, t0=%g\n", vol_axis_name[wk->entry], wk->t0);
    for (a = 0; a < 3; a++)
        wk->t[a] += wk->delta[a];
    if (VOL_TRACE)
        vol_ray_trace_point("Exit t[]", wk->t);
    for (a = 0; a < 3; a++)
        if (wk->t0 > wk->t[a]) {
            ku_log("*** advancing t[%s]\n", vol_axis_name[a]);
            wk->t[a] += wk->delta[a];
        }
    return 1;
}

/* The axis whose next face comes first (ties to Y over X, and to X or Y
 * over Z). */
static int vol_ray_exit_axis(const double t[3])
{
    if (t[0] < t[1])
        return t[2] < t[0] ? 2 : 0;
    return t[2] < t[1] ? 2 : 1;
}

/* The voxels from the first one on, each run of solid voxels one segment
 * (steps 8 and 9 of the walk); 1 when a segment was appended. */
static int vol_ray_walk(struct vol_walk *wk, const struct xray *rp, struct soltab *stp,
                        struct application *ap, struct seg *seghead)
{
    const struct rt_vol_specific *vs = (const struct rt_vol_specific *)stp->st_specific;
    const struct rt_vol_internal *vip = &vs->vol_copy;
    const int64_t count[3] = { (int64_t)vip->w, (int64_t)vip->n, (int64_t)vip->d };
    int exit_axis = wk->entry, inside = 0, made = 0;

    while (rp->r_max > wk->t0) {
        double t1;

        exit_axis = vol_ray_exit_axis(wk->t);
        t1 = wk->t[exit_axis];
        if (t1 > wk->t0) {
            int on = vol_on(vip, vip->map, wk->g[0], wk->g[1], wk->g[2]);
            int s = wk->entry + 1, up = rp->r_dir[wk->entry] >= 0;

            if (VOL_TRACE)
                ku_log("igrid [%d %d %d] from %g to %g, val=%d\n", (int)wk->g[0], (int)wk->g[1],
                       (int)wk->g[2], wk->t0, t1,
                       (int)vip->map[vol_index(vip, wk->g[0], wk->g[1], wk->g[2])]);
            if (inside && !on) {
                vol_ray_close(seghead, wk->t0, up ? s : -s, "END");
                inside = 0;
            } else if (!inside && on) {
                vol_ray_open(seghead, stp, ap, wk->t0, up ? -s : s);
                inside = made = 1;
            }
        } else if (wk->t0 > t1) {
            ku_log("ERROR vol t1=%g < t0=%g\n", t1, wk->t0);
        }
        wk->t[exit_axis] += wk->delta[exit_axis];
        wk->g[exit_axis] += rp->r_dir[exit_axis] > 0 ? 1 : -1;
        if (VOL_TRACE)
            ku_log("Exit axis is %s, t[]=(%g, %g, %g)\n", vol_axis_name[exit_axis], wk->t[0],
                   wk->t[1], wk->t[2]);
        /* past the grid the walk ends, whatever the distances say */
        if (!(rp->r_max > t1) || wk->g[exit_axis] < 0 || wk->g[exit_axis] >= count[exit_axis])
            break;
        /* a visit of no length (through a voxel edge or corner) keeps the
         * face the ray crossed first at that point */
        if (t1 > wk->t0) {
            wk->entry = exit_axis;
            wk->t0 = t1;
        }
    }
    if (inside) {
        int s = exit_axis + 1;
        vol_ray_close(seghead, rp->r_max, rp->r_dir[exit_axis] >= 0 ? s : -s, "closed END");
    }
    return made;
}

int rt_vol_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct rt_vol_specific *vs = (const struct rt_vol_specific *)stp->st_specific;
    struct vol_walk wk;
    struct xray ray;
    double inv[3], w15 = vs->vol_invmat[15];
    int a;

    if (!(fabs(w15) > 0.0) || !isfinite(w15))
        return 0;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_MAT4X3PNT(ray.r_pt, vs->vol_invmat, rp->r_pt);
    KN_MAT3X3VEC(ray.r_dir, vs->vol_invmat, rp->r_dir);
    KN_VSCALE(ray.r_dir, ray.r_dir, 1.0 / w15);
    for (a = 0; a < 3; a++) {
        if (!isfinite(ray.r_dir[a]))
            return 0;
        if (!(fabs(ray.r_dir[a]) >= VOL_RAY_TINY)) {
            ray.r_dir[a] = 0.0;
            inv[a] = INFINITY;
        } else {
            inv[a] = 1.0 / ray.r_dir[a];
        }
    }
    /* a ray without a local direction (or with a point that is not a
     * number) crosses no voxel face: a miss */
    if (ray.r_dir[0] == 0.0 && ray.r_dir[1] == 0.0 && ray.r_dir[2] == 0.0) {
        ku_log("ERROR vol: no valid entry face found\n");
        return 0;
    }
    if (!isfinite(ray.r_pt[0]) || !isfinite(ray.r_pt[1]) || !isfinite(ray.r_pt[2]))
        return 0;
    if (!rt_in_rpp(&ray, inv, vs->vol_origin, vs->vol_large))
        return 0;
    if (!vol_ray_setup(&wk, &ray, vs, inv))
        return 0;
    return vol_ray_walk(&wk, &ray, stp, ap, seghead) ? 2 : 0;
}

void rt_vol_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rt_vol_specific *vs = (const struct rt_vol_specific *)stp->st_specific;
    int s = hitp->hit_surfno;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (s >= 1 && s <= 3) {
        KN_VMOVE(hitp->hit_normal, vs->vol_normals[s - 1]);
    } else if (s <= -1 && s >= -3) {
        KN_VREVERSE(hitp->hit_normal, vs->vol_normals[-s - 1]);
    } else {
        ku_log("rt_vol_norm(%s): surfno=%d bad\n", vol_ray_name(stp), s);
        KN_VSETALL(hitp->hit_normal, 0.0);
    }
}

void rt_vol_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)hitp;
    (void)uvp;
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
}

void rt_vol_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!cvp || !hitp)
        return;
    RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_vol_print(const struct soltab *stp)
{
    const struct rt_vol_specific *vs = (const struct rt_vol_specific *)stp->st_specific;

    ku_log("vol file = %s\n", vs->vol_copy.file);
    ku_log("dimensions = (%u, %u, %u)\n", vs->vol_copy.w, vs->vol_copy.n, vs->vol_copy.d);
    vol_ray_trace_point("model cellsize", vs->vol_copy.cellsize);
    vol_ray_trace_point("model grid origin", vs->vol_origin);
}

void rt_vol_free(struct soltab *stp)
{
    struct rt_vol_specific *vs = (struct rt_vol_specific *)stp->st_specific;

    if (vs) {
        vol_release_grid(&vs->vol_copy);
        vs->vol_copy.magic = 0;
    }
    rt_prim_free_specific(stp, "rt_vol_specific");
}
