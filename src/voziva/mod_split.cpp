/*
 * mod_split.cpp: inserting a vertex into an edge and taking it out again:
 * the split of one edgeuse pair, the split and break of a whole edge with
 * every face using it, the zero-length edge insert, and the merge of a
 * broken edge.
 *
 * Invariant: after a split of A-B at V the pieces are A-V and V-B, every
 * loop still visits A, V, B in order (its mate B, V, A), each edgeuse
 * shares its geometry with its mate, and the radial fans stay closed.
 */
#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_pr.h"

/* The use list of an edgeuse's geometry (a line or a curve). */
static struct ku_list *split_eu_hd2(uint32_t *g)
{
    return &((struct edge_g_lseg *)g)->eu_hd2;
}

/* eu takes geometry g (null: none), joining its use list. */
static void split_take_g(struct edgeuse *eu, uint32_t *g)
{
    eu->g.magic_p = g;
    if (g)
        ku_list_insert(split_eu_hd2(g), &eu->l2);
}

/* Drops eu's use of its geometry, freeing the geometry with its last use. */
static void split_drop_g(struct edgeuse *eu)
{
    if (!eu->g.magic_p)
        return;
    ku_list_dequeue(&eu->l2);
    nmg_keg(eu);
    eu->l2.forw = eu->l2.back = &eu->l2;
}

/* The wire-edge case: a new wire edge V-B after the old pair. */
static struct edgeuse *split_wire(struct vertex *v, struct edgeuse *oldeu, int share)
{
    struct edgeuse *oldmate = oldeu->eumate_p;
    struct shell *s = oldeu->up.s_p;
    NMG_CK_SHELL(s);
    struct edgeuse *eu1 = nmg_me(v, oldmate->vu_p->v_p, s);
    struct edgeuse *eu2 = eu1->eumate_p;
    nmg_movevu(oldmate->vu_p, eu1->vu_p->v_p);
    /* list order: old edgeuse, its mate, the new edgeuse, its mate */
    if (oldeu->l.forw != &oldmate->l) {
        ku_list_dequeue(&oldmate->l);
        ku_list_append(&oldeu->l, &oldmate->l);
    }
    ku_list_dequeue(&eu1->l);
    ku_list_dequeue(&eu2->l);
    ku_list_append(&oldmate->l, &eu1->l);
    ku_list_append(&eu1->l, &eu2->l);
    /* without sharing the old line stays with the piece from A */
    if (share && oldeu->g.magic_p) {
        split_take_g(eu1, oldeu->g.magic_p);
        split_take_g(eu2, oldmate->g.magic_p);
    }
    return eu1;
}

