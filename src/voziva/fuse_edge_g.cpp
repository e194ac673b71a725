/*
 * fuse_edge_g.cpp: sharing one line geometry among collinear edges.
 *
 * Invariant: the geometries are visited in ascending order of their xy
 * slope, and each one's scan ends at the first later geometry whose xy
 * class differs or, for ordinary slopes, whose slope differs by more than
 * dist; a later geometry is joined only when its edge runs between the
 * same vertices or lies on the line within tolerance.  NURBS curves take
 * no part.  The scans run through an index of the tables
 * (fuse_edge_g_index.cpp) unless the plain loops are asked for.
 */
#include <stddef.h>
#include <stdint.h>

#include "ku/log.h"
#include "ku/sort.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "fuse_internal.h"

#define EG_IDX_LABEL "sort_idx_xyp"
#define EG_RR_LABEL  "edge_rr_xyp"
#define EG_SC_LABEL  "edge_sc_xyp"
#define EG_SMALL     1e-77
#define EG_BIG       1e73

const struct edgeuse *fuse_eg_first_eu(const void *g)
{
    const struct ku_list *hd = &((const struct edge_g_lseg *)g)->eu_hd2;
    return (const struct edgeuse *)((const char *)hd->forw - offsetof(struct edgeuse, l2));
}

int fuse_eg_is_cnurb(const void *g)
{
    return *(const uint32_t *)g == NMG_EDGE_G_CNURB_MAGIC;
}

/* The class of one plane's differences (a, b) and, for the xy plane, the
 * value stored with it. */
static unsigned char eg_class(double a, double b, double dist, double *val, int xy)
{
    double fa = a < 0 ? -a : a, fb = b < 0 ? -b : b;
    *val = 0;
    if (fa < dist && fb > dist) {
        if (xy)
            *val = EG_BIG;
        return 1;
    }
    if (fa > dist && fb < dist)
        return 2;
    if (fa >= dist || fb >= dist) {
        *val = b / a;
        return 0;
    }
    if (xy)
        *val = -EG_BIG;
    return 3;
}

static void eg_fill(struct fuse_eg_tabs *t, int64_t i, const void *g, double dist)
{
    const struct edgeuse *eu = fuse_eg_first_eu(g);
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    double d[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
    t->sc[0][i] = eg_class(d[0], d[1], dist, &t->rr[0][i], 1);
    t->sc[1][i] = eg_class(d[0], d[2], dist, &t->rr[1][i], 0);
    t->sc[2][i] = eg_class(d[1], d[2], dist, &t->rr[2][i], 0);
    t->idx[i] = i;
}

/* By xy slope (equal within 1e-77), then by table order. */
static int eg_slope_compare(const void *a, const void *b, void *ctx)
{
    const double *rr = (const double *)ctx;
    int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
    double d = rr[x] - rr[y];
    if (d <= -EG_SMALL)
        return -1;
    if (d >= EG_SMALL)
        return 1;
    return x < y ? -1 : x > y;
}

int fuse_eg_same_ends(const struct edgeuse *a, const struct edgeuse *b)
{
    const struct vertex *a0 = a->vu_p->v_p, *a1 = a->eumate_p->vu_p->v_p;
    const struct vertex *b0 = b->vu_p->v_p, *b1 = b->eumate_p->vu_p->v_p;
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

static double eg_abs(double x)
{
    return x < 0 ? -x : x;
}

int fuse_eg_compare(const struct fuse_eg_tabs *t, int64_t i1, int64_t i2, const void *g1,
                      const void *g2, const struct kn_tol *tol)
{
    const struct edgeuse *eu1 = fuse_eg_first_eu(g1), *eu2 = fuse_eg_first_eu(g2);
    if (fuse_eg_same_ends(eu1, eu2))
        return 1;
    if (t->sc[0][i1] != t->sc[0][i2])
        return -1;
    if (t->sc[0][i1] == 0 && eg_abs(t->rr[0][i1] - t->rr[0][i2]) > tol->dist)
        return -1;
    for (int p = 1; p < 3; p++) {
        if (t->sc[p][i1] != t->sc[p][i2])
            return 0;
        if (eg_abs(t->rr[p][i1] - t->rr[p][i2]) > tol->dist)
            return 0;
    }
    return nmg_2eu_g_coincident(eu1, eu2, tol);
}

/* Joins into the geometry at sorted position k every later one it takes. */
static int eg_scan(struct ku_ptbl *tab, const struct fuse_eg_tabs *t, int64_t k,
                   const struct kn_tol *tol)
{
    int64_t i1 = t->idx[k];
    void *g1 = tab->buffer[i1];
    int count = 0;
    for (int64_t q = k + 1; q < tab->end; q++) {
        int64_t i2 = t->idx[q];
        void *g2 = tab->buffer[i2];
        if (!g2 || fuse_eg_is_cnurb(g2))
            continue;
        if (g2 == g1) {
            tab->buffer[i2] = NULL;
            continue;
        }
        int r = fuse_eg_compare(t, i1, i2, g1, g2, tol);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        nmg_jeg((struct edge_g_lseg *)g1, (struct edge_g_lseg *)g2);
        tab->buffer[i2] = NULL;
        count++;
    }
    return count;
}

int nmg_edge_g_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    struct ku_ptbl tab;
    nmg_edge_g_tabulate(&tab, magic_p, vlfree);
    int64_t n = tab.end;
    int count = 0;
    if (n > 0) {
        struct fuse_eg_tabs t;
        t.idx = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EG_IDX_LABEL);
        for (int p = 0; p < 3; p++) {
            t.rr[p] = (double *)nmg_malloc(sizeof(double) * (size_t)n, EG_RR_LABEL);
            t.sc[p] = (unsigned char *)nmg_malloc((size_t)n, EG_SC_LABEL);
        }
        for (int64_t i = 0; i < n; i++)
            eg_fill(&t, i, tab.buffer[i], tol->dist);
        ku_sort(t.idx, (size_t)n, sizeof(int64_t), eg_slope_compare, t.rr[0]);
        count = nmg_fuse_plain_loops ? -1 : fuse_eg_indexed(&tab, &t, tol);
        if (count < 0) {
            count = 0;
            for (int64_t k = 0; k < n; k++) {
                void *g1 = tab.buffer[t.idx[k]];
                if (g1 && !fuse_eg_is_cnurb(g1))
                    count += eg_scan(&tab, &t, k, tol);
            }
        }
        nmg_free(t.idx, EG_IDX_LABEL);
        for (int p = 0; p < 3; p++) {
            nmg_free(t.rr[p], EG_RR_LABEL);
            nmg_free(t.sc[p], EG_SC_LABEL);
        }
    }
    ku_ptbl_free(&tab);
    if (count && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_edge_g_fuse(): %d edge_g_lseg's fused\n", count);
    return count;
}
