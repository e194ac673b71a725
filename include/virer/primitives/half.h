/*
 * virer/primitives/half.h: rt_half_internal, the record of the half-space
 * row (ID_HALF), and the row's storage, transform, describe, wireframe,
 * tessellation and boundary-representation slots
 * (primitives/half/half.cpp).  The ray slots are in
 * virer/primitives/half_ray.h.
 *
 * Invariant: the half-space is every point p with N . p <= d.  The import
 * and transform slots leave N alone when its length lies within 0.001 of
 * 1 and otherwise divide N and d by it together, so N is unit to that
 * tolerance; preparation makes its own copy exactly unit.
 */
#ifndef VIRER_PRIMITIVES_HALF_H
#define VIRER_PRIMITIVES_HALF_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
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
struct view_info;
namespace kon {
class ON_Brep;
}

struct rt_half_internal {
    uint32_t magic; /* RT_HALF_INTERNAL_MAGIC */
    plane_t eqn;    /* outward normal N (x, y, z), then d, millimetres */
};

#define RT_CK_HALF(_p)   KU_CK_MAGIC(_p, RT_HALF_INTERNAL_MAGIC, "rt_half_internal")

#define RT_HALF_V5_BYTES 32 /* four big-endian doubles */
#define RT_HALF_V4_CODE  24 /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_HALF_NOT_MINE   (-1) /* export of a record of another row */
#define RT_HALF_BAD_NORMAL (-1) /* import or transform: unusable normal */
#define RT_HALF_NO_TESS    (-1) /* an unbounded solid has no shell */

extern const struct ku_structparse rt_hlf_parsetab[];

/* Storage group.  Imports: 0, or -1 (a malformed body or a normal of no
 * length, with a message; no record is left on ip).  Exports: 0, or -1
 * for a record of another row (ep untouched). */
int rt_hlf_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_hlf_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_hlf_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_hlf_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
/* The plane of ip carried through mat into op (op may be ip; attributes
 * copied; ip freed afterwards when release is set and op is not ip): 0, or
 * -1 for a normal that comes out of no length. */
int rt_half_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                  int release, struct db_i *dbip);
void rt_hlf_ifree(struct rt_db_internal *ip);
int rt_hlf_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_hlf_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* A square of half-diagonal 1000 mm round the plane's point nearest the
 * origin, its diagonals and a 500 mm normal: ten commands; 0. */
int rt_hlf_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
/* Sets *r to null and returns RT_HALF_NO_TESS. */
int rt_hlf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* Sets *b to null: an unbounded solid has no boundary representation. */
void rt_hlf_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HALF_H */
