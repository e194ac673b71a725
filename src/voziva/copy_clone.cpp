/*
 * copy_clone.cpp: exact clones of whole models, and of two regions whose
 * edges no other region uses.
 *
 * Invariant: every copied record is registered under its source's index
 * the moment it is made, so a partner (mate, radial neighbour, shared
 * record) is linked from whichever end is built second, and every list is
 * filled by its owner's step in source order; the use lists of vertices
 * and geometry, filled as uses happen to be built, are put back in source
 * order at the end (a clone of regions keeps only the uses it copied, in
 * that order).  Both tables live for the call only, and an index outside
 * them is refused before either is touched.
 */
#include "voziva/nmg_copy.h"

#include <stddef.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "index_internal.h"

#define CLONE_GET "NMG_GETSTRUCT"

static_assert(offsetof(struct edge_g_lseg, eu_hd2) == offsetof(struct edge_g_cnurb, eu_hd2),
              "both edge geometries keep their use list at one offset");

/* The cloner's tables: the copy and the source record by index. */
struct copy_clone {
    uint32_t **made;
    const uint32_t **src;
    int32_t n;
    struct model *m;
    const struct model *from;
    const struct nmgregion *ra, *rb; /* a clone of regions: uses outside them are met */
    int part;
};

static void clone_discard(struct copy_clone *c);

/* An index outside the tables: what was copied so far is freed, the
 * source's index range logged, and the clone refused. */
static void clone_ck_index(struct copy_clone *c, const uint32_t *rec, int32_t index)
{
    (void)rec;
    if (index >= 0 && index < c->n)
        return;
    clone_discard(c);
    int32_t lo, hi;
    if (c->part)
        nmg_index_range_regions(c->from, c->ra, c->rb, &lo, &hi);
    else
        nmg_index_range(c->from, &lo, &hi);
    ku_log("nmg_clone_model: indices %ld .. %ld, m->maxindex=%ld\n", (long)lo, (long)hi,
           (long)c->from->maxindex);
    nmg_free(c->made, "nmg_clone_model() structArray");
    nmg_free(c->src, "nmg_clone_model() srcArray");
    ku_bomb("nmg_clone_model index overflow\n");
}

/* The copy of the source record at index, or null when not made yet. */
static void *clone_found(struct copy_clone *c, const uint32_t *rec, int32_t index)
{
    clone_ck_index(c, rec, index);
    return c->made[index];
}

/* The copy of the source record rec (index index), or null when rec was
 * not copied (a clone of regions meets uses of other regions in the
 * shared records' lists; their indices are not checked, so they are
 * tested before use).  A whole clone copied every use it meets, its
 * indices checked. */
static void *clone_of(const struct copy_clone *c, const void *rec, int32_t index)
{
    if (!c->part)
        return c->made[index];
    if (index < 0 || index >= c->n || c->src[index] != (const uint32_t *)rec)
        return NULL;
    return c->made[index];
}

static void *clone_new(struct copy_clone *c, size_t size, const uint32_t *src, int32_t index)
{
    clone_ck_index(c, src, index);
    void *p = nmg_calloc(1, size, CLONE_GET);
    c->made[index] = (uint32_t *)p;
    c->src[index] = src;
    return p;
}

#define CLONE_FOUND(_c, _p) clone_found(_c, (const uint32_t *)(_p), (_p)->index)
#define CLONE_NEW(_c, _type, _p)                                                                   \
    ((struct _type *)clone_new(_c, sizeof(struct _type), (const uint32_t *)(_p), (_p)->index))

static void *clone_knots(const struct knot_vector *kv, const char *label)
{
    fastf_t *k = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)kv->k_size, label);
    for (int i = 0; i < kv->k_size; i++)
        k[i] = kv->knots[i];
    return k;
}

static fastf_t *clone_points(const fastf_t *p, long n, const char *label)
{
    fastf_t *q = (fastf_t *)nmg_malloc(sizeof(fastf_t) * (size_t)n, label);
    for (long i = 0; i < n; i++)
        q[i] = p[i];
    return q;
}

