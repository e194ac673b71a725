/*
 * arbn_tess.cpp: the plane-bounded polyhedron as a closed non-manifold
 * shell: vertices where three planes meet inside the others (merged
 * within tolerance), each face's edges found between vertices sharing two
 * of its planes, chained into a loop and made one face, every face then
 * turned outward.
 *
 * Invariant: nothing is added to the model until every face's edges have
 * closed into loops; the scratch grows with what is found (the planes come
 * from stored objects, so nothing is sized by a power of their count).
 */
#include "virer/primitives/arbn_tess.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sort.h"
#include "kn/plane.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/arbn.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_normals.h"
#include "voziva/nmg_shell.h"

struct arbn_vertex_rec {
    point_t pt;
    int plane[3];
    struct vertex **slot; /* shared by the records merged with it */
};

/* The growing scratch of one tessellation. */
struct arbn_tess_work {
    struct arbn_vertex_rec *rec;
    struct vertex **slots;
    size_t nrec, cap;
    struct arbn_edge_pair **edges; /* per face */
    int *counts;                   /* edges per face */
    int *caps;                     /* room per face */
};

static void arbn_tess_add_vertex(struct arbn_tess_work *w, const point_t pt, int i, int j, int k)
{
    if (w->nrec == w->cap) {
        w->cap = w->cap ? 2 * w->cap : 16;
        w->rec = (struct arbn_vertex_rec *)ku_realloc(w->rec, w->cap * sizeof(*w->rec),
                                                      "arbn_vertex_rec");
    }
    KN_VMOVE(w->rec[w->nrec].pt, pt);
    w->rec[w->nrec].plane[0] = i;
    w->rec[w->nrec].plane[1] = j;
    w->rec[w->nrec].plane[2] = k;
    w->nrec++;
}

/* Every common point of three planes lying inside all the others (within
 * rounding: see rt_arbn_corner_slack). */
static void arbn_tess_vertices(struct arbn_tess_work *w, const struct rt_arbn_internal *aip,
                               const struct kn_tol *tol)
{
    struct arbn_vertex *v;
    size_t i, nv = 0;

    v = rt_arbn_vertices(&nv, aip->eqn, aip->neqn, 0.0,
                         rt_arbn_corner_slack(aip->eqn, aip->neqn, tol->dist));
    for (i = 0; i < nv; i++)
        arbn_tess_add_vertex(w, v[i].pt, v[i].plane[0], v[i].plane[1], v[i].plane[2]);
    if (v)
        ku_free(v, "arbn vertices");
}

static double arbn_tess_dist_sq(const point_t a, const point_t b)
{
    vect_t d;

    KN_VSUB2(d, a, b);
    return KN_MAGSQ(d);
}

/* Each record its own slot, then later records within tolerance take an
 * earlier one's: a record's canonical index is its slot's. */
static void arbn_tess_merge(struct arbn_tess_work *w, const struct kn_tol *tol)
{
    size_t m, n;

    w->slots = (struct vertex **)ku_calloc(w->nrec ? w->nrec : 1, sizeof(*w->slots),
                                           "arbn vertex slots");
    for (m = 0; m < w->nrec; m++)
        w->rec[m].slot = &w->slots[m];
    for (m = 0; m < w->nrec; m++)
        for (n = m + 1; n < w->nrec; n++)
            if (arbn_tess_dist_sq(w->rec[m].pt, w->rec[n].pt) < tol->dist_sq)
                w->rec[n].slot = w->rec[m].slot;
}

static int arbn_tess_canon(const struct arbn_tess_work *w, size_t m)
{
    return (int)(w->rec[m].slot - w->slots);
}

static int arbn_tess_has_plane(const struct arbn_vertex_rec *r, int f)
{
    return r->plane[0] == f || r->plane[1] == f || r->plane[2] == f;
}

static int arbn_tess_face_has(const struct arbn_tess_work *w, int f, int g, int h)
{
    int e;

    for (e = 0; e < w->counts[f]; e++)
        if ((w->edges[f][e].v[0] == g && w->edges[f][e].v[1] == h) ||
            (w->edges[f][e].v[0] == h && w->edges[f][e].v[1] == g))
            return 1;
    return 0;
}

/* Edge (g, h) onto face f: 0, or -1 when the face already holds neqn. */
static int arbn_tess_add_edge(struct arbn_tess_work *w, int f, int g, int h, size_t neqn)
{
    if (g == h || arbn_tess_face_has(w, f, g, h))
        return 0;
    if ((size_t)w->counts[f] >= neqn) {
        ku_log("Too many edges found for one face\n"); /* fixed text */
        return -1;
    }
    if (w->counts[f] == w->caps[f]) {
        w->caps[f] = w->caps[f] ? 2 * w->caps[f] : 8;
        w->edges[f] = (struct arbn_edge_pair *)ku_realloc(
            w->edges[f], (size_t)w->caps[f] * sizeof(**w->edges), "arbn_edge_pair");
    }
    w->edges[f][w->counts[f]].v[0] = g;
    w->edges[f][w->counts[f]].v[1] = h;
    w->counts[f]++;
    return 0;
}

