/*
 * primitives/common/conic_ell.h: what the elliptical paraboloid and the
 * elliptical hyperboloid share: the validity rule and the writers'
 * checks, the box, the ideal ray frame with its hit bookkeeping, the
 * normals, curvature and surface parameters, the stack of cross-section
 * ellipses both wireframes and both tessellations are built from, and the
 * tessellation itself.
 *
 * Invariant: a conic_ell only points at the caller's record (V, H, Au,
 * r1, r2, and c for the hyperboloid) and is never kept.  In the ideal
 * frame of a conic_ell_frame every such solid lies in -1 <= z <= 0 with
 * its apex at (0, 0, -1) and its base the unit disc at z = 0; the
 * paraboloid's body is x^2 + y^2 = z + 1, the hyperboloid's the sheet of
 * (z + c' + 1)^2 - g (x^2 + y^2) = c'^2 (c' = c / |H|, g = 2c' + 1)
 * through the apex.  Surface numbers: 1 the body, 2 the base plate.
 * Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_CONIC_ELL_H
#define VIRER_PRIMITIVES_COMMON_CONIC_ELL_H

#include "ku/list.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic_hits.h"
#include "virer/rt_ray.h"

struct application;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;
struct soltab;
struct view_info;
struct xray;

struct conic_ell {
    const fastf_t *V, *H, *Au;
    fastf_t r1, r2;
    fastf_t c;      /* the hyperboloid's apex-asymptote distance */
    int hyperbolic; /* 0: the paraboloid, c unused */
};

/* Results of rt_conic_ell_check. */
#define RT_CONIC_ELL_OK         0
#define RT_CONIC_ELL_NOT_FINITE 1 /* a value, a squared length or a reciprocal is not finite */
#define RT_CONIC_ELL_NOT_UNIT   2 /* |Au| too far from 1 */
#define RT_CONIC_ELL_TOO_SMALL  3 /* a length too small */
#define RT_CONIC_ELL_NOT_PERP   4 /* Au not across H */
#define RT_CONIC_ELL_MINOR      5 /* r1 < r2 (the writers' rule only) */

/* Surface numbers of the hits. */
#define RT_CONIC_ELL_BODY  1
#define RT_CONIC_ELL_PLATE 2

/* The validity rule of preparation, wireframes and tessellation:
 * RT_CONIC_ELL_OK when every value is finite, r1, r2 (and c) > 0,
 * ||Au|^2 - 1| < 1e-8, |H| >= 1e-8 and |cos(Au, H)| < 0.001. */
int rt_conic_ell_check(const struct conic_ell *ce);

/* The writers' rule, first failure wins: finite values, ||Au| - 1| <
 * 1e-8, |H|, r1, r2 (and c) >= 1e-8, Au across H (|cos| < 0.001; the
 * hyperboloid also takes |H . Au| < 0.001), r1 >= r2.  With who set the
 * failure is logged as "<who>: ...". */
int rt_conic_ell_export_check(const struct conic_ell *ce, const char *who);

/* V, H and Au of a stored record from vec (three triples) placed
 * through mat (NULL: as read), Au made unit by the unit-vector rule. */
void rt_conic_ell_place(fastf_t *V, fastf_t *H, fastf_t *Au, const fastf_t *vec,
                        const fastf_t *mat);

/* The stored values of ce into vec: V, H, r1, r2 (and c) times local2mm,
 * Au as it is; the number of values (11, or 12 with c). */
int rt_conic_ell_values(fastf_t *vec, const struct conic_ell *ce, double local2mm);

/* The area of the curved surface (the base not included): a closed form
 * for the paraboloid of revolution, else integrated over the angle about
 * the axis (trapezoids, spectrally accurate on the periodic integrand)
 * and, for the hyperboloid, along the profile (Gauss-Legendre panels). */
double rt_conic_ell_lateral_area(const struct conic_ell *ce);

/* Unit H (by the unit-vector rule) and Bunit = Au x Hunit. */
void rt_conic_ell_units(const struct conic_ell *ce, vect_t hunit, vect_t bunit);

/* The box of V -/+ r1 Au -/+ r2 Bunit, each also + H. */
void rt_conic_ell_bbox(const struct conic_ell *ce, point_t *min, point_t *max);

/* The ideal frame: p' = SoR (P - V); invRoS takes an ideal normal to a
 * world one. */
struct conic_ell_frame {
    point_t V;
    vect_t Hunit, Aunit, Bunit;
    mat_t SoR;
    mat_t invRoS;
};

/* Fill f from ce (a record rt_conic_ell_check accepts), and stp's
 * bounding sphere when stp is given. */
void rt_conic_ell_frame(struct conic_ell_frame *f, const struct conic_ell *ce, struct soltab *stp);

