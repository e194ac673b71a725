/*
 * decompose.cpp: the face-connected shells of a shell: the radial
 * neighbour within a shell, the closed-shell test, the numbering walk,
 * the move of each further part into a shell of its own, and the
 * separation of shells that share edges.
 *
 * Invariant: a faceuse and its mate always carry one shell number; a face
 * is numbered when first reached, so each face's edges are pushed once and
 * the stack pops in constant time.  Edges of more than two faces of the
 * shell are never crossed by the fill; they wait on the shared list.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

/* eu lies in a face whose shell is s. */
static int decompose_in_face_of(const struct edgeuse *eu, const struct shell *s)
{
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    return fu && fu->s_p == s;
}

/* ---- Radial neighbours ---- */

struct edgeuse *nmg_find_radial_eu(const struct edgeuse *eu, const struct shell *s)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_SHELL(s);
    if (nmg_find_s_of_eu(eu) != s)
        ku_bomb("nmg_find_radial_eu: eu is not in specified shell\n");
    if (!nmg_find_fu_of_eu(eu))
        ku_bomb("nmg_find_radial_eu: wire edges not specified, but eu is a wire!!\n");
    const struct edgeuse *x = eu->eumate_p->radial_p;
    while (x != eu && x != eu->eumate_p) {
        NMG_CK_EDGEUSE(x);
        if (decompose_in_face_of(x, s))
            return (struct edgeuse *)x;
        x = x->eumate_p->radial_p;
    }
    return NULL;
}

/* Faces of s round eu's edge, eu's own included. */
static int decompose_face_count(const struct edgeuse *eu, const struct shell *s)
{
    int n = 1;
    const struct edgeuse *x = eu->eumate_p->radial_p;
    while (x != eu && x != eu->eumate_p) {
        if (decompose_in_face_of(x, s))
            n++;
        x = x->eumate_p->radial_p;
    }
    return n;
}

int nmg_check_closed_shell(const struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            NMG_CK_LOOPUSE(lu);
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                if (!nmg_find_radial_eu(eu, s))
                    return 1;
            }
        }
    }
    return 0;
}

void nmg_check_radial_faces(const struct shell *s)
{
    NMG_CK_SHELL(s);
}

/* ---- The numbering walk ---- */

/* State of one numbering: the shell, the numbers, the stack of edgeuses
 * still to cross and the edges of more than two faces. */
struct decompose_walk {
    struct shell *s;
    int32_t *num;
    int64_t unnumbered;      /* OT_SAME faceuses not yet numbered */
    struct ku_list *cursor;  /* no unnumbered OT_SAME faceuse after it */
    struct ku_ptbl stack;
    struct ku_ptbl shared;
};

/* The OT_SAME side of fu, or null. */
static struct faceuse *decompose_same(struct faceuse *fu)
{
    if (fu->orientation == OT_SAME)
        return fu;
    if (fu->fumate_p->orientation == OT_SAME)
        return fu->fumate_p;
    return NULL;
}

/* Numbers fu and its mate k and queues its edges: those of more than two
 * faces on the shared list, the others on the stack. */
static void decompose_take(struct decompose_walk *w, struct faceuse *fu, int32_t k)
{
    w->unnumbered--;
    w->num[fu->index] = k;
    w->num[fu->fumate_p->index] = k;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            /* each face is taken once, so no edgeuse comes twice */
            if (decompose_face_count(eu, w->s) > 2)
                ku_ptbl_ins(&w->shared, eu);
            else
                ku_ptbl_ins(&w->stack, eu);
        }
    }
}

/* The faceuse across c's edge within the shell, or null. */
static struct faceuse *decompose_across(const struct decompose_walk *w, const struct edgeuse *c)
{
    const struct edgeuse *x = c->radial_p;
    while (x != c && x != c->eumate_p) {
        if (decompose_in_face_of(x, w->s))
            return x->up.lu_p->up.fu_p;
        x = x->eumate_p->radial_p;
    }
    return NULL;
}

