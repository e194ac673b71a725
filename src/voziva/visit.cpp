/*
 * visit.cpp: the structure visitor, one step per use-level record kind.
 *
 * Invariant: a step calls its before hook, the steps of its children in
 * list order, its visit hooks and its after hook; the successor of a list
 * element is read after the element's step returns.
 */
#include "voziva/nmg_visit.h"

#include "ku/bomb.h"
#include "ku/log.h"

// A null slot is skipped, so a handler table needs only the hooks it cares about. The last
// argument lets one function serve as both before and after hook: it is 0 for before and visit
// hooks, 1 for after hooks. The do/while wrapper makes the macro a single statement, which the
// unbraced ifs below rely on.
#define VISIT(_h, _slot, _rec, _st, _after)                                                        \
    do {                                                                                           \
        if ((_h)->_slot)                                                                           \
            (_h)->_slot((uint32_t *)(_rec), (_st), (_after));                                      \
    } while (0)

/* Walks a list head forward; ends at the head or a null link. */
#define VISIT_LIST(_p, _hp) for ((_p) = (_hp)->forw; (_p) && (_p) != (_hp); (_p) = (_p)->forw)

// Every descent that reaches a vertex ends here. A vertex is reported once per use, so a vertex
// with three visited uses gives three vis_vertex calls; a handler that must act once per vertex
// has to remember which ones it has seen.
static void visit_vu(struct vertexuse *vu, const struct nmg_visit_handlers *h, void *st)
{
    NMG_CK_VERTEXUSE(vu);
    VISIT(h, bef_vertexuse, vu, st, 0);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    VISIT(h, vis_vertex, v, st, 0);
    if (v->vg_p)
        VISIT(h, vis_vertex_g, v->vg_p, st, 0);
    if (vu->a.magic_p)
        VISIT(h, vis_vertexuse_a, vu->a.magic_p, st, 0);
    VISIT(h, aft_vertexuse, vu, st, 1);
}

// The vertexuse is walked before the edge is reported. Only this use is handled; its mate gets its
// own visit if it is on a walked list.
static void visit_eu(struct edgeuse *eu, const struct nmg_visit_handlers *h, void *st)
{
    NMG_CK_EDGEUSE(eu);
    VISIT(h, bef_edgeuse, eu, st, 0);
    visit_vu(eu->vu_p, h, st);
    NMG_CK_EDGE(eu->e_p);
    VISIT(h, vis_edge, eu->e_p, st, 0);
    if (eu->g.magic_p)
        VISIT(h, vis_edge_g, eu->g.magic_p, st, 0);
    VISIT(h, aft_edgeuse, eu, st, 1);
}

static void visit_lu(struct loopuse *lu, const struct nmg_visit_handlers *h, void *st)
{
    NMG_CK_LOOPUSE(lu);
    VISIT(h, bef_loopuse, lu, st, 0);
    // A loop holds either a lone vertexuse or a ring of edgeuses, told apart by the magic of the
    // first element. The null test must come first, since the magic is read through that link;
    // with a null link the else branch walks nothing.
    if (lu->down_hd.forw && lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
        visit_vu((struct vertexuse *)lu->down_hd.forw, h, st);
    } else {
        struct ku_list *p;
        VISIT_LIST(p, &lu->down_hd) visit_eu((struct edgeuse *)p, h, st);
    }
    struct loop *l = lu->l_p;
    NMG_CK_LOOP(l);
    VISIT(h, vis_loop, l, st, 0);
    if (l->lg_p)
        VISIT(h, vis_loop_g, l->lg_p, st, 0);
    VISIT(h, aft_loopuse, lu, st, 1);
}

