/*
 * primitives/common/prim_inert.h: the ray slots of an object without
 * volume (a profile, a script): preparation accepts the solid with nothing
 * hung on it, the shot finds no hit, and the normal, curvature and surface
 * parameter slots answer the little the engine may ask of a hit.
 *
 * Invariant: no slot allocates or keeps state; st_specific stays null.
 * Every argument may be null where the engine may pass one so.  Private to
 * the library: a row's own named slots call these.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PRIM_INERT_H
#define VIRER_PRIMITIVES_COMMON_PRIM_INERT_H

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

/* 0 with st_specific cleared; -1 when stp is null. */
int rt_prim_inert_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

/* Always 0 segments. */
int rt_prim_inert_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                       struct seg *seghead);

/* Nothing to print. */
void rt_prim_inert_print(const struct soltab *stp);

/* The hit point from the ray and the hit distance; the normal is left. */
void rt_prim_inert_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

/* Zero curvatures, the principal direction any perpendicular of the normal. */
void rt_prim_inert_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);

/* Leaves the parameters as they are. */
void rt_prim_inert_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                      struct hit_uv *uvp);

/* Nothing to free. */
void rt_prim_inert_free(struct soltab *stp);

#endif /* VIRER_PRIMITIVES_COMMON_PRIM_INERT_H */
