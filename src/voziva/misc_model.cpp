/*
 * misc_model.cpp: model-wide edits: recomputing every bounding box,
 * undoing edge breaks, marking edges real, moving a region into a model
 * of its own.
 *
 * Invariant: each record is handled once per pass, from a flag per
 * structure index (twice maxindex where the pass makes records).
 */
#include "index_set.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"
#include "voziva/nmg_visit.h"

// Carried through nmg_visit to each nmg_unbreak_handler call. nmg_unbreak_region_edges sets up and
// frees seen, and returns count.
struct misc_unbreak_state {
    struct index_set seen;
    size_t nflags; /* indices at or above it were made by the pass */
    int count;
};

/* Sets flags[index] and answers whether it was clear. */
static int misc_first_visit(char *flags, int32_t index)
{
    // The index is not range checked here, so the array must reach past the largest index the
    // caller passes.
    if (flags[index])
        return 0;
    flags[index] = 1;
    return 1;
}

/* Every loop, face and wire-loop box of s once, then the shell's. */
static void misc_rebound_shell(struct shell *s, char *flags, const struct kn_tol *tol)
{
    // Both uses of a loop or face lead to the same l_p or f_p, and the flag lets only the first
    // through. It governs only the calls made here: nmg_face_bb and nmg_shell_a measure the boxes
    // below them themselves.
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        if (misc_first_visit(flags, lu->l_p->index))
            nmg_loop_g(lu->l_p, tol);
    }
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (misc_first_visit(flags, fu->f_p->index))
        nmg_face_bb(fu->f_p, tol);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s->lu_hd)
    if (misc_first_visit(flags, lu->l_p->index))
        nmg_loop_g(lu->l_p, tol);
    if (misc_first_visit(flags, s->index))
        nmg_shell_a(s, tol);
}

// The model can gain records on the way, since nmg_loop_g makes missing loop boxes and edge lines.
// A shell that nmg_shell_is_empty reports as empty is fatal in nmg_shell_a.
void nmg_rebound(struct model *m, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    // Zeroed, so nothing counts as visited at the start. A maxindex of 10 gives 21 flags.
    char *flags = (char *)nmg_calloc(2 * (size_t)m->maxindex + 1, 1, "nmg_rebound flags[]");
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        NMG_CK_REGION(r);
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd) misc_rebound_shell(s, flags, tol);
        nmg_region_a(r, tol);
    }
    nmg_free(flags, "nmg_rebound flags[]");
}

void nmg_unbreak_handler(uint32_t *eup, void *state, int after)
{
    (void)after;
    struct edgeuse *eu = (struct edgeuse *)eup;
    NMG_CK_EDGEUSE(eu);
    struct misc_unbreak_state *st = (struct misc_unbreak_state *)state;
    // The bound is tested before the set is asked. With a maxindex of 50 at the start, nflags is
    // 100: index 99 is looked up, index 100 is skipped.
    if ((size_t)eu->index >= st->nflags || !index_set_first(&st->seen, eu->index))
        return;
    const uint32_t *g = eu->g.magic_p;
    if (!g) {
        ku_log("nmg_unbreak_handler: no geometry for edge %p\n", (void *)eu->e_p);
        return;
    }
    if (*g != NMG_EDGE_G_LSEG_MAGIC)
        NMG_CK_EDGE_G_CNURB(g);
    /* lines and curves start with the same list link and use list */
    const struct ku_list *hd2 = &((const struct edge_g_lseg *)g)->eu_hd2;
    // An edgeuse and its mate join a geometry list together, so fewer than 4 entries means one
    // pair and no second edge on the same line.
    if (ku_list_len(hd2) < 4)
        return;
    // The list head depends on the parent: a loopuse keeps its edgeuses in down_hd, a shell its
    // wire edges in eu_hd.
    const struct ku_list *hd =
        *eu->up.magic_p == NMG_LOOPUSE_MAGIC ? &eu->up.lu_p->down_hd : &eu->up.s_p->eu_hd;
    // The head is not an edgeuse, so from the last entry the step wraps past it to the first.
    const struct ku_list *n = eu->l.forw == hd ? hd->forw : eu->l.forw;
    if (((const struct edgeuse *)n)->g.magic_p != g)
        return;
    // Only a return of 0 is counted, and eu is not read again after the call.
    if (nmg_unbreak_edge(eu) == 0)
        st->count++;
}

