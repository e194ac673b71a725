/*
 * arbn_plot.cpp: the wireframe of the plane-bounded polyhedron: for every
 * pair of planes that are not parallel, the segment where they meet
 * between the corners of the solid on both.
 *
 * Corners are those within rounding of every other plane: one kept by the
 * distance tolerance, though a plane cuts it off, would add a third point
 * to an edge.
 *
 * Invariant: works on unit copies of the planes; a pair meeting the solid
 * in more than two distinct points (planes that bound no convex solid) is
 * reported and drawn through, never refused.
 */
#include "virer/primitives/arbn.h"

#include <math.h>
#include <stdio.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/plane.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/rtg.h"

/* The state of one plane pair's edge: the ends drawn so far. */
struct arbn_edge {
    int count;
    point_t a, b;
};

static int arbn_plot_near(const point_t p, const point_t q, double dist_sq)
{
    vect_t d;

    KN_VSUB2(d, p, q);
    return KN_MAGSQ(d) < dist_sq;
}

/* One more corner pt on the edge of planes i and j. */
static void arbn_plot_point(struct ku_list *vhead, struct ku_list *vlfree, struct arbn_edge *e,
                            const point_t pt, const struct kn_tol *tol, size_t i, size_t j)
{
    if (e->count == 0) {
        kn_vlist_append(vhead, vlfree, pt, KN_VLIST_LINE_MOVE);
        KN_VMOVE(e->a, pt);
        e->count = 1;
        return;
    }
    if (arbn_plot_near(pt, e->a, tol->dist_sq))
        return;
    if (e->count == 1) {
        kn_vlist_append(vhead, vlfree, pt, KN_VLIST_LINE_DRAW);
        KN_VMOVE(e->b, pt);
        e->count = 2;
        return;
    }
    if (arbn_plot_near(pt, e->b, tol->dist_sq))
        return;
    ku_log("rt_arbn_plot() error, point_count=%d (>2) on edge %zu/%zu, non-convex\n", e->count + 1,
           i, j);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " a", e->a[0], e->a[1], e->a[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", " b", e->b[0], e->b[1], e->b[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "pt", pt[0], pt[1], pt[2]);
    kn_vlist_append(vhead, vlfree, pt, KN_VLIST_LINE_DRAW);
    e->count++;
}

int rt_arbn_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_arbn_internal *aip;
    struct ku_list *vlfree = rt_vlfree();
    plane_t *eqn;
    size_t n, i, j, k;
    double slack;

    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    n = aip->neqn;
    eqn = rt_arbn_unit_planes(aip);
    slack = eqn ? rt_arbn_corner_slack(eqn, n, tol->dist) : 0.0;
    for (i = 0; i < n; i++)
        for (j = i + 1; j < n; j++) {
            struct arbn_edge e = { 0, { 0, 0, 0 }, { 0, 0, 0 } };
            if (rt_arbn_parallel(eqn[i], eqn[j], tol->perp) ||
                !rt_arbn_pair_may_meet(eqn, n, i, j, slack))
                continue;
            for (k = 0; k < n; k++) {
                point_t pt;
                if (k == i || k == j)
                    continue;
                if (kn_make_pnt_3planes(pt, eqn[i], eqn[j], eqn[k]) < 0 || !isfinite(pt[0]) ||
                    !isfinite(pt[1]) || !isfinite(pt[2]))
                    continue;
                if (rt_arbn_inside_others(pt, eqn, n, i, j, k, slack))
                    arbn_plot_point(vhead, vlfree, &e, pt, tol, i, j);
            }
        }
    if (eqn)
        ku_free(eqn, "arbn unit planes");
    return 0;
}
