/*
 * rt_isect.cpp: one ray against a non-manifold model: every face, loop,
 * edge and vertex it reaches gets one record (hit, sub-hit or miss), the
 * hits sorted along the ray with their in/out states.
 *
 * Order: regions and shells by box, then per shell its faces (each face
 * before its loops, so its edges and vertices are recorded too), wire
 * loops, wire edges and the lone vertex.  Invariant: an element's table
 * slot is consulted before it is intersected, so it is done once.
 * Geometric trouble (an intercept off its face's plane, a ray in a face's
 * plane, a null normal) makes the element a miss and sets rd_trouble;
 * only corrupt records are fatal.
 */
#include <math.h>
#include <stdio.h>

#include "kn/line.h"
#include "kn/plane.h"
#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_rt.h"

// Traces a ray from regions down to vertices, leaving its results in the ray data. The table slot
// of an element decides whether it still needs work, so elements shared by several uses are
// handled at the first one reached. For a planar face the crossing travels in plane_pt and
// rd_plane_dist to the classifier, whose callbacks record touched edges and vertices and raise
// rd_subhit; the face's loops are walked afterwards to cover the rest. Hits go through hit_ins,
// while sub-hits share rd_miss with the misses. The caller must have set up the ray, its inverse
// direction, the tolerance, the table and the lists.
#define RT_ISECT_DIAG 0x10000U

// Holds the debug word across the diagnostic re-run. It lives outside the stack because the nested
// call of rt_isect_corrupt is the one that restores it before stopping.
static thread_local uint32_t rt_isect_saved_debug;

