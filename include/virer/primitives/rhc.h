/*
 * virer/primitives/rhc.h: rt_rhc_internal, the record of the right
 * hyperbolic cylinder row (ID_RHC), and the row's storage, describe, box,
 * wireframe, tessellation and measure slots (primitives/rhc/).  The ray
 * slots are in virer/primitives/rhc_ray.h.
 *
 * Invariant: the solid is V + h H + y Runit + s Bunit with 0 <= h <= 1,
 * 0 <= s <= |B| and y^2 / r^2 <= ((|B| + c - s)^2 - c^2) / (|B| (|B| + 2c)),
 * Runit = Bunit x Hunit.  The writers store
 * only records that rhc_is_valid accepts; the readers refuse bodies of the
 * wrong size and r or c that are not positive, leaving no record.
 */
#ifndef VIRER_PRIMITIVES_RHC_H
#define VIRER_PRIMITIVES_RHC_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct ku_external;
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
struct view_info;

struct rt_rhc_internal {
    uint32_t magic; /* RT_RHC_INTERNAL_MAGIC */
    point_t V;      /* middle of the rectangle's edge on the end face at V */
    vect_t H;       /* height, from one end face to the other */
    vect_t B;       /* depth, from V to the hyperbola's vertex, across H */
    fastf_t r;      /* half-width of the rectangular face */
    fastf_t c;      /* from the vertex, along B, to where the asymptotes cross */
};

#define RT_CK_RHC(_p)   KU_CK_MAGIC(_p, RT_RHC_INTERNAL_MAGIC, "rt_rhc_internal")

#define RT_RHC_V5_BYTES 88 /* eleven big-endian doubles: V, H, B, r, c */
#define RT_RHC_V4_CODE  27 /* solid code of the version 4 record */

/* Results of the slots besides 0. */
#define RT_RHC_FAIL    (-1) /* storage: refused, with a message */
#define RT_RHC_INVALID (-2) /* plot, tessellation: a record rhc_is_valid refuses */

extern const struct ku_structparse rt_rhc_parsetab[];

/* 1 when every value and every squared length is finite, |H|, |B|, r and
 * c are at least 1e-8 and |cos(H, B)| < 0.001; else 0.  Logs nothing. */
int rhc_is_valid(const struct rt_rhc_internal *rhc);

/* Storage group: 0, or RT_RHC_FAIL (a body of the wrong size or kind, r or
 * c not positive after the matrix, a record of another row or one
 * rhc_is_valid refuses), with a message except for another row; a refused
 * import leaves no record on ip, a refused export leaves ep untouched. */
int rt_rhc_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_rhc_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_rhc_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_rhc_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_rhc_ifree(struct rt_db_internal *ip);
/* Lengths scaled by mm2local and snapped to integers within 2^-23; 0. */
int rt_rhc_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_rhc_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The box of the eight corners V -/+ r u (+ H) (+ B), u = unit H x B; 0. */
int rt_rhc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* Wireframes: 0, or RT_RHC_INVALID with nothing drawn. */
int rt_rhc_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
int rt_rhc_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);
/* A closed outward shell of n + 2 faces on 2n vertices in a new region *r
 * of m (n the section's points, its vertex always among them), body
 * vertexuses with the analytic normal: 0; RT_RHC_INVALID with nothing made;
 * -1 when a face gets no plane (the region made so far stays in m). */
int rt_rhc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* The hyperbolic segment swept along H (the arc length by Simpson's rule);
 * nothing written for a null output or ip. */
void rt_rhc_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_rhc_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_rhc_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot (primitives/rhc/rhc_brep.cpp): appends to *b the exact
 * closed solid of the end face at V bounded by the hyperbola (a rational
 * quadratic arc from V - x through the vertex V + B to V + x, its middle
 * control point where the end tangents meet) and its chord (x = r along H x
 * B), swept along H: four faces, normals out. A record rhc_is_valid refuses,
 * or a null b or *b, is refused with a message and nothing is added; tol is
 * not used. */
void rt_rhc_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_RHC_H */
