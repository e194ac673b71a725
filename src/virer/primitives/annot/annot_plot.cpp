/*
 * annot_plot.cpp: the annotation drawn in screen space: a display-space
 * command at V, every segment as moves and draws of (x, y, 0) points built
 * from the vertices alone, labels in the vector font placed by one of nine
 * positions, and a model-space command.
 *
 * Invariant: the record is only read.  A segment is drawn only when every
 * vertex it names exists and its arrays can be read; a NURBS curve is
 * evaluated only over a finite, non-decreasing knot vector of points +
 * order knots, and a Bezier curve only over finite points, so neither the
 * evaluator's range error nor an endless subdivision can be reached.
 * Chord counts are bounded (arcs and circles 3600, NURBS 500 intervals,
 * Bezier pieces by a work allowance), so a drawing always ends.
 */
#include "virer/primitives/annot.h"

#include <limits.h>
#include <math.h>

#include "kg/tess_tol.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/vectfont.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/profile_plot.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nurb.h"
#include "voziva/nurb_bezier.h"
#include "voziva/nurb_util.h"

#define ANNOT_TEXT_SIZE   5.0
#define ANNOT_TEXT_ROT    0.0
#define ANNOT_TINY        1e-77
#define ANNOT_UNIT_SQ_TOL 1.1920928955078125e-07
#define ANNOT_ZERO_LEN    2.220446049250313e-16
#define ANNOT_MIN_INTERV  3
#define ANNOT_MAX_INTERV  500
#define ANNOT_ARC_MIN     3
/* The most chords of one arc or circle (the wireframes' curve cap): a
 * radius far beyond the absolute tolerance asks for angle steps that
 * round to zero. */
#define ANNOT_MAX_CHORDS PRIM_PLOT_MAX_POINTS
/* Beyond these a curve is drawn as its control polygon: the work of a
 * subdivision or an evaluation grows with the square of the degree. */
#define ANNOT_MAX_BEZ_DEG  1000
#define ANNOT_MAX_NURB_ORD 32

static void plot_cmd(struct ku_list *vhead, fastf_t x, fastf_t y, int cmd)
{
    point_t p = { x, y, 0.0 };
    kn_vlist_append(vhead, rt_vlfree(), p, cmd);
}

static void plot_vert(struct ku_list *vhead, const struct rt_annot_internal *a, int i, int cmd)
{
    plot_cmd(vhead, a->verts[i][0], a->verts[i][1], cmd);
}

static int plot_idx_ok(const struct rt_annot_internal *a, int i)
{
    return i >= 0 && (size_t)i < a->vert_count;
}

/* 1 when the n indices of ctl exist (n <= 0: none to check). */
static int plot_all_ok(const struct rt_annot_internal *a, const int *ctl, long n)
{
    for (long i = 0; i < n; i++)
        if (!plot_idx_ok(a, ctl[i]))
            return 0;
    return 1;
}

/* |ceil(x)| as a chord count within 1 .. ANNOT_MAX_CHORDS. */
static int plot_chords(fastf_t x)
{
    fastf_t n = fabs(ceil(x));
    if (!(n < ANNOT_MAX_CHORDS))
        return ANNOT_MAX_CHORDS;
    return n < 1.0 ? 1 : (int)n;
}

/* ---- circles and arcs ---- */

static void plot_circle(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                        const struct rt_annot_internal *a, const struct carc_seg *c)
{
    const fastf_t *s = a->verts[c->start], *ctr = a->verts[c->end];
    fastf_t r1[2] = { s[0] - ctr[0], s[1] - ctr[1] };
    fastf_t len1 = hypot(r1[0], r1[1]);
    /* R1 turned by +90 degrees about z, made unit, at the length of R1 */
    fastf_t r2[2] = { -r1[1], r1[0] };
    fastf_t sq = r2[0] * r2[0] + r2[1] * r2[1];
    if (fabs(sq - 1.0) >= ANNOT_UNIT_SQ_TOL) {
        fastf_t len = sqrt(sq);
        fastf_t f = len < ANNOT_ZERO_LEN ? 0.0 : 1.0 / len;
        r2[0] *= f;
        r2[1] *= f;
    }
    r2[0] *= len1;
    r2[1] *= len1;
    int n = plot_chords(2.0 * M_PI / rt_profile_angle_step(ttol, len1));
    fastf_t delta = 2.0 * M_PI / n, cd = cos(delta), sd = sin(delta);
    fastf_t co = 1.0, si = 0.0;
    plot_cmd(vhead, s[0], s[1], KN_VLIST_LINE_MOVE);
    for (int i = 1; i < n; i++) {
        fastf_t nc = co * cd - si * sd;
        si = co * sd + si * cd;
        co = nc;
        plot_cmd(vhead, ctr[0] + co * r1[0] + si * r2[0], ctr[1] + co * r1[1] + si * r2[1],
                 KN_VLIST_LINE_DRAW);
    }
    plot_cmd(vhead, s[0], s[1], KN_VLIST_LINE_DRAW);
}

