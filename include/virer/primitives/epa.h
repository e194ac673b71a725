/*
 * virer/primitives/epa.h: rt_epa_internal, the record of the elliptical
 * paraboloid row (ID_EPA), and the row's storage, describe, box,
 * wireframe, tessellation and measure slots (primitives/epa/).  The ray
 * slots are in virer/primitives/epa_ray.h.
 *
 * Invariant: the solid is V + t H + sqrt(1 - t) (x r1 Au + y r2 Bunit)
 * with 0 <= t <= 1 and x^2 + y^2 <= 1, Bunit = Au x unit(H).  The writers
 * store only records that the readers take back and epa_is_valid accepts
 * (with r1 >= r2); the readers refuse bodies of the wrong size and radii
 * that are not positive, leaving no record.
 */
#ifndef VIRER_PRIMITIVES_EPA_H
#define VIRER_PRIMITIVES_EPA_H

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

struct rt_epa_internal {
    uint32_t magic; /* RT_EPA_INTERNAL_MAGIC */
    point_t V;      /* centre of the base ellipse */
    vect_t H;       /* from V to the apex */
    vect_t Au;      /* unit direction of the semi-axis r_1, across H */
    fastf_t r_1;    /* semi-axis of the base along Au */
    fastf_t r_2;    /* semi-axis of the base along Au x unit(H) */
};

#define RT_CK_EPA(_p)   KU_CK_MAGIC(_p, RT_EPA_INTERNAL_MAGIC, "rt_epa_internal")

#define RT_EPA_V5_BYTES 88 /* eleven big-endian doubles: V, H, Au, r_1, r_2 */
#define RT_EPA_V4_CODE  28 /* solid code of the version 4 record */

/* Results of the slots besides 0. */
#define RT_EPA_FAIL    (-1) /* storage: refused, with a message; plot, tess: too big, no plane */
#define RT_EPA_INVALID (-2) /* plot, tessellation: a record epa_is_valid refuses */

extern const struct ku_structparse rt_epa_parsetab[];

/* 1 when every value is finite, r_1 and r_2 > 0, ||Au|^2 - 1| < 1e-8,
 * |H| >= 1e-8 and |cos(Au, H)| < 0.001; else 0.  Logs nothing. */
int epa_is_valid(const struct rt_epa_internal *epa);

/* Storage group: 0, or RT_EPA_FAIL (a body of the wrong size or kind,
 * radii not positive after the matrix, a record of another row, or one
 * the writers refuse: values not finite, |Au| not 1 within 1e-8, |H|, r_1
 * or r_2 below 1e-8, |cos(Au, H)| at least 0.001, r_1 < r_2), with a
 * message except for another row; a refused import leaves no record on
 * ip, a refused export leaves ep untouched. */
int rt_epa_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_epa_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_epa_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_epa_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_epa_ifree(struct rt_db_internal *ip);
/* V, H and (verbose) both radii, scaled by mm2local and snapped to
 * integers within 2^-23; 0. */
int rt_epa_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_epa_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The box of V -/+ r_1 Au -/+ r_2 Bunit, each also + H; 0. */
int rt_epa_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* Wireframes: 0; RT_EPA_INVALID, or RT_EPA_FAIL (too many commands, a bad
 * view, a point list not made), with nothing drawn. */
int rt_epa_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);
int rt_epa_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);
/* A closed outward shell in a new region *r of m: the base face, bands of
 * triangles between the wireframe's ellipses and a fan to the apex,
 * coplanar faces merged, every use off the base carrying the body's
 * analytic normal: 0; RT_EPA_INVALID with nothing made; RT_EPA_FAIL when a
 * face fails or gets no plane (the region made so far stays in m), or,
 * with a message and nothing made, for more than 2^18 faces. */
int rt_epa_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* Volume (pi/2) r_1 r_2 |H|; the curved surface's area (closed form for
 * r_1 = r_2, else integrated to about 1e-12); the centroid V + H/3.
 * Nothing written for a null output or ip. */
void rt_epa_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_epa_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_epa_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot (primitives/epa/epa_brep.cpp): appends to *b the exact
 * closed solid of the paraboloid's curved face (swept round the base
 * ellipse, the parabola from the rim to the apex V + H as its profile) and
 * the planar base sharing the rim edge, normals out.  A record
 * epa_is_valid refuses, or a null b or *b, is refused with a message and
 * nothing is added; tol is not used. */
void rt_epa_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_EPA_H */
