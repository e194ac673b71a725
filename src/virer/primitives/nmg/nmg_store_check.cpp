/*
 * nmg_store_check.cpp: the structural checks of a model just read from a
 * stored body, run before the verifier core and before anything that
 * walks, kills or boxes the model.
 *
 * Invariant: the model is only read.  Every list is walked with a bound
 * of the record count and must be a mirrored ring of its member kind
 * whose members name the list's owner; the rings of one member kind
 * together hold every record of that kind once; mates, fans and single
 * owners (faces, loops, coordinates, attributes, boxes) agree, so that
 * killing the model frees every record exactly once; and everything the
 * box rebuild reads (coordinates of used vertices, non-empty shells)
 * exists.  Indices equal subscripts here, so a record's subscript is its
 * index.
 */
#include "nmg_store.h"

#include "ku/log.h"

struct check_state {
    const struct nmg_store_reader *rd;
    uint64_t members[NMG_STORE_KINDS]; /* ring members met, by member kind */
    uint64_t eu_on_geometry;           /* edgeuses on a geometry's use list */
    uint64_t eu_with_geometry;         /* edgeuses that name a geometry */
    uint64_t vertex_loops;
};

static int check_fail(const struct check_state *st, const char *why, int32_t sub)
{
    ku_log("%s: %s (subscript %d)\n", st->rd->who, why, (int)sub);
    return NMG_STORE_FAIL;
}

/* Walks the ring at head: mirrored, closed within the bound, every member
 * link of magic.  *n receives the member count. */
static int check_ring(const struct check_state *st, const struct ku_list *head, uint32_t magic,
                      uint64_t *n, int32_t owner)
{
    const struct ku_list *p = head;
    uint64_t steps = 0;
    for (;;) {
        const struct ku_list *q = p->forw;
        if (!q || q->back != p)
            return check_fail(st, "a list is not linked both ways", owner);
        if (q == head)
            break;
        if (q->magic != magic || ++steps > st->rd->nrec)
            return check_fail(st, "a list does not close on its head", owner);
        p = q;
    }
    *n = steps;
    return NMG_STORE_OK;
}

/* The owner count of the record of index. */
static uint32_t *check_refs(const struct check_state *st, int32_t index)
{
    return &st->rd->sub[index].refs;
}

#define CK_RING(_head, _magic, _kind, _owner)                                                      \
    do {                                                                                           \
        uint64_t n_;                                                                               \
        if (check_ring(st, (_head), (_magic), &n_, (_owner)) != NMG_STORE_OK)                      \
            return NMG_STORE_FAIL;                                                                 \
        st->members[_kind] += n_;                                                                  \
    } while (0)

#define CK_THAT(_cond, _why, _sub)                                                                 \
    do {                                                                                           \
        if (!(_cond))                                                                              \
            return check_fail(st, (_why), (_sub));                                                 \
    } while (0)

static int check_model(struct check_state *st, const struct model *m)
{
    CK_RING(&m->r_hd, NMG_REGION_MAGIC, NMG_KIND_REGION, 1);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    CK_THAT(r->m_p == m, "a region on the model's list names another parent", r->index);
    return NMG_STORE_OK;
}

static int check_region(struct check_state *st, const struct nmgregion *r)
{
    CK_RING(&r->s_hd, NMG_SHELL_MAGIC, NMG_KIND_SHELL, r->index);
    const struct shell *s;
    KU_LIST_FOR(s, const struct shell, &r->s_hd)
    CK_THAT(s->r_p == r, "a shell on a region's list names another parent", s->index);
    if (r->ra_p)
        (*check_refs(st, r->ra_p->index))++;
    return NMG_STORE_OK;
}

static int check_shell(struct check_state *st, const struct shell *s)
{
    CK_RING(&s->fu_hd, NMG_FACEUSE_MAGIC, NMG_KIND_FACEUSE, s->index);
    CK_RING(&s->lu_hd, NMG_LOOPUSE_MAGIC, NMG_KIND_LOOPUSE, s->index);
    CK_RING(&s->eu_hd, NMG_EDGEUSE_MAGIC, NMG_KIND_EDGEUSE, s->index);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    CK_THAT(fu->s_p == s, "a faceuse on a shell's list names another parent", fu->index);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    CK_THAT(lu->up.s_p == s, "a loopuse on a shell's list names another parent", lu->index);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    CK_THAT(eu->up.s_p == s, "an edgeuse on a shell's list names another parent", eu->index);
    int empty = s->fu_hd.forw == &s->fu_hd && s->lu_hd.forw == &s->lu_hd &&
                s->eu_hd.forw == &s->eu_hd && !s->vu_p;
    CK_THAT(!empty, "a shell holds nothing", s->index);
    CK_THAT(!s->vu_p || s->vu_p->up.s_p == s, "a shell's lone vertexuse names another parent",
            s->index);
    if (s->sa_p)
        (*check_refs(st, s->sa_p->index))++;
    return NMG_STORE_OK;
}

