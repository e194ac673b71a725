/*
 * radial_harmonize.cpp: the flip marking of a radial list and the pass that
 * makes every edge fan of a shell alternate between the outward and inward
 * sides of its faces.
 *
 * Invariant: an exchange swaps one use with its mate in the fan and keeps
 * the fan a closed ring of the same uses.  The pass's edge table and the
 * list of the edge at hand are registered with the unwind chain while
 * they live, so a fan that cannot be marked strands neither.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "ku/unwind.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_radial.h"

#define HARM_DEBUG 0x1000

static struct nmg_radial *harm_of(const struct ku_list *p)
{
    return (struct nmg_radial *)p;
}

struct nmg_radial *nmg_radial_find_an_original(const struct ku_list *hd, const struct shell *s,
                                               const struct kn_tol *tol)
{
    (void)tol;
    struct nmg_radial *face = NULL, *last = NULL;
    const struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        struct nmg_radial *rad = harm_of(p);
        if (rad->s != s)
            continue;
        if (rad->fu && rad->existing)
            return rad;
        if (rad->fu && !face)
            face = rad;
        last = rad;
    }
    if (face)
        return face;
    if (last)
        return last;
    ku_log("nmg_radial_find_an_original() shell=%p\n", (const void *)s);
    nmg_pr_radial_list(hd, tol);
    ku_bomb("nmg_radial_find_an_original() No entries from indicated shell\n");
    return NULL;
}

int nmg_radial_mark_flips(struct ku_list *hd, const struct shell *s, const struct kn_tol *tol)
{
    struct nmg_radial *orig = nmg_radial_find_an_original(hd, s, tol);
    if (!orig->fu)
        return 0;
    int expect_same = orig->fu->orientation != OT_SAME;
    int count = 1, flips = 0;
    for (struct ku_list *p = orig->l.forw; p != &orig->l; p = p->forw) {
        if (p == hd)
            continue;
        struct nmg_radial *rad = harm_of(p);
        if (rad->s != s || !rad->fu)
            continue;
        if (expect_same != (rad->fu->orientation == OT_SAME)) {
            rad->flip = !rad->flip;
            if (nmg_debug & HARM_DEBUG)
                ku_log("nmg_radial_mark_flips() Mis-match detected, setting flip flag eu=%p\n",
                       (void *)rad->eu);
            flips++;
        }
        expect_same = !expect_same;
        count++;
    }
    return (count & 1) ? count : flips;
}

/* a takes its mate b's place in the fan and b takes a's. */
static void harm_exchange(struct nmg_radial *rad)
{
    struct edgeuse *a = rad->eu, *b = a->eumate_p;
    struct edgeuse *c = b->radial_p, *d = a->radial_p;
    d->radial_p = b;
    b->radial_p = d;
    c->radial_p = a;
    a->radial_p = c;
    rad->eu = b;
    rad->fu = nmg_find_fu_of_eu(b);
    rad->flip = 0;
}

static void harm_unwind_list(void *hd)
{
    nmg_radial_free_list((struct ku_list *)hd);
}

/* One edge of s: build its list, mark, exchange, free. */
static void harm_edge(struct edge *e, struct shell *s, const struct kn_tol *tol)
{
    struct edgeuse *eu = nmg_find_ot_same_eu_of_e(e);
    vect_t xvec, yvec, zvec;
    nmg_eu_2vecs_perp(xvec, yvec, zvec, eu, tol);
    struct ku_list hd;
    ku_list_init(&hd);
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, harm_unwind_list, &hd);
    nmg_radial_build_list(&hd, NULL, 1, eu, xvec, yvec, zvec, tol);
    if (nmg_radial_mark_flips(&hd, s, tol)) {
        if (nmg_debug & HARM_DEBUG) {
            ku_log("Flips needed:\n");
            nmg_pr_radial_list(&hd, tol);
        }
        struct ku_list *p;
        for (p = hd.forw; p != &hd; p = p->forw)
            if (harm_of(p)->flip)
                harm_exchange(harm_of(p));
    }
    ku_unwind_pop(&unwind);
    nmg_radial_free_list(&hd);
}

void nmg_s_radial_harmonize(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_radial_harmonize(s=%p) BEGIN\n", (void *)s);
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, &s->l.magic, vlfree);
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, ku_unwind_free_ptbl, &edges);
    for (int64_t i = edges.end - 1; i >= 0; i--)
        harm_edge((struct edge *)edges.buffer[i], s, tol);
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&edges);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_radial_harmonize(s=%p) END\n", (void *)s);
}

void nmg_s_radial_check(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_radial_check(s=%p) BEGIN\n", (void *)s);
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, &s->l.magic, vlfree);
    for (int64_t i = edges.end - 1; i >= 0; i--)
        NMG_CK_EDGE((struct edge *)edges.buffer[i]);
    ku_ptbl_free(&edges);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_s_radial_check(s=%p) END\n", (void *)s);
}

void nmg_r_radial_check(struct nmgregion *r, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_REGION(r);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_r_radial_check(r=%p)\n", (void *)r);
    struct shell *s;
    KU_LIST_FOR(s, struct shell, &r->s_hd) nmg_s_radial_check(s, vlfree, tol);
}
