/*
 * virer/primitives/sph_ray.h: the ray-tracing slots of the sphere row and
 * its prepared record.
 *
 * Invariant: a solid of either row whose semi-axes agree within the
 * tolerance is prepared here and switched to the ID_SPH row; its record is
 * only read while rays are shot.
 */
#ifndef VIRER_PRIMITIVES_SPH_RAY_H
#define VIRER_PRIMITIVES_SPH_RAY_H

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

/* Prepared sphere; the radius comes from A. */
struct sph_specific {
    point_t center;    /* V */
    double radius_sq;  /* |A|^2 ("Radsq") */
    double inv_radius; /* 1 / |A| ("Invrad") */
    double radius;     /* |A| ("Rad") */
    mat_t to_unit;     /* as the ellipsoid's, for the parameters */
};

/* 0 when the semi-axes agree within the tolerance and the solid is now a
 * sphere (row ID_SPH); 1 otherwise, with a message only for a fault. */
int rt_sph_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* As rt_ell_shot, but a ray from outside that points away or only touches
 * gives no segment. */
int rt_sph_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_sph_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
/* hit_point and hit_normal (point - V scaled by 1 / radius). */
void rt_sph_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Both curvatures -1 / radius, any direction perpendicular to the normal. */
void rt_sph_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_sph_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_sph_print(const struct soltab *stp);
void rt_sph_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SPH_RAY_H */
