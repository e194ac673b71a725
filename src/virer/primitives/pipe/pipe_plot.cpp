/*
 * pipe_plot.cpp: the pipe's wireframes: a circle at each end, lines along
 * every straight run joining corresponding points of the rings at its
 * ends, and arcs about the axis of every bend; fixed counts for the plain
 * plot, counts from the view's spacings for the adaptive one.
 *
 * Invariant: a cursor walks the control points in order and carries the
 * frame (frame_a, frame_b) the rings are drawn in; only a bend turns the
 * frame.  Nothing is kept between calls; fewer than two points draw
 * nothing.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/pipe.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* Counts of the plain plot. */
#define PIPE_PLOT_RING_POINTS 16
#define PIPE_PLOT_LINES       4
#define PIPE_PLOT_ARC_PIECES  16

/* Least counts of the adaptive plot. */
#define PIPE_PLOT_MIN_LINES       4
#define PIPE_PLOT_MIN_RING_POINTS 5
#define PIPE_PLOT_MIN_ARC_PIECES  3

/* The walking cursor. */
struct pipe_segment {
    const struct wdb_pipe_pnt *point;
    const struct ku_list *list_head;
    vect_t frame_a, frame_b;
    point_t last_point; /* drawn up to here */
    int line_count;     /* lines per run, arcs per bend */
};

/* One cross-section circle. */
struct pipe_ring {
    point_t centre;
    double radius;
    vect_t dir_a, dir_b;
};

/* The bend at one control point. */
struct pipe_plot_bend {
    struct pipe_ring ring;
    point_t axis_centre;
    double axis_radius;
    vect_t radial_dir, travel_dir, axis_dir;
    point_t start_point, end_point;
    double angle;
};

/* What a walk draws with: the fixed counts or the view's. */
struct pipe_plot_style {
    const struct view_info *info; /* null: the plain plot */
    int arcs, pieces;             /* of the plain plot's bends */
};

static const struct wdb_pipe_pnt *pipe_plot_next(const struct pipe_segment *seg)
{
    return (const struct wdb_pipe_pnt *)seg->point->l.forw;
}

static const struct wdb_pipe_pnt *pipe_plot_prev(const struct pipe_segment *seg)
{
    return (const struct wdb_pipe_pnt *)seg->point->l.back;
}

/* count from a quotient q, at least least; least as well when q is not
 * finite or does not fit an int. */
static int pipe_plot_count(double q, int least)
{
    if (!isfinite(q) || q >= 2147483648.0 || q <= -2147483649.0)
        return least;
    return (int)q > least ? (int)q : least;
}

/* The cursor at the first point: 1, or 0 for fewer than two points. */
static int pipe_seg_first(struct pipe_segment *seg, const struct rt_pipe_internal *pip)
{
    const struct ku_list *head = &pip->pipe_segs_head;
    const struct wdb_pipe_pnt *p0, *p1;
    vect_t d;

    RT_CK_PIPE(pip);
    if (rt_pipe_count_points(head) < 2)
        return 0;
    p0 = (const struct wdb_pipe_pnt *)head->forw;
    p1 = (const struct wdb_pipe_pnt *)p0->l.forw;
    RT_CK_PIPE_PNT(p0);
    RT_CK_PIPE_PNT(p1);
    seg->point = p0;
    seg->list_head = head;
    KN_VSUB2(d, p1->position, p0->position);
    kn_vec_ortho(seg->frame_a, d);
    KN_VCROSS(seg->frame_b, d, seg->frame_a);
    kn_vec_unitize(seg->frame_b);
    KN_VSETALL(seg->last_point, 0.0);
    seg->line_count = 0;
    return 1;
}

static double pipe_seg_bend_angle(const struct pipe_segment *seg)
{
    vect_t p, n;
    double dot, a;

    KN_VSUB2(p, pipe_plot_prev(seg)->position, seg->point->position);
    KN_VSUB2(n, pipe_plot_next(seg)->position, seg->point->position);
    kn_vec_unitize(p);
    kn_vec_unitize(n);
    dot = KN_VDOT(p, n);
    a = acos(dot);
    if (isnan(a)) {
        if (dot >= 1.0)
            a = 0.0;
        else if (dot <= -1.0)
            a = M_PI;
    }
    return M_PI - a;
}

static int pipe_plot_tiny(double x)
{
    return x > -1e-39 && x < 1e-39;
}

