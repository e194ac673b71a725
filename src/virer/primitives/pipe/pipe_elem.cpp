/*
 * pipe_elem.cpp: the element chain of a pipe: straight tapered tubes
 * between control points and torus-section bends at the corners, with the
 * bounding box they widen.  The ray slots and the measures build it.
 *
 * Invariant: the runs taper linearly from the diameters of the point
 * where they start to those of the point where they end (reached where a
 * bend begins), and a bend keeps its own point's diameters; a bend
 * through pi or more, or one whose frame cannot be inverted, is left out.
 */
#include "virer/primitives/pipe_ray.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"

/* Points closer than this on every axis are the same point. */
#define PIPE_ELEM_SAME 1e-8
/* Cross products and bend lengths within this are zero. */
#define PIPE_ELEM_TINY 1e-39

/* The diameters a run carries from one point to the next. */
struct pipe_elem_dia {
    double id, od;
};

static void pipe_elem_widen(fastf_t *min, fastf_t *max, const fastf_t *p)
{
    KN_VMINMAX(min, max, p);
}

/* Hand a finished element to head, or free it without one. */
static void pipe_elem_keep(struct ku_list *head, struct pipe_elem *e)
{
    if (head)
        ku_list_insert(head, &e->l);
    else
        ku_free(e, "pipe element");
}

/* The straight element p1 -> p2 with diameters d1 at p1 and d2 at p2. */
static void pipe_elem_linear(struct ku_list *head, const fastf_t *p1, struct pipe_elem_dia d1,
                             const fastf_t *p2, struct pipe_elem_dia d2, fastf_t *min, fastf_t *max)
{
    struct lin_pipe *lp = (struct lin_pipe *)ku_calloc(1, sizeof(*lp), "lin_pipe");
    vect_t v1, v2, seg;
    int i, j;

    lp->is_bend = PIPE_ELEM_LINEAR;
    KN_VMOVE(lp->start, p1);
    KN_VSUB2(seg, p2, p1);
    lp->length = KN_MAGNITUDE(seg);
    KN_VSCALE(lp->axis, seg, 1.0 / lp->length);
    kn_vec_unitize(lp->axis);
    lp->inner_base = d1.id / 2.0;
    lp->inner_top = d2.id / 2.0;
    lp->inner_base_sq = lp->inner_base * lp->inner_base;
    lp->inner_top_sq = lp->inner_top * lp->inner_top;
    lp->inner_diff = lp->inner_top - lp->inner_base;
    lp->inner_diff_sq = lp->inner_diff * lp->inner_diff;
    lp->outer_base = d1.od / 2.0;
    lp->outer_top = d2.od / 2.0;
    lp->outer_base_sq = lp->outer_base * lp->outer_base;
    lp->outer_top_sq = lp->outer_top * lp->outer_top;
    lp->outer_diff = lp->outer_top - lp->outer_base;
    lp->outer_diff_sq = lp->outer_diff * lp->outer_diff;

    kn_vec_ortho(v1, lp->axis);
    KN_VCROSS(v2, lp->axis, v1);
    KN_MAT_IDN(lp->to_unit);
    KN_MAT_IDN(lp->normal_to_world);
    for (j = 0; j < 3; j++) {
        lp->to_unit[j] = v1[j];
        lp->to_unit[4 + j] = v2[j];
        lp->to_unit[8 + j] = lp->axis[j] / lp->length;
        lp->normal_to_world[4 * j] = v1[j];
        lp->normal_to_world[4 * j + 1] = v2[j];
        lp->normal_to_world[4 * j + 2] = lp->axis[j] / lp->length;
    }

    /* generous: the corners at a full diameter from the axis */
    KN_VSETALL(lp->box_min, INFINITY);
    KN_VSETALL(lp->box_max, -INFINITY);
    for (i = 0; i < 8; i++) {
        const fastf_t *p = (i & 4) ? p2 : p1;
        double od = (i & 4) ? d2.od : d1.od;
        point_t c;
        KN_VJOIN2(c, p, (i & 1) ? od : -od, v1, (i & 2) ? od : -od, v2);
        pipe_elem_widen(lp->box_min, lp->box_max, c);
        pipe_elem_widen(min, max, c);
    }
    pipe_elem_keep(head, (struct pipe_elem *)lp);
}

