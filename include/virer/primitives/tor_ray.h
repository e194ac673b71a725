/*
 * virer/primitives/tor_ray.h: the ray-tracing slots of the torus row and
 * its prepared record (primitives/tor/tor_ray.cpp).
 *
 * Invariant: preparation checks a copy of the record and refuses one that
 * would not trace as a torus; a tor_specific is only read while rays are
 * shot, so the per-ray slots may run on many threads at once.
 */
#ifndef VIRER_PRIMITIVES_TOR_RAY_H
#define VIRER_PRIMITIVES_TOR_RAY_H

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

#define RT_TOR_REFUSED 1 /* prep: the solid is dropped */

/* The prepared torus.  Unit space: axis z, centre at the origin, sweep
 * radius 1 and tube radius alpha, where the surface is
 * (x^2 + y^2 + z^2 + 1 - alpha^2)^2 = 4 (x^2 + y^2). */
struct tor_specific {
    fastf_t alpha; /* r_h / r_a */
    fastf_t r1;    /* r_a */
    fastf_t r2;    /* r_h */
    point_t v;     /* centre */
    vect_t n;      /* unit axis */
    mat_t SoR;     /* rows unit a, unit b, n; element 15 r1: model
                         * direction -> unit space */
    mat_t invR;    /* unit-space direction -> model direction */
};

/* 0 when prepared; RT_TOR_REFUSED, with a message naming the solid, for a
 * record with unequal |A| and |B|, axes not perpendicular, zero or
 * non-finite vectors, or radii outside 0 < r_h <= r_a.  ip is not changed. */
int rt_tor_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 0, 2 or 4 hits: one segment per piece of the torus the ray crosses,
 * nearest first.  A null seghead is fatal. */
int rt_tor_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* Segment i for ray i: its nearest piece, seg_stp null for a miss; a null
 * stp[i] leaves segment i untouched. */
void rt_tor_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
/* hit_point from hit_dist, unit outward hit_normal from hit_vpriv. */
void rt_tor_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* pdir: unit direction along the sweep circle, with curvature c1; c2 the
 * tube's, -1 / r2.  Needs hit_point and hit_normal. */
void rt_tor_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u round the axis, v round the tube, both in [0, 1]; du, dv untouched. */
void rt_tor_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_tor_print(const struct soltab *stp);
void rt_tor_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TOR_RAY_H */
