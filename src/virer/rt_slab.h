/*
 * rt_slab.h: the slab test of a ray against a box, inline for the
 * per-cell and per-solid steps of the shooter; rt_in_rpp is this test.
 *
 * Invariant: private to the engine; one definition of the arithmetic, so
 * the inline and exported tests give bit-identical distances.
 */
#ifndef VIRER_RT_SLAB_H
#define VIRER_RT_SLAB_H

#include <math.h>

#include "virer/rt_ray.h"

/* Distances beyond any model: the slab test's starting interval. */
#define RT_SLAB_FAR 1.0e73
/* Below this an inverse component counts as zero (the ray is parallel). */
#define RT_SLAB_SMALL 1.0e-77

/* 1 with rp->r_min and rp->r_max set to where the ray enters and leaves
 * the box, 0 (ray untouched) when it misses; invdir holds the inverse
 * direction, infinite for a zero component. */
static inline int rt_slab_test(struct xray *rp, const fastf_t *invdir, const fastf_t *min,
                               const fastf_t *max)
{
    const fastf_t *pt = rp->r_pt;
    fastf_t rmin = -RT_SLAB_FAR;
    fastf_t rmax = RT_SLAB_FAR;
    for (int i = 0; i < 3; i++) {
        fastf_t q = invdir[i];
        if (q < -RT_SLAB_SMALL && q > -INFINITY) {
            fastf_t sv = (min[i] - pt[i]) * q;
            fastf_t st = (max[i] - pt[i]) * q;
            if (rmax > sv)
                rmax = sv;
            if (rmin < st)
                rmin = st;
        } else if (q > RT_SLAB_SMALL && q < INFINITY) {
            fastf_t st = (max[i] - pt[i]) * q;
            fastf_t sv = (min[i] - pt[i]) * q;
            if (rmax > st)
                rmax = st;
            if (rmin < sv)
                rmin = sv;
        } else if (pt[i] < min[i] || pt[i] > max[i]) {
            return 0;
        }
    }
    if (rmin > rmax)
        return 0;
    rp->r_min = rmin;
    rp->r_max = rmax;
    return 1;
}

#endif /* VIRER_RT_SLAB_H */
