/*
 * ebm_ray.cpp: the extruded bitmap's ray slots: preparation, the walk of
 * the grid cells a ray crosses in the local XY plane (every run of solid
 * cells one segment), the clip of those segments to the slab between
 * z = 0 and z = d, normals, surface parameters, curvature, print, release.
 *
 * Invariant: local distances equal model distances (the local direction
 * is not made unit).  The walk steps one grid index per pass and stops
 * once an index leaves the grid and its one-cell border, so it reads no
 * byte outside the bordered grid and ends for any ray; a pass through a
 * cell of no length (at a grid vertex) changes nothing.  Every segment
 * taken from the resource is either handed to the caller or given back.
 */
#include "virer/primitives/ebm_ray.h"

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

/* rt_debug bit of the walk's and the clip's trace lines */
#define EBM_DEBUG_SHOOT 0x02000000U
#define EBM_TRACE       (rt_debug & EBM_DEBUG_SHOOT)

static const int ebm_axis_no[3] = { 1, 2, 3 };

static const char *ebm_ray_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

static struct resource *ebm_ray_resource(const struct application *ap)
{
    return ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
}

static void ebm_ray_give(struct resource *resp, struct seg *segp)
{
    ku_list_insert(&resp->re_seg, &segp->l);
}

/* Unit model normals of the local axis faces: the rows of the inverse's
 * 3x3 (the inverse-transpose on the local axes). */
static void ebm_ray_normals(struct rt_ebm_specific *es)
{
    int i;

    for (i = 0; i < 3; i++) {
        KN_VSET(es->ebm_normals[i], es->ebm_invmat[4 * i], es->ebm_invmat[4 * i + 1],
                es->ebm_invmat[4 * i + 2]);
        kn_vec_unitize(es->ebm_normals[i]);
    }
}

/* 1 when eip can be traced, else 0 with the reason logged. */
static int ebm_ray_check(const struct rt_ebm_internal *eip, const char *name, mat_t inv)
{
    if (!ebm_grid(eip)) {
        ku_log("rt_ebm_prep(%s): no bitmap data loaded\n", name);
        return 0;
    }
    if (!rt_prim_finite(eip->mat, 16, "rt_ebm_prep") || !isfinite(eip->d)) {
        ku_log("rt_ebm_prep(%s): matrix or depth not finite\n", name);
        return 0;
    }
    if (!kn_mat_inverse(inv, eip->mat)) {
        ku_log("rt_ebm_prep(%s): matrix is singular\n", name);
        return 0;
    }
    return 1;
}

int rt_ebm_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    struct rt_ebm_internal *eip;
    struct rt_ebm_specific *es;
    mat_t inv;

    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    eip = (struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    if (!ebm_ray_check(eip, ebm_ray_name(stp), inv))
        return RT_EBM_PREP_REFUSED;
    es = (struct rt_ebm_specific *)ku_calloc(1, sizeof(*es), "rt_ebm_specific");
    es->ebm_copy = *eip;
    /* the prepared record owns the data from now on */
    eip->mapped = NULL;
    eip->object_bitmap = NULL;
    eip->binary_object = NULL;
    memcpy(es->ebm_invmat, inv, sizeof(mat_t));
    ebm_ray_normals(es);
    es->grid = ebm_grid(&es->ebm_copy);
    KN_VSET(es->cellsize, 1.0, 1.0, 1.0);
    KN_VSETALL(es->ebm_origin, 0.0);
    KN_VSET(es->ebm_large, (fastf_t)es->ebm_copy.w, (fastf_t)es->ebm_copy.n, es->ebm_copy.d);
    stp->st_specific = es;
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    kn_transform_bbox(stp->st_min, stp->st_max, es->ebm_copy.mat, es->ebm_origin, es->ebm_large);
    {
        vect_t diag;
        KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
        KN_VSCALE(stp->st_center, stp->st_center, 0.5);
        KN_VSUB2(diag, stp->st_max, stp->st_min);
        stp->st_aradius = stp->st_bradius = 0.5 * KN_MAGNITUDE(diag);
    }
    return 0;
}

