/*
 * sketch.cpp: the sketch's records (copy, release, check), its bounding
 * rectangle, the containment test with the row crossings it counts, and
 * the ifree and params slots.
 *
 * Invariant: no routine reads verts through an index it has not checked
 * against vert_count, nor a control array that is absent; a copy shares
 * nothing with its source.  Crossings count each line over min <= y < max
 * and each arc piece monotone in y the same way, so a vertex the outline
 * passes through counts once and a touching vertex an even number of
 * times.
 */
#include "virer/primitives/sketch.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "sketch_internal.h"

// Manages planar outlines built from lines, arcs, Bezier and NURB segments, whose points are
// indices into one shared vertex array. A segment is held by a void pointer, and its first 32-bit
// word tells which struct it is, so copying, freeing and checking all branch on that word. The
// bounds and the crossing count pass each segment through sketch_indices_ok before they touch
// verts. Containment collects the x values where the outline meets the point's row and takes their
// parity, with full circles tested by distance. The list of crossings belongs to the caller, who
// starts it empty and ends with sketch_xs_free.
#define SKETCH_BIG 3.4028234663852886e38 /* largest float: the empty rectangle */

/* ---- indices ---- */

/* 1 when idx names a vertex of a sketch of vert_count vertices. */
static int sketch_idx_ok(int idx, size_t vert_count)
{
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    return idx >= 0 && (size_t)idx < vert_count;
}

/* 1 when all n indices of ctl name vertices (an absent array holds none). */
static int sketch_all_ok(const int *ctl, int n, size_t vert_count)
{
    if (n <= 0)
        return 1;
    if (!ctl)
        return 0;
    for (int i = 0; i < n; i++)
        if (!sketch_idx_ok(ctl[i], vert_count))
            return 0;
    return 1;
}

// Judges whether the knot vector fits its segment. The number of knots must be control points plus
// order, so order 3 with 4 control points needs 7. The knots must be finite and may repeat but not
// decrease.
int sketch_nurb_knots_ok(const struct nurb_seg *nsg)
{
    if (nsg->order < 1 || nsg->c_size < nsg->order || !nsg->k.knots)
        return 0;
    // The sum is taken in long so that a large c_size read from outside is less likely to overflow
    // int.
    if ((long)nsg->k.k_size != (long)nsg->c_size + nsg->order)
        return 0;
    for (int i = 0; i < nsg->k.k_size; i++) {
        if (!isfinite(nsg->k.knots[i]))
            return 0;
        if (i > 0 && nsg->k.knots[i] < nsg->k.knots[i - 1])
            return 0;
    }
    // The low bit of pt_type marks a segment with weights, and such a segment needs its weight
    // array.
    if ((nsg->pt_type & 1) && !nsg->weights)
        return 0;
    return 1;
}

/* 1 when the indices and control array of seg are usable (the knots are
 * not judged here). */
static int sketch_indices_ok(const void *seg, size_t vert_count)
{
    switch (*(const uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        return sketch_idx_ok(l->start, vert_count) && sketch_idx_ok(l->end, vert_count);
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        return sketch_idx_ok(c->start, vert_count) && sketch_idx_ok(c->end, vert_count);
    }
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        // A negative degree means there are no control points to check, so it passes here;
        // rt_sketch_seg_ok is the one that turns it away.
        return b->degree < 0 || sketch_all_ok(b->ctl_points, b->degree + 1, vert_count);
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        return n->c_size >= 0 && sketch_all_ok(n->ctl_points, n->c_size, vert_count);
    }
    default: return 0;
    }
}

// Stricter than sketch_indices_ok alone: a Bezier needs a degree of at least 0, and a NURB needs
// control points. Its knots are examined only above order 2, so a NURB of order 1 or 2 passes
// without a usable knot vector.
int rt_sketch_seg_ok(const void *seg, size_t vert_count)
{
    if (!seg || !sketch_indices_ok(seg, vert_count))
        return 0;
    uint32_t magic = *(const uint32_t *)seg;
    if (magic == CURVE_BEZIER_MAGIC)
        return ((const struct bezier_seg *)seg)->degree >= 0;
    if (magic == CURVE_NURB_MAGIC) {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        return n->order <= 2 ? n->c_size > 0 : sketch_nurb_knots_ok(n);
    }
    return 1;
}

/* ---- copy and release ---- */

