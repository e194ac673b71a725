/*
 * virer/primitives/half_ray.h: the ray-tracing slots of the half-space
 * row and its prepared record (primitives/half/half_ray.cpp).
 *
 * Invariant: the solid is unbounded: its box and radii are infinite and
 * its segments may start at -inf or end at +inf; a half_specific is only
 * read while rays are shot.
 */
#ifndef VIRER_PRIMITIVES_HALF_RAY_H
#define VIRER_PRIMITIVES_HALF_RAY_H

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

#define RT_HALF_REFUSED 1 /* prep: the solid is dropped */
#define RT_HALF_SEG     2 /* shot: one segment (two hits) */

/* The prepared half-space. */
struct half_specific {
    plane_t half_eqn;  /* unit N and d */
    vect_t half_Xbase; /* unit, in the plane */
    vect_t half_Ybase; /* unit, in the plane, perpendicular to Xbase */
};

/* 0 when prepared; RT_HALF_REFUSED, with a message, for a normal of no
 * length or a non-finite plane.  ip is not changed. */
int rt_hlf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* RT_HALF_SEG (one segment, possibly infinite at either end) or 0 for a
 * ray parallel to the plane outside it.  A null seghead is fatal. */
int rt_hlf_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* Segment i for ray i; seg_stp null for a miss; a null stp[i] leaves
 * segment i untouched. */
void rt_hlf_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
/* hit_normal N; hit_point from hit_dist, or all infinite (with a message)
 * for an infinite distance. */
void rt_hlf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Both curvatures 0. */
void rt_hlf_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* A tent of period 10000 mm along Xbase and Ybase from st_center. */
void rt_hlf_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_hlf_print(const struct soltab *stp);
void rt_hlf_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HALF_RAY_H */