static int rt_isect_trace(void)
{
    return (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
}

static void rt_isect_dir(vect_t d, const struct ray_data *rd)
{
    // Works on a copy, so r_dir keeps its own length; dot products with d are then true distances
    // along the ray.
    KN_VMOVE(d, rd->rd_ray->r_dir);
    nmg_rt_unitize(d);
}

static int rt_isect_kind_ok(uint32_t m)
{
    return m == NMG_HITMISS_HIT || m == NMG_HITMISS_SUBHIT || m == NMG_HITMISS_MISS;
}

/* A corrupt record met: re-runs the ray with the diagnostic bit set (the
 * trace repeats up to the same point), then stops; nmg_debug is restored
 * before the stop. */
static void rt_isect_corrupt(struct ray_data *rd, struct ku_list *vlfree)
{
    if (nmg_debug & RT_ISECT_DIAG) {
        nmg_debug = rt_isect_saved_debug;
        ku_bomb("End of diagnostics");
    }
    rt_isect_saved_debug = nmg_debug;
    /* Sound records leave the table and wait on rd_table_only for the
     * caller to give back; the corrupt slot stays, so the re-run stops at
     * the same place. */
    for (int32_t i = 0; i < rd->rd_model->maxindex; i++)
        if (rd->rd_table[i] && rt_isect_kind_ok(rd->rd_table[i]->l.magic))
            rd->rd_table[i] = NULL;
    // With both lists emptied, the checks that open nmg_isect_ray_model have nothing to trip over,
    // and the re-run gets as far as repeating the trace.
    struct ku_list *lists[2] = { &rd->rd_hit, &rd->rd_miss };
    for (struct ku_list *hd : lists) {
        while (!ku_list_is_empty(hd)) {
            struct ku_list *lp = hd->forw;
            ku_list_dequeue(lp);
            ku_list_insert(&rd->rd_table_only, lp);
        }
    }
    nmg_debug |= RT_ISECT_DIAG;
    nmg_isect_ray_model(rd, vlfree);
    nmg_debug = rt_isect_saved_debug;
    // Reached only if the re-run came back without meeting the corrupt record again.
    ku_bomb("Should have bombed before this\n");
}

/* Geometric trouble at one element. */
static void rt_isect_trouble(struct ray_data *rd, const char *what)
{
    rd->rd_trouble = 1;
    if (rt_isect_trace())
        ku_log("nmg ray: %s; recorded as a miss\n", what);
}

// Puts a fresh record into the table without looking at the slot, so callers make sure it is empty
// first. The record has no valid magic and is on no list yet: each caller must finish by filing it
// as a hit, a sub-hit or a miss, or the kind checks will take it for a corrupt one.
static struct nmg_hitmiss *rt_isect_new(struct ray_data *rd, int index, void *priv)
{
    struct nmg_hitmiss *a = nmg_hitmiss_get();
    a->hit.hit_private = priv;
    a->hit.hit_rayp = rd->rd_ray;
    rd->rd_table[index] = a;
    return a;
}

static void rt_isect_miss(struct ray_data *rd, struct nmg_hitmiss *a)
{
    a->l.magic = NMG_HITMISS_MISS;
    ku_list_insert(&rd->rd_miss, &a->l);
}

static void rt_isect_subhit(struct ray_data *rd, struct nmg_hitmiss *a)
{
    // Sub-hits sit on rd_miss among the misses and are told apart by this magic alone, so a walker
    // of that list has to look at it.
    a->l.magic = NMG_HITMISS_SUBHIT;
    ku_list_insert(&rd->rd_miss, &a->l);
}

/* ---- Vertices ---- */

static void ray_miss_vertex(struct ray_data *rd, const struct vertexuse *vu)
{
    const struct vertex *v = vu->v_p;
    // Any existing record wins, so a vertex already hit is never turned back into a miss by a
    // neighbouring edge that the ray passes by.
    if (rd->rd_table[v->index])
        return;
    struct nmg_hitmiss *a = rt_isect_new(rd, v->index, (void *)v);
    a->in_use = a->out_use = &vu->l.magic;
    a->plane_distance = -1;
    rt_isect_miss(rd, a);
}

// Records a hit at the vertex, promoting an earlier miss if there is one. The status is used for
// the trace line and has no effect on the record.
static void ray_hit_vertex(struct ray_data *rd, const struct vertexuse *vu, int status)
{
    const struct vertex *v = vu->v_p;
    struct nmg_hitmiss *a = rd->rd_table[v->index];
    if (rt_isect_trace())
        ku_log("ray_hit_vertex %p (%d)\n", (const void *)v, status);
    if (a) {
        if (a->l.magic == NMG_HITMISS_HIT)
            return;
        // An earlier edge may have filed this vertex as a miss. The same record is taken off
        // rd_miss and reused, so the table slot stays valid and the vertex does not end up on two
        // lists.
        ku_list_dequeue(&a->l);
    } else {
        a = rt_isect_new(rd, v->index, (void *)v);
        a->in_use = a->out_use = &vu->l.magic;
    }
    vect_t d, w;
    rt_isect_dir(d, rd);
    KN_VSUB2(w, v->vg_p->coord, rd->rd_ray->r_pt);
    // The distance is the projection of the vertex onto the unit direction, while the hit point is
    // the vertex itself. From the origin along (0,0,2), a vertex at (0,0,6) gives d = (0,0,1) and
    // a distance of 6.
    a->hit.hit_dist = KN_VDOT(w, d);
    KN_VMOVE(a->hit.hit_point, v->vg_p->coord);
    a->hit.hit_private = (void *)v;
    a->l.magic = NMG_HITMISS_HIT;
    vertex_neighborhood(rd, vu, a);
    hit_ins(rd, a);
    NMG_CK_HITMISS(a);
}

/* 1 when the vertex is hit (by now or before). */
static int isect_ray_vertexuse(struct ray_data *rd, const struct vertexuse *vu)
{
    const struct vertex *v = vu->v_p;
    const struct nmg_hitmiss *a = rd->rd_table[v->index];
    // A vertex that has a record is not measured again; whether it was a hit is read from the
    // magic.
    if (a)
        return a->l.magic == NMG_HITMISS_HIT;
    // A vertex exactly at the tolerance counts as hit, since only a greater distance is a miss.
    if (kn_dist_line3_pnt3(rd->rd_ray->r_pt, rd->rd_ray->r_dir, v->vg_p->coord) >
        rd->rd_tol->dist) {
        ray_miss_vertex(rd, vu);
        return 0;
    }
    ray_hit_vertex(rd, vu, 1);
    return 1;
}

/* ---- Trace plots ---- */

/* Numbers the face and edge hit plots of every ray alike. */
static int rt_isect_plot_count = 0;

/* Opens the next "ray%02d.plot3" with its space the box lo..hi grown by
 * one; null when it cannot be made. */
static FILE *rt_isect_plot_open(const point_t lo, const point_t hi)
{
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof name, "ray%02d.plot3", &rt_isect_plot_count, NULL);
    if (!fp)
        return NULL;
    point_t a, b;
    for (int i = 0; i < 3; i++) {
        // The margin also gives a flat box some depth: a face lying in z = 5 has equal bounds
        // there and is plotted in a space from 4 to 6.
        a[i] = lo[i] - 1;
        b[i] = hi[i] + 1;
    }
    kn_plot3_vspace(fp, a, b);
    return fp;
}