/* ---- vertices ---- */

static struct vertex *clone_vertex(struct copy_clone *c, const struct vertex *v)
{
    struct vertex *nv = (struct vertex *)CLONE_FOUND(c, v);
    if (nv)
        return nv;
    nv = CLONE_NEW(c, vertex, v);
    nv->magic = NMG_VERTEX_MAGIC;
    nv->index = v->index;
    ku_list_init(&nv->vu_hd);
    if (v->vg_p) {
        const struct vertex_g *vg = v->vg_p;
        struct vertex_g *nvg = (struct vertex_g *)CLONE_FOUND(c, vg);
        if (!nvg) {
            nvg = CLONE_NEW(c, vertex_g, vg);
            nvg->magic = NMG_VERTEX_G_MAGIC;
            KN_VMOVE(nvg->coord, vg->coord);
            nvg->index = vg->index;
        }
        nv->vg_p = nvg;
    }
    return nv;
}

static uint32_t *clone_vu_attr(struct copy_clone *c, const struct vertexuse *vu)
{
    if (*vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC) {
        const struct vertexuse_a_plane *a = vu->a.plane_p;
        struct vertexuse_a_plane *na = (struct vertexuse_a_plane *)CLONE_FOUND(c, a);
        if (!na) {
            na = CLONE_NEW(c, vertexuse_a_plane, a);
            na->magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
            KN_VMOVE(na->N, a->N);
            na->index = a->index;
        }
        return &na->magic;
    }
    const struct vertexuse_a_cnurb *a = vu->a.cnurb_p;
    struct vertexuse_a_cnurb *na = (struct vertexuse_a_cnurb *)CLONE_FOUND(c, a);
    if (!na) {
        na = CLONE_NEW(c, vertexuse_a_cnurb, a);
        na->magic = NMG_VERTEXUSE_A_CNURB_MAGIC;
        for (int k = 0; k < 3; k++)
            na->param[k] = a->param[k];
        na->index = a->index;
    }
    return &na->magic;
}

static struct vertexuse *clone_vertexuse(struct copy_clone *c, const struct vertexuse *vu,
                                         uint32_t *parent)
{
    struct vertexuse *nvu = (struct vertexuse *)CLONE_FOUND(c, vu);
    if (nvu)
        return nvu;
    nvu = CLONE_NEW(c, vertexuse, vu);
    nvu->l.magic = NMG_VERTEXUSE_MAGIC;
    nvu->index = vu->index;
    nvu->up.magic_p = parent;
    nvu->v_p = clone_vertex(c, vu->v_p);
    ku_list_insert(&nvu->v_p->vu_hd, &nvu->l);
    if (vu->a.magic_p)
        nvu->a.magic_p = clone_vu_attr(c, vu);
    return nvu;
}

/* ---- edges ---- */

static struct edge *clone_edge(struct copy_clone *c, const struct edge *e, struct edgeuse *neu)
{
    struct edge *ne = (struct edge *)CLONE_FOUND(c, e);
    if (!ne) {
        ne = CLONE_NEW(c, edge, e);
        ne->magic = NMG_EDGE_MAGIC;
        ne->is_real = e->is_real;
        ne->index = e->index;
        ne->eu_p = neu;
    }
    return ne;
}

static uint32_t *clone_lseg(struct copy_clone *c, const struct edge_g_lseg *g)
{
    struct edge_g_lseg *ng = (struct edge_g_lseg *)CLONE_FOUND(c, g);
    if (ng)
        return &ng->l.magic;
    ng = CLONE_NEW(c, edge_g_lseg, g);
    ng->l.magic = NMG_EDGE_G_LSEG_MAGIC;
    ku_list_init(&ng->eu_hd2);
    KN_VMOVE(ng->e_pt, g->e_pt);
    KN_VMOVE(ng->e_dir, g->e_dir);
    ng->index = g->index;
    return &ng->l.magic;
}

