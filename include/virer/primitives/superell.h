/*
 * virer/primitives/superell.h: rt_superell_internal, the record of the
 * superellipsoid, and its storage, describe and measure slots
 * (primitives/superell/superell.cpp).  The ray group is declared in
 * virer/primitives/superell_ray.h.
 *
 * Invariant: an import never returns 0 for bytes holding a NaN or an
 * infinity; the semi-axis and exponent invariants are enforced by the
 * preparation.
 */
#ifndef VIRER_PRIMITIVES_SUPERELL_H
#define VIRER_PRIMITIVES_SUPERELL_H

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

struct rt_superell_internal {
    uint32_t magic; /* RT_SUPERELL_INTERNAL_MAGIC */
    point_t v;      /* centre */
    vect_t a;       /* three mutually perpendicular semi-axes */
    vect_t b;
    vect_t c; /* the north-south axis of the exponent n */
    double n; /* north-south exponent */
    double e; /* east-west exponent */
};

#define RT_CK_SUPERELL(_p)   KU_CK_MAGIC(_p, RT_SUPERELL_INTERNAL_MAGIC, "rt_superell_internal")

#define RT_SUPERELL_V5_BYTES 112 /* fourteen big-endian doubles */
#define RT_SUPERELL_V4_CODE  32  /* solid code of the version 4 record */

#define RT_SUPERELL_REFUSED  (-1) /* malformed body or foreign type */

extern const struct ku_structparse rt_superell_parsetab[];

/* Storage slots: 0, or -1 (a malformed body, with a message, or the
 * export of another type). */
int rt_superell_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp);
int rt_superell_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp);
int rt_superell_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp);
int rt_superell_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp);
void rt_superell_ifree(struct rt_db_internal *ip);
int rt_superell_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local);
int rt_superell_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* A box enclosing the surface: the ellipsoid's when n, e >= 1, else the
 * half-extents |A_k| + |B_k| + |C_k|.  0. */
int rt_superell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct kn_tol *tol);
/* Leaves *vol untouched (with a message) for a negative exponent. */
void rt_superell_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_superell_surf_area(fastf_t *area, const struct rt_db_internal *ip);

/* Area of the surface on a longitude-latitude grid of step about s, each
 * cell counted by half the cross product of its diagonals. */
double superell_surf_area_general(const struct rt_superell_internal *sip, const vect_t lengths,
                                  double s);
/* The point at lon, lat in the solid's own frame (centre at the origin,
 * axes along A, B, C). */
void superell_surface_point(vect_t out, double lon, double lat, const vect_t lengths,
                            const struct rt_superell_internal *sip);

/* The B-rep slot (primitives/superell/superell_brep.cpp): appends to *b
 * an approximation through every quarter arc's 45-degree point: with both
 * exponents at most 2 one face, the ellipsoid's sphere form reweighted
 * (exact for exponents 1 and 2), else eight octant patches sharing their
 * edges; normals out for either handedness.  Exponents not positive and
 * finite, semi-axes rt_ell_brep refuses, or a null b or *b: refused with a
 * message, nothing added.  The record is not written. */
void rt_superell_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SUPERELL_H */