/* The loop-edge case: a new pair spliced in after the old one. */
static struct edgeuse *split_loop(struct vertex *v, struct edgeuse *oldeu, int share)
{
    struct edgeuse *oldmate = oldeu->eumate_p;
    struct loopuse *lu = oldeu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    uint32_t up = *lu->up.magic_p;
    if (up != NMG_SHELL_MAGIC && up != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_eusplit() bad lu->up\n");
    struct shell *s = nmg_find_s_of_lu(lu);
    NMG_CK_SHELL(s);
    struct edgeuse *eu1;
    if (v) {
        eu1 = nmg_me(v, v, s);
    } else {
        eu1 = nmg_me(NULL, NULL, s);
        nmg_movevu(eu1->eumate_p->vu_p, eu1->vu_p->v_p);
    }
    struct edgeuse *eu2 = eu1->eumate_p;
    ku_list_dequeue(&eu1->l);
    ku_list_dequeue(&eu2->l);
    ku_list_append(&oldeu->l, &eu1->l);
    ku_list_append(&oldmate->l, &eu2->l);
    eu1->up.magic_p = oldeu->up.magic_p;
    eu2->up.magic_p = oldmate->up.magic_p;
    eu1->orientation = oldeu->orientation;
    eu2->orientation = oldmate->orientation;
    /* re-mate: (old, E2) keep the old edge, (E1, old mate) the new one */
    struct edge *old_e = oldeu->e_p, *new_e = eu1->e_p;
    eu1->eumate_p = eu1->radial_p = oldmate;
    oldmate->eumate_p = oldmate->radial_p = eu1;
    eu2->eumate_p = eu2->radial_p = oldeu;
    oldeu->eumate_p = oldeu->radial_p = eu2;
    eu2->e_p = old_e;
    old_e->eu_p = eu2;
    oldmate->e_p = new_e;
    new_e->eu_p = oldmate;
    if (share) {
        split_take_g(eu1, oldeu->g.magic_p);
        split_take_g(eu2, oldmate->g.magic_p);
    } else {
        split_take_g(eu2, oldeu->g.magic_p);
        split_drop_g(oldmate);
        eu1->l2.forw = eu1->l2.back = &eu1->l2;
    }
    if (oldeu->g.magic_p != oldeu->eumate_p->g.magic_p)
        ku_bomb("nmg_eusplit() unshared geom\n");
    return eu1;
}

struct edgeuse *nmg_eusplit(struct vertex *v, struct edgeuse *oldeu, int share_geom)
{
    NMG_CK_EDGEUSE(oldeu);
    if (v)
        NMG_CK_VERTEX(v);
    NMG_CK_EDGEUSE(oldeu->eumate_p);
    if (oldeu->radial_p != oldeu->eumate_p)
        nmg_unglueedge(oldeu);
    struct edgeuse *eu1;
    uint32_t up = *oldeu->up.magic_p;
    if (up == NMG_SHELL_MAGIC) {
        eu1 = split_wire(v, oldeu, share_geom);
    } else if (up == NMG_LOOPUSE_MAGIC) {
        eu1 = split_loop(v, oldeu, share_geom);
    } else {
        ku_log("nmg_eusplit() in %s at %d invalid edgeuse parent\n", __FILE__, __LINE__);
        ku_bomb("nmg_eusplit\n");
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_eusplit(v=%p, eu=%p, share=%d) new_eu=%p, mate=%p\n", (void *)v, (void *)oldeu,
               share_geom, (void *)eu1, (void *)eu1->eumate_p);
    return eu1;
}

/* ---- Whole-edge splits ---- */

/* The sanity test of a split's edgeuse: every link set, uses owned. */
static void split_ck_member(const struct edgeuse *eu)
{
    if (!eu->l.forw || !eu->l.back || !eu->eumate_p || !eu->radial_p || !eu->e_p || !eu->vu_p ||
        !eu->up.magic_p) {
        ku_log("in %s at %d, Bad edgeuse member pointer\n", __FILE__, __LINE__);
        nmg_pr_eu(eu, NULL);
        ku_bomb("NULL pointer\n");
    }
    if (eu->vu_p->up.eu_p != eu || eu->eumate_p->vu_p->up.eu_p != eu->eumate_p) {
        ku_log("in %s at %d, edgeuse lost vertexuse\n", __FILE__, __LINE__);
        ku_bomb("bye");
    }
}

/* 1 when eu runs from a to b. */
static int split_runs(const struct edgeuse *eu, const struct vertex *a, const struct vertex *b)
{
    return eu->vu_p->v_p == a && eu->eumate_p->vu_p->v_p == b;
}

struct edgeuse *nmg_esplit(struct vertex *v, struct edgeuse *eu, int share_geom)
{
    NMG_CK_EDGEUSE(eu);
    struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    if (v && (v == va || v == vb)) {
        ku_log("WARNING: nmg_esplit(v=%p) vertex is already an edge vertex\n", (void *)v);
        ku_bomb("nmg_esplit() new vertex is already an edge vertex\n");
    }
    struct edgeuse *neu1 = NULL, *neu2 = NULL; /* the A-V and V-B pieces */
    int last;
    do {
        struct edgeuse *x = eu->radial_p;
        struct edgeuse *y = nmg_eusplit(v, x, share_geom);
        /* the split of the last pair leaves it on the old edge (the joins
         * below free that edge) */
        last = x->e_p == e || y->e_p == e;
        if (!v)
            v = y->vu_p->v_p;
        split_ck_member(x);
        split_ck_member(y);
        if (x->vu_p->v_p == va) {
            if (neu1 && neu2) {
                nmg_je(neu1, x);
                nmg_je(neu2, y);
            }
            neu1 = x->eumate_p;
            neu2 = y->eumate_p;
        } else if (x->vu_p->v_p == vb) {
            if (neu1 && neu2) {
                nmg_je(neu2, x);
                nmg_je(neu1, y);
            }
            neu1 = y->eumate_p;
            neu2 = x->eumate_p;
        } else {
            ku_log("nmg_esplit(v=%p, e=%p)\n", (void *)v, (void *)e);
            ku_log("nmg_esplit: teuX->vu_p->v_p=%p, vA=%p, vB=%p\n", (void *)x->vu_p->v_p,
                   (void *)va, (void *)vb);
            ku_bomb("nmg_esplit() teuX->vu_p->v_p is neither vA nor vB\n");
        }
    } while (!last);
    if (split_runs(neu2, v, vb)) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_esplit(v=%p, eu=%p, share=%d) neu2=%p\n", (void *)v, (void *)eu, share_geom,
                   (void *)neu2);
        return neu2;
    }
    if (split_runs(neu1, v, vb)) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_esplit(v=%p, eu=%p, share=%d) neu1=%p\n", (void *)v, (void *)eu, share_geom,
                   (void *)neu1);
        return neu1;
    }
    ku_bomb("nmg_esplit() unable to find eu starting at new v\n");
}

