/*
 * revolve_prof.cpp: the revolution's frame, its segment end counts, loose
 * ends and bounds, and the compiled profile with its containment test.
 *
 * Invariant: everything read from the sketch is checked first (the sketch
 * is usable) and copied; the compiled profile answers containment without
 * allocating, by the crossing rules of the sketch's own test: a line over
 * min <= y < max, an arc in pieces monotone in y taken the same way, full
 * circles by parity.
 */
#include "revolve_prof.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/primitives/revolve.h"
#include "virer/primitives/sketch.h"

/* Below this a length counts as zero; the sine of the smallest angle
 * between the axis and R. */
#define REVOLVE_PROF_TINY     1e-30
#define REVOLVE_PROF_MIN_SINE 1e-12
/* An arc's radius may fall short of half its chord by this much. */
#define REVOLVE_PROF_ARC_SLACK 1e-8
/* Loose ends this close in height form an annulus. */
#define REVOLVE_PROF_SAME_Y 1e-39

static int revolve_prof_finite3(const fastf_t *v)
{
    return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]);
}

/* v / |v| into out; 0 when v is too short. */
static int revolve_prof_unit(vect_t out, const vect_t v)
{
    double m = fmax(fabs(v[0]), fmax(fabs(v[1]), fabs(v[2])));
    vect_t s;

    if (!(m > REVOLVE_PROF_TINY))
        return 0;
    KN_VSCALE(s, v, 1.0 / m);
    KN_VSCALE(out, s, 1.0 / KN_MAGNITUDE(s));
    return 1;
}

int revolve_frame_of(struct revolve_frame *fr, const struct rt_revolve_internal *rip,
                     const char *name)
{
    vect_t a, r, y;

    if (!revolve_prof_finite3(rip->V) || !revolve_prof_finite3(rip->axis) ||
        !revolve_prof_finite3(rip->R) || !isfinite(rip->ang)) {
        ku_log("revolve(%s): a stored value is not finite\n", name);
        return REVOLVE_PROF_REFUSED;
    }
    if (!revolve_prof_unit(a, rip->axis) || !revolve_prof_unit(r, rip->R)) {
        ku_log("revolve(%s): zero axis or R\n", name);
        return REVOLVE_PROF_REFUSED;
    }
    KN_VCROSS(y, a, r);
    if (!(KN_MAGNITUDE(y) > REVOLVE_PROF_MIN_SINE)) {
        ku_log("revolve(%s): R lies along the axis\n", name);
        return REVOLVE_PROF_REFUSED;
    }
    KN_VMOVE(fr->V, rip->V);
    KN_VMOVE(fr->z_unit, a);
    revolve_prof_unit(fr->y_unit, y);
    /* R's part across the axis, so that the frame stays orthonormal */
    KN_VCROSS(fr->x_unit, fr->y_unit, fr->z_unit);
    fr->ang = rip->ang;
    if (fr->ang < 0.0) {
        fr->ang = -fr->ang;
        KN_VREVERSE(fr->y_unit, fr->y_unit);
    }
    fr->full = fr->ang >= REVOLVE_FULL_TURN;
    KN_VCOMB2(fr->r_end, cos(fr->ang), fr->x_unit, sin(fr->ang), fr->y_unit);
    kn_vec_unitize(fr->r_end);
    return REVOLVE_PROF_OK;
}

static uint32_t revolve_prof_kind(const void *seg)
{
    return seg ? *(const uint32_t *)seg : 0;
}

static int revolve_prof_known(uint32_t m)
{
    return m == CURVE_LSEG_MAGIC || m == CURVE_CARC_MAGIC || m == CURVE_BEZIER_MAGIC ||
           m == CURVE_NURB_MAGIC;
}

