/*
 * pipe_measure.cpp: the pipe's volume, centroid and surface area in
 * closed form, element by element over a private element chain that each
 * slot builds and frees.
 *
 * Invariant: a straight run is a hollow frustum and a bend a hollow
 * torus sector; the area adds the wall areas and every exposed ring: the
 * two end caps of an open pipe and, at each junction, what the two rings
 * leave uncovered, each ring by its own width.  Nothing is cached.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/primitives/pipe_ray.h"

/* Rings narrower than this and ends nearer than this count as none. */
#define PIPE_MEASURE_TINY 1e-8

/* Add the element's volume to *vol and, with cent, its first moment. */
static void pipe_elem_volume_centroid(const struct pipe_elem *e, double *vol, fastf_t *cent)
{
    if (!e->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        double L = lp->length, o0 = lp->outer_base, o1 = lp->outer_top;
        double i0 = lp->inner_base, i1 = lp->inner_top;
        double v = M_PI * L / 3.0 * (o0 * o0 + o0 * o1 + o1 * o1 - i0 * i0 - i0 * i1 - i1 * i1);
        *vol += v;
        if (cent) {
            double m =
                M_PI * L * L / 12.0 *
                (3.0 * (o1 * o1 - i1 * i1) + 2.0 * (o0 * o1 - i0 * i1) + (o0 * o0 - i0 * i0));
            KN_VJOIN2(cent, cent, v, lp->start, m, lp->axis);
        }
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        double R = bp->arc_radius, ro = bp->outer_r, ri = bp->inner_r, th = bp->angle;
        double v = th * M_PI * R * (ro + ri) * (ro - ri);
        *vol += v;
        if (cent) {
            /* the sector's centroid lies on the bisector, at the swept
             * cross-section's mean radius times the arc's chord factor */
            double rc = (R + (ro * ro + ri * ri) / (4.0 * R)) * sin(th / 2.0) / (th / 2.0);
            point_t mid;
            vect_t dir;
            KN_VCOMB2(mid, 0.5, bp->start, 0.5, bp->end);
            KN_VSUB2(dir, mid, bp->centre);
            kn_vec_unitize(dir);
            KN_VJOIN2(cent, cent, v, bp->centre, v * rc, dir);
        }
    }
}

void rt_pipe_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    struct ku_list head;
    struct ku_list *lp;
    point_t lo, hi;
    double v = 0.0;

    ku_list_init(&head);
    pipe_elements_calculate(&head, ip, lo, hi);
    for (lp = head.forw; lp != &head; lp = lp->forw)
        pipe_elem_volume_centroid((const struct pipe_elem *)lp, &v, NULL);
    pipe_elements_free(&head);
    *vol = v;
}

/* The mean of the control points (the origin for none). */
static void pipe_measure_point_mean(fastf_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_pipe_internal *pip = (const struct rt_pipe_internal *)ip->idb_ptr;
    const struct ku_list *lp;
    int n = rt_pipe_count_points(&pip->pipe_segs_head);

    KN_VSETALL(cent, 0.0);
    if (n == 0)
        return;
    for (lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head; lp = lp->forw)
        KN_VADD2(cent, cent, ((const struct wdb_pipe_pnt *)lp)->position);
    KN_VSCALE(cent, cent, 1.0 / n);
}

void rt_pipe_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    struct ku_list head;
    struct ku_list *lp;
    point_t lo, hi, sum = { 0.0, 0.0, 0.0 };
    double v = 0.0;

    ku_list_init(&head);
    pipe_elements_calculate(&head, ip, lo, hi);
    for (lp = head.forw; lp != &head; lp = lp->forw)
        pipe_elem_volume_centroid((const struct pipe_elem *)lp, &v, sum);
    pipe_elements_free(&head);
    /* without volume there is nothing to weigh: the points stand in */
    if (v == 0.0 || isnan(v)) {
        pipe_measure_point_mean(*cent, ip);
        return;
    }
    KN_VSCALE(*cent, sum, 1.0 / v);
}

/* One cross-section ring of an element end. */
struct pipe_ring {
    double inner, outer;
    point_t at;
    vect_t dir;
};

static struct pipe_ring pipe_measure_start_ring(const struct pipe_elem *e)
{
    struct pipe_ring r;

