/*
 * extrude_tess.cpp: the extrusion as one closed shell: the sketch's loops
 * drawn at the tessellation tolerance become one face at V (the first
 * loop no other contains as its outer loop, holes opposite, islands and
 * further outer loops alike), turned against h, and swept along h.
 *
 * Invariant: every refusal that the stored data can cause (no sketch, a
 * bad segment, a curve without control points, an arc without a circle,
 * an open loop, a NURBS segment among several loops, loops that cannot be
 * ordered, a loop of fewer than three points) comes before the region is
 * made; a failure after it kills the region.  The loop tables and vertex
 * arrays are freed on every way out, and the drawing's chunks return to
 * the shared free list.
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/rtg.h"
#include "virer/primitives/common/prim_tess.h"
#include "voziva/nmg.h"
#include "voziva/nmg_extrude.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"

#define TESS_UNIT_SQ  1.1920928955078125e-7
#define TESS_UNIT_MIN 2.220446049250313e-16

/* What the face building shares. */
struct tess_state {
    const struct rt_extrude_internal *eip;
    const struct kg_tess_tol *ttol;
    struct extrude_loop *loops;
    size_t nloops;
    size_t *ncontain; /* loops containing loop i */
    size_t *npts;     /* points of loop i */
    size_t maxpts;
};

static const char *tess_name(const struct rt_extrude_internal *eip)
{
    return eip->sketch_name ? eip->sketch_name : "";
}

/* 1 when every arc of sp has a circle (refused otherwise, logged). */
static int tess_arcs_ok(const struct rt_extrude_internal *eip)
{
    const struct rt_sketch_internal *sp = eip->sketch;
    for (size_t i = 0; i < sp->curve.count; i++) {
        const struct carc_seg *c = (const struct carc_seg *)sp->curve.segment[i];
        if (c->magic != CURVE_CARC_MAGIC)
            continue;
        const fastf_t *s = sp->verts[c->start], *e = sp->verts[c->end];
        point2d_t ctr;
        int ok = c->radius < 0.0 ? hypot(s[0] - e[0], s[1] - e[1]) > 0.0
                                 : c->radius > 0.0 && rt_sketch_arc_center(sp, c, ctr);
        if (!ok) {
            ku_log("rt_extrude_tess: an arc of sketch %s has no circle\n", tess_name(eip));
            return 0;
        }
    }
    return 1;
}

/* 1 when no loop of several holds a NURBS segment (their nesting cannot
 * be judged soundly). */
static int tess_nurbs_ok(const struct tess_state *ts)
{
    if (ts->nloops < 2)
        return 1;
    for (size_t i = 0; i < ts->nloops; i++)
        for (size_t k = 0; k < ts->loops[i].count; k++)
            if (*(const uint32_t *)ts->loops[i].seg[k] == CURVE_NURB_MAGIC) {
                ku_log("rt_extrude_tess: sketch %s holds a NURBS segment among several loops\n",
                       tess_name(ts->eip));
                return 0;
            }
    return 1;
}

/* Containment counts of every loop: 0, or -1 (logged). */
static int tess_classify(struct tess_state *ts)
{
    const struct rt_sketch_internal *sp = ts->eip->sketch;
    for (size_t i = 0; i < ts->nloops; i++) {
        for (size_t j = i + 1; j < ts->nloops; j++) {
            switch (classify_loop_pair(&ts->loops[i], &ts->loops[j], sp)) {
            case 1: ts->ncontain[i]++; break;
            case 2: ts->ncontain[j]++; break;
            case 3: break;
            default: ku_log("rt_extrude_tess: Failed to classify loops!!\n"); return -1;
            }
        }
    }
    return 0;
}