int revolve_sketch_usable(const struct rt_sketch_internal *sp, const char *who)
{
    if (!sp) {
        ku_log("%s: ERROR: no sketch for revolve!\n", who);
        return REVOLVE_PROF_REFUSED;
    }
    RT_CK_SKETCH(sp);
    if (sp->vert_count == 0 || !sp->verts || sp->curve.count == 0 || !sp->curve.segment) {
        ku_log("%s: sketch without vertices or segments\n", who);
        return REVOLVE_PROF_REFUSED;
    }
    for (size_t i = 0; i < sp->vert_count; i++)
        if (!isfinite(sp->verts[i][0]) || !isfinite(sp->verts[i][1])) {
            ku_log("%s: sketch vertex %zu is not finite\n", who, i);
            return REVOLVE_PROF_REFUSED;
        }
    for (size_t i = 0; i < sp->curve.count; i++) {
        const void *seg = sp->curve.segment[i];
        if (!revolve_prof_known(revolve_prof_kind(seg)))
            continue; /* reported where it is passed over */
        if (!rt_sketch_seg_ok(seg, sp->vert_count)) {
            ku_log("%s: sketch segment %zu refers to a missing vertex\n", who, i);
            return REVOLVE_PROF_REFUSED;
        }
        if (revolve_prof_kind(seg) == CURVE_CARC_MAGIC &&
            !isfinite(((const struct carc_seg *)seg)->radius)) {
            ku_log("%s: sketch arc %zu has no finite radius\n", who, i);
            return REVOLVE_PROF_REFUSED;
        }
    }
    return REVOLVE_PROF_OK;
}

void revolve_end_counts(const struct rt_sketch_internal *sp, int *count)
{
    memset(count, 0, sizeof(int) * sp->vert_count);
    for (size_t i = 0; i < sp->curve.count; i++) {
        const void *seg = sp->curve.segment[i];
        switch (revolve_prof_kind(seg)) {
        case CURVE_LSEG_MAGIC: {
            const struct line_seg *l = (const struct line_seg *)seg;
            count[l->start]++;
            count[l->end]++;
            break;
        }
        case CURVE_CARC_MAGIC: {
            const struct carc_seg *c = (const struct carc_seg *)seg;
            if (c->radius > 0.0) {
                count[c->start]++;
                count[c->end]++;
            }
            break;
        }
        case CURVE_BEZIER_MAGIC: {
            const struct bezier_seg *b = (const struct bezier_seg *)seg;
            count[b->ctl_points[0]]++;
            count[b->ctl_points[b->degree]]++;
            break;
        }
        case CURVE_NURB_MAGIC: {
            const struct nurb_seg *n = (const struct nurb_seg *)seg;
            count[n->ctl_points[0]]++;
            count[n->ctl_points[n->c_size - 1]]++;
            break;
        }
        default: ku_log("rt_revolve_prep: ERROR: unrecognized segment type!\n"); break;
        }
    }
}

/* 1 when vertex a goes before vertex b in the loose-end list. */
static int revolve_prof_before(const point2d_t *v, int a, int b)
{
    fastf_t dy = v[a][1] - v[b][1];
    if (dy > -1e-77 && dy < 1e-77)
        return v[a][0] > v[b][0];
    return dy < 0.0;
}

void revolve_end_list(const struct rt_sketch_internal *sp, const int *count, int *ends)
{
    size_t n = 0;

    for (size_t i = 0; i < sp->vert_count; i++) {
        if (!(count[i] & 1))
            continue;
        /* insertion; ends[0 .. n) never reaches past entry i */
        size_t j = n++;
        while (j > 0 && revolve_prof_before(sp->verts, (int)i, ends[j - 1])) {
            ends[j] = ends[j - 1];
            j--;
        }
        ends[j] = (int)i;
    }
    for (size_t i = n; i < sp->vert_count; i++)
        ends[i] = -1;
}

void revolve_bounds(const struct rt_sketch_internal *sp, const int *ends, fastf_t bounds[4])
{
    rt_sketch_bounds(sp, bounds);
    if (sp->vert_count > 0 && ends[0] >= 0 && bounds[0] > 0.0)
        bounds[0] = 0.0;
}

/* ---- the compiled profile ---- */

/* Canonical keys: the lowest index of a vertex with the same coordinates. */
static void revolve_prof_keys(const struct rt_sketch_internal *sp, int *key)
{
    size_t n = sp->vert_count;
    int *order = (int *)ku_malloc(sizeof(int) * n, "revolve vertex order");
    const point2d_t *v = sp->verts;

    for (size_t i = 0; i < n; i++)
        order[i] = (int)i;
    std::sort(order, order + n, [v](int a, int b) {
        if (v[a][0] != v[b][0])
            return v[a][0] < v[b][0];
        if (v[a][1] != v[b][1])
            return v[a][1] < v[b][1];
        return a < b;
    });
    for (size_t i = 0; i < n; i++) {
        int k = order[i];
        if (i > 0 && v[k][0] == v[order[i - 1]][0] && v[k][1] == v[order[i - 1]][1])
            key[k] = key[order[i - 1]];
        else
            key[k] = k;
    }
    ku_free(order, "revolve vertex order");
}

