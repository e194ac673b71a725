/*
 * extrude_loops.cpp: the closed loops of a sketch (segments joined end to
 * start by vertex index, in stored direction), a point on a segment, and
 * the nesting of two loops decided by the parity of a probe's crossings.
 *
 * Invariant: works in the sketch's own 2-D coordinates and only on
 * segments whose indices the caller has checked.  Crossings follow the
 * vertex rule of extrude_xing.h with every distance a parameter along the
 * probe, so a probe through a shared vertex counts it once; a loop that a
 * probe cannot cross soundly (a NURBS segment, an arc without a circle)
 * leaves the pair undecided instead of guessing.
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "voziva/nurb.h"
#include "voziva/nurb_bezier.h"
#include "extrude_xing.h"

/* Start and end vertex of seg for joining; a full circle's are equal. */
static void loops_ends(const void *seg, int *s, int *e)
{
    // The first 32 bits of a segment hold its magic number, which decides the struct it is cast
    // to.
    switch (*(const uint32_t *)seg) {
    case CURVE_LSEG_MAGIC:
        *s = ((const struct line_seg *)seg)->start;
        *e = ((const struct line_seg *)seg)->end;
        return;
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        *s = c->start;
        *e = c->radius < 0.0 ? c->start : c->end;
        return;
    }
    // A Bezier segment of degree d has d + 1 control points, so index d is its last one.
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        *s = b->ctl_points[0];
        *e = b->ctl_points[b->degree];
        return;
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        *s = n->ctl_points[0];
        *e = n->ctl_points[n->c_size - 1];
        return;
    }
    // An unknown kind gets equal ends, so loops_close never joins it to another segment.
    default: *s = *e = -1; return;
    }
}

/* 1 when seg closes on itself (a loop alone). */
static int loops_alone(const void *seg)
{
    uint32_t m = *(const uint32_t *)seg;
    // An unknown kind is a loop of its own; treating it as joinable would report the whole sketch
    // as open.
    if (m != CURVE_LSEG_MAGIC && m != CURVE_CARC_MAGIC && m != CURVE_BEZIER_MAGIC &&
        m != CURVE_NURB_MAGIC)
        return 1;
    int s, e;
    loops_ends(seg, &s, &e);
    // Equal ends mean a full circle, or a curve whose first and last control points are the same
    // vertex.
    return s == e;
}

/* Extends loop lp (first segment k) until it closes: 0, or -1. */
static int loops_close(const struct rt_sketch_internal *sp, struct extrude_loop *lp, char *used)
{
    // g is the vertex the loop must come back to, e the end that still needs a successor.
    int g, e;
    loops_ends(lp->seg[0], &g, &e);
    // One pass can append several segments, and another pass follows while the last one appended
    // something. With 0-1, 2-0 and 1-2 stored in that order, the first pass takes 1-2 and the
    // second takes 2-0, which closes the loop at 0.
    for (;;) {
        int appended = 0;
        for (size_t m = 0; m < sp->curve.count; m++) {
            if (used[m])
                continue;
            int h, o;
            loops_ends(sp->curve.segment[m], &h, &o);
            // Only a segment that starts at e fits, since stored direction is never reversed;
            // self-closed segments are left to form their own loops.
            if (h == o || h != e)
                continue;
            // There is room for this without a check: seg has a slot for each segment of the
            // sketch, and used lets each be taken once.
            lp->seg[lp->count++] = sp->curve.segment[m];
            used[m] = 1;
            appended = 1;
            e = o;
            // The loop ends at the first return to its start vertex, even if unused segments also
            // begin there.
            if (o == g)
                return 0;
        }
        // A full pass without a match means nothing unused starts at e, so the chain stays open.
        if (!appended)
            return -1;
    }
}

void extrude_loops_free(struct extrude_loop *loops, size_t nloops)
{
    if (!loops)
        return;
    // Only the pointer arrays are released; the segments they point to belong to the sketch.
    for (size_t i = 0; i < nloops; i++)
        ku_free((void *)loops[i].seg, "aloop");
    ku_free(loops, "loops");
}

