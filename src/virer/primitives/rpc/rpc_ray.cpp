/*
 * rpc_ray.cpp: the right parabolic cylinder's ray slots: preparation,
 * shot, normal, curvature, surface parameters, print and free.
 *
 * Invariant: every solid is traced as the one local shape
 * -1 <= x <= 0, z <= 0, y^2 <= z + 1 (body y^2 = z + 1); a shot keeps its
 * candidate hits on its own stack and makes a segment only of exactly
 * two of them.
 */
#include "virer/primitives/rpc_ray.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/rpc.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* The prepared record: only read while rays are shot. */
struct rpc_specific {
    struct conic_cyl_frame frame; /* V, unit vectors, |B|, the matrices */
    fastf_t r;                    /* half-width */
    fastf_t inv_r_sq;             /* 1 / r^2 */
};

enum { RPC_X = 0, RPC_Y = 1, RPC_Z = 2 };

/* Local direction components within this count as zero. */
#define RPC_RAY_TINY 1e-10

int rt_rpc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_rpc_internal *rpc;
    struct rpc_specific *sp;
    struct conic_cyl cc;

    RT_CK_DB_INTERNAL(ip);
    rpc = (const struct rt_rpc_internal *)ip->idb_ptr;
    RT_CK_RPC(rpc);
    if (!rpc_is_valid(rpc))
        return RT_RPC_REFUSED;
    stp->st_id = ID_RPC;
    stp->st_functab = &OBJ[ID_RPC];
    sp = (struct rpc_specific *)ku_calloc(1, sizeof(*sp), "rpc_specific");
    stp->st_specific = sp;
    cc.V = rpc->V;
    cc.H = rpc->H;
    cc.B = rpc->B;
    cc.r = rpc->r;
    cc.c = 0.0;
    cc.hyperbolic = 0;
    rt_conic_cyl_frame(&sp->frame, &cc, stp);
    sp->r = rpc->r;
    sp->inv_r_sq = 1.0 / (rpc->r * rpc->r);
    if (rt_rpc_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL) != 0)
        return RT_RPC_REFUSED;
    return 0;
}

/* A body root k is kept when it lies between the end faces, on the
 * parabola's side of the rectangular face. */
static void rpc_body_root(struct conic_hits *hits, double k, const vect_t P, const vect_t D)
{
    vect_t Q;

    rt_conic_at(Q, k, P, D);
    if (Q[RPC_X] >= -1.0 && Q[RPC_X] <= 0.0 && Q[RPC_Z] <= 0.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_CYL_BODY);
}

/* Body hits of the ray P + k D with y^2 = z + 1. */
static void rpc_body(struct conic_hits *hits, const vect_t P, const vect_t D)
{
    double c = P[RPC_Y] * P[RPC_Y] - P[RPC_Z] - 1.0;

    if (D[RPC_Y] > -RPC_RAY_TINY && D[RPC_Y] < RPC_RAY_TINY) {
        if (D[RPC_Z] > -RPC_RAY_TINY && D[RPC_Z] < RPC_RAY_TINY)
            return;
        rpc_body_root(hits, c / D[RPC_Z], P, D);
        return;
    }
    double a = D[RPC_Y] * D[RPC_Y];
    double b = 2.0 * D[RPC_Y] * P[RPC_Y] - D[RPC_Z];
    double d = b * b - 4.0 * a * c;
    if (d <= 0.0)
        return; /* a grazing ray misses the body */
    d = sqrt(d);
    rpc_body_root(hits, (d - b) / (2.0 * a), P, D);
    rpc_body_root(hits, (-b - d) / (2.0 * a), P, D);
}