static int check_faceuse(struct check_state *st, const struct faceuse *fu)
{
    CK_RING(&fu->lu_hd, NMG_LOOPUSE_MAGIC, NMG_KIND_LOOPUSE, fu->index);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    CK_THAT(lu->up.fu_p == fu, "a loopuse on a faceuse's list names another parent", lu->index);
    const struct faceuse *mate = fu->fumate_p;
    CK_THAT(mate != fu && mate->fumate_p == fu, "faceuse mates do not pair", fu->index);
    CK_THAT(mate->s_p == fu->s_p && mate->f_p == fu->f_p,
            "faceuse mates differ in shell or face", fu->index);
    (*check_refs(st, fu->f_p->index))++;
    return NMG_STORE_OK;
}

static int check_loopuse(struct check_state *st, const struct loopuse *lu)
{
    const struct loopuse *mate = lu->lumate_p;
    CK_THAT(mate != lu && mate->lumate_p == lu, "loopuse mates do not pair", lu->index);
    CK_THAT(mate->l_p == lu->l_p, "loopuse mates differ in loop", lu->index);
    int in_face = *lu->up.magic_p == NMG_FACEUSE_MAGIC;
    const uint32_t *mate_up = in_face ? &lu->up.fu_p->fumate_p->l.magic : lu->up.magic_p;
    CK_THAT(mate->up.magic_p == mate_up, "loopuse mates have unpaired parents", lu->index);
    CK_THAT(lu->down_hd.forw->magic == mate->down_hd.forw->magic,
            "loopuse mates hold different children", lu->index);
    (*check_refs(st, lu->l_p->index))++;
    if (lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;

        CK_THAT(vu->up.lu_p == lu, "a loop's vertexuse names another parent", lu->index);
        st->vertex_loops++;
        return NMG_STORE_OK;
    }
    CK_RING(&lu->down_hd, NMG_EDGEUSE_MAGIC, NMG_KIND_EDGEUSE, lu->index);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    CK_THAT(eu->up.lu_p == lu, "an edgeuse on a loopuse's list names another parent", eu->index);
    return NMG_STORE_OK;
}

static int check_edgeuse(struct check_state *st, const struct edgeuse *eu)
{
    const struct edgeuse *mate = eu->eumate_p;
    CK_THAT(mate != eu && mate->eumate_p == eu, "edgeuse mates do not pair", eu->index);
    CK_THAT(mate->e_p == eu->e_p && eu->radial_p->e_p == eu->e_p,
            "an edge's uses name different edges", eu->index);
    CK_THAT(mate->g.magic_p == eu->g.magic_p, "edgeuse mates differ in geometry", eu->index);
    const uint32_t *mate_up = *eu->up.magic_p == NMG_LOOPUSE_MAGIC
                                  ? &eu->up.lu_p->lumate_p->l.magic
                                  : eu->up.magic_p;
    CK_THAT(mate->up.magic_p == mate_up, "edgeuse mates have unpaired parents", eu->index);
    CK_THAT(eu->vu_p->up.eu_p == eu, "an edgeuse's vertexuse names another parent", eu->index);
    (*check_refs(st, eu->e_p->index))++;
    if (eu->g.magic_p)
        st->eu_with_geometry++;
    return NMG_STORE_OK;
}

static int check_vertexuse(struct check_state *st, const struct vertexuse *vu)
{
    uint32_t up = *vu->up.magic_p;
    if (up == NMG_SHELL_MAGIC)
        CK_THAT(vu->up.s_p->vu_p == vu, "a vertexuse's shell holds another", vu->index);
    else if (up == NMG_LOOPUSE_MAGIC)
        CK_THAT(vu->up.lu_p->down_hd.forw == &vu->l, "a vertexuse's loop holds another",
                vu->index);
    else
        CK_THAT(vu->up.eu_p->vu_p == vu, "a vertexuse's edgeuse holds another", vu->index);
    /* the box rebuild reads the coordinates of every vertex in a loop or edge */
    CK_THAT(up == NMG_SHELL_MAGIC || vu->v_p->vg_p, "a used vertex has no coordinates",
            vu->index);
    if (vu->a.magic_p)
        (*check_refs(st, *vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC ? vu->a.plane_p->index
                                                                         : vu->a.cnurb_p->index))++;
    return NMG_STORE_OK;
}

