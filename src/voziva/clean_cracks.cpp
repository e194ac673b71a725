/*
 * clean_cracks.cpp: removing cracks and spikes from a shell's face loops,
 * and removing vertices that lie on the line of their two edges.
 *
 * Invariant: a crack split leaves the two sides of the crack as separate
 * loops and kills the loop of the two crack edgeuses; a face or shell
 * emptied by a kill is killed in turn.  Walks over a shell's faceuses
 * remember the next one, past the current one's mate, before acting.
 */
#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

static int cracks_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

static struct edgeuse *cracks_next(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.forw;
    return (struct edgeuse *)(p == hd ? p->forw : p);
}

static struct edgeuse *cracks_prev(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.back;
    return (struct edgeuse *)(p == hd ? p->back : p);
}

/* The next faceuse of the walk after fu, past fu's mate. */
static struct ku_list *cracks_next_fu(struct faceuse *fu)
{
    struct ku_list *n = fu->l.forw;
    if (n == &fu->fumate_p->l)
        n = n->forw;
    return n;
}

/* eu2 is a crack partner of eu1 in lu: on eu1's edge, not its neighbour,
 * starting at another vertex.  A partner that does not start where eu1
 * ends is fatal. */
static int cracks_partner(struct loopuse *lu, struct edgeuse *eu1, struct edgeuse *eu2)
{
    if (eu2 == eu1 || *eu2->up.magic_p != NMG_LOOPUSE_MAGIC || eu2->up.lu_p != lu)
        return 0;
    if (eu2 == cracks_next(eu1) || eu2 == cracks_prev(eu1))
        return 0;
    if (eu2->vu_p->v_p == eu1->vu_p->v_p)
        return 0;
    if (eu2->vu_p->v_p != eu1->eumate_p->vu_p->v_p) {
        ku_log("nmg_kill_cracks: found a strange crack at eu1=%p, eu2=%p\n", (void *)eu1,
               (void *)eu2);
        nmg_pr_lu_brief(lu, "");
        ku_bomb("nmg_kill_cracks: found a strange crack\n");
    }
    return 1;
}

/* A crack pair of lu, found through each edge's fan; 0 when none. */
static int cracks_find(struct loopuse *lu, struct edgeuse **e1, struct edgeuse **e2)
{
    struct edgeuse *eu1;
    KU_LIST_FOR(eu1, struct edgeuse, &lu->down_hd)
    {
        struct edgeuse *f = eu1;
        do {
            struct edgeuse *cand[2] = { f, f->eumate_p };
            for (struct edgeuse *c : cand)
                if (cracks_partner(lu, eu1, c)) {
                    *e1 = eu1;
                    *e2 = c;
                    return 1;
                }
            f = f->eumate_p->radial_p;
        } while (f != eu1);
    }
    return 0;
}

/* Splits every crack of lu out. */
static void cracks_split_loop(struct loopuse *lu)
{
    struct edgeuse *eu1, *eu2;
    while (cracks_has_edges(lu) && cracks_find(lu, &eu1, &eu2)) {
        struct loopuse *lu2 = nmg_split_lu_at_vu(lu, eu1->vu_p);
        struct loopuse *lu3 = nmg_split_lu_at_vu(lu2, eu2->vu_p);
        if (lu3)
            nmg_klu(lu3);
        nmg_lu_reorient(lu);
        nmg_lu_reorient(lu2);
    }
}

/* Removes lu's out-and-back spikes; 1 when lu became empty. */
static int cracks_kill_spikes(struct loopuse *lu)
{
    for (;;) {
        if (!cracks_has_edges(lu))
            return 1;
        struct edgeuse *p, *found = NULL;
        KU_LIST_FOR(p, struct edgeuse, &lu->down_hd)
        {
            struct edgeuse *q = cracks_next(p);
            if (q->eumate_p->vu_p->v_p == p->vu_p->v_p) {
                found = p;
                break;
            }
        }
        if (!found)
            return 0;
        struct edgeuse *q = cracks_next(found);
        if (nmg_keu(found))
            return 1;
        if (nmg_keu(q))
            return 1;
    }
}

/* Kills the emptied lu and, in turn, its faceuse: 1 when the shell is now
 * empty, with *fu_gone set when the faceuse went. */
static int cracks_drop_loop(struct loopuse *lu, struct faceuse *fu, int *fu_gone)
{
    if (!nmg_klu(lu))
        return 0;
    *fu_gone = 1;
    return nmg_kfu(fu);
}

