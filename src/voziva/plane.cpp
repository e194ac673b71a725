/*
 * plane.cpp: plane equations of faces and loops, loop areas and loop
 * winding.
 *
 * Invariant: only nmg_calc_face_g writes to the model (the face's plane);
 * every other routine reads.  A face fit looks at each distinct vertex
 * once, gathered in a plain array sorted by structure index, so its cost
 * grows with the face's size and not with the model's, and its result
 * does not depend on where the vertices were allocated.
 */
#include "voziva/nmg_plane.h"

#include <math.h>
#include <stdlib.h>

#include "kn/mat.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"
#include "unit_internal.h"

#define PLANE_DEBUG_LOOP 0x100
#define PLANE_SNAP_TOL   1.1920928955078125e-7
#define PLANE_FAR        1e73
/* Gathered vertices a face fit keeps on the stack before it allocates. */
#define PLANE_STACK_VERTS 64
/* Spread off the line, relative to the spread along it, below which a
 * vertex set counts as spanning no plane: only rounding noise is left. */
#define PLANE_LINE_REL 1e-12

/* The coordinates of eu's start vertex. */
static const fastf_t *plane_pt(const struct edgeuse *eu)
{
    const struct vertex *v = eu->vu_p->v_p;
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

/* The edgeuse after eu in lu, the last wrapping to the first. */
static const struct edgeuse *plane_next(const struct edgeuse *eu, const struct loopuse *lu)
{
    const struct ku_list *n = eu->l.forw;
    if (n == &lu->down_hd)
        n = n->forw;
    return (const struct edgeuse *)n;
}

static int plane_is_edge_loop(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

static int plane_vzero(const fastf_t *v)
{
    return KN_ZERO(v[0]) && KN_ZERO(v[1]) && KN_ZERO(v[2]);
}

static void plane_negate(plane_t pl)
{
    for (int k = 0; k < 4; k++)
        pl[k] = -pl[k];
}

/* Adds the Newell terms of the edge p -> q to n. */
static void plane_newell_add(vect_t n, const fastf_t *p, const fastf_t *q)
{
    n[0] += (p[2] + q[2]) * (p[1] - q[1]);
    n[1] += (p[0] + q[0]) * (p[2] - q[2]);
    n[2] += (p[0] - q[0]) * (p[1] + q[1]);
}

void nmg_loop_plane_newell(const struct loopuse *lu, plane_t pl)
{
    NMG_CK_LOOPUSE(lu);
    for (int k = 0; k < 4; k++)
        pl[k] = 0.0;
    if (!plane_is_edge_loop(lu) || nmg_loop_is_a_crack(lu))
        return;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        plane_newell_add(pl, plane_pt(eu), plane_pt(plane_next(eu, lu)));
    }
    voziva_unitize(pl);
    fastf_t hi = -PLANE_FAR, lo = PLANE_FAR;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        fastf_t d = KN_VDOT(pl, plane_pt(eu));
        if (d > hi)
            hi = d;
        if (d < lo)
            lo = d;
    }
    pl[3] = (hi + lo) * 0.5;
    if (lu->orientation == OT_OPPOSITE)
        plane_negate(pl);
}

double nmg_loop_plane_area(const struct loopuse *lu, plane_t pl)
{
    NMG_CK_LOOPUSE(lu);
    if (!plane_is_edge_loop(lu) || nmg_loop_is_a_crack(lu))
        return -1.0;
    const struct edgeuse *eu;
    const fastf_t *p0 = plane_pt(NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd));
    vect_t n = { 0.0, 0.0, 0.0 };
    int count = 0;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        vect_t a, b, c;
        KN_VSUB2(a, plane_pt(eu), p0);
        KN_VSUB2(b, plane_pt(plane_next(eu, lu)), p0);
        KN_VCROSS(c, a, b);
        KN_VADD2(n, n, c);
        count++;
    }
    fastf_t len = KN_MAGNITUDE(n);
    if (len < KN_UNIT_LEN_MIN)
        return -1.0;
    voziva_unitize(n);
    if (count < 3)
        return -1.0;
    fastf_t sum = 0.0;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    sum += KN_VDOT(n, plane_pt(eu));
    KN_VMOVE(pl, n);
    pl[3] = sum / count;
    return len * 0.5;
}

/* x replaced by its nearest integer when within 2^-23 of it. */
static fastf_t plane_snap(fastf_t x)
{
    fastf_t r = rint(x);
    return fabs(x - r) < PLANE_SNAP_TOL ? r : x;
}

