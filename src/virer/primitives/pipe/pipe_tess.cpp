/*
 * pipe_tess.cpp: the tessellation of a pipe into one shell of planar
 * triangles: a start face, bands of triangles between rings of vertices
 * along every straight run, torus-section walls round every bend and an
 * end face; the wall triangles' vertexuses carry the smooth pipe's
 * normals.  At the end coincident vertices and the edges between them are
 * fused, so the end faces share their edges with the walls.
 *
 * Invariant: the walk hands each piece the rings the previous one left
 * (arc_segs vertex pointers with their positions; a ring closed to a
 * point holds its apex in slot 0, null while it is still to be made), so
 * joints reuse vertices instead of searching for them.  No triangle is
 * made on a repeated vertex, and a triangle whose plane cannot be fitted
 * is logged and killed only once the walk is over, so a ring never points
 * at a freed vertex.  Stored records never reach a fatal error: whatever
 * the walk cannot build is refused before the region is made, or the
 * region is removed again and the slot returns RT_PIPE_TESS_FAIL.  Every
 * scratch array is released on every return.
 */
#include <math.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vert_tree.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"

#define PIPE_TESS_LABEL "pipe tessellation"
/* Components of a joint's cross product, or of a point's offset from the
 * run start, within this are zero. */
#define PIPE_TESS_SAME 1.1920928955078125e-7
/* Diameters at or below this count as absent when the largest is sought. */
#define PIPE_TESS_TINY 1e-77
/* Ring vertices and steps of one bend at most: finer tolerances are held
 * to these so that a record cannot ask for unbounded work. */
#define PIPE_TESS_MAX_SEGS 3600
/* A coordinate's rounding, 2^-52 of it, with a margin of 2^8. */
#define PIPE_TESS_ROUNDING (256.0 * 2.220446049250313e-16)

/* One ring of vertices and the positions they have or will get. */
struct pipe_ring {
    struct vertex **v;
    point_t *at;
    int point; /* 1: closed to a point, the apex (or null) in v[0] */
};

/* The state of one walk. */
struct pipe_tess {
    struct shell *s;
    const struct kn_tol *tol;
    const struct kg_tess_tol *ttol;
    int arc_segs;
    fastf_t *ux, *uy; /* the unit ring offsets, by incremental rotation */
    struct pipe_ring outer, inner;
    vect_t frame_a, frame_b;
    struct ku_ptbl doomed; /* triangles whose plane failed, killed at the end */
    struct kn_vert_tree *tree;
};

/* A triangle's three corners: vertex variables, positions for the ones
 * still to be made, and the normals their uses get (null: none). */
struct pipe_tri {
    struct vertex **v[3];
    const fastf_t *at[3];
    const fastf_t *n[3];
};

/* ---- rings ---- */

static void pipe_tess_ring_alloc(struct pipe_ring *rg, int n)
{
    rg->v = (struct vertex **)ku_calloc((size_t)n, sizeof(struct vertex *), PIPE_TESS_LABEL);
    rg->at = (point_t *)ku_calloc((size_t)n, sizeof(point_t), PIPE_TESS_LABEL);
    rg->point = 0;
}

static void pipe_tess_ring_free(struct pipe_ring *rg)
{
    ku_free(rg->v, PIPE_TESS_LABEL);
    ku_free(rg->at, PIPE_TESS_LABEL);
    rg->v = NULL;
    rg->at = NULL;
}

/* Replace the ring old by nw (old's arrays released). */
static void pipe_tess_ring_take(struct pipe_ring *old, struct pipe_ring *nw)
{
    pipe_tess_ring_free(old);
    *old = *nw;
}

/* Make rg a ring closed to the point apex (null: still to be made, at p). */
static void pipe_tess_ring_point(struct pipe_ring *rg, struct vertex *apex, const fastf_t *p)
{
    rg->point = 1;
    rg->v[0] = apex;
    KN_VMOVE(rg->at[0], p);
}

/* Ring position k about centre c of radius rad in the current frame. */
static void pipe_tess_ring_pos(const struct pipe_tess *pt, fastf_t *out, const fastf_t *c,
                               double rad, int k, const fastf_t *fa, const fastf_t *fb)
{
    KN_VJOIN2(out, c, rad * pt->ux[k], fa, rad * pt->uy[k], fb);
}

/* ---- triangles ---- */

/* The normal n on every use of v in fu's first loop. */
static void pipe_tess_use_normal(struct faceuse *fu, const struct vertex *v, const fastf_t *n)
{
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    for (struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw) {
        struct edgeuse *eu = (struct edgeuse *)l;
        if (eu->vu_p->v_p == v)
            nmg_vertexuse_nv(eu->vu_p, n);
    }
}

/* The triangle's normals on its OT_SAME uses, reversed on its mate's. */
static void pipe_tess_tri_normals(struct faceuse *fu, const struct pipe_tri *t)
{
    struct faceuse *same = fu->orientation == OT_SAME ? fu : fu->fumate_p;
    for (int i = 0; i < 3; i++) {
        vect_t rev;
        if (!t->n[i])
            continue;
        KN_VREVERSE(rev, t->n[i]);
        pipe_tess_use_normal(same, *t->v[i], t->n[i]);
        pipe_tess_use_normal(same->fumate_p, *t->v[i], rev);
    }
}

