/*
 * fcut.cpp: the face cutter: sorting the vertexuses of each face along
 * the line of intersection, checking the lists, and inserting the missing
 * pieces of the line into the faces by cutting or joining their loops.
 *
 * Invariant: after a cut of one face every segment between consecutive
 * distinct vertices of its list that lies inside both faces is an edge of
 * the face; loops keep fresh boxes and orientations.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "fcut_internal.h"
#include "unit_internal.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

#define FCUT_DEBUG_SORT 0x100000U
#define FCUT_ZERO       1.0e-77

/* ---- Sorting ---- */

/* A vertex off the line: logged under debug bits, fatal from 100 dist_tol
 * whatever the bits, since cutting at it would break the face. */
static void fcut_ck_on_line(const struct vertexuse *vu, const point_t pt, const vect_t dir,
                            fastf_t dist_tol)
{
    fastf_t d = kn_dist_line3_pnt3(pt, dir, vu->v_p->vg_p->coord);
    if (d <= dist_tol)
        return;
    if (nmg_debug) {
        ku_log("WARNING ptbl_vsort() vu=%p point off line by %e %g*tol, tol=%e\n", (const void *)vu,
               d, d / dist_tol, dist_tol);
        if (nmg_debug & FCUT_DEBUG_SORT) {
            const fastf_t *p = vu->v_p->vg_p->coord;
            ku_log("\tv=(%g, %g, %g) pt=(%g, %g, %g) dir=(%g, %g, %g)\n", p[0], p[1], p[2], pt[0],
                   pt[1], pt[2], dir[0], dir[1], dir[2]);
        }
    }
    if (d > 100.0 * dist_tol) {
        if (nmg_debug)
            ku_log("ERROR ptbl_vsort() vu=%p point off line by %g > 100*dist_tol\n",
                   (const void *)vu, d);
        ku_bomb("ptbl_vsort()\n");
    }
}

/* One list entry while sorting. */
struct fcut_entry {
    struct vertexuse *vu;
    fastf_t mag;
    int64_t pos; /* place in the list before sorting */
};

/* Entries of one vertex together, each vertex's in list order. */
static int fcut_by_vertex(const void *pa, const void *pb)
{
    const struct fcut_entry *a = (const struct fcut_entry *)pa, *b = (const struct fcut_entry *)pb;
    if (a->vu->v_p->index != b->vu->v_p->index)
        return a->vu->v_p->index < b->vu->v_p->index ? -1 : 1;
    return a->pos < b->pos ? -1 : (a->pos > b->pos);
}

/* Along the line; equal distances (within 1e-77) by vertex, then by use
 * structure index, so the order never depends on where records live. */
static int fcut_along(const void *pa, const void *pb)
{
    const struct fcut_entry *a = (const struct fcut_entry *)pa, *b = (const struct fcut_entry *)pb;
    if (fabs(a->mag - b->mag) >= FCUT_ZERO)
        return a->mag < b->mag ? -1 : 1;
    if (a->vu->v_p != b->vu->v_p)
        return a->vu->v_p->index < b->vu->v_p->index ? -1 : 1;
    if (a->vu != b->vu)
        return a->vu->index < b->vu->index ? -1 : 1;
    return 0;
}

/* Within each vertex's run, in list order: a later use gives its distance
 * to every earlier one lying within dist_tol of it.  Only uses of one
 * vertex are ever compared, so one pass per run does what comparing every
 * pair of the list would. */
static void fcut_force(struct fcut_entry *e, int64_t n, fastf_t dist_tol)
{
    qsort(e, (size_t)n, sizeof *e, fcut_by_vertex);
    for (int64_t a = 0; a < n;) {
        int64_t b = a + 1;
        while (b < n && e[b].vu->v_p == e[a].vu->v_p)
            b++;
        for (int64_t i = a + 1; i < b; i++)
            for (int64_t j = a; j < i; j++) {
                fastf_t diff = fabs(e[i].mag - e[j].mag);
                if (diff > dist_tol || diff < FCUT_ZERO)
                    continue;
                ku_log("ptbl_vsort: forcing vu=%p & vu=%p mag equal\n", (void *)e[i].vu,
                       (void *)e[j].vu);
                e[j].mag = e[i].mag;
            }
        a = b;
    }
}

