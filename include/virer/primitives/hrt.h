/*
 * virer/primitives/hrt.h: rt_hrt_internal, the heart: the solid where
 * F(x, y, z) = (x^2 + 2y^2 + z^2 - 1)^3 - (x^2 + 2y^2/20) z^3 is negative
 * in the frame of V and three perpendicular axes X, Y, Z; its storage,
 * describe and params (hrt/hrt.cpp), ray slots and box (hrt/hrt_ray.cpp),
 * measures (hrt/hrt_measure.cpp).
 *
 * Invariant: storage checks only magic numbers, type and body length;
 * preparation refuses near-zero or non-perpendicular axes and a bad d.
 */
#ifndef VIRER_PRIMITIVES_HRT_H
#define VIRER_PRIMITIVES_HRT_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct kg_tess_tol;
struct ku_external;
struct ku_list;
struct ku_structparse;
struct ku_vls;
struct kn_tol;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_hrt_internal {
    uint32_t magic; /* RT_HRT_INTERNAL_MAGIC */
    point_t v;      /* origin of the unit frame */
    vect_t xdir;    /* axis of unit-frame x (the lobes' direction) */
    vect_t ydir;
    vect_t zdir; /* from the bottom point towards the dimple */
    fastf_t d;   /* distance to the cusps; checked, never scaled */
};

#define RT_CK_HRT(_p)   KU_CK_MAGIC(_p, RT_HRT_INTERNAL_MAGIC, "rt_hrt_internal")
#define RT_HRT_V5_BYTES 104 /* thirteen big-endian doubles */

/* Results besides 0. */
#define RT_HRT_BAD           (-1) /* a body of the wrong length, another type */
#define RT_HRT_PREP_REFUSED  1
#define RT_HRT_PLOT_REFUSED  (-2) /* a record preparation refuses */
#define RT_HRT_PLOT_TOO_MANY (-1) /* beyond the commands one plot may append */

extern const struct ku_structparse rt_hrt_parsetab[];

/* Storage: 0, or -1 (with a message for a body that is not 104 bytes). */
int rt_hrt_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_hrt_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_hrt_ifree(struct rt_db_internal *ip);
int rt_hrt_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
int rt_hrt_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* The unit-frame F at (x, y, z), in long double. */
long double rt_hrt_f(long double x, long double y, long double z);

/* 0 when hip can be traced under tol, with its unit axes in xu, yu, zu;
 * else RT_HRT_PREP_REFUSED with the reason logged (name names the
 * solid). */
int rt_hrt_check(const struct rt_hrt_internal *hip, const char *name, const struct kn_tol *tol,
                 vect_t xu, vect_t yu, vect_t zu);

/* Ray slots.  A hit's hit_vpriv holds its unit-frame point. */
int rt_hrt_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_hrt_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_hrt_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Each ray's nearest segment of those rt_hrt_shot finds; seg_stp null
 * for a miss. */
void rt_hrt_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap);
void rt_hrt_print(const struct soltab *stp);
void rt_hrt_free(struct soltab *stp);
/* The unit-frame box [-1.15, 1.15] x [-0.73, 0.73] x [-1.01, 1.25] carried
 * into the model; 0. */
int rt_hrt_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* The wireframe in the heart's frame: 325 + 368 commands of fixed rings
 * and their joins, then the lower body refined to ttol; 0, or
 * RT_HRT_PLOT_REFUSED for a record preparation refuses, or
 * RT_HRT_PLOT_TOO_MANY (nothing appended) when the tolerance asks for more
 * commands than one plot may append. */
int rt_hrt_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Measures by integration over the surface, which is star-shaped about V. */
void rt_hrt_centroid(point_t *cent, const struct rt_db_internal *ip);
void rt_hrt_surf_area(fastf_t *area, const struct rt_db_internal *ip);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HRT_H */