static void revolve_prof_set2(fastf_t d[2], const fastf_t *s)
{
    d[0] = s[0];
    d[1] = s[1];
}

/* The circle of the arc csg into e (radius corrected within the slack):
 * 1, or 0 when the radius is below half the chord. */
static int revolve_prof_arc(struct revolve_elem *e, const struct rt_sketch_internal *sp,
                            const struct carc_seg *csg, const char *name)
{
    const fastf_t *s = sp->verts[csg->start], *t = sp->verts[csg->end];
    fastf_t d[2] = { t[0] - s[0], t[1] - s[1] };
    fastf_t h = 0.5 * hypot(d[0], d[1]), r = csg->radius, w;

    if (h > r) {
        if (h - r >= REVOLVE_PROF_ARC_SLACK) {
            ku_log("Impossible radius for circular arc in extrusion (%s), is %g, cannot be more "
                   "than %g!\n",
                   name, r, h); /* fixed text */
            ku_log("Difference is %g\n", h - r);
            return 0;
        }
        r = h;
    }
    if (!(h > 0.0))
        return 0; /* both ends at one point: no arc to trace */
    w = sqrt(fmax(0.0, r * r - h * h)) / (2.0 * h);
    if (csg->center_is_left) {
        e->c[0] = s[0] + d[0] / 2.0 - w * d[1];
        e->c[1] = s[1] + d[1] / 2.0 + w * d[0];
    } else {
        e->c[0] = s[0] + d[0] / 2.0 + w * d[1];
        e->c[1] = s[1] + d[1] / 2.0 - w * d[0];
    }
    e->r = r;
    const fastf_t *base = csg->orientation ? t : s, *other = csg->orientation ? s : t;
    e->a0 = atan2(base[1] - e->c[1], base[0] - e->c[0]);
    e->span = atan2(other[1] - e->c[1], other[0] - e->c[0]) - e->a0;
    if (e->span <= 0.0)
        e->span += 2.0 * M_PI;
    revolve_prof_set2(e->p0, base);
    revolve_prof_set2(e->p1, other);
    return 1;
}

/* Appends the pieces of arc e, split at the top and bottom of its circle. */
static void revolve_prof_arc_pieces(struct revolve_prof *pr, const struct revolve_elem *e)
{
    fastf_t cut[3];
    int nc = 0;

    for (int k = -1; k <= 4 && nc < 3; k++) {
        fastf_t a = M_PI / 2.0 + k * M_PI;
        if (a > e->a0 && a < e->a0 + e->span)
            cut[nc++] = a;
    }
    fastf_t pa = e->a0;
    point2d_t pp = { e->p0[0], e->p0[1] };
    for (int i = 0; i <= nc; i++) {
        fastf_t na = i < nc ? cut[i] : e->a0 + e->span;
        point2d_t np;
        if (i < nc) {
            np[0] = e->c[0];
            np[1] = e->c[1] + (sin(na) > 0.0 ? e->r : -e->r);
        } else {
            np[0] = e->p1[0];
            np[1] = e->p1[1];
        }
        struct revolve_piece *q = &pr->piece[pr->n_piece++];
        q->arc = 1;
        revolve_prof_set2(q->p0, pp);
        revolve_prof_set2(q->p1, np);
        revolve_prof_set2(q->c, e->c);
        q->r = e->r;
        q->right = cos((pa + na) / 2.0) >= 0.0;
        pa = na;
        pp[0] = np[0];
        pp[1] = np[1];
    }
}