/* The ray from its origin to the hit point, then closes the file. */
static void rt_isect_plot_close(FILE *fp, const struct ray_data *rd, const point_t hit)
{
    kn_plot_color(fp, 255, 50, 50);
    kn_plot3_vline(fp, rd->rd_ray->r_pt, hit);
    fclose(fp);
}

/* Under the ray trace bit: the hit face in white and the ray to the hit. */
static void rt_isect_plot_face(const struct ray_data *rd, const struct faceuse *fu,
                               const point_t hit)
{
    if (!rt_isect_trace())
        return;
    FILE *fp = rt_isect_plot_open(fu->f_p->min_pt, fu->f_p->max_pt);
    if (!fp)
        return;
    const struct model *m = nmg_find_model(&fu->l.magic);
    // The scratch table has one byte for each index of the model and starts zeroed; it lives just
    // for this one drawing call.
    char *tab = (char *)nmg_calloc((size_t)m->maxindex, 1, "ray plot tab");
    nmg_pl_fu(fp, fu, tab, 255, 255, 255, NULL);
    nmg_free(tab, "ray plot tab");
    rt_isect_plot_close(fp, rd, hit);
}

/* Under the ray trace bit: the hit edge in white and the ray to the hit. */
static void rt_isect_plot_edge(const struct ray_data *rd, const struct edgeuse *eu,
                               const point_t hit)
{
    if (!rt_isect_trace())
        return;
    const fastf_t *A = eu->vu_p->v_p->vg_p->coord, *B = eu->eumate_p->vu_p->v_p->vg_p->coord;
    point_t lo, hi;
    for (int i = 0; i < 3; i++) {
        // The ends of an edge come in no particular order, so the box is built per axis: (0,5,0)
        // and (3,1,0) give lo (0,1,0) and hi (3,5,0).
        lo[i] = A[i] < B[i] ? A[i] : B[i];
        hi[i] = A[i] < B[i] ? B[i] : A[i];
    }
    FILE *fp = rt_isect_plot_open(lo, hi);
    if (!fp)
        return;
    const struct model *m = nmg_find_model(&eu->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex, 1, "ray plot tab");
    nmg_pl_eu(fp, eu, tab, 255, 255, 255);
    nmg_free(tab, "ray plot tab");
    rt_isect_plot_close(fp, rd, hit);
}

/* ---- Edges ---- */

