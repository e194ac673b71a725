/*
 * sketch_plot.cpp: the sketch's wireframe: every segment as moves and
 * draws of a vector list, chords chosen by the tessellation tolerance;
 * the extrusion and the revolution draw their profiles through the same
 * routines with their own origin and axes.
 *
 * Invariant: a segment is drawn only when every vertex it names exists,
 * its control array is present and, for an evaluated NURBS curve, its
 * knots fit; anything else counts as a bad segment and draws nothing.
 * Chord counts are bounded (NURBS 500 intervals), so a drawing always
 * ends.  The tolerance's norm is an angle in degrees.
 */
#include "virer/primitives/sketch.h"

#include <limits.h>
#include <math.h>

#include "kg/tess_tol.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/profile_plot.h"
#include "virer/rtg.h"
#include "voziva/nurb.h"
#include "voziva/nurb_bezier.h"
#include "sketch_internal.h"

// Turns each curve segment into vector-list commands in 3-D. rt_sketch_plot passes the sketch's
// own origin and axes to curve_to_vlist, which calls seg_to_vlist for each segment and adds up the
// returned bad counts. seg_to_vlist builds the frame, reads the magic number and picks the routine
// for the kind of segment. Except in plot_circle and the evaluated part of plot_nurb, which work
// in 3-D, points stay in sketch coordinates until plot_cmd places them.
#define PLOT_TOO_SMALL   1e-77
#define PLOT_MAX_INTERV  500
#define PLOT_ARC_MIN     3
// A squared length this close to 1 counts as unit length, so the vector is left as it is.
#define PLOT_UNIT_SQ_TOL 1.1920928955078125e-7
// A shorter vector has no usable direction and becomes zero instead of being divided by its
// length.
#define PLOT_UNIT_MIN    2.220446049250313e-16
/* Beyond these a curve is drawn as its control polygon: the work of a
 * subdivision or an evaluation grows with the square of the degree. */
#define PLOT_MAX_BEZ_DEG   1000
#define PLOT_MAX_NURB_ORD  32

/* The frame a 2-D point is placed by. */
struct plot_frame {
    // The frame borrows all its pointers. It lives on the stack of seg_to_vlist and must not
    // outlast that call.
    struct ku_list *vhead, *fr;
    const fastf_t *V, *u, *v;
};

// Places (x, y) at V + x*u + y*v and appends it. The axes are not normalized, so their lengths
// scale the drawing: with V = (0,0,5), u = (1,0,0) and v = (0,2,0), the point (3,4) lands at
// (3,8,5).
static void plot_cmd(const struct plot_frame *f, fastf_t x, fastf_t y, int cmd)
{
    point_t p;
    for (int k = 0; k < 3; k++)
        p[k] = f->V[k] + x * f->u[k] + y * f->v[k];
    kn_vlist_append(f->vhead, f->fr, p, cmd);
}

// Adapter for the profile sink: ctx is the plot_frame that plot_bezier stored there.
static void plot_emit(void *ctx, fastf_t x, fastf_t y, int cmd)
{
    plot_cmd((const struct plot_frame *)ctx, x, y, cmd);
}