/* snap(k p - r) coordinate by coordinate. */
static void plane_scaled(point_t out, const fastf_t *p, fastf_t k, const point_t r)
{
    for (int i = 0; i < 3; i++)
        out[i] = plane_snap(k * p[i] - r[i]);
}

/* The scale of nmg_loop_plane_area2: 0.5 over the smallest non-zero
 * coordinate, kept within [1, 1 / tol->dist]; 0 for fewer than 3 uses. */
static fastf_t plane_area2_scale(const struct loopuse *lu, const struct kn_tol *tol)
{
    fastf_t s = PLANE_FAR;
    int count = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        const fastf_t *p = plane_pt(eu);
        for (int i = 0; i < 3; i++) {
            fastf_t a = fabs(p[i]);
            if (a > KN_NEAR_ZERO && a < s)
                s = a;
        }
        count++;
    }
    if (count < 3)
        return 0.0;
    fastf_t k = 0.5 / s;
    if (k < 1.0)
        k = 1.0;
    else if (k > 1.0 / tol->dist)
        k = 1.0 / tol->dist;
    return k;
}

/* The winding normal of lu on scaled, snapped coordinates into n (unit):
 * 0, or -1 when it has no direction. */
static int plane_area2_normal(vect_t n, const struct loopuse *lu, fastf_t k)
{
    point_t r;
    const fastf_t *p0 = plane_pt(NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd));
    for (int i = 0; i < 3; i++)
        r[i] = plane_snap(p0[i]) * k;
    KN_VZERO(n);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        point_t p, q;
        plane_scaled(p, plane_pt(eu), k, r);
        plane_scaled(q, plane_pt(plane_next(eu, lu)), k, r);
        vect_t d;
        KN_VSUB2(d, p, q);
        for (int i = 0; i < 3; i++)
            if (KN_ZERO(d[i]))
                d[i] = 0.0;
        n[0] += (p[2] + q[2]) * d[1];
        n[1] += (p[0] + q[0]) * d[2];
        n[2] += d[0] * (p[1] + q[1]);
    }
    if (plane_vzero(n))
        return -1;
    for (int i = 0; i < 3; i++)
        n[i] = plane_snap(n[i]);
    fastf_t len = KN_MAGNITUDE(n);
    if (KN_ZERO(len))
        return -1;
    KN_VSCALE(n, n, 1.0 / len);
    return 0;
}

double nmg_loop_plane_area2(const struct loopuse *lu, plane_t pl, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    for (int k = 0; k < 4; k++)
        pl[k] = 0.0;
    if (!plane_is_edge_loop(lu))
        return 0.0;
    fastf_t k = plane_area2_scale(lu, tol);
    if (k == 0.0)
        return 0.0;
    vect_t n;
    if (plane_area2_normal(n, lu, k) < 0)
        return 0.0;
    KN_VMOVE(pl, n);
    static const vect_t plus_z = { 0.0, 0.0, 1.0 };
    mat_t rot;
    kn_mat_fromto(rot, n, plus_z, tol);
    fastf_t area = 0.0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        point_t p, q;
        KN_MAT4X3PNT(p, rot, plane_pt(eu));
        KN_MAT4X3PNT(q, rot, plane_pt(plane_next(eu, lu)));
        area += p[0] * q[1] - q[0] * p[1];
    }
    return area * 0.5;
}

int nmg_loop_is_ccw(const struct loopuse *lu, const vect_t norm, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    plane_t pl;
    fastf_t area = nmg_loop_plane_area2(lu, pl, tol);
    int ret;
    if (area > -tol->dist_sq && area < tol->dist_sq) {
        if (nmg_debug & PLANE_DEBUG_LOOP) {
            ku_log("nmg_loop_is_ccw: Loop area (%g) is less than tol->dist_sq (%g)\n", area,
                   tol->dist_sq);
            nmg_pr_lu_brief(lu, " ");
        }
        ret = 0;
    } else {
        /* the area is taken about the loop's own winding normal: the
         * caller's normal decides which way round that is */
        fastf_t signed_area = KN_VDOT(pl, norm) < 0.0 ? -area : area;
        ret = signed_area < -KN_NEAR_ZERO ? -1 : 1;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_loop_is_ccw(lu=%p) ret=%d\n", (const void *)lu, ret);
    return ret;
}

/* ---- Face fit ---- */

/* The distinct vertices of a face fit: a stack buffer, or an array from
 * nmg_malloc once the stack one is full. */
struct plane_verts {
    struct vertex **v;
    long n;
    long cap;
    struct vertex *stack[PLANE_STACK_VERTS];
};

static void plane_verts_init(struct plane_verts *pv)
{
    pv->v = pv->stack;
    pv->n = 0;
    pv->cap = PLANE_STACK_VERTS;
}

static void plane_verts_free(struct plane_verts *pv)
{
    if (pv->v != pv->stack)
        nmg_free(pv->v, "nmg_calc_face_plane verts");
    pv->v = pv->stack;
}

static void plane_verts_add(struct plane_verts *pv, struct vertex *v)
{
    NMG_CK_VERTEX(v);
    if (pv->n == pv->cap) {
        struct vertex **nv = (struct vertex **)nmg_malloc(sizeof(*nv) * (size_t)pv->cap * 2,
                                                          "nmg_calc_face_plane verts");
        for (long i = 0; i < pv->n; i++)
            nv[i] = pv->v[i];
        plane_verts_free(pv);
        pv->v = nv;
        pv->cap *= 2;
    }
    pv->v[pv->n++] = v;
}

/* Every vertex use of fu's loops, duplicates included. */
static void plane_verts_of_fu(struct plane_verts *pv, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (!plane_is_edge_loop(lu)) {
            plane_verts_add(pv, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p);
            continue;
        }
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        plane_verts_add(pv, eu->vu_p->v_p);
    }
}