/* The element of sketch segment i into pr; 0 when it gives none. */
static int revolve_prof_segment(struct revolve_prof *pr, const struct rt_sketch_internal *sp,
                                size_t i, const int *key, const char *name, int *bad)
{
    const void *seg = sp->curve.segment[i];
    struct revolve_elem *e = &pr->el[pr->n_el];

    memset(e, 0, sizeof(*e));
    e->seg = (int)i;
    if (revolve_prof_kind(seg) == CURVE_LSEG_MAGIC) {
        const struct line_seg *l = (const struct line_seg *)seg;
        revolve_prof_set2(e->p0, sp->verts[l->start]);
        revolve_prof_set2(e->p1, sp->verts[l->end]);
        e->key0 = key[l->start];
        e->key1 = key[l->end];
        if (e->p0[0] == e->p1[0] && e->p0[1] == e->p1[1])
            return 0;
        e->kind = e->p0[1] == e->p1[1] ? REVOLVE_EL_LEVEL : REVOLVE_EL_LINE;
        struct revolve_piece *q = &pr->piece[pr->n_piece++];
        memset(q, 0, sizeof(*q));
        revolve_prof_set2(q->p0, e->p0);
        revolve_prof_set2(q->p1, e->p1);
        pr->n_el++;
        return 1;
    }
    if (revolve_prof_kind(seg) != CURVE_CARC_MAGIC)
        return 0; /* Bezier and NURBS segments are not traced */
    const struct carc_seg *c = (const struct carc_seg *)seg;
    if (c->radius <= 0.0) {
        const fastf_t *s = sp->verts[c->start], *ctr = sp->verts[c->end];
        e->kind = REVOLVE_EL_CIRCLE;
        revolve_prof_set2(e->c, ctr);
        e->r = hypot(s[0] - ctr[0], s[1] - ctr[1]);
        e->a0 = 0.0;
        e->span = 2.0 * M_PI;
        e->key0 = e->key1 = REVOLVE_NO_KEY;
        if (!(e->r > 0.0))
            return 0;
        fastf_t *cc = pr->circle[pr->n_circle++];
        cc[0] = ctr[0];
        cc[1] = ctr[1];
        cc[2] = (s[0] - ctr[0]) * (s[0] - ctr[0]) + (s[1] - ctr[1]) * (s[1] - ctr[1]);
        pr->n_el++;
        return 1;
    }
    e->kind = REVOLVE_EL_ARC;
    if (!revolve_prof_arc(e, sp, c, name)) {
        const fastf_t *s = sp->verts[c->start], *t = sp->verts[c->end];
        if (!(s[0] == t[0] && s[1] == t[1]))
            *bad = 1;
        return 0;
    }
    e->key0 = key[c->orientation ? c->end : c->start];
    e->key1 = key[c->orientation ? c->start : c->end];
    revolve_prof_arc_pieces(pr, e);
    pr->n_el++;
    return 1;
}

/* The closing pieces of the loose ends: consecutive ends at one height
 * bound an annulus, any other end a disc to the axis. */
static void revolve_prof_closers(struct revolve_prof *pr, const struct rt_sketch_internal *sp,
                                 const int *ends, const int *key)
{
    for (size_t k = 0; k < sp->vert_count && ends[k] >= 0; k++) {
        const fastf_t *a = sp->verts[ends[k]];
        struct revolve_elem *e = &pr->el[pr->n_el];
        memset(e, 0, sizeof(*e));
        e->kind = REVOLVE_EL_LEVEL;
        e->seg = -1;
        revolve_prof_set2(e->p0, a);
        e->key0 = key[ends[k]];
        e->p1[1] = a[1];
        e->key1 = REVOLVE_NO_KEY;
        if (k + 1 < sp->vert_count && ends[k + 1] >= 0 &&
            fabs(sp->verts[ends[k + 1]][1] - a[1]) < REVOLVE_PROF_SAME_Y) {
            e->p1[0] = sp->verts[ends[k + 1]][0];
            e->key1 = key[ends[k + 1]];
            k++;
        }
        if (e->p0[0] != e->p1[0])
            pr->n_el++;
    }
}

/* Elements a leaf of the index holds at most. */
#define REVOLVE_PROF_LEAF 4

/* The box of element e in x and y. */
static void revolve_prof_elem_box(const struct revolve_elem *e, fastf_t b[4])
{
    if (e->kind == REVOLVE_EL_ARC || e->kind == REVOLVE_EL_CIRCLE) {
        b[0] = e->c[0] - e->r;
        b[1] = e->c[0] + e->r;
        b[2] = e->c[1] - e->r;
        b[3] = e->c[1] + e->r;
        return;
    }
    b[0] = fmin(e->p0[0], e->p1[0]);
    b[1] = fmax(e->p0[0], e->p1[0]);
    b[2] = fmin(e->p0[1], e->p1[1]);
    b[3] = fmax(e->p0[1], e->p1[1]);
}

