/*
 * virer/primitives/ell_ray.h: the ray-tracing slots of the ellipsoid row
 * and its prepared record.
 *
 * Invariant: the ellipsoid preparation offers every solid to the sphere
 * preparation first (virer/primitives/sph_ray.h); a solid whose three
 * semi-axes agree within the tolerance is switched to the ID_SPH row, any
 * other carries an ell_specific.  Prepared records are only read while
 * rays are shot, so the per-ray slots may run on many threads at once.
 */
#ifndef VIRER_PRIMITIVES_ELL_RAY_H
#define VIRER_PRIMITIVES_ELL_RAY_H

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

/* Prepared ellipsoid: the frame of its unit sphere. */
struct ell_specific {
    point_t center; /* V */
    vect_t unit_a;  /* unit semi-axes */
    vect_t unit_b;
    vect_t unit_c;
    vect_t inv_sq;      /* 1 / |A|^2, 1 / |B|^2, 1 / |C|^2 */
    mat_t to_unit;      /* model vector from V -> unit sphere ("S o R") */
    mat_t normal_xform; /* point from V -> outward normal ("invRSSR") */
};

/* 0 when the solid is prepared (as an ellipsoid, or switched to the sphere
 * row), 1 when it must be dropped (zero or non-perpendicular axes). */
int rt_ell_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Appends one segment (entry <= exit) and returns 2, or returns 0. */
int rt_ell_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* One segment per entry; seg_stp null for a miss, untouched for a null
 * solid. */
void rt_ell_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
/* hit_point, unit hit_normal, and hit_vpriv[0] for the curvature. */
void rt_ell_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Principal direction and curvatures (smaller magnitude first); needs the
 * normal. */
void rt_ell_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* u, v in [0, 1] and their spread over the beam; needs hit_point. */
void rt_ell_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_ell_print(const struct soltab *stp);
void rt_ell_free(struct soltab *stp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ELL_RAY_H */