/* Every face's edges: pairs of its vertices sharing a second plane. */
static int arbn_tess_edges(struct arbn_tess_work *w, size_t neqn)
{
    size_t m, n;
    int f, p;

    for (f = 0; (size_t)f < neqn; f++)
        for (m = 0; m < w->nrec; m++) {
            if (!arbn_tess_has_plane(&w->rec[m], f))
                continue;
            for (n = m + 1; n < w->nrec; n++) {
                if (!arbn_tess_has_plane(&w->rec[n], f))
                    continue;
                for (p = 0; p < 3; p++) {
                    int q = w->rec[m].plane[p];
                    if (q == f || !arbn_tess_has_plane(&w->rec[n], q))
                        continue;
                    if (arbn_tess_add_edge(w, f, arbn_tess_canon(w, m), arbn_tess_canon(w, n),
                                           neqn) < 0)
                        return -1;
                    break;
                }
            }
        }
    return 0;
}

int Sort_edges(struct arbn_edge_pair **edges, const int *counts,
               const struct rt_arbn_internal *aip)
{
    size_t f;

    for (f = 0; f < aip->neqn; f++) {
        struct arbn_edge_pair *ed = edges[f];
        int e, k, l;
        if (counts[f] <= 2)
            continue;
        for (e = 0;; e++) {
            int chained = 1, v;
            for (k = e; k < counts[f] - 1 && chained; k++)
                chained = ed[k].v[1] == ed[k + 1].v[0];
            if (chained)
                break;
            v = ed[e].v[1];
            for (l = e + 1; l < counts[f]; l++)
                if (ed[l].v[0] == v || ed[l].v[1] == v)
                    break;
            if (l == counts[f])
                return -1;
            if (l != e + 1) {
                struct arbn_edge_pair t = ed[e + 1];
                ed[e + 1] = ed[l];
                ed[l] = t;
            }
            if (ed[e + 1].v[1] == v) {
                ed[e + 1].v[1] = ed[e + 1].v[0];
                ed[e + 1].v[0] = v;
            }
        }
    }
    return 0;
}

static int arbn_tess_edge_cmp(const void *pa, const void *pb, void *ctx)
{
    const struct arbn_edge_pair *a = (const struct arbn_edge_pair *)pa;
    const struct arbn_edge_pair *b = (const struct arbn_edge_pair *)pb;

    (void)ctx;
    if (a->v[0] != b->v[0])
        return a->v[0] < b->v[0] ? -1 : 1;
    return a->v[1] < b->v[1] ? -1 : (a->v[1] > b->v[1] ? 1 : 0);
}

/* 1 when the sorted loops bound a closed solid: every loop of three or
 * more vertices closes and repeats none, and every edge of them lies on
 * exactly two.
 * Planes read from a file can meet in anything; the face maker and the
 * normal fixer take only a closed shell. */
static int arbn_tess_closed(const struct arbn_tess_work *w, size_t neqn)
{
    struct arbn_edge_pair *all;
    size_t f, n = 0, i;
    int e, ok = 1;

    for (f = 0; f < neqn; f++)
        n += w->counts[f] >= 3 ? (size_t)w->counts[f] : 0;
    if (n == 0)
        return 0;
    all = (struct arbn_edge_pair *)ku_malloc(n * sizeof(*all), "arbn edge check");
    n = 0;
    for (f = 0; f < neqn; f++) {
        /* a plane touching the solid along an edge or at a vertex makes no face */
        if (w->counts[f] < 3)
            continue;
        if (w->edges[f][w->counts[f] - 1].v[1] != w->edges[f][0].v[0])
            ok = 0;
        for (e = 0; e < w->counts[f]; e++) {
            int a = w->edges[f][e].v[0], b = w->edges[f][e].v[1], k;
            for (k = e + 1; k < w->counts[f]; k++)
                ok = ok && w->edges[f][k].v[0] != a;
            all[n].v[0] = a < b ? a : b;
            all[n].v[1] = a < b ? b : a;
            n++;
        }
    }
    ku_sort(all, n, sizeof(*all), arbn_tess_edge_cmp, NULL);
    for (i = 0; i < n && ok; i += 2)
        ok = i + 1 < n && arbn_tess_edge_cmp(&all[i], &all[i + 1], NULL) == 0 &&
             (i + 2 >= n || arbn_tess_edge_cmp(&all[i + 1], &all[i + 2], NULL) != 0);
    ku_free(all, "arbn edge check");
    return ok;
}