static int check_vertex(struct check_state *st, const struct vertex *v)
{
    CK_RING(&v->vu_hd, NMG_VERTEXUSE_MAGIC, NMG_KIND_VERTEXUSE, v->index);
    CK_THAT(v->vu_hd.forw != &v->vu_hd, "a vertex has no uses", v->index);
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    CK_THAT(vu->v_p == v, "a vertexuse on a vertex's list names another vertex", vu->index);
    if (v->vg_p)
        (*check_refs(st, v->vg_p->index))++;
    return NMG_STORE_OK;
}

/* The faces on a face geometry's list, or the edgeuses on an edge
 * geometry's, all naming it; none is an unreachable geometry. */
static int check_face_list(struct check_state *st, const struct ku_list *hd, const uint32_t *g,
                           int32_t index)
{
    CK_RING(hd, NMG_FACE_MAGIC, NMG_KIND_FACE, index);
    CK_THAT(hd->forw != hd, "a face geometry has no faces", index);
    const struct face *f;
    KU_LIST_FOR(f, const struct face, hd)
    CK_THAT(f->g.magic_p == g, "a face on a geometry's list names another", f->index);
    return NMG_STORE_OK;
}

static int check_eu_list(struct check_state *st, const struct ku_list *hd, const uint32_t *g,
                         int32_t index)
{
    uint64_t n;
    if (check_ring(st, hd, NMG_EDGEUSE2_MAGIC, &n, index) != NMG_STORE_OK)
        return NMG_STORE_FAIL;
    st->eu_on_geometry += n;
    CK_THAT(n > 0, "an edge geometry has no edgeuses", index);
    for (const struct ku_list *p = hd->forw; p != hd; p = p->forw) {
        const struct edgeuse *eu =
            (const struct edgeuse *)((const char *)p - offsetof(struct edgeuse, l2));
        CK_THAT(eu->g.magic_p == g, "an edgeuse on a geometry's list names another", eu->index);
    }
    return NMG_STORE_OK;
}

/* The checks of one record by its kind. */
static int check_record(struct check_state *st, int kind, const uint32_t *p)
{
    switch (kind) {
    case NMG_KIND_MODEL: return check_model(st, (const struct model *)p);
    case NMG_KIND_REGION: return check_region(st, (const struct nmgregion *)p);
    case NMG_KIND_SHELL: return check_shell(st, (const struct shell *)p);
    case NMG_KIND_FACEUSE: return check_faceuse(st, (const struct faceuse *)p);
    case NMG_KIND_FACE: {
        const struct face *f = (const struct face *)p;
        CK_THAT(f->fu_p->f_p == f, "a face's faceuse names another face", f->index);
        return NMG_STORE_OK;
    }
    case NMG_KIND_FACE_G_PLANE: {
        const struct face_g_plane *g = (const struct face_g_plane *)p;
        return check_face_list(st, &g->f_hd, p, g->index);
    }
    case NMG_KIND_FACE_G_SNURB: {
        const struct face_g_snurb *g = (const struct face_g_snurb *)p;
        return check_face_list(st, &g->f_hd, p, g->index);
    }
    case NMG_KIND_LOOPUSE: return check_loopuse(st, (const struct loopuse *)p);
    case NMG_KIND_LOOP: {
        const struct loop *l = (const struct loop *)p;
        CK_THAT(l->lu_p->l_p == l, "a loop's loopuse names another loop", l->index);
        if (l->lg_p)
            (*check_refs(st, l->lg_p->index))++;
        return NMG_STORE_OK;
    }
    case NMG_KIND_EDGEUSE: return check_edgeuse(st, (const struct edgeuse *)p);
    case NMG_KIND_EDGE: {
        const struct edge *e = (const struct edge *)p;
        CK_THAT(e->eu_p->e_p == e, "an edge's edgeuse names another edge", e->index);
        return NMG_STORE_OK;
    }
    case NMG_KIND_EDGE_G_LSEG: {
        const struct edge_g_lseg *g = (const struct edge_g_lseg *)p;
        return check_eu_list(st, &g->eu_hd2, p, g->index);
    }
    case NMG_KIND_EDGE_G_CNURB: {
        const struct edge_g_cnurb *g = (const struct edge_g_cnurb *)p;
        return check_eu_list(st, &g->eu_hd2, p, g->index);
    }
    case NMG_KIND_VERTEXUSE: return check_vertexuse(st, (const struct vertexuse *)p);
    case NMG_KIND_VERTEX: return check_vertex(st, (const struct vertex *)p);
    default: return NMG_STORE_OK; /* boxes, attributes, coordinates: counted by their owners */
    }
}