int extrude_find_loops(const struct rt_sketch_internal *sp, struct extrude_loop **loops,
                       size_t *nloops)
{
    // Both outputs are cleared first, so an empty sketch or a failure leaves the caller with NULL
    // and 0.
    size_t n = sp->curve.count;
    *loops = NULL;
    *nloops = 0;
    if (n == 0)
        return RT_EXTRUDE_OK;
    char *used = (char *)ku_calloc(n, 1, "used_seg");
    // In the worst case each segment is a loop alone, so n loops are enough.
    struct extrude_loop *lp = (struct extrude_loop *)ku_calloc(n, sizeof(*lp), "loops");
    size_t nl = 0;
    for (size_t k = 0; k < n; k++) {
        if (used[k])
            continue;
        used[k] = 1;
        struct extrude_loop *cur = &lp[nl++];
        cur->seg = (const void **)ku_malloc(sizeof(void *) * n, "aloop");
        cur->seg[0] = sp->curve.segment[k];
        cur->count = 1;
        // When the chain cannot close, nl already counts the current loop, so the release below
        // covers its array as well.
        if (!loops_alone(cur->seg[0]) && loops_close(sp, cur, used) != 0) {
            extrude_loops_free(lp, nl);
            ku_free(used, "used_seg");
            return RT_EXTRUDE_OPEN_LOOP;
        }
    }
    ku_free(used, "used_seg");
    *loops = lp;
    *nloops = nl;
    return RT_EXTRUDE_OK;
}

/* ---- a point on a segment ---- */

static int loops_arc_mid(const struct carc_seg *c, const struct rt_sketch_internal *sp,
                         point2d_t pt)
{
    const fastf_t *S = sp->verts[c->start], *E = sp->verts[c->end];
    // A radius of zero or less marks a full circle with its centre at the end vertex; the start
    // vertex lies on the circle and serves as the point.
    if (c->radius <= 0.0) {
        pt[0] = S[0];
        pt[1] = S[1];
        return 1;
    }
    point2d_t C;
    if (!rt_sketch_arc_center(sp, c, C)) {
        ku_log("Impossible radius for specified start and end points in circular arc\n");
        return 0;
    }
    // atan2 gives angles from -pi to pi, so the end angle must be unwound in the direction of
    // travel before the two are averaged.
    fastf_t as = atan2(S[1] - C[1], S[0] - C[0]), ae = atan2(E[1] - C[1], E[0] - C[0]);
    // A non-zero orientation runs clockwise, so the end angle must not exceed the start. From 0 to
    // pi/2 clockwise, ae becomes -3pi/2 and the middle is -3pi/4, on the long way round.
    if (c->orientation) {
        while (as < ae)
            ae -= 2.0 * M_PI;
    } else {
        while (as > ae)
            ae += 2.0 * M_PI;
    }
    fastf_t a = 0.5 * (as + ae), r = c->radius;
    pt[0] = C[0] + r * cos(a);
    pt[1] = C[1] + r * sin(a);
    return 1;
}

// Copies the control points out of the vertex list into one array and evaluates the curve at
// parameter 0.51; the result is a point on the curve, not its exact middle.
static int loops_bezier_mid(const struct bezier_seg *b, const struct rt_sketch_internal *sp,
                            point2d_t pt)
{
    point2d_t *ctl = (point2d_t *)ku_malloc(sizeof(point2d_t) * ((size_t)b->degree + 1),
                                            "Bezier control points");
    for (int i = 0; i <= b->degree; i++) {
        ctl[i][0] = sp->verts[b->ctl_points[i]][0];
        ctl[i][1] = sp->verts[b->ctl_points[i]][1];
    }
    bezier(ctl, b->degree, 0.51, NULL, NULL, pt, NULL);
    ku_free(ctl, "Bezier control points");
    return 1;
}

/* The middle of the usable knot range, so the point lies on the curve
 * whatever the first knot. */
