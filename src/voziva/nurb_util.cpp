/*
 * nurb_util.cpp: knot-vector generation and the control-mesh box of a
 * NURBS surface.
 *
 * Invariant: inputs are only read; every array made here comes from
 * nmg_malloc and is owned by the vector it was stored in.
 */
#include "voziva/nurb_util.h"

#include <math.h>

#include "ku/log.h"

#define NURB_SMALL 1e-77

void nmg_nurb_kvknot(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper,
                     int num_interior)
{
    int total = num_interior + 2 * order;
    kv->k_size = total;
    kv->knots =
        (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)total, "nmg_nurb_kvknot: new knots values");
    fastf_t step = (upper - lower) / (num_interior + 1);
    int i = 0;
    for (; i < order; i++)
        kv->knots[i] = lower;
    fastf_t knot = lower;
    for (int j = 0; j < num_interior; j++, i++) {
        knot += step;
        kv->knots[i] = knot;
    }
    for (int j = 0; j < order; j++, i++)
        kv->knots[i] = upper;
}

/* Folds one control point into the box; 0 when its weight was too small. */
static int nurb_fold_point(const fastf_t *p, int rational, point_t min_pt, point_t max_pt)
{
    fastf_t w = 1.0;
    if (rational) {
        w = p[3];
        if (w > -NURB_SMALL && w < NURB_SMALL) {
            ku_log("%s (%.6f, %.6f, %.6f, %.6f)\n", "mesh point", p[0], p[1], p[2], p[3]);
            ku_log("nurb_s_bound:  H too small\n");
            return 0;
        }
    }
    for (int k = 0; k < 3; k++) {
        fastf_t c = p[k] / w;
        if (c < min_pt[k])
            min_pt[k] = c;
        if (c > max_pt[k])
            max_pt[k] = c;
    }
    return 1;
}

int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t min_pt, point_t max_pt)
{
    for (int k = 0; k < 3; k++) {
        min_pt[k] = INFINITY;
        max_pt[k] = -INFINITY;
    }
    if (!srf) {
        ku_log("nurb_s_bound:  NULL surface\n");
        return -1;
    }
    int ncoord = srf->pt_type >> 5;
    int rational = srf->pt_type & 1;
    long n = (long)srf->s_size[0] * srf->s_size[1];
    const fastf_t *p = srf->ctl_points;
    for (long i = 0; p && i < n; i++, p += ncoord)
        nurb_fold_point(p, rational, min_pt, max_pt);
    return 0;
}