/* Crosses edges from the stack, numbering every face reached k. */
static void decompose_fill(struct decompose_walk *w, int32_t k)
{
    while (w->stack.end > 0) {
        const struct edgeuse *c = (const struct edgeuse *)w->stack.buffer[--w->stack.end];
        struct faceuse *fu = decompose_across(w, c);
        if (!fu)
            continue;
        struct faceuse *same = decompose_same(fu);
        if (same && !w->num[same->index])
            decompose_take(w, same, k);
    }
}

/* Unnumbered OT_SAME faceuses of the shell; *last gets the last of them
 * on the list.  Numbers are only ever given, so the cursor only moves
 * towards the head and all calls together walk the list once. */
static int64_t decompose_unnumbered(struct decompose_walk *w, struct faceuse **last)
{
    while (w->cursor != &w->s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)w->cursor;
        if (fu->orientation == OT_SAME && !w->num[fu->index]) {
            *last = fu;
            break;
        }
        w->cursor = w->cursor->back;
    }
    return w->unnumbered;
}

/* Over the shared list: the unnumbered face alone at an edge where exactly
 * one shell also has a single face joins the lowest such shell (*k).
 * Edges with no unnumbered face leave the list.  Null when none. */
static struct faceuse *decompose_join_at_shared(struct decompose_walk *w, int32_t nshells,
                                                int32_t *counts, int32_t *k)
{
    /* entries that stay are copied down over those that leave, in order */
    int64_t keep = 0;
    struct faceuse *found = NULL;
    int64_t i = 0;
    for (; i < w->shared.end && !found; i++) {
        const struct edgeuse *e = (const struct edgeuse *)w->shared.buffer[i];
        for (int32_t j = 0; j <= nshells; j++)
            counts[j] = 0;
        const struct edgeuse *h = NULL;
        const struct edgeuse *x = e;
        do {
            if (decompose_in_face_of(x, w->s)) {
                int32_t n = w->num[x->up.lu_p->up.fu_p->index];
                counts[n]++;
                if (!n)
                    h = x;
            }
            x = x->eumate_p->radial_p;
        } while (x != e && x != e->eumate_p);
        if (counts[0] == 0)
            continue;
        w->shared.buffer[keep++] = (void *)e;
        if (counts[0] != 1)
            continue;
        for (int32_t j = 1; j <= nshells && !found; j++) {
            if (counts[j] == 1) {
                *k = j;
                found = h->up.lu_p->up.fu_p;
            }
        }
    }
    for (; i < w->shared.end; i++)
        w->shared.buffer[keep++] = w->shared.buffer[i];
    w->shared.end = keep;
    return found;
}

/* The nearest use of a face of the shell from x going round the ring
 * through x's radial (side 0) or its mate's radial (side 1). */
static const struct edgeuse *decompose_neighbour(const struct decompose_walk *w,
                                                 const struct edgeuse *x, int side)
{
    const struct edgeuse *from = side ? x->eumate_p : x;
    const struct edgeuse *y = from->radial_p;
    while (y != x && y != x->eumate_p) {
        if (decompose_in_face_of(y, w->s))
            return y;
        y = y->eumate_p->radial_p;
    }
    return NULL;
}

/* An unnumbered face at a shared edge whose nearest face on one side is
 * numbered and faces it with the same orientation; null when none. */
static struct faceuse *decompose_seed_at_shared(const struct decompose_walk *w)
{
    for (int64_t i = 0; i < w->shared.end; i++) {
        const struct edgeuse *e = (const struct edgeuse *)w->shared.buffer[i];
        const struct edgeuse *x = e;
        do {
            if (decompose_in_face_of(x, w->s) && !w->num[x->up.lu_p->up.fu_p->index]) {
                for (int side = 0; side < 2; side++) {
                    const struct edgeuse *from = side ? x->eumate_p : x;
                    const struct edgeuse *y = decompose_neighbour(w, x, side);
                    if (!y)
                        continue;
                    const struct faceuse *yf = y->up.lu_p->up.fu_p;
                    if (w->num[yf->index] &&
                        yf->orientation == from->up.lu_p->up.fu_p->orientation)
                        return x->up.lu_p->up.fu_p;
                }
            }
            x = x->eumate_p->radial_p;
        } while (x != e && x != e->eumate_p);
    }
    return NULL;
}