static int loops_nurb_mid(const struct nurb_seg *n, const struct rt_sketch_internal *sp,
                          point2d_t pt)
{
    // The knot count must exceed c_size because knot c_size is read below as the end of the usable
    // range.
    if (n->order < 2 || !rt_sketch_seg_ok(n, sp->vert_count) || n->k.k_size < n->c_size + 1)
        return 0;
    // The low bit of pt_type marks a rational curve, whose control points carry a weight as a
    // third value.
    int rat = n->pt_type & 1, nc = rat ? 3 : 2;
    struct edge_g_cnurb *crv = nmg_nurb_new_cnurb(n->order, n->k.k_size, n->c_size, rat ? 101 : 68);
    for (int i = 0; i < n->k.k_size; i++)
        crv->k.knots[i] = n->k.knots[i];
    for (int i = 0; i < n->c_size; i++) {
        fastf_t *cp = crv->ctl_points + (size_t)i * nc;
        cp[0] = sp->verts[n->ctl_points[i]][0];
        cp[1] = sp->verts[n->ctl_points[i]][1];
        if (rat)
            cp[2] = n->weights[i];
    }
    // The curve is defined between knots order - 1 and c_size. For order 4 with four control
    // points and knots 0 0 0 0 1 1 1 1, those are knots 3 and 4, so t is 0.5.
    fastf_t t = 0.5 * (n->k.knots[n->order - 1] + n->k.knots[n->c_size]);
    fastf_t out[3];
    nmg_nurb_c_eval(crv, t, out);
    // The temporary curve is released before the weight test, so the early return below leaks
    // nothing.
    nmg_nurb_free_cnurb(crv);
    if (rat) {
        // A zero weight has no finite point to divide out.
        if (out[2] == 0.0)
            return 0;
        out[0] /= out[2];
        out[1] /= out[2];
    }
    pt[0] = out[0];
    pt[1] = out[1];
    return 1;
}

// Gives classify_loop_pair a point on the outline to probe from. A return of 0 means there is
// none, and pt must then not be read.
int segment_mid_point(const void *seg, const struct rt_sketch_internal *sp, point2d_t pt)
{
    switch (*(const uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        pt[0] = 0.5 * (sp->verts[l->start][0] + sp->verts[l->end][0]);
        pt[1] = 0.5 * (sp->verts[l->start][1] + sp->verts[l->end][1]);
        return 1;
    }
    case CURVE_CARC_MAGIC: return loops_arc_mid((const struct carc_seg *)seg, sp, pt);
    case CURVE_BEZIER_MAGIC: return loops_bezier_mid((const struct bezier_seg *)seg, sp, pt);
    case CURVE_NURB_MAGIC: return loops_nurb_mid((const struct nurb_seg *)seg, sp, pt);
    default: return 0;
    }
}

/* ---- nesting ---- */

/* A growable crossing list. */
struct loops_xs {
    struct extrude_xing *x;
    // n is the number of crossings held, cap the number allocated; loops_inside frees the array.
    size_t n, cap;
};

static void loops_push(struct loops_xs *xs, const struct extrude_xing *x, int n)
{
    // A count of zero or less adds nothing, so a segment that is missed needs no test by the
    // caller.
    for (int i = 0; i < n; i++) {
        if (xs->n == xs->cap) {
            // Capacity goes 16, 32, 64 and so on, keeping reallocations few.
            xs->cap = xs->cap ? 2 * xs->cap : 16;
            xs->x = (struct extrude_xing *)ku_realloc(xs->x, sizeof(*xs->x) * xs->cap,
                                                      "loop intercept");
        }
        xs->x[xs->n++] = x[i];
    }
}