/* The geometry of one bend as the walk finds it. */
struct pipe_elem_corner {
    point_t centre, b0, b1;
    double radius, angle;
    double od, id, prev_od, next_od;
};

/* The bend element of k: 1, or 0 when it is left out (the first kind
 * with a message) because it turns through pi or more or its frame has no
 * inverse. */
static int pipe_elem_bend(struct ku_list *head, const struct pipe_elem_corner *k, fastf_t *min,
                          fastf_t *max)
{
    struct bend_pipe *bp = (struct bend_pipe *)ku_calloc(1, sizeof(*bp), "bend_pipe");
    vect_t to_end;
    mat_t R;
    double w, half;
    int j;

    bp->is_bend = PIPE_ELEM_BEND;
    bp->arc_radius = k->radius;
    bp->outer_r = k->od / 2.0;
    bp->inner_r = k->id / 2.0;
    KN_VMOVE(bp->centre, k->centre);
    KN_VMOVE(bp->start, k->b0);
    KN_VMOVE(bp->end, k->b1);
    KN_VSUB2(bp->ra, k->b0, k->centre);
    KN_VSCALE(bp->ra, bp->ra, 1.0 / k->radius);
    KN_VSUB2(to_end, k->b1, k->centre);
    KN_VCROSS(bp->normal, bp->ra, to_end);
    kn_vec_unitize(bp->normal);
    KN_VCROSS(bp->rb, bp->normal, bp->ra);
    KN_VCROSS(bp->end_normal, bp->normal, to_end);
    kn_vec_unitize(bp->end_normal);
    KN_VREVERSE(bp->start_normal, bp->rb);
    bp->angle = k->angle;
    if (bp->angle >= M_PI) {
        ku_log("Error: rt_pipe_prep: Bend section bends through more than 180 degrees\n");
        ku_free(bp, "bend_pipe");
        return 0;
    }
    bp->alpha_outer = bp->outer_r / bp->arc_radius;
    bp->alpha_inner = bp->inner_r / bp->arc_radius;
    KN_MAT_IDN(R);
    for (j = 0; j < 3; j++) {
        R[j] = bp->ra[j];
        R[4 + j] = bp->rb[j];
        R[8 + j] = bp->normal[j];
    }
    if (!kn_mat_inverse(bp->from_unit, R)) {
        ku_free(bp, "bend_pipe");
        return 0;
    }
    KN_MAT_COPY(bp->to_unit, R);
    bp->to_unit[15] = bp->arc_radius;

    KN_VCOMB2(bp->bound_centre, 0.5, k->b0, 0.5, k->b1);
    w = fmax(k->od, fmax(k->prev_od, k->next_od)) / 2.0;
    half = sin(bp->angle / 2.0) * (w + bp->arc_radius);
    bp->bound_radius_sq = half * half + w * w;
    {
        double r = sqrt(bp->bound_radius_sq);
        point_t lo, hi;
        KN_VSET(lo, bp->bound_centre[0] - r, bp->bound_centre[1] - r, bp->bound_centre[2] - r);
        KN_VSET(hi, bp->bound_centre[0] + r, bp->bound_centre[1] + r, bp->bound_centre[2] + r);
        pipe_elem_widen(min, max, lo);
        pipe_elem_widen(min, max, hi);
    }
    pipe_elem_keep(head, (struct pipe_elem *)bp);
    return 1;
}

/* a and b agree within PIPE_ELEM_SAME on every axis. */
static int pipe_elem_same(const fastf_t *a, const fastf_t *b)
{
    int j;

    for (j = 0; j < 3; j++)
        if (!(fabs(a[j] - b[j]) < PIPE_ELEM_SAME))
            return 0;
    return 1;
}

static int pipe_elem_tiny(double x)
{
    return x > -PIPE_ELEM_TINY && x < PIPE_ELEM_TINY;
}

/* The walk's state: where the next run starts and with what diameters. */
struct pipe_elem_walk {
    point_t s;
    struct pipe_elem_dia sd;
    size_t made;
};

static struct pipe_elem_dia pipe_elem_dia_of(const struct wdb_pipe_pnt *p)
{
    struct pipe_elem_dia d = { p->inner_diameter, p->outer_diameter };
    return d;
}