void ptbl_vsort(struct ku_ptbl *tbl, const point_t pt, const vect_t dir, fastf_t *mag,
                fastf_t dist_tol)
{
    KU_CK_PTBL(tbl);
    int64_t n = tbl->end;
    struct vertexuse **vu = (struct vertexuse **)tbl->buffer;
    for (int64_t i = 0; i < n; i++) {
        NMG_CK_VERTEXUSE(vu[i]);
        NMG_CK_VERTEX(vu[i]->v_p);
        fcut_ck_on_line(vu[i], pt, dir, dist_tol);
    }
    if (n < 2) {
        for (int64_t i = 0; i < n; i++)
            if (mag[i] >= NMG_INTER_NO_DIST - FCUT_ZERO) {
                vect_t d;
                KN_VSUB2(d, vu[i]->v_p->vg_p->coord, pt);
                mag[i] = KN_VDOT(d, dir);
            }
        return;
    }
    struct fcut_entry *e =
        (struct fcut_entry *)nmg_malloc((size_t)n * sizeof *e, "ptbl_vsort entries");
    for (int64_t i = 0; i < n; i++) {
        e[i].vu = vu[i];
        e[i].pos = i;
        e[i].mag = mag[i];
        if (e[i].mag >= NMG_INTER_NO_DIST - FCUT_ZERO) {
            vect_t d;
            KN_VSUB2(d, vu[i]->v_p->vg_p->coord, pt);
            e[i].mag = KN_VDOT(d, dir);
        }
    }
    fcut_force(e, n, dist_tol);
    qsort(e, (size_t)n, sizeof *e, fcut_along);
    int64_t out = 0;
    for (int64_t i = 0; i < n; i++) {
        if (out > 0 && e[i].vu == e[out - 1].vu && fcut_along(&e[i], &e[out - 1]) == 0) {
            ku_log("ptbl_vsort: vu duplication eliminated\n");
            continue;
        }
        e[out++] = e[i];
    }
    for (int64_t i = 0; i < out; i++) {
        tbl->buffer[i] = e[i].vu;
        mag[i] = e[i].mag;
    }
    tbl->end = out;
    nmg_free(e, "ptbl_vsort entries");
}

/* ---- Checking ---- */

int nmg_ck_vu_ptbl(const struct ku_ptbl *tbl, const struct faceuse *fu)
{
    KU_CK_PTBL(tbl);
    NMG_CK_FACEUSE(fu);
    for (int64_t i = 0; i < tbl->end; i++) {
        const struct vertexuse *vu = (const struct vertexuse *)tbl->buffer[i];
        NMG_CK_VERTEXUSE(vu);
        const struct faceuse *up = nmg_find_fu_of_vu(vu);
        if (up != fu) {
            ku_log("ERROR: vu=%p v=%p up_fu=%p != arg_fu=%p\n", (const void *)vu, (void *)vu->v_p,
                   (const void *)up, (const void *)fu);
            ku_bomb("nmg_ck_vu_ptbl() intersect list is confused about which face it belongs "
                    "to.\n");
        }
        const struct vertexuse *t;
        KU_LIST_FOR(t, const struct vertexuse, &vu->v_p->vu_hd)
        {
            if (t == vu || nmg_find_fu_of_vu(t) != fu || ku_ptbl_locate(tbl, t) >= 0)
                continue;
            ku_log("ERROR: vu=%p v=%p %s=%p is on isect line, tvu=%p %s=%p isn't.\n",
                   (const void *)vu, (void *)vu->v_p, ku_identify_magic(*vu->up.magic_p),
                   (void *)vu->up.magic_p, (const void *)t, ku_identify_magic(*t->up.magic_p),
                   (void *)t->up.magic_p);
            nmg_pr_ptbl("intersect line vu table", tbl, 1);
            ku_bomb("nmg_ck_vu_ptbl() missing vertexuse\n");
        }
    }
    return 0;
}

/* ---- The state ---- */

