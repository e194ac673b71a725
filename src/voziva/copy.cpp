/*
 * copy.cpp: loops and faces duplicated into another shell through the
 * ordinary make operations.
 *
 * Invariant: a copy shares no record with its source; the loop grows from
 * one zero-length edge by splitting its closing edgeuse, so it is a closed
 * chain at every step, in the source's order.  The translation table only
 * gains entries: a vertex already translated is reused, never replaced.
 */
#include "voziva/nmg_copy.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_mod.h"

/* The translated vertex of v, or null. */
static struct vertex *copy_translated(uint32_t **tbl, const struct vertex *v)
{
    return tbl ? (struct vertex *)tbl[v->index] : NULL;
}

/* Gives nv the coordinates of v when v has them. */
static void copy_coords(struct vertex *nv, const struct vertex *v)
{
    if (v->vg_p) {
        NMG_CK_VERTEX_G(v->vg_p);
        nmg_vertex_gv(nv, v->vg_p->coord);
    }
}

/* The copy of a loop of one vertex. */
static struct loopuse *copy_vertex_loop(struct loopuse *lu, uint32_t *parent, uint32_t **tbl)
{
    struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
    NMG_CK_VERTEXUSE(vu);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    struct vertex *nv = copy_translated(tbl, v);
    struct loopuse *nlu = nmg_mlv(parent, nv, lu->orientation);
    if (nv) {
        /* the loop is made either way, and returned: a caller making a
         * face of it must not be handed nothing */
        ku_log("nmg_dup_loop() existing vertex in new model\n");
        return nlu;
    }
    ku_log("nmg_dup_loop() new vertex in new model\n");
    nv = NMG_LIST_FIRST(struct vertexuse, &nlu->down_hd)->v_p;
    if (tbl)
        tbl[v->index] = &nv->magic;
    copy_coords(nv, v);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_dup_loop(lu=%p, parent=%p, trans_tbl=%p) new_lu=%p\n", (void *)lu,
               (void *)parent, (void *)tbl, (void *)nlu);
    return nlu;
}

/* Records eu's copy neu (and the first copy of eu's edge). */
static void copy_note_eu(uint32_t **tbl, const struct edgeuse *eu, struct edgeuse *neu)
{
    if (!tbl)
        return;
    if (!tbl[eu->e_p->index])
        tbl[eu->e_p->index] = &neu->l.magic;
    tbl[eu->index] = &neu->l.magic;
}

/* The copy of a loop of edges. */
static struct loopuse *copy_edge_loop(struct loopuse *lu, uint32_t *parent, uint32_t **tbl)
{
    struct loopuse *nlu = NULL;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        struct vertex *v = eu->vu_p->v_p;
        NMG_CK_VERTEX(v);
        struct vertex *w = copy_translated(tbl, v);
        struct edgeuse *neu;
        if (!nlu) {
            nlu = nmg_mlv(parent, w, lu->orientation);
            neu = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &nlu->down_hd));
        } else {
            neu = nmg_eusplit(w, (struct edgeuse *)nlu->down_hd.back, 0);
        }
        struct vertex *nv = neu->vu_p->v_p;
        if (!w && tbl)
            tbl[v->index] = &nv->magic;
        copy_coords(nv, v);
        copy_note_eu(tbl, eu, neu);
    }
    struct edgeuse *neu;
    KU_LIST_FOR(neu, struct edgeuse, &nlu->down_hd)
    {
        if (!neu->g.magic_p)
            nmg_edge_g(neu);
    }
    return nlu;
}

struct loopuse *nmg_dup_loop(struct loopuse *lu, uint32_t *parent, uint32_t **trans_tbl)
{
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC)
        return copy_vertex_loop(lu, parent, trans_tbl);
    struct loopuse *nlu = copy_edge_loop(lu, parent, trans_tbl);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_dup_loop(lu=%p(%s), parent=%p, trans_tbl=%p) new_lu=%p(%s)\n", (void *)lu,
               nmg_orientation(lu->orientation), (void *)parent, (void *)trans_tbl, (void *)nlu,
               nmg_orientation(nlu->orientation));
    return nlu;
}