static int plane_by_index(const void *a, const void *b)
{
    int32_t ia = (*(struct vertex *const *)a)->index, ib = (*(struct vertex *const *)b)->index;
    return (ia > ib) - (ia < ib);
}

/* Sorts by index and drops repeats. */
static void plane_verts_unique(struct plane_verts *pv)
{
    qsort(pv->v, (size_t)pv->n, sizeof(pv->v[0]), plane_by_index);
    long out = 0;
    for (long i = 0; i < pv->n; i++)
        if (out == 0 || pv->v[out - 1] != pv->v[i])
            pv->v[out++] = pv->v[i];
    pv->n = out;
}

/* Loopuses of fu. */
static long plane_lu_count(const struct faceuse *fu)
{
    long n = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    n++;
    return n;
}

/* The reference plane: the Newell plane of fu's first loop of edges with
 * a winding; -1 when there is none. */
static int plane_reference(plane_t ref, const struct faceuse *fu)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (!plane_is_edge_loop(lu))
            continue;
        nmg_loop_plane_newell(lu, ref);
        if (!plane_vzero(ref))
            return 0;
    }
    return -1;
}

/* Gathers the vertex set of the fit: 1 when the face's loops are many
 * (pv filled), 0 when one loop in all decides the plane. */
static int plane_gather(struct plane_verts *pv, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        const struct face_g_plane *fg = f->g.plane_p;
        long loops = 0;
        const struct face *of;
        KU_LIST_FOR(of, const struct face, &fg->f_hd)
        {
            NMG_CK_FACE(of);
            loops += plane_lu_count(of->fu_p);
        }
        if (loops < 2)
            return 0;
        KU_LIST_FOR(of, const struct face, &fg->f_hd)
        plane_verts_of_fu(pv, of->fu_p);
    } else if (!f->g.magic_p && plane_lu_count(fu) >= 2) {
        plane_verts_of_fu(pv, fu);
    } else {
        return 0;
    }
    plane_verts_unique(pv);
    return 1;
}

/* 1 when the points lie on one line (or one point) to rounding. */
static int plane_spans_no_plane(const point_t *pts, long n, const point_t centroid)
{
    fastf_t far_sq = 0.0;
    vect_t dir = { 0.0, 0.0, 0.0 };
    for (long i = 0; i < n; i++) {
        vect_t d;
        KN_VSUB2(d, pts[i], centroid);
        fastf_t sq = KN_MAGSQ(d);
        if (sq > far_sq) {
            far_sq = sq;
            KN_VMOVE(dir, d);
        }
    }
    if (far_sq <= 0.0)
        return 1;
    fastf_t far = sqrt(far_sq);
    KN_VSCALE(dir, dir, 1.0 / far);
    fastf_t limit = PLANE_LINE_REL * far;
    for (long i = 0; i < n; i++) {
        vect_t d, c;
        KN_VSUB2(d, pts[i], centroid);
        KN_VCROSS(c, d, dir);
        if (KN_MAGNITUDE(c) > limit)
            return 0;
    }
    return 1;
}

/* A vertex set in no plane: the coordinate plane all of them share, x
 * before y before z.  0, or -1 when they share none. */
