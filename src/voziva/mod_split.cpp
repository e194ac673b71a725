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