/* The copy of a NURBS surface onto nfu's face. */
static void copy_snurb(struct faceuse *nfu, const struct face_g_snurb *sn)
{
    NMG_CK_FACE_G_SNURB(sn);
    nmg_face_g_snurb(nfu, sn->order[0], sn->order[1], sn->u.k_size, sn->v.k_size, NULL, NULL,
                     sn->s_size[0], sn->s_size[1], sn->pt_type, NULL);
    struct face_g_snurb *ns = nfu->f_p->g.snurb_p;
    for (int i = 0; i < sn->u.k_size; i++)
        ns->u.knots[i] = sn->u.knots[i];
    for (int i = 0; i < sn->v.k_size; i++)
        ns->v.knots[i] = sn->v.knots[i];
    long n = (long)sn->s_size[0] * sn->s_size[1] * (sn->pt_type >> 5);
    for (long i = 0; i < n; i++)
        ns->ctl_points[i] = sn->ctl_points[i];
}

/* The plane of fu's face as fu sees it. */
static void copy_plane_seen(plane_t pl, const struct faceuse *fu)
{
    const struct face_g_plane *fg = fu->f_p->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);
    fastf_t sign = ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) ? -1.0 : 1.0;
    for (int k = 0; k < 4; k++)
        pl[k] = sign * fg->N[k];
}

/* The loops of fu copied into s: the first makes the face. */
static struct faceuse *copy_loops(struct faceuse *fu, struct shell *s, uint32_t **tbl)
{
    struct faceuse *nfu = NULL;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_dup_face() duping %s loop...", nmg_orientation(lu->orientation));
        if (!nfu) {
            struct loopuse *nlu = nmg_dup_loop(lu, &s->l.magic, tbl);
            nfu = nmg_mf(nlu);
            if (lu->orientation != OT_SAME) {
                nlu->orientation = lu->orientation;
                nlu->lumate_p->orientation = lu->lumate_p->orientation;
            }
        } else {
            nmg_dup_loop(lu, &nfu->l.magic, tbl);
        }
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log(".  Duped %s loop\n", nmg_orientation(lu->orientation));
    }
    return nfu;
}

struct faceuse *nmg_dup_face(struct faceuse *fu, struct shell *s)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_SHELL(s);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    struct model *dst = nmg_find_model(&s->l.magic), *src = nmg_find_model(&fu->l.magic);
    size_t n = (size_t)dst->maxindex + (src != dst ? (size_t)src->maxindex : 0);
    uint32_t **tbl = (uint32_t **)nmg_calloc(2 * n, sizeof(uint32_t *), "nmg_dup_face trans_tbl");
    struct faceuse *nfu = copy_loops(fu, s, tbl);
    if (!nfu)
        ku_bomb("nmg_dup_face() faceuse has no loops\n");
    plane_t pl;
    int plane = f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
    if (plane) {
        copy_plane_seen(pl, fu);
        nmg_face_g(nfu, pl);
    } else if (f->g.magic_p) {
        copy_snurb(nfu, f->g.snurb_p);
    }
    nfu->orientation = fu->orientation;
    nfu->fumate_p->orientation = fu->fumate_p->orientation;
    if (plane && nfu->orientation != OT_SAME) {
        /* stored so that the copy, on fu's side, sees the plane fu sees */
        fastf_t *N = nfu->f_p->g.plane_p->N;
        for (int k = 0; k < 4; k++)
            N[k] = -N[k];
    }
    nmg_free(tbl, "nmg_dup_face trans_tbl");
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_dup_face(fu=%p, s=%p) new_fu=%p\n", (void *)fu, (void *)s, (void *)nfu);
    return nfu;
}