/* Make the triangle t in the shell: new corners are placed, the plane is
 * fitted and the normals set; a triangle whose plane fails is logged with
 * who's name and kept for the final kill.  Returns the faceuse, or null
 * when two corners are one vertex or lie within the distance tolerance
 * (nothing made: the final fuse would leave the triangle an edge of no
 * length). */
static struct faceuse *pipe_tess_tri(struct pipe_tess *pt, struct pipe_tri *t, const char *who)
{
    const fastf_t *p[3];
    for (int i = 0; i < 3; i++)
        p[i] = *t->v[i] && (*t->v[i])->vg_p ? (*t->v[i])->vg_p->coord : t->at[i];
    for (int i = 0; i < 3; i++) {
        vect_t d;
        KN_VSUB2(d, p[i], p[(i + 1) % 3]);
        if ((*t->v[i] && *t->v[i] == *t->v[(i + 1) % 3]) || !(KN_MAGSQ(d) > pt->tol->dist_sq))
            return NULL;
    }
    struct faceuse *fu = nmg_cmface(pt->s, t->v, 3);
    for (int i = 0; i < 3; i++)
        if (!(*t->v[i])->vg_p)
            nmg_vertex_gv(*t->v[i], t->at[i]);
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0) {
        ku_log("%s: nmg_calc_face_g failed\n", who);
        ku_ptbl_ins(&pt->doomed, fu);
        return fu;
    }
    pipe_tess_tri_normals(fu, t);
    return fu;
}

static void pipe_tess_set(struct pipe_tri *t, int i, struct vertex **v, const fastf_t *at,
                          const fastf_t *n)
{
    t->v[i] = v;
    t->at[i] = at;
    t->n[i] = n;
}

/* ---- start and end faces ---- */

/* Mark every edge of every loop of fu as real. */
static void pipe_tess_mark_real(struct faceuse *fu)
{
    for (struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
        struct loopuse *lu = (struct loopuse *)ll;
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        for (struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw)
            ((struct edgeuse *)l)->e_p->is_real = 1;
    }
}

/* The start face at point a, the run leaving towards b: the frame, both
 * rings, the face with its hole (or the one-vertex loop the bore opens
 * from).  0, or RT_PIPE_TESS_FAIL with a message. */
static int tesselate_pipe_start(struct pipe_tess *pt, const struct wdb_pipe_pnt *a,
                                const struct wdb_pipe_pnt *b)
{
    vect_t n;
    double orad = a->outer_diameter / 2.0, irad = a->inner_diameter / 2.0;
    int k;

    NMG_CK_SHELL(pt->s);
    KN_VSUB2(n, a->position, b->position);
    kn_vec_unitize(n);
    kn_vec_ortho(pt->frame_a, n);
    KN_VCROSS(pt->frame_b, n, pt->frame_a);
    if (irad > orad) {
        ku_log("Inner radius larger than outer radius at start of pipe solid\n");
        return RT_PIPE_TESS_FAIL;
    }
    if (pt->tol->dist >= orad) {
        pipe_tess_ring_point(&pt->outer, NULL, a->position);
        pipe_tess_ring_point(&pt->inner, NULL, a->position);
        return 0;
    }
    if (orad - irad < pt->tol->dist) {
        ku_log("rt_pipe_tess: wall at the start of the pipe is thinner than the distance "
               "tolerance\n");
        return RT_PIPE_TESS_FAIL;
    }
    struct faceuse *fu = nmg_cface(pt->s, pt->outer.v, pt->arc_segs);
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    k = 0;
    for (struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd && k < pt->arc_segs;
         l = l->forw, k++) {
        struct edgeuse *eu = (struct edgeuse *)l;
        pt->outer.v[k] = eu->vu_p->v_p;
        pipe_tess_ring_pos(pt, pt->outer.at[k], a->position, orad, k, pt->frame_a, pt->frame_b);
        nmg_vertex_gv(pt->outer.v[k], pt->outer.at[k]);
    }
    if (irad > pt->tol->dist) {
        struct loopuse *hole = nmg_mlv(&fu->l.magic, NULL, OT_OPPOSITE);
        struct edgeuse *first = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &hole->down_hd));
        pt->inner.v[0] = first->vu_p->v_p;
        for (k = 0; k < pt->arc_segs; k++) {
            if (k > 0)
                pt->inner.v[k] = nmg_eusplit(NULL, first, 0)->vu_p->v_p;
            pipe_tess_ring_pos(pt, pt->inner.at[k], a->position, irad, k, pt->frame_a, pt->frame_b);
            nmg_vertex_gv(pt->inner.v[k], pt->inner.at[k]);
        }
    } else if (b->inner_diameter > pt->tol->dist) {
        struct loopuse *dot = nmg_mlv(&fu->l.magic, NULL, OT_OPPOSITE);
        struct vertex *v = NMG_LIST_FIRST(struct vertexuse, &dot->down_hd)->v_p;
        nmg_vertex_gv(v, a->position);
        pipe_tess_ring_point(&pt->inner, v, a->position);
    } else {
        pipe_tess_ring_point(&pt->inner, NULL, a->position);
    }
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0) {
        ku_log("tesselate_pipe_start: nmg_calc_face_g failed\n");
        return RT_PIPE_TESS_FAIL;
    }
    pipe_tess_mark_real(fu);
    return 0;
}