static uint32_t *clone_cnurb(struct copy_clone *c, const struct edge_g_cnurb *g)
{
    struct edge_g_cnurb *ng = (struct edge_g_cnurb *)CLONE_FOUND(c, g);
    if (ng)
        return &ng->l.magic;
    ng = CLONE_NEW(c, edge_g_cnurb, g);
    ng->l.magic = NMG_EDGE_G_CNURB_MAGIC;
    ku_list_init(&ng->eu_hd2);
    ng->order = g->order;
    ng->k.magic = g->k.magic;
    ng->k.k_size = g->k.k_size;
    ng->k.knots =
        g->k.knots ? (fastf_t *)clone_knots(&g->k, "nmg_construct_edge_g_cnurb(): k.knots") : NULL;
    ng->c_size = g->c_size;
    ng->pt_type = g->pt_type;
    ng->ctl_points = g->ctl_points
                         ? clone_points(g->ctl_points, (long)g->c_size * (g->pt_type >> 5),
                                        "nmg_construct_edge_g_cnurb(): ctl_points")
                         : NULL;
    ng->index = g->index;
    return &ng->l.magic;
}

/* Links the partner of a pair both ways when it is built already. */
static void clone_pair_eu(struct copy_clone *c, struct edgeuse *neu, const struct edgeuse *eu)
{
    struct edgeuse *mate = (struct edgeuse *)CLONE_FOUND(c, eu->eumate_p);
    if (mate) {
        neu->eumate_p = mate;
        mate->eumate_p = neu;
    }
    /* the radial neighbour may lie in a region a clone of regions leaves
     * out (its index unchecked) */
    struct edgeuse *radial = c->part ? (struct edgeuse *)clone_of(c, eu->radial_p,
                                                                  eu->radial_p->index)
                                     : (struct edgeuse *)CLONE_FOUND(c, eu->radial_p);
    if (radial) {
        neu->radial_p = radial;
        radial->radial_p = neu;
    }
}

static struct edgeuse *clone_edgeuse(struct copy_clone *c, const struct edgeuse *eu,
                                     uint32_t *parent)
{
    struct edgeuse *neu = (struct edgeuse *)CLONE_FOUND(c, eu);
    if (neu)
        return neu;
    neu = CLONE_NEW(c, edgeuse, eu);
    neu->l.magic = NMG_EDGEUSE_MAGIC;
    neu->l2.magic = NMG_EDGEUSE2_MAGIC;
    neu->l2.forw = neu->l2.back = &neu->l2;
    neu->orientation = eu->orientation;
    neu->index = eu->index;
    neu->up.magic_p = parent;
    clone_pair_eu(c, neu, eu);
    neu->e_p = clone_edge(c, eu->e_p, neu);
    if (eu->e_p->eu_p == eu)
        neu->e_p->eu_p = neu;
    neu->vu_p = clone_vertexuse(c, eu->vu_p, &neu->l.magic);
    if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC)
        neu->g.magic_p = clone_lseg(c, eu->g.lseg_p);
    else if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
        neu->g.magic_p = clone_cnurb(c, eu->g.cnurb_p);
    if (neu->g.magic_p) {
        /* both geometries keep their use list at one offset */
        struct edge_g_lseg *g = neu->g.lseg_p;
        ku_list_insert(&g->eu_hd2, &neu->l2);
    }
    return neu;
}

/* ---- loops ---- */

static struct loop *clone_loop(struct copy_clone *c, const struct loop *l, struct loopuse *nlu)
{
    struct loop *nl = (struct loop *)CLONE_FOUND(c, l);
    if (nl)
        return nl;
    nl = CLONE_NEW(c, loop, l);
    nl->magic = NMG_LOOP_MAGIC;
    nl->index = l->index;
    nl->lu_p = nlu;
    if (l->lg_p) {
        const struct loop_g *lg = l->lg_p;
        struct loop_g *nlg = (struct loop_g *)CLONE_FOUND(c, lg);
        if (!nlg) {
            nlg = CLONE_NEW(c, loop_g, lg);
            nlg->magic = NMG_LOOP_G_MAGIC;
            KN_VMOVE(nlg->min_pt, lg->min_pt);
            KN_VMOVE(nlg->max_pt, lg->max_pt);
            nlg->index = lg->index;
        }
        nl->lg_p = nlg;
    }
    return nl;
}