/* How many owners each kind's records must have: 0 where not counted. */
static uint32_t check_owners(int kind)
{
    switch (kind) {
    case NMG_KIND_REGION_A:
    case NMG_KIND_SHELL_A:
    case NMG_KIND_LOOP_G:
    case NMG_KIND_VERTEXUSE_A_PLANE:
    case NMG_KIND_VERTEXUSE_A_CNURB:
    case NMG_KIND_VERTEX_G: return 1;
    case NMG_KIND_FACE:
    case NMG_KIND_LOOP: return 2;
    default: return 0;
    }
}

/* Every record in exactly one ring of its kind, owned as often as its
 * kind needs, every edge used. */
static int check_totals(const struct check_state *st)
{
    const struct nmg_store_reader *rd = st->rd;
    static const int ringed[] = { NMG_KIND_REGION,   NMG_KIND_SHELL, NMG_KIND_FACEUSE,
                                  NMG_KIND_FACE,     NMG_KIND_LOOPUSE, NMG_KIND_VERTEXUSE };
    for (size_t i = 0; i < sizeof(ringed) / sizeof(ringed[0]); i++)
        CK_THAT(st->members[ringed[i]] == rd->count[ringed[i]],
                "records are missing from their lists or listed twice", 0);
    CK_THAT(st->members[NMG_KIND_EDGEUSE] == rd->count[NMG_KIND_EDGEUSE],
            "edgeuses are missing from their lists or listed twice", 0);
    CK_THAT(st->eu_on_geometry == st->eu_with_geometry,
            "edgeuses are missing from their geometry's list", 0);
    for (uint64_t s = 1; s < rd->first_array; s++) {
        int kind = rd->sub[s].kind;
        uint32_t need = check_owners(kind);
        if (need && rd->sub[s].refs != need)
            return check_fail(st, "a record has the wrong number of owners", (int32_t)s);
        if (kind == NMG_KIND_EDGE && rd->sub[s].refs == 0)
            return check_fail(st, "an edge has no uses", (int32_t)s);
    }
    return NMG_STORE_OK;
}

int nmg_store_check(const struct nmg_store_reader *rd)
{
    struct check_state st = {};
    st.rd = rd;
    for (uint64_t s = 1; s < rd->first_array; s++)
        rd->sub[s].refs = 0;
    for (uint64_t s = 1; s < rd->first_array; s++)
        if (check_record(&st, rd->sub[s].kind, rd->sub[s].rec) != NMG_STORE_OK)
            return NMG_STORE_FAIL;
    return check_totals(&st);
}

/* What the box rebuild does to a loop edge without geometry: it takes the
 * line of another use around the edge, or makes a line from the two end
 * points (fatal when they coincide) and moves every use of the fan onto
 * it (a curve left without uses would be lost).  0 when it can do so
 * safely. */
static int check_rebound_edge(const struct check_state *st, const struct edgeuse *eu)
{
    if (eu->g.magic_p || eu->vu_p->v_p == eu->eumate_p->vu_p->v_p)
        return NMG_STORE_OK;
    int curve = 0;
    uint64_t steps = 0;
    const struct edgeuse *e = eu;
    do {
        if (e->g.magic_p && *e->g.magic_p == NMG_EDGE_G_LSEG_MAGIC)
            return NMG_STORE_OK;
        curve |= e->g.magic_p != NULL;
        e = e->eumate_p->radial_p;
    } while (e != eu && ++steps <= st->rd->nrec);
    CK_THAT(!curve, "an edge of curve and bare uses", eu->index);
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    int zero = 1;
    for (int k = 0; k < 3; k++)
        zero &= a[k] - b[k] > -1e-77 && a[k] - b[k] < 1e-77;
    CK_THAT(!zero, "an edge joins two vertices at one point", eu->index);
    return NMG_STORE_OK;
}

int nmg_store_check_rebound(const struct nmg_store_reader *rd)
{
    struct check_state st = {};
    st.rd = rd;
    for (uint64_t s = 1; s < rd->first_array; s++) {
        if (rd->sub[s].kind != NMG_KIND_EDGEUSE)
            continue;
        const struct edgeuse *eu = (const struct edgeuse *)rd->sub[s].rec;
        if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC &&
            check_rebound_edge(&st, eu) != NMG_STORE_OK)
            return NMG_STORE_FAIL;
    }
    return NMG_STORE_OK;
}