static void plot_arc(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                     const struct rt_annot_internal *a, const struct carc_seg *c)
{
    fastf_t r = c->radius;
    if (r <= ANNOT_TINY) {
        ku_log("Radius too small in annotation!\n");
        return;
    }
    const fastf_t *s = a->verts[c->start], *e = a->verts[c->end];
    fastf_t m[2] = { (s[0] + e[0]) / 2.0, (s[1] + e[1]) / 2.0 };
    fastf_t h[2] = { m[0] - s[0], m[1] - s[1] };
    fastf_t h2 = h[0] * h[0] + h[1] * h[1];
    if (h2 <= ANNOT_TINY) {
        ku_log("start and end points are too close together in circular arc of annotation\n");
        return;
    }
    /* written so that a value that is not a number is refused too */
    if (!(r * r - h2 >= 0.0)) {
        ku_log("Impossible radius for specified start and end points in circular arc\n");
        return;
    }
    fastf_t hl = sqrt(h2), d = sqrt(r * r - h2);
    fastf_t p[2] = { -h[1] / hl, h[0] / hl };
    fastf_t ctr[2] = { m[0] + d * p[0], m[1] + d * p[1] };
    fastf_t cross = (e[0] - s[0]) * (ctr[1] - s[1]) - (e[1] - s[1]) * (ctr[0] - s[0]);
    if (!(c->center_is_left && cross > 0.0)) {
        ctr[0] = m[0] - d * p[0];
        ctr[1] = m[1] - d * p[1];
    }
    fastf_t a0 = atan2(s[1] - ctr[1], s[0] - ctr[0]), a1 = atan2(e[1] - ctr[1], e[0] - ctr[0]);
    if (c->orientation) {
        while (a1 > a0)
            a1 -= 2.0 * M_PI;
    } else {
        while (a0 > a1)
            a1 += 2.0 * M_PI;
    }
    fastf_t sweep = a1 - a0;
    int n = plot_chords(sweep / rt_profile_angle_step(ttol, r));
    if (n < ANNOT_ARC_MIN)
        n = ANNOT_ARC_MIN;
    fastf_t delta = sweep / n, cd = cos(delta), sd = sin(delta);
    fastf_t v[2] = { s[0] - ctr[0], s[1] - ctr[1] };
    plot_cmd(vhead, s[0], s[1], KN_VLIST_LINE_MOVE);
    for (int i = 1; i <= n; i++) {
        fastf_t x = v[0] * cd - v[1] * sd;
        v[1] = v[0] * sd + v[1] * cd;
        v[0] = x;
        plot_cmd(vhead, ctr[0] + v[0], ctr[1] + v[1], KN_VLIST_LINE_DRAW);
    }
}

static int plot_carc(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                     const struct rt_annot_internal *a, const struct carc_seg *c)
{
    if (!plot_idx_ok(a, c->start) || !plot_idx_ok(a, c->end))
        return 1;
    if (c->radius <= 0.0)
        plot_circle(vhead, ttol, a, c);
    else
        plot_arc(vhead, ttol, a, c);
    return 0;
}

/* ---- NURBS ---- */

/* 1 when the knots of n fit its points: points + order of them, finite
 * and non-decreasing, with at least order points. */
static int plot_knots_ok(const struct nurb_seg *n)
{
    if (n->c_size < n->order || !n->k.knots || (long)n->k.k_size != (long)n->c_size + n->order)
        return 0;
    for (int i = 0; i < n->k.k_size; i++)
        if (!isfinite(n->k.knots[i]) || (i > 0 && n->k.knots[i] < n->k.knots[i - 1]))
            return 0;
    return 1;
}

