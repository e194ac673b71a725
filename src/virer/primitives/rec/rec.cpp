/*
 * rec.cpp: the right elliptical cylinder row's own storage-group slots:
 * params and the exact bounding box of its two ellipses.  Everything else
 * of its storage is the cone's (tgc/tgc.cpp).
 *
 * Invariant: nothing here allocates or reads stored bytes.
 */
#include "virer/primitives/rec.h"

#include <math.h>

#include "ku/bomb.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/tgc.h"

int rt_rec_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

/* Component k of the unit vector of v, 0 for a zero v. */
static double rec_unit_component(const fastf_t *v, double mag, int k)
{
    return mag > 0.0 ? v[k] / mag : 0.0;
}

int rt_rec_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_tgc_internal *tip;
    double ma, mb, mc, md;
    int k;

    RT_CK_DB_INTERNAL(ip);
    tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    ma = KN_MAGNITUDE(tip->a);
    mb = KN_MAGNITUDE(tip->b);
    mc = KN_MAGNITUDE(tip->c);
    md = KN_MAGNITUDE(tip->d);
    for (k = 0; k < 3; k++) {
        /* the half-extent of an ellipse along an axis: sqrt((ua_k a)^2 + (ub_k b)^2) */
        double ua = rec_unit_component(tip->a, ma, k), ub = rec_unit_component(tip->b, mb, k);
        double base = sqrt(ua * ua * ma * ma + ub * ub * mb * mb);
        double top = sqrt(ua * ua * mc * mc + ub * ub * md * md);
        double tc = tip->v[k] + tip->h[k];
        (*min)[k] = fmin(tip->v[k] - base, tc - top);
        (*max)[k] = fmax(tip->v[k] + base, tc + top);
    }
    return RT_PRIM_OK;
}
