/*
 * isect_coplanar.cpp: two faces lying in one plane: coincident vertices
 * fused, edges broken where they cross or overlap, each vertex inside the
 * other face given a use there, and each face cut along the other's edges
 * whose two ends it holds.
 *
 * Invariant: the order is fixed (fuse, edge against edge with fu1's edges
 * outer, dual uses of fu1's vertices then fu2's, cuts of fu2 then fu1), so
 * results do not depend on the allocator.
 */
#include <math.h>

#include "isect_internal.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/unwind.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_mod.h"

/* Where a position along e1 lies, as a fraction of e1. */
enum isect_coplanar_pos {
    COPLANAR_BEFORE,
    COPLANAR_AT_START,
    COPLANAR_INSIDE,
    COPLANAR_AT_END,
    COPLANAR_BEYOND
};

static enum isect_coplanar_pos isect_coplanar_class(fastf_t m)
{
    if (m < -ISECT_ZERO)
        return COPLANAR_BEFORE;
    if (fabs(m) < ISECT_ZERO)
        return COPLANAR_AT_START;
    if (fabs(m - 1.0) < ISECT_ZERO)
        return COPLANAR_AT_END;
    if (m - 1.0 > ISECT_ZERO)
        return COPLANAR_BEYOND;
    return COPLANAR_INSIDE;
}

/* The vertices of every loop of fu into t (once). */
static void isect_coplanar_gather(struct ku_ptbl *t, const struct faceuse *fu)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        uint32_t first = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        if (first == NMG_VERTEXUSE_MAGIC) {
            ku_ptbl_ins_unique(t, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p);
            continue;
        }
        if (first != NMG_EDGEUSE_MAGIC)
            ku_bomb("nmg_coplanar_face_vertex_fuse(): invalid loopuse");
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        ku_ptbl_ins_unique(t, eu->vu_p->v_p);
    }
}

void nmg_coplanar_face_vertex_fuse(struct faceuse *fu1, struct faceuse *fu2,
                                   struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    struct ku_ptbl t;
    ku_ptbl_init(&t, 128, "nmg_coplanar_face_vertex_fuse");
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, ku_unwind_free_ptbl, &t);
    isect_coplanar_gather(&t, fu1);
    isect_coplanar_gather(&t, fu1->fumate_p);
    isect_coplanar_gather(&t, fu2);
    isect_coplanar_gather(&t, fu2->fumate_p);
    nmg_vertex_fuse(&t.l.magic, vlfree, tol);
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&t);
}

/* 1 when splitting eu at v would double an edge back on itself or its
 * neighbours. */
static int isect_coplanar_no_split(const struct edgeuse *eu, const struct vertex *v)
{
    return v == eu->vu_p->v_p || v == isect_end_v(eu) || v == isect_prev_eu(eu)->vu_p->v_p ||
           v == isect_end_v(isect_next_eu(eu));
}

/* The vertex at position m along e1 (point p): e1's ends, else one of
 * fu2, fu1 or the model within tolerance; null when there is none. */
static struct vertex *isect_coplanar_hit_v(struct edgeuse *e1, fastf_t m, const point_t p,
                                           struct faceuse *fu1, struct faceuse *fu2,
                                           const struct kn_tol *tol)
{
    if (fabs(m) < ISECT_ZERO)
        return e1->vu_p->v_p;
    if (fabs(m - 1.0) < ISECT_ZERO)
        return isect_end_v(e1);
    struct vertexuse *vu = nmg_find_pnt_in_face(fu2, p, tol);
    if (!vu)
        vu = nmg_find_pnt_in_face(fu1, p, tol);
    if (vu)
        return vu->v_p;
    return isect_find_pnt(nmg_find_model(&fu1->l.magic), p, tol);
}

/* One hit at fraction m of d1 (the e1 direction the test was made with). */
struct isect_coplanar_hit {
    fastf_t m;
    int crossing;
};

