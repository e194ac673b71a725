/*
 * bool_twins.cpp: vertex twins of the two shells of a boolean joined
 * before any fusing.
 *
 * Twins are a vertex v of shell A and a vertex w of shell B, under two
 * tolerances apart but farther than one, where v lies inside an edge of B
 * ending at w and w inside an edge of A ending at v, the two edges not
 * parallel.  The edges then cross within tolerance of both vertices, and
 * every later test calls that crossing v and w at once while v and w stay
 * apart: the cutting breaks each edge at the other's vertex and leaves
 * pieces no tolerance test can order.  Joined, the pair behaves as
 * vertices within one tolerance do.  Collinear edges are left alone: an
 * overlap of more than one tolerance along one line is a real piece.
 *
 * Invariant: a vertex is joined at most once, A's vertex keeps its place,
 * and the pairs are taken in A's vertex table order with B's edges in
 * their table order (candidates from a grid, tried as the plain loop
 * would), so the result follows the model, not its addresses.
 */
#include <math.h>

#include "kn/line.h"
#include "ku/ptbl.h"
#include "voziva/nmg_info.h"
#include "bool_internal.h"
#include "fuse_internal.h"

/* how far apart twins may lie, in tolerances */
#define TWINS_REACH 2.0

static const fastf_t *twins_at(const struct vertex *v)
{
    return v->vg_p ? v->vg_p->coord : NULL;
}

/* 1 when p lies inside segment a-b by the edge breaker's test. */
static int twins_inside(const fastf_t *a, const fastf_t *b, const fastf_t *p,
                        const struct kn_tol *tol)
{
    fastf_t d;
    return kn_isect_pnt3_lseg3(&d, a, b, p, tol) == KN_PNT_ISECT_INSIDE;
}

/* 1 when a-b and c-d run parallel by the tolerance's cosine. */
static int twins_parallel(const fastf_t *a, const fastf_t *b, const fastf_t *c, const fastf_t *d,
                          const struct kn_tol *tol)
{
    vect_t u, w;
    KN_VSUB2(u, b, a);
    KN_VSUB2(w, d, c);
    fastf_t lu = KN_MAGNITUDE(u), lw = KN_MAGNITUDE(w);
    if (lu <= 0.0 || lw <= 0.0)
        return 1;
    return fabs(KN_VDOT(u, w)) >= tol->para * lu * lw;
}

/* The straight ends of edge e, 0 when e is curved or lacks geometry. */
static int twins_ends(const struct edge *e, struct vertex **a, struct vertex **b)
{
    const struct edgeuse *eu = e->eu_p;
    if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
        return 0;
    *a = eu->vu_p->v_p;
    *b = eu->eumate_p->vu_p->v_p;
    return twins_at(*a) && twins_at(*b);
}

/* 1 when w lies inside an edge of sA at v not parallel to w-x (B's edge
 * holding v). */
static int twins_back(const struct vertex *v, const struct vertex *w, const struct vertex *x,
                      const struct shell *sA, const struct kn_tol *tol)
{
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC || nmg_find_s_of_vu(vu) != sA)
            continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
            continue;
        const struct vertex *y = eu->eumate_p->vu_p->v_p;
        if (!twins_at(y) || y == v)
            continue;
        if (twins_inside(twins_at(v), twins_at(y), twins_at(w), tol) &&
            !twins_parallel(twins_at(v), twins_at(y), twins_at(w), twins_at(x), tol))
            return 1;
    }
    return 0;
}

/* B's twin of v among the edges of es (candidates cand), or null. */
static struct vertex *twins_find(struct vertex *v, const struct ku_ptbl *es,
                                 const struct fuse_ibuf *cand, const struct shell *sA,
                                 const struct kn_tol *tol)
{
    const fastf_t *p = twins_at(v);
    fastf_t reach = TWINS_REACH * tol->dist;
    for (int64_t c = 0; c < cand->n; c++) {
        struct vertex *a, *b;
        if (!twins_ends((const struct edge *)es->buffer[cand->v[c]], &a, &b))
            continue;
        if (!twins_inside(twins_at(a), twins_at(b), p, tol))
            continue;
        struct vertex *end[2] = { a, b };
        for (int k = 0; k < 2; k++) {
            struct vertex *w = end[k];
            if (kn_dist_pnt3_pnt3(p, twins_at(w)) >= reach || nmg_find_v_in_shell(w, sA, 0))
                continue;
            if (twins_back(v, w, end[1 - k], sA, tol))
                return w;
        }
    }
    return NULL;
}

/* The grid of B's edge boxes, grown by the reach plus how far a join can
 * move an end, with cells about one edge wide. */
static void twins_grid(struct fuse_bgrid *g, const struct ku_ptbl *es, const struct kn_tol *tol)
{
    double grow = 2.0 * TWINS_REACH * tol->dist, sum = 0.0;
    double(*box)[6] =
        (double(*)[6])nmg_malloc(sizeof(double[6]) * (size_t)(es->end + 1), "twins boxes");
    for (int64_t i = 0; i < es->end; i++) {
        struct vertex *a, *b;
        if (!twins_ends((const struct edge *)es->buffer[i], &a, &b)) {
            /* never a twin's edge: any box will do */
            for (int k = 0; k < 6; k++)
                box[i][k] = 0.0;
            continue;
        }
        const fastf_t *pa = twins_at(a), *pb = twins_at(b);
        double m = 0.0;
        for (int k = 0; k < 3; k++) {
            box[i][k] = fmin(pa[k], pb[k]) - grow;
            box[i][k + 3] = fmax(pa[k], pb[k]) + grow;
            m = fmax(m, fabs(pa[k] - pb[k]));
        }
        sum += m;
    }
    double h = (es->end ? sum / (double)es->end : 0.0) + 2.0 * grow;
    fuse_bgrid_build(g, box, es->end, h);
    nmg_free(box, "twins boxes");
}

int bool_join_twins(struct shell *sA, struct shell *sB, struct ku_list *vlfree,
                    const struct kn_tol *tol)
{
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    struct ku_ptbl vs, es;
    nmg_vertex_tabulate(&vs, &sA->l.magic, vlfree);
    nmg_edge_tabulate(&es, &sB->l.magic, vlfree);
    struct fuse_bgrid g;
    twins_grid(&g, &es, tol);
    struct fuse_ibuf cand = { NULL, 0, 0 };
    int joined = 0;
    for (int64_t i = 0; i < vs.end; i++) {
        struct vertex *v = (struct vertex *)vs.buffer[i];
        const fastf_t *p = twins_at(v);
        if (!p || nmg_find_v_in_shell(v, sB, 0))
            continue;
        double q[6] = { p[0], p[1], p[2], p[0], p[1], p[2] };
        fuse_bgrid_query(&g, q, &cand);
        struct vertex *w = twins_find(v, &es, &cand, sA, tol);
        if (!w)
            continue;
        nmg_jv(v, w);
        joined++;
    }
    fuse_ibuf_free(&cand);
    fuse_bgrid_free(&g);
    ku_ptbl_free(&es);
    ku_ptbl_free(&vs);
    return joined;
}