/* Whether every slot of rg holds a placed vertex. */
static int pipe_tess_ring_full(const struct pipe_tess *pt, const struct pipe_ring *rg)
{
    if (rg->point)
        return 0;
    for (int k = 0; k < pt->arc_segs; k++)
        if (!rg->v[k] || !rg->v[k]->vg_p)
            return 0;
    return 1;
}

/* The end face at the last point, facing forward out of the pipe. */
static void tesselate_pipe_end(struct pipe_tess *pt, const struct wdb_pipe_pnt *last)
{
    double dist = pt->tol->dist;

    NMG_CK_SHELL(pt->s);
    if (last->outer_diameter <= dist)
        return;
    if (fabs(last->outer_diameter - last->inner_diameter) < dist)
        return;
    if (!pipe_tess_ring_full(pt, &pt->outer)) {
        ku_log("tesselate_pipe_end(): the outer ring is not complete, no end face\n");
        return;
    }
    struct faceuse *fu = nmg_cface(pt->s, pt->outer.v, pt->arc_segs)->fumate_p;
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0) {
        ku_log("tesselate_pipe_end: nmg_calc_face_g failed\n");
        ku_ptbl_ins(&pt->doomed, fu);
        return;
    }
    if (last->inner_diameter > dist && pipe_tess_ring_full(pt, &pt->inner)) {
        struct vertex **copy = (struct vertex **)ku_calloc(
            (size_t)pt->arc_segs, sizeof(struct vertex *), PIPE_TESS_LABEL);
        memcpy(copy, pt->inner.v, (size_t)pt->arc_segs * sizeof(struct vertex *));
        nmg_add_loop_to_face(pt->s, fu, copy, pt->arc_segs, OT_OPPOSITE);
        ku_free(copy, PIPE_TESS_LABEL);
    } else if (pt->inner.point && pt->inner.v[0]) {
        nmg_mlv(&fu->l.magic, pt->inner.v[0], OT_OPPOSITE);
    }
    pipe_tess_mark_real(fu);
}

/* ---- straight runs ---- */

/* One straight wall (outer or inner) of a run. */
struct pipe_wall {
    struct pipe_ring *ring;
    double rad, end_rad, slope;
    int inward; /* the inner wall: reversed triangles, normals inward */
};

/* The wall normal at ring slot k: across the axis, tilted by the slope. */
static void pipe_tess_wall_normal(const struct pipe_tess *pt, const struct pipe_wall *w,
                                  const fastf_t *axis, int k, fastf_t *out)
{
    vect_t radial;
    KN_VCOMB2(radial, pt->ux[k], pt->frame_a, pt->uy[k], pt->frame_b);
    KN_VJOIN1(out, radial, w->slope, axis);
    if (w->inward)
        KN_VREVERSE(out, out);
    kn_vec_unitize(out);
}

/* The unit mean of two normals: an apex's share of a triangle. */
static void pipe_tess_mean(fastf_t *out, const fastf_t *a, const fastf_t *b)
{
    KN_VADD2(out, a, b);
    kn_vec_unitize(out);
}

/* Make t (outward corner order) on wall w, reversed for the inner wall;
 * a triangle on a repeated vertex is logged as not made. */
static void pipe_tess_wall_tri(struct pipe_tess *pt, const struct pipe_wall *w, struct pipe_tri *t,
                               int k)
{
    if (w->inward) {
        struct pipe_tri r = *t;
        pipe_tess_set(t, 1, r.v[2], r.at[2], r.n[2]);
        pipe_tess_set(t, 2, r.v[1], r.at[1], r.n[1]);
    }
    if (!pipe_tess_tri(pt, t, "tesselate_pipe_linear"))
        ku_log("tesselate_pipe_linear: failed to make %s face #%d %s=%g, end_%s=%g\n",
               w->inward ? "inner" : "outer", k, w->inward ? "irad" : "orad", w->rad,
               w->inward ? "irad" : "orad", w->end_rad);
}

/* A band between the ring and a new one at end. */
static void pipe_tess_band(struct pipe_tess *pt, const struct pipe_wall *w, const fastf_t *end,
                           vect_t *nrm)
{
    struct pipe_ring *old = w->ring, nw;
    int n = pt->arc_segs;

    pipe_tess_ring_alloc(&nw, n);
    for (int k = 0; k < n; k++)
        pipe_tess_ring_pos(pt, nw.at[k], end, w->end_rad, k, pt->frame_a, pt->frame_b);
    for (int k = 0; k < n; k++) {
        int j = (k + 1) % n;
        struct pipe_tri t;
        pipe_tess_set(&t, 0, &old->v[j], old->at[j], nrm[j]);
        pipe_tess_set(&t, 1, &old->v[k], old->at[k], nrm[k]);
        pipe_tess_set(&t, 2, &nw.v[k], nw.at[k], nrm[k]);
        pipe_tess_wall_tri(pt, w, &t, k);
        pipe_tess_set(&t, 0, &old->v[j], old->at[j], nrm[j]);
        pipe_tess_set(&t, 1, &nw.v[k], nw.at[k], nrm[k]);
        pipe_tess_set(&t, 2, &nw.v[j], nw.at[j], nrm[j]);
        pipe_tess_wall_tri(pt, w, &t, k);
    }
    pipe_tess_ring_take(old, &nw);
}

