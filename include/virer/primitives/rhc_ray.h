/*
 * virer/primitives/rhc_ray.h: the ray-tracing slots of the right hyperbolic
 * cylinder row (primitives/rhc/rhc_ray.cpp).  The prepared
 * record is private to that file: it holds the shared conic frame.
 *
 * Invariant: preparation refuses a record rhc_is_valid refuses; an
 * rhc_specific is only read while rays are shot, so the per-ray slots may
 * run on many threads at once.  In its local frame the solid is
 * -1 <= x <= 0, -1 <= z <= 0, (z + c' + 1)^2 - (2c' + 1) y^2 >= c'^2 with
 * c' = c / |B|.
 */
#ifndef VIRER_PRIMITIVES_RHC_RAY_H
#define VIRER_PRIMITIVES_RHC_RAY_H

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

#define RT_RHC_REFUSED 1 /* prep: the solid is dropped */

/* 0 when prepared; RT_RHC_REFUSED for an invalid record. */
int rt_rhc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 with one segment appended (exactly two surface crossings), else 0. */
int rt_rhc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point from hit_dist, unit outward hit_normal by surface. */
void rt_rhc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Body: pdir along H, c1 0, c2 the hyperbola's curvature; faces flat. */
void rt_rhc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u, v by surface (hit_point filled first); du, dv 0. */
void rt_rhc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_rhc_print(const struct soltab *stp);
void rt_rhc_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_RHC_RAY_H */