int nmg_unbreak_region_edges(uint32_t *magic_p, struct ku_list *vlfree)
{
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_unbreak_region_edges(magic_p = %p)\n", (void *)magic_p);
    const struct model *m = nmg_find_model(magic_p);
    struct misc_unbreak_state st;
    // Taken before the visit, because the pass may raise maxindex.
    st.nflags = 2 * (size_t)m->maxindex;
    index_set_init(&st.seen, m, magic_p);
    st.count = 0;
    // Filled by position: the handler must stay in the edgeuse slot if the members of
    // nmg_visit_handlers are ever reordered.
    static const struct nmg_visit_handlers htab = {
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, nmg_unbreak_handler,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    };
    nmg_visit(magic_p, &htab, &st, vlfree);
    index_set_free(&st.seen);
    return st.count;
}

// Returns the number of edges found, including those already marked. The edges are written to
// although magic_p is const.
int nmg_mark_edges_real(const uint32_t *magic_p, struct ku_list *vlfree)
{
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, magic_p, vlfree);
    for (int64_t i = 0; i < edges.end; i++)
        ((struct edge *)edges.buffer[i])->is_real = 1;
    int n = (int)edges.end;
    ku_ptbl_free(&edges);
    return n;
}

/* The shell of vu, a shell's lone vertexuse included. */
static const struct shell *misc_shell_of_vu(const struct vertexuse *vu)
{
    // A shell's lone vertexuse has the shell itself as parent, so the answer is read straight from
    // the up link.
    if (*vu->up.magic_p == NMG_SHELL_MAGIC)
        return vu->up.s_p;
    return nmg_find_s_of_vu(vu);
}

/* Logs and counts the uses of r's vertices in other regions. */
static int misc_foreign_vertex_uses(struct nmgregion *r, struct ku_list *vlfree)
{
    struct ku_ptbl verts;
    nmg_vertex_tabulate(&verts, &r->l.magic, vlfree);
    int count = 0;
    for (int64_t i = 0; i < verts.end; i++) {
        const struct vertex *v = (const struct vertex *)verts.buffer[i];
        const struct vertexuse *vu;
        KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
        {
            // vu_hd holds the uses of the vertex wherever they are, so the region is compared for
            // each one.
            if (misc_shell_of_vu(vu)->r_p == r)
                continue;
            const fastf_t *c = v->vg_p ? v->vg_p->coord : NULL;
            ku_log("vertexuse %p (v=%p) at (%g %g %g) has use in another region\n",
                   (const void *)vu, (const void *)v, c ? c[0] : 0.0, c ? c[1] : 0.0,
                   c ? c[2] : 0.0);
            count++;
        }
    }
    ku_ptbl_free(&verts);
    return count;
}

/* Logs and counts the uses of r's edges in other regions. */
static int misc_foreign_edge_uses(struct nmgregion *r, struct ku_list *vlfree)
{
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, &r->l.magic, vlfree);
    int count = 0;
    for (int64_t i = 0; i < edges.end; i++) {
        const struct edge *e = (const struct edge *)edges.buffer[i];
        const struct edgeuse *eu = e->eu_p;
        do {
            if (nmg_find_s_of_eu(eu)->r_p != r) {
                const struct vertex_g *a = eu->vu_p->v_p->vg_p;
                const struct vertex_g *b = eu->eumate_p->vu_p->v_p->vg_p;
                ku_log("edgeuse %p (e=%p) from (%g %g %g) to (%g %g %g) has use in another "
                       "region\n",
                       (const void *)eu, (const void *)e, a ? a->coord[0] : 0.0,
                       a ? a->coord[1] : 0.0, a ? a->coord[2] : 0.0, b ? b->coord[0] : 0.0,
                       b ? b->coord[1] : 0.0, b ? b->coord[2] : 0.0);
                count++;
            }
            // This step goes to the next pair around the edge and passes over the mates, so a
            // foreign pair counts once.
            eu = eu->radial_p->eumate_p;
        } while (eu != e->eu_p);
    }
    ku_ptbl_free(&edges);
    return count;
}

struct model *nmg_mk_model_from_region(struct nmgregion *r, int reindex, struct ku_list *vlfree)
{
    NMG_CK_REGION(r);
    // Both checks run before the decision, so one call logs every conflict. A single foreign edge
    // pair gives 3: its two vertexuses and the pair itself. On NULL the region stays in its model.
    int foreign = misc_foreign_vertex_uses(r, vlfree);
    foreign += misc_foreign_edge_uses(r, vlfree);
    if (foreign)
        return NULL;
    struct model *m = nmg_mm();
    ku_list_dequeue(&r->l);
    ku_list_insert(&m->r_hd, &r->l);
    r->m_p = m;
    if (reindex)
        nmg_m_reindex(m, 0);
    else
        m->maxindex = nmg_find_max_index(m) + 1;
    return m;
}