static void ray_hit_edge(struct ray_data *rd, const struct edgeuse *eu, double dist,
                         const point_t pt)
{
    // The hit lies on the edge itself, so its ends are filed as misses now and later visits need
    // not measure them. Ends that already have a record keep it.
    ray_miss_vertex(rd, eu->vu_p);
    ray_miss_vertex(rd, eu->eumate_p->vu_p);
    const struct edge *e = eu->e_p;
    struct nmg_hitmiss *a = rd->rd_table[e->index];
    if (a) {
        // A touch callback may report an edge that was settled through another face; its first hit
        // or sub-hit stands.
        if (a->l.magic == NMG_HITMISS_SUBHIT || a->l.magic == NMG_HITMISS_HIT)
            return;
        // A miss is promoted by taking its record off rd_miss and filling it in again, as
        // ray_hit_vertex does for vertices.
        ku_list_dequeue(&a->l);
    } else {
        a = rt_isect_new(rd, e->index, (void *)e);
    }
    a->hit.hit_dist = dist;
    KN_VMOVE(a->hit.hit_point, pt);
    a->in_use = a->out_use = &eu->l.magic;
    a->hit.hit_private = (void *)e;
    // At this point the record is on no list, whether new or just dequeued, so the failure path
    // can file it as a miss without unlinking it first.
    if (edge_hit_ray_state(rd, eu, a) < 0) {
        rt_isect_trouble(rd, "edge hit with a null face normal");
        a->hit.hit_private = (void *)e;
        rt_isect_miss(rd, a);
        return;
    }
    hit_ins(rd, a);
    rt_isect_plot_edge(rd, eu, pt);
}

static void colinear_edge_ray(struct ray_data *rd, const struct edgeuse *eu)
{
    // Pairs the two end records as one segment along the ray. It reads them from the table, so
    // both ends must have been recorded before the call.
    struct nmg_hitmiss *a = rd->rd_table[eu->vu_p->v_p->index];
    struct nmg_hitmiss *b = rd->rd_table[eu->eumate_p->vu_p->v_p->index];
    // An edge that starts and ends at the same vertex has one record for both ends and cannot form
    // a segment.
    if (!a || !b || a == b)
        return;
    NMG_CK_HITMISS(a);
    NMG_CK_HITMISS(b);
    // The edge may run against the ray, so the nearer end is made the start: distances 7 and 3 are
    // swapped to 3 and 7.
    if (b->hit.hit_dist < a->hit.hit_dist) {
        struct nmg_hitmiss *t = a;
        a = b;
        b = t;
    }
    a->seg_mark = SEG_START;
    b->seg_mark = SEG_STOP;
    a->partner = b;
    b->partner = a;
}

// Decides the edge and its ends from where the ray's line meets it. The edge's slot must be empty
// on entry, since the cases file a new record without checking for an old one.
static void isect_ray_line_edgeuse(struct ray_data *rd, const struct edgeuse *eu)
{
    const struct edge *e = eu->e_p;
    const struct vertexuse *va = eu->vu_p, *vb = eu->eumate_p->vu_p;
    fastf_t t = 0;
    int st = kn_isect_line_lseg(&t, rd->rd_ray->r_pt, rd->rd_ray->r_dir, va->v_p->vg_p->coord,
                                vb->v_p->vg_p->coord, rd->rd_tol);
    struct nmg_hitmiss *a;
    switch (st) {
    case KN_LINE_LSEG_COLLINEAR:
        // Both ends have to be hits before colinear_edge_ray looks up their records. The edge
        // itself becomes a sub-hit, because its ends already stand for it in the sorted list.
        ray_hit_vertex(rd, va, 0);
        ray_hit_vertex(rd, vb, 0);
        a = rt_isect_new(rd, e->index, (void *)e);
        rt_isect_subhit(rd, a);
        colinear_edge_ray(rd, eu);
        break;
    case KN_LINE_LSEG_AT_A:
    case KN_LINE_LSEG_AT_B:
        // The crossing belongs to the vertex that was touched, so the edge is just a sub-hit. The
        // other end gets no record here.
        ray_hit_vertex(rd, st == KN_LINE_LSEG_AT_A ? va : vb, st);
        a = rt_isect_new(rd, e->index, (void *)e);
        rt_isect_subhit(rd, a);
        break;
    case KN_LINE_LSEG_INSIDE: {
        vect_t d;
        rt_isect_dir(d, rd);
        point_t p;
        KN_VJOIN1(p, rd->rd_ray->r_pt, t, d);
        ray_hit_edge(rd, eu, t, p);
        break;
    }
    case KN_LINE_LSEG_DEGENERATE: {
        int h = isect_ray_vertexuse(rd, va);
        // The ends are tested one by one, and the plain OR makes sure the second is tested even if
        // the first was hit. One hit is enough to make the edge a sub-hit.
        h |= isect_ray_vertexuse(rd, vb);
        a = rt_isect_new(rd, e->index, (void *)e);
        if (h)
            rt_isect_subhit(rd, a);
        else
            rt_isect_miss(rd, a);
        break;
    }
    case KN_LINE_LSEG_MISS:
    case KN_LINE_LSEG_BEYOND_B:
    case KN_LINE_LSEG_BEFORE_A:
        // Each end gets a miss unless it already has a record, so a vertex hit through another
        // edge stays a hit.
        ray_miss_vertex(rd, va);
        ray_miss_vertex(rd, vb);
        a = rt_isect_new(rd, e->index, (void *)e);
        rt_isect_miss(rd, a);
        break;
    default:
        break;
    }
}