/* A new segment at the list's tail entering at t through surface surf. */
static void ebm_ray_open(struct seg *seghead, struct soltab *stp, struct application *ap, double t,
                         int surf, const long g[2], const struct rt_ebm_specific *es)
{
    struct seg *segp = rt_seg_take(ebm_ray_resource(ap));

    segp->seg_in.hit_dist = t;
    segp->seg_in.hit_surfno = surf;
    KN_VSET(segp->seg_in.hit_vpriv, (double)g[0] / es->ebm_copy.w, (double)g[1] / es->ebm_copy.n,
            0.0);
    segp->seg_out.hit_dist = INFINITY;
    segp->seg_out.hit_surfno = 0;
    KN_VSETALL(segp->seg_out.hit_vpriv, 0.0);
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
    if (EBM_TRACE)
        ku_log("START t=%g, surfno=%d\n", t, surf);
}

/* The tail segment leaves at t through surface surf. */
static void ebm_ray_close(struct seg *seghead, double t, int surf, const double priv[2])
{
    struct seg *segp = (struct seg *)seghead->l.back;

    RT_CK_SEG(segp);
    segp->seg_out.hit_dist = t;
    segp->seg_out.hit_surfno = surf;
    KN_VSET(segp->seg_out.hit_vpriv, priv[0], priv[1], 0.0);
    if (EBM_TRACE)
        ku_log("END t=%g, surfno=%d\n", t, surf);
}

/* The grid index of coordinate c, clamped to [0, side - 1]. */
static long ebm_ray_index(double c, uint32_t side)
{
    if (!(c > 0.0))
        return 0;
    if (c >= (double)side)
        return (long)side - 1;
    return (long)c;
}

/* A ray along local Z through column g: one unbounded segment that the
 * clip cuts to the slab; 2, or 0 over an empty cell. */
static int ebm_ray_vertical(const struct xray *rp, struct soltab *stp, struct application *ap,
                            struct seg *seghead, const long g[2])
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;
    double priv[2] = { (double)g[0] / es->ebm_copy.w, (double)g[1] / es->ebm_copy.n };
    int up = rp->r_dir[2] >= 0;

    if (EBM_TRACE)
        ku_log("ray on local Z axis\n");
    if (!ebm_cell(es->grid, es->ebm_copy.w, (int)g[0], (int)g[1]))
        return 0;
    /* unbounded both ways, so that a ray starting inside enters behind */
    ebm_ray_open(seghead, stp, ap, -INFINITY, up ? -3 : 3, g, es);
    ebm_ray_close(seghead, INFINITY, up ? 3 : -3, priv);
    return 2;
}

