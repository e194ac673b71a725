/*
 * fcut_choice.cpp: the face cutter's choices at one step between vertex
 * vp (the prior group of uses) and vn (the next group): which loops the
 * edge vp-vn cuts, and through which use a joining edge passes.
 *
 * Invariant: only the cuts table and its records are made here; the face
 * and the vu array are read, never changed.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "unit_internal.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_info.h"

#define CHOICE_DEBUG_TRACE 0x200000U
#define CHOICE_MAX_PASSES  100
#define CHOICE_NO_CLASS    -99

static int choice_is_vertex_loop(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC;
}

/* The outward normal of fu: its face's plane turned to fu's side. */
static void choice_fu_normal(vect_t n, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const fastf_t *N = fu->f_p->g.plane_p->N;
    int neg = (fu->orientation != OT_SAME) != (fu->f_p->flip != 0);
    for (int k = 0; k < 3; k++)
        n[k] = neg ? -N[k] : N[k];
}

/* atan2 of e in the frame x = unit(dx), y = unit(N x x). */
static double choice_angle(const vect_t n, const vect_t dx, const vect_t e)
{
    vect_t x, y;
    KN_VMOVE(x, dx);
    voziva_unitize(x);
    KN_VCROSS(y, n, x);
    voziva_unitize(y);
    return atan2(KN_VDOT(y, e), KN_VDOT(x, e));
}

/* e = end minus start of eu. */
static void choice_eu_vec(vect_t e, const struct edgeuse *eu)
{
    KN_VSUB2(e, eu->eumate_p->vu_p->v_p->vg_p->coord, eu->vu_p->v_p->vg_p->coord);
}

double nmg_eu_angle(const struct edgeuse *eu, const struct vertex *o)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEX(o);
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    NMG_CK_FACEUSE(fu);
    vect_t n, dx, e;
    choice_fu_normal(n, fu);
    KN_VSUB2(dx, eu->vu_p->v_p->vg_p->coord, o->vg_p->coord);
    choice_eu_vec(e, eu);
    return choice_angle(n, dx, e);
}

/* ---- Loops to cut ---- */

static struct loop_cuts *choice_rec(const struct ku_ptbl *t, int64_t i)
{
    return (struct loop_cuts *)t->buffer[i];
}

static int64_t choice_find_lu(const struct ku_ptbl *t, const struct loopuse *lu)
{
    for (int64_t i = 0; i < t->end; i++)
        if (choice_rec(t, i)->lc_lu == lu)
            return i;
    return -1;
}

static void choice_add(struct ku_ptbl *t, struct loopuse *lu)
{
    struct loop_cuts *lc = (struct loop_cuts *)nmg_calloc(1, sizeof *lc, "struct loop_cuts");
    lc->lc_lu = lu;
    ku_ptbl_ins(t, lc);
}

/* mid_pt against loop c, as the area c bounds on the face's side. */
static int choice_mid_class(const point_t mid_pt, const struct loopuse *c,
                            const struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    int k = nmg_class_pnt_lu_except(mid_pt, c, NULL, vlfree, &rs->tol);
    if (c->orientation == OT_OPPOSITE) {
        if (k == NMG_CLASS_AinB)
            k = NMG_CLASS_AoutB;
        else if (k == NMG_CLASS_AoutB)
            k = NMG_CLASS_AinB;
    }
    return k;
}

