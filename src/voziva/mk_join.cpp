/*
 * mk_join.cpp: operations that make uses share a record they did not share
 * (radial join, edge and face geometry joins, vertex joins) or stop sharing
 * one (unglue, detach from edge geometry, move a vertexuse).
 *
 * Invariant: topology joins change only e_p, radial_p and the edge's eu_p;
 * edge geometry changes only through nmg_keg, nmg_use_edge_g and nmg_jeg; a
 * record joined away is freed.
 */
#include "voziva/nmg.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/mk_internal.h"

// Rewires edges, edge lines, face planes and vertices so that uses come to share a record or part
// from it. A topology move has two halves: the pair of eu and eumate_p is closed out of its old
// radial ring, then linked into its new place with e_p switched on both. Geometry moves take a use
// off the old list before testing whether that list is empty, because emptiness decides that the
// record is freed. nmg_jeg drives nmg_use_edge_g, which goes through join_one_onto to nmg_keg, and
// the freed count travels back up to end the loop.
int nmg_keg(struct edgeuse *eu)
{
    if (!eu)
        return 1;
    NMG_CK_EDGEUSE(eu);
    if (!eu->g.magic_p)
        return 1;
    uint32_t magic = *eu->g.magic_p;
    if (magic == NMG_EDGE_G_LSEG_MAGIC) {
        struct edge_g_lseg *lg = eu->g.lseg_p;
        eu->g.magic_p = NULL;
        // The caller must have dequeued eu->l2 already: a use still linked here would keep the
        // list non-empty and the line would stay allocated. Returning 0 means that other uses
        // still hold it.
        if (!ku_list_is_empty(&lg->eu_hd2))
            return 0;
        nmg_free(lg, MK_FREE);
        return 1;
    }
    if (magic == NMG_EDGE_G_CNURB_MAGIC) {
        struct edge_g_cnurb *eg = eu->g.cnurb_p;
        eu->g.magic_p = NULL;
        if (!ku_list_is_empty(&eg->eu_hd2))
            return 0;
        // The two arrays are separate allocations that go with the record; they are released only
        // for a nonzero order.
        if (eg->order != 0) {
            nmg_free(eg->k.knots, "nmg_keg cnurb knots[]");
            nmg_free(eg->ctl_points, "nmg_keg cnurb ctl_points[]");
        }
        nmg_free(eg, MK_FREE);
        return 1;
    }
    return 1;
}

/* 1 when the pairs of a and b join the same two vertices. */
static int join_same_ends(const struct edgeuse *a, const struct edgeuse *b)
{
    const struct vertex *a0 = a->vu_p->v_p, *a1 = a->eumate_p->vu_p->v_p;
    const struct vertex *b0 = b->vu_p->v_p, *b1 = b->eumate_p->vu_p->v_p;
    // Compares vertex pointers, not coordinates, so two distinct vertices at one point do not
    // match. Either direction passes: A-B matches both A-B and B-A.
    return (a1 == b0 && b1 == a0) || (b0 == a0 && b1 == a1);
}

static void join_log_end(const char *what, const struct vertex *v)
{
    // A vertex without coordinates is logged as 0 0 0, so zeros in the log may mean that vg_p is
    // null.
    const fastf_t *c = v->vg_p ? v->vg_p->coord : NULL;
    ku_log("%s (v=%p) (%g %g %g)\n", what, (const void *)v, c ? c[0] : 0.0, c ? c[1] : 0.0,
           c ? c[2] : 0.0);
}