/* The walk's first trace lines, to the standard error stream. */
static void ebm_ray_trace_start(const struct xray *rp, const struct rt_ebm_specific *es)
{
    point_t P;

    KN_VJOIN1(P, rp->r_pt, rp->r_min, rp->r_dir);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "ebm_origin", es->ebm_origin[0], es->ebm_origin[1],
            es->ebm_origin[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "r_pt", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "P", P[0], P[1], P[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "cellsize", es->cellsize[0], es->cellsize[1],
            es->cellsize[2]);
}

/* 1 when the local ray leaves the box through its top or bottom before
 * its sides: the clip may miss that by a rounding of the box's exit
 * distance against its own, so the walk names the face itself. */
static int ebm_ray_leaves_by_z(const struct xray *rp, const struct rt_ebm_specific *es)
{
    double side = INFINITY, top;
    int a;

    if (rp->r_dir[2] == 0.0)
        return 0;
    for (a = 0; a < 2; a++)
        if (rp->r_dir[a] != 0.0)
            side = fmin(side,
                        ((rp->r_dir[a] > 0 ? es->ebm_large[a] : 0.0) - rp->r_pt[a]) / rp->r_dir[a]);
    top = ((rp->r_dir[2] > 0 ? es->ebm_copy.d : 0.0) - rp->r_pt[2]) / rp->r_dir[2];
    return top < side;
}

/* The walk's state: grid indices of the current cell, the distances to
 * the next X and Y grid lines and their steps, the entry axis and the
 * distance t0 at which the current cell was entered. */
struct ebm_walk {
    long g[2];
    double t[2], delta[2], t0;
    int entry;
};

/* The first cell's distances along both axes (steps 5 to 7 of the walk). */
static void ebm_ray_walk_setup(struct ebm_walk *wk, const struct xray *rp,
                               const struct rt_ebm_specific *es, const double invdir[3])
{
    int a;

    for (a = 0; a < 2; a++) {
        if (fabs(rp->r_dir[a]) < 1e-77) {
            wk->t[a] = INFINITY;
            wk->delta[a] = 0.0;
        } else {
            wk->t[a] = ((double)(wk->g[a] + (rp->r_dir[a] < 0 ? 1 : 0)) * es->cellsize[a] +
                        es->ebm_origin[a] - rp->r_pt[a]) *
                       invdir[a];
            wk->delta[a] = fabs(invdir[a]) * es->cellsize[a];
        }
    }
    if (EBM_TRACE) {
        ku_log("t[X] = %g, delta[X] = %g\n", wk->t[0], wk->delta[0]);
        ku_log("t[Y] = %g, delta[Y] = %g\n", wk->t[1], wk->delta[1]);
    }
    /* an axis the ray runs along is never the one it entered through */
    if (isinf(wk->t[0]))
        wk->entry = 1;
    else if (isinf(wk->t[1]))
        wk->entry = 0;
    else
        wk->entry = wk->t[0] >= wk->t[1] ? 0 : 1;
    wk->t0 = wk->t[wk->entry];
    if (EBM_TRACE)
        ku_log("Entry index is %s, t0=%g\n", wk->entry ? "Y" : "X", wk->t0);
    wk->t[0] += wk->delta[0];
    wk->t[1] += wk->delta[1];
    if (EBM_TRACE)
        ku_log("Exit t[X]=%g, t[Y]=%g\n", wk->t[0], wk->t[1]);
    if (wk->t0 > wk->t[0]) {
        ku_log("*** advancing t[X]\n");
        wk->t[0] += wk->delta[0];
    }
    if (wk->t0 > wk->t[1]) {
        ku_log("*** advancing t[Y]\n");
        wk->t[1] += wk->delta[1];
    }
}

/* The cells from the first one on, each run of solid cells one segment
 * (step 8 and 9 of the walk). */
static void ebm_ray_walk_cells(struct ebm_walk *wk, const struct xray *rp, struct soltab *stp,
                               struct application *ap, struct seg *seghead)
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;
    const long w = (long)es->ebm_copy.w, n = (long)es->ebm_copy.n;
    int exit_axis = wk->entry, inside = 0;
    double t1;

    while (rp->r_max > wk->t0) {
        exit_axis = wk->t[1] <= wk->t[0] ? 1 : 0;
        t1 = wk->t[exit_axis];
        if (t1 > wk->t0) {
            int v = ebm_cell(es->grid, es->ebm_copy.w, (int)wk->g[0], (int)wk->g[1]);
            int s = ebm_axis_no[wk->entry], up = rp->r_dir[wk->entry] >= 0;

            if (EBM_TRACE)
                ku_log("igrid [%zu %zu] from %g to %g, val=%d\n", (size_t)wk->g[0],
                       (size_t)wk->g[1], wk->t0, t1, v);
            if (inside && !v) {
                double priv[2] = { (double)wk->g[0] / w, (double)wk->g[1] / n };
                ebm_ray_close(seghead, wk->t0, up ? s : -s, priv);
                inside = 0;
            } else if (!inside && v) {
                ebm_ray_open(seghead, stp, ap, wk->t0, up ? -s : s, wk->g, es);
                inside = 1;
            }
        } else if (wk->t0 > t1) {
            ku_log("ERROR ebm t1=%g < t0=%g\n", t1, wk->t0);
        }
        wk->t[exit_axis] += wk->delta[exit_axis];
        wk->g[exit_axis] += rp->r_dir[exit_axis] > 0 ? 1 : -1;
        if (EBM_TRACE)
            ku_log("Exit index is %s, t[X]=%g, t[Y]=%g\n", exit_axis ? "Y" : "X", wk->t[0],
                   wk->t[1]);
        /* past the border the grid ends, whatever the distances say */
        if (!(rp->r_max > t1) || wk->g[0] < -1 || wk->g[0] > w || wk->g[1] < -1 || wk->g[1] > n)
            break;
        wk->entry = exit_axis;
        if (t1 > wk->t0)
            wk->t0 = t1;
    }
    if (inside) {
        const double zero[2] = { 0.0, 0.0 };
        int s = ebm_axis_no[exit_axis];

        if (EBM_TRACE)
            ku_log("closed END t=%g, surfno=%d\n", rp->r_max, s);
        ebm_ray_close(seghead, rp->r_max,
                      ebm_ray_leaves_by_z(rp, es) ? (rp->r_dir[2] >= 0 ? 3 : -3)
                                                  : (rp->r_dir[exit_axis] >= 0 ? s : -s),
                      zero);
    }
}

