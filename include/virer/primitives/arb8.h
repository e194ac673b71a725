/*
 * virer/primitives/arb8.h: rt_arb_internal, the record of the eight-vertex
 * polyhedron, its storage, describe and params slots and its
 * classification into the standard layouts ARB4 to ARB8
 * (primitives/arb8/arb8.cpp).  The ray slots are in arb8_ray.h.
 *
 * Invariant: the import slots store the vertices without checking that
 * they form a convex solid; preparation derives the faces and refuses
 * records with fewer than four.
 */
#ifndef VIRER_PRIMITIVES_ARB8_H
#define VIRER_PRIMITIVES_ARB8_H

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
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct view_info;

struct rt_arb_internal {
    uint32_t magic; /* RT_ARB_INTERNAL_MAGIC */
    point_t pt[8];  /* vertices 1 to 8; 1-4 and 5-8 bound opposite faces */
};

#define RT_CK_ARB(_p)   KU_CK_MAGIC(_p, RT_ARB_INTERNAL_MAGIC, "rt_arb_internal")

#define RT_ARB_V5_BYTES 192 /* twenty-four big-endian doubles */
#define RT_ARB_V4_CODE  20  /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_ARB_NOT_MINE (-1) /* export of a record of another type */

/* Room of the classification's lists. */
#define RT_ARB_UVEC_LEN 8
#define RT_ARB_SVEC_LEN 11

extern const struct ku_structparse rt_arb_parsetab[];

/* Storage slots: 0, or -1 (a malformed body, with a message).  Version 4
 * keeps vertices 2 to 8 as differences from vertex 1. */
int rt_arb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_arb_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_arb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_arb_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_arb_ifree(struct rt_db_internal *ip);
int rt_arb_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip and returns 0. */
int rt_arb_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* Measures on the stored vertices (arb8/arb8_measure.cpp): the volume of
 * six tetrahedra filling the hexahedron (set, not added), their
 * volume-weighted centroid (left alone for a solid without volume), and
 * the area of the faces preparation derives, added to *area (left alone
 * when fewer than four faces are found). */
void rt_arb_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_arb_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_arb_centroid(point_t *cent, const struct rt_db_internal *ip);
/* The twelve edges as four open polylines (4 moves, 12 draws); 0. */
int rt_arb_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* The standard type of arb (4 to 8) into *cgtype and the number of unique
 * vertices, or 0 (no standard type, with a message; *cgtype untouched).
 * uvec (RT_ARB_UVEC_LEN) receives the unique vertices, svec
 * (RT_ARB_SVEC_LEN) the sizes and members of the first two sets of equal
 * vertices; writes never pass the lists' ends. */
int rt_arb_get_cgtype(int *cgtype, const struct rt_arb_internal *arb, const struct kn_tol *tol,
                      int *uvec, int *svec);
/* The standard type of ip's record (4 to 8), or 0; ip must be an ARB8
 * (else fatal). */
int rt_arb_std_type(const struct rt_db_internal *ip, const struct kn_tol *tol);

/* The boundary representation through the tessellation: one planar face per derived face, edges shared;
 * appended to the caller's *b.  A null b or *b, or a record the
 * tessellation refuses, adds nothing (logged). */
void rt_arb_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARB8_H */
