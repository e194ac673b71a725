/*
 * virer/primitives/tgc_ray.h: the ray-tracing slots of the truncated
 * general cone row and its prepared record (primitives/tgc/tgc_ray.cpp).
 *
 * Invariant: the cone preparation offers every solid to the cylinder
 * preparation first (virer/primitives/rec.h); a cylinder is switched to
 * the ID_REC row, any other accepted solid carries a tgc_specific whose
 * base end is a true ellipse.  The caller's record is never changed.
 * Prepared records are only read while rays are shot.
 */
#ifndef VIRER_PRIMITIVES_TGC_RAY_H
#define VIRER_PRIMITIVES_TGC_RAY_H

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

/* Results of rt_tgc_prep. */
#define RT_TGC_PREP_OK      0
#define RT_TGC_PREP_REFUSED 1 /* not a cone; the solid is dropped */

/* Prepared cone. */
struct tgc_specific {
    point_t vertex;         /* V of the (possibly end-exchanged) cone */
    fastf_t sheared_height; /* distance between the end planes */
    fastf_t mag_a, mag_b, mag_c, mag_d;
    fastf_t c_over_a_minus_1; /* alpha of the unit-space cross-section */
    fastf_t d_over_b_minus_1; /* beta */
    fastf_t a2_over_c2;       /* 1000000 for a top of zero C */
    fastf_t b2_over_d2;
    vect_t top_normal;       /* unit normal of both end planes, base to top */
    mat_t to_unit;           /* "Sc o Sh o R" */
    mat_t normal_xform;      /* "invR o trnSh o Sc", the transpose */
    char equal_eccentricity; /* similar ends: the side is a quadric */
};

/* RT_TGC_PREP_OK (possibly as a cylinder) or RT_TGC_PREP_REFUSED with a
 * message naming the fault. */
int rt_tgc_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Appends the segments, nearest first; their number (0 = miss). */
int rt_tgc_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* The nearest segment of each ray, as rt_tgc_shot finds it; seg_stp null
 * for a miss or a null solid. */
void rt_tgc_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
void rt_tgc_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_tgc_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_tgc_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_tgc_print(const struct soltab *stp);
void rt_tgc_free(struct soltab *stp);

/* Rotation into the frame whose rows are unit A, unit B and the unit part
 * of H normal to both, and its inverse; that normal goes to top_normal. */
void rt_tgc_rotate(const vect_t A, const vect_t B, const vect_t H, mat_t Rot, mat_t Inv,
                   struct tgc_specific *tgc);
/* Sorts count values into descending order in place (count < 2: none). */
void rt_sort_desc(fastf_t t[], short count);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TGC_RAY_H */