static void *sketch_dup(const void *src, size_t bytes, const char *label)
{
    // An absent or empty array stays NULL in the copy instead of becoming an allocation of no
    // bytes.
    if (!src || bytes == 0)
        return NULL;
    void *p = ku_malloc(bytes, label);
    memcpy(p, src, bytes);
    return p;
}

// Lines and arcs hold no pointers and are copied whole. For the other two kinds the struct copy
// brings over the source's array pointers, so each must be replaced by a duplicate or by NULL;
// otherwise both segments would free the same memory.
static void *sketch_copy_seg(const void *seg)
{
    switch (seg ? *(const uint32_t *)seg : 0) {
    case CURVE_LSEG_MAGIC:
        return sketch_dup(seg, sizeof(struct line_seg), "struct line_seg (KU_GET)");
    case CURVE_CARC_MAGIC:
        return sketch_dup(seg, sizeof(struct carc_seg), "struct carc_seg (KU_GET)");
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        struct bezier_seg *c = (struct bezier_seg *)ku_malloc(sizeof(*c), "struct bezier_seg");
        *c = *b;
        c->ctl_points = b->degree >= 0 ? (int *)sketch_dup(b->ctl_points,
                                                           sizeof(int) * ((size_t)b->degree + 1),
                                                           "bezier_seg ctl_points")
                                       : NULL;
        return c;
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        struct nurb_seg *c = (struct nurb_seg *)ku_malloc(sizeof(*c), "struct nurb_seg");
        *c = *n;
        // Negative counts are taken as 0, because a negative int cast to size_t would ask for an
        // enormous block.
        size_t cs = n->c_size > 0 ? (size_t)n->c_size : 0;
        size_t ks = n->k.k_size > 0 ? (size_t)n->k.k_size : 0;
        c->ctl_points = (int *)sketch_dup(n->ctl_points, sizeof(int) * cs, "nurb_seg ctl_points");
        // Weights are duplicated only when pt_type says they are in use; otherwise the pointer is
        // cleared so that the copy does not hold the source's array.
        c->weights = (n->pt_type & 1) ? (fastf_t *)sketch_dup(n->weights, sizeof(fastf_t) * cs,
                                                              "nurb_seg weights")
                                      : NULL;
        c->k.knots = (fastf_t *)sketch_dup(n->k.knots, sizeof(fastf_t) * ks, "nurb_seg knots");
        return c;
    }
    default: ku_bomb("rt_copy_sketch: ERROR: unrecognized segment type!\n");
    }
    return NULL;
}

// Overwrites dst without freeing what it held, so a curve with contents must go through
// rt_curve_free first.
void rt_copy_curve(struct rt_curve *dst, const struct rt_curve *src)
{
    dst->count = src->count;
    dst->reverse = NULL;
    dst->segment = NULL;
    if (src->count == 0)
        return;
    /* check every kind first so that the fatal path leaves nothing half
     * made behind */
    for (size_t i = 0; i < src->count; i++) {
        uint32_t m = src->segment[i] ? *(const uint32_t *)src->segment[i] : 0;
        if (m != CURVE_LSEG_MAGIC && m != CURVE_CARC_MAGIC && m != CURVE_BEZIER_MAGIC &&
            m != CURVE_NURB_MAGIC) {
            // Both arrays are still NULL here, so with the count at 0 dst is a valid empty curve
            // when ku_bomb is called.
            dst->count = 0;
            ku_bomb("rt_copy_sketch: ERROR: unrecognized segment type!\n");
        }
    }
    dst->reverse = (int *)ku_malloc(sizeof(int) * src->count, "crv->reverse");
    dst->segment = (void **)ku_malloc(sizeof(void *) * src->count, "crv->segments");
    // The copy gets a reverse array even when the source has none; zeros then stand for no segment
    // reversed.
    if (src->reverse)
        memcpy(dst->reverse, src->reverse, sizeof(int) * src->count);
    else
        memset(dst->reverse, 0, sizeof(int) * src->count);
    for (size_t i = 0; i < src->count; i++)
        dst->segment[i] = sketch_copy_seg(src->segment[i]);
}