static void fcut_fu_normal(vect_t n, const struct faceuse *fu)
{
    const fastf_t *N = fu->f_p->g.plane_p->N;
    int neg = (fu->orientation != OT_SAME) != (fu->f_p->flip != 0);
    for (int k = 0; k < 3; k++)
        n[k] = neg ? -N[k] : N[k];
}

void nmg_face_rs_init(struct nmg_ray_state *rs, struct ku_ptbl *tbl, struct faceuse *fu1,
                      struct faceuse *fu2, const point_t pt, const vect_t dir,
                      struct edge_g_lseg *eg, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    KU_CK_PTBL(tbl);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    if (eg)
        NMG_CK_EDGE_G_LSEG(eg);
    memset(rs, 0, sizeof *rs);
    rs->magic = NMG_RAY_STATE_MAGIC;
    rs->vu = (struct vertexuse **)tbl->buffer;
    rs->nvu = (int)tbl->end;
    KN_VMOVE(rs->pt, pt);
    KN_VMOVE(rs->dir, dir);
    rs->eg_p = eg;
    rs->sA = fu1->s_p;
    rs->sB = fu2->s_p;
    rs->fu1 = fu1;
    rs->fu2 = fu2;
    rs->tol = *tol;
    vect_t n;
    fcut_fu_normal(n, fu1);
    KN_VCROSS(rs->left, n, dir);
    voziva_unitize(rs->left);
    if (fu1->orientation == OT_OPPOSITE) {
        KN_VREVERSE(rs->left, rs->left);
    } else if (fu1->orientation != OT_SAME) {
        ku_bomb("nmg_face_rs_init: bad orientation\n");
    }
}

/* ---- Cutting one face ---- */

/* p against face fu (either use): 1 when outside every area its loops
 * bound (the boundary counts as inside unless strict, which judges p by
 * the nearest edge or corner alone). */
static int fcut_outside_face(const point_t p, const struct faceuse *fu, int strict,
                             struct ku_list *vlfree, const struct kn_tol *tol)
{
    const struct faceuse *same = fu->orientation == OT_SAME ? fu : fu->fumate_p;
    return nmg_class_pnt_fu_except(p, same, NULL, NULL, NULL, NULL, 0, strict, vlfree, tol) ==
           NMG_CLASS_AoutB;
}

static int fcut_is_vertex_loop(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC;
}

/* The edgeuse before eu in its loop, skipping the head. */
static struct edgeuse *fcut_prev(const struct edgeuse *eu)
{
    const struct ku_list *p = eu->l.back;
    if (p == &eu->up.lu_p->down_hd)
        p = p->back;
    return (struct edgeuse *)p;
}

/* The use of vn just before vu's edgeuse, which the new edge must be. */
static struct vertexuse *fcut_before(const struct vertexuse *vu, const struct vertex *vn)
{
    struct edgeuse *prev = fcut_prev(vu->up.eu_p);
    if (prev->vu_p->v_p != vn) {
        ku_log("nmg_fcut_face: eu (%p) has wrong vertex (%p) should be (%p)\n", (void *)prev,
               (void *)prev->vu_p->v_p, (const void *)vn);
        ku_bomb("nmg_fcut_face: eu has wrong vertex");
    }
    return prev->vu_p;
}

/* The new edge of a join or cut: real, and in the radial fan of any edge
 * already between its vertices. */
static void fcut_new_edge(struct edgeuse *eu, struct edgeuse *eu_other, const struct kn_tol *tol)
{
    eu->e_p->is_real = 1;
    if (eu_other && eu_other->e_p != eu->e_p)
        nmg_radial_join_eu(eu_other, eu, tol);
}

