/*
 * virer/primitives/rpc_ray.h: the ray-tracing slots of the right parabolic
 * cylinder row (primitives/rpc/rpc_ray.cpp).  The prepared
 * record is private to that file: it holds the shared conic frame.
 *
 * Invariant: preparation refuses a record rpc_is_valid refuses; an
 * rpc_specific is only read while rays are shot, so the per-ray slots may
 * run on many threads at once.  In its local frame the solid is
 * -1 <= x <= 0, z <= 0, y^2 <= z + 1.
 */
#ifndef VIRER_PRIMITIVES_RPC_RAY_H
#define VIRER_PRIMITIVES_RPC_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

#define RT_RPC_REFUSED 1 /* prep: the solid is dropped */

/* 0 when prepared; RT_RPC_REFUSED for an invalid record. */
int rt_rpc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 with one segment appended (exactly two surface crossings), else 0. */
int rt_rpc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point from hit_dist, unit outward hit_normal by surface. */
void rt_rpc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Body: pdir along H, c1 0, c2 the parabola's curvature; faces flat. */
void rt_rpc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u, v by surface (hit_point filled first); du, dv 0. */
void rt_rpc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_rpc_print(const struct soltab *stp);
void rt_rpc_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_RPC_RAY_H */