static int pipe_seg_is_bend(const struct pipe_segment *seg)
{
    const fastf_t *c = seg->point->position;
    double t = tan(pipe_seg_bend_angle(seg) / 2.0) * seg->point->bend_radius;
    vect_t a, b, k;

    KN_VSUB2(a, pipe_plot_next(seg)->position, c);
    KN_VSUB2(b, pipe_plot_prev(seg)->position, c);
    KN_VCROSS(k, a, b);
    if (isinf(t) || pipe_plot_tiny(t) || isnan(t))
        return 0;
    return !(pipe_plot_tiny(k[0]) && pipe_plot_tiny(k[1]) && pipe_plot_tiny(k[2]));
}

static void pipe_seg_bend(struct pipe_plot_bend *bend, const struct pipe_segment *seg)
{
    const struct wdb_pipe_pnt *cur = seg->point;
    vect_t P, N;
    double d;

    KN_VMOVE(bend->ring.dir_a, seg->frame_a);
    KN_VMOVE(bend->ring.dir_b, seg->frame_b);
    bend->angle = pipe_seg_bend_angle(seg);
    KN_VSUB2(P, pipe_plot_prev(seg)->position, cur->position);
    KN_VSUB2(N, pipe_plot_next(seg)->position, cur->position);
    kn_vec_unitize(P);
    kn_vec_unitize(N);
    KN_VCROSS(bend->axis_dir, P, N);
    kn_vec_unitize(bend->axis_dir);
    KN_VCROSS(bend->radial_dir, P, bend->axis_dir);
    KN_VCROSS(bend->travel_dir, bend->radial_dir, bend->axis_dir);
    bend->axis_radius = cur->bend_radius;
    d = tan(bend->angle / 2.0) * bend->axis_radius;
    KN_VJOIN1(bend->start_point, cur->position, d, P);
    KN_VJOIN1(bend->end_point, cur->position, d, N);
    KN_VJOIN1(bend->axis_centre, bend->start_point, -bend->axis_radius, bend->radial_dir);
}

static void pipe_plot_ring_point(point_t out, const struct pipe_ring *r, double t)
{
    KN_VJOIN2(out, r->centre, r->radius * cos(t), r->dir_a, r->radius * sin(t), r->dir_b);
}

/* The end circle of radius r at the cursor's point in n points. */
static void pipe_plot_circle(struct ku_list *vhead, const struct pipe_segment *seg, double r, int n)
{
    vect_t A, B;

    KN_VSCALE(A, seg->frame_a, r);
    KN_VSCALE(B, seg->frame_b, r);
    plot_ellipse(vhead, seg->point->position, A, B, n);
}

/* Ring points of radius r: fixed, or from the view's point spacing. */
static int pipe_plot_ring_count(const struct pipe_plot_style *st, double r)
{
    if (!st->info)
        return PIPE_PLOT_RING_POINTS;
    return pipe_plot_count(2.0 * M_PI * r / st->info->sample_spacing, PIPE_PLOT_MIN_RING_POINTS);
}

/* draw_pipe_end and its adaptive twin. */
static void draw_pipe_end(struct ku_list *vhead, struct pipe_segment *seg,
                          const struct pipe_plot_style *st)
{
    double ro = seg->point->outer_diameter / 2.0, ri = seg->point->inner_diameter / 2.0;

    pipe_plot_circle(vhead, seg, ro, pipe_plot_ring_count(st, ro));
    if (seg->point->inner_diameter > 0.0)
        pipe_plot_circle(vhead, seg, ri, pipe_plot_ring_count(st, ri));
    KN_VMOVE(seg->last_point, seg->point->position);
}

static void draw_pipe_lines(struct ku_list *vhead, const struct pipe_ring *a,
                            const struct pipe_ring *b, int n)
{
    struct ku_list *fr = rt_vlfree();
    int k;

    for (k = 0; k < n; k++) {
        double t = 2.0 * M_PI * k / n;
        point_t p;
        pipe_plot_ring_point(p, a, t);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
        pipe_plot_ring_point(p, b, t);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
    }
}

/* Where a run starts or ends and with what diameters. */
struct pipe_plot_end {
    const fastf_t *at;
    double id, od;
};