static void fcut_do_cuts(struct nmg_ray_state *rs, struct ku_ptbl *cuts, int next_start,
                         struct edgeuse *eu_other, struct ku_list *vlfree)
{
    for (int64_t k = 0; k < cuts->end; k++) {
        struct loop_cuts *lc = (struct loop_cuts *)cuts->buffer[k];
        struct loopuse *nlu = nmg_cut_loop(lc->lc_vu1, lc->lc_vu2, vlfree);
        struct edgeuse *eu = (struct edgeuse *)nlu->down_hd.back;
        nmg_loop_g(lc->lc_lu->l_p, &rs->tol);
        nmg_loop_g(nlu->l_p, &rs->tol);
        nmg_lu_reorient(lc->lc_lu);
        nmg_lu_reorient(nlu);
        fcut_new_edge(eu, eu_other, &rs->tol);
        rs->vu[next_start - 1 - k] = fcut_before(lc->lc_vu1, lc->lc_vu2->v_p);
    }
    for (int64_t k = 0; k < cuts->end; k++)
        nmg_free(cuts->buffer[k], "struct loop_cuts");
    ku_ptbl_free(cuts);
    nmg_free(cuts, " cuts");
}

/* The position in [s, e) holding vu. */
static void fcut_replace(struct nmg_ray_state *rs, int s, int e, const struct vertexuse *old,
                         struct vertexuse *nvu)
{
    for (int i = s; i < e; i++)
        if (rs->vu[i] == old)
            rs->vu[i] = nvu;
}

/* The use of v on the edgeuse just made between the two loops. */
static struct edgeuse *fcut_eu_between(const struct vertexuse *vu, const struct vertex *o)
{
    struct edgeuse *eu = vu->up.eu_p;
    if (eu->eumate_p->vu_p->v_p == o)
        return eu;
    return fcut_prev(eu);
}

static void fcut_join(struct nmg_ray_state *rs, int ps, int pe, int ns, int ne,
                      struct edgeuse *eu_other, struct ku_list *vlfree)
{
    struct vertex *vp = rs->vu[ps]->v_p, *vn = rs->vu[ns]->v_p;
    int i1 = find_best_vu(ps, pe, vn, rs, vlfree);
    int i2 = find_best_vu(ns, ne, vp, rs, vlfree);
    struct vertexuse *vu1 = rs->vu[i1], *vu2 = rs->vu[i2];
    struct loopuse *lu1 = nmg_find_lu_of_vu(vu1), *lu2 = nmg_find_lu_of_vu(vu2);
    int o1 = lu1->orientation, o2 = lu2->orientation;
    int s1 = fcut_is_vertex_loop(lu1), s2 = fcut_is_vertex_loop(lu2);
    if (nmg_debug & FCUT_DEBUG_TRACE)
        ku_log("nmg_fcut_face: joining vu1=%p (lu %p) and vu2=%p (lu %p)\n", (void *)vu1,
               (void *)lu1, (void *)vu2, (void *)lu2);
    if (s1 && s2) {
        struct vertexuse *nvu = nmg_join_2singvu_loops(vu1, vu2);
        fcut_new_edge(fcut_eu_between(nvu, vp), eu_other, &rs->tol);
        nmg_loop_g(lu1->l_p, &rs->tol);
        nmg_set_lu_orientation(lu1, 0);
        fcut_replace(rs, ns, ne, vu2, nvu);
    } else if (s1) {
        struct vertexuse *nvu = nmg_join_singvu_loop(vu2, vu1);
        fcut_new_edge(fcut_eu_between(nvu, vn), eu_other, &rs->tol);
        nmg_loop_g(lu2->l_p, &rs->tol);
        nmg_set_lu_orientation(lu2, o2 == OT_OPPOSITE);
        rs->vu[ns - 1] = fcut_before(nvu, vn);
    } else if (s2) {
        struct vertexuse *nvu = nmg_join_singvu_loop(vu1, vu2);
        fcut_new_edge(fcut_eu_between(nvu, vp), eu_other, &rs->tol);
        nmg_loop_g(lu1->l_p, &rs->tol);
        nmg_set_lu_orientation(lu1, o1 == OT_OPPOSITE);
        fcut_replace(rs, ns, ne, vu2, nvu);
    } else {
        if (lu1 == lu2) {
            ku_log("ERROR in face cutter: something should have been cut!!\n");
            ku_log("vu1=%p, vu2=%p\n", (void *)vu1, (void *)vu2);
            nmg_pr_fu_brief(rs->fu1, "");
            ku_bomb("ERROR: face cutter didn't cut anything");
        }
        struct vertexuse *nvu = nmg_join_2loops(vu1, vu2);
        fcut_new_edge(fcut_eu_between(nvu, vp), eu_other, &rs->tol);
        nmg_loop_g(lu1->l_p, &rs->tol);
        rs->vu[ns - 1] = nvu;
    }
}