/* Numbers the rest of the shell after the first fill; returns the count. */
static int32_t decompose_rest(struct decompose_walk *w, struct faceuse *last)
{
    int32_t nshells = 1;
    int32_t *counts = NULL;
    struct faceuse *missed = last;
    do {
        counts = (int32_t *)nmg_realloc(counts, sizeof(int32_t) * (size_t)(nshells + 2),
                                        "nmg_decompose_shell shells at edge");
        w->stack.end = 0;
        int32_t k = 0;
        struct faceuse *fu = decompose_join_at_shared(w, nshells, counts, &k);
        if (!fu) {
            fu = decompose_seed_at_shared(w);
            if (!fu)
                fu = missed;
            k = ++nshells;
        }
        struct faceuse *same = decompose_same(fu);
        if (!same || w->num[same->index])
            ku_bomb("nmg_decompose_shell: Missed face wasn't missed???\n");
        decompose_take(w, same, k);
        decompose_fill(w, k);
    } while (decompose_unnumbered(w, &missed) > 0);
    nmg_free(counts, "nmg_decompose_shell shells at edge");
    return nshells;
}

int nmg_decompose_number(struct shell *s, int32_t *numbers)
{
    NMG_CK_SHELL(s);
    if (ku_list_is_empty(&s->fu_hd))
        return 1;
    struct faceuse *first = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    NMG_CK_FACEUSE(first);
    struct faceuse *seed = decompose_same(first);
    if (!seed)
        ku_bomb("First face in shell has no OT_SAME uses!\n");
    struct decompose_walk w;
    w.s = s;
    w.num = numbers;
    w.unnumbered = 0;
    w.cursor = s->fu_hd.back;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd) w.unnumbered += fu->orientation == OT_SAME;
    ku_ptbl_init(&w.stack, 64, "nmg_decompose_shell stack");
    ku_ptbl_init(&w.shared, 64, "nmg_decompose_shell shared edges");
    decompose_take(&w, seed, 1);
    decompose_fill(&w, 1);
    struct faceuse *last = NULL;
    int32_t n = 1;
    if (decompose_unnumbered(&w, &last) > 0)
        n = decompose_rest(&w, last);
    ku_ptbl_free(&w.stack);
    ku_ptbl_free(&w.shared);
    return n;
}

/* ---- Decomposition ---- */

/* Moves the faces numbered 2 .. n from s into new shells of s's region
 * (made in number order, so the last numbered ends first on the list),
 * each glued and boxed.  Faces keep their order on the shell's list. */
static void decompose_move(struct shell *s, const int32_t *num, int32_t n,
                           struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct shell **shells =
        (struct shell **)nmg_calloc((size_t)n + 1, sizeof(struct shell *), "nmg_decompose_shell");
    int32_t *count = (int32_t *)nmg_calloc((size_t)n + 2, sizeof(int32_t), "nmg_decompose_shell");
    for (int32_t j = 2; j <= n; j++) {
        shells[j] = nmg_msv(s->r_p);
        nmg_kvu(shells[j]->vu_p);
    }
    int32_t total = 0;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation == OT_SAME && num[fu->index] > 1) {
            count[num[fu->index] + 1]++;
            total++;
        }
    }
    for (int32_t j = 2; j <= n; j++)
        count[j + 1] += count[j];
    struct faceuse **order = (struct faceuse **)nmg_calloc((size_t)(total ? total : 1),
                                                            sizeof(struct faceuse *),
                                                            "nmg_decompose_shell faces");
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation == OT_SAME && num[fu->index] > 1)
            order[count[num[fu->index]]++] = fu;
    }
    /* count[j] now ends shell j's run, which starts at count[j - 1] */
    int32_t start = 0;
    for (int32_t j = 2; j <= n; j++) {
        for (int32_t i = start; i < count[j]; i++)
            nmg_mv_fu_between_shells(shells[j], s, order[i]);
        nmg_gluefaces(order + start, count[j] - start, vlfree, tol);
        nmg_shell_a(shells[j], tol);
        start = count[j];
    }
    nmg_free(order, "nmg_decompose_shell faces");
    nmg_free(count, "nmg_decompose_shell");
    nmg_free(shells, "nmg_decompose_shell");
}