int rt_ebm_dda(struct xray *rp, struct soltab *stp, struct application *ap, struct seg *seghead)
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;
    struct ebm_walk wk;
    double invdir[3], px, py;
    int a;

    for (a = 0; a < 3; a++) {
        if (fabs(rp->r_dir[a]) <= 1e-39) {
            rp->r_dir[a] = 0.0;
            invdir[a] = INFINITY;
        } else {
            invdir[a] = 1.0 / rp->r_dir[a];
        }
    }
    if (!rt_in_rpp(rp, invdir, es->ebm_origin, es->ebm_large))
        return 0;
    px = rp->r_pt[0] + rp->r_min * rp->r_dir[0];
    py = rp->r_pt[1] + rp->r_min * rp->r_dir[1];
    if (!isfinite(px) || !isfinite(py))
        return 0;
    wk.g[0] = ebm_ray_index(px, es->ebm_copy.w);
    wk.g[1] = ebm_ray_index(py, es->ebm_copy.n);
    if (EBM_TRACE) {
        ebm_ray_trace_start(rp, es);
        ku_log("[shoot: r_min=%g, r_max=%g]\n", rp->r_min, rp->r_max);
        ku_log("g[X] = %zu, g[Y] = %zu\n", (size_t)wk.g[0], (size_t)wk.g[1]);
    }
    if (fabs(rp->r_dir[0]) < 1e-77 && fabs(rp->r_dir[1]) < 1e-77)
        return ebm_ray_vertical(rp, stp, ap, seghead, wk.g);
    ebm_ray_walk_setup(&wk, rp, es, invdir);
    ebm_ray_walk_cells(&wk, rp, stp, ap, seghead);
    return ku_list_is_empty(&seghead->l) ? 0 : 2;
}

/* Every segment of in_hd back to the resource. */
static void ebm_ray_give_all(struct seg *in_hd, struct resource *resp)
{
    while (!ku_list_is_empty(&in_hd->l)) {
        struct seg *segp = (struct seg *)in_hd->l.forw;
        ku_list_dequeue(&segp->l);
        ebm_ray_give(resp, segp);
    }
}

