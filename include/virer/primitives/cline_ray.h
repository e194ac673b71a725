/*
 * virer/primitives/cline_ray.h: the ray-tracing slots of the line element
 * row (primitives/cline/cline_ray.cpp).  Rays follow the line element's
 * own rules, not an exact cylinder: the ray is measured against the axis
 * by closest approach, a volume-mode element gives one segment, a plate
 * two of the plate thickness (measured along the ray), rays within about
 * 2.56 degrees of the axis miss, and normals lie across the axis in the
 * plane of ray and axis.
 *
 * Invariant: a prepared element has an axis at least the distance
 * tolerance long and finite values; the per-ray slots only read it.
 */
#ifndef VIRER_PRIMITIVES_CLINE_RAY_H
#define VIRER_PRIMITIVES_CLINE_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kn_tol;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

/* The prepared element. */
struct cline_specific {
    point_t V;
    vect_t height; /* H */
    fastf_t radius;
    fastf_t thickness; /* 0 or less: volume mode */
    vect_t unit_height;
};

/* Surface numbers of the hits. */
#define RT_CLINE_SURF_IN  2
#define RT_CLINE_SURF_OUT (-2)

/* Results besides 0. */
#define RT_CLINE_REFUSED 1 /* prep: the solid is dropped */

/* 0 when prepared; RT_CLINE_REFUSED, with a message naming the solid, for
 * an axis shorter than the distance tolerance, a value not finite, or an
 * element whose size overflows or whose coordinates do not resolve to
 * the tolerance. */
int rt_cline_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* The number of segments appended to seghead: 0, 1 (volume mode) or 2
 * (plate mode). */
int rt_cline_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* hit_point from hit_dist, and the normal across the axis, facing the ray
 * at an entry (surface 2) and along it at an exit (-2). */
void rt_cline_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Both curvatures 0, pdir perpendicular to the normal. */
void rt_cline_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u, v and both spreads 0. */
void rt_cline_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
/* V, Height and Unit Height to the standard error stream, the radius and
 * the mode to the log. */
void rt_cline_print(const struct soltab *stp);
void rt_cline_free(struct soltab *stp);
/* The box of both ends widened by the radius on every axis: 0. */
int rt_cline_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_CLINE_RAY_H */
