/*
 * virer/primitives/tor.h: rt_tor_internal, the record of the torus row
 * (ID_TOR), and the row's storage, describe and measure slots
 * (primitives/tor/tor.cpp).  The ray slots are in
 * virer/primitives/tor_ray.h.
 *
 * Invariant: the import slots keep h unit and a, b perpendicular to each
 * other and to h, with |a| = r_a and |b| = r_b; they do not check the radii
 * against each other.  Preparation checks the whole record (on a copy) and
 * refuses one that would not trace as a torus.
 */
#ifndef VIRER_PRIMITIVES_TOR_H
#define VIRER_PRIMITIVES_TOR_H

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
class ON_RevSurface;
class ON_Torus;
}

struct rt_tor_internal {
    uint32_t magic; /* RT_TOR_INTERNAL_MAGIC */
    point_t v;      /* centre, millimetres */
    vect_t h;       /* unit axis, normal of the torus's plane */
    fastf_t r_h;    /* tube radius */
    fastf_t r_a;    /* sweep radius: V to the tube's centre circle */
    vect_t a;       /* in-plane, length r_a */
    vect_t b;       /* in-plane, length r_b, (a, b, h) right-handed */
    fastf_t r_b;
};

#define RT_CK_TOR(_p)   KU_CK_MAGIC(_p, RT_TOR_INTERNAL_MAGIC, "rt_tor_internal")

#define RT_TOR_V5_BYTES 64 /* eight big-endian doubles */
#define RT_TOR_V4_CODE  16 /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_TOR_NOT_MINE (-1) /* export of a record of another row */
#define RT_TOR_INVALID  (-1) /* a record that cannot be stored or read */

extern const struct ku_structparse rt_tor_parsetab[];

/* Storage group.  Imports: 0, or -1 (a malformed body or zero vectors,
 * with a message; no record is left on ip).  Exports: 0, or -1 for a
 * record of another row (ep untouched) or, version 4, an invalid one. */
int rt_tor_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_tor_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_tor_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_tor_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_tor_ifree(struct rt_db_internal *ip);
/* Lengths scaled by mm2local, directions printed as they are; 0. */
int rt_tor_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_tor_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* Box V -/+ |r_a |h x e| + r_h| per axis e; 0. */
int rt_tor_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
void rt_tor_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_tor_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_tor_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot (primitives/tor/tor_brep.cpp): appends to *b one face on
 * make_torus_surface's surface for the torus about H through V, its
 * parameters over [0, 2 pi |r_a|] and [0, 2 pi |r_h|], bounded by its two
 * seams (one vertex), normal out.  A record with a number that is not
 * finite, a zero H, or radii other than 0 < r_h <= r_a (r_h above the
 * distance tolerance, the default one when tol is null), or a null b or
 * *b, is refused with a message and nothing is added. */
void rt_tor_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

/* A new surface of revolution (the caller's) of torus: its tube circle
 * about the point major radius along the plane's x axis, in the plane of
 * that axis and the normal, starting outward, swept over [0, 2 pi] (the
 * parameter the angle) about the line from the plane's origin along its
 * normal; m_bbox the box of the frame's points at +-(|R| + |r|) in plane
 * and +-|r| along the normal.  Null when memory is short. */
kon::ON_RevSurface *make_torus_surface(const kon::ON_Torus &torus);

#endif /* VIRER_PRIMITIVES_TOR_H */
