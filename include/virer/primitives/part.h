/*
 * virer/primitives/part.h: rt_part_internal, the record of the particle
 * (the hull of a sphere at V and a sphere at V + H), and its storage,
 * describe and measure slots (primitives/part/part.cpp).  The ray slots
 * are in virer/primitives/part_ray.h.
 *
 * Invariant: after an import both radii are finite and >= 0, not both 0;
 * part_type is derived by the import (a sphere has H zero and equal radii,
 * a cylinder equal radii) and trusted by every other slot.
 */
#ifndef VIRER_PRIMITIVES_PART_H
#define VIRER_PRIMITIVES_PART_H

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

#define PART_TYPE_SPHERE   1
#define PART_TYPE_CYLINDER 2
#define PART_TYPE_CONE     3

struct rt_part_internal {
    uint32_t magic;    /* RT_PART_INTERNAL_MAGIC */
    point_t part_V;    /* centre of the V-end sphere */
    vect_t part_H;     /* V to the centre of the H-end sphere */
    fastf_t part_vrad; /* radius at the V end, >= 0 */
    fastf_t part_hrad; /* radius at the H end, >= 0 */
    int part_type;     /* PART_TYPE_*, not stored */
};

#define RT_CK_PART(_p)   KU_CK_MAGIC(_p, RT_PART_INTERNAL_MAGIC, "rt_part_internal")

#define RT_PART_V5_BYTES 64 /* eight big-endian doubles */

/* Results of the storage slots besides 0 (done). */
#define RT_PART_BAD_BODY  (-1) /* malformed body or record; export of another type */
#define RT_PART_NEG_VRAD  (-2)
#define RT_PART_NEG_HRAD  (-3)
#define RT_PART_NO_RADIUS (-4) /* both radii zero */
#define RT_PART_BAD_TYPE  (-1) /* describe of an unknown part_type */

extern const struct ku_structparse rt_part_parsetab[];

/* Storage slots: 0 or a negative result above, with a message and
 * nothing left on ip.  A body of another length or holding a non-finite
 * number (also after placement) is RT_PART_BAD_BODY. */
int rt_part_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_part_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
int rt_part_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_part_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
void rt_part_ifree(struct rt_db_internal *ip);
int rt_part_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
int rt_part_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* Box of both end spheres (the V sphere alone for a sphere particle). */
int rt_part_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Measures of the hull the ray slots trace (the larger sphere when one
 * sphere encloses the other). */
void rt_part_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_part_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_part_centroid(point_t *cent, const struct rt_db_internal *ip);

/* 1 when the hull of pip is one ball (a sphere particle, or one end
 * sphere enclosing the other: |r_v - r_h| >= |H|), its centre and radius
 * then in center and *radius; 0 otherwise. */
int rt_part_hull_is_ball(const struct rt_part_internal *pip, point_t center, double *radius);

/* The B-rep slot (primitives/part/part_brep.cpp): appends to *b a closed
 * solid: the body between the tangent circles and a cap on each sphere of
 * radius above zero, the caps sharing the body's circle edges, normals
 * out; a particle whose hull is one ball (rt_part_hull_is_ball) gets that
 * sphere (rt_ell_brep).  A record with a number that is not finite, a
 * negative radius or no radius above the distance tolerance (the default
 * one when tol is null), or a null b or *b, is refused with a message and
 * nothing is added. */
void rt_part_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PART_H */