/* The ring closed to an apex at end. */
static void pipe_tess_close(struct pipe_tess *pt, const struct pipe_wall *w, const fastf_t *end,
                            vect_t *nrm)
{
    struct pipe_ring *old = w->ring;
    struct vertex *apex = NULL;
    int n = pt->arc_segs;

    for (int k = 0; k < n; k++) {
        int j = (k + 1) % n;
        struct pipe_tri t;
        vect_t an;
        pipe_tess_mean(an, nrm[j], nrm[k]);
        pipe_tess_set(&t, 0, &old->v[j], old->at[j], nrm[j]);
        pipe_tess_set(&t, 1, &old->v[k], old->at[k], nrm[k]);
        pipe_tess_set(&t, 2, &apex, end, an);
        pipe_tess_wall_tri(pt, w, &t, k);
    }
    pipe_tess_ring_point(old, apex, end);
}

/* A new ring at end opened from the ring's apex (made at start when it has
 * none yet). */
static void pipe_tess_open(struct pipe_tess *pt, const struct pipe_wall *w, const fastf_t *start,
                           const fastf_t *end, vect_t *nrm)
{
    struct pipe_ring *old = w->ring, nw;
    struct vertex *apex = old->v[0];
    int n = pt->arc_segs;

    pipe_tess_ring_alloc(&nw, n);
    for (int k = 0; k < n; k++)
        pipe_tess_ring_pos(pt, nw.at[k], end, w->end_rad, k, pt->frame_a, pt->frame_b);
    for (int k = 0; k < n; k++) {
        int j = (k + 1) % n;
        struct pipe_tri t;
        vect_t an;
        pipe_tess_mean(an, nrm[k], nrm[j]);
        pipe_tess_set(&t, 0, &apex, start, an);
        pipe_tess_set(&t, 1, &nw.v[k], nw.at[k], nrm[k]);
        pipe_tess_set(&t, 2, &nw.v[j], nw.at[j], nrm[j]);
        pipe_tess_wall_tri(pt, w, &t, k);
    }
    pipe_tess_ring_take(old, &nw);
}

/* One wall of the run start -> end along unit axis, by what its ring and
 * its end radius allow: a band, a close to a point, an opening from one,
 * or nothing (the ring stays). */
static void pipe_tess_wall(struct pipe_tess *pt, const struct pipe_wall *w, const fastf_t *start,
                           const fastf_t *end, const fastf_t *axis)
{
    int open_end = w->end_rad > pt->tol->dist;

    if (w->ring->point && !open_end)
        return;
    vect_t *nrm = (vect_t *)ku_calloc((size_t)pt->arc_segs, sizeof(vect_t), PIPE_TESS_LABEL);
    for (int k = 0; k < pt->arc_segs; k++)
        pipe_tess_wall_normal(pt, w, axis, k, nrm[k]);
    if (w->ring->point)
        pipe_tess_open(pt, w, start, end, nrm);
    else if (open_end)
        pipe_tess_band(pt, w, end, nrm);
    else
        pipe_tess_close(pt, w, end, nrm);
    ku_free(nrm, PIPE_TESS_LABEL);
}

/* The walls of the straight run start -> end, a cone frustum from the
 * start radii to the end radii.  A run shorter than the distance
 * tolerance has no direction to build on and makes nothing. */
static void tesselate_pipe_linear(struct pipe_tess *pt, const fastf_t *start, double orad,
                                  double irad, const fastf_t *end, double end_orad, double end_irad)
{
    vect_t axis;
    double len;

    NMG_CK_SHELL(pt->s);
    KN_VSUB2(axis, end, start);
    len = KN_MAGNITUDE(axis);
    if (!(len > pt->tol->dist))
        return;
    KN_VSCALE(axis, axis, 1.0 / len);
    struct pipe_wall outer = { &pt->outer, orad, end_orad, (orad - end_orad) / len, 0 };
    struct pipe_wall inner = { &pt->inner, irad, end_irad, (irad - end_irad) / len, 1 };
    pipe_tess_wall(pt, &outer, start, end, axis);
    pipe_tess_wall(pt, &inner, start, end, axis);
}

/* ---- bends ---- */

/* The geometry of one bend. */
struct pipe_bend {
    point_t S, T, O;
    vect_t nb;  /* unit bend axis */
    double phi; /* bend angle, 0 .. 2 pi */
    double R;   /* bend radius */
    int steps;
    mat_t M; /* one step's rotation about nb through the origin */
};

/* Steps along a bend of angle phi for the tessellation tolerance. */
static int pipe_tess_bend_steps(const struct kg_tess_tol *ttol, double phi, double orad, double R)
{
    double steps = 1.0;

    if (ttol->abs > 0.0 && ttol->abs < orad + R)
        steps = fmax(steps, ceil(phi / (2.0 * acos(1.0 - ttol->abs / (orad + R)))));
    if (ttol->rel > 0.0)
        steps = fmax(steps, ceil(phi / (2.0 * acos(fmax(-1.0, 1.0 - ttol->rel)))));
    if (ttol->norm > 0.0)
        steps = fmax(steps, ceil(phi / (2.0 * ttol->norm)));
    return (int)fmin(steps, (double)PIPE_TESS_MAX_SEGS);
}

/* Apply the step rotation to a direction. */
static void pipe_tess_turn(const struct pipe_bend *b, fastf_t *v)
{
    vect_t t;
    KN_MAT4X3VEC(t, b->M, v);
    KN_VMOVE(v, t);
}

