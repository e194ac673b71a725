/*
 * virer/primitives/grip.h: rt_grip_internal, the record of the grip (a
 * marker: a point, a direction and a magnitude, never a surface), its
 * prepared record and every slot of its row (primitives/grip/grip.cpp).
 *
 * Invariant: after an import N has unit length (within 0.001) and is never
 * zero; a grip is never hit, so its normal, curvature and surface
 * parameter slots are fatal.
 */
#ifndef VIRER_PRIMITIVES_GRIP_H
#define VIRER_PRIMITIVES_GRIP_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct ku_external;
struct ku_list;
struct ku_structparse;
struct ku_vls;
struct kn_tol;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_grip_internal {
    uint32_t magic; /* RT_GRIP_INTERNAL_MAGIC */
    point_t V;      /* the grip's position */
    vect_t N;       /* its direction */
    fastf_t L;      /* its magnitude, the length drawn along N */
};

#define RT_CK_GRIP(_p)   KU_CK_MAGIC(_p, RT_GRIP_INTERNAL_MAGIC, "rt_grip_internal")

#define RT_GRIP_V5_BYTES 56 /* seven big-endian doubles */
#define RT_GRIP_V4_CODE  31 /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_GRIP_BAD                                                                                \
    (-1) /* malformed body, zero direction, singular matrix,
                                 * export of another type, no tessellation */

/* The prepared grip: copies of V, N and L. */
struct grip_specific {
    point_t center;
    vect_t normal;
    fastf_t mag;
};

extern const struct ku_structparse rt_grp_parsetab[];

/* Storage slots: 0, or -1 with a message (a body of another length or
 * holding a non-finite number, a zero direction, a matrix whose element
 * 15 is within 0.001 of zero; export: a record of another type). */
int rt_grip_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_grp_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_grp_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_grp_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_grp_ifree(struct rt_db_internal *ip);
/* "grip\n", N unscaled; verbose adds V and L scaled by mm2local.  0. */
int rt_grp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
int rt_grp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* The solid's box is the point V and both radii are 0, so the loader
 * drops it as dead (freeing it without the free slot): nothing is hung on
 * st_specific.  0. */
int rt_grp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 0: a grip is never hit. */
int rt_grp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* Fatal: no hit on a grip exists. */
void rt_grp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Returns at once for a null cvp, else fatal. */
void rt_grp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
/* Fatal unless uvp is null. */
void rt_grp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_grp_print(const struct soltab *stp);
void rt_grp_free(struct soltab *stp);
/* Eleven commands: a square of half-diagonal L/4 about V across N and two
 * triangles with apex V + L N.  0. */
int rt_grp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
/* -1, *r null: a grip has no surface. */
int rt_grp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* Sets *b to null: a grip is a marker with no boundary representation. */
void rt_grp_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_GRIP_H */
