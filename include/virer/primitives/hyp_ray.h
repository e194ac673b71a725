/*
 * virer/primitives/hyp_ray.h: the ray-tracing slots of the hyperboloid of
 * one sheet row and its prepared record (primitives/hyp/hyp_ray.cpp),
 * which the wireframe and the tessellation also work from.
 *
 * Invariant: preparation refuses every record rt_hyp_check refuses, so a
 * prepared hyp_specific holds finite values only; it is only read while
 * rays are shot.  In the local frame (origin centre, axes a_unit, b_unit,
 * h_unit) the side is kx x^2 + ky y^2 - kz z^2 = 1 for |z| <= h_mag and
 * the caps are z = +/- h_mag with kx x^2 + ky y^2 < cap_limit.
 */
#ifndef VIRER_PRIMITIVES_HYP_RAY_H
#define VIRER_PRIMITIVES_HYP_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct rt_db_internal;
struct rt_hyp_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

#define RT_HYP_PREP_REFUSED 1 /* prep: the solid is dropped */

/* Surface numbers of the hits; each hit keeps its local point in
 * hit_vpriv. */
#define RT_HYP_SIDE  1
#define RT_HYP_TOP   2 /* the cap at V + H */
#define RT_HYP_FLOOR 3 /* the cap at V */

struct hyp_specific {
    point_t centre;    /* V + H / 2, the neck's centre */
    vect_t half_h;     /* H / 2 */
    vect_t a_dir;      /* unit A */
    fastf_t r1;        /* neck semi-axis along A: |A| bnr */
    fastf_t r2;        /* the other: b bnr */
    fastf_t c;         /* the asymptotes' slope: 2 |A| / |H| sqrt(1 - bnr^2) */
    vect_t h_unit;     /* unit H */
    vect_t a_unit;     /* unit a_dir */
    vect_t b_unit;     /* unit (H x A) */
    fastf_t h_mag;     /* |H| / 2 */
    fastf_t kx, ky;    /* 1 / r1^2, 1 / r2^2 */
    fastf_t kz;        /* c^2 / r1^2 */
    fastf_t cap_limit; /* h_mag^2 kz + 1 */
};

/* The prepared values of hyp into *sp, unchecked (rt_hyp_check says
 * whether they are sound). */
void hyp_internal_to_specific(struct hyp_specific *sp, const struct rt_hyp_internal *hyp);

/* The outward unit normal at the local side point q, in model axes. */
void hyp_side_normal(const struct hyp_specific *sp, const fastf_t *q, vect_t n);

/* p - centre in the local frame. */
void hyp_to_local(const struct hyp_specific *sp, const fastf_t *p, vect_t q);

/* 0 when prepared; RT_HYP_PREP_REFUSED, with the reason logged, for a
 * record rt_hyp_check refuses. */
int rt_hyp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 (one segment) or 4 (two) appended to seghead; 0 for a miss or an odd
 * number of surface crossings. */
int rt_hyp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_hyp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Side: the principal curvatures from the quadric's Hessian (across the
 * neck negative, along the profile positive), c1 the smaller in
 * magnitude; caps flat. */
void rt_hyp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u round the axis, v along it (side) or from the rim (caps); du, dv 0. */
void rt_hyp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_hyp_print(const struct soltab *stp);
void rt_hyp_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HYP_RAY_H */