/* Handles one hit; d1 becomes the shortened e1's direction. */
static void isect_coplanar_one_hit(struct edgeuse *e1, struct edgeuse *e2, const point_t a,
                                   const vect_t d1_test, vect_t d1,
                                   const struct isect_coplanar_hit *h, const fastf_t dist[2],
                                   int hit_no, struct ku_ptbl *E1, struct ku_ptbl *E2,
                                   struct faceuse *fu1,
                                   struct faceuse *fu2, struct ku_list *vlfree,
                                   const struct kn_tol *tol)
{
    if (h->m < -ISECT_ZERO || h->m - 1.0 > ISECT_ZERO)
        return;
    point_t p;
    if (fabs(h->m) < ISECT_ZERO)
        KN_VMOVE(p, a);
    else if (fabs(h->m - 1.0) < ISECT_ZERO)
        KN_VMOVE(p, isect_end_v(e1)->vg_p->coord);
    else
        KN_VJOIN1(p, a, h->m, d1_test);
    struct vertex *v = isect_coplanar_hit_v(e1, h->m, p, fu1, fu2, tol);
    if (nmg_debug & ISECT_DEBUG_TRACE) {
        ku_log("eus %p and %p intersect #%d at (%f %f %f)\n", (void *)e1, (void *)e2, hit_no,
               p[0], p[1], p[2]);
        if (v)
            ku_log("Found vertex (%p) at hit_pt\n", (void *)v);
    }
    if (!v && !h->crossing) {
        ku_log("dist[0] = %f dist[1] = %f hit_no = %d\n", dist[0], dist[1], hit_no);
        ku_bomb("nmg_isect_two_face2p(): Can not find vertexuse");
    }
    if (!isect_coplanar_no_split(e1, v)) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("Splitting eu1 %p\n", (void *)e1);
        struct edgeuse *neu = nmg_esplit(v, e1, 1);
        v = neu->vu_p->v_p;
        if (!v->vg_p) {
            nmg_vertex_gv(v, p);
            isect_new_vertex(v);
        }
        KN_VSUB2(d1, isect_end_v(e1)->vg_p->coord, a);
        /* the piece beyond v is walked later: other edges may cross it */
        ku_ptbl_ins(E1, neu);
    }
    if (h->crossing && !isect_coplanar_no_split(e2, v)) {
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("Splitting eu2 %p\n", (void *)e2);
        ku_ptbl_ins(E2, nmg_esplit(v, e2, 1));
    }
    nmg_break_all_es_on_v(&fu1->l.magic, v, vlfree, tol);
    nmg_break_all_es_on_v(&fu2->l.magic, v, vlfree, tol);
}

/* The hits of a collinear overlap, far one first so that each split
 * falls inside e1 as it is then; count returned. */
static int isect_coplanar_overlap_hits(const fastf_t dist[2], struct isect_coplanar_hit h[2])
{
    enum isect_coplanar_pos c0 = isect_coplanar_class(dist[0]);
    enum isect_coplanar_pos c1 = isect_coplanar_class(dist[1]);
    int n = 0;
    if (c0 == COPLANAR_INSIDE)
        h[n++] = { dist[0], 0 };
    if (c1 == COPLANAR_INSIDE)
        h[n++] = { dist[1], 0 };
    if (n == 2 && h[0].m < h[1].m) {
        struct isect_coplanar_hit t = h[0];
        h[0] = h[1];
        h[1] = t;
    }
    if (n == 0 && c0 == c1) {
        ku_log("nmg_isect_two_face2p(): dist[0] = %f dist[1] = %f\n", dist[0], dist[1]);
        ku_bomb("nmg_isect_two_face2p(): unexpected condition\n");
    }
    return n;
}

/* e1 against every edgeuse of E2, both tables growing as edges split. */
static void isect_coplanar_e1(struct edgeuse *e1, struct ku_ptbl *E1, struct ku_ptbl *E2, struct faceuse *fu1,
                              struct faceuse *fu2, struct ku_list *vlfree,
                              const struct kn_tol *tol)
{
    NMG_CK_VERTEX_G(e1->vu_p->v_p->vg_p);
    NMG_CK_VERTEX_G(isect_end_v(e1)->vg_p);
    point_t a;
    vect_t d1;
    KN_VMOVE(a, e1->vu_p->v_p->vg_p->coord);
    KN_VSUB2(d1, isect_end_v(e1)->vg_p->coord, a);
    for (int64_t j = 0; j < E2->end; j++) {
        struct edgeuse *e2 = (struct edgeuse *)E2->buffer[j];
        const fastf_t *s2 = e2->vu_p->v_p->vg_p->coord;
        vect_t d2, d1_test;
        KN_VSUB2(d2, isect_end_v(e2)->vg_p->coord, s2);
        KN_VMOVE(d1_test, d1);
        fastf_t dist[2] = { 0.0, 0.0 };
        int status = kn_isect_lseg3_lseg3(dist, a, d1_test, s2, d2, tol);
        if (status < 0)
            continue;
        struct isect_coplanar_hit h[2];
        int n;
        if (status == KN_LSEGS_CROSS) {
            if (fabs(dist[0]) < ISECT_ZERO || fabs(dist[0] - 1.0) < ISECT_ZERO)
                continue;
            if (dist[0] < -ISECT_ZERO || dist[0] - 1.0 > ISECT_ZERO)
                ku_bomb("nmg_isect_two_face2p(): dist[0] not within 0-1\n");
            h[0] = { dist[0], 1 };
            n = 1;
        } else {
            n = isect_coplanar_overlap_hits(dist, h);
        }
        for (int k = 0; k < n; k++)
            isect_coplanar_one_hit(e1, e2, a, d1_test, d1, &h[k], dist, k, E1, E2, fu1, fu2,
                                   vlfree, tol);
    }
}