static void isect_ray_edgeuse(struct ray_data *rd, const struct edgeuse *eu,
                              struct ku_list *vlfree)
{
    NMG_CK_EDGEUSE(eu);
    // The far end of an edge is read from the mate's vertex, so a mate on a different edge would
    // give a segment that does not exist.
    if (eu->eumate_p->e_p != eu->e_p)
        ku_bomb("isect_ray_edgeuse() edgeuse mate has step-father\n");
    // Each use of an edge leads to the same slot, so the first one reached does the work and the
    // others stop here.
    const struct nmg_hitmiss *a = rd->rd_table[eu->e_p->index];
    if (a) {
        if (!rt_isect_kind_ok(a->l.magic)) {
            ku_log("what happened?\n");
            rt_isect_corrupt(rd, vlfree);
        }
        return;
    }
    // An edge without geometry is treated as the straight segment between its vertices. One with
    // any other kind of curve is passed over and gets no record.
    if (eu->g.magic_p && *eu->g.magic_p != NMG_EDGE_G_LSEG_MAGIC)
        return;
    isect_ray_line_edgeuse(rd, eu);
}

static void isect_ray_loopuse(struct ray_data *rd, const struct loopuse *lu,
                              struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    // A loop holds either a ring of edge uses or a single vertex use, and its first child tells
    // which; anything else is a corrupt loop.
    uint32_t m = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (m == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) isect_ray_edgeuse(rd, eu, vlfree);
    } else if (m == NMG_VERTEXUSE_MAGIC) {
        isect_ray_vertexuse(rd, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd));
    } else {
        ku_log(" bad loopuse child magic");
        rt_isect_corrupt(rd, vlfree);
    }
}

/* ---- Faces ---- */

/* Callbacks of the point-in-face test: an edge or vertex touched. */
static void rt_isect_eu_touch(const struct edgeuse *eu, const point_t pt, void *priv, void *unused)
{
    (void)unused;
    struct ray_data *rd = (struct ray_data *)priv;
    // Tells isect_ray_planar_face, once the classifier has returned, that this crossing belongs to
    // the boundary and not to the face's interior.
    rd->rd_subhit = 1;
    // The touched point lies where the ray meets the plane, so the plane's distance serves for the
    // edge as well.
    ray_hit_edge(rd, eu, rd->rd_plane_dist, pt);
}

static void rt_isect_vu_touch(const struct vertexuse *vu, const point_t pt, void *priv)
{
    (void)pt;
    struct ray_data *rd = (struct ray_data *)priv;
    // Raises the same flag as an edge touch; ray_hit_vertex works out its own distance from the
    // vertex.
    rd->rd_subhit = 1;
    ray_hit_vertex(rd, vu, 2);
}

/* Completes a face hit: the state from the faceuse normal against the
 * ray; 0, or -1 when the ray runs in the face's plane. */