/* Draws loop lp into vhead; the number of points (line draws), or -1. */
static long tess_draw(struct ku_list *vhead, const struct tess_state *ts,
                      const struct extrude_loop *lp)
{
    const struct rt_extrude_internal *eip = ts->eip;
    for (size_t k = 0; k < lp->count; k++)
        if (seg_to_vlist(vhead, ts->ttol, eip->V, eip->u_vec, eip->v_vec, eip->sketch,
                         lp->seg[k]) != 0)
            return -1;
    long n = 0;
    for (const struct ku_list *c = vhead->forw; c != vhead; c = c->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)c;
        for (size_t i = 0; i < vp->nused; i++)
            if (vp->cmd[i] == KN_VLIST_LINE_DRAW)
                n++;
    }
    return n;
}

static void tess_release(struct ku_list *vhead)
{
    while (!ku_list_is_empty(vhead)) {
        struct ku_list *lp = vhead->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

/* The points of the line draws of vhead into pts (n of them). */
static void tess_points(const struct ku_list *vhead, point_t *pts)
{
    size_t k = 0;
    for (const struct ku_list *c = vhead->forw; c != vhead; c = c->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)c;
        for (size_t i = 0; i < vp->nused; i++)
            if (vp->cmd[i] == KN_VLIST_LINE_DRAW) {
                KN_VMOVE(pts[k], vp->pt[i]);
                k++;
            }
    }
}

/* Newell's normal of the closed polygon pts[0..n). */
static void tess_newell(vect_t nrm, const point_t *pts, size_t n)
{
    KN_VSETALL(nrm, 0.0);
    for (size_t i = 0; i < n; i++) {
        const fastf_t *a = pts[(i + n - 1) % n], *b = pts[i];
        vect_t c;
        KN_VCROSS(c, a, b);
        KN_VADD2(nrm, nrm, c);
    }
    fastf_t sq = KN_MAGSQ(nrm);
    if (fabs(sq - 1.0) >= TESS_UNIT_SQ) {
        fastf_t len = sqrt(sq);
        if (len < TESS_UNIT_MIN)
            KN_VSETALL(nrm, 0.0);
        else
            KN_VSCALE(nrm, nrm, 1.0 / len);
    }
}

/* Points of every loop, drawn once to count them (and refuse loops of
 * fewer than three points): 0, or -1. */
static int tess_count_points(struct tess_state *ts)
{
    struct ku_list vhead;
    ku_list_init(&vhead);
    double faces = 2.0;
    for (size_t i = 0; i < ts->nloops; i++) {
        long n = tess_draw(&vhead, ts, &ts->loops[i]);
        tess_release(&vhead);
        if (n < 3) {
            ku_log("rt_extrude_tess: a loop of sketch %s draws fewer than three points\n",
                   tess_name(ts->eip));
            return -1;
        }
        ts->npts[i] = (size_t)n;
        if ((size_t)n > ts->maxpts)
            ts->maxpts = (size_t)n;
        faces += (double)n;
    }
    return prim_tess_fits("rt_extrude_tess", faces) ? 0 : -1;
}

/* 1 when the n points, at the bottom and moved by h, resolve to the
 * distance tolerance (logged otherwise). */
static int tess_resolvable(const point_t *pts, size_t n, const vect_t h, const struct kn_tol *tol)
{
    fastf_t far = 0.0;
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            far = fmax(far, fmax(fabs(pts[i][k]), fabs(pts[i][k] + h[k])));
    const point_t q = { far, far, far };
    return prim_tess_resolvable("rt_extrude_tess", q, 1, tol);
}

/* The outer loop as the face: the faceuse whose normal runs against h,
 * or null (logged). */
static struct faceuse *tess_outer(struct shell *s, const struct tess_state *ts, size_t outer,
                                  point_t *pts, struct vertex **verts, struct vertex ***vp,
                                  const struct kn_tol *tol)
{
    struct ku_list vhead;
    ku_list_init(&vhead);
    (void)tess_draw(&vhead, ts, &ts->loops[outer]);
    tess_points(&vhead, pts);
    tess_release(&vhead);
    size_t n = ts->npts[outer];
    if (!tess_resolvable(pts, n, ts->eip->h, tol))
        return NULL;
    for (size_t i = 0; i < n; i++) {
        verts[i] = NULL;
        vp[i] = &verts[i];
    }
    struct faceuse *fu = nmg_cmface(s, vp, (int)n);
    for (size_t i = 0; i < n; i++)
        nmg_vertex_gv(verts[i], pts[i]);
    plane_t pl;
    if (!prim_tess_face_has_length("rt_extrude_tess", fu) ||
        nmg_calc_face_plane(fu, pl, rt_vlfree()) != 0) {
        ku_log("Failed to calculate face plane for extrusion\n");
        return NULL;
    }
    nmg_face_g(fu, pl);
    if (KN_VDOT(pl, ts->eip->h) > 0.0) {
        nmg_reverse_face(fu);
        fu = fu->fumate_p;
    }
    return fu;
}

/* Loop i as a loop of fu: a hole when an odd number of loops contain it. */
static int tess_inner(struct shell *s, struct faceuse *fu, const struct tess_state *ts, size_t i,
                      point_t *pts, struct vertex **verts, const struct kn_tol *tol)
{
    struct ku_list vhead;
    ku_list_init(&vhead);
    (void)tess_draw(&vhead, ts, &ts->loops[i]);
    tess_points(&vhead, pts);
    tess_release(&vhead);
    size_t n = ts->npts[i];
    if (!tess_resolvable(pts, n, ts->eip->h, tol))
        return -1;
    int hole = (int)(ts->ncontain[i] & 1);
    vect_t nrm;
    tess_newell(nrm, pts, n);
    fastf_t nh = KN_VDOT(nrm, ts->eip->h);
    int reverse = (!hole && nh > 0.0) || (hole && nh < 0.0);
    for (size_t k = 0; k < n; k++)
        verts[k] = NULL;
    (void)nmg_add_loop_to_face(s, fu, verts, (int)n, hole ? OT_OPPOSITE : OT_SAME);
    for (size_t k = 0; k < n; k++)
        nmg_vertex_gv(verts[k], pts[reverse ? n - 1 - k : k]);
    return prim_tess_face_has_length("rt_extrude_tess", fu) ? 0 : -1;
}

/* Builds the region once everything is known to be drawable. */
static int tess_build(struct nmgregion **r, struct model *m, struct tess_state *ts, size_t outer,
                      const struct kn_tol *tol)
{
    point_t *pts = (point_t *)ku_malloc(sizeof(point_t) * ts->maxpts, "extrude tess points");
    struct vertex **verts =
        (struct vertex **)ku_malloc(sizeof(*verts) * ts->maxpts, "extrude tess verts");
    struct vertex ***vp =
        (struct vertex ***)ku_malloc(sizeof(*vp) * ts->maxpts, "extrude tess vertex refs");
    *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)(*r)->s_hd.forw;
    int rc = 0;
    struct faceuse *fu = tess_outer(s, ts, outer, pts, verts, vp, tol);
    if (!fu)
        rc = -1;
    for (size_t i = 0; rc == 0 && i < ts->nloops; i++)
        if (i != outer)
            rc = tess_inner(s, fu, ts, i, pts, verts, tol);
    /* the sweep glues its faces and cannot survive vertices that fuse */
    if (rc == 0 && !prim_tess_shell_fusable("rt_extrude_tess", s, tol))
        rc = -1;
    if (rc == 0 && nmg_extrude_face(fu, ts->eip->h, rt_vlfree(), tol) < 0) {
        ku_log("Failed to extrude face sketch\n");
        rc = -1;
    }
    if (rc == 0) {
        nmg_region_a(*r, tol);
    } else {
        nmg_kr(*r);
        *r = NULL;
    }
    ku_free(pts, "extrude tess points");
    ku_free(verts, "extrude tess verts");
    ku_free(vp, "extrude tess vertex refs");
    return rc;
}

