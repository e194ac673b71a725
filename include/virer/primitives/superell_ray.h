/*
 * virer/primitives/superell_ray.h: the ray-tracing slots of the
 * superellipsoid row and its prepared record.
 *
 * Invariant: a superell_specific describes a superellipsoid of
 * perpendicular, non-zero semi-axes and positive finite exponents.  In its
 * unit frame (axes scaled to 1) the surface is the level 1 of the gauge
 * G = pnorm(pnorm(|x|, |y|; 2/e), |z|; 2/n), which lies inside the unit
 * cube; the shot finds the crossings of G = 1 inside that cube.  The
 * per-ray slots only read the record.
 */
#ifndef VIRER_PRIMITIVES_SUPERELL_RAY_H
#define VIRER_PRIMITIVES_SUPERELL_RAY_H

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

/* Most crossings one ray may report (a pinched solid may give several). */
#define SUPERELL_MAX_CROSSINGS 16

struct superell_specific {
    point_t center; /* V */
    vect_t unit_a, unit_b, unit_c;
    double n, e;
    vect_t len;       /* |A|, |B|, |C| */
    double p_xy, p_z; /* 2 / e, 2 / n: the gauge's norms */
    int convex;       /* both norms at least 1 */
    int concave;      /* both norms at most 1 */
    mat_t to_unit;    /* rows A/|A|^2, B/|B|^2, C/|C|^2 */
};

/* 0 prepared; 1 dropped (zero or non-perpendicular axes, exponents not
 * positive and finite), with a message. */
int rt_superell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* One segment per in/out pair of crossings; returns twice their number. */
int rt_superell_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead);
/* hit_point and the unit gradient of the gauge as hit_normal. */
void rt_superell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Principal curvatures (smaller magnitude first, negative where convex)
 * from the gauge's Hessian; needs the normal. */
void rt_superell_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* The ellipsoid's u, v of the unit-frame point; needs hit_point. */
void rt_superell_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp);
void rt_superell_print(const struct soltab *stp);
void rt_superell_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SUPERELL_RAY_H */