/* Apply the step rotation about O to a point. */
static void pipe_tess_turn_point(const struct pipe_bend *b, fastf_t *p)
{
    vect_t off, t;
    KN_VSUB2(off, p, b->O);
    KN_MAT4X3PNT(t, b->M, off);
    KN_VADD2(p, b->O, t);
}

/* The unit normal at p from (outer) or towards (inner) centre c. */
static void pipe_tess_radial(fastf_t *out, const fastf_t *p, const fastf_t *c, int inward)
{
    if (inward)
        KN_VSUB2(out, c, p);
    else
        KN_VSUB2(out, p, c);
    kn_vec_unitize(out);
}

/* The tree's vertex for ring position p, entered under index *t. */
static struct vertex *pipe_tess_tree_vertex(struct pipe_tess *pt, struct vertex **arr, size_t cap,
                                            const fastf_t *p, size_t *t)
{
    *t = kn_vert_tree_add(pt->tree, p[0], p[1], p[2], pt->tol->dist_sq);
    if (*t >= cap) {
        *t = cap;
        return NULL;
    }
    return arr[*t];
}

/* Keep v as the vertex of tree index t when none is kept yet. */
static void pipe_tess_tree_keep(struct vertex **arr, size_t cap, size_t t, struct vertex *v)
{
    if (t < cap && v && !arr[t])
        arr[t] = v;
}

/* One wall of a bend (the outer, or the inner one when inward): the ring
 * swept about O, new points merged with earlier ones through the vertex
 * tree and the triangles left out that would join a vertex to itself. */
static void pipe_tess_bend_wall(struct pipe_tess *pt, const struct pipe_bend *b,
                                struct pipe_ring *ring, double rad, int inward)
{
    int n = pt->arc_segs;
    size_t cap = (size_t)n * (2 * (size_t)b->steps + 1), t;
    struct vertex **arr =
        (struct vertex **)ku_calloc(cap, sizeof(struct vertex *), PIPE_TESS_LABEL);
    vect_t fa, fb;
    point_t c0, c1;

    for (int k = 0; k < n; k++) {
        pipe_tess_tree_vertex(pt, arr, cap, ring->at[k], &t);
        pipe_tess_tree_keep(arr, cap, t, ring->v[k]);
    }
    KN_VMOVE(fa, pt->frame_a);
    KN_VMOVE(fb, pt->frame_b);
    KN_VMOVE(c0, b->S);
    for (int step = 0; step < b->steps; step++) {
        struct pipe_ring *old = ring, nw;
        pipe_tess_ring_alloc(&nw, n);
        pipe_tess_turn(b, fa);
        pipe_tess_turn(b, fb);
        KN_VMOVE(c1, c0);
        pipe_tess_turn_point(b, c1);
        for (int k = 0; k < n; k++)
            pipe_tess_ring_pos(pt, nw.at[k], c1, rad, k, fa, fb);
        for (int k = 0; k < n; k++) {
            int j = (k + 1) % n;
            for (int half = 0; half < 2; half++) {
                int slot = half ? j : k;
                struct vertex *cand = pipe_tess_tree_vertex(pt, arr, cap, nw.at[slot], &t);
                if (!nw.v[slot])
                    nw.v[slot] = cand;
                if (!cand || (cand != old->v[k] && cand != old->v[j])) {
                    struct pipe_tri tri;
                    vect_t n0, n1, n2;
                    struct vertex **second = half ? &nw.v[k] : &old->v[k];
                    const fastf_t *second_at = half ? nw.at[k] : old->at[k];
                    pipe_tess_radial(n0, old->at[j], c0, inward);
                    pipe_tess_radial(n1, second_at, half ? c1 : c0, inward);
                    pipe_tess_radial(n2, nw.at[slot], c1, inward);
                    pipe_tess_set(&tri, 0, &old->v[j], old->at[j], n0);
                    pipe_tess_set(&tri, inward ? 2 : 1, second, second_at, n1);
                    pipe_tess_set(&tri, inward ? 1 : 2, &nw.v[slot], nw.at[slot], n2);
                    pipe_tess_tri(pt, &tri, "tesselate_pipe_bend");
                }
                pipe_tess_tree_keep(arr, cap, t, nw.v[slot]);
            }
        }
        pipe_tess_ring_take(old, &nw);
        KN_VMOVE(c0, c1);
    }
    kn_vert_tree_reset(pt->tree);
    ku_free(arr, PIPE_TESS_LABEL);
}

/* The walls of the bend b and the frame turned through it.  A wall is
 * swept only from a complete ring of a radius above the tolerance; a bend
 * whose rings would move by less than the tolerance only turns the frame. */