/* A wire edge breaks keeping the given use on A-V; the result is the V-B
 * piece on an edge of its own, as the callers breaking edges at vertices
 * expect (the whole-edge split would hand back the given use). */
static struct edgeuse *split_break_wire(struct vertex *v, struct edgeuse *eu)
{
    if (eu->radial_p == eu->eumate_p)
        return nmg_eusplit(v, eu, 1);
    struct vertex *vb = eu->eumate_p->vu_p->v_p;
    struct edgeuse *m = nmg_esplit(v, eu->eumate_p, 1); /* now V to A; eu runs A-V */
    return nmg_findeu(m->vu_p->v_p, vb, eu->up.s_p, NULL, 0);
}

struct edgeuse *nmg_ebreak(struct vertex *v, struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (eu->g.magic_p)
        NMG_CK_EDGE_G_LSEG(eu->g.lseg_p);
    struct edgeuse *neu;
    if (*eu->up.magic_p == NMG_SHELL_MAGIC)
        neu = split_break_wire(v, eu);
    else
        neu = nmg_esplit(v, eu, 1);
    if (!neu || neu->e_p == eu->e_p)
        ku_bomb("nmb_ebreak() same edges?\n");
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_ebreak(v=%p, eu=%p) new_eu=%p\n", (void *)v, (void *)eu, (void *)neu);
    return neu;
}

struct vertex *nmg_e2break(struct edgeuse *eu1, struct edgeuse *eu2)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct edgeuse *neu = nmg_ebreak(NULL, eu1);
    struct vertex *v = neu->vu_p->v_p;
    nmg_ebreak(v, eu2);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_e2break(eu1=%p, eu2=%p) v=%p\n", (void *)eu1, (void *)eu2, (void *)v);
    return v;
}

/* Joins every other edge between piece's two vertices into its edge. */
static void split_join_others(struct edgeuse *piece, const struct kn_tol *tol, const char *fmt)
{
    struct edgeuse *oeu;
    while ((oeu = nmg_find_e(piece->vu_p->v_p, piece->eumate_p->vu_p->v_p, NULL, piece->e_p))) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log(fmt, (void *)piece, (void *)oeu);
        nmg_radial_join_eu(piece, oeu, tol);
    }
}