/* One pass over the two groups; 1 when a loop was added. */
static int choice_candidate_pass(struct ku_ptbl **cuts, struct loopuse **cur, int ps, int pe,
                                 int ns, int ne, const point_t mid_pt,
                                 const struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    int added = 0;
    for (int i = ps; i < pe; i++) {
        struct loopuse *l1 = nmg_find_lu_of_vu(rs->vu[i]);
        int c = CHOICE_NO_CLASS;
        for (int j = ns; j < ne; j++) {
            struct loopuse *l2 = nmg_find_lu_of_vu(rs->vu[j]);
            if (l2 != l1)
                continue;
            if (!*cuts) {
                *cuts = (struct ku_ptbl *)nmg_calloc(1, sizeof **cuts, " cuts");
                ku_ptbl_init(*cuts, 64, " cuts");
                choice_add(*cuts, l2);
                *cur = l2;
                added = 1;
                continue;
            }
            if (l2 == *cur)
                continue;
            if (c == CHOICE_NO_CLASS)
                c = choice_mid_class(mid_pt, *cur, rs, vlfree);
            int g = nmg_classify_lu_lu(l2, *cur, vlfree, &rs->tol);
            if (g != c && g != NMG_CLASS_AonBshared)
                continue;
            if (choice_find_lu(*cuts, l2) < 0) {
                choice_add(*cuts, l2);
                added = 1;
            }
            *cur = l2;
        }
    }
    return added;
}

static void choice_loop_forever(int ps, int pe, int ns, int ne, const point_t mid_pt,
                                const struct nmg_ray_state *rs)
{
    ku_log("find_loop_to_cut: infinite loop\n");
    ku_log("prior_start=%d, prior_end=%d, next_start=%d, next_end=%d\n", ps, pe, ns, ne);
    ku_log("mid_point = (%f %f %f)\n", mid_pt[0], mid_pt[1], mid_pt[2]);
    for (int i = 0; i < rs->nvu; i++)
        ku_log("\t%d vu=%p v=%p\n", i, (void *)rs->vu[i], (void *)rs->vu[i]->v_p);
    ku_bomb("find_loop_to_cut: infinite loop");
}

/* The first position in [s, e) whose use lies in lu. */
static int choice_first_in(const struct nmg_ray_state *rs, int s, int e, const struct loopuse *lu)
{
    for (int i = s; i < e; i++)
        if (nmg_find_lu_of_vu(rs->vu[i]) == lu)
            return i;
    return -1;
}

/* Among lu's uses in [s, e), the one whose edgeuse turns most to the left
 * in the frame x = from -> to; *at and *vu keep it when there are two or
 * more. */
static void choice_most_left(const struct nmg_ray_state *rs, int s, int e,
                             const struct loopuse *lu, const struct vertex *from,
                             const struct vertex *to, struct vertexuse **vu, int *at)
{
    int n = 0;
    for (int i = s; i < e; i++)
        n += nmg_find_lu_of_vu(rs->vu[i]) == lu;
    if (n < 2)
        return;
    vect_t nrm, dx;
    choice_fu_normal(nrm, rs->fu1);
    KN_VSUB2(dx, to->vg_p->coord, from->vg_p->coord);
    double best = -M_PI;
    for (int i = s; i < e; i++) {
        struct vertexuse *u = rs->vu[i];
        if (nmg_find_lu_of_vu(u) != lu)
            continue;
        if (*u->up.magic_p != NMG_EDGEUSE_MAGIC) {
            ku_log("nmg_fcut_face: VU (%p) is not from an EU\n", (void *)u);
            ku_bomb("nmg_fcut_face: VU is not from an EU");
        }
        vect_t ev;
        choice_eu_vec(ev, u->up.eu_p);
        double a = choice_angle(nrm, dx, ev);
        if (nmg_debug & CHOICE_DEBUG_TRACE)
            ku_log("\tangle for eu %p (vu=%p, #%zu) is %g\n", (void *)u->up.eu_p, (void *)u,
                   (size_t)i, a);
        if (a > best) {
            best = a;
            *vu = u;
            *at = i;
        }
    }
}

static void choice_remove(struct ku_ptbl *t, struct loop_cuts *lc)
{
    ku_ptbl_rm(t, lc);
    nmg_free(lc, "struct loop_cuts");
}

/* Removes records made redundant by others: holes give way to outer
 * loops, and a loop the midpoint lies outside gives way. */