static void tesselate_pipe_bend(struct pipe_tess *pt, struct pipe_bend *b, double orad, double irad)
{
    static const point_t origin = { 0.0, 0.0, 0.0 };
    vect_t st, et;

    NMG_CK_SHELL(pt->s);
    KN_CK_TOL(pt->tol);
    KG_CK_TESS_TOL(pt->ttol);
    KN_VSUB2(st, b->S, b->O);
    KN_VSUB2(et, b->T, b->O);
    b->R = KN_MAGNITUDE(st);
    if (b->R > pt->tol->dist) {
        vect_t b1, b2;
        KN_VSCALE(b1, st, 1.0 / b->R);
        KN_VCROSS(b->nb, b1, et);
        kn_vec_unitize(b->nb);
        KN_VCROSS(b2, b->nb, b1);
        b->phi = atan2(KN_VDOT(et, b2), KN_VDOT(et, b1));
        if (b->phi < 0.0)
            b->phi += 2.0 * M_PI;
    }
    b->steps = pipe_tess_bend_steps(pt->ttol, b->phi, orad, b->R);
    kn_mat_axis_rot(b->M, origin, b->nb, b->phi / b->steps);
    if (b->phi * (b->R + orad) > pt->tol->dist) {
        if (orad > pt->tol->dist && pipe_tess_ring_full(pt, &pt->outer))
            pipe_tess_bend_wall(pt, b, &pt->outer, orad, 0);
        if (irad > pt->tol->dist && pipe_tess_ring_full(pt, &pt->inner))
            pipe_tess_bend_wall(pt, b, &pt->inner, irad, 1);
    }
    for (int step = 0; step < b->steps; step++) {
        pipe_tess_turn(b, pt->frame_a);
        pipe_tess_turn(b, pt->frame_b);
    }
}

/* ---- the walk ---- */

static const struct wdb_pipe_pnt *pipe_tess_next(const struct rt_pipe_internal *pip,
                                                 const struct wdb_pipe_pnt *p)
{
    const struct ku_list *l = p->l.forw;
    return l == &pip->pipe_segs_head ? NULL : (const struct wdb_pipe_pnt *)l;
}

/* Whether every component of v lies within PIPE_TESS_SAME of zero. */
static int pipe_tess_zero(const fastf_t *v)
{
    return fabs(v[0]) < PIPE_TESS_SAME && fabs(v[1]) < PIPE_TESS_SAME &&
           fabs(v[2]) < PIPE_TESS_SAME;
}

/* The radii in force along the walk. */
struct pipe_radii {
    double o, i;
};

static struct pipe_radii pipe_tess_radii(const struct wdb_pipe_pnt *p)
{
    struct pipe_radii r = { p->outer_diameter / 2.0, p->inner_diameter / 2.0 };
    return r;
}

/* The bend at v between the run from E and the leg towards N (K their
 * cross product), after the straight run that ends where it starts.  0,
 * or RT_PIPE_TESS_FAIL for a bend whose ends are not finite. */
static int pipe_tess_joint(struct pipe_tess *pt, const fastf_t *E, struct pipe_radii in_force,
                           const struct wdb_pipe_pnt *v, const fastf_t *N, const fastf_t *K,
                           point_t end)
{
    struct pipe_bend b;
    vect_t U, W, n, ucn;
    double theta, d, R = v->bend_radius;

    KN_VSUB2(U, E, v->position);
    kn_vec_unitize(U);
    KN_VSUB2(W, N, v->position);
    kn_vec_unitize(W);
    KN_VMOVE(n, K);
    kn_vec_unitize(n);
    theta = M_PI - acos(fmin(1.0, fmax(-1.0, KN_VDOT(U, W))));
    d = tan(theta / 2.0) * R;
    {
        vect_t back, fwd;
        KN_VSUB2(back, E, v->position);
        KN_VSUB2(fwd, N, v->position);
        double orad = v->outer_diameter / 2.0, slack = pt->tol->dist;
        /* a bend tighter than its tube, or one that overruns a leg, folds
         * the walls through each other: the final fuse cannot sort such
         * faces round their edges */
        if (R < orad - slack || d > KN_MAGNITUDE(back) + slack || d > KN_MAGNITUDE(fwd) + slack) {
            ku_log("rt_pipe_tess: the bend at (%g %g %g) of radius %g folds the pipe (outer "
                   "radius %g, legs %g and %g for %g)\n",
                   v->position[0], v->position[1], v->position[2], R, orad, KN_MAGNITUDE(back),
                   KN_MAGNITUDE(fwd), d);
            return RT_PIPE_TESS_FAIL;
        }
    }
    KN_VJOIN1(b.S, v->position, d, U);
    KN_VJOIN1(b.T, v->position, d, W);
    KN_VCROSS(ucn, U, n);
    KN_VJOIN1(b.O, b.S, -R, ucn);
    double far = 0.0;
    for (int k = 0; k < 3; k++)
        far = fmax(far, fmax(fabs(b.S[k]), fmax(fabs(b.T[k]), fabs(b.O[k]))));
    if (!(far * PIPE_TESS_ROUNDING < pt->tol->dist)) {
        ku_log("rt_pipe_tess: the bend at (%g %g %g) reaches beyond what the distance "
               "tolerance resolves\n",
               v->position[0], v->position[1], v->position[2]);
        return RT_PIPE_TESS_FAIL;
    }
    /* a bend of no radius turns about the corner itself */
    KN_VREVERSE(b.nb, n);
    b.phi = theta;
    tesselate_pipe_linear(pt, E, in_force.o, in_force.i, b.S, v->outer_diameter / 2.0,
                          v->inner_diameter / 2.0);
    tesselate_pipe_bend(pt, &b, v->outer_diameter / 2.0, v->inner_diameter / 2.0);
    KN_VMOVE(end, b.T);
    return 0;
}

