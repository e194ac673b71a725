/*
 * virer/primitives/tgc.h: rt_tgc_internal, the record of the truncated
 * general cone and of the right elliptical cylinder (one record, two rows
 * of OBJ), and the storage, describe and measure slots both rows share
 * (primitives/tgc/tgc.cpp).  The ray slots are in tgc_ray.h and rec.h.
 *
 * Invariant: the import slots store what they read without checking the
 * geometry; preparation refuses records that are no cone.
 */
#ifndef VIRER_PRIMITIVES_TGC_H
#define VIRER_PRIMITIVES_TGC_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct ku_external;
struct ku_structparse;
struct ku_vls;
struct kn_tol;
struct pc_pc_set;
struct resource;
struct rt_db_internal;

namespace kon {
class ON_Brep;
}

struct rt_tgc_internal {
    uint32_t magic; /* RT_TGC_INTERNAL_MAGIC */
    point_t v;      /* centre of the base ellipse */
    vect_t h;       /* base centre to top centre */
    vect_t a;       /* semi-axes of the base ellipse */
    vect_t b;
    vect_t c; /* semi-axes of the top ellipse, along a and b */
    vect_t d;
};

#define RT_CK_TGC(_p)   KU_CK_MAGIC(_p, RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal")

#define RT_TGC_V5_BYTES 144 /* eighteen big-endian doubles */
#define RT_TGC_V4_CODE  18  /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_TGC_NOT_MINE (-1) /* export of a record of neither row */

extern const struct ku_structparse rt_tgc_parsetab[];

/* Storage slots: 0, or -1 (a malformed body, with a message). */
int rt_tgc_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_tgc_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_tgc_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_tgc_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_tgc_ifree(struct rt_db_internal *ip);
int rt_tgc_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip and returns 0; nothing is filled. */
int rt_tgc_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The box of the parallelograms around both ellipses; 0. */
int rt_tgc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Measures of circular cones and elliptical cylinders; for other shapes
 * the output is left untouched (area and centroid say so in the log). */
void rt_tgc_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_tgc_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_tgc_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot of both rows (primitives/tgc/tgc_brep.cpp): appends to
 * *b a closed solid of a planar face on each elliptical end (the base's
 * normal against H, the top's along H) and a ruled side face sharing both
 * end edges (away from the axis), for either handedness of A, B and H.
 * An end whose semi-axes are both zero is an apex: the side closes at its
 * vertex and that end has no face.  A record with a number that is not
 * finite, H within the distance tolerance (the default one when tol is
 * null), an end with one zero semi-axis, two apex ends, H in the base
 * plane, or semi-axes not perpendicular or not parallel (within 0.001 in
 * cosine), or a null b or *b, is refused with a message and nothing is
 * added.  The record is not written. */
void rt_tgc_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TGC_H */
