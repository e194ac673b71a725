/*
 * info_tab.cpp: the tabulators: every distinct vertex, edgeuse, edge, edge
 * geometry or face below a record, in the order the visitor first reaches
 * it, and the uses of one edge geometry or one plane.
 *
 * Invariant: a visitor-based tabulator flags each index once in an index
 * set (index_set.h: one byte per index below a model, region or shell, a
 * hash of the indices met below a face or smaller), so a pass is linear in
 * the structure below the start record; the set lives for one call.
 * Below a model, region or shell the tables come from direct walks that
 * meet the records in the visitor's order (the visitor's hooks behind
 * function pointers cost more than the walk).
 */
#include "index_set.h"
#include "ku/bomb.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_visit.h"

static_assert(offsetof(struct edge_g_lseg, eu_hd2) == offsetof(struct edge_g_cnurb, eu_hd2),
              "both edge geometries keep their use list at one offset");

/* Hook state: the indices met and the one or two tables. */
struct tab_state {
    struct index_set seen;
    struct ku_ptbl *tab;
    struct ku_ptbl *tab2;
};

/* 1 the first time index i is met. */
static int tab_first(struct tab_state *st, int32_t i)
{
    return index_set_first(&st->seen, i);
}

static void tab_vertex(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct tab_state *st = (struct tab_state *)state;
    struct vertex *v = (struct vertex *)rec;
    NMG_CK_VERTEX(v);
    if (tab_first(st, v->index))
        ku_ptbl_ins(st->tab2 ? st->tab2 : st->tab, v);
}

static void tab_edgeuse(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct tab_state *st = (struct tab_state *)state;
    struct edgeuse *eu = (struct edgeuse *)rec;
    NMG_CK_EDGEUSE(eu);
    if (tab_first(st, eu->index))
        ku_ptbl_ins(st->tab, eu);
}

static void tab_edge(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct tab_state *st = (struct tab_state *)state;
    struct edge *e = (struct edge *)rec;
    NMG_CK_EDGE(e);
    if (tab_first(st, e->index))
        ku_ptbl_ins(st->tab, st->tab2 ? (const void *)e->eu_p : (const void *)e);
}

static void tab_edge_g(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct tab_state *st = (struct tab_state *)state;
    int32_t index;
    if (*rec == NMG_EDGE_G_LSEG_MAGIC) {
        index = ((struct edge_g_lseg *)rec)->index;
    } else {
        KU_CK_MAGIC(rec, NMG_EDGE_G_CNURB_MAGIC, "edge_g_lseg|edge_g_cnurb");
        index = ((struct edge_g_cnurb *)rec)->index;
    }
    if (tab_first(st, index))
        ku_ptbl_ins(st->tab, rec);
}

static void tab_face(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct tab_state *st = (struct tab_state *)state;
    struct face *f = (struct face *)rec;
    NMG_CK_FACE(f);
    if (tab_first(st, f->index))
        ku_ptbl_ins(st->tab, f);
}

/* The handler tables: one hook each (the edge-and-vertex one has two). */
static struct nmg_visit_handlers tab_handlers(nmg_visit_fn bef_eu, nmg_visit_fn edge,
                                              nmg_visit_fn edge_g, nmg_visit_fn face,
                                              nmg_visit_fn vertex)
{
    struct nmg_visit_handlers h = {};
    h.bef_edgeuse = bef_eu;
    h.vis_edge = edge;
    h.vis_edge_g = edge_g;
    h.vis_face = face;
    h.vis_vertex = vertex;
    return h;
}

static const struct nmg_visit_handlers tab_vertex_h =
    tab_handlers(NULL, NULL, NULL, NULL, tab_vertex);
static const struct nmg_visit_handlers tab_edgeuse_h =
    tab_handlers(tab_edgeuse, NULL, NULL, NULL, NULL);
static const struct nmg_visit_handlers tab_edge_h = tab_handlers(NULL, tab_edge, NULL, NULL, NULL);
static const struct nmg_visit_handlers tab_edge_g_h =
    tab_handlers(NULL, NULL, tab_edge_g, NULL, NULL);
static const struct nmg_visit_handlers tab_face_h = tab_handlers(NULL, NULL, NULL, tab_face, NULL);
static const struct nmg_visit_handlers tab_e_and_v_h =
    tab_handlers(NULL, tab_edge, NULL, NULL, tab_vertex);

/* 1 for the records the visitor starts from. */
static int tab_can_start(uint32_t magic)
{
    return magic == NMG_MODEL_MAGIC || magic == NMG_REGION_MAGIC || magic == NMG_SHELL_MAGIC ||
           magic == NMG_FACEUSE_MAGIC || magic == NMG_LOOPUSE_MAGIC || magic == NMG_EDGEUSE_MAGIC ||
           magic == NMG_VERTEXUSE_MAGIC;
}