/* The ray's start P and direction D in the ideal frame. */
static inline void rt_conic_ell_local(const struct conic_ell_frame *f, const struct xray *rp,
                                      vect_t P, vect_t D)
{
    rt_conic_local(f->V, f->SoR, rp, P, D);
}

/* The base plate's hit, tested only when exactly one hit is recorded. */
void rt_conic_ell_plate(struct conic_hits *hits, const vect_t P, const vect_t D);

/* hit_point from the ray; the body normal from its ideal normal g (the
 * private vector's x becomes 1/L, L the length before normalising), the
 * plate's -Hunit; 0 for any other surface number. */
int rt_conic_ell_norm(const struct conic_ell_frame *f, struct hit *hitp, const struct xray *rp,
                      const vect_t g);

/* The body's curvature from the half Hessian diag(e, e, ez) of its ideal
 * function (the norm slot run first); flat for the plate; nothing for
 * another surface. */
void rt_conic_ell_curve(const struct conic_ell_frame *f, struct hit_curvature *cvp,
                        const struct hit *hitp, double e, double ez);

/* u from the angle about the axis (0 on the axis), v = -z' on the body
 * and 1 - r on the plate (hit_point filled first); du = dv = 0. */
void rt_conic_ell_uv(const struct conic_ell_frame *f, const struct hit *hitp, struct hit_uv *uvp);

/* The frame on stderr ("V", "Hunit", "Aunit", "Bunit"), then c' when
 * cprime >= 0, then the matrices in the log. */
void rt_conic_ell_print(const struct conic_ell_frame *f, double cprime);

/* ---- the ellipse stack (conic_ell_plot.cpp) ---- */

/* Stacks of more ellipses than this are cut short (with a message). */
#define RT_CONIC_ELL_MAX_ELLIPSES 3600

/* n cross-section ellipses, 0 nearest the apex, n - 1 the base, from
 * both profiles refined to the tolerances.  Ellipse i lies at the
 * height t[i] |H| above V (t[i] = -z / |H| of its profile node), with
 * semi-axes a[i] along Au and b[i] along Bunit, s[i] segments and
 * doubled[i] (s[i] = 2 s[i-1]); the counts may be large: the caller
 * checks them before making points. */
struct conic_ell_stack {
    int n;
    double *a, *b, *t;
    long *s;
    int *doubled;
    double dtol, ntol;
    vect_t hunit, bunit;
};

/* A new stack of ce (valid) for ttol; freed by rt_conic_ell_stack_free. */
void rt_conic_ell_stack_make(struct conic_ell_stack *st, const struct conic_ell *ce,
                             const struct kg_tess_tol *ttol);
void rt_conic_ell_stack_free(struct conic_ell_stack *st);

/* s + 1 points of ellipse i (the last a copy of the first) into out. */
void rt_conic_ell_stack_points(const struct conic_ell_stack *st, const struct conic_ell *ce, int i,
                               fastf_t *out);

/* Results of the wireframes and the tessellation besides 0. */
#define RT_CONIC_ELL_REFUSED (-1) /* too many commands or faces, a bad view, a failed list */

/* The tolerance-driven wireframe: 0, or RT_CONIC_ELL_REFUSED (logged as
 * "<who>: ...") with nothing drawn. */
int rt_conic_ell_plot(struct ku_list *vhead, const struct conic_ell *ce,
                      const struct kg_tess_tol *ttol, const char *who);

/* The view-driven wireframe: 0, or RT_CONIC_ELL_REFUSED with nothing
 * drawn. */
int rt_conic_ell_adaptive_plot(struct ku_list *vhead, const struct conic_ell *ce,
                               const struct view_info *info, const char *who);

/* ---- tessellation (conic_ell_tess.cpp) ---- */

/* Tessellations of more faces than this are refused: a quarter of a
 * million triangles already make a model of some 700 MB. */
#define RT_CONIC_ELL_MAX_FACES (1 << 18)

/* One closed outward shell in a new region *r of m (ce valid): the base
 * face, the stack's bands and the apex fan, coplanar faces merged, every
 * use off the base carrying the body's normal: 0.  RT_CONIC_ELL_REFUSED
 * when a face gets no plane or fails (the region made so far stays in m;
 * a failed face is logged as "<who>() failure..."), and, with a message
 * and nothing made, when the stack needs more than RT_CONIC_ELL_MAX_FACES
 * faces or the coordinates cannot be resolved to tol's distance. */
int rt_conic_ell_tess(struct nmgregion **r, struct model *m, const struct conic_ell *ce,
                      const struct kg_tess_tol *ttol, const struct kn_tol *tol, const char *who);

#endif /* VIRER_PRIMITIVES_COMMON_CONIC_ELL_H */
