/*
 * virer/primitives/rec.h: the slots of the right elliptical cylinder row
 * (ID_REC) that are its own: preparation, the ray slots, params and bbox
 * (primitives/rec/).  Its record and storage are the cone's
 * (virer/primitives/tgc.h).
 *
 * Invariant: a rec_specific describes a cylinder whose top ellipse equals
 * its base and whose axis is perpendicular to both semi-axes; to_unit
 * takes it onto x^2 + y^2 <= 1, 0 <= z <= 1.  The per-ray slots only read
 * it and take segments from the caller's resource.
 */
#ifndef VIRER_PRIMITIVES_REC_H
#define VIRER_PRIMITIVES_REC_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kn_tol;
struct pc_pc_set;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

/* Surface numbers of the cylinder's and the cone's hits. */
#define RT_TGC_SURF_SIDE 1
#define RT_TGC_SURF_TOP  2
#define RT_TGC_SURF_BASE 3

/* Results of rt_rec_prep. */
#define RT_REC_PREP_OK      0
#define RT_REC_PREP_NOT_REC 1    /* no right elliptical cylinder; nothing changed */
#define RT_REC_PREP_NO_ARG  (-1) /* null solid or internal form */

/* Prepared cylinder. */
struct rec_specific {
    point_t vertex;     /* V */
    vect_t h_unit;      /* H unitized ("Hunit") */
    mat_t to_unit;      /* model vector from V -> unit cylinder ("S o R") */
    mat_t normal_xform; /* unit gradient -> model normal ("invR o S") */
    vect_t axis_a;      /* copies of A and B */
    vect_t axis_b;
    fastf_t inv_a_sq; /* 1 / |A|^2 */
    fastf_t inv_b_sq; /* 1 / |B|^2 */
};

/* RT_REC_PREP_OK: stp now has the ID_REC row and a rec_specific;
 * RT_REC_PREP_NOT_REC (silent) or RT_REC_PREP_NO_ARG leave it untouched. */
int rt_rec_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Appends at most one segment: 2 for a hit, 0 for a miss (also for a
 * null argument). */
int rt_rec_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* One segment per ray, as rt_rec_shot would give it; seg_stp null for a
 * miss or a null solid. */
void rt_rec_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
void rt_rec_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_rec_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_rec_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_rec_print(const struct soltab *stp);
void rt_rec_free(struct soltab *stp);
/* Verifies ip and returns 0; nothing is filled. */
int rt_rec_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The exact box of both ellipses; 0.  A zero A or B counts as no extent. */
int rt_rec_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_REC_H */