int rt_seg_planeclip(struct seg *out_hd, struct seg *in_hd, const vect_t out_norm, fastf_t in,
                     fastf_t out, struct xray *rp, struct application *ap)
{
    struct resource *resp = ebm_ray_resource(ap);
    double slant, kmin, kmax;
    int code, count = 0;
    vect_t neg;

    slant = KN_VDOT(rp->r_dir, out_norm);
    if (fabs(slant) < 1e-77) {
        if (in - KN_VDOT(rp->r_pt, out_norm) < 0) {
            ku_log("rt_seg_planeclip ERROR -- ray parallel to baseplane, outside \n");
            ebm_ray_give_all(in_hd, resp);
            return 0;
        }
        kmin = -INFINITY;
    } else {
        kmin = (in - KN_VDOT(rp->r_pt, out_norm)) / slant;
    }
    KN_VREVERSE(neg, out_norm);
    slant = KN_VDOT(rp->r_dir, neg);
    if (fabs(slant) < 1e-77) {
        if (out - KN_VDOT(rp->r_pt, neg) < 0) {
            ku_log("rt_seg_planeclip ERROR -- ray parallel to baseplane, outside \n");
            ebm_ray_give_all(in_hd, resp);
            return 0;
        }
        kmax = INFINITY;
    } else {
        kmax = (out - KN_VDOT(rp->r_pt, neg)) / slant;
    }
    code = -3;
    if (kmin > kmax) {
        double tmp = kmin;
        kmin = kmax;
        kmax = tmp;
        code = 3;
    }
    if (EBM_TRACE)
        ku_log("kmin=%g, kmax=%g, out_norm_code=%d\n", kmin, kmax, code);
    while (!ku_list_is_empty(&in_hd->l)) {
        struct seg *segp = (struct seg *)in_hd->l.forw;

        RT_CK_SEG(segp);
        ku_list_dequeue(&segp->l);
        if (EBM_TRACE)
            ku_log(" rt_seg_planeclip seg(%g, %g)\n", segp->seg_in.hit_dist,
                   segp->seg_out.hit_dist);
        if (segp->seg_out.hit_dist <= kmin || segp->seg_in.hit_dist >= kmax) {
            if (EBM_TRACE) {
                if (segp->seg_out.hit_dist <= kmin)
                    ku_log("seg_out %g <= kmin %g, freeing\n", segp->seg_out.hit_dist, kmin);
                else
                    ku_log("seg_in  %g >= kmax %g, freeing\n", segp->seg_in.hit_dist, kmax);
            }
            ebm_ray_give(resp, segp);
            continue;
        }
        if (segp->seg_in.hit_dist <= kmin) {
            segp->seg_in.hit_dist = kmin;
            segp->seg_in.hit_surfno = code;
            if (EBM_TRACE)
                ku_log("seg_in = kmin %g\n", kmin);
        }
        if (segp->seg_out.hit_dist >= kmax) {
            segp->seg_out.hit_dist = kmax;
            segp->seg_out.hit_surfno = -code;
            if (EBM_TRACE)
                ku_log("seg_out= kmax %g\n", kmax);
        }
        ku_list_insert(&out_hd->l, &segp->l);
        count += 2;
    }
    return count;
}

int rt_ebm_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;
    static const vect_t down = { 0.0, 0.0, -1.0 };
    struct xray ray;
    struct seg local;

    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_MAT4X3PNT(ray.r_pt, es->ebm_invmat, rp->r_pt);
    KN_MAT4X3VEC(ray.r_dir, es->ebm_invmat, rp->r_dir);
    ku_list_init(&local.l);
    if (rt_ebm_dda(&ray, stp, ap, &local) < 1)
        return 0;
    return rt_seg_planeclip(seghead, &local, down, 0.0, es->ebm_copy.d, &ray, ap);
}

void rt_ebm_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;
    int s = hitp->hit_surfno;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (s >= 1 && s <= 3) {
        KN_VMOVE(hitp->hit_normal, es->ebm_normals[s - 1]);
    } else if (s <= -1 && s >= -3) {
        KN_VREVERSE(hitp->hit_normal, es->ebm_normals[-s - 1]);
    } else {
        ku_log("ebm_norm(%s): surfno=%d bad\n", ebm_ray_name(stp), s);
        KN_VSETALL(hitp->hit_normal, 0.0);
    }
}

void rt_ebm_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
    uvp->u = hitp->hit_vpriv[0];
    uvp->v = hitp->hit_vpriv[1];
    uvp->du = uvp->dv = 0.0;
}

void rt_ebm_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!stp || !stp->st_specific)
        return;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_ebm_print(const struct soltab *stp)
{
    const struct rt_ebm_specific *es = (const struct rt_ebm_specific *)stp->st_specific;

    ku_log("ebm name = %s\n", es->ebm_copy.name);
    ku_log("dimensions = (%u, %u, %g)\n", es->ebm_copy.w, es->ebm_copy.n, es->ebm_copy.d);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "model cellsize", es->cellsize[0], es->cellsize[1],
            es->cellsize[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "model grid origin", es->ebm_origin[0],
            es->ebm_origin[1], es->ebm_origin[2]);
}

void rt_ebm_free(struct soltab *stp)
{
    struct rt_ebm_specific *es = (struct rt_ebm_specific *)stp->st_specific;

    if (es) {
        ebm_release_data(&es->ebm_copy);
        es->ebm_copy.magic = 0;
    }
    rt_prim_free_specific(stp, "rt_ebm_specific");
}