static int record_face_hit(struct ray_data *rd, struct nmg_hitmiss *a, const struct faceuse *fu)
{
    vect_t d, N;
    rt_isect_dir(d, rd);
    nmg_rt_fu_normal(N, fu);
    // The sign shows which way the ray crosses: negative when it runs against the normal of this
    // use, positive when it runs along it.
    double c = KN_VDOT(N, d);
    a->in_use = a->out_use = &fu->l.magic;
    double tp = rd->rd_tol->perp;
    // A face that bounds no volume has no inside or outside, so its state is ANY_ANY and its
    // record goes to rd_table_only, out of the sorted hits. The in normal is chosen to face the
    // ray and the out normal is its reverse, with the mate supplying the use on the far side. The
    // in-plane test below does not apply to this branch.
    if (!nmg_rt_is_3manifold(rd, fu)) {
        a->l.magic = NMG_HITMISS_HIT;
        a->in_out = HMG_HIT_ANY_ANY;
        if (c < tp) {
            KN_VMOVE(a->in_normal, N);
            KN_VREVERSE(a->out_normal, N);
            a->out_use = &fu->fumate_p->l.magic;
        } else {
            KN_VREVERSE(a->in_normal, N);
            KN_VMOVE(a->out_normal, N);
            a->in_use = &fu->fumate_p->l.magic;
        }
        ku_list_insert(&rd->rd_table_only, &a->l);
        return 0;
    }
    // Leaves before the record joins a list, so the caller is free to file it as a miss. Past this
    // test c is clearly positive or negative, and the comparisons below merely read its sign.
    if (fabs(c) <= tp)
        return -1;
    if (fu->orientation == OT_SAME) {
        // The stored normal opposes the ray in both cases. With N = (0,0,1), a ray along (0,0,-1)
        // has c = -1 and goes OUT_IN with in normal (0,0,1); along (0,0,1) it has c = 1 and goes
        // IN_OUT with out normal (0,0,-1).
        if (c <= 1e-77) {
            a->in_out = HMG_HIT_OUT_IN;
            KN_VMOVE(a->in_normal, N);
        } else {
            a->in_out = HMG_HIT_IN_OUT;
            KN_VREVERSE(a->out_normal, N);
        }
    } else if (fu->orientation == OT_OPPOSITE) {
        if (c <= 1e-77) {
            a->in_out = HMG_HIT_IN_OUT;
            KN_VMOVE(a->out_normal, N);
        } else {
            a->in_out = HMG_HIT_OUT_IN;
            KN_VREVERSE(a->in_normal, N);
        }
    } else {
        ku_log("%s %d:face orientation not SAME/OPPOSITE\n", __FILE__, __LINE__);
        ku_bomb("record_face_hit() Crash and burn\n");
    }
    hit_ins(rd, a);
    return 0;
}