static struct loopuse *clone_loopuse(struct copy_clone *c, const struct loopuse *lu,
                                     uint32_t *parent)
{
    struct loopuse *nlu = (struct loopuse *)CLONE_FOUND(c, lu);
    if (nlu)
        return nlu;
    nlu = CLONE_NEW(c, loopuse, lu);
    nlu->l.magic = NMG_LOOPUSE_MAGIC;
    nlu->orientation = lu->orientation;
    nlu->index = lu->index;
    nlu->up.magic_p = parent;
    struct loopuse *mate = (struct loopuse *)CLONE_FOUND(c, lu->lumate_p);
    if (mate) {
        nlu->lumate_p = mate;
        mate->lumate_p = nlu;
    }
    nlu->l_p = clone_loop(c, lu->l_p, nlu);
    if (lu->l_p->lu_p == lu)
        nlu->l_p->lu_p = nlu;
    ku_list_init(&nlu->down_hd);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *nvu =
            clone_vertexuse(c, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd), &nlu->l.magic);
        nlu->down_hd.forw = &nvu->l;
        nlu->down_hd.back = NULL;
        return nlu;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        struct edgeuse *neu = clone_edgeuse(c, eu, &nlu->l.magic);
        ku_list_insert(&nlu->down_hd, &neu->l);
    }
    return nlu;
}

/* ---- faces ---- */

static uint32_t *clone_plane(struct copy_clone *c, const struct face_g_plane *g)
{
    struct face_g_plane *ng = (struct face_g_plane *)CLONE_FOUND(c, g);
    if (ng)
        return &ng->magic;
    ng = CLONE_NEW(c, face_g_plane, g);
    ng->magic = NMG_FACE_G_PLANE_MAGIC;
    ku_list_init(&ng->f_hd);
    for (int k = 0; k < 4; k++)
        ng->N[k] = g->N[k];
    ng->index = g->index;
    return &ng->magic;
}

/* The surface copy (nmg_construct_face_g_snurb): every field and array. */
static uint32_t *clone_snurb(struct copy_clone *c, const struct face_g_snurb *g)
{
    struct face_g_snurb *ng = (struct face_g_snurb *)CLONE_FOUND(c, g);
    if (ng)
        return &ng->l.magic;
    ng = CLONE_NEW(c, face_g_snurb, g);
    ng->l.magic = NMG_FACE_G_SNURB_MAGIC;
    ku_list_init(&ng->f_hd);
    ng->order[0] = g->order[0];
    ng->order[1] = g->order[1];
    ng->u = g->u;
    ng->v = g->v;
    ng->u.knots = (fastf_t *)clone_knots(&g->u, "nmg_construct_face_g_snurb(): u.knots");
    ng->v.knots = (fastf_t *)clone_knots(&g->v, "nmg_construct_face_g_snurb(): v.knots");
    ng->s_size[0] = g->s_size[0];
    ng->s_size[1] = g->s_size[1];
    ng->pt_type = g->pt_type;
    ng->ctl_points =
        clone_points(g->ctl_points, (long)g->s_size[0] * g->s_size[1] * (g->pt_type >> 5),
                     "nmg_construct_face_g_snurb(): ctl_points");
    ng->dir = g->dir;
    KN_VMOVE(ng->min_pt, g->min_pt);
    KN_VMOVE(ng->max_pt, g->max_pt);
    ng->index = g->index;
    return &ng->l.magic;
}