/* The box of piece q in x and y: its ends, and an arc piece's bulge. */
static void revolve_prof_piece_box(const struct revolve_piece *q, fastf_t b[4])
{
    b[0] = fmin(q->p0[0], q->p1[0]);
    b[1] = fmax(q->p0[0], q->p1[0]);
    b[2] = fmin(q->p0[1], q->p1[1]);
    b[3] = fmax(q->p0[1], q->p1[1]);
    if (q->arc && q->right)
        b[1] = fmax(b[1], q->c[0] + q->r);
    else if (q->arc)
        b[0] = fmin(b[0], q->c[0] - q->r);
}

/* What an index is built over: elements (boxes in |x|) or pieces. */
struct revolve_prof_set {
    const struct revolve_prof *pr;
    int pieces;
    struct revolve_node *node;
    int *order;
};

/* The box of entry i of the set; elements measure x as |x|. */
static void revolve_prof_set_box(const struct revolve_prof_set *set, int i, fastf_t b[4])
{
    if (set->pieces) {
        revolve_prof_piece_box(&set->pr->piece[i], b);
        return;
    }
    revolve_prof_elem_box(&set->pr->el[i], b);
    fastf_t r0 = b[0] <= 0.0 && b[1] >= 0.0 ? 0.0 : fmin(fabs(b[0]), fabs(b[1]));
    fastf_t r1 = fmax(fabs(b[0]), fabs(b[1]));
    b[0] = r0;
    b[1] = r1;
}

/* Node k over order[lo .. hi): its box, and its children when it holds
 * more than a leaf's worth, split at the median of the middles along its
 * longer side.  Returns the next free node. */
static size_t revolve_prof_index(const struct revolve_prof_set *set, size_t k, size_t lo, size_t hi)
{
    struct revolve_node *nd = &set->node[k];
    fastf_t pad = 1e-9 * set->pr->scale;

    nd->rlo = nd->ylo = INFINITY;
    nd->rhi = nd->yhi = -INFINITY;
    for (size_t i = lo; i < hi; i++) {
        fastf_t b[4];
        revolve_prof_set_box(set, set->order[i], b);
        nd->rlo = fmin(nd->rlo, b[0] - pad);
        nd->rhi = fmax(nd->rhi, b[1] + pad);
        nd->ylo = fmin(nd->ylo, b[2] - pad);
        nd->yhi = fmax(nd->yhi, b[3] + pad);
    }
    if (hi - lo <= REVOLVE_PROF_LEAF) {
        nd->first = (int)lo;
        nd->count = (int)(hi - lo);
        return k + 1;
    }
    int by_y = nd->yhi - nd->ylo > nd->rhi - nd->rlo;
    std::sort(set->order + lo, set->order + hi, [set, by_y](int a, int b) {
        fastf_t ba[4], bb[4];
        revolve_prof_set_box(set, a, ba);
        revolve_prof_set_box(set, b, bb);
        return by_y ? ba[2] + ba[3] < bb[2] + bb[3] : ba[0] + ba[1] < bb[0] + bb[1];
    });
    size_t mid = lo + (hi - lo) / 2;
    size_t next = revolve_prof_index(set, k + 1, lo, mid);
    set->node[k].first = (int)next;
    set->node[k].count = 0;
    return revolve_prof_index(set, next, mid, hi);
}

/* An index over n entries into *node and *order; the number of nodes. */
static size_t revolve_prof_new_index(const struct revolve_prof *pr, int pieces, size_t n,
                                     struct revolve_node **node, int **order)
{
    if (n == 0)
        return 0;
    *order = (int *)ku_malloc(sizeof(int) * n, "revolve index order");
    *node =
        (struct revolve_node *)ku_calloc(2 * n + 1, sizeof(struct revolve_node), "revolve index");
    for (size_t i = 0; i < n; i++)
        (*order)[i] = (int)i;
    struct revolve_prof_set set = { pr, pieces, *node, *order };
    return revolve_prof_index(&set, 0, 0, n);
}

/* The indexes over the elements and over the containment pieces. */
static void revolve_prof_build_index(struct revolve_prof *pr)
{
    pr->min_x = INFINITY;
    for (size_t i = 0; i < pr->n_el; i++) {
        fastf_t b[4];
        revolve_prof_elem_box(&pr->el[i], b);
        pr->min_x = fmin(pr->min_x, b[0]);
    }
    pr->n_node = revolve_prof_new_index(pr, 0, pr->n_el, &pr->node, &pr->order);
    pr->n_pnode = revolve_prof_new_index(pr, 1, pr->n_piece, &pr->pnode, &pr->porder);
}