static void arbn_tess_free(struct arbn_tess_work *w, size_t neqn)
{
    size_t f;

    for (f = 0; f < neqn; f++)
        if (w->edges[f])
            ku_free(w->edges[f], "arbn_edge_pair");
    ku_free(w->edges, "arbn edge lists");
    ku_free(w->counts, "arbn edge counts");
    ku_free(w->caps, "arbn edge room");
    if (w->rec)
        ku_free(w->rec, "arbn_vertex_rec");
    if (w->slots)
        ku_free(w->slots, "arbn vertex slots");
}

/* The faces into a new region of m; fu[f] null for a face not made. */
static struct shell *arbn_tess_faces(struct arbn_tess_work *w, size_t neqn, struct nmgregion **r,
                                     struct model *m, struct faceuse **fu)
{
    struct vertex ***loop = NULL;
    struct shell *s;
    int room = 0, e;
    size_t f;

    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    for (f = 0; f < neqn; f++)
        room = w->counts[f] > room ? w->counts[f] : room;
    if (room)
        loop = (struct vertex ***)ku_malloc((size_t)room * sizeof(*loop), "arbn loop");
    for (f = 0; f < neqn; f++) {
        int n = 0;
        for (e = 0; e < w->counts[f]; e++) {
            const struct arbn_edge_pair *ed = &w->edges[f][e];
            if (w->rec[ed->v[0]].slot != w->rec[ed->v[1]].slot)
                loop[n++] = w->rec[ed->v[1]].slot;
        }
        fu[f] = n >= 3 ? nmg_cmface(s, loop, n) : NULL;
    }
    if (loop)
        ku_free(loop, "arbn loop");
    return s;
}

/* Everything after the planes were made unit: 0 or RT_ARBN_TESS_FAIL. */
static int arbn_tess_unit(struct nmgregion **r, struct model *m,
                          const struct rt_arbn_internal *aip, const struct kn_tol *tol)
{
    struct arbn_tess_work w;
    struct faceuse **fu;
    struct shell *s;
    size_t f, k;

    memset(&w, 0, sizeof(w));
    w.edges = (struct arbn_edge_pair **)ku_calloc(aip->neqn + 1, sizeof(*w.edges),
                                                  "arbn edge lists");
    w.counts = (int *)ku_calloc(aip->neqn + 1, sizeof(int), "arbn edge counts");
    w.caps = (int *)ku_calloc(aip->neqn + 1, sizeof(int), "arbn edge room");
    arbn_tess_vertices(&w, aip, tol);
    arbn_tess_merge(&w, tol);
    if (arbn_tess_edges(&w, aip->neqn) < 0) {
        arbn_tess_free(&w, aip->neqn);
        return RT_ARBN_TESS_FAIL;
    }
    if (Sort_edges(w.edges, w.counts, aip) < 0) {
        ku_log("rt_arbn_tess: Sort_edges: Cannot find next edge in loop\n"); /* fixed text */
        arbn_tess_free(&w, aip->neqn);
        return RT_ARBN_TESS_FAIL;
    }
    if (!arbn_tess_closed(&w, aip->neqn)) {
        ku_log("rt_arbn_tess: the planes bound no closed solid\n");
        arbn_tess_free(&w, aip->neqn);
        return RT_ARBN_TESS_FAIL;
    }

    fu = (struct faceuse **)ku_calloc(aip->neqn + 1, sizeof(*fu), "arbn faceuses");
    s = arbn_tess_faces(&w, aip->neqn, r, m, fu);
    for (k = 0; k < w.nrec; k++)
        if (*w.rec[k].slot && !(*w.rec[k].slot)->vg_p)
            nmg_vertex_gv(*w.rec[k].slot, w.rec[k].pt);
    arbn_tess_free(&w, aip->neqn);

    for (f = 0; f < aip->neqn; f++)
        if (fu[f] && nmg_fu_planeeqn(fu[f], tol) != 0) {
            ku_log("Failed to calculate face plane equation\n"); /* fixed text */
            ku_free(fu, "arbn faceuses");
            nmg_kr(*r);
            *r = NULL;
            return RT_ARBN_TESS_FAIL;
        }
    ku_free(fu, "arbn faceuses");
    nmg_fix_normals(s, rt_vlfree(), tol);
    nmg_mark_edges_real(&s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    return 0;
}

int rt_arbn_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_arbn_internal *aip;
    struct rt_arbn_internal unit;
    int ret;

    (void)ttol;
    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    if (aip->neqn < 3) {
        ku_log("rt_arbn_tess: %zu planes bound no solid\n", aip->neqn);
        return RT_ARBN_TESS_FAIL;
    }
    /* the inside is N.X <= d as traced: the same half-spaces whatever the
     * stored length of N */
    unit = *aip;
    unit.eqn = rt_arbn_unit_planes(aip);
    ret = arbn_tess_unit(r, m, &unit, tol);
    ku_free(unit.eqn, "arbn unit planes");
    return ret;
}