static void isect_ray_planar_face(struct ray_data *rd, const struct faceuse *fu,
                                  struct ku_list *vlfree)
{
    const struct face *f = fu->f_p;
    plane_t pl;
    nmg_rt_fu_normal(pl, fu);
    // The distance term changes sign by the same rule as the normal in nmg_rt_fu_normal; otherwise
    // pl would describe a different plane. (0,0,1,5) reversed is (0,0,-1,-5), still the plane z =
    // 5.
    pl[3] = (fu->orientation == OT_SAME) == (f->flip == 0) ? f->g.plane_p->N[3]
                                                           : -f->g.plane_p->N[3];
    struct nmg_hitmiss *a = rt_isect_new(rd, f->index, (void *)f);
    a->hit.hit_surfno = f->index;
    a->in_use = a->out_use = &fu->l.magic;
    // Measures the computed crossing against the plane again, since the intercept of a ray nearly
    // parallel to the plane can lose much of its precision. A point (1,2,5) on z = 5 gives 5 - 5 =
    // 0.
    double off = KN_VDOT(pl, rd->plane_pt) - pl[3];
    if (fabs(off) > rd->rd_tol->dist) {
        rt_isect_trouble(rd, "ray/plane intercept off the face's plane");
        rt_isect_miss(rd, a);
        return;
    }
    // The callbacks raise this flag but do not lower it, so a value left by the previous face
    // would turn an interior hit into a sub-hit.
    rd->rd_subhit = 0;
    // While rd_classifying is set, no callbacks are passed; rd_subhit then stays 0 and a point on
    // the boundary goes on to record_face_hit.
    int c = nmg_class_pnt_fu_except(rd->plane_pt, fu, NULL,
                                    rd->rd_classifying ? NULL : rt_isect_eu_touch,
                                    rd->rd_classifying ? NULL : rt_isect_vu_touch, rd, 1,
                                    rd->rd_classifying != 0, vlfree, rd->rd_tol);
    if (c == NMG_CLASS_AinB || c == NMG_CLASS_AonBshared) {
        // The touched edge or vertex has already been recorded by a callback. Keeping the face as
        // a sub-hit prevents one crossing from appearing twice among the sorted hits.
        if (rd->rd_subhit) {
            KN_VMOVE(a->hit.hit_point, rd->plane_pt);
            a->hit.hit_dist = rd->rd_plane_dist;
            rt_isect_subhit(rd, a);
        } else {
            KN_VMOVE(a->hit.hit_point, rd->plane_pt);
            a->hit.hit_dist = rd->rd_plane_dist;
            if (record_face_hit(rd, a, fu) < 0) {
                rt_isect_trouble(rd, "ray in the plane of a face");
                rt_isect_miss(rd, a);
            } else {
                rt_isect_plot_face(rd, fu, rd->plane_pt);
            }
        }
    } else if (c == NMG_CLASS_AoutB) {
        // The crossing lies in the plane but outside the loops, which is an ordinary miss and not
        // trouble.
        rt_isect_miss(rd, a);
    } else {
        rt_isect_trouble(rd, "ray/plane intercept point cannot be classified wrt face");
        rt_isect_miss(rd, a);
    }
    // The loops come after the classification, so boundary elements touched there already have
    // records and are skipped, while the remaining ones are tested on their own.
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
}

static void rt_isect_face_miss(struct ray_data *rd, const struct face *f)
{
    struct nmg_hitmiss *a = rt_isect_new(rd, f->index, (void *)f);
    a->hit.hit_surfno = f->index;
    rt_isect_miss(rd, a);
}

