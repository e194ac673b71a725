/*
 * virer/primitives/part_ray.h: the ray-tracing slots of the particle row
 * and its prepared record (primitives/part/part_ray.cpp).
 *
 * Invariant: a prepared particle is a ball (a sphere particle, or one whose
 * larger sphere encloses the smaller) or a body in unit space built from
 * its larger end, so the unit space never divides by a zero radius; hit
 * surface numbers always name the record's own ends.
 */
#ifndef VIRER_PRIMITIVES_PART_RAY_H
#define VIRER_PRIMITIVES_PART_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/part.h"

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

/* Surface numbers of the hits. */
#define PART_SURF_VHEMI 1 /* the sphere at V */
#define PART_SURF_BODY  2 /* the cylinder or cone between them */
#define PART_SURF_HHEMI 3 /* the sphere at V + H */

struct part_specific {
    struct rt_part_internal part_int; /* prepared copy: the ball, or the
                                         * larger end at V */
    mat_t part_SoR;                   /* model directions into unit space */
    mat_t part_invRoS;                /* unit-space gradients into model normals */
    fastf_t part_vrad_unit;           /* 1 */
    fastf_t part_hrad_unit;           /* h cone radius / v cone radius, <= 1 */
    fastf_t part_v_tanz;              /* unit z of the tangent circle on the V sphere */
    fastf_t part_h_tanz;              /* and on the H sphere */
    fastf_t part_v_conerad;           /* body radius (extended) in the plane through V */
    fastf_t part_h_conerad;           /* and through V + H */
    fastf_t part_cosf;                /* cosine of the body's half angle */
    int part_swapped;                 /* 1: part_int's ends are the record's swapped */
};

/* 0, or 1 when the solid cannot be prepared (H of squared length up to
 * 1e-39 on a particle that is no sphere). */
int rt_part_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 2 with one segment appended, or 0 for a miss. */
int rt_part_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_part_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Spheres: both curvatures -1 / radius.  Body: c1 0 along the generator
 * (pdir), c2 -cos f / (distance from the axis). */
void rt_part_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_part_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_part_print(const struct soltab *stp);
void rt_part_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PART_RAY_H */