// Returns 0 when drawn, otherwise a positive amount that the caller adds to its bad count.
static int plot_bezier(const struct plot_frame *f, const struct kg_tess_tol *ttol,
                       const struct rt_sketch_internal *sp, const struct bezier_seg *bsg)
{
    // A negative degree needs no control array, so it is not marked missing here; the degree test
    // below catches it.
    int missing = bsg->degree >= 0 && !bsg->ctl_points;
    for (int i = 0; !missing && i <= bsg->degree; i++)
        if (bsg->ctl_points[i] < 0 || (size_t)bsg->ctl_points[i] >= sp->vert_count)
            missing = 1;
    if (bsg->degree < 1) {
        ku_log("g_sketch: ERROR: Bezier curve with illegal degree (%d)\n", bsg->degree);
        return missing ? 2 : 1;
    }
    if (missing)
        return 1;
    const int *ctl = bsg->ctl_points;
    int deg = bsg->degree;
    // Degree 1 is a straight line, so its two ends are exact and no tolerance is needed.
    if (deg == 1) {
        plot_cmd(f, sp->verts[ctl[0]][0], sp->verts[ctl[0]][1], KN_VLIST_LINE_MOVE);
        plot_cmd(f, sp->verts[ctl[1]][0], sp->verts[ctl[1]][1], KN_VLIST_LINE_DRAW);
        return 0;
    }
    if (deg > PLOT_MAX_BEZ_DEG) {
        for (int i = 0; i <= deg; i++)
            plot_cmd(f, sp->verts[ctl[i]][0], sp->verts[ctl[i]][1],
                     i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        return 0;
    }
    // The cast drops const only to fit the sink's void pointer; plot_emit restores it and does not
    // change the frame.
    struct profile_sink sink = { plot_emit, (void *)f };
    rt_profile_bezier(&sink, sp->verts, ctl, deg,
                      rt_profile_chord_tol(ttol, rt_profile_diag(sp->verts, ctl, deg + 1)));
    return 0;
}

/* The full circle about verts[end] through verts[start]. */
static void plot_circle(const struct plot_frame *f, const struct kg_tess_tol *ttol,
                        const struct rt_sketch_internal *sp, const struct carc_seg *csg)
{
    // A full circle keeps its rim point in start and its center in end.
    const fastf_t *s2 = sp->verts[csg->start], *e2 = sp->verts[csg->end];
    point_t c, p0;
    vect_t r, n, b;
    // Both points are placed in 3-D first and the circle is built there, so it stays round even
    // when u and v differ in length.
    for (int k = 0; k < 3; k++) {
        c[k] = f->V[k] + e2[0] * f->u[k] + e2[1] * f->v[k];
        p0[k] = f->V[k] + s2[0] * f->u[k] + s2[1] * f->v[k];
    }
    KN_VSUB2(r, p0, c);
    fastf_t d = KN_MAGNITUDE(r);
    KN_VCROSS(n, f->u, f->v);
    // b lies in the sketch plane at right angles to r, on the side that turns from u towards v.
    KN_VCROSS(b, n, r);
    fastf_t sq = KN_MAGSQ(b);
    if (fabs(sq - 1.0) >= PLOT_UNIT_SQ_TOL) {
        fastf_t len = sqrt(sq);
        if (len < PLOT_UNIT_MIN)
            KN_VSETALL(b, 0.0);
        else
            KN_VSCALE(b, b, 1.0 / len);
    }
    // With b as long as the radius, c + cos*r + sin*b runs round the circle.
    KN_VSCALE(b, b, d);
    fastf_t theta = rt_profile_angle_step(ttol, d);
    fastf_t nd = ceil(2.0 * M_PI / theta);
    // The range is tested before the cast, because converting an infinite, NaN or too large value
    // to int is undefined. Such values give 3600 chords.
    int nseg = isfinite(nd) && nd < 3600 ? (int)nd : 3600;
    if (nseg < 3)
        nseg = 3;
    // Sine and cosine are computed once; the loop then turns (co, si) by delta with the angle-sum
    // formulas. With nseg = 4 the pair goes (1,0), (0,1), (-1,0), (0,-1).
    fastf_t delta = 2.0 * M_PI / nseg, cd = cos(delta), sd = sin(delta);
    fastf_t co = 1.0, si = 0.0;
    kn_vlist_append(f->vhead, f->fr, p0, KN_VLIST_LINE_MOVE);
    for (int i = 1; i < nseg; i++) {
        fastf_t nc = co * cd - si * sd;
        si = si * cd + co * sd;
        co = nc;
        point_t p;
        for (int k = 0; k < 3; k++)
            p[k] = c[k] + co * r[k] + si * b[k];
        kn_vlist_append(f->vhead, f->fr, p, KN_VLIST_LINE_DRAW);
    }
    // The last chord returns to p0 itself, so the circle closes without accumulated rounding.
    kn_vlist_append(f->vhead, f->fr, p0, KN_VLIST_LINE_DRAW);
}

// Draws the arc from start to end. A rejected arc logs a message and draws nothing, but does not
// raise the bad count.
static void plot_arc(const struct plot_frame *f, const struct kg_tess_tol *ttol,
                     const struct rt_sketch_internal *sp, const struct carc_seg *csg)
{
    fastf_t r = csg->radius;
    if (r <= PLOT_TOO_SMALL) {
        ku_log("Radius too small in sketch!\n");
        return;
    }
    const fastf_t *s = sp->verts[csg->start], *e = sp->verts[csg->end];
    fastf_t m[2] = { (s[0] + e[0]) / 2.0, (s[1] + e[1]) / 2.0 };
    fastf_t h[2] = { m[0] - s[0], m[1] - s[1] };
    fastf_t h2 = h[0] * h[0] + h[1] * h[1];
    // Coincident ends define no chord direction, and h2 is a divisor below.
    if (h2 <= PLOT_TOO_SMALL) {
        ku_log("start and end points are too close together in circular arc of sketch\n");
        return;
    }
    // The negated test also rejects a NaN radius, which passes the earlier comparison.
    if (!(r * r - h2 >= 0.0)) {
        ku_log("Impossible radius for specified start and end points in circular arc\n");
        return;
    }
    // k is the distance from chord midpoint to center, in half-chords. For s = (0,0), e = (6,0), r
    // = 5: h = (3,0), k = 4/3 and c = (3,4), left of the chord.
    fastf_t k = sqrt(r * r - h2) / sqrt(h2);
    fastf_t c[2] = { m[0] - k * h[1], m[1] + k * h[0] };
    fastf_t cross = (e[0] - s[0]) * (c[1] - s[1]) - (e[1] - s[1]) * (c[0] - s[0]);
    // The first candidate is kept only when the left center is wanted; otherwise the mirrored one
    // is used, (3,-4) in the example. For a half circle k is 0 and both coincide.
    if (!(csg->center_is_left && cross > 0.0)) {
        c[0] = m[0] + k * h[1];
        c[1] = m[1] - k * h[0];
    }
    fastf_t as = atan2(s[1] - c[1], s[0] - c[0]), ae = atan2(e[1] - c[1], e[0] - c[0]);
    // Clockwise arcs need a sweep of zero or less, the others zero or more, so the end angle is
    // shifted by whole turns. With center (3,4) the angles are about -2.214 and -0.927: the sweep
    // is 1.287 counter-clockwise, or -4.996 clockwise.
    if (csg->orientation) {
        while (as < ae)
            ae -= 2.0 * M_PI;
    } else {
        while (as > ae)
            ae += 2.0 * M_PI;
    }
    fastf_t sweep = ae - as;
    fastf_t nd = ceil(fabs(sweep) / rt_profile_angle_step(ttol, r));
    int n = isfinite(nd) && nd < 3600 ? (int)nd : 3600;
    if (n < PLOT_ARC_MIN)
        n = PLOT_ARC_MIN;
    fastf_t step = sweep / n, cs = cos(step), sn = sin(step);
    fastf_t v[2] = { s[0] - c[0], s[1] - c[1] };
    plot_cmd(f, s[0], s[1], KN_VLIST_LINE_MOVE);
    // Each pass turns the center-to-point vector by one step, so the last point meets e up to
    // rounding.
    for (int i = 0; i < n; i++) {
        fastf_t x = v[0] * cs - v[1] * sn;
        v[1] = v[0] * sn + v[1] * cs;
        v[0] = x;
        plot_cmd(f, c[0] + v[0], c[1] + v[1], KN_VLIST_LINE_DRAW);
    }
}

/* The 3-D point (weight last when rational) of control vertex i. */
static void plot_nurb_point(const struct plot_frame *f, const struct rt_sketch_internal *sp,
                            const struct nurb_seg *nsg, int i, fastf_t *out)
{
    const fastf_t *p = sp->verts[nsg->ctl_points[i]];
    for (int k = 0; k < 3; k++)
        out[k] = f->V[k] + p[0] * f->u[k] + p[1] * f->v[k];
    // The weight fills a fourth slot, so out must have room for four values when the curve is
    // rational.
    if (nsg->pt_type & 1)
        out[3] = nsg->weights[i];
}

static int plot_nurb(const struct plot_frame *f, const struct kg_tess_tol *ttol,
                     const struct rt_sketch_internal *sp, const struct nurb_seg *nsg)
{
    // Order 2 is already a polyline. This branch needs no knots, so it runs before the knot check.
    if (nsg->order <= 2 || nsg->order > PLOT_MAX_NURB_ORD) {
        int rat = (nsg->pt_type & 1) && nsg->weights;
        for (int i = 0; i < nsg->c_size; i++) {
            const fastf_t *p = sp->verts[nsg->ctl_points[i]];
            // Rational vertices are divided by their weight: (4,6) with weight 2 is drawn at
            // (2,3).
            fastf_t w = rat ? nsg->weights[i] : 1.0;
            plot_cmd(f, p[0] / w, p[1] / w, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        }
        return 0;
    }
    // Must pass before the curve is built, as the range below is read from the knots at order - 1
    // and c_size.
    if (!sketch_nurb_knots_ok(nsg))
        return 1;
    int rat = nsg->pt_type & 1, nc = rat ? 4 : 3;
    struct edge_g_cnurb *crv =
        nmg_nurb_new_cnurb(nsg->order, nsg->k.k_size, nsg->c_size, rat ? 133 : 100);
    for (int i = 0; i < nsg->k.k_size; i++)
        crv->k.knots[i] = nsg->k.knots[i];
    for (int i = 0; i < nsg->c_size; i++)
        plot_nurb_point(f, sp, nsg, i, crv->ctl_points + (size_t)i * nc);
    fastf_t eps = rt_profile_chord_tol(ttol, rt_profile_diag(sp->verts, nsg->ctl_points, nsg->c_size));
    fastf_t step = nmg_cnurb_par_edge(crv, eps);
    /* the range where every parameter has a full set of control points:
     * for a clamped vector it is the first to the last knot */
    fastf_t t0 = nsg->k.knots[nsg->order - 1], t1 = nsg->k.knots[nsg->c_size];
    fastf_t nd = ceil((t1 - t0) / step);
    // Guards the cast and gives at least 3 intervals; a NaN count fails the comparison and also
    // gives 3.
    int n = nd > 3.0 ? (nd < INT_MAX ? (int)nd : INT_MAX) : 3;
    if (n > PLOT_MAX_INTERV) {
        ku_log("num_intervals was %d, clamped to 500\n", n);
        n = PLOT_MAX_INTERV;
    }
    for (int i = 0; i <= n; i++) {
        fastf_t pt[4];
        // The last parameter is t1 itself, so rounding cannot step past the end of the range.
        fastf_t t = i == n ? t1 : t0 + i * (t1 - t0) / n;
        nmg_nurb_c_eval(crv, t, pt);
        if (rat)
            KN_VSCALE(pt, pt, 1.0 / pt[3]);
        kn_vlist_append(f->vhead, f->fr, pt, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
    nmg_nurb_free_cnurb(crv);
    return 0;
}

int seg_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol, const point_t V,
                 const vect_t u_vec, const vect_t v_vec, const struct rt_sketch_internal *sp,
                 const void *seg)
{
    struct plot_frame f = { vhead, rt_vlfree(), V, u_vec, v_vec };
    // The magic is read as the first word of the segment. A null segment gives 0, which matches no
    // kind.
    uint32_t m = seg ? *(const uint32_t *)seg : 0;
    // Bezier curves skip the shared check because plot_bezier does its own and logs an illegal
    // degree.
    if (m == CURVE_BEZIER_MAGIC)
        return plot_bezier(&f, ttol, sp, (const struct bezier_seg *)seg);
    if (m != CURVE_LSEG_MAGIC && m != CURVE_CARC_MAGIC && m != CURVE_NURB_MAGIC) {
        ku_log("seg_to_vlist: ERROR: unrecognized segment type!\n");
        return 0;
    }
    // The drawing routines below index verts without checking, so this has to come first.
    if (!rt_sketch_seg_ok(seg, sp->vert_count))
        return 1;
    switch (m) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        plot_cmd(&f, sp->verts[l->start][0], sp->verts[l->start][1], KN_VLIST_LINE_MOVE);
        plot_cmd(&f, sp->verts[l->end][0], sp->verts[l->end][1], KN_VLIST_LINE_DRAW);
        return 0;
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        if (c->radius <= 0.0)
            plot_circle(&f, ttol, sp, c);
        else
            plot_arc(&f, ttol, sp, c);
        return 0;
    }
    default: return plot_nurb(&f, ttol, sp, (const struct nurb_seg *)seg);
    }
}

// A bad segment does not stop the loop; the remaining ones are still drawn.
int curve_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol, const point_t V,
                   const vect_t u_vec, const vect_t v_vec, const struct rt_sketch_internal *sp,
                   const struct rt_curve *crv)
{
    int bad = 0;
    for (size_t i = 0; i < crv->count; i++)
        bad += seg_to_vlist(vhead, ttol, V, u_vec, v_vec, sp, crv->segment[i]);
    return bad;
}

int rt_sketch_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                   const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                   const struct view_info *info)
{
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    static const struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    // A null tolerance is replaced by all zeros, so the routines below can use the pointer
    // unchecked.
    if (!ttol)
        ttol = &none;
    if (sp->curve.count == 0)
        return 0;
    int bad = curve_to_vlist(vhead, ttol, sp->V, sp->u_vec, sp->v_vec, sp, &sp->curve);
    if (bad) {
        ku_log("WARNING: Errors in sketch (%d segments reference non-existent vertices)\n", bad);
        // The good segments are already in vhead when this failure is returned.
        return -1;
    }
    return 0;
}
