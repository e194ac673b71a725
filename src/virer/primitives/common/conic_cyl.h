/*
 * primitives/common/conic_cyl.h: what the right parabolic and the right
 * hyperbolic cylinder share: the validity rule, the bounding box, the
 * local ray frame (hits counted in conic_hits.h), the face normals and surface
 * parameters, and the wireframes drawn from a refined cross-section.
 *
 * Invariant: a conic_cyl only points at the caller's record (V, H, B, r,
 * and c for the hyperbola) and is never kept.  In the local frame of a
 * conic_cyl_frame the solid lies in -1 <= x <= 0, z <= 0, its
 * rectangular face at z = 0 and its end faces at x = 0 and x = -1, with
 * surface numbers 1 (body), 2 (rectangular face), 3 and 4 (end faces at
 * V and V + H).  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_CONIC_CYL_H
#define VIRER_PRIMITIVES_COMMON_CONIC_CYL_H

#include "ku/list.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic_hits.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/rt_ray.h"

struct application;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct model;
struct nmgregion;
struct kn_tol;
struct rt_db_internal;
struct soltab;
struct view_info;
struct xray;

struct conic_cyl {
    const fastf_t *V, *H, *B;
    fastf_t r;
    fastf_t c;      /* the hyperbola's apex-asymptote distance */
    int hyperbolic; /* 0: the parabola, c unused */
};

/* Results of rt_conic_cyl_check. */
#define RT_CONIC_CYL_OK         0
#define RT_CONIC_CYL_NOT_FINITE 1 /* a value or a squared length is not finite */
#define RT_CONIC_CYL_TOO_SMALL  2 /* |H|, |B|, r (or c) below 1e-8 */
#define RT_CONIC_CYL_NOT_PERP   3 /* |cos(H, B)| at least 0.001 */

/* Lengths below this make no solid. */
#define RT_CONIC_CYL_MIN_LEN 1e-8

/* Surface numbers of the hits. */
#define RT_CONIC_CYL_BODY  1
#define RT_CONIC_CYL_RECT  2
#define RT_CONIC_CYL_END_V 3
#define RT_CONIC_CYL_END_H 4

/* RT_CONIC_CYL_OK, or why cc makes no solid; *dot gets cos(H, B). */
int rt_conic_cyl_check(const struct conic_cyl *cc, double *dot);

/* The box through V -/+ r u, each also + H, + B and + B + H, with u the
 * unit H x B. */
void rt_conic_cyl_bbox(const struct conic_cyl *cc, point_t *min, point_t *max);

/* The local frame: P_local = SoR (P - V); invRoS takes a local gradient
 * to a model normal. */
struct conic_cyl_frame {
    point_t V;
    vect_t Hunit, Bunit, Runit; /* Runit = Bunit x Hunit */
    fastf_t B_mag;
    mat_t SoR;
    mat_t invRoS;
};

/* Fill f from cc, and stp's bounding sphere. */
void rt_conic_cyl_frame(struct conic_cyl_frame *f, const struct conic_cyl *cc, struct soltab *stp);

/* The ray's start P and direction D in the local frame. */
static inline void rt_conic_cyl_local(const struct conic_cyl_frame *f, const struct xray *rp,
                                      vect_t P, vect_t D)
{
    rt_conic_local(f->V, f->SoR, rp, P, D);
}

/* The fixed outward normal of surfaces 2, 3 and 4 into n; 0 for any
 * other surface number. */
int rt_conic_cyl_face_normal(const struct conic_cyl_frame *f, int surfno, vect_t n);

/* A body normal from its local gradient g. */
void rt_conic_cyl_body_normal(const struct conic_cyl_frame *f, const vect_t g, vect_t n);

/* The curvature of a flat face: zero, direction across the normal. */
void rt_conic_cyl_flat_curve(struct hit_curvature *cvp, const struct hit *hitp);

/* u, v of hitp (hit_point filled) on surfaces 1 to 4. */
void rt_conic_cyl_uv(const struct conic_cyl_frame *f, const struct hit *hitp, struct hit_uv *uvp);

/* The prepared frame on stderr and in the log. */
void rt_conic_cyl_print(const struct conic_cyl_frame *f);

/* ---- wireframes and tessellation (conic_cyl_plot.cpp) ---- */

/* The cross-section from (0, -r, 0) to (0, r, 0), refined to the
 * tolerances; *n its number of points.  With with_vertex the curve's
 * vertex is always among them.  The caller frees it. */
struct rt_pnt_node *rt_conic_cyl_section(const struct conic_cyl *cc, const struct kg_tess_tol *ttol,
                                         int with_vertex, int *n);

/* The tolerance-driven wireframe: both end outlines, then the n lines
 * along H. */
void rt_conic_cyl_plot(struct ku_list *vhead, const struct conic_cyl *cc,
                       const struct kg_tess_tol *ttol);

/* The view-driven wireframe: four half curves, body lines, rectangle. */
void rt_conic_cyl_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                                const struct conic_cyl *cc, const struct view_info *info);

/* Results of rt_conic_cyl_tess besides 0. */
#define RT_CONIC_CYL_NO_PLANE (-1)

/* A closed shell of n + 2 faces in a new region of m; 0, or
 * RT_CONIC_CYL_NO_PLANE when a face gets no plane, or (with a message and
 * nothing made) when the solid's coordinates are too large to resolve to
 * tol's distance. */
int rt_conic_cyl_tess(struct nmgregion **r, struct model *m, const struct conic_cyl *cc,
                      const struct kg_tess_tol *ttol, const struct kn_tol *tol);

#endif /* VIRER_PRIMITIVES_COMMON_CONIC_CYL_H */