int revolve_prof_build(struct revolve_prof *pr, const struct rt_sketch_internal *sp,
                       const char *name)
{
    size_t nv = sp->vert_count, ns = sp->curve.count;
    int *count = (int *)ku_malloc(sizeof(int) * nv, "endcount");
    int *key = (int *)ku_malloc(sizeof(int) * nv, "revolve vertex keys");
    int bad = 0;

    memset(pr, 0, sizeof(*pr));
    pr->el = (struct revolve_elem *)ku_calloc(ns + nv + 1, sizeof(struct revolve_elem),
                                              "revolve elements");
    pr->piece = (struct revolve_piece *)ku_calloc(4 * ns + 1, sizeof(struct revolve_piece),
                                                  "revolve pieces");
    pr->circle = (fastf_t(*)[3])ku_calloc(ns + 1, sizeof(fastf_t[3]), "revolve circles");
    revolve_end_counts(sp, count);
    revolve_end_list(sp, count, count);
    revolve_bounds(sp, count, pr->bounds);
    revolve_prof_keys(sp, key);
    for (size_t i = 0; i < ns; i++)
        revolve_prof_segment(pr, sp, i, key, name, &bad);
    revolve_prof_closers(pr, sp, count, key);
    pr->scale = REVOLVE_PROF_TINY;
    for (size_t i = 0; i < nv; i++)
        pr->scale = fmax(pr->scale, fmax(fabs(sp->verts[i][0]), fabs(sp->verts[i][1])));
    ku_free(key, "revolve vertex keys");
    ku_free(count, "endcount");
    revolve_prof_build_index(pr);
    if (bad) {
        revolve_prof_free(pr);
        return REVOLVE_PROF_REFUSED;
    }
    return REVOLVE_PROF_OK;
}

void revolve_prof_free(struct revolve_prof *pr)
{
    if (pr->el)
        ku_free(pr->el, "revolve elements");
    if (pr->piece)
        ku_free(pr->piece, "revolve pieces");
    if (pr->circle)
        ku_free(pr->circle, "revolve circles");
    if (pr->node)
        ku_free(pr->node, "revolve index");
    if (pr->order)
        ku_free(pr->order, "revolve index order");
    if (pr->pnode)
        ku_free(pr->pnode, "revolve index");
    if (pr->porder)
        ku_free(pr->porder, "revolve index order");
    memset(pr, 0, sizeof(*pr));
}

/* The crossing x of piece q with the level y, or NaN when it has none. */
static fastf_t revolve_prof_cross(const struct revolve_piece *q, fastf_t y)
{
    fastf_t lo = fmin(q->p0[1], q->p1[1]), hi = fmax(q->p0[1], q->p1[1]);

    if (!(lo <= y && y < hi))
        return NAN;
    if (!q->arc)
        return q->p0[0] + (q->p0[0] - q->p1[0]) / (q->p0[1] - q->p1[1]) * (y - q->p0[1]);
    if (y == q->p0[1] || y == q->p1[1])
        return y == q->p0[1] ? q->p0[0] : q->p1[0];
    fastf_t dy = y - q->c[1];
    fastf_t w = sqrt(fmax(0.0, q->r * q->r - dy * dy));
    return q->right ? q->c[0] + w : q->c[0] - w;
}

int revolve_prof_contains(const struct revolve_prof *pr, fastf_t x, fastf_t y)
{
    int in = 0, stack[128], top = 0;

    if (pr->n_pnode)
        stack[top++] = 0;
    while (top > 0) {
        const struct revolve_node *nd = &pr->pnode[stack[--top]];
        /* only pieces level with y, on the far side of x, can cross */
        if (y < nd->ylo || y > nd->yhi || (x >= 0.0 ? nd->rhi <= x : nd->rlo >= x))
            continue;
        if (nd->count == 0) {
            stack[top++] = nd->first;
            stack[top++] = (int)(nd - pr->pnode) + 1;
            continue;
        }
        for (int k = 0; k < nd->count; k++) {
            fastf_t cx = revolve_prof_cross(&pr->piece[pr->porder[nd->first + k]], y);
            if (!isnan(cx) && (x >= 0.0 ? x < cx : cx < x))
                in ^= 1;
        }
    }
    for (size_t i = 0; i < pr->n_circle; i++) {
        const fastf_t *c = pr->circle[i];
        if ((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) < c[2])
            in ^= 1;
    }
    return in;
}