static void visit_fu(struct faceuse *fu, const struct nmg_visit_handlers *h, void *st,
                     struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    // The faceuse hooks take vlfree as a fourth argument, which VISIT does not pass, so they are
    // tested and called directly. They are the reason the steps above this one carry vlfree.
    if (h->bef_faceuse)
        h->bef_faceuse(&fu->l.magic, st, 0, vlfree);
    struct ku_list *p;
    VISIT_LIST(p, &fu->lu_hd) visit_lu((struct loopuse *)p, h, st);
    VISIT(h, vis_face, fu->f_p, st, 0);
    if (fu->f_p && fu->f_p->g.magic_p)
        VISIT(h, vis_face_g, fu->f_p->g.magic_p, st, 0);
    if (h->aft_faceuse)
        h->aft_faceuse(&fu->l.magic, st, 1, vlfree);
}

static void visit_s(struct shell *s, const struct nmg_visit_handlers *h, void *st,
                    struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    VISIT(h, bef_shell, s, st, 0);
    struct ku_list *p;
    // Faces come first, then loops, edges and a vertexuse hanging directly from the shell. The
    // loop and edge steps are the same ones used inside faces, so a handler that must tell the two
    // apart has to note in its state when a faceuse begins and ends.
    VISIT_LIST(p, &s->fu_hd) visit_fu((struct faceuse *)p, h, st, vlfree);
    VISIT_LIST(p, &s->lu_hd) visit_lu((struct loopuse *)p, h, st);
    VISIT_LIST(p, &s->eu_hd) visit_eu((struct edgeuse *)p, h, st);
    if (s->vu_p)
        visit_vu(s->vu_p, h, st);
    if (s->sa_p)
        VISIT(h, vis_shell_a, s->sa_p, st, 0);
    VISIT(h, aft_shell, s, st, 1);
}

static void visit_r(struct nmgregion *r, const struct nmg_visit_handlers *h, void *st,
                    struct ku_list *vlfree)
{
    NMG_CK_REGION(r);
    VISIT(h, bef_region, r, st, 0);
    struct ku_list *p;
    VISIT_LIST(p, &r->s_hd) visit_s((struct shell *)p, h, st, vlfree);
    if (r->ra_p)
        VISIT(h, vis_region_a, r->ra_p, st, 0);
    VISIT(h, aft_region, r, st, 1);
}

static void visit_m(struct model *m, const struct nmg_visit_handlers *h, void *st,
                    struct ku_list *vlfree)
{
    if (((uintptr_t)m & 7) != 0)
        ku_badmagic((const uint32_t *)m, NMG_MODEL_MAGIC, "model", __FILE__, __LINE__);
    VISIT(h, bef_model, m, st, 0);
    struct ku_list *p;
    VISIT_LIST(p, &m->r_hd) visit_r((struct nmgregion *)p, h, st, vlfree);
    VISIT(h, aft_model, m, st, 1);
}

// The walk can start at any use-level record, because each begins with its magic and the pointer
// can be cast once that is known. Starting at a loopuse or lower drops vlfree, as no faceuse hook
// can follow.
void nmg_visit(uint32_t *magicp, const struct nmg_visit_handlers *htab, void *state,
               struct ku_list *vlfree)
{
    switch (*magicp) {
    case NMG_MODEL_MAGIC: visit_m((struct model *)magicp, htab, state, vlfree); return;
    case NMG_REGION_MAGIC: visit_r((struct nmgregion *)magicp, htab, state, vlfree); return;
    case NMG_SHELL_MAGIC: visit_s((struct shell *)magicp, htab, state, vlfree); return;
    case NMG_FACEUSE_MAGIC: visit_fu((struct faceuse *)magicp, htab, state, vlfree); return;
    case NMG_LOOPUSE_MAGIC: visit_lu((struct loopuse *)magicp, htab, state); return;
    case NMG_EDGEUSE_MAGIC: visit_eu((struct edgeuse *)magicp, htab, state); return;
    case NMG_VERTEXUSE_MAGIC: visit_vu((struct vertexuse *)magicp, htab, state); return;
    default:
        ku_log("nmg_visit() Can't visit %s directly\n", ku_identify_magic(*magicp));
        ku_bomb("nmg_visit()\n");
    }
}
