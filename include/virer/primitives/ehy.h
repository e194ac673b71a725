/*
 * virer/primitives/ehy.h: rt_ehy_internal, the record of the elliptical
 * hyperboloid row (ID_EHY), and the row's storage, describe, box,
 * wireframe, tessellation and measure slots (primitives/ehy/).  The ray
 * slots are in virer/primitives/ehy_ray.h.
 *
 * Invariant: at the distance d from V towards the apex V + H the solid's
 * cross-section is the ellipse of semi-axes f(d) r_1 along Au and f(d) r_2
 * along Bunit = Au x unit(H), f(d)^2 = ((c + h - d)^2 - c^2) / ((2c + h) h),
 * h = |H|.  The writers store only records that the readers take back
 * (with r_1 >= r_2); the readers refuse bodies of the wrong size and r_1,
 * r_2 or c that are not positive, leaving no record.
 */
#ifndef VIRER_PRIMITIVES_EHY_H
#define VIRER_PRIMITIVES_EHY_H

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

struct rt_ehy_internal {
    uint32_t magic; /* RT_EHY_INTERNAL_MAGIC */
    point_t V;      /* centre of the base ellipse */
    vect_t H;       /* from V to the apex */
    vect_t Au;      /* unit direction of the semi-axis r_1, across H */
    fastf_t r_1;    /* semi-axis of the base along Au */
    fastf_t r_2;    /* semi-axis of the base along Au x unit(H) */
    fastf_t c;      /* from the apex, along H, to where the asymptotes meet */
};

#define RT_CK_EHY(_p)   KU_CK_MAGIC(_p, RT_EHY_INTERNAL_MAGIC, "rt_ehy_internal")

#define RT_EHY_V5_BYTES 96 /* twelve big-endian doubles: V, H, Au, r_1, r_2, c */
#define RT_EHY_V4_CODE  29 /* solid code of the version 4 record */

/* Results of the slots besides 0. */
#define RT_EHY_FAIL    (-1) /* storage: refused, with a message; plot, tess: too big, no plane */
#define RT_EHY_INVALID (-2) /* prep, plot, tessellation: a record ehy_is_valid refuses */

extern const struct ku_structparse rt_ehy_parsetab[];

/* 1 when every value is finite, r_1, r_2 and c > 0, ||Au|^2 - 1| < 1e-8,
 * |H| >= 1e-8 and |cos(Au, H)| < 0.001; else 0.  Logs nothing. */
int ehy_is_valid(const struct rt_ehy_internal *ehy);

/* Storage group: 0, or RT_EHY_FAIL (a body of the wrong size or kind,
 * r_1, r_2 or c not positive after the matrix, a record of another row,
 * or one the writers refuse: values not finite, |Au| not 1 within 1e-8,
 * |H|, r_1, r_2 or c below 1e-8, Au not across H (both |cos(Au, H)| and
 * |H . Au| at least 0.001), r_1 < r_2), with a message except for another
 * row; a refused import leaves no record on ip, a refused export leaves
 * ep untouched. */
int rt_ehy_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ehy_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_ehy_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ehy_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_ehy_ifree(struct rt_db_internal *ip);
/* V, H and (verbose) r_1, r_2 and c, scaled by mm2local and snapped to
 * integers within 2^-23; 0. */
int rt_ehy_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_ehy_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The box of V -/+ r_1 Au -/+ r_2 Bunit, each also + H (the paraboloid's);
 * 0. */
int rt_ehy_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* Wireframes: 0; RT_EHY_INVALID, or RT_EHY_FAIL (too many commands, a bad
 * view, a point list not made), with nothing drawn. */
int rt_ehy_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
int rt_ehy_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);
/* A closed outward shell in a new region *r of m: the base face, bands of
 * triangles between the wireframe's ellipses and a fan to the apex,
 * coplanar faces merged, every use off the base carrying the body's
 * analytic normal: 0; RT_EHY_INVALID with nothing made; RT_EHY_FAIL when a
 * face fails or gets no plane (the region made so far stays in m), or,
 * with a message and nothing made, for more than 2^18 faces. */
int rt_ehy_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* The area of the whole surface, the base ellipse included (integrated
 * to about 1e-12), and the centroid h (4c + h) / (4 (3c + h)) along unit
 * H above V.  The row has no volume slot.  Nothing written for a null
 * output or ip. */
void rt_ehy_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_ehy_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot (primitives/ehy/ehy_brep.cpp): appends to *b the exact
 * closed solid of the hyperboloid's curved face (swept round the base
 * ellipse, the hyperbola from the rim to the apex V + H as its profile)
 * and the planar base sharing the rim edge, normals out.  A record
 * ehy_is_valid refuses, or a null b or *b, is refused with a message and
 * nothing is added; tol is not used. */
void rt_ehy_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EHY_H */