void nmg_je(struct edgeuse *eudst, struct edgeuse *eusrc)
{
    NMG_CK_EDGEUSE(eudst);
    NMG_CK_EDGEUSE(eusrc);
    if (eusrc == eudst || eusrc->eumate_p == eudst) {
        ku_log("nmg_je() moving edgeuse to itself\n");
        return;
    }
    // A pair on the same edge that is not radially next to eudst goes on: it is taken out of its
    // place in the ring and set down beside eudst.
    if (eusrc->e_p == eudst->e_p && (eusrc->radial_p == eudst || eudst->radial_p == eusrc)) {
        ku_log("nmg_je() edgeuses already share edge\n");
        return;
    }
    if (!join_same_ends(eudst, eusrc)) {
        join_log_end("eusrc", eusrc->vu_p->v_p);
        join_log_end("eusrc_mate", eusrc->eumate_p->vu_p->v_p);
        join_log_end("eudst", eudst->vu_p->v_p);
        join_log_end("eudst_mate", eudst->eumate_p->vu_p->v_p);
        ku_bomb("nmg_je() edgeuses do not share vertices, cannot share edge\n");
    }
    struct edgeuse *mate = eusrc->eumate_p;
    struct edge *old = eusrc->e_p;
    // A pair that is its own radial has no other users on its edge, so the old edge goes with the
    // move.
    if (eusrc->radial_p == mate) {
        if (old != eudst->e_p)
            nmg_free(old, MK_FREE);
    } else {
        struct edgeuse *r1 = eusrc->radial_p, *r2 = mate->radial_p;
        // The old edge lives on with r1 and r2, so eu_p must not keep pointing at the pair that
        // leaves. Making r1 and r2 each other's radial then closes the gap.
        if (old->eu_p == eusrc || old->eu_p == mate)
            old->eu_p = r1;
        r1->radial_p = r2;
        r2->radial_p = r1;
    }
    eusrc->e_p = mate->e_p = eudst->e_p;
    // Read after the unlinking above, which can change eudst->radial_p when both pairs were on one
    // edge. If eudst was alone with its mate D, next is D and the new radial links are eudst-eusrc
    // and mate-D.
    struct edgeuse *next = eudst->radial_p;
    eusrc->radial_p = eudst;
    mate->radial_p = next;
    next->radial_p = mate;
    eudst->radial_p = eusrc;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_je(eudst=%p, eusrc=%p)\n", (void *)eudst, (void *)eusrc);
}

// Gives eu and its mate an edge of their own. Their g pointers are untouched, so edge geometry
// stays shared with the uses left behind.
void nmg_unglueedge(struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    if (eu->radial_p == mate) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_unglueedge(eu=%p) (nothing unglued)\n", (void *)eu);
        return;
    }
    struct model *m = nmg_find_model(&eu->l.magic);
    struct edge *e;
    MK_GET_NUMBERED(e, edge, m);
    e->magic = NMG_EDGE_MAGIC;
    e->is_real = 0;
    e->eu_p = eu;
    struct edge *old = eu->e_p;
    // Has to run before the radial pointers change: here radial_p still leads to a use that stays
    // on the old edge, later it would lead back into the departing pair.
    if (old->eu_p == eu || old->eu_p == mate)
        old->eu_p = old->eu_p->radial_p;
    struct edgeuse *r1 = eu->radial_p, *r2 = mate->radial_p;
    r1->radial_p = r2;
    r2->radial_p = r1;
    eu->radial_p = mate;
    mate->radial_p = eu;
    eu->e_p = mate->e_p = e;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_unglueedge(eu=%p)\n", (void *)eu);
}

/* Moves one edgeuse onto eg; returns the records nmg_keg freed. */
static int join_one_onto(struct edgeuse *eu, struct edge_g_lseg *eg)
{
    int freed = 0;
    // This also protects eg: dequeuing its last use would make nmg_keg free the very record being
    // joined.
    if (eu->g.lseg_p == eg)
        return 0;
    if (eu->g.magic_p) {
        NMG_CK_EDGE_G_LSEG(eu->g.lseg_p);
        ku_list_dequeue(&eu->l2);
        freed = nmg_keg(eu);
    }
    ku_list_insert(&eg->eu_hd2, &eu->l2);
    eu->g.lseg_p = eg;
    return freed;
}

int nmg_use_edge_g(struct edgeuse *eu, uint32_t *eg_magic)
{
    if (!eg_magic)
        return 0;
    struct edge_g_lseg *eg = (struct edge_g_lseg *)eg_magic;
    NMG_CK_EDGE_G_LSEG(eg);
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    if (mate == eu)
        ku_bomb("nmg_use_edge_g() eu == eumate_p!\n");
    uint32_t *old = eu->g.magic_p;
    // With both halves on one old line the first call returns 0, as the mate still holds it, and
    // the second returns 1 if no other pair does. Two different old lines can give 2.
    int count = join_one_onto(eu, eg);
    count += join_one_onto(mate, eg);
    if (eu->g.magic_p != mate->g.magic_p)
        ku_bomb("nmg_use_edge_g() eu and mate not using same geometry?\n");
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_use_edge_g(eu=%p, magic_p=%p) old_eg=%p, ret=%d\n", (void *)eu,
               (void *)eg_magic, (void *)old, count);
    return count;
}

/* The edgeuse whose l2 link is at p. */
static struct edgeuse *join_eu_of_l2(struct ku_list *p)
{
    return (struct edgeuse *)((char *)p - offsetof(struct edgeuse, l2));
}