/* 1 when seg has the first and last control point loops are joined by
 * (a sketch built in memory may hold a curve without them). */
static int tess_ends_ok(const void *seg)
{
    switch (*(const uint32_t *)seg) {
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        return b->degree >= 0 && b->ctl_points != NULL;
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        return n->c_size > 0 && n->ctl_points != NULL;
    }
    default: return 1;
    }
}

/* The checks of the record before any loop is looked at: 0, 1 (nothing
 * to make) or -1. */
static int tess_check(const struct rt_extrude_internal *eip)
{
    const struct rt_sketch_internal *sp = eip->sketch;
    if (!sp) {
        ku_log("rt_extrude_tess: ERROR: no sketch for extrusion!\n");
        return -1;
    }
    RT_CK_SKETCH(sp);
    if (sp->curve.count == 0)
        return 1;
    if (rt_check_sketch_curve(&sp->curve, sp, 1) != 0) {
        ku_log("ERROR: referenced sketch (%s) is bad!\n", tess_name(eip));
        return -1;
    }
    for (size_t i = 0; i < sp->curve.count; i++)
        if (!tess_ends_ok(sp->curve.segment[i])) {
            ku_log("rt_extrude_tess: a curve of sketch %s has no control points\n",
                   tess_name(eip));
            return -1;
        }
    const fastf_t *vals[4] = { eip->V, eip->h, eip->u_vec, eip->v_vec };
    for (int i = 0; i < 4; i++)
        if (!prim_tess_finite("rt_extrude_tess", vals[i], 3))
            return -1;
    if (sp->vert_count &&
        !prim_tess_finite("rt_extrude_tess", &sp->verts[0][0], 2 * sp->vert_count))
        return -1;
    return tess_arcs_ok(eip) ? 0 : -1;
}