/* The crossings of one segment: 0, or -1 when it cannot be crossed. */
static int loops_seg_xings(struct loops_xs *xs, const struct extrude_probe *pr, const void *seg,
                           const struct rt_sketch_internal *sp)
{
    struct extrude_xing x[2];
    switch (*(const uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        loops_push(
            xs, x,
            extrude_xing_line(pr, sp->verts[l->start], sp->verts[l->end], l->start, l->end, x));
        return 0;
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        const fastf_t *S = sp->verts[c->start], *E = sp->verts[c->end];
        point2d_t C;
        fastf_t r;
        int full = c->radius <= 0.0;
        // For a full circle the radius is measured from the centre at the end vertex to the start
        // vertex, not read from the segment.
        if (full) {
            C[0] = E[0];
            C[1] = E[1];
            r = hypot(S[0] - E[0], S[1] - E[1]);
        } else if (rt_sketch_arc_center(sp, c, C)) {
            r = c->radius;
        } else {
            return -1;
        }
        // In sketch coordinates the arc is truly round, so both axes have length r; the ray code
        // passes a foreshortened pair to the same routine.
        fastf_t A[2] = { r, 0.0 }, B[2] = { 0.0, r };
        int n = extrude_xing_arc(pr, C, A, B, S, E, c->start, c->end, c->orientation, full, x);
        if (n < 0)
            return -1;
        loops_push(xs, x, n);
        return 0;
    }
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        point2d_t *ctl =
            (point2d_t *)ku_malloc(sizeof(point2d_t) * ((size_t)b->degree + 1), "Bezier verts");
        for (int i = 0; i <= b->degree; i++) {
            ctl[i][0] = sp->verts[b->ctl_points[i]][0];
            ctl[i][1] = sp->verts[b->ctl_points[i]][1];
        }
        struct extrude_xing *bx = NULL;
        // The end vertex indices go along so that a crossing at a shared vertex can be matched
        // with the neighbouring segment's.
        int n = extrude_xing_bezier(pr, ctl, b->degree, b->ctl_points[0], b->ctl_points[b->degree],
                                    &bx);
        loops_push(xs, bx, n);
        if (bx)
            ku_free(bx, "extrude bezier crossings");
        ku_free(ctl, "Bezier verts");
        return 0;
    }
    default: return -1; /* NURBS: no sound crossing count */
    }
}

/* 1 when p lies inside loop lp (probe along D), 0 outside, -1 unknown. */
static int loops_inside(const fastf_t *p, const fastf_t *D, const struct extrude_loop *lp,
                        const struct rt_sketch_internal *sp)
{
    struct extrude_probe pr = { { p[0], p[1] }, { D[0], D[1] } };
    struct loops_xs xs = { NULL, 0, 0 };
    int rc = 0;
    // One segment that cannot be crossed makes the count meaningless, so the walk stops and -1 is
    // returned.
    for (size_t i = 0; i < lp->count && rc == 0; i++)
        rc = loops_seg_xings(&xs, &pr, lp->seg[i], sp);
    if (rc == 0) {
        size_t n = extrude_xing_cancel(xs.x, xs.n), ahead = 0;
        // Only crossings ahead of p count. From the middle of a square one side lies ahead, which
        // is odd and inside; from a point before it there are two, which is even and outside.
        for (size_t i = 0; i < n; i++)
            if (xs.x[i].t > 0.0)
                ahead++;
        rc = (int)(ahead & 1);
    }
    if (xs.x)
        ku_free(xs.x, "loop intercept");
    return rc;
}

// Returns 1 when a lies in b, 2 when b lies in a, 3 when they are apart and 0 when undecided. One
// point stands for each loop, so the answer relies on outlines that do not cross.
int classify_loop_pair(const struct extrude_loop *a, const struct extrude_loop *b,
                       const struct rt_sketch_internal *sp)
{
    point2d_t pa, pb;
    if (!segment_mid_point(a->seg[0], sp, pa) || !segment_mid_point(b->seg[0], sp, pb))
        return 0;
    fastf_t D[2] = { pb[0] - pa[0], pb[1] - pa[1] };
    // Coinciding points give no direction to probe in.
    if (D[0] == 0.0 && D[1] == 0.0)
        return 0;
    // Each probe starts on its own loop and heads for the point chosen on the other.
    fastf_t R[2] = { -D[0], -D[1] };
    int a_in_b = loops_inside(pa, D, b, sp), b_in_a = loops_inside(pb, R, a, sp);
    // Two loops cannot each contain the other, so that result counts as undecided too.
    if (a_in_b < 0 || b_in_a < 0 || (a_in_b && b_in_a))
        return 0;
    return a_in_b ? 1 : b_in_a ? 2 : 3;
}
