/*
 * virer/primitives/hyp.h: rt_hyp_internal, the record of the hyperboloid
 * of one sheet row (ID_HYP): the solid bounded by a hyperboloid of one
 * sheet of elliptical section, cut by the two planes through the ends of
 * its height vector; its storage, describe, box and measure slots
 * (primitives/hyp/hyp.cpp), wireframe (hyp_plot.cpp) and tessellation
 * (hyp_tess.cpp).  The ray slots are in virer/primitives/hyp_ray.h.
 *
 * Invariant: the ends are ellipses of semi-axes |A| (along A) and b
 * (along H x A) at V and V + H, the neck half-way up is the end ellipse
 * scaled by bnr.  Storage checks only magic numbers, the type and the
 * body's length; rt_hyp_check says which records make a solid, and
 * preparation, the wireframe and the tessellation refuse the others.
 */
#ifndef VIRER_PRIMITIVES_HYP_H
#define VIRER_PRIMITIVES_HYP_H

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
namespace kon {
class ON_Brep;
}
struct view_info;

#define RT_HYP_INTERNAL_MAGIC 0x68797065U /* "hype" */

struct rt_hyp_internal {
    uint32_t magic; /* RT_HYP_INTERNAL_MAGIC */
    point_t V;      /* centre of the end ellipse at the base */
    vect_t H;       /* from the base centre to the other end's centre */
    vect_t A;       /* end ellipses' semi-axis, perpendicular to H */
    fastf_t b;      /* end ellipses' other semi-axis, along H x A */
    fastf_t bnr;    /* neck to base ratio, 0 < bnr <= 1 (1: a cylinder) */
};

#define RT_CK_HYP(_p)   KU_CK_MAGIC(_p, RT_HYP_INTERNAL_MAGIC, "rt_hyp_internal")

#define RT_HYP_V5_BYTES 96 /* twelve big-endian doubles: V, H, A, b, bnr, 0 */

/* Results of the slots besides 0. */
#define RT_HYP_BAD          (-1) /* storage: a body of the wrong length, another type */
#define RT_HYP_PLOT_INVALID (-2) /* plot: a record rt_hyp_check refuses */
#define RT_HYP_TESS_FAIL    (-1) /* tessellation: invalid record, too many faces, a bad face */

/* Results of rt_hyp_check. */
#define RT_HYP_OK         0
#define RT_HYP_NOT_FINITE 1 /* a value, or one derived from them, is not finite */
#define RT_HYP_TOO_SMALL  2 /* |H|, |A|, b or a neck semi-axis below RT_HYP_MIN_LEN */
#define RT_HYP_BAD_RATIO  3 /* bnr not in (0, 1] */
#define RT_HYP_NOT_PERP   4 /* |cos(H, A)| at least RT_HYP_MAX_COS */

#define RT_HYP_MIN_LEN    1e-8
#define RT_HYP_MAX_COS    0.001

/* Faces a tessellation may make before merging; more is refused. */
#define RT_HYP_TESS_MAX_FACES 4000000

extern const struct ku_structparse rt_hyp_parsetab[];

/* RT_HYP_OK when hyp makes a solid, else why not (see above).  Logs
 * nothing. */
int rt_hyp_check(const struct rt_hyp_internal *hyp);

/* "<who>: <reason>\n" for a result of rt_hyp_check other than RT_HYP_OK. */
void rt_hyp_log_refusal(const char *who, int why);

/* Storage: 0, or RT_HYP_BAD (a body that is not 96 bytes, with a
 * message; a record of another row).  The reader places V, H, A and b
 * through mat (b divided by mat[15], infinite for |mat[15]| < 1e-77) and
 * takes bnr as stored; the writer scales V, H, A and b by local2mm. */
int rt_hyp_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_hyp_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_hyp_ifree(struct rt_db_internal *ip);
/* The title line, and with verbose the values (lengths scaled by
 * mm2local, snapped to integers within 2^-23); 0. */
int rt_hyp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Verifies ip when given; 0. */
int rt_hyp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* The box of V -/+ A -/+ w and V + H -/+ A -/+ w, w = b (unit A x unit H); 0. */
int rt_hyp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* pi |H| / 3 (2 r1 r2 + |A| b), r1 = |A| bnr, r2 = b bnr. */
void rt_hyp_volume(fastf_t *vol, const struct rt_db_internal *ip);
/* V + H / 2. */
void rt_hyp_centroid(point_t *cent, const struct rt_db_internal *ip);

/* Seven 16-sided sections and sixteen polylines of six segments joining
 * them (231 commands): 0, or RT_HYP_PLOT_INVALID with nothing drawn. */
int rt_hyp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* One closed outward shell in a new region *r of m: rings at V, the neck,
 * V + H and between, joined by triangles (then coplanar pairs merged),
 * the ends one face each; the side's vertexuses carry the analytic
 * normal.  0; RT_HYP_TESS_FAIL with a message and nothing made for a
 * record rt_hyp_check refuses or a mesh beyond RT_HYP_TESS_MAX_FACES, or
 * when a face cannot be made or gets no plane (the region made so far
 * stays in m). */
int rt_hyp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* The B-rep slot (primitives/hyp/hyp_brep.cpp): appends to *b the exact
 * closed solid of the side (swept round the end ellipse of semi-axes A
 * and b, the hyperbola through the neck as its profile) and a planar cap
 * on each end sharing the side's rim edges, normals out.  A record
 * rt_hyp_check refuses, or a null b or *b, is refused with a message and
 * nothing is added; tol is not used. */
void rt_hyp_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_HYP_H */