/* ---- Direct walks below a model, region or shell ----
 * The visitor's order and checks, with the hooks called directly: each
 * edgeuse gives its vertex (through its vertexuse), then its edge, then
 * its line; a vertex-only loop or a shell's lone vertexuse its vertex. */

enum tab_kind { TAB_VERTEX, TAB_EDGEUSE, TAB_EDGE, TAB_EDGE_G, TAB_E_AND_V };

#define TAB_LIST(_p, _hp) for ((_p) = (_hp)->forw; (_p) && (_p) != (_hp); (_p) = (_p)->forw)

template <int K> static void tab_walk_vu(struct tab_state *st, struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    if (K == TAB_VERTEX || K == TAB_E_AND_V)
        tab_vertex(&vu->v_p->magic, st, 0);
}

template <int K> static void tab_walk_eu(struct tab_state *st, struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (K == TAB_EDGEUSE)
        tab_edgeuse(&eu->l.magic, st, 0);
    tab_walk_vu<K>(st, eu->vu_p);
    NMG_CK_EDGE(eu->e_p);
    if (K == TAB_EDGE || K == TAB_E_AND_V)
        tab_edge(&eu->e_p->magic, st, 0);
    if (K == TAB_EDGE_G && eu->g.magic_p)
        tab_edge_g(eu->g.magic_p, st, 0);
}

template <int K> static void tab_walk_lu(struct tab_state *st, struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (lu->down_hd.forw && lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
        tab_walk_vu<K>(st, (struct vertexuse *)lu->down_hd.forw);
    } else {
        struct ku_list *p;
        TAB_LIST(p, &lu->down_hd) tab_walk_eu<K>(st, (struct edgeuse *)p);
    }
    NMG_CK_LOOP(lu->l_p);
}

template <int K> static void tab_walk_s(struct tab_state *st, struct shell *s)
{
    NMG_CK_SHELL(s);
    struct ku_list *p, *q;
    TAB_LIST(p, &s->fu_hd)
    {
        struct faceuse *fu = (struct faceuse *)p;
        NMG_CK_FACEUSE(fu);
        TAB_LIST(q, &fu->lu_hd) tab_walk_lu<K>(st, (struct loopuse *)q);
    }
    TAB_LIST(p, &s->lu_hd) tab_walk_lu<K>(st, (struct loopuse *)p);
    TAB_LIST(p, &s->eu_hd) tab_walk_eu<K>(st, (struct edgeuse *)p);
    if (s->vu_p)
        tab_walk_vu<K>(st, s->vu_p);
}

template <int K> static void tab_walk_r(struct tab_state *st, struct nmgregion *r)
{
    NMG_CK_REGION(r);
    struct ku_list *p;
    TAB_LIST(p, &r->s_hd) tab_walk_s<K>(st, (struct shell *)p);
}

template <int K> static void tab_walk(struct tab_state *st, uint32_t *magic_p)
{
    if (*magic_p == NMG_SHELL_MAGIC) {
        tab_walk_s<K>(st, (struct shell *)magic_p);
    } else if (*magic_p == NMG_REGION_MAGIC) {
        tab_walk_r<K>(st, (struct nmgregion *)magic_p);
    } else {
        struct model *m = (struct model *)magic_p;
        struct ku_list *p;
        TAB_LIST(p, &m->r_hd) tab_walk_r<K>(st, (struct nmgregion *)p);
    }
}

/* The visitor or, below a model, region or shell, the direct walk of
 * kind k (the same records in the same order); k < 0: the visitor. */
static void tab_pass(const struct nmg_visit_handlers *h, int k, struct tab_state *st,
                     const uint32_t *magic_p, struct ku_list *vlfree)
{
    uint32_t magic = *magic_p;
    if (k < 0 ||
        (magic != NMG_MODEL_MAGIC && magic != NMG_REGION_MAGIC && magic != NMG_SHELL_MAGIC)) {
        nmg_visit((uint32_t *)magic_p, h, st, vlfree);
        return;
    }
    uint32_t *start = (uint32_t *)magic_p;
    switch (k) {
    case TAB_VERTEX: tab_walk<TAB_VERTEX>(st, start); return;
    case TAB_EDGEUSE: tab_walk<TAB_EDGEUSE>(st, start); return;
    case TAB_EDGE: tab_walk<TAB_EDGE>(st, start); return;
    case TAB_EDGE_G: tab_walk<TAB_EDGE_G>(st, start); return;
    default: tab_walk<TAB_E_AND_V>(st, start); return;
    }
}