int nmg_kill_cracks(struct shell *s)
{
    NMG_CK_SHELL(s);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kill_cracks(s=%p)\n", (void *)s);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        if (cracks_has_edges(lu))
            cracks_split_loop(lu);
    }
    int ret = 0;
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd && !ret) {
        fu = (struct faceuse *)p;
        p = cracks_next_fu(fu);
        struct ku_list *lp = fu->lu_hd.forw;
        int gone = 0;
        while (lp != &fu->lu_hd && !gone) {
            struct loopuse *lu = (struct loopuse *)lp;
            lp = lp->forw;
            if (!cracks_has_edges(lu) || !cracks_kill_spikes(lu))
                continue;
            ret = cracks_drop_loop(lu, fu, &gone);
        }
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kill_cracks: ret = %d\n", ret);
    return ret;
}

/* The shell of vu, a shell's lone vertexuse included. */
static const struct shell *cracks_shell_of_vu(const struct vertexuse *vu)
{
    if (*vu->up.magic_p == NMG_SHELL_MAGIC)
        return vu->up.s_p;
    return nmg_find_s_of_vu(vu);
}

/* Every use of b lies in s, and its edgeuses are on e1 or e2 only. */
static int cracks_b_is_free(const struct vertex *b, const struct shell *s, const struct edge *e1,
                            const struct edge *e2)
{
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &b->vu_hd)
    {
        if (cracks_shell_of_vu(vu) != s)
            return 0;
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edge *e = vu->up.eu_p->e_p;
        if (e != e1 && e != e2)
            return 0;
    }
    return 1;
}

/* B (start of eu2) lies on the line of eu and eu2. */
static int cracks_collinear(const struct edgeuse *eu, const struct edgeuse *eu2,
                            const struct kn_tol *tol)
{
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu2->vu_p->v_p->vg_p->coord;
    const fastf_t *c = eu2->eumate_p->vu_p->v_p->vg_p->coord;
    vect_t dir;
    fastf_t dist;
    point_t pca;
    KN_VSUB2(dir, b, a);
    if (kn_dist_pnt3_line3(&dist, pca, a, dir, c, tol) < 2)
        return 1;
    KN_VSUB2(dir, c, b);
    return kn_dist_pnt3_line3(&dist, pca, b, dir, a, tol) < 2;
}

/* Takes B out between eu and eu2: every use of eu2's edge goes, and B's
 * edge uses move onto C. */
static void cracks_remove_b(struct edgeuse *eu2)
{
    struct vertex *b = eu2->vu_p->v_p, *c = eu2->eumate_p->vu_p->v_p;
    while (eu2->radial_p != eu2->eumate_p)
        nmg_keu(eu2->radial_p);
    nmg_keu(eu2);
    struct ku_list *p = b->vu_hd.forw;
    while (p != &b->vu_hd) {
        struct vertexuse *vu = (struct vertexuse *)p;
        p = p->forw;
        if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC)
            nmg_movevu(vu, c);
    }
}

/* Removes the collinear vertices of lu; returns their number. */
static int cracks_simplify_loop(struct loopuse *lu, struct shell *s, const struct kn_tol *tol)
{
    int count = 0;
    struct ku_list *p = lu->down_hd.forw;
    while (cracks_has_edges(lu) && p != &lu->down_hd) {
        struct edgeuse *eu = (struct edgeuse *)p;
        struct edgeuse *eu2 = cracks_next(eu);
        const struct vertex *a = eu->vu_p->v_p, *b = eu2->vu_p->v_p;
        /* a two-edge loop has no vertex between its ends */
        if (a == b || eu2->eumate_p->vu_p->v_p == a || !cracks_b_is_free(b, s, eu->e_p, eu2->e_p) ||
            !cracks_collinear(eu, eu2, tol)) {
            p = p->forw;
            continue;
        }
        cracks_remove_b(eu2);
        count++;
    }
    return count;
}

int nmg_simplify_shell_edges(struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    int count = 0;
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        p = cracks_next_fu(fu);
        if (fu->orientation != OT_SAME)
            continue;
        struct ku_list *lp = fu->lu_hd.forw;
        int gone = 0;
        while (lp != &fu->lu_hd && !gone) {
            struct loopuse *lu = (struct loopuse *)lp;
            lp = lp->forw;
            if (!cracks_has_edges(lu))
                continue;
            count += cracks_simplify_loop(lu, s, tol);
            if (!cracks_has_edges(lu))
                cracks_drop_loop(lu, fu, &gone);
        }
    }
    return count;
}