struct edgeuse *nmg_ebreaker(struct vertex *v, struct edgeuse *eu, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    KN_CK_TOL(tol);
    struct edgeuse *neu = nmg_ebreak(v, eu);
    if (v) {
        split_join_others(eu, tol, "nmg_ebreaker() joining eu=%p to oeu=%p\n");
        split_join_others(neu, tol, "nmg_ebreaker() joining new_eu=%p to oeu=%p\n");
        if (nmg_check_radial(eu, tol))
            ku_log("ERROR ebreaker eu=%p bad\n", (void *)eu);
        if (nmg_check_radial(neu, tol))
            ku_log("ERROR ebreaker new_eu=%p bad\n", (void *)neu);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_ebreaker(v=%p, eu=%p) new_eu=%p\n", (void *)v, (void *)eu, (void *)neu);
    return neu;
}

struct edgeuse *nmg_eins(struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p == NMG_SHELL_MAGIC)
        ku_bomb("nmg_eins() Cannot yet insert null edge in shell\n");
    struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);
    struct vertex *a = eu->vu_p->v_p;
    struct edgeuse *eu1 = nmg_me(a, a, s);
    struct edgeuse *eu2 = eu1->eumate_p;
    ku_list_dequeue(&eu1->l);
    ku_list_dequeue(&eu2->l);
    ku_list_insert(&eu->l, &eu1->l);
    ku_list_append(&eu->eumate_p->l, &eu2->l);
    eu1->up.magic_p = eu->up.magic_p;
    eu2->up.magic_p = eu->eumate_p->up.magic_p;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_eins(eu=%p) eu1=%p\n", (void *)eu, (void *)eu1);
    return eu1;
}

/* ---- Merging a broken edge ---- */

/* The edgeuse after eu in its list, the head skipped. */
static struct edgeuse *split_next(struct edgeuse *eu)
{
    struct ku_list *p = eu->l.forw;
    if (p->magic != NMG_EDGEUSE_MAGIC)
        p = p->forw;
    return (struct edgeuse *)p;
}

/* -4 / -5: every use of vb is an edgeuse on eg, or an ignored BOOLPLACE
 * vertex loop. */
static int split_ck_middle(const struct vertex *vb, const uint32_t *eg)
{
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &vb->vu_hd)
    {
        uint32_t up = *vu->up.magic_p;
        if (up == NMG_EDGEUSE_MAGIC) {
            if (vu->up.eu_p->g.magic_p != eg)
                return -5;
            continue;
        }
        if (up == NMG_LOOPUSE_MAGIC && vu->up.lu_p->orientation == OT_BOOLPLACE)
            continue;
        return -4;
    }
    return 0;
}

/* -6 .. -8: both fans run A-B-C through every use. */
static int split_ck_fans(struct edgeuse *eu1, struct edgeuse *eu2, const struct vertex *va,
                         const struct vertex *vb, const struct vertex *vc)
{
    struct edgeuse *u = eu1;
    do {
        if (!split_runs(u, va, vb))
            return -6;
        if (!split_runs(split_next(u), vb, vc))
            return -7;
        u = u->eumate_p->radial_p;
    } while (u != eu1);
    u = eu2;
    do {
        if (!split_runs(u, vb, vc))
            return -8;
        u = u->eumate_p->radial_p;
    } while (u != eu2);
    return 0;
}

static void split_unbreak_fail(const char *fmt, struct edgeuse *a, struct edgeuse *b,
                               struct edgeuse *shown, const char *msg)
{
    ku_log(fmt, (void *)a, (void *)b);
    nmg_pr_eu_brief(shown, NULL);
    ku_bomb(msg);
}