struct rt_sketch_internal *rt_copy_sketch(const struct rt_sketch_internal *sp)
{
    RT_CK_SKETCH(sp);
    struct rt_sketch_internal *out = (struct rt_sketch_internal *)ku_calloc(
        1, sizeof(*out), "rt_sketch_internal (KU_GET)");
    *out = *sp;
    out->verts = (point2d_t *)sketch_dup(sp->verts, sizeof(point2d_t) * sp->vert_count,
                                         "out->verts");
    // With no vertices the count must be 0 as well, so that sketch_idx_ok refuses each index
    // instead of letting a NULL array be read.
    if (!out->verts)
        out->vert_count = 0;
    // The struct copy above left the source's curve pointers in out; rt_copy_curve replaces them
    // with arrays of its own.
    out->curve.count = 0;
    rt_copy_curve(&out->curve, &sp->curve);
    return out;
}

// Frees the arrays hanging from a segment but not the segment, and returns 1 when the kind is
// known. The array pointers are not cleared, so the caller has to discard the segment afterwards,
// as sketch_seg_free does.
int rt_curve_seg_free_arrays(void *seg)
{
    switch (*(uint32_t *)seg) {
    case CURVE_LSEG_MAGIC:
    case CURVE_CARC_MAGIC: return 1;
    case CURVE_BEZIER_MAGIC: {
        struct bezier_seg *b = (struct bezier_seg *)seg;
        if (b->ctl_points)
            ku_free(b->ctl_points, "bsg->ctl_points");
        return 1;
    }
    case CURVE_NURB_MAGIC: {
        struct nurb_seg *n = (struct nurb_seg *)seg;
        if (n->ctl_points)
            ku_free(n->ctl_points, "nsg->ctl_points");
        if (n->weights)
            ku_free(n->weights, "nsg->weights");
        if (n->k.knots)
            ku_free(n->k.knots, "nsg->k.knots");
        return 1;
    }
    default: return 0;
    }
}

void sketch_seg_free(void *seg)
{
    // The arrays go first, because finding them depends on the magic, which is cleared only
    // afterwards.
    if (!rt_curve_seg_free_arrays(seg)) {
        ku_log("ERROR: rt_curve_free: unrecognized curve segments type!\n");
        return;
    }
    *(uint32_t *)seg = 0;
    ku_free(seg, "curve segment");
}

void rt_curve_free(struct rt_curve *crv)
{
    /* arrays are freed even when a half-read curve kept no segment */
    if (crv->reverse)
        ku_free(crv->reverse, "crv->reverse");
    for (size_t i = 0; crv->segment && i < crv->count; i++)
        if (crv->segment[i])
            sketch_seg_free(crv->segment[i]);
    if (crv->segment)
        ku_free(crv->segment, "crv->segments");
    // The curve struct itself belongs to the caller; reset like this, it can be freed again
    // without effect or filled anew.
    crv->count = 0;
    crv->reverse = NULL;
    crv->segment = NULL;
}

// Releases the record along with its vertices and curve, so sp is dead on return. rt_sketch_ifree
// clears its own pointer for that reason.
void rt_sketch_free_record(struct rt_sketch_internal *sp)
{
    RT_CK_SKETCH(sp);
    sp->magic = 0;
    if (sp->verts)
        ku_free(sp->verts, "sketch_ip->verts");
    rt_curve_free(&sp->curve);
    ku_free(sp, "sketch ifree");
}

void rt_sketch_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    rt_sketch_free_record((struct rt_sketch_internal *)ip->idb_ptr);
    ip->idb_ptr = NULL;
}

int rt_sketch_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_SKETCH_OK;
}

/* ---- check and bounds ---- */

int rt_check_sketch_curve(const struct rt_curve *crv, const struct rt_sketch_internal *sp,
                          int noisy)
{
    if (crv->count == 0) {
        if (noisy)
            ku_log("sketch is empty\n");
        // An empty curve counts as one problem, so 0 is returned only for a curve that has
        // segments and whose indices all pass. Otherwise the result is the number of bad segments;
        // knots are not examined.
        return 1;
    }
    int bad = 0;
    for (size_t i = 0; i < crv->count; i++) {
        const void *seg = crv->segment ? crv->segment[i] : NULL;
        uint32_t m = seg ? *(const uint32_t *)seg : 0;
        if (m != CURVE_LSEG_MAGIC && m != CURVE_CARC_MAGIC && m != CURVE_BEZIER_MAGIC &&
            m != CURVE_NURB_MAGIC) {
            if (noisy)
                ku_log("Unrecognized segment type in sketch\n");
            bad++;
            continue;
        }
        if (!sketch_indices_ok(seg, sp->vert_count))
            bad++;
    }
    if (bad && noisy)
        ku_log("sketch references non-existent vertices!\n");
    return bad;
}