    if (!e->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        r.inner = lp->inner_base;
        r.outer = lp->outer_base;
        KN_VMOVE(r.at, lp->start);
        KN_VMOVE(r.dir, lp->axis);
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        r.inner = bp->inner_r;
        r.outer = bp->outer_r;
        KN_VMOVE(r.at, bp->start);
        KN_VMOVE(r.dir, bp->start_normal);
    }
    return r;
}

static struct pipe_ring pipe_measure_end_ring(const struct pipe_elem *e)
{
    struct pipe_ring r;

    if (!e->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        r.inner = lp->inner_top;
        r.outer = lp->outer_top;
        KN_VJOIN1(r.at, lp->start, lp->length, lp->axis);
        KN_VMOVE(r.dir, lp->axis);
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        r.inner = bp->inner_r;
        r.outer = bp->outer_r;
        KN_VMOVE(r.at, bp->end);
        KN_VMOVE(r.dir, bp->end_normal);
    }
    return r;
}

static double pipe_measure_wall(const struct pipe_elem *e)
{
    if (!e->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        double L = lp->length, o0 = lp->outer_base, o1 = lp->outer_top;
        double i0 = lp->inner_base, i1 = lp->inner_top;
        return M_PI * (o0 + o1) * sqrt(L * L + (o1 - o0) * (o1 - o0)) +
               M_PI * (i0 + i1) * sqrt(L * L + (i1 - i0) * (i1 - i0));
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        return 2.0 * M_PI * bp->angle * bp->arc_radius * (bp->outer_r + bp->inner_r);
    }
}

/* The ring (inner, outer) as its area, nothing when it has no width. */
static double pipe_measure_ring_area(double inner, double outer)
{
    if (fabs(outer - inner) < PIPE_MEASURE_TINY)
        return 0.0;
    return M_PI * (outer * outer - inner * inner);
}

/* The area a junction leaves uncovered between the end ring (a, b) of one
 * element and the start ring (o, t) of the next (inner, outer each). */
static double pipe_measure_junction(double a, double b, double o, double t)
{
    int code = (a <= o && o <= b) | (a <= t && t <= b) << 1 | (o < a && a < t) << 2 |
               (o < b && b < t) << 3;

    switch (code) {
    case 0: break;
    case 3: return pipe_measure_ring_area(t, b) + pipe_measure_ring_area(a, o);
    case 12: return pipe_measure_ring_area(b, t) + pipe_measure_ring_area(o, a);
    case 9: return pipe_measure_ring_area(b, t) + pipe_measure_ring_area(a, o);
    case 6: return pipe_measure_ring_area(o, a) + pipe_measure_ring_area(t, b);
    default:
        ku_log("rt_pipe_surf_area: Unexpected cross-section overlap code: (%d)\n", code);
        break;
    }
    return pipe_measure_ring_area(o, t) + pipe_measure_ring_area(a, b);
}

/* The first element's start meets the last one's end, in line. */
static int pipe_measure_closed(const struct pipe_ring *first, const struct pipe_ring *last)
{
    int k;

    for (k = 0; k < 3; k++)
        if (!(fabs(first->at[k] - last->at[k]) < PIPE_MEASURE_TINY))
            return 0;
    return fabs(fabs(KN_VDOT(first->dir, last->dir)) - 1.0) < 0.001;
}

void rt_pipe_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    struct ku_list head;
    struct ku_list *lp;
    point_t lo, hi;
    double total = 0.0, a, b;
    int closed;

    ku_list_init(&head);
    if (pipe_elements_calculate(&head, ip, lo, hi) == 0) {
        *area = 0.0;
        return;
    }
    {
        struct pipe_ring f = pipe_measure_start_ring((const struct pipe_elem *)head.forw);
        struct pipe_ring z = pipe_measure_end_ring((const struct pipe_elem *)head.back);
        closed = pipe_measure_closed(&f, &z);
        a = z.inner;
        b = z.outer;
    }
    for (lp = head.forw; lp != &head; lp = lp->forw) {
        const struct pipe_elem *e = (const struct pipe_elem *)lp;
        struct pipe_ring s = pipe_measure_start_ring(e), end = pipe_measure_end_ring(e);
        total += pipe_measure_wall(e);
        if (lp == head.forw && !closed)
            total += pipe_measure_ring_area(s.inner, s.outer) + pipe_measure_ring_area(a, b);
        else
            total += pipe_measure_junction(a, b, s.inner, s.outer);
        a = end.inner;
        b = end.outer;
    }
    pipe_elements_free(&head);
    *area = total;
}