/* Step 4 for one use U of E1's fan: U grows to A-C, W (B-C) is killed. */
static void split_unbreak_one(struct edgeuse *u, const uint32_t *eg, struct vertex *va,
                              struct vertex *vb, struct vertex *vc)
{
    struct edgeuse *w = split_next(u);
    if (w->g.magic_p != eg)
        ku_bomb("nmg_unbreak_edge:  eu2 geometry is wrong\n");
    if (!split_runs(w, vb, vc))
        split_unbreak_fail("nmg_unbreak_edge: about to kill eu2, but does not got to/from "
                           "correct vertices, %p, %p\n",
                           u, w, w, "nmg_unbreak_edge 3\n");
    if (!split_runs(u, va, vb))
        split_unbreak_fail("nmg_unbreak_edge: eu1 does not got to/from correct vertices, %p, "
                           "%p\n",
                           u, w, u, "nmg_unbreak_edge 1\n");
    nmg_movevu(u->eumate_p->vu_p, vc);
    if (!split_runs(u, va, vc))
        split_unbreak_fail("nmg_unbreak_edge: extended eu1 does not got to/from correct "
                           "vertices, %p, %p\n",
                           u, w, u, "nmg_unbreak_edge 2\n");
    if (split_next(u) != w)
        ku_bomb("nmg_unbreak_edge eu2 unexpected altered\n");
    if (nmg_keu(w))
        ku_bomb("nmg_unbreak_edge: edgeuse parent is now empty!!\n");
    if (!split_runs(u, va, vc))
        split_unbreak_fail("nmg_unbreak_edge: unbroken eu1 (after eu2 killed) does not got "
                           "to/from correct vertices, %p, %p\n",
                           u, w, u, "nmg_unbreak_edge 4\n");
}

/* The preconditions; 0 when the merge may go ahead. */
static int split_unbreak_ck(struct edgeuse *eu1, struct edgeuse **eu2p, struct vertex **vbp)
{
    uint32_t *eg = eu1->g.magic_p;
    if (!eg) {
        ku_log("nmg_unbreak_edge: no geometry for edge1 %p\n", (void *)eu1);
        return -1;
    }
    if (ku_list_len(split_eu_hd2(eg)) < 4)
        return -2;
    struct edgeuse *eu2 = split_next(eu1);
    if (eu2->g.magic_p != eg) {
        ku_log("nmg_unbreak_edge: second eu geometry %p does not match geometry %p of edge1 "
               "%p\n",
               (void *)eu2->g.magic_p, (void *)eg, (void *)eu1);
        return -3;
    }
    *eu2p = eu2;
    *vbp = eu2->vu_p->v_p;
    int rc = split_ck_middle(*vbp, eg);
    if (rc)
        return rc;
    struct vertex *va = eu1->vu_p->v_p, *vc = eu2->eumate_p->vu_p->v_p;
    rc = split_ck_fans(eu1, eu2, va, *vbp, vc);
    if (rc)
        return rc;
    if (nmg_debug & NMG_DEBUG_BASIC) {
        static const fastf_t none[3] = { 0, 0, 0 };
        const fastf_t *a = va->vg_p ? va->vg_p->coord : none;
        const fastf_t *b = (*vbp)->vg_p ? (*vbp)->vg_p->coord : none;
        const fastf_t *c = vc->vg_p ? vc->vg_p->coord : none;
        ku_log("nmg_unbreak_edge va=%p, vb=%p, vc=%p\n", (void *)va, (void *)*vbp, (void *)vc);
        ku_log("nmg_unbreak_edge A:(%g, %g, %g), B:(%g, %g, %g), C:(%g, %g, %g)\n", a[0], a[1],
               a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    }
    return va == vc ? -9 : 0;
}

int nmg_unbreak_edge(struct edgeuse *eu1_first)
{
    struct edgeuse *eu1 = eu1_first;
    NMG_CK_EDGEUSE(eu1);
    if (eu1->g.magic_p != eu1->eumate_p->g.magic_p)
        ku_bomb("nmg_unbreak_edge() eu and mate don't share geometry\n");
    struct edgeuse *eu2 = NULL;
    struct vertex *vb = NULL;
    int ret = split_unbreak_ck(eu1, &eu2, &vb);
    if (ret == 0) {
        uint32_t *eg = eu1->g.magic_p;
        struct vertex *va = eu1->vu_p->v_p, *vc = eu2->eumate_p->vu_p->v_p;
        struct edgeuse *u = eu1;
        do {
            split_unbreak_one(u, eg, va, vb, vc);
            u = u->eumate_p->radial_p;
        } while (u != eu1);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_unbreak_edge(eu=%p, vb=%p) ret = %d\n", (void *)eu1_first,
               (void *)(ret >= -3 && ret < 0 ? NULL : vb), ret);
    return ret;
}
