/*
 * extrude_measure.cpp: the extrusion's box, volume and centroid, and its
 * wireframe: both outlines of the profile and a line joining every pair
 * of their points.
 *
 * Invariant: none of these changes the record or its sketch.  The box is
 * the preparation's frame built on scratch data and released before
 * returning; the volume holds for any u, v and h (the prism's cross
 * product, not the product of lengths).
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/rtg.h"

static const struct rt_extrude_internal *measure_record(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    return eip;
}

int rt_extrude_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_extrude_internal *eip = measure_record(ip);
    static const struct kn_tol deflt = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
    struct extrude_specific es;
    memset(&es, 0, sizeof(es));
    int rc = extrude_frame_build(&es, eip, tol ? tol : &deflt, NULL, *min, *max);
    extrude_frame_free(&es);
    return rc;
}

/* ip's sketch in a temporary wrapper for the sketch's measures. */
static void measure_wrap(struct rt_db_internal *tmp, const struct rt_sketch_internal *sk)
{
    rt_db_internal_init(tmp);
    tmp->idb_ptr = (void *)sk;
}

void rt_extrude_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_extrude_internal *eip = measure_record(ip);
    *vol = 0.0;
    if (!eip->sketch)
        return;
    struct rt_db_internal tmp;
    measure_wrap(&tmp, eip->sketch);
    fastf_t area = 0.0;
    rt_sketch_surf_area(&area, &tmp);
    vect_t n;
    KN_VCROSS(n, eip->u_vec, eip->v_vec);
    *vol = area * fabs(KN_VDOT(n, eip->h));
}

void rt_extrude_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_extrude_internal *eip = measure_record(ip);
    point_t c = { 0.0, 0.0, 0.0 };
    if (eip->sketch) {
        struct rt_db_internal tmp;
        measure_wrap(&tmp, eip->sketch);
        rt_sketch_centroid(&c, &tmp);
    }
    KN_VJOIN2(*cent, eip->V, c[0], eip->u_vec, c[1], eip->v_vec);
    KN_VJOIN1(*cent, *cent, 0.5, eip->h);
}

/* A single point at V: what is drawn when there is no profile. */
static void measure_plot_point(struct ku_list *vhead, const struct rt_extrude_internal *eip)
{
    kn_vlist_append(vhead, rt_vlfree(), eip->V, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, rt_vlfree(), eip->V, KN_VLIST_LINE_DRAW);
}

/* Slot i of the list at or after chunk *cp, slot *ip; advances. */
static int measure_next(const struct ku_list *head, const struct kn_vlist **cp, size_t *ip,
                        const fastf_t **pt)
{
    while (*cp && *ip >= (*cp)->nused) {
        const struct ku_list *nx = (*cp)->l.forw;
        *cp = nx == head ? NULL : (const struct kn_vlist *)nx;
        *ip = 0;
    }
    if (!*cp)
        return 0;
    *pt = (*cp)->pt[*ip];
    (*ip)++;
    return 1;
}

/* The position just past the current end of the list. */
static void measure_mark(const struct ku_list *head, const struct kn_vlist **cp, size_t *ip)
{
    if (ku_list_is_empty(head)) {
        *cp = NULL;
        *ip = 0;
        return;
    }
    *cp = (const struct kn_vlist *)head->back;
    *ip = (*cp)->nused;
}

/* The first command at or after a mark taken before it was appended. */
static void measure_start(const struct ku_list *head, const struct kn_vlist **cp, size_t *ip)
{
    if (!*cp && !ku_list_is_empty(head)) {
        *cp = (const struct kn_vlist *)head->forw;
        *ip = 0;
    }
}

int rt_extrude_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                    const struct view_info *info)
{
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const struct rt_extrude_internal *eip = measure_record(ip);
    static const struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    if (!ttol)
        ttol = &none;
    const struct rt_sketch_internal *sk = eip->sketch;
    if (!sk) {
        ku_log("ERROR: no sketch to extrude!\n");
        measure_plot_point(vhead, eip);
        return 0;
    }
    if (sk->curve.count == 0) {
        if (eip->sketch_name)
            ku_log("Sketch [%s] is empty, nothing to draw\n", eip->sketch_name);
        else
            ku_log("Unnamed sketch is empty, nothing to draw\n");
        measure_plot_point(vhead, eip);
        return 0;
    }
    const struct kn_vlist *bc, *tc;
    size_t bi, ti;
    measure_mark(vhead, &bc, &bi);
    if (curve_to_vlist(vhead, ttol, eip->V, eip->u_vec, eip->v_vec, sk, &sk->curve) != 0) {
        ku_log("ERROR: sketch (%s) references non-existent vertices!\n",
               eip->sketch_name ? eip->sketch_name : "");
        return -1;
    }
    measure_start(vhead, &bc, &bi);
    measure_mark(vhead, &tc, &ti);
    size_t nbottom = 0;
    {
        const struct kn_vlist *c = bc;
        size_t i = bi;
        const fastf_t *p;
        while ((c != tc || i < ti) && measure_next(vhead, &c, &i, &p))
            nbottom++;
    }
    point_t top;
    KN_VADD2(top, eip->V, eip->h);
    (void)curve_to_vlist(vhead, ttol, top, eip->u_vec, eip->v_vec, sk, &sk->curve);
    measure_start(vhead, &tc, &ti);
    /* the connecting lines go after the top outline; count first, since
     * appending moves the end */
    for (size_t k = 0; k < nbottom; k++) {
        const fastf_t *pb, *pt;
        if (!measure_next(vhead, &bc, &bi, &pb) || !measure_next(vhead, &tc, &ti, &pt))
            break;
        point_t a, b;
        KN_VMOVE(a, pb);
        KN_VMOVE(b, pt);
        kn_vlist_append(vhead, rt_vlfree(), a, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, rt_vlfree(), b, KN_VLIST_LINE_DRAW);
    }
    return 0;
}