/* 1 when the top lies clear of the bottom: the sweep's side edges must
 * outlast the vertex fusing distance (logged otherwise). */
static int tess_height_ok(const struct rt_extrude_internal *eip, const struct kn_tol *tol)
{
    vect_t n;
    KN_VCROSS(n, eip->u_vec, eip->v_vec);
    fastf_t nl = KN_MAGNITUDE(n);
    if (!(nl > 0.0) || !(fabs(KN_VDOT(n, eip->h)) / nl > 4.0 * tol->dist)) {
        ku_log("rt_extrude_tess: extrusion of sketch %s is too thin to tessellate\n",
               tess_name(eip));
        return 0;
    }
    return 1;
}

int rt_extrude_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    NMG_CK_MODEL(m);
    (void)rt_vlfree(); /* the shared free list exists from here on */
    KN_CK_TOL(tol);
    int ck = tess_check(eip);
    if (ck != 0)
        return ck > 0 ? 0 : -1;
    if (!tess_height_ok(eip, tol))
        return -1;
    struct tess_state ts;
    memset(&ts, 0, sizeof(ts));
    ts.eip = eip;
    static const struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    ts.ttol = ttol ? ttol : &none;
    if (extrude_find_loops(eip->sketch, &ts.loops, &ts.nloops) != RT_EXTRUDE_OK) {
        ku_log("rt_extrude_tess: A loop is not closed in sketch %s\n", tess_name(eip));
        ku_log("\ttessellation failed!!\n");
        return RT_EXTRUDE_OPEN_LOOP;
    }
    ts.ncontain = (size_t *)ku_calloc(ts.nloops, sizeof(size_t), "containing_loops");
    ts.npts = (size_t *)ku_calloc(ts.nloops, sizeof(size_t), "extrude loop points");
    int rc = tess_nurbs_ok(&ts) && tess_classify(&ts) == 0 ? 0 : -1;
    size_t outer = ts.nloops;
    if (rc == 0) {
        for (size_t i = 0; i < ts.nloops && outer == ts.nloops; i++)
            if (ts.ncontain[i] == 0)
                outer = i;
        if (outer == ts.nloops) {
            ku_log("No outer loop in sketch %s\n", tess_name(eip));
            ku_log("\ttessellation failed\n");
            rc = -1;
        }
    }
    if (rc == 0)
        rc = tess_count_points(&ts);
    if (rc == 0)
        rc = tess_build(r, m, &ts, outer, tol);
    ku_free(ts.ncontain, "containing_loops");
    ku_free(ts.npts, "extrude loop points");
    extrude_loops_free(ts.loops, ts.nloops);
    return rc;
}