static void draw_pipe_connecting_lines(struct ku_list *vhead, struct pipe_plot_end a,
                                       struct pipe_plot_end b, const fastf_t *frame_a,
                                       const fastf_t *frame_b, int n)
{
    struct pipe_ring ra, rb;

    KN_VMOVE(ra.centre, a.at);
    KN_VMOVE(rb.centre, b.at);
    KN_VMOVE(ra.dir_a, frame_a);
    KN_VMOVE(ra.dir_b, frame_b);
    KN_VMOVE(rb.dir_a, frame_a);
    KN_VMOVE(rb.dir_b, frame_b);
    ra.radius = a.od / 2.0;
    rb.radius = b.od / 2.0;
    draw_pipe_lines(vhead, &ra, &rb, n);
    if (a.id > 0.0 && b.id > 0.0) {
        ra.radius = a.id / 2.0;
        rb.radius = b.id / 2.0;
        draw_pipe_lines(vhead, &ra, &rb, n);
    }
}

/* The run from last_point (with the previous point's diameters) to the
 * cursor's point. */
static void draw_pipe_linear(struct ku_list *vhead, struct pipe_segment *seg)
{
    const struct wdb_pipe_pnt *prev = pipe_plot_prev(seg), *cur = seg->point;
    struct pipe_plot_end a = { seg->last_point, prev->inner_diameter, prev->outer_diameter };
    struct pipe_plot_end b = { cur->position, cur->inner_diameter, cur->outer_diameter };

    draw_pipe_connecting_lines(vhead, a, b, seg->frame_a, seg->frame_b, seg->line_count);
    KN_VMOVE(seg->last_point, cur->position);
}

static void draw_pipe_arc(struct ku_list *vhead, const struct pipe_ring *ring, const fastf_t *end,
                          int m)
{
    struct ku_list *fr = rt_vlfree();
    vect_t to;
    point_t p;
    double phi;
    int k;

    KN_VSUB2(to, end, ring->centre);
    kn_vec_unitize(to);
    phi = acos(KN_VDOT(ring->dir_a, to)) / m;
    KN_VJOIN1(p, ring->centre, ring->radius, ring->dir_a);
    kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_MOVE);
    for (k = 1; k <= m; k++) {
        pipe_plot_ring_point(p, ring, k * phi);
        kn_vlist_append(vhead, fr, p, KN_VLIST_LINE_DRAW);
    }
}

/* The a arcs of m pieces of bend at the ring's radius; the frame turned
 * through the bend into frame_a, frame_b. */
static void draw_pipe_bend(struct ku_list *vhead, const struct pipe_plot_bend *bend, int a, int m,
                           fastf_t *frame_a, fastf_t *frame_b)
{
    const struct pipe_ring *r = &bend->ring;
    vect_t down;
    mat_t M;
    int k;

    KN_VREVERSE(down, bend->axis_dir);
    kn_mat_axis_rot(M, bend->axis_centre, down, bend->angle);
    for (k = 0; k < a; k++) {
        double t = 2.0 * M_PI * k / a, h;
        struct pipe_ring arc;
        point_t p, e;
        vect_t off, turned;
        KN_VJOIN2(p, bend->start_point, r->radius * cos(t), r->dir_a, r->radius * sin(t), r->dir_b);
        KN_VSUB2(off, p, bend->start_point);
        h = KN_VDOT(off, bend->axis_dir);
        KN_VJOIN1(arc.centre, bend->axis_centre, h, bend->axis_dir);
        KN_VSUB2(off, p, arc.centre);
        arc.radius = KN_MAGNITUDE(off);
        KN_VMOVE(arc.dir_a, bend->radial_dir);
        KN_VMOVE(arc.dir_b, bend->travel_dir);
        KN_VSUB2(off, p, bend->start_point);
        KN_MAT4X3VEC(turned, M, off);
        KN_VADD2(e, bend->end_point, turned);
        draw_pipe_arc(vhead, &arc, e, m);
    }
    KN_MAT4X3VEC(frame_a, M, r->dir_a);
    KN_MAT4X3VEC(frame_b, M, r->dir_b);
}

/* Arcs and pieces of the bend: fixed, or from the view. */
static void pipe_plot_bend_counts(const struct pipe_plot_style *st, const struct pipe_segment *seg,
                                  const struct pipe_plot_bend *bend, int *a, int *m)
{
    if (!st->info) {
        *a = st->arcs;
        *m = st->pieces;
        return;
    }
    *a = seg->line_count;
    *m = pipe_plot_count(bend->angle / (2.0 * M_PI) * bend->axis_radius / st->info->sample_spacing,
                         PIPE_PLOT_MIN_ARC_PIECES);
}

