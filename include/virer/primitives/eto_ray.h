/*
 * virer/primitives/eto_ray.h: the ray-tracing slots of the elliptical
 * torus row and its prepared record.
 *
 * Invariant: an eto_specific describes a valid elliptical torus whose
 * revolved ellipse does not reach the axis; R takes model directions into
 * its own frame (z along the axis), where the shot solves its quartic.
 * The per-ray slots only read the record.
 */
#ifndef VIRER_PRIMITIVES_ETO_RAY_H
#define VIRER_PRIMITIVES_ETO_RAY_H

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

struct eto_specific {
    point_t V;
    vect_t N;
    vect_t C;
    double r;  /* axis to ellipse centre */
    double rc; /* |C|, semi-major length */
    double rd; /* semi-minor length */
    mat_t R;   /* model direction -> own frame */
    mat_t invR;
    double c_dir_rho, c_dir_z; /* unit major axis in the half-plane (z signed) */
    double d_dir_rho, d_dir_z; /* unit minor axis */
    double scale;              /* r + rc: the unit of the shot's quartic */
};

/* 0 prepared; 1 rejected (invalid record, or an ellipse that reaches
 * across the axis, with a message). */
int rt_eto_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Appends one segment per in/out pair; returns 0, 2 or 4. */
int rt_eto_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point and unit hit_normal; needs hit_vpriv from the shot. */
void rt_eto_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Principal curvatures (smaller magnitude first, negative where convex)
 * and the unit direction of c1; needs the normal. */
void rt_eto_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u about the ellipse, v about the axis, both in [0, 1); du = dv = 0. */
void rt_eto_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_eto_print(const struct soltab *stp);
void rt_eto_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ETO_RAY_H */
