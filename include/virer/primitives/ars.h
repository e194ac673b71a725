/*
 * virer/primitives/ars.h: rt_ars_internal, the triangle-strip solid (a
 * stack of closed curves of equal point counts, point j of curve i joined
 * to point j of curve i + 1), and the slots of its row: storage, text
 * interface and describe (ars/ars.cpp), tessellation, preparation through
 * the triangle mesh and wireframe (ars/ars_tess.cpp).  The ray slots of
 * the row are the triangle mesh's.
 *
 * Invariant: the pointer array has ncurves + 1 slots; every curve that is
 * not null holds pts_per_curve + 1 points, the last a copy of the first
 * (the closing copy), which every change keeps.  Curves are null only in
 * a record grown by the editor while pts_per_curve is 0.
 */
#ifndef VIRER_PRIMITIVES_ARS_H
#define VIRER_PRIMITIVES_ARS_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct ku_external;
struct ku_list;
struct ku_vls;
struct kg_tess_tol;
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
struct soltab;
struct view_info;

struct rt_ars_internal {
    uint32_t magic; /* RT_ARS_INTERNAL_MAGIC */
    size_t ncurves;
    size_t pts_per_curve;
    fastf_t **curves; /* ncurves + 1 slots; curve i: 3 * (pts_per_curve + 1) */
};

#define RT_CK_ARS(_p)     KU_CK_MAGIC(_p, RT_ARS_INTERNAL_MAGIC, "rt_ars_internal")

#define RT_ARS_BAD        (-1)  /* storage: malformed body or record refused */
#define RT_ARS_TEXT_ERROR 1     /* get/adjust refused, message in the buffer */
#define RT_ARS_V4_MAX     32767 /* counts a version 4 header holds */
#define RT_ARS_MIN_PPC    3     /* fewest points per curve the editor allows */

/* Storage: 0, or -1 with a message (another type; a version 4 header not
 * 'A', negative counts or fewer granules than it says; a version 5 body
 * shorter than its counts; counts the form cannot hold).  A refused import
 * leaves no record on ip. */
int rt_ars_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ars_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_ars_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ars_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_ars_ifree(struct rt_db_internal *ip);
int rt_ars_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
int rt_ars_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* Box of every point (inverted with none); 0. */
int rt_ars_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Text interface: NC, PPC, C, C#, C#P#; 0, or 1 with the message in str
 * (numbers out of range included).  adjust keeps the pairs applied before
 * an error and never writes into argv. */
int rt_ars_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
int rt_ars_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);

/* One shell of triangles between neighbouring curves, equal points shared
 * as one vertex: 0, or -1 (nothing made) when a curve backtracks, the
 * record has no curves or fewer than RT_ARS_MIN_PPC points per curve. */
int rt_ars_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* Tessellates, converts the shell into a triangle mesh and prepares stp
 * with the mesh's preparation: its result, or -1 with a message. */
int rt_ars_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Every curve closed, then a line through point j of every curve; 0. */
int rt_ars_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* The boundary representation through the tessellation: one planar face per triangle of the shell, edges shared;
 * appended to the caller's *b.  A null b or *b, or a record the
 * tessellation refuses, adds nothing (logged). */
void rt_ars_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARS_H */