/* Each vertex of from inside onto (and not used there) gets a use there. */
static void isect_coplanar_duals(struct faceuse *from, struct faceuse *onto, const char *name,
                                 struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct ku_ptbl vs;
    nmg_vertex_tabulate(&vs, &from->l.magic, vlfree);
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, ku_unwind_free_ptbl, &vs);
    for (int64_t i = 0; i < vs.end; i++) {
        struct vertex *v = (struct vertex *)vs.buffer[i];
        if (nmg_find_v_in_face(v, onto))
            continue;
        if (nmg_class_pnt_fu_except(v->vg_p->coord, onto, NULL, NULL, NULL, NULL, 0, 0, vlfree,
                                    tol) != NMG_CLASS_AinB)
            continue;
        if (nmg_debug & ISECT_DEBUG_TRACE)
            ku_log("Making dualvu of vertex %p in %s %p\n", (void *)v, name, (void *)onto);
        nmg_make_dualvu(v, onto, tol);
    }
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&vs);
}

/* Enlists the uses of v lying in fu with distance d. */
static void isect_coplanar_enlist(struct nmg_inter_struct *is, const struct vertex *v,
                                  const struct faceuse *fu, fastf_t d)
{
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    if (nmg_find_fu_of_vu(vu) == fu)
        nmg_enlist_one_vu(is, vu, d);
}

/* Cuts target along every edge of along whose two ends it holds. */
static void isect_coplanar_cut(struct nmg_inter_struct *is, struct faceuse *along,
                               struct faceuse *target, int target_is_1, struct ku_list *vlfree)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &along->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *e;
        KU_LIST_FOR(e, struct edgeuse, &lu->down_hd)
        {
            struct vertex *va = e->vu_p->v_p, *vb = isect_end_v(e);
            if (!nmg_find_v_in_face(va, target) || !nmg_find_v_in_face(vb, target))
                continue;
            if (nmg_debug & ISECT_DEBUG_TRACE)
                ku_log("Making EU %p an intersect line for face cutting\n", (void *)e);
            isect_coplanar_enlist(is, va, target, 0.0);
            isect_coplanar_enlist(is, vb, target, 1.0);
            if (nmg_debug & ISECT_DEBUG_TRACE)
                ku_log("Calling face cutter for %s %p\n", target_is_1 ? "fu1" : "fu2",
                       (void *)target);
            if (target_is_1)
                nmg_fcut_face_2d(is->l1, is->mag1, target, along, vlfree, &is->tol);
            else
                nmg_fcut_face_2d(is->l2, is->mag2, target, along, vlfree, &is->tol);
            ku_ptbl_reset(is->l1);
            ku_ptbl_reset(is->l2);
        }
    }
}

void nmg_isect_two_face2p(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
                          struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    const struct kn_tol *tol = &is->tol;
    nmg_coplanar_face_vertex_fuse(fu1, fu2, vlfree, tol);
    struct ku_ptbl E1, E2;
    nmg_edgeuse_tabulate(&E1, &fu1->l.magic, vlfree);
    nmg_edgeuse_tabulate(&E2, &fu2->l.magic, vlfree);
    struct isect_tables held = { { &E1, &E2, NULL, NULL } };
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, isect_unwind_tables, &held);
    is->mag_len = 2 * (size_t)(E1.end + E2.end);
    if (!is->mag_len)
        is->mag_len = 2;
    is->mag1 = (fastf_t *)nmg_malloc(is->mag_len * sizeof(fastf_t), "is->mag1");
    is->mag2 = (fastf_t *)nmg_malloc(is->mag_len * sizeof(fastf_t), "is->mag2");
    for (size_t i = 0; i < is->mag_len; i++)
        is->mag1[i] = is->mag2[i] = NMG_INTER_NO_DIST;
    is->s1 = fu1->s_p;
    is->s2 = fu2->s_p;
    is->fu1 = fu1;
    is->fu2 = fu2;
    for (int64_t i = 0; i < E1.end; i++)
        isect_coplanar_e1((struct edgeuse *)E1.buffer[i], &E1, &E2, fu1, fu2, vlfree, tol);
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&E1);
    ku_ptbl_free(&E2);
    isect_coplanar_duals(fu1, fu2, "fu2", vlfree, tol);
    isect_coplanar_duals(fu2, fu1, "fu1", vlfree, tol);
    struct ku_ptbl l1, l2;
    ku_ptbl_init(&l1, 64, "vert_list1");
    ku_ptbl_init(&l2, 64, "vert_list2");
    is->l1 = &l1;
    is->l2 = &l2;
    isect_coplanar_cut(is, fu1, fu2, 0, vlfree);
    isect_coplanar_cut(is, fu2, fu1, 1, vlfree);
    nmg_free(is->mag1, "is->mag1");
    nmg_free(is->mag2, "is->mag2");
    is->mag1 = is->mag2 = NULL;
    is->mag_len = 0;
    ku_ptbl_free(&l1);
    ku_ptbl_free(&l2);
    is->l1 = is->l2 = NULL;
}