static void choice_prune(struct ku_ptbl *t, const point_t mid_pt, const struct nmg_ray_state *rs,
                         struct ku_list *vlfree)
{
    for (int64_t a = 0; a < t->end; a++) {
        for (int64_t b = a + 1; b < t->end; b++) {
            struct loop_cuts *A = choice_rec(t, a), *B = choice_rec(t, b);
            int oa = A->lc_lu->orientation == OT_OPPOSITE, ob = B->lc_lu->orientation == OT_OPPOSITE;
            if (oa && ob) {
                ku_log("find_loop_to_cut: Two OT_OPPOSITE loops to be cut?? %p and %p\n",
                       (void *)A->lc_lu, (void *)B->lc_lu);
                ku_bomb("find_loop_to_cut: Two OT_OPPOSITE loops to be cut??\n");
            }
            if (oa || ob) {
                choice_remove(t, oa ? A : B);
                a -= oa;
                break;
            }
            int outa = nmg_class_pnt_lu_except(mid_pt, A->lc_lu, NULL, vlfree, &rs->tol) ==
                       NMG_CLASS_AoutB;
            int outb = nmg_class_pnt_lu_except(mid_pt, B->lc_lu, NULL, vlfree, &rs->tol) ==
                       NMG_CLASS_AoutB;
            if (outa && outb) {
                ku_log("find_loop_to_cut: mid point is outside both loops??? %p and %p "
                       "pt=(%g %g %g)\n",
                       (void *)A->lc_lu, (void *)B->lc_lu, mid_pt[0], mid_pt[1], mid_pt[2]);
                ku_bomb("find_loop_to_cut: mid point is outside both loops???\n");
            }
            if (outa || outb) {
                choice_remove(t, outa ? A : B);
                a -= outa;
                break;
            }
        }
    }
}

/* How many of the records before position k (taken before a prune) are
 * still in t. */
static int64_t choice_survivors(const struct ku_ptbl *before, int64_t k, const struct ku_ptbl *t)
{
    int64_t n = 0;
    for (int64_t i = 0; i < k; i++)
        n += ku_ptbl_locate(t, before->buffer[i]) >= 0;
    return n;
}

struct ku_ptbl *find_loop_to_cut(int *index1, int *index2, int prior_start, int prior_end,
                                 int next_start, int next_end, const point_t mid_pt,
                                 struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    NMG_CK_RAY_STATE(rs);
    if (nmg_debug & CHOICE_DEBUG_TRACE)
        ku_log("find_loop_to_cut: prior_start=%zu, prior_end=%zu, next_start=%zu, next_end=%zu, "
               "rs=%p\n",
               (size_t)prior_start, (size_t)prior_end, (size_t)next_start, (size_t)next_end,
               (void *)rs);
    struct ku_ptbl *cuts = NULL;
    struct loopuse *cur = NULL;
    int pass = 0;
    while (choice_candidate_pass(&cuts, &cur, prior_start, prior_end, next_start, next_end, mid_pt,
                                 rs, vlfree))
        if (++pass > CHOICE_MAX_PASSES)
            choice_loop_forever(prior_start, prior_end, next_start, next_end, mid_pt, rs);
    if (!cuts) {
        if (nmg_debug & CHOICE_DEBUG_TRACE)
            ku_log("\tfind_loop_to_cut returning 0\n");
        return NULL;
    }
    for (int64_t k = 0; k < cuts->end; k++) {
        struct loop_cuts *lc = choice_rec(cuts, k);
        *index1 = choice_first_in(rs, prior_start, prior_end, lc->lc_lu);
        *index2 = choice_first_in(rs, next_start, next_end, lc->lc_lu);
        lc->lc_vu1 = rs->vu[*index1];
        lc->lc_vu2 = rs->vu[*index2];
    }
    const struct vertex *vp = rs->vu[prior_start]->v_p, *vn = rs->vu[next_start]->v_p;
    struct ku_ptbl before;
    ku_ptbl_init(&before, 8, "find_loop_to_cut before");
    for (int64_t k = 0; k < cuts->end;) {
        struct loop_cuts *lc = choice_rec(cuts, k);
        choice_most_left(rs, next_start, next_end, lc->lc_lu, vp, vn, &lc->lc_vu2, index2);
        if (cuts->end >= 2) {
            ku_ptbl_reset(&before);
            ku_ptbl_cat(&before, cuts);
            choice_prune(cuts, mid_pt, rs, vlfree);
            int64_t at = ku_ptbl_locate(cuts, lc);
            if (at < 0) {
                k = choice_survivors(&before, k, cuts);
                continue;
            }
            k = at;
        }
        choice_most_left(rs, prior_start, prior_end, lc->lc_lu, vn, vp, &lc->lc_vu1, index1);
        k++;
    }
    ku_ptbl_free(&before);
    if (nmg_debug & CHOICE_DEBUG_TRACE)
        ku_log("\tfind_loop_to_cut: returning %ld cuts (index1=%d, index2=%d)\n", (long)cuts->end,
               *index1, *index2);
    return cuts;
}

