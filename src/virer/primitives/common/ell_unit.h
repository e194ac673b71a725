/*
 * ell_unit.h: the unit-sphere frame shared by the ellipsoid and sphere ray
 * slots: the semi-axis checks of their preparations, the matrix into
 * unit-sphere coordinates, and the surface parameters taken there.
 *
 * Invariant: nothing here keeps state, allocates or takes a lock, so the
 * per-ray routines may run on any number of threads at once.
 */
#ifndef VIRER_PRIMITIVES_COMMON_ELL_UNIT_H
#define VIRER_PRIMITIVES_COMMON_ELL_UNIT_H

#include "kn/tol.h"
#include "kn/vmath.h"

struct application;
struct hit;
struct hit_uv;
struct seg;
struct soltab;
struct xray;

/* Results of the semi-axis checks. */
#define RT_ELL_AXES_OK  0
#define RT_ELL_AXES_BAD 1

/* RT_ELL_AXES_BAD, with "rt_<label>_prep():  <label>(<name>) zero length
 * ..." logged, when tol->dist_sq exceeds any of the squared lengths a2, b2,
 * c2; else RT_ELL_AXES_OK.  label is "ell" or "sph". */
int rt_ell_axes_nonzero(const char *label, const char *name, double a2, double b2, double c2,
                        const struct kn_tol *tol);

/* RT_ELL_AXES_BAD, with the "not perpendicular" line of the first failing
 * pair logged, unless each of ua.ub, ub.uc, ua.uc (in that order) lies
 * strictly inside (-tol->dist, tol->dist); else RT_ELL_AXES_OK. */
int rt_ell_axes_perpendicular(const char *label, const char *name, const vect_t ua, const vect_t ub,
                              const vect_t uc, const struct kn_tol *tol);

/* to_unit gets the rows a/|a|^2, b/|b|^2, c/|c|^2 and (0, 0, 0, 1): it takes
 * a model vector relative to the centre into unit-sphere coordinates.  The
 * axes must be of non-zero length. */
void rt_ell_unit_matrix(mat_t to_unit, const vect_t a, const vect_t b, const vect_t c);

/* Surface parameters of a point of the surface: u around the first two
 * axes from the first, in [0, 1); v from the pole of -c (0) over the
 * equator (0.5) to the pole of c (1). */
void rt_ell_unit_uv(fastf_t *u, fastf_t *v, const mat_t to_unit, const point_t center,
                    const point_t hit_point);

/* Spread of u and v over a beam of the given radius and divergence at
 * distance dist, on a solid of bounding radius bradius. */
double rt_ell_uv_spread(double beam_radius, double beam_divergence, double dist, double bradius);

/* Entry and exit distances of a ray through one prepared solid (its
 * st_specific): 1, or 0 for a miss. */
typedef int (*rt_ell_unit_roots_t)(const void *specific, const struct xray *rp, double *in,
                                   double *out);

/* The vector shot of a solid crossed at most once: segp[i] gets the pair
 * roots finds for stp[i] and rp[i], or a null solid for a miss; a null
 * stp[i] is passed over. */
void rt_ell_unit_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                       struct application *ap, rt_ell_unit_roots_t roots);

/* The uv slot of a solid in the unit-sphere frame: u and v of the hit
 * point, and their spread over the application's beam (none without one). */
void rt_ell_unit_hit_uv(struct application *ap, const struct soltab *stp, const struct hit *hitp,
                        const mat_t to_unit, const point_t center, struct hit_uv *uvp);

#endif /* VIRER_PRIMITIVES_COMMON_ELL_UNIT_H */
