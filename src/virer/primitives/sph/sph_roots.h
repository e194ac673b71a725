/*
 * sph_roots.h: the sphere's entry and exit distances along a ray, inline
 * so that the shooter's per-solid loop answers a sphere's miss without a
 * call, and the segment a hit appends.
 *
 * Invariant: one definition of the arithmetic; rt_sph_shot and the
 * shooter both use it, so they agree on every ray to the last bit.
 */
#ifndef VIRER_PRIMITIVES_SPH_ROOTS_H
#define VIRER_PRIMITIVES_SPH_ROOTS_H

#include <math.h>

#include "kn/vmath.h"
#include "virer/primitives/sph_ray.h"
#include "virer/rt_ray.h"

struct application;
struct seg;
struct soltab;

/* Entry and exit distances along the unit direction of rp; 0 for no
 * segment: a ray from outside that points away from the centre or only
 * touches the surface. */
static inline int rt_sph_roots(const struct sph_specific *sph, const struct xray *rp, double *in,
                               double *out)
{
    vect_t ov;
    double b, m, disc, root;

    KN_VSUB2(ov, sph->center, rp->r_pt);
    b = KN_VDOT(rp->r_dir, ov);
    m = KN_MAGSQ(ov);
    disc = b * b - m + sph->radius_sq;
    if (!(sph->radius_sq > m) && (b < 0.0 || !(disc > 0.0)))
        return 0;
    root = sqrt(disc);
    *in = b - root;
    *out = b + root;
    return 1;
}

/* Appends stp's segment from in to out to seghead (a segment of the
 * caller's resource); returns 2, the hit count of the sphere's shot. */
int rt_sph_hit_seg(struct soltab *stp, struct application *ap, struct seg *seghead, double in,
                   double out);

#endif /* VIRER_PRIMITIVES_SPH_ROOTS_H */