static void isect_ray_faceuse(struct ray_data *rd, const struct faceuse *fu,
                              struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    // The two uses of a face share one record, so the opposite one is left out and the crossing is
    // not handled twice.
    if (fu->orientation == OT_OPPOSITE)
        return;
    const struct face *f = fu->f_p;
    const struct nmg_hitmiss *hm = rd->rd_table[f->index];
    if (hm) {
        if (!rt_isect_kind_ok(hm->l.magic)) {
            ku_log("%s %d:\n\tBad magic %u (%08x) for hitmiss struct for faceuse %p\n",
                   __FILE__, __LINE__, hm->l.magic, hm->l.magic, (const void *)fu);
            ku_log("Was I hit or not?\n");
            rt_isect_corrupt(rd, vlfree);
        }
        return;
    }
    if (!f->g.magic_p)
        return;
    if (*f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        fastf_t t = 0;
        int st = kn_isect_line3_plane(&t, rd->rd_ray->r_pt, rd->rd_ray->r_dir, f->g.plane_p->N,
                                      rd->rd_tol);
        if (st <= 0) {
            // The face's own record is filed before its loops are walked, so the face is settled
            // whatever its boundary turns out to do.
            rt_isect_face_miss(rd, f);
            /* a ray in the plane meets the face only at its boundary, and
             * an edge between two such faces has no other face to reach
             * it from */
            if (st == KN_LINE_PLANE_IN) {
                const struct loopuse *lu;
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
            }
            return;
        }
        vect_t d;
        rt_isect_dir(d, rd);
        // The plane test gives t in units of r_dir, which need not have length 1. With r_dir
        // (0,0,2) and t = 3, the distance is 3 * 2 = 6, which then goes with the unit vector d.
        double dist = t * KN_MAGNITUDE(rd->rd_ray->r_dir);
        point_t p;
        KN_VJOIN1(p, rd->rd_ray->r_pt, dist, d);
        for (int i = 0; i < 3; i++) {
            // Rejects crossings outside the face's box before the costlier classification. The
            // tolerance matters for a face square to an axis, whose box has no thickness and would
            // lose its own points to rounding: with z = 5 on both sides and a tolerance of 0.005,
            // 5.004 passes and 5.006 does not.
            if (p[i] < f->min_pt[i] - rd->rd_tol->dist || p[i] > f->max_pt[i] + rd->rd_tol->dist) {
                rt_isect_face_miss(rd, f);
                return;
            }
        }
        // The crossing is left in the ray data because both isect_ray_planar_face and its touch
        // callbacks read it from there.
        KN_VMOVE(rd->plane_pt, p);
        rd->rd_plane_dist = dist;
        isect_ray_planar_face(rd, fu, vlfree);
        return;
    }
    // A curved face has no single crossing to work out up front, so the ray is first tried against
    // the face's box.
    if (!nmg_ray_in_rpp(rd->rd_ray, rd->rd_inv_dir, f->min_pt, f->max_pt)) {
        rt_isect_face_miss(rd, f);
        return;
    }
    if (*f->g.magic_p == NMG_FACE_G_SNURB_MAGIC)
        isect_ray_snurb_face(rd, fu, f->g.snurb_p);
}

/* ---- Shells and the model ---- */

void nmg_isect_ray_shell(struct ray_data *rd, const struct shell *s, struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    // A passing box test also writes r_min and r_max of the ray, so afterwards they describe the
    // latest box that was met and not the model as a whole.
    if (!nmg_ray_in_rpp(rd->rd_ray, rd->rd_inv_dir, s->sa_p->min_pt, s->sa_p->max_pt))
        return;
    // The face tree belongs to one shell, so another shell falls back to its full face list. Faces
    // that the query leaves out are not visited and get no record of their own.
    if (rd->rd_faces && nmg_rt_face_tree_shell(rd->rd_faces) == s) {
        const struct faceuse *const *fus;
        int n = nmg_rt_face_tree_query(rd->rd_faces, rd, &fus);
        for (int i = 0; i < n; i++)
            isect_ray_faceuse(rd, fus[i], vlfree);
    } else {
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd) isect_ray_faceuse(rd, fu, vlfree);
    }
    // Wire loops, wire edges and the lone vertex follow the faces; whatever the faces have already
    // settled is skipped by its table slot.
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd) isect_ray_edgeuse(rd, eu, vlfree);
    if (s->vu_p)
        isect_ray_vertexuse(rd, s->vu_p);
}

void nmg_isect_ray_model(struct ray_data *rd, struct ku_list *vlfree)
{
    KU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray data");
    const struct model *m = rd->rd_model;
    NMG_CK_MODEL(m);
    // The lists need not be empty on entry, so records left there by the caller are checked before
    // new ones are mixed in.
    nmg_ck_hitmiss_list(&rd->rd_hit, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->rd_miss, __FILE__, __LINE__);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        // A region whose box the ray misses is skipped as a whole, and none of its elements get a
        // record.
        if (!nmg_ray_in_rpp(rd->rd_ray, rd->rd_inv_dir, r->ra_p->min_pt, r->ra_p->max_pt))
            continue;
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd) nmg_isect_ray_shell(rd, s, vlfree);
    }
    // A last check that every record filed has a known magic and an element before the caller uses
    // the lists; rd_table_only is not covered by it.
    nmg_ck_hitmiss_list(&rd->rd_hit, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->rd_miss, __FILE__, __LINE__);
}