/* Finds the model, runs the pass of kind k with a fresh index set, frees it. */
static void tab_run(const struct nmg_visit_handlers *h, int k, struct ku_ptbl *tab,
                    struct ku_ptbl *tab2, const uint32_t *magic_p, struct ku_list *vlfree)
{
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    if (!tab_can_start(*magic_p)) {
        /* the visitor's own refusal, before anything is allocated */
        static const struct nmg_visit_handlers none = {};
        ku_ptbl_init(tab, 64, "nmg_tabulate tab");
        if (tab2)
            ku_ptbl_init(tab2, 64, "nmg_tabulate tab2");
        nmg_visit((uint32_t *)magic_p, &none, NULL, vlfree);
    }
    struct tab_state st;
    index_set_init(&st.seen, m, magic_p);
    st.tab = tab;
    st.tab2 = tab2;
    ku_ptbl_init(tab, 64, "nmg_tabulate tab");
    if (tab2)
        ku_ptbl_init(tab2, 64, "nmg_tabulate tab2");
    tab_pass(h, k, &st, magic_p, vlfree);
    index_set_free(&st.seen);
}

void nmg_vertex_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree)
{
    tab_run(&tab_vertex_h, TAB_VERTEX, tab, NULL, magic_p, vlfree);
}

void nmg_edgeuse_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree)
{
    tab_run(&tab_edgeuse_h, TAB_EDGEUSE, tab, NULL, magic_p, vlfree);
}

void nmg_edge_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree)
{
    tab_run(&tab_edge_h, TAB_EDGE, tab, NULL, magic_p, vlfree);
}

void nmg_edge_g_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree)
{
    tab_run(&tab_edge_g_h, TAB_EDGE_G, tab, NULL, magic_p, vlfree);
}

/* The faces of s's faceuses, in list order, each the first time met. */
static void tab_shell_faces(struct tab_state *st, const struct shell *s)
{
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->f_p)
            tab_face(&fu->f_p->l.magic, st, 0);
    }
}

static void tab_region_faces(struct tab_state *st, const struct nmgregion *r)
{
    NMG_CK_REGION(r);
    const struct shell *s;
    KU_LIST_FOR(s, const struct shell, &r->s_hd) tab_shell_faces(st, s);
}

/* Below a model, region or shell faces hang only from the shells' face
 * lists, so those alone are walked, in the visitor's order: the same table
 * at the cost of the faceuses rather than of everything below them. */
void nmg_face_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree)
{
    uint32_t magic = *magic_p;
    if (magic != NMG_MODEL_MAGIC && magic != NMG_REGION_MAGIC && magic != NMG_SHELL_MAGIC) {
        tab_run(&tab_face_h, -1, tab, NULL, magic_p, vlfree);
        return;
    }
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    struct tab_state st;
    index_set_init(&st.seen, m, magic_p);
    st.tab = tab;
    st.tab2 = NULL;
    ku_ptbl_init(tab, 64, "nmg_tabulate tab");
    if (magic == NMG_SHELL_MAGIC) {
        tab_shell_faces(&st, (const struct shell *)magic_p);
    } else if (magic == NMG_REGION_MAGIC) {
        tab_region_faces(&st, (const struct nmgregion *)magic_p);
    } else {
        const struct nmgregion *r;
        KU_LIST_FOR(r, const struct nmgregion, &m->r_hd) tab_region_faces(&st, r);
    }
    index_set_free(&st.seen);
}

void nmg_e_and_v_tabulate(struct ku_ptbl *eutab, struct ku_ptbl *vtab, const uint32_t *magic_p,
                          struct ku_list *vlfree)
{
    tab_run(&tab_e_and_v_h, TAB_E_AND_V, eutab, vtab, magic_p, vlfree);
}

void nmg_edgeuse_with_eg_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p)
{
    if (*magic_p != NMG_EDGE_G_LSEG_MAGIC)
        KU_CK_MAGIC(magic_p, NMG_EDGE_G_CNURB_MAGIC, "edge_g_lseg|edge_g_cnurb");
    /* both geometries keep their use list second, after their own link */
    struct ku_list *hd = &((struct edge_g_lseg *)magic_p)->eu_hd2;
    ku_ptbl_init(tab, 64, "nmg_edgeuse_with_eg_tabulate tab");
    struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        struct edgeuse *eu = (struct edgeuse *)((char *)p - offsetof(struct edgeuse, l2));
        NMG_CK_EDGEUSE(eu);
        if (eu->g.magic_p != magic_p)
            ku_bomb("nmg_edgeuse_with_eg_tabulate() eu disavows eg\n");
        ku_ptbl_ins_unique(tab, eu);
    }
}

void nmg_tabulate_face_g_verts(struct ku_ptbl *tab, const struct face_g_plane *fg)
{
    NMG_CK_FACE_G_PLANE(fg);
    ku_ptbl_init(tab, 64, "nmg_tabulate_face_g_verts tab");
    const struct face *f;
    KU_LIST_FOR(f, const struct face, &fg->f_hd)
    {
        NMG_CK_FACE(f);
        const struct faceuse *fu = f->fu_p;
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            NMG_CK_LOOPUSE(lu);
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
                ku_ptbl_ins_unique(tab, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p);
                continue;
            }
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            ku_ptbl_ins_unique(tab, eu->vu_p->v_p);
        }
    }
}