int nmg_decompose_shell(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_decompose_shell(s = %p) START\n", (void *)s);
    struct model *m = nmg_find_model(&s->l.magic);
    nmg_split_loops_into_faces(&s->l.magic, vlfree, tol);
    /* refused before the numbers are taken, so a fatal error leaks nothing */
    if (!ku_list_is_empty(&s->fu_hd) &&
        !decompose_same(NMG_LIST_FIRST(struct faceuse, &s->fu_hd)))
        ku_bomb("First face in shell has no OT_SAME uses!\n");
    int32_t *num = (int32_t *)nmg_calloc(2 * (size_t)m->maxindex, sizeof(int32_t),
                                         "nmg_decompose_shell numbers");
    int32_t n = nmg_decompose_number(s, num);
    if (n > 1)
        decompose_move(s, num, n, vlfree, tol);
    nmg_free(num, "nmg_decompose_shell numbers");
    nmg_rebound(m, tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_decompose_shell END (%zu shells)\n", (size_t)n);
    return n;
}

/* ---- Separating shells of one region ---- */

/* The orientation of eu's faceuse, or of eu itself for a wire. */
static int decompose_orient(const struct edgeuse *eu)
{
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    return fu ? fu->orientation : eu->orientation;
}

/* A use of e's ring from another shell than s0, or null. */
static struct edgeuse *decompose_foreign(const struct edge *e, const struct shell *s0)
{
    const struct edgeuse *start = e->eu_p;
    const struct edgeuse *x = start;
    do {
        if (nmg_find_s_of_eu(x) != s0)
            return (struct edgeuse *)x;
        x = x->eumate_p->radial_p;
    } while (x != start && x != start->eumate_p);
    return NULL;
}

/* Moves every use of x's shell s1 off e's ring onto one new edge, each
 * joined next to the last in the ring's order, sides matched by
 * orientation. */
static void decompose_split_off(struct edgeuse *x)
{
    const struct shell *s1 = nmg_find_s_of_eu(x);
    struct edgeuse *start = x->radial_p;
    nmg_unglueedge(x);
    int o = decompose_orient(x);
    while (nmg_find_s_of_eu(start) == s1)
        start = start->eumate_p->radial_p;
    struct edgeuse *y = start;
    do {
        struct edgeuse *next = y->eumate_p->radial_p;
        if (nmg_find_s_of_eu(y) == s1) {
            nmg_unglueedge(y);
            if (decompose_orient(y) == o) {
                nmg_je(x, y);
                x = y->eumate_p;
                o = decompose_orient(y->eumate_p);
            } else {
                nmg_je(x, y->eumate_p);
                x = y;
                o = decompose_orient(y);
            }
        }
        y = next;
    } while (y != start);
}

void nmg_disconnect_shells(struct nmgregion *r, struct ku_list *vlfree)
{
    NMG_CK_REGION(r);
    if (ku_list_is_empty(&r->s_hd) || r->s_hd.forw->forw == &r->s_hd)
        return;
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, &r->l.magic, vlfree);
    for (int64_t i = 0; i < edges.end; i++) {
        const struct edge *e = (const struct edge *)edges.buffer[i];
        NMG_CK_EDGE(e);
        const struct shell *s0 = nmg_find_s_of_eu(e->eu_p);
        struct edgeuse *x;
        while ((x = decompose_foreign(e, s0)) != NULL)
            decompose_split_off(x);
    }
    ku_ptbl_free(&edges);
}