/* End face hits at x = 0 and x = -1 inside the parabolic segment. */
static void rpc_ends(struct conic_hits *hits, const vect_t P, const vect_t D)
{
    const double xs[2] = { 0.0, -1.0 };
    const int surf[2] = { RT_CONIC_CYL_END_V, RT_CONIC_CYL_END_H };
    vect_t Q;
    int i;

    if (D[RPC_X] > -RPC_RAY_TINY && D[RPC_X] < RPC_RAY_TINY)
        return;
    for (i = 0; i < 2; i++) {
        double k = (xs[i] - P[RPC_X]) / D[RPC_X];
        rt_conic_at(Q, k, P, D);
        if (Q[RPC_Y] * Q[RPC_Y] - Q[RPC_Z] <= 1.0 && Q[RPC_Z] <= 0.0)
            rt_conic_record(hits, k, P, D, surf[i]);
    }
}

/* The rectangular face z = 0, tested only when one hit needs a partner. */
static void rpc_rect(struct conic_hits *hits, const vect_t P, const vect_t D)
{
    vect_t Q;

    if (hits->n != 1 || (D[RPC_Z] > -RPC_RAY_TINY && D[RPC_Z] < RPC_RAY_TINY))
        return;
    double k = -P[RPC_Z] / D[RPC_Z];
    rt_conic_at(Q, k, P, D);
    if (Q[RPC_X] >= -1.0 && Q[RPC_X] <= 0.0 && Q[RPC_Y] >= -1.0 && Q[RPC_Y] <= 1.0)
        rt_conic_record(hits, k, P, D, RT_CONIC_CYL_RECT);
}

int rt_rpc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct rpc_specific *sp = (const struct rpc_specific *)stp->st_specific;
    struct conic_hits hits;
    vect_t P, D;

    hits.n = 0;
    rt_conic_cyl_local(&sp->frame, rp, P, D);
    rpc_body(&hits, P, D);
    if (hits.n != 2) {
        rpc_ends(&hits, P, D);
        rpc_rect(&hits, P, D);
    }
    return rt_conic_finish(&hits, stp, ap, seghead);
}

void rt_rpc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rpc_specific *sp = (const struct rpc_specific *)stp->st_specific;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (hitp->hit_surfno == RT_CONIC_CYL_BODY) {
        vect_t g;
        KN_VSET(g, 0.0, hitp->hit_vpriv[RPC_Y], -0.5);
        rt_conic_cyl_body_normal(&sp->frame, g, hitp->hit_normal);
        return;
    }
    if (!rt_conic_cyl_face_normal(&sp->frame, hitp->hit_surfno, hitp->hit_normal))
        ku_log("rt_rpc_norm: surfno=%d bad\n", hitp->hit_surfno); /* fixed text */
}

void rt_rpc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct rpc_specific *sp = (const struct rpc_specific *)stp->st_specific;

    switch (hitp->hit_surfno) {
    case RT_CONIC_CYL_BODY: {
        /* depth s(y) = |B| (1 - y^2 / r^2) across y = local y times r:
         * curvature |s''| / (1 + s'^2)^1.5 */
        double z2 = 2.0 * sp->frame.B_mag * sp->inv_r_sq;
        double y = hitp->hit_vpriv[RPC_Y] * sp->r;
        KN_VMOVE(cvp->pdir, sp->frame.Hunit);
        cvp->c1 = 0.0;
        cvp->c2 = z2 / pow(1.0 + z2 * z2 * y * y, 1.5);
        break;
    }
    case RT_CONIC_CYL_RECT:
    case RT_CONIC_CYL_END_V:
    case RT_CONIC_CYL_END_H: rt_conic_cyl_flat_curve(cvp, hitp); break;
    default: break;
    }
}

void rt_rpc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct rpc_specific *sp = (const struct rpc_specific *)stp->st_specific;

    if (ap)
        RT_CK_APPLICATION(ap);
    rt_conic_cyl_uv(&sp->frame, hitp, uvp);
}

void rt_rpc_print(const struct soltab *stp)
{
    rt_conic_cyl_print(&((const struct rpc_specific *)stp->st_specific)->frame);
}

void rt_rpc_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "rpc_specific");
}