/* The bend at the cursor's point: the run up to its start, then its arcs
 * (outer, and inner when both this and the previous point have a bore). */
static void pipe_plot_at_bend(struct ku_list *vhead, struct pipe_segment *seg,
                              const struct pipe_plot_style *st)
{
    const struct wdb_pipe_pnt *prev = pipe_plot_prev(seg), *cur = seg->point;
    struct pipe_plot_bend bend;
    int a, m;

    pipe_seg_bend(&bend, seg);
    {
        struct pipe_plot_end from = { seg->last_point, prev->inner_diameter, prev->outer_diameter };
        struct pipe_plot_end to = { bend.start_point, cur->inner_diameter, cur->outer_diameter };
        draw_pipe_connecting_lines(vhead, from, to, seg->frame_a, seg->frame_b, seg->line_count);
    }
    KN_VMOVE(seg->last_point, bend.start_point);
    pipe_plot_bend_counts(st, seg, &bend, &a, &m);
    bend.ring.radius = cur->outer_diameter / 2.0;
    draw_pipe_bend(vhead, &bend, a, m, seg->frame_a, seg->frame_b);
    if (prev->inner_diameter > 0.0 && cur->inner_diameter > 0.0) {
        bend.ring.radius = cur->inner_diameter / 2.0;
        draw_pipe_bend(vhead, &bend, a, m, seg->frame_a, seg->frame_b);
    }
    KN_VMOVE(seg->last_point, bend.end_point);
}

/* The whole walk from an initialised cursor. */
static void pipe_plot_walk(struct ku_list *vhead, struct pipe_segment *seg,
                           const struct pipe_plot_style *st)
{
    draw_pipe_end(vhead, seg, st);
    for (;;) {
        seg->point = pipe_plot_next(seg);
        RT_CK_PIPE_PNT(seg->point);
        if (seg->point->l.forw == seg->list_head)
            break;
        if (pipe_seg_is_bend(seg))
            pipe_plot_at_bend(vhead, seg, st);
        else
            draw_pipe_linear(vhead, seg);
    }
    draw_pipe_linear(vhead, seg);
    draw_pipe_end(vhead, seg, st);
}

/* The pipe of ip, with vhead and ip checked. */
static const struct rt_pipe_internal *pipe_plot_record(const struct ku_list *vhead,
                                                       const struct rt_db_internal *ip)
{
    const struct rt_pipe_internal *pip;

    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    pip = (const struct rt_pipe_internal *)ip->idb_ptr;
    RT_CK_PIPE(pip);
    return pip;
}

int rt_pipe_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    const struct pipe_plot_style st = { NULL, PIPE_PLOT_LINES, PIPE_PLOT_ARC_PIECES };
    const struct rt_pipe_internal *pip;
    struct pipe_segment seg;

    pip = pipe_plot_record(vhead, ip);
    if (!pipe_seg_first(&seg, pip))
        return RT_PIPE_PLOT_OK;
    seg.line_count = PIPE_PLOT_LINES;
    pipe_plot_walk(vhead, &seg, &st);
    return RT_PIPE_PLOT_OK;
}

/* The mean diameter of the walls: every outer diameter and every inner
 * one above 0. */
static double pipe_plot_mean_diameter(const struct rt_pipe_internal *pip)
{
    const struct ku_list *lp;
    double sum = 0.0;
    int n = 0;

    for (lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head; lp = lp->forw) {
        const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
        sum += pp->outer_diameter;
        n++;
        if (pp->inner_diameter > 0.0) {
            sum += pp->inner_diameter;
            n++;
        }
    }
    return sum / n;
}

int rt_pipe_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                          const struct view_info *info)
{
    const struct pipe_plot_style st = { info, 0, 0 };
    const struct rt_pipe_internal *pip;
    struct pipe_segment seg;

    if (!vhead)
        vhead = info->vhead;
    pip = pipe_plot_record(vhead, ip);
    if (!pipe_seg_first(&seg, pip))
        return RT_PIPE_PLOT_OK;
    seg.line_count =
        pipe_plot_count(M_PI * pipe_plot_mean_diameter(pip) / info->curve_gap, PIPE_PLOT_MIN_LINES);
    pipe_plot_walk(vhead, &seg, &st);
    return RT_PIPE_PLOT_OK;
}