// Widens the box b, ordered min x, max x, min y, max y, to take in the square of half-width d
// around p.
static void sketch_grow(fastf_t b[4], const point2d_t p, fastf_t d)
{
    b[0] = fmin(b[0], p[0] - d);
    b[1] = fmax(b[1], p[0] + d);
    b[2] = fmin(b[2], p[1] - d);
    b[3] = fmax(b[3], p[1] + d);
}

void rt_sketch_bounds(const struct rt_sketch_internal *sp, fastf_t bounds[4])
{
    // The limits start inverted, so the first point sets all four. A sketch with no usable segment
    // leaves min above max, which callers can test for.
    bounds[0] = bounds[2] = SKETCH_BIG;
    bounds[1] = bounds[3] = -SKETCH_BIG;
    for (size_t i = 0; i < sp->curve.count; i++) {
        const void *seg = sp->curve.segment[i];
        if (!seg || !sketch_indices_ok(seg, sp->vert_count))
            continue;
        switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            const struct line_seg *l = (const struct line_seg *)seg;
            sketch_grow(bounds, sp->verts[l->start], 0);
            sketch_grow(bounds, sp->verts[l->end], 0);
            break;
        }
        case CURVE_CARC_MAGIC: {
            const struct carc_seg *c = (const struct carc_seg *)seg;
            const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
            // A radius of zero or less means a full circle with its centre at end and start on its
            // rim. Start (3,4) and end (0,0) give d = 5 and a box from -5 to 5 both ways.
            if (c->radius <= 0.0) {
                fastf_t d = hypot(s[0] - e[0], s[1] - e[1]);
                sketch_grow(bounds, e, d);
            } else {
                // No point of a circle is farther than its diameter from another point on it, so 2
                // r around the ends holds the arc whichever way it bends. The box can be larger
                // than the arc needs, but the centre does not have to be found.
                sketch_grow(bounds, s, 2.0 * c->radius);
                sketch_grow(bounds, e, 2.0 * c->radius);
            }
            break;
        }
        case CURVE_BEZIER_MAGIC: {
            const struct bezier_seg *b = (const struct bezier_seg *)seg;
            // A Bezier curve stays within the hull of its control points, so boxing those points
            // boxes the curve without evaluating it.
            for (int j = 0; j <= b->degree; j++)
                sketch_grow(bounds, sp->verts[b->ctl_points[j]], 0);
            break;
        }
        case CURVE_NURB_MAGIC: {
            const struct nurb_seg *n = (const struct nurb_seg *)seg;
            for (int j = 0; j < n->c_size; j++)
                sketch_grow(bounds, sp->verts[n->ctl_points[j]], 0);
            break;
        }
        default: ku_log("rt_revolve_prep: ERROR: unrecognized segment type!\n"); break;
        }
    }
}

/* ---- containment ---- */

int rt_sketch_arc_center(const struct rt_sketch_internal *sp, const struct carc_seg *csg,
                         point2d_t c)
{
    const fastf_t *s = sp->verts[csg->start], *e = sp->verts[csg->end];
    fastf_t d[2] = { e[0] - s[0], e[1] - s[1] };
    // This is the square of half the chord. A circle through both ends needs a radius of at least
    // that half.
    fastf_t h2 = (d[0] * d[0] + d[1] * d[1]) / 4.0;
    fastf_t r = csg->radius;
    // The comparisons are written negated so that NaN is refused too. Equal end points are refused
    // as well, since h2 is a divisor below. On 0 the centre c is not set.
    if (!(h2 > 0.0) || !(r * r >= h2) || !isfinite(r))
        return 0;
    fastf_t p[2];
    if (csg->center_is_left) {
        p[0] = -d[1];
        p[1] = d[0];
    } else {
        p[0] = d[1];
        p[1] = -d[0];
    }
    // The centre lies sqrt(r^2 - h2) from the chord's middle, along p, whose length is the whole
    // chord, 2 sqrt(h2); sc is the ratio of the two. From (0,0) to (6,0) with r = 5, h2 is 9, sc
    // is 2/3 and the left-hand centre is (3,4).
    fastf_t sc = sqrt((r * r - h2) / (4.0 * h2));
    c[0] = s[0] + d[0] / 2.0 + sc * p[0];
    c[1] = s[1] + d[1] / 2.0 + sc * p[1];
    return 1;
}