/* The first index after i whose vertex differs from entry i's, or nvu. */
static int fcut_group_end(const struct nmg_ray_state *rs, int i)
{
    int e = i + 1;
    while (e < rs->nvu && rs->vu[e]->v_p == rs->vu[i]->v_p)
        e++;
    return e;
}

/* The loop of face fu (either use, as fu's side) holding vu, or null. */
static const struct loopuse *fcut_vu_lu_in(const struct vertexuse *vu, const struct faceuse *fu)
{
    const struct loopuse *lu = NULL;
    if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC)
        lu = vu->up.lu_p;
    else if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC &&
             *vu->up.eu_p->up.magic_p == NMG_LOOPUSE_MAGIC)
        lu = vu->up.eu_p->up.lu_p;
    if (!lu || *lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return NULL;
    if (lu->up.fu_p == fu)
        return lu;
    return lu->up.fu_p == fu->fumate_p ? lu->lumate_p : NULL;
}

/* 1 when the step from va to vb is no longer than twice the tolerance and
 * no loop of fu runs through both. */
static int fcut_short_between_loops(const struct vertex *va, const struct vertex *vb,
                                    const struct faceuse *fu, const struct kn_tol *tol)
{
    vect_t step;
    KN_VSUB2(step, vb->vg_p->coord, va->vg_p->coord);
    if (KN_MAGSQ(step) > 4 * tol->dist_sq)
        return 0;
    const struct vertexuse *a, *b;
    KU_LIST_FOR(a, const struct vertexuse, &va->vu_hd)
    {
        const struct loopuse *la = fcut_vu_lu_in(a, fu);
        if (!la)
            continue;
        KU_LIST_FOR(b, const struct vertexuse, &vb->vu_hd)
        if (fcut_vu_lu_in(b, fu) == la)
            return 0;
    }
    return 1;
}

void nmg_fcut_face(struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    NMG_CK_RAY_STATE(rs);
    if (rs->nvu < 2)
        return;
    if (nmg_debug & FCUT_DEBUG_TRACE) {
        nmg_2face_plot(rs->fu1, rs->fu2, vlfree);
        ku_log("nmg_face_combine()\n");
        fcut_trace_state(rs);
    }
    int ps = 0, settled = 0;
    const struct vertex *prev_vp = NULL;
    for (;;) {
        /* a step whose lone vertex was settled on a loop is taken again */
        while (!settled && prev_vp && ps < rs->nvu && rs->vu[ps]->v_p == prev_vp)
            ps++;
        int again = settled;
        settled = 0;
        if (ps >= rs->nvu)
            return;
        struct vertex *vp = rs->vu[ps]->v_p;
        prev_vp = vp;
        int pe = fcut_group_end(rs, ps);
        if (pe >= rs->nvu)
            return;
        int ns = pe, ne = fcut_group_end(rs, ns);
        struct vertex *vn = rs->vu[ns]->v_p;
        if (nmg_debug & FCUT_DEBUG_TRACE)
            ku_log("prior_start=%zu. prior_end=%zu, next_start=%zu, next_end=%zu\n", (size_t)ps,
                   (size_t)pe, (size_t)ns, (size_t)ne);
        if (nmg_find_eu_in_face(vp, vn, rs->fu1, NULL, 0) ||
            nmg_find_eu_in_face(vp, vn, rs->fu1->fumate_p, NULL, 0)) {
            if (nmg_debug & FCUT_DEBUG_TRACE)
                ku_log("Already an edge here\n");
            continue;
        }
        point_t mid;
        KN_VADD2(mid, vp->vg_p->coord, vn->vg_p->coord);
        KN_VSCALE(mid, mid, 0.5);
        /* the midpoint of a step no longer than twice the tolerance lies
         * within tolerance of both its ends: between two loops of a face
         * the tolerant test would call it inside even where the step
         * crosses the gap outside both.  Each face is judged the same way
         * from either side's pass, so both faces get the edge or neither */
        int strict1 = fcut_short_between_loops(vp, vn, rs->fu1, &rs->tol);
        int strict2 = fcut_short_between_loops(vp, vn, rs->fu2, &rs->tol);
        if (fcut_outside_face(mid, rs->fu1, strict1, vlfree, &rs->tol) ||
            fcut_outside_face(mid, rs->fu2, strict2, vlfree, &rs->tol))
            continue;
        struct edgeuse *eu_other = nmg_findeu(vp, vn, NULL, NULL, 0);
        int i1 = -1, i2 = -1;
        struct ku_ptbl *cuts = find_loop_to_cut(&i1, &i2, ps, pe, ns, ne, mid, rs, vlfree);
        if (cuts)
            fcut_do_cuts(rs, cuts, ns, eu_other, vlfree);
        else if (!again && fcut_settle_touching(rs, ps, pe, ns, ne, vlfree))
            settled = 1;
        else
            fcut_join(rs, ps, pe, ns, ne, eu_other, vlfree);
    }
}

