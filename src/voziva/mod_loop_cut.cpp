/*
 * mod_loop_cut.cpp: cutting a face loop in two across a new edge,
 * splitting a loop at a vertex it passes twice, and the passes that split
 * every self-touching loop of a shell and remove out-and-back spikes.
 *
 * Invariant: an edgeuse moved between loops takes its mate to the mirrored
 * place of the mate loop, so mate loops keep running the other way; loops
 * made or rearranged here are left OT_UNSPEC for the caller to re-orient.
 */
#include <stdio.h>
#include <string.h>

#include "ku/log.h"
#include "mod_loop_internal.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

#define CUT_DEBUG  0x80000
#define JAUNT_BITS (0x80000 | NMG_DEBUG_BASIC)

static int cut_plot_num = 0;

struct loopuse *mod_loop_new_empty(uint32_t *parent)
{
    struct loopuse *lu = nmg_mlv(parent, NULL, OT_UNSPEC);
    nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
    nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu->lumate_p->down_hd));
    return lu;
}

static void cut_set_unspec(struct loopuse *lu)
{
    lu->orientation = OT_UNSPEC;
    lu->lumate_p->orientation = OT_UNSPEC;
}

/* Both faceuses of fu into "<stem><num>.plot3" (the cut's debug plot). */
static void cut_plot(const char *stem, int num, const struct faceuse *fu)
{
    char name[64];
    snprintf(name, sizeof(name), "%s%d.plot3", stem, num);
    ku_log("nmg_cut_loop() plotting %s\n", name);
    FILE *fp = fopen(name, "wb");
    if (!fp) {
        ku_log("%s\n", name);
        ku_bomb("unable to open file for writing");
    }
    const struct model *m = nmg_find_model(&fu->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "nmg_cut_loop flags[]");
    nmg_pl_fu(fp, fu, tab, 100, 100, 100, NULL);
    nmg_pl_fu(fp, fu->fumate_p, tab, 100, 100, 100, NULL);
    nmg_free(tab, "nmg_cut_loop flags[]");
    fclose(fp);
}

static int cut_plotting(void)
{
    return (nmg_debug & CUT_DEBUG) && (nmg_debug & NMG_DEBUG_PL_LOOP);
}

struct loopuse *nmg_cut_loop(struct vertexuse *vu1, struct vertexuse *vu2, struct ku_list *vlfree)
{
    (void)vlfree;
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    struct edgeuse *eu1 = vu1->up.eu_p, *eu2 = vu2->up.eu_p;
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct loopuse *oldlu = eu1->up.lu_p;
    NMG_CK_LOOPUSE(oldlu);
    if (eu2->up.lu_p != oldlu)
        ku_bomb("nmg_cut_loop() vertices not descendants of same loop\n");
    struct vertex *v1 = vu1->v_p, *v2 = vu2->v_p;
    if (v1 == v2)
        return nmg_split_lu_at_vu(oldlu, vu2);
    struct faceuse *fu = oldlu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    int num = 0;
    if (nmg_debug & CUT_DEBUG)
        ku_log("\tnmg_cut_loop\n");
    if (cut_plotting()) {
        num = ++cut_plot_num;
        cut_plot("Before_cutloop", num, fu);
    }
    struct loopuse *lu = mod_loop_new_empty(&fu->l.magic);
    cut_set_unspec(oldlu);
    /* the run from E2 up to (not including) E1 goes to the new loop */
    struct edgeuse *eu = eu2;
    while (eu != eu1) {
        struct edgeuse *next = mod_loop_next(eu);
        mod_loop_move_to_tail(eu, lu);
        eu = next;
    }
    struct shell *s = nmg_find_s_of_eu(eu1);
    struct edgeuse *cut_new = nmg_me(v1, v2, s);
    mod_loop_move_to_tail(cut_new, lu);
    struct edgeuse *cut_old = nmg_me(v2, v1, s);
    mod_loop_move_before(cut_old, eu1);
    nmg_je(cut_new, cut_old);
    nmg_ck_lueu(oldlu, "oldlu");
    nmg_ck_lueu(lu, "lu");
    if (cut_plotting())
        cut_plot("After_cutloop", num, fu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_cut_loop(vu1=%p, vu2=%p) old_lu=%p, new_lu=%p\n", (void *)vu1, (void *)vu2,
               (void *)oldlu, (void *)lu);
    return lu;
}

struct loopuse *nmg_split_lu_at_vu(struct loopuse *lu, struct vertexuse *split_vu)
{
    NMG_CK_LOOPUSE(lu);
    NMG_CK_VERTEXUSE(split_vu);
    struct edgeuse *eu = split_vu->up.eu_p;
    NMG_CK_EDGEUSE(eu);
    if (eu->up.lu_p != lu)
        return NULL;
    /* a loop of n edgeuses is split within n moves; more means the list
     * is broken (or the vertex is visited once) */
    size_t limit = ku_list_len(&lu->down_hd);
    struct vertex *v = split_vu->v_p;
    cut_set_unspec(lu);
    struct loopuse *newlu = mod_loop_new_empty(lu->up.magic_p);
    size_t moves = 0;
    for (;;) {
        if (moves++ >= limit)
            ku_bomb("nmg_split_lu_at_vu:  infinite loop\n");
        struct edgeuse *next = mod_loop_next(eu);
        if (next == eu)
            ku_bomb("nmg_split_lu_at_vu:  infinite loop\n");
        mod_loop_move_to_tail(eu, newlu);
        if (next->vu_p->v_p == v)
            break;
        eu = next;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_split_lu_at_vu(lu=%p, split_vu=%p) newlu=%p\n", (void *)lu, (void *)split_vu,
               (void *)newlu);
    return newlu;
}