static void sketch_xs_push(struct sketch_xs *xs, fastf_t x)
{
    // Capacity starts at 16 and doubles, so the list must begin with a NULL array and both counts
    // 0.
    if (xs->n == xs->cap) {
        xs->cap = xs->cap ? 2 * xs->cap : 16;
        xs->x = (fastf_t *)ku_realloc(xs->x, sizeof(fastf_t) * xs->cap, "sketch crossings");
    }
    xs->x[xs->n++] = x;
}

void sketch_xs_free(struct sketch_xs *xs)
{
    if (xs->x)
        ku_free(xs->x, "sketch crossings");
    xs->x = NULL;
    xs->n = xs->cap = 0;
}

/* The crossing of one arc piece from angle a0 (point p0) to a1 (point p1),
 * monotone in y, with the line y = py: over min <= y < max, as a line. */
static void sketch_arc_piece(const point2d_t c, fastf_t r, fastf_t a0, const fastf_t *p0,
                             fastf_t a1, const fastf_t *p1, fastf_t py, struct sketch_xs *xs)
{
    fastf_t lo = fmin(p0[1], p1[1]), hi = fmax(p0[1], p1[1]);
    if (!(lo <= py && py < hi))
        return;
    // At an end point the stored x is used instead of a computed root, so rounding cannot shift
    // the crossing off the vertex.
    if (py == p0[1] || py == p1[1]) {
        sketch_xs_push(xs, py == p0[1] ? p0[0] : p1[0]);
        return;
    }
    fastf_t dy = py - c[1];
    // Rounding near the top or bottom of the circle can push the difference just below zero; fmax
    // keeps sqrt from returning NaN.
    fastf_t w = sqrt(fmax(0.0, r * r - dy * dy));
    // A piece has no top or bottom inside it, so it stays in the left or right half of the circle
    // and its middle angle tells which. For centre (0,0), r = 5 and angles 0 to pi/2, the row y =
    // 3 gives w = 4 and x = 4.
    sketch_xs_push(xs, cos((a0 + a1) / 2.0) >= 0.0 ? c[0] + w : c[0] - w);
}

/* Crossings of the arc csg (positive radius) with y = py. */
static void sketch_arc_crossings(const struct rt_sketch_internal *sp, const struct carc_seg *csg,
                                 fastf_t py, struct sketch_xs *xs)
{
    point2d_t c;
    if (!rt_sketch_arc_center(sp, csg, c))
        return; /* no arc: radius below half the chord */
    // The sweep below always runs counterclockwise, so an arc with orientation set is walked from
    // its end to its start.
    const fastf_t *base = sp->verts[csg->orientation ? csg->end : csg->start];
    const fastf_t *other = sp->verts[csg->orientation ? csg->start : csg->end];
    fastf_t r = csg->radius;
    fastf_t a0 = atan2(base[1] - c[1], base[0] - c[0]);
    fastf_t span = atan2(other[1] - c[1], other[0] - c[0]) - a0;
    // Brings the sweep into the range above 0 and up to a full turn, as atan2 may put the far end
    // at a smaller angle than the base.
    if (span <= 0.0)
        span += 2.0 * M_PI;
    /* split at the top and bottom of the circle within the sweep */
    fastf_t cut[3];
    int nc = 0;
    // The base angle is at least -pi and the sweep ends by 3 pi, so k from -1 covers each
    // candidate angle. Going from (5,0) over the top to (-5,0) yields one cut at pi/2, hence two
    // pieces, and the row y = 3 is met at x = 4 and x = -4.
    for (int k = -1; k <= 4 && nc < 3; k++) {
        fastf_t a = M_PI / 2.0 + k * M_PI;
        if (a > a0 && a < a0 + span)
            cut[nc++] = a;
    }
    fastf_t pa = a0;
    point2d_t pp = { base[0], base[1] };
    for (int i = 0; i <= nc; i++) {
        fastf_t na = i < nc ? cut[i] : a0 + span;
        point2d_t np;
        if (i < nc) {
            // Cut points are built from the centre and radius rather than cos and sin, so the two
            // pieces that meet there share exactly the same y.
            np[0] = c[0];
            np[1] = c[1] + (sin(na) > 0.0 ? r : -r);
        } else {
            // The last piece ends on the stored vertex, whose y is then identical to that of a
            // neighbouring segment using the same vertex.
            np[0] = other[0];
            np[1] = other[1];
        }
        sketch_arc_piece(c, r, pa, pp, na, np, py, xs);
        pa = na;
        pp[0] = np[0];
        pp[1] = np[1];
    }
}