static struct face *clone_face(struct copy_clone *c, const struct face *f, struct faceuse *nfu)
{
    struct face *nf = (struct face *)CLONE_FOUND(c, f);
    if (nf)
        return nf;
    nf = CLONE_NEW(c, face, f);
    nf->l.magic = NMG_FACE_MAGIC;
    nf->fu_p = nfu;
    nf->flip = f->flip;
    KN_VMOVE(nf->min_pt, f->min_pt);
    KN_VMOVE(nf->max_pt, f->max_pt);
    nf->index = f->index;
    nf->l.forw = nf->l.back = &nf->l;
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        nf->g.magic_p = clone_plane(c, f->g.plane_p);
        ku_list_insert(&nf->g.plane_p->f_hd, &nf->l);
    } else if (f->g.magic_p) {
        nf->g.magic_p = clone_snurb(c, f->g.snurb_p);
        ku_list_insert(&nf->g.snurb_p->f_hd, &nf->l);
    }
    return nf;
}

static struct faceuse *clone_faceuse(struct copy_clone *c, const struct faceuse *fu,
                                     struct shell *ns)
{
    struct faceuse *nfu = (struct faceuse *)CLONE_FOUND(c, fu);
    if (nfu)
        return nfu;
    nfu = CLONE_NEW(c, faceuse, fu);
    nfu->l.magic = NMG_FACEUSE_MAGIC;
    nfu->orientation = fu->orientation;
    nfu->flag = fu->flag;
    nfu->index = fu->index;
    nfu->s_p = ns;
    ku_list_init(&nfu->lu_hd);
    struct faceuse *mate = (struct faceuse *)CLONE_FOUND(c, fu->fumate_p);
    if (mate) {
        nfu->fumate_p = mate;
        mate->fumate_p = nfu;
    } else {
        clone_faceuse(c, fu->fumate_p, ns);
    }
    nfu->f_p = clone_face(c, fu->f_p, nfu);
    if (fu->f_p->fu_p == fu)
        nfu->f_p->fu_p = nfu;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        struct loopuse *nlu = clone_loopuse(c, lu, &nfu->l.magic);
        ku_list_insert(&nfu->lu_hd, &nlu->l);
    }
    return nfu;
}

/* ---- shells, regions, model ---- */