/* The corner cur between the run from the walk's start and next: a bend
 * with the run before it, or a sharp corner (one run up to cur). */
static void pipe_elem_corner_at(struct ku_list *head, struct pipe_elem_walk *wk,
                                const struct wdb_pipe_pnt *prev, const struct wdb_pipe_pnt *cur,
                                const struct wdb_pipe_pnt *next, fastf_t *min, fastf_t *max)
{
    struct pipe_elem_corner k;
    vect_t u, w, n, un;
    double kk;

    KN_VSUB2(u, wk->s, cur->position);
    KN_VSUB2(w, next->position, cur->position);
    KN_VCROSS(n, u, w);
    kn_vec_unitize(u);
    kn_vec_unitize(w);
    k.angle = M_PI - acos(KN_VDOT(u, w));
    kk = tan(k.angle / 2.0) * cur->bend_radius;
    if (isnan(kk) || (pipe_elem_tiny(n[0]) && pipe_elem_tiny(n[1]) && pipe_elem_tiny(n[2])) ||
        pipe_elem_tiny(kk)) {
        pipe_elem_linear(head, wk->s, wk->sd, cur->position, pipe_elem_dia_of(cur), min, max);
        wk->made++;
        KN_VMOVE(wk->s, cur->position);
        return;
    }
    KN_VJOIN1(k.b0, cur->position, kk, u);
    KN_VJOIN1(k.b1, cur->position, kk, w);
    kn_vec_unitize(n);
    {
        vect_t d;
        KN_VSUB2(d, wk->s, k.b0);
        if (KN_MAGNITUDE(d) <= PIPE_ELEM_SAME) {
            KN_VMOVE(k.b0, wk->s);
        } else {
            pipe_elem_linear(head, wk->s, wk->sd, k.b0, pipe_elem_dia_of(cur), min, max);
            wk->made++;
        }
    }
    k.radius = cur->bend_radius;
    KN_VCROSS(un, u, n);
    KN_VJOIN1(k.centre, k.b0, -k.radius, un);
    k.od = cur->outer_diameter;
    k.id = cur->inner_diameter;
    k.prev_od = prev->outer_diameter;
    k.next_od = next->outer_diameter;
    wk->made += (size_t)pipe_elem_bend(head, &k, min, max);
    KN_VMOVE(wk->s, k.b1);
}

size_t pipe_elements_calculate(struct ku_list *head, const struct rt_db_internal *ip, fastf_t *min,
                               fastf_t *max)
{
    const struct rt_pipe_internal *pip;
    const struct ku_list *pts;
    const struct wdb_pipe_pnt *prev, *cur, *next;
    struct pipe_elem_walk wk;

    RT_CK_DB_INTERNAL(ip);
    pip = (const struct rt_pipe_internal *)ip->idb_ptr;
    RT_CK_PIPE(pip);
    KN_VSETALL(min, INFINITY);
    KN_VSETALL(max, -INFINITY);
    pts = &pip->pipe_segs_head;
    if (rt_pipe_count_points(pts) < 2)
        return 0;
    prev = (const struct wdb_pipe_pnt *)pts->forw;
    cur = (const struct wdb_pipe_pnt *)prev->l.forw;
    next = cur->l.forw == pts ? NULL : (const struct wdb_pipe_pnt *)cur->l.forw;
    KN_VMOVE(wk.s, prev->position);
    wk.sd = pipe_elem_dia_of(prev);
    wk.made = 0;
    for (;;) {
        RT_CK_PIPE_PNT(cur);
        if (pipe_elem_same(wk.s, cur->position)) {
            if (!next)
                break;
        } else if (!next) {
            pipe_elem_linear(head, wk.s, wk.sd, cur->position, pipe_elem_dia_of(cur), min, max);
            wk.made++;
            break;
        } else {
            pipe_elem_corner_at(head, &wk, prev, cur, next, min, max);
        }
        wk.sd = pipe_elem_dia_of(cur);
        prev = cur;
        cur = next;
        next = cur->l.forw == pts ? NULL : (const struct wdb_pipe_pnt *)cur->l.forw;
    }
    return wk.made;
}

void pipe_elements_free(struct ku_list *head)
{
    if (!head)
        return;
    while (head->forw && head->forw != head) {
        struct ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_free(lp, "pipe element");
    }
}