static int plane_axis_fallback(plane_t pl, const point_t *pts, long n)
{
    int agree[3] = { 1, 1, 1 };
    for (long i = 1; i < n; i++) {
        for (int k = 0; k < 3; k++)
            if (!KN_ZERO(pts[i][k] - pts[0][k]))
                agree[k] = 0;
        if (!agree[0] && !agree[1] && !agree[2])
            return -1;
    }
    int axis = agree[0] ? 0 : agree[1] ? 1 : 2;
    fastf_t sum = 0.0;
    for (long i = 0; i < n; i++)
        sum += pts[i][axis];
    KN_VZERO(pl);
    pl[axis] = 1.0;
    pl[3] = sum / (fastf_t)n;
    return 0;
}

/* Moves d to the middle of the slab the points fill about the normal. */
static void plane_centre_in_slab(plane_t pl, const point_t *pts, long n)
{
    fastf_t hi = -PLANE_FAR, lo = PLANE_FAR;
    for (long i = 0; i < n; i++) {
        fastf_t d = KN_VDOT(pl, pts[i]) - pl[3];
        if (d > hi)
            hi = d;
        if (d < lo)
            lo = d;
    }
    pl[3] += (hi + lo) * 0.5;
}

/* The fit over pts, turned to ref and centred: 0, or -1 when the points
 * span no plane and share no coordinate plane. */
static int plane_fit_points(plane_t pl, const point_t *pts, long n, const plane_t ref)
{
    point_t centroid;
    vect_t normal;
    if (kn_fit_plane(centroid, normal, n, pts) < 0)
        return -1;
    if (plane_spans_no_plane(pts, n, centroid)) {
        if (plane_axis_fallback(pl, pts, n) < 0)
            return -1;
    } else {
        KN_VMOVE(pl, normal);
        pl[3] = KN_VDOT(normal, centroid);
    }
    if (KN_VDOT(pl, ref) < -KN_NEAR_ZERO)
        plane_negate(pl);
    plane_centre_in_slab(pl, pts, n);
    return 0;
}

/* The fit over the gathered vertices; the points array lives for the
 * call.  0, or -1 after the log lines of a set that fits no plane. */
static int plane_fit_verts(plane_t pl, const struct plane_verts *pv, const struct faceuse *named,
                           const plane_t ref)
{
    point_t stack_pts[PLANE_STACK_VERTS];
    point_t *pts = stack_pts;
    if (pv->n > PLANE_STACK_VERTS)
        pts = (point_t *)nmg_malloc(sizeof(point_t) * (size_t)pv->n, "nmg_calc_face_plane pts");
    for (long i = 0; i < pv->n; i++) {
        NMG_CK_VERTEX_G(pv->v[i]->vg_p);
        KN_VMOVE(pts[i], pv->v[i]->vg_p->coord);
    }
    int ret = plane_fit_points(pl, pts, pv->n, ref);
    if (pts != stack_pts)
        nmg_free(pts, "nmg_calc_face_plane pts");
    if (ret < 0) {
        ku_log("nmg_calc_face_plane: Cannot calculate plane for fu %p\n", (const void *)named);
        nmg_pr_fu_brief(named, "");
        ku_log("%ld verts\n", pv->n);
    }
    return ret;
}

int nmg_calc_face_plane(struct faceuse *fu, plane_t pl, struct ku_list *vlfree)
{
    (void)vlfree;
    NMG_CK_FACEUSE(fu);
    for (int k = 0; k < 4; k++)
        pl[k] = 0.0;
    plane_t ref;
    if (plane_reference(ref, fu) < 0)
        return 1;
    struct plane_verts pv;
    plane_verts_init(&pv);
    if (!plane_gather(&pv, fu)) {
        for (int k = 0; k < 4; k++)
            pl[k] = ref[k];
        return 0;
    }
    const struct faceuse *named = fu;
    if (fu->orientation != OT_UNSPEC && fu->orientation != OT_SAME) {
        named = fu->fumate_p;
        NMG_CK_FACEUSE(named);
        if (named->orientation != OT_SAME) {
            ku_log("nmg_calc_face_plane: fu %p has no OT_SAME use\n", (const void *)fu);
            plane_verts_free(&pv);
            return 1;
        }
    }
    int ret = plane_fit_verts(pl, &pv, named, ref);
    plane_verts_free(&pv);
    if (ret < 0) {
        for (int k = 0; k < 4; k++)
            pl[k] = 0.0;
        return 1;
    }
    return 0;
}

int nmg_calc_face_g(struct faceuse *fu, struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    plane_t pl;
    if (nmg_calc_face_plane(fu, pl, vlfree))
        return 1;
    nmg_face_g(fu, pl);
    return 0;
}