static struct shell *clone_shell(struct copy_clone *c, const struct shell *s, struct nmgregion *nr)
{
    struct shell *ns = (struct shell *)CLONE_FOUND(c, s);
    if (ns)
        return ns;
    ns = CLONE_NEW(c, shell, s);
    ns->l.magic = NMG_SHELL_MAGIC;
    ns->r_p = nr;
    ns->index = s->index;
    ku_list_init(&ns->fu_hd);
    ku_list_init(&ns->lu_hd);
    ku_list_init(&ns->eu_hd);
    if (s->sa_p) {
        const struct shell_a *sa = s->sa_p;
        struct shell_a *nsa = (struct shell_a *)CLONE_FOUND(c, sa);
        if (!nsa) {
            nsa = CLONE_NEW(c, shell_a, sa);
            nsa->magic = NMG_SHELL_A_MAGIC;
            KN_VMOVE(nsa->min_pt, sa->min_pt);
            KN_VMOVE(nsa->max_pt, sa->max_pt);
            nsa->index = sa->index;
        }
        ns->sa_p = nsa;
    }
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        struct faceuse *nfu = clone_faceuse(c, fu, ns);
        ku_list_insert(&ns->fu_hd, &nfu->l);
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    {
        struct loopuse *nlu = clone_loopuse(c, lu, &ns->l.magic);
        ku_list_insert(&ns->lu_hd, &nlu->l);
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    {
        struct edgeuse *neu = clone_edgeuse(c, eu, &ns->l.magic);
        ku_list_insert(&ns->eu_hd, &neu->l);
    }
    if (s->vu_p)
        ns->vu_p = clone_vertexuse(c, s->vu_p, &ns->l.magic);
    return ns;
}

static void clone_region(struct copy_clone *c, const struct nmgregion *r)
{
    if (CLONE_FOUND(c, r))
        return;
    struct nmgregion *nr = CLONE_NEW(c, nmgregion, r);
    nr->l.magic = NMG_REGION_MAGIC;
    nr->m_p = c->m;
    nr->index = r->index;
    ku_list_init(&nr->s_hd);
    if (r->ra_p) {
        const struct nmgregion_a *ra = r->ra_p;
        struct nmgregion_a *nra = (struct nmgregion_a *)CLONE_FOUND(c, ra);
        if (!nra) {
            nra = CLONE_NEW(c, nmgregion_a, ra);
            nra->magic = NMG_REGION_A_MAGIC;
            KN_VMOVE(nra->min_pt, ra->min_pt);
            KN_VMOVE(nra->max_pt, ra->max_pt);
            nra->index = ra->index;
        }
        nr->ra_p = nra;
    }
    const struct shell *s;
    KU_LIST_FOR(s, const struct shell, &r->s_hd)
    {
        struct shell *ns = clone_shell(c, s, nr);
        ku_list_insert(&nr->s_hd, &ns->l);
    }
    ku_list_insert(&c->m->r_hd, &nr->l);
}

/* Puts the use lists of the copy's vertices and geometry in the source's
 * order, each holding the uses copied (all of them in a whole clone): the
 * lists a whole clone would hold once the other regions' copies were
 * killed, since a kill takes its use out and keeps the others' order. */
static void clone_relink(struct copy_clone *c)
{
    for (int32_t i = 0; i < c->n; i++) {
        const uint32_t *src = c->src[i];
        if (!src)
            continue;
        if (*src == NMG_VERTEX_MAGIC) {
            struct vertex *nv = (struct vertex *)c->made[i];
            ku_list_init(&nv->vu_hd);
            const struct vertexuse *vu;
            KU_LIST_FOR(vu, const struct vertexuse, &((const struct vertex *)src)->vu_hd)
            {
                struct vertexuse *nvu = (struct vertexuse *)clone_of(c, vu, vu->index);
                if (nvu)
                    ku_list_insert(&nv->vu_hd, &nvu->l);
            }
        } else if (*src == NMG_EDGE_G_LSEG_MAGIC || *src == NMG_EDGE_G_CNURB_MAGIC) {
            struct edge_g_lseg *ng = (struct edge_g_lseg *)c->made[i];
            ku_list_init(&ng->eu_hd2);
            const struct ku_list *l;
            const struct ku_list *hd = &((const struct edge_g_lseg *)src)->eu_hd2;
            for (l = hd->forw; l != hd; l = l->forw) {
                const struct edgeuse *eu =
                    (const struct edgeuse *)((const char *)l - offsetof(struct edgeuse, l2));
                struct edgeuse *neu = (struct edgeuse *)clone_of(c, eu, eu->index);
                if (neu)
                    ku_list_insert(&ng->eu_hd2, &neu->l2);
            }
        } else if (*src == NMG_FACE_G_PLANE_MAGIC || *src == NMG_FACE_G_SNURB_MAGIC) {
            const struct ku_list *hd = *src == NMG_FACE_G_PLANE_MAGIC
                                           ? &((const struct face_g_plane *)src)->f_hd
                                           : &((const struct face_g_snurb *)src)->f_hd;
            struct ku_list *nhd = *src == NMG_FACE_G_PLANE_MAGIC
                                      ? &((struct face_g_plane *)c->made[i])->f_hd
                                      : &((struct face_g_snurb *)c->made[i])->f_hd;
            ku_list_init(nhd);
            const struct face *f;
            KU_LIST_FOR(f, const struct face, hd)
            {
                struct face *nf = (struct face *)clone_of(c, f, f->index);
                if (nf)
                    ku_list_insert(nhd, &nf->l);
            }
        }
    }
}

/* 1 when an edge of the copy runs on into uses that were not copied (its
 * source's radial fan reaches another region): those a kill would have
 * restitched, which a clone of regions does not undertake. */
static int clone_fan_open(const struct copy_clone *c)
{
    for (int32_t i = 0; i < c->n; i++) {
        const uint32_t *src = c->src[i];
        if (!src || *src != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *neu = (const struct edgeuse *)c->made[i];
        if (!neu->radial_p || !neu->eumate_p)
            return 1;
    }
    return 0;
}

/* Frees every record and array of a copy that is not to be used, record
 * by record from the table (its links may be open), then the model. */
static void clone_discard(struct copy_clone *c)
{
    for (int32_t i = 0; i < c->n; i++) {
        const uint32_t *src = c->src[i];
        uint32_t *rec = c->made[i];
        if (!src || !rec || rec == &c->m->magic)
            continue;
        if (*src == NMG_EDGE_G_CNURB_MAGIC) {
            struct edge_g_cnurb *g = (struct edge_g_cnurb *)rec;
            if (g->k.knots)
                nmg_free(g->k.knots, "nmg_construct_edge_g_cnurb(): k.knots");
            if (g->ctl_points)
                nmg_free(g->ctl_points, "nmg_construct_edge_g_cnurb(): ctl_points");
        } else if (*src == NMG_FACE_G_SNURB_MAGIC) {
            struct face_g_snurb *g = (struct face_g_snurb *)rec;
            nmg_free(g->u.knots, "nmg_construct_face_g_snurb(): u.knots");
            nmg_free(g->v.knots, "nmg_construct_face_g_snurb(): v.knots");
            nmg_free(g->ctl_points, "nmg_construct_face_g_snurb(): ctl_points");
        }
        nmg_free(rec, CLONE_GET);
    }
    ku_list_init(&c->m->r_hd);
    nmg_km(c->m);
    c->m = NULL;
}

/* The tables and the new model holding m's own record. */
static void clone_begin(struct copy_clone *c, const struct model *m, const struct nmgregion *ra,
                        const struct nmgregion *rb)
{
    c->n = m->maxindex;
    c->from = m;
    c->ra = ra;
    c->rb = rb;
    c->part = ra != NULL;
    c->made =
        (uint32_t **)nmg_calloc((size_t)c->n, sizeof(uint32_t *), "nmg_clone_model() structArray");
    c->src = (const uint32_t **)nmg_calloc((size_t)c->n, sizeof(uint32_t *),
                                           "nmg_clone_model() srcArray");
    c->m = nmg_mm();
    clone_ck_index(c, &m->magic, m->index);
    c->m->index = m->index;
    c->m->maxindex = m->maxindex;
    c->made[m->index] = &c->m->magic;
    c->src[m->index] = &m->magic;
}

static void clone_end(struct copy_clone *c)
{
    nmg_free(c->src, "nmg_clone_model() srcArray");
    nmg_free(c->made, "nmg_clone_model() structArray");
}

struct model *nmg_clone_model(const struct model *m)
{
    NMG_CK_MODEL(m);
    /* every index is checked as its record is met; a bad one frees the
     * copy made so far before the refusal */
    struct copy_clone c;
    clone_begin(&c, m, NULL, NULL);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    clone_region(&c, r);
    clone_relink(&c);
    clone_end(&c);
    return c.m;
}

struct model *nmg_clone_regions(const struct model *m, const struct nmgregion *ra,
                                const struct nmgregion *rb, struct nmgregion **ta,
                                struct nmgregion **tb)
{
    NMG_CK_MODEL(m);
    NMG_CK_REGION(ra);
    NMG_CK_REGION(rb);
    struct copy_clone c;
    clone_begin(&c, m, ra, rb);
    /* in the model's order, as a whole clone lists them */
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    if (r == ra || r == rb)
        clone_region(&c, r);
    clone_relink(&c);
    if (clone_fan_open(&c)) {
        clone_discard(&c);
        clone_end(&c);
        return NULL;
    }
    *ta = (struct nmgregion *)c.made[ra->index];
    *tb = (struct nmgregion *)c.made[rb->index];
    clone_end(&c);
    return c.m;
}