struct vertexuse *nmg_find_repeated_v_in_lu(struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
        return NULL;
    const struct edgeuse *eu = vu->up.eu_p;
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    struct vertexuse *tvu;
    KU_LIST_FOR(tvu, struct vertexuse, &vu->v_p->vu_hd)
    {
        if (tvu == vu || *tvu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        if (tvu->up.eu_p->up.lu_p == lu)
            return tvu;
    }
    return NULL;
}

/* The use of v on a crack edgeuse of lu (the last found), or null. */
static struct vertexuse *cut_crack_use(const struct vertex *v, const struct loopuse *lu)
{
    struct vertexuse *found = NULL, *tvu;
    KU_LIST_FOR(tvu, struct vertexuse, &v->vu_hd)
    {
        if (nmg_find_lu_of_vu(tvu) != lu || *tvu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        if (nmg_eu_is_part_of_crack(tvu->up.eu_p))
            found = tvu;
    }
    return found;
}

/* Where lu is to be split next: a repeated vertex off any crack at once,
 * else the last crack use found; null when lu touches itself nowhere. */
static struct vertexuse *cut_touch_point(const struct loopuse *lu)
{
    struct vertexuse *candidate = NULL;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        struct vertexuse *vu = eu->vu_p;
        if (!nmg_find_repeated_v_in_lu(vu))
            continue;
        struct vertexuse *crack = cut_crack_use(vu->v_p, lu);
        if (!crack)
            return vu;
        candidate = crack;
    }
    return candidate;
}

void nmg_split_touchingloops(struct loopuse *lu, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_split_touchingloops(lu=%p)\n", (void *)lu);
    while (mod_loop_has_edges(lu)) {
        struct vertexuse *vu = cut_touch_point(lu);
        if (!vu)
            return;
        struct loopuse *newlu = nmg_split_lu_at_vu(lu, vu);
        nmg_loop_g(newlu->l_p, tol);
        nmg_split_touchingloops(newlu, tol);
    }
}

/* One accordion step: kills the first jaunt found; 1 when one was. */
static int cut_kill_one_jaunt(struct loopuse *lu)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        struct edgeuse *prev = mod_loop_prev(eu), *next = mod_loop_next(eu);
        if (prev->vu_p->v_p != next->vu_p->v_p)
            continue;
        if (nmg_debug & JAUNT_BITS)
            ku_log("nmg_kill_accordions(): killing jaunt in accordion eu's %p and %p\n", (void *)eu,
                   (void *)prev);
        nmg_keu(eu);
        nmg_keu(prev);
        return 1;
    }
    return 0;
}

int nmg_loop_split_at_touching_jaunt(struct loopuse *lu, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    if (nmg_debug & JAUNT_BITS) {
        ku_log("nmg_loop_split_at_touching_jaunt(lu=%p) START\n", (void *)lu);
        nmg_pr_lu_brief(lu, "");
    }
    if (!mod_loop_has_edges(lu))
        return 0;
    size_t n = ku_list_len(&lu->down_hd);
    while (n > 2 && cut_kill_one_jaunt(lu))
        n -= 2;
    /* no jaunt survives the accordion pass in a loop of more than two
     * edgeuses, so the touching-jaunt search finds none */
    size_t count = 0;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        struct edgeuse *f = mod_loop_next(eu), *g = mod_loop_next(f);
        if (g->vu_p == eu->vu_p)
            break;
        if (g->vu_p->v_p == eu->vu_p->v_p && nmg_find_repeated_v_in_lu(f->vu_p))
            count++;
    }
    if (nmg_debug & CUT_DEBUG)
        ku_log("nmg_loop_split_at_touching_jaunt: found %d touching jaunts in lu %p\n", (int)count,
               (void *)lu);
    if (nmg_debug & JAUNT_BITS)
        ku_log("nmg_loop_split_at_touching_jaunt(lu=%p) END count=%zu\n", (void *)lu, count);
    return 0;
}

/* The jaunt pass and the touching split on every loop of the list. */
static void cut_split_list(struct ku_list *hd, const struct kn_tol *tol)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, hd)
    {
        nmg_loop_split_at_touching_jaunt(lu, tol);
        nmg_split_touchingloops(lu, tol);
    }
}

void nmg_s_split_touching_loops(struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_split_touching_loops(s=%p, tol=%p) START\n", (void *)s, (const void *)tol);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd) cut_split_list(&fu->lu_hd, tol);
    cut_split_list(&s->lu_hd, tol);
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        if (lu->orientation == OT_UNSPEC)
            nmg_lu_reorient(lu);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_split_touching_loops(s=%p, tol=%p) END\n", (void *)s, (const void *)tol);
}
