/*
 * misc_dup.cpp: duplicating a shell within its region, with a translation
 * table that maps each copied record to its copy and back.
 *
 * Invariant: the table has 3 x maxindex entries (maxindex read before
 * copying), every entry written lies below that size, and the copy shares
 * no use with its source; faces of the copy are glued along the edges
 * their sources shared.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

struct dup_table {
    uint32_t **tbl;
    size_t size;
};

/* a's entry names b and b's names a. */
static void dup_map(struct dup_table *t, int32_t ia, void *a, int32_t ib, void *b)
{
    if (ia < 0 || ib < 0 || (size_t)ia >= t->size || (size_t)ib >= t->size)
        ku_bomb("nmg_dup_shell: trans table exceeded\n");
    t->tbl[ia] = (uint32_t *)b;
    t->tbl[ib] = (uint32_t *)a;
}

static void dup_set_orient(struct loopuse *lu, int orientation)
{
    lu->orientation = orientation;
    lu->lumate_p->orientation = orientation;
}

/* The outward plane of fu. */
static void dup_outward(plane_t pl, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    KN_HMOVE(pl, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
}

/* A copy of the OT_SAME faceuse fu in ns; returns the new faceuse. */
static struct faceuse *dup_face(struct dup_table *t, struct faceuse *fu, struct shell *ns)
{
    struct faceuse *fu1 = NULL;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        struct loopuse *nlu;
        if (!fu1) {
            nlu = nmg_dup_loop(lu, &ns->l.magic, t->tbl);
            fu1 = nmg_mf(nlu);
            dup_map(t, fu->index, fu, fu1->index, fu1);
            dup_map(t, fu->fumate_p->index, fu->fumate_p, fu1->fumate_p->index, fu1->fumate_p);
            dup_map(t, fu->f_p->index, fu->f_p, fu1->f_p->index, fu1->f_p);
        } else {
            nlu = nmg_dup_loop(lu, &fu1->l.magic, t->tbl);
        }
        dup_set_orient(nlu, lu->orientation);
        dup_map(t, lu->index, lu, nlu->index, nlu);
    }
    const struct face *f = fu->f_p;
    if (f->g.magic_p) {
        NMG_CK_FACE_G_PLANE(f->g.plane_p);
        plane_t pl;
        dup_outward(pl, fu);
        nmg_face_g(fu1, pl);
        dup_map(t, f->g.plane_p->index, f->g.plane_p, fu1->f_p->g.plane_p->index,
                fu1->f_p->g.plane_p);
    }
    fu1->orientation = fu->orientation;
    fu1->fumate_p->orientation = fu->fumate_p->orientation;
    return fu1;
}

/* The copy of v already made, or null. */
static struct vertex *dup_vertex_of(const struct dup_table *t, const struct vertex *v)
{
    if ((size_t)v->index < t->size && t->tbl[v->index])
        return (struct vertex *)t->tbl[v->index];
    return NULL;
}

/* Copies of s's wire edges in ns. */
static void dup_wire_edges(struct dup_table *t, struct shell *s, struct shell *ns)
{
    struct ku_list *p = s->eu_hd.forw;
    while (p != &s->eu_hd) {
        struct edgeuse *eu = (struct edgeuse *)p;
        p = p->forw;
        if (p == &eu->eumate_p->l)
            p = p->forw;
        struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
        struct edgeuse *neu = nmg_me(dup_vertex_of(t, a), dup_vertex_of(t, b), ns);
        dup_map(t, eu->index, eu, neu->index, neu);
        struct vertex *na = neu->vu_p->v_p, *nb = neu->eumate_p->vu_p->v_p;
        struct vertex *src[2] = { a, b }, *copy[2] = { na, nb };
        for (int i = 0; i < 2; i++) {
            dup_map(t, src[i]->index, src[i], copy[i]->index, copy[i]);
            if (!copy[i]->vg_p && src[i]->vg_p) {
                nmg_vertex_gv(copy[i], src[i]->vg_p->coord);
                dup_map(t, src[i]->vg_p->index, src[i]->vg_p, copy[i]->vg_p->index, copy[i]->vg_p);
            }
        }
    }
}

struct shell *nmg_dup_shell(struct shell *s, uint32_t ***trans_tbl, struct ku_list *vlfree,
                            const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_dup_shell(s = %p, trans_tbl = %p)\n", (void *)s, (void *)trans_tbl);
    const struct model *m = nmg_find_model(&s->l.magic);
    struct dup_table t;
    t.size = 3 * (size_t)m->maxindex;
    t.tbl = (uint32_t **)nmg_calloc(t.size, sizeof(uint32_t *), "nmg_dup_shell trans_tbl");
    *trans_tbl = t.tbl;
    struct ku_ptbl faces;
    ku_ptbl_init(&faces, 64, "nmg_dup_shell faces");
    struct shell *ns = nmg_msv(s->r_p);
    dup_map(&t, s->index, s, ns->index, ns);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        ku_ptbl_ins(&faces, dup_face(&t, fu, ns));
    if (faces.end)
        nmg_gluefaces((struct faceuse **)faces.buffer, (int)faces.end, vlfree, tol);
    struct ku_list *p = s->lu_hd.forw;
    while (p != &s->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = p->forw;
        if (p == &lu->lumate_p->l)
            p = p->forw;
        struct loopuse *nlu = nmg_dup_loop(lu, &ns->l.magic, t.tbl);
        dup_map(&t, lu->index, lu, nlu->index, nlu);
    }
    dup_wire_edges(&t, s, ns);
    ku_ptbl_free(&faces);
    return ns;
}