/* ---- Best use for a join ---- */

/* 1 when the loop b, seen from its side of the face, holds vertex o. */
static int choice_other_in(const struct loopuse *b, const struct vertex *o,
                           const struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    if (choice_is_vertex_loop(b) || nmg_loop_is_a_crack(b))
        return 0;
    int c = nmg_class_pnt_lu_except(o->vg_p->coord, b, NULL, vlfree, &rs->tol);
    if (c == NMG_CLASS_AinB)
        return b->orientation == OT_SAME;
    if (c == NMG_CLASS_AoutB)
        return b->orientation == OT_OPPOSITE;
    if (c == NMG_CLASS_AonBshared) {
        ku_log("find_best_vu: There is a loop to cut, lu=%p\n", (const void *)b);
        ku_bomb("find_best_vu: There is a loop to cut");
    }
    return 0;
}

/* The angle a use's edgeuse makes from o, or below every angle for a use
 * without an edgeuse. */
static double choice_vu_angle(const struct vertexuse *vu, const struct vertex *o)
{
    if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
        return -4.0;
    return nmg_eu_angle(vu->up.eu_p, o);
}

int find_best_vu(int start, int end, const struct vertex *o, struct nmg_ray_state *rs,
                 struct ku_list *vlfree)
{
    NMG_CK_RAY_STATE(rs);
    NMG_CK_VERTEX(o);
    if (nmg_debug & CHOICE_DEBUG_TRACE)
        ku_log("find_best_vu: start=%d, end=%d, other_vp=%p, rs=%p\n", start, end, (const void *)o,
               (void *)rs);
    if (end - start == 1)
        return start;
    int best = start;
    struct loopuse *b = nmg_find_lu_of_vu(rs->vu[start]);
    /* a vertex loop has no edgeuse to measure: the group's first use that
     * has one gives the starting angle */
    double best_angle = -4.0;
    for (int i = start; i < end && best_angle < -3.5; i++)
        best_angle = choice_vu_angle(rs->vu[i], o);
    int other_in_best = choice_other_in(b, o, rs, vlfree);
    for (int i = start + 1; i < end; i++) {
        struct loopuse *l = nmg_find_lu_of_vu(rs->vu[i]);
        if (l == b) {
            double a = choice_vu_angle(rs->vu[i], o);
            if (a > best_angle) {
                best_angle = a;
                best = i;
            }
            continue;
        }
        int g = nmg_classify_lu_lu(l, b, vlfree, &rs->tol);
        if (other_in_best) {
            if (g == NMG_CLASS_AinB || (g == NMG_CLASS_AonBshared && l->orientation == OT_SAME)) {
                best = i;
                b = l;
            }
        } else if (g == NMG_CLASS_AoutB ||
                   (g == NMG_CLASS_AonBshared && l->orientation == OT_OPPOSITE)) {
            best = i;
            b = l;
            other_in_best = choice_other_in(b, o, rs, vlfree);
        }
    }
    if (nmg_debug & CHOICE_DEBUG_TRACE)
        ku_log("\tfind_best_vu returning %d\n", best);
    return best;
}