void nmg_jeg(struct edge_g_lseg *dest_eg, struct edge_g_lseg *src_eg)
{
    NMG_CK_EDGE_G_LSEG(src_eg);
    NMG_CK_EDGE_G_LSEG(dest_eg);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_jeg(src_eg=%p, dest_eg=%p)\n", (void *)src_eg, (void *)dest_eg);
    /* A line joined onto itself has every user in place already; the walk
     * below would never see it leave. */
    if (dest_eg == src_eg)
        return;
    for (;;) {
        struct ku_list *first = src_eg->eu_hd2.forw;
        KU_ASSERT(first != &src_eg->eu_hd2);
        KU_CK_MAGIC(first, NMG_EDGEUSE2_MAGIC, "edgeuse2 [midway into edgeuse]");
        struct edgeuse *eu = join_eu_of_l2(first);
        if (eu->g.lseg_p != src_eg) {
            ku_log("nmg_jeg() eu=%p, eu->g=%p != src_eg=%p??  dest_eg=%p\n", (void *)eu,
                   (void *)eu->g.magic_p, (void *)src_eg, (void *)dest_eg);
            ku_bomb("nmg_jeg() edge geometry fumble\n");
        }
        // The list head cannot be tested instead, since src_eg is freed with its last user. With
        // two pairs on src_eg, the first call returns 0 and the second 1, which ends the loop.
        if (nmg_use_edge_g(eu, &dest_eg->l.magic))
            break;
    }
}

void nmg_jfg(struct face *f1, struct face *f2)
{
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    struct face_g_plane *fg1 = f1->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    struct face_g_plane *fg2 = f2->g.plane_p;
    if (fg2 && fg2 != fg1) {
        NMG_CK_FACE_G_PLANE(fg2);
        // The whole list moves, not just f2, because fg2 is freed afterwards and no face may still
        // point at it.
        while (!ku_list_is_empty(&fg2->f_hd)) {
            struct face *f = NMG_LIST_FIRST(struct face, &fg2->f_hd);
            ku_list_dequeue(&f->l);
            f->g.plane_p = fg1;
            ku_list_insert(&fg1->f_hd, &f->l);
        }
        nmg_free(fg2, MK_FREE);
    } else if (!fg2) {
        f2->g.plane_p = fg1;
        // f2 had no plane to be flipped against, so it takes the setting of f1. The branch above
        // leaves flip as it is.
        f2->flip = f1->flip;
        ku_list_dequeue(&f2->l);
        ku_list_insert(&fg1->f_hd, &f2->l);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_jfg(f1=%p, f2=%p)\n", (void *)f1, (void *)f2);
}

void nmg_jv(struct vertex *v1, struct vertex *v2)
{
    NMG_CK_VERTEX(v1);
    NMG_CK_VERTEX(v2);
    if (v1 == v2)
        return;
    while (!ku_list_is_empty(&v2->vu_hd)) {
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &v2->vu_hd);
        NMG_CK_VERTEXUSE(vu);
        ku_list_dequeue(&vu->l);
        ku_list_insert(&v1->vu_hd, &vu->l);
        vu->v_p = v1;
    }
    // When both vertices have their own coordinates, those of v1 win; v1 takes over the record of
    // v2 only when it has none.
    if (v2->vg_p) {
        /* two vertices may share one coordinate record: keep it then */
        if (v1->vg_p && v1->vg_p != v2->vg_p)
            nmg_free(v2->vg_p, MK_FREE);
        else
            v1->vg_p = v2->vg_p;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_jv(v1=%p, v2=%p)\n", (void *)v1, (void *)v2);
    nmg_free(v2, MK_FREE);
}

void nmg_movevu(struct vertexuse *vu, struct vertex *v)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(v);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_movevu(vu=%p, v=%p)\n", (void *)vu, (void *)v);
    /* Moving a use onto its own vertex would free that vertex first when
     * it is the only use: leave it where it is. */
    if (vu->v_p == v)
        return;
    struct vertex *old = vu->v_p;
    ku_list_dequeue(&vu->l);
    // Tested after the dequeue, so vu itself no longer counts as a user of the old vertex.
    if (ku_list_is_empty(&old->vu_hd)) {
        if (old->vg_p)
            nmg_free(old->vg_p, MK_FREE);
        nmg_free(old, MK_FREE);
    }
    ku_list_append(&v->vu_hd, &vu->l);
    vu->v_p = v;
}