/* ---- Both faces ---- */

struct edge_g_lseg *nmg_face_cutjoin(struct ku_ptbl *b1, struct ku_ptbl *b2, fastf_t *mag1,
                                     fastf_t *mag2, struct faceuse *fu1, struct faceuse *fu2,
                                     point_t pt, vect_t dir, struct edge_g_lseg *eg,
                                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    KU_CK_PTBL(b1);
    KU_CK_PTBL(b2);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KN_CK_TOL(tol);
    if (nmg_debug & FCUT_DEBUG_TRACE)
        ku_log("\nnmg_face_cutjoin(fu1=%p, fu2=%p) eg=%p START\n", (void *)fu1, (void *)fu2,
               (void *)eg);
    int trace = (nmg_debug & FCUT_DEBUG_TRACE) != 0;
    if (trace && (b1->end <= 0 || b2->end <= 0))
        ku_log("nmg_face_cutjoin(fu1=%p, fu2=%p): WARNING empty list %zu %zu\n", (void *)fu1,
               (void *)fu2, (size_t)b1->end, (size_t)b2->end);
    ptbl_vsort(b1, pt, dir, mag1, tol->dist);
    ptbl_vsort(b2, pt, dir, mag2, tol->dist);
    if (trace) {
        fcut_trace_list(b1, mag1);
        fcut_trace_list(b2, mag2);
        fcut_trace_check(b1, fu1, 1);
        fcut_trace_check(b2, fu2, 2);
    }
    nmg_ck_vu_ptbl(b1, fu1);
    nmg_ck_vu_ptbl(b2, fu2);
    struct nmg_ray_state rs1, rs2;
    nmg_face_rs_init(&rs1, b1, fu1, fu2, pt, dir, eg, tol);
    nmg_face_rs_init(&rs2, b2, fu2, fu1, pt, dir, eg, tol);
    nmg_fcut_face(&rs1, vlfree);
    nmg_fcut_face(&rs2, vlfree);
    /* the two faces' coinciding edges meshed against each other */
    int meshed = nmg_mesh_two_faces(fu1, fu2, tol);
    if (nmg_debug & FCUT_DEBUG_TRACE)
        ku_log("nmg_face_cutjoin() meshed %zu edges\n", (size_t)meshed);
    if (nmg_debug & FCUT_DEBUG_TRACE)
        ku_log("nmg_face_cutjoin(fu1=%p, fu2=%p) eg=%p END\n", (void *)fu1, (void *)fu2,
               (void *)eg);
    return rs1.eg_p;
}

void nmg_fcut_face_2d(struct ku_ptbl *tbl, fastf_t *mag, struct faceuse *fu1, struct faceuse *fu2,
                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    (void)mag;
    static const point_t origin = { 0.0, 0.0, 0.0 };
    static const vect_t xdir = { 1.0, 0.0, 0.0 };
    struct nmg_ray_state rs;
    nmg_face_rs_init(&rs, tbl, fu1, fu2, origin, xdir, NULL, tol);
    nmg_fcut_face(&rs, vlfree);
}