/* The walk from the first point to the last: 0 or RT_PIPE_TESS_FAIL. */
static int pipe_tess_walk(struct pipe_tess *pt, const struct rt_pipe_internal *pip,
                          const struct wdb_pipe_pnt *first, const struct wdb_pipe_pnt *toward)
{
    const struct wdb_pipe_pnt *v, *last = first, *N;
    struct pipe_radii in_force = pipe_tess_radii(first);
    point_t E;

    if (tesselate_pipe_start(pt, first, toward) != 0)
        return RT_PIPE_TESS_FAIL;
    KN_VMOVE(E, first->position);
    for (v = pipe_tess_next(pip, first); v; v = N) {
        vect_t back, fwd, K;
        last = v;
        N = pipe_tess_next(pip, v);
        if (!N)
            break;
        KN_VSUB2(back, E, v->position);
        if (pipe_tess_zero(back))
            continue;
        KN_VSUB2(fwd, N->position, v->position);
        KN_VCROSS(K, back, fwd);
        if (pipe_tess_zero(K) && KN_VDOT(back, fwd) > 0.0) {
            /* the path turns straight back over itself */
            ku_log("rt_pipe_tess: the pipe folds back on itself at (%g %g %g)\n", v->position[0],
                   v->position[1], v->position[2]);
            return RT_PIPE_TESS_FAIL;
        }
        if (pipe_tess_zero(K)) {
            tesselate_pipe_linear(pt, E, in_force.o, in_force.i, v->position,
                                  v->outer_diameter / 2.0, v->inner_diameter / 2.0);
            KN_VMOVE(E, v->position);
        } else if (pipe_tess_joint(pt, E, in_force, v, N->position, K, E) != 0) {
            return RT_PIPE_TESS_FAIL;
        }
        in_force = pipe_tess_radii(v);
    }
    tesselate_pipe_linear(pt, E, in_force.o, in_force.i, last->position, last->outer_diameter / 2.0,
                          last->inner_diameter / 2.0);
    tesselate_pipe_end(pt, last);
    return 0;
}

/* ---- checks before anything is made ---- */

/* The first point after first farther than the distance tolerance from it,
 * or null. */
static const struct wdb_pipe_pnt *pipe_tess_toward(const struct rt_pipe_internal *pip,
                                                   const struct wdb_pipe_pnt *first, double dist)
{
    for (const struct wdb_pipe_pnt *p = pipe_tess_next(pip, first); p; p = pipe_tess_next(pip, p)) {
        vect_t d;
        KN_VSUB2(d, p->position, first->position);
        if (KN_MAGNITUDE(d) > dist)
            return p;
    }
    return NULL;
}

/* The box of the positions, the largest outer diameter above
 * PIPE_TESS_TINY and the largest coordinate magnitude; 0 when a value is
 * not finite or a bore is wider than its pipe (logged): the walls would
 * turn inside out and the final fuse could not sort the faces round
 * their edges. */
static int pipe_tess_measure(const struct rt_pipe_internal *pip, point_t lo, point_t hi,
                             double *dmax, double *far)
{
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    *dmax = 0.0;
    *far = 0.0;
    for (const struct ku_list *l = pip->pipe_segs_head.forw; l != &pip->pipe_segs_head;
         l = l->forw) {
        const struct wdb_pipe_pnt *p = (const struct wdb_pipe_pnt *)l;
        RT_CK_PIPE_PNT(p);
        const double vals[6] = { p->position[0],    p->position[1],    p->position[2],
                                 p->inner_diameter, p->outer_diameter, p->bend_radius };
        int finite = 1;
        for (double x : vals)
            finite &= isfinite(x) ? 1 : 0;
        if (!finite) {
            ku_log("rt_pipe_tess: a point of the pipe holds a value that is not finite\n");
            return 0;
        }
        if (p->inner_diameter > p->outer_diameter) {
            ku_log("rt_pipe_tess: inner diameter %g above the outer diameter %g at (%g %g %g)\n",
                   p->inner_diameter, p->outer_diameter, p->position[0], p->position[1],
                   p->position[2]);
            return 0;
        }
        KN_VMINMAX(lo, hi, p->position);
        if (p->outer_diameter > PIPE_TESS_TINY && p->outer_diameter > *dmax)
            *dmax = p->outer_diameter;
        for (int k = 0; k < 3; k++)
            *far = fmax(*far, fabs(p->position[k]));
        *far = fmax(*far, fabs(p->outer_diameter) + fabs(p->bend_radius));
    }
    return 1;
}

/* Ring vertices for the largest outer diameter dmax and box diagonal diag. */
static int pipe_tess_arc_segs(const struct kg_tess_tol *ttol, double dmax, double diag)
{
    double segs = 6.0;

    if (ttol->abs > PIPE_TESS_TINY && dmax > 2.0 * ttol->abs)
        segs = fmax(segs, ceil(M_PI / acos(1.0 - 2.0 * ttol->abs / dmax)));
    if (ttol->rel > PIPE_TESS_TINY && dmax > 2.0 * ttol->rel * diag)
        segs = fmax(segs, ceil(M_PI / acos(1.0 - 2.0 * ttol->rel * diag / dmax)));
    if (ttol->norm > PIPE_TESS_TINY)
        segs = fmax(segs, ceil(M_PI / ttol->norm));
    return (int)fmin(segs, (double)PIPE_TESS_MAX_SEGS);
}