static void plot_nurb_polygon(struct ku_list *vhead, const struct rt_annot_internal *a,
                              const struct nurb_seg *n)
{
    int rat = n->pt_type & 1;
    for (int i = 0; i < n->c_size; i++) {
        const fastf_t *p = a->verts[n->ctl_points[i]];
        fastf_t f = rat ? 1.0 / n->weights[i] : 1.0;
        plot_cmd(vhead, p[0] * f, p[1] * f, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
}

static void plot_nurb_curve(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                            const struct rt_annot_internal *a, const struct nurb_seg *n)
{
    int rat = n->pt_type & 1, nc = rat ? 4 : 3;
    struct edge_g_cnurb *crv =
        nmg_nurb_new_cnurb(n->order, n->k.k_size, n->c_size, rat ? 133 : 100);
    for (int i = 0; i < n->k.k_size; i++)
        crv->k.knots[i] = n->k.knots[i];
    for (int i = 0; i < n->c_size; i++) {
        fastf_t *cp = crv->ctl_points + (size_t)i * nc;
        cp[0] = a->verts[n->ctl_points[i]][0];
        cp[1] = a->verts[n->ctl_points[i]][1];
        cp[2] = 0.0;
        if (rat)
            cp[3] = n->weights[i];
    }
    fastf_t eps = rt_profile_chord_tol(ttol, rt_profile_diag(a->verts, n->ctl_points, n->c_size));
    fastf_t step = nmg_cnurb_par_edge(crv, eps);
    /* where every parameter has its full set of points: the first to the
     * last knot for a clamped vector */
    fastf_t t0 = n->k.knots[n->order - 1], t1 = n->k.knots[n->c_size];
    fastf_t nd = ceil((t1 - t0) / step);
    int count = nd > ANNOT_MIN_INTERV ? (nd < INT_MAX ? (int)nd : INT_MAX) : ANNOT_MIN_INTERV;
    if (count > ANNOT_MAX_INTERV) {
        ku_log("num_intervals was %d, clamped to 500\n", count);
        count = ANNOT_MAX_INTERV;
    }
    for (int i = 0; i <= count; i++) {
        fastf_t pt[4];
        fastf_t t = i == count ? t1 : t0 + i * (t1 - t0) / count;
        nmg_nurb_c_eval(crv, t, pt);
        if (rat)
            KN_VSCALE(pt, pt, 1.0 / pt[3]);
        kn_vlist_append(vhead, rt_vlfree(), pt, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
    nmg_nurb_free_cnurb(crv);
}

static int plot_nurb(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                     const struct rt_annot_internal *a, const struct nurb_seg *n)
{
    if (n->c_size < 1 || !n->ctl_points || !plot_all_ok(a, n->ctl_points, n->c_size))
        return 1;
    if ((n->pt_type & 1) && !n->weights)
        return 1;
    if (n->order < 3 || n->order > ANNOT_MAX_NURB_ORD) {
        plot_nurb_polygon(vhead, a, n);
        return 0;
    }
    if (!plot_knots_ok(n))
        return 1;
    plot_nurb_curve(vhead, ttol, a, n);
    return 0;
}

/* ---- Bezier ---- */

static void plot_emit(void *ctx, fastf_t x, fastf_t y, int cmd)
{
    plot_cmd((struct ku_list *)ctx, x, y, cmd);
}

static void plot_bezier_curve(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                              const struct rt_annot_internal *a, const struct bezier_seg *b)
{
    struct profile_sink sink = { plot_emit, vhead };
    const int *ctl = b->ctl_points;
    rt_profile_bezier(&sink, a->verts, ctl, b->degree,
                      rt_profile_chord_tol(ttol, rt_profile_diag(a->verts, ctl, b->degree + 1)));
}

static int plot_bezier(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                       const struct rt_annot_internal *a, const struct bezier_seg *b)
{
    int bad =
        b->degree >= 0 && (!b->ctl_points || !plot_all_ok(a, b->ctl_points, (long)b->degree + 1));
    if (b->degree < 1) {
        ku_log("g_annot: ERROR: Bezier curve with illegal degree (%d)\n", b->degree);
        return bad + 1;
    }
    if (bad)
        return 1;
    const int *ctl = b->ctl_points;
    for (int i = 0; i <= b->degree; i++)
        if (!isfinite(a->verts[ctl[i]][0]) || !isfinite(a->verts[ctl[i]][1]))
            return 1;
    if (b->degree == 1 || b->degree > ANNOT_MAX_BEZ_DEG) {
        for (int i = 0; i <= b->degree; i++)
            plot_vert(vhead, a, ctl[i], i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
        return 0;
    }
    plot_bezier_curve(vhead, ttol, a, b);
    return 0;
}

/* ---- text ---- */

/* Hands the chunks of a scratch list back to the shared free list. */
static void plot_release(struct ku_list *head)
{
    while (!ku_list_is_empty(head)) {
        struct ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

int rt_annot_txt_anchor(const struct rt_annot_internal *a, const struct txt_seg *t,
                        point2d_t anchor)
{
    if (!plot_idx_ok(a, t->ref_pt) || !rt_annot_pos_name(t->rel_pos))
        return 1;
    fastf_t x = a->verts[t->ref_pt][0], y = a->verts[t->ref_pt][1];
    struct ku_list scratch;
    ku_list_init(&scratch);
    kn_vlist_2d_text(&scratch, rt_vlfree(), ku_vls_addr(&t->label), x, y, ANNOT_TEXT_SIZE,
                     ANNOT_TEXT_ROT);
    point_t bmin = { INFINITY, INFINITY, INFINITY }, bmax = { -INFINITY, -INFINITY, -INFINITY };
    (void)kn_vlist_bbox(&scratch, bmin, bmax, NULL);
    plot_release(&scratch);
    fastf_t w = bmax[0] - x, h = bmax[1] - y;
    int col = (t->rel_pos - 1) % 3, row = (t->rel_pos - 1) / 3;
    /* bottom and middle rows start a left label 1 to the right; the top
     * row does not */
    anchor[0] = col == 0 ? (row < 2 ? x + 1.0 : x) : col == 1 ? x - w / 2.0 : x - w;
    anchor[1] = row == 0 ? y : row == 1 ? y - h / 2.0 : y - h;
    return 0;
}

static int plot_txt(struct ku_list *vhead, const struct rt_annot_internal *a,
                    const struct txt_seg *t)
{
    point2d_t at;
    if (rt_annot_txt_anchor(a, t, at) != 0)
        return 1;
    kn_vlist_2d_text(vhead, rt_vlfree(), ku_vls_addr(&t->label), at[0], at[1], ANNOT_TEXT_SIZE,
                     ANNOT_TEXT_ROT);
    return 0;
}

/* ---- slots ---- */

int rt_annot_seg_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol,
                          const struct rt_annot_internal *annot, const void *seg)
{
    static const struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    if (!ttol)
        ttol = &none;
    switch (seg ? *(const uint32_t *)seg : 0) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        if (!plot_idx_ok(annot, l->start) || !plot_idx_ok(annot, l->end))
            return 1;
        plot_vert(vhead, annot, l->start, KN_VLIST_LINE_MOVE);
        plot_vert(vhead, annot, l->end, KN_VLIST_LINE_DRAW);
        return 0;
    }
    case CURVE_CARC_MAGIC: return plot_carc(vhead, ttol, annot, (const struct carc_seg *)seg);
    case CURVE_NURB_MAGIC: return plot_nurb(vhead, ttol, annot, (const struct nurb_seg *)seg);
    case CURVE_BEZIER_MAGIC: return plot_bezier(vhead, ttol, annot, (const struct bezier_seg *)seg);
    case ANN_TSEG_MAGIC: return plot_txt(vhead, annot, (const struct txt_seg *)seg);
    default: ku_log("seg_to_vlist: ERROR: unrecognized segment type!\n"); return 0;
    }
}

int rt_annot_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info)
{
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_annot_internal *annot = (const struct rt_annot_internal *)ip->idb_ptr;
    RT_CK_ANNOT(annot);
    kn_vlist_append(vhead, rt_vlfree(), annot->V, KN_VLIST_DISPLAY_SPACE);
    int bad = 0;
    for (size_t i = 0; i < annot->ant.count; i++)
        bad += rt_annot_seg_to_vlist(vhead, ttol, annot, annot->ant.segments[i]);
    kn_vlist_append(vhead, rt_vlfree(), annot->V, KN_VLIST_MODEL_SPACE);
    if (bad > 0) {
        ku_log("WARNING: Errors in annotation (%d segments reference non-existent vertices)\n",
               bad);
        return RT_ANNOT_BAD;
    }
    return RT_ANNOT_OK;
}
