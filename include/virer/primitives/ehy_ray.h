/*
 * virer/primitives/ehy_ray.h: the ray-tracing slots of the elliptical
 * hyperboloid row (primitives/ehy/ehy_ray.cpp).  The prepared
 * record is private to that file: it holds the shared conic frame.
 *
 * Invariant: preparation refuses a record ehy_is_valid refuses; an
 * ehy_specific is only read while rays are shot, so the per-ray slots may
 * run on many threads at once.  In its ideal frame the solid is
 * -1 <= z <= 0 inside the sheet (z + c' + 1)^2 - (2c' + 1)(x^2 + y^2) = c'^2
 * through the apex (0, 0, -1), c' = c / |H|.
 */
#ifndef VIRER_PRIMITIVES_EHY_RAY_H
#define VIRER_PRIMITIVES_EHY_RAY_H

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

#define RT_EHY_REFUSED 1 /* prep: the bounding box failed */

/* 0 when prepared; RT_EHY_INVALID for an invalid record, RT_EHY_REFUSED
 * for a failed box. */
int rt_ehy_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 with one segment appended (exactly two surface crossings), else 0. */
int rt_ehy_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point from hit_dist, unit outward hit_normal by surface. */
void rt_ehy_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Principal curvatures of the body (the norm slot run first); plate flat. */
void rt_ehy_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u about the axis (0 on it), v up the body or in from the plate's rim
 * (hit_point filled first); du, dv 0. */
void rt_ehy_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_ehy_print(const struct soltab *stp);
void rt_ehy_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EHY_RAY_H */