/* The smallest radius above dist of any point (outer or inner). */
static double pipe_tess_least_radius(const struct rt_pipe_internal *pip, double dist)
{
    double least = INFINITY;
    for (const struct ku_list *l = pip->pipe_segs_head.forw; l != &pip->pipe_segs_head;
         l = l->forw) {
        const struct wdb_pipe_pnt *p = (const struct wdb_pipe_pnt *)l;
        const double r[2] = { p->outer_diameter / 2.0, p->inner_diameter / 2.0 };
        for (double x : r)
            if (x > dist && x < least)
                least = x;
    }
    return least;
}

/* arc_segs held so that neighbours on the smallest ring stay more than
 * twice dist apart: the final fuse would join nearer ones and leave their
 * edges no length.  Six always keep them a radius apart. */
static int pipe_tess_ring_limit(int segs, double least, double dist)
{
    while (segs > 6 && !(2.0 * least * sin(M_PI / segs) > 2.0 * dist))
        segs--;
    return segs;
}

/* The walk's state: rings, the unit offsets and the scratch. */
static void pipe_tess_begin(struct pipe_tess *pt, struct shell *s, int arc_segs,
                            const struct kn_tol *tol, const struct kg_tess_tol *ttol)
{
    double sd = sin(2.0 * M_PI / arc_segs), cd = cos(2.0 * M_PI / arc_segs);
    double x = 1.0, y = 0.0;

    memset(pt, 0, sizeof(*pt));
    pt->s = s;
    pt->tol = tol;
    pt->ttol = ttol;
    pt->arc_segs = arc_segs;
    pt->ux = (fastf_t *)ku_calloc((size_t)arc_segs, sizeof(fastf_t), PIPE_TESS_LABEL);
    pt->uy = (fastf_t *)ku_calloc((size_t)arc_segs, sizeof(fastf_t), PIPE_TESS_LABEL);
    for (int k = 0; k < arc_segs; k++) {
        double nx = x * cd - y * sd;
        pt->ux[k] = x;
        pt->uy[k] = y;
        y = x * sd + y * cd;
        x = nx;
    }
    pipe_tess_ring_alloc(&pt->outer, arc_segs);
    pipe_tess_ring_alloc(&pt->inner, arc_segs);
    ku_ptbl_init(&pt->doomed, 64, PIPE_TESS_LABEL);
    pt->tree = kn_vert_tree_create();
}

/* The failed triangles killed and every scratch released. */
static void pipe_tess_finish(struct pipe_tess *pt)
{
    for (int64_t i = 0; i < pt->doomed.end; i++)
        nmg_kfu((struct faceuse *)pt->doomed.buffer[i]);
    ku_ptbl_free(&pt->doomed);
    /* a tree that never met a vertex keeps its array through a reset */
    kn_vert_tree_reset(pt->tree);
    if (pt->tree->the_array)
        ku_free(pt->tree->the_array, "kn_vert_tree array");
    ku_free(pt->tree, "kn_vert_tree");
    pipe_tess_ring_free(&pt->outer);
    pipe_tess_ring_free(&pt->inner);
    ku_free(pt->ux, PIPE_TESS_LABEL);
    ku_free(pt->uy, PIPE_TESS_LABEL);
}

int rt_pipe_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct rt_pipe_internal *pip;
    const struct wdb_pipe_pnt *first, *toward;
    struct pipe_tess pt;
    point_t lo, hi;
    vect_t diag;
    double dmax, far;
    int n;

    RT_CK_DB_INTERNAL(ip);
    pip = (struct rt_pipe_internal *)ip->idb_ptr;
    RT_CK_PIPE(pip);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    NMG_CK_MODEL(m);
    *r = NULL;
    n = rt_pipe_count_points(&pip->pipe_segs_head);
    if (n < 2) {
        ku_log("rt_pipe_tess: a pipe of %d points cannot be tessellated\n", n);
        return RT_PIPE_TESS_FAIL;
    }
    if (!pipe_tess_measure(pip, lo, hi, &dmax, &far))
        return RT_PIPE_TESS_FAIL;
    if (tol->dist >= dmax) {
        ku_log("rt_pipe_tess: no outer diameter exceeds the distance tolerance %g\n", tol->dist);
        return RT_PIPE_TESS_FAIL;
    }
    if (!(far * PIPE_TESS_ROUNDING < tol->dist)) {
        ku_log("rt_pipe_tess: coordinates up to %g cannot be resolved to the distance "
               "tolerance %g\n",
               far, tol->dist);
        return RT_PIPE_TESS_FAIL;
    }
    first = (const struct wdb_pipe_pnt *)pip->pipe_segs_head.forw;
    toward = pipe_tess_toward(pip, first, tol->dist);
    if (!toward) {
        ku_log("rt_pipe_tess: every point of the pipe lies at its first\n");
        return RT_PIPE_TESS_FAIL;
    }
    KN_VSUB2(diag, hi, lo);
    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    int arc_segs = pipe_tess_ring_limit(pipe_tess_arc_segs(ttol, dmax, KN_MAGNITUDE(diag)),
                                        pipe_tess_least_radius(pip, tol->dist), tol->dist);
    pipe_tess_begin(&pt, s, arc_segs, tol, ttol);
    int ret = pipe_tess_walk(&pt, pip, first, toward);
    pipe_tess_finish(&pt);
    if (ret != 0) {
        nmg_kr(*r);
        *r = NULL;
        return RT_PIPE_TESS_FAIL;
    }
    nmg_rebound(m, tol);
    nmg_edge_fuse(&s->l.magic, rt_vlfree(), tol);
    return 0;
}