// Appends to xs, in outline order and unsorted, each x where the row y = py meets a line or arc.
// Bezier and NURB segments add nothing. Full circles are included only when circles is nonzero;
// rt_sketch_contains passes 0 because it tests them separately, and counting them twice would
// cancel them.
void sketch_row_crossings(const struct rt_sketch_internal *sp, fastf_t py, struct sketch_xs *xs,
                          int circles)
{
    for (size_t i = 0; i < sp->curve.count; i++) {
        const void *seg = sp->curve.segment[i];
        if (!seg)
            continue;
        uint32_t m = *(const uint32_t *)seg;
        if (m == CURVE_BEZIER_MAGIC || m == CURVE_NURB_MAGIC)
            continue;
        if (m != CURVE_LSEG_MAGIC && m != CURVE_CARC_MAGIC) {
            ku_log("rt_revolve_prep: ERROR: unrecognized segment type!\n");
            continue;
        }
        if (!sketch_indices_ok(seg, sp->vert_count))
            continue;
        if (m == CURVE_LSEG_MAGIC) {
            const struct line_seg *l = (const struct line_seg *)seg;
            const fastf_t *s = sp->verts[l->start], *e = sp->verts[l->end];
            // A horizontal line has equal min and max and fails this test, which also keeps the
            // division below from being by zero. From (0,0) to (4,2), the row y = 1 gives x = 2.
            if (fmin(s[1], e[1]) <= py && py < fmax(s[1], e[1]))
                sketch_xs_push(xs, s[0] + (s[0] - e[0]) / (s[1] - e[1]) * (py - s[1]));
            continue;
        }
        const struct carc_seg *c = (const struct carc_seg *)seg;
        if (c->radius > 0.0) {
            sketch_arc_crossings(sp, c, py, xs);
            continue;
        }
        if (!circles)
            continue;
        const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
        fastf_t r2 = (e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]);
        fastf_t dy = py - e[1];
        // The strict test leaves out a row that only touches the circle, so a circle adds two
        // crossings or none.
        if (dy * dy < r2) {
            fastf_t w = sqrt(r2 - dy * dy);
            sketch_xs_push(xs, e[0] - w);
            sketch_xs_push(xs, e[0] + w);
        }
    }
}

// Counts the crossings on the side of px facing away from x = 0; an odd count means inside. With
// crossings at -4 and 4, px = 1 counts one and is inside, while px = 5 and px = -5 count none. The
// comparison is strict, so a crossing exactly at px is not counted.
int sketch_xs_inside(const struct sketch_xs *xs, fastf_t px)
{
    size_t n = 0;
    for (size_t i = 0; i < xs->n; i++)
        if (px >= 0.0 ? px < xs->x[i] : xs->x[i] < px)
            n++;
    return (int)(n & 1);
}

/* 1 when pt lies strictly inside an odd number of the full circles. */
static int sketch_in_circles(const struct rt_sketch_internal *sp, const point2d_t pt)
{
    int in = 0;
    for (size_t i = 0; i < sp->curve.count; i++) {
        const struct carc_seg *c = (const struct carc_seg *)sp->curve.segment[i];
        if (!c || c->magic != CURVE_CARC_MAGIC || c->radius > 0.0 ||
            !sketch_indices_ok(c, sp->vert_count))
            continue;
        const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
        fastf_t r2 = (e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]);
        fastf_t d2 = (pt[0] - e[0]) * (pt[0] - e[0]) + (pt[1] - e[1]) * (pt[1] - e[1]);
        // Flipping for each circle makes nested circles alternate, so a point within two
        // concentric circles is outside and one between them is inside.
        if (d2 < r2)
            in ^= 1;
    }
    return in;
}

int rt_sketch_contains(const struct rt_sketch_internal *sp, const point2d_t pt)
{
    struct sketch_xs xs = { NULL, 0, 0 };
    sketch_row_crossings(sp, pt[1], &xs, 0);
    // Exclusive or joins the two parities, so a circle drawn within an outline acts as a hole. In
    // a square from -10 to 10 with a circle of radius 5 at its centre, (0,0) gives 1 ^ 1 = 0 and
    // (7,0) gives 1 ^ 0 = 1.
    int in = sketch_xs_inside(&xs, pt[0]) ^ sketch_in_circles(sp, pt);
    sketch_xs_free(&xs);
    return in;
}
