/*
 * fuse_edge_g_index.cpp: the slope-order scans of the line geometry fuse
 * run through an index, so that a scan costs what it can join instead of
 * every later geometry of its class (edges parallel to an axis plane all
 * share one class, and a row of equal shapes repeats every slope).
 *
 * Invariant: for the geometry at sorted position k the scan's end is the
 * first later position holding a live line that neither runs between the
 * same vertices nor passes the xy window, found by jumping over runs of
 * equal xy class and slope (whose window test is one); the joins are the
 * live positions before it that run between the same vertices (a sorted
 * table of end pairs) or lie in the xz and yz windows (a sorted table of
 * those values, less those whose first edgeuse is surely off the
 * scanning line), each judged by the scan's own comparison, in ascending
 * order.  That is the plain scan's set and order of joins: every other
 * live position before the end would have been skipped by it.  The xz/yz
 * table steps over the places of positions already scanned from (a
 * forest of "next place not passed" links), since no later scan can take
 * them.
 */
#include <math.h>
#include <stdint.h>

#include <algorithm>

#include "ku/bomb.h"
#include "voziva/nmg_fuse.h"
#include "fuse_internal.h"

#define EGI_LABEL "fuse_eg_index"

/* A geometry's values at its sorted position. */
struct egi_row {
    double rr[3];
    double ends[2][3]; /* the first edgeuse's end points */
    unsigned char sc[3];
    unsigned char cnurb;
    unsigned char ends_known; /* both end vertices have coordinates */
};

/* The line of the scanning geometry, for the distance pre-test. */
struct egi_line {
    double pt[3], dir[3], len;
    int usable; /* 0: no pre-test, every candidate goes to the comparison */
};

/* The end vertices of a geometry's first edgeuse, lower address first. */
struct egi_pair {
    uintptr_t a, b;
    int64_t p;
};

struct egi {
    int64_t n;
    struct egi_row *row; /* by sorted position */
    int64_t *runend;     /* end of the run of equal xy class and slope */
    struct egi_pair *pairs;
    int64_t *bk;    /* positions by xy, xz, yz class, xz value, yz value, position */
    int64_t *r1end; /* in bk: end of the run of equal classes and xz value */
    int64_t *r2end; /* in bk: end of the run of equal classes, xz and yz values */
    int64_t *inbk;  /* by position: its place in bk */
    int64_t *live;  /* in bk, n + 1: a place at or after each one not yet passed over */
    struct fuse_ibuf cand;
};

static int egi_cmp3(unsigned char a, unsigned char b)
{
    return a < b ? -1 : a > b;
}

static int egi_cmpd(double a, double b)
{
    return a < b ? -1 : a > b;
}

static int egi_pair_compare(const void *x, const void *y, void *ctx)
{
    (void)ctx;
    const struct egi_pair *a = (const struct egi_pair *)x, *b = (const struct egi_pair *)y;
    if (a->a != b->a)
        return a->a < b->a ? -1 : 1;
    if (a->b != b->b)
        return a->b < b->b ? -1 : 1;
    return a->p < b->p ? -1 : a->p > b->p;
}

/* Bucket order: classes, then the xz and yz values, then position. */
static int egi_bucket_compare(const void *x, const void *y, void *ctx)
{
    const struct egi_row *row = (const struct egi_row *)ctx;
    int64_t p = *(const int64_t *)x, q = *(const int64_t *)y;
    const struct egi_row *a = &row[p], *b = &row[q];
    for (int k = 0; k < 3; k++)
        if (a->sc[k] != b->sc[k])
            return egi_cmp3(a->sc[k], b->sc[k]);
    int c = egi_cmpd(a->rr[1], b->rr[1]);
    if (c)
        return c;
    c = egi_cmpd(a->rr[2], b->rr[2]);
    if (c)
        return c;
    return p < q ? -1 : p > q;
}

static void egi_pair_of(struct egi_pair *pr, const void *g, int64_t p)
{
    const struct edgeuse *eu = fuse_eg_first_eu(g);
    uintptr_t a = (uintptr_t)eu->vu_p->v_p, b = (uintptr_t)eu->eumate_p->vu_p->v_p;
    pr->a = a < b ? a : b;
    pr->b = a < b ? b : a;
    pr->p = p;
}

/* Fills the rows; 0 when a value is not finite. */
static int egi_rows(struct egi *x, const struct ku_ptbl *tab, const struct fuse_eg_tabs *t)
{
    for (int64_t p = 0; p < x->n; p++) {
        int64_t i = t->idx[p];
        struct egi_row *r = &x->row[p];
        for (int k = 0; k < 3; k++) {
            r->rr[k] = t->rr[k][i];
            r->sc[k] = t->sc[k][i];
            if (!isfinite(r->rr[k]))
                return 0;
        }
        r->cnurb = (unsigned char)fuse_eg_is_cnurb(tab->buffer[i]);
        egi_pair_of(&x->pairs[p], tab->buffer[i], p);
        const struct edgeuse *eu = fuse_eg_first_eu(tab->buffer[i]);
        const struct vertex_g *a = eu->vu_p->v_p->vg_p, *b = eu->eumate_p->vu_p->v_p->vg_p;
        r->ends_known = a && b;
        for (int k = 0; k < 3; k++) {
            r->ends[0][k] = a ? a->coord[k] : 0;
            r->ends[1][k] = b ? b->coord[k] : 0;
        }
    }
    return 1;
}

static void egi_runs(struct egi *x)
{
    int64_t n = x->n;
    x->runend[n - 1] = n;
    for (int64_t p = n - 2; p >= 0; p--) {
        const struct egi_row *a = &x->row[p], *b = &x->row[p + 1];
        x->runend[p] = a->sc[0] == b->sc[0] && a->rr[0] == b->rr[0] ? x->runend[p + 1] : p + 1;
    }
    for (int64_t p = 0; p < n; p++)
        x->bk[p] = p;
    const struct egi_row *row = x->row;
    std::sort(x->bk, x->bk + n,
              [row](int64_t a, int64_t b) { return egi_bucket_compare(&a, &b, (void *)row) < 0; });
    std::sort(x->pairs, x->pairs + n, [](const struct egi_pair &a, const struct egi_pair &b) {
        return egi_pair_compare(&a, &b, NULL) < 0;
    });
    for (int64_t j = 0; j < n; j++) {
        x->inbk[x->bk[j]] = j;
        x->live[j] = j;
    }
    x->live[n] = n;
    x->r1end[n - 1] = n;
    for (int64_t j = n - 2; j >= 0; j--) {
        const struct egi_row *a = &x->row[x->bk[j]], *b = &x->row[x->bk[j + 1]];
        int same = a->sc[0] == b->sc[0] && a->sc[1] == b->sc[1] && a->sc[2] == b->sc[2] &&
                   a->rr[1] == b->rr[1];
        x->r1end[j] = same ? x->r1end[j + 1] : j + 1;
    }
    x->r2end[n - 1] = n;
    for (int64_t j = n - 2; j >= 0; j--)
        x->r2end[j] = x->r1end[j] > j + 1 && x->row[x->bk[j]].rr[2] == x->row[x->bk[j + 1]].rr[2]
                          ? x->r2end[j + 1]
                          : j + 1;
}

static void egi_free(struct egi *x)
{
    nmg_free(x->row, EGI_LABEL);
    nmg_free(x->runend, EGI_LABEL);
    nmg_free(x->pairs, EGI_LABEL);
    nmg_free(x->bk, EGI_LABEL);
    nmg_free(x->r1end, EGI_LABEL);
    nmg_free(x->r2end, EGI_LABEL);
    nmg_free(x->inbk, EGI_LABEL);
    nmg_free(x->live, EGI_LABEL);
    fuse_ibuf_free(&x->cand);
}

/* Builds the index; 0 (nothing held) when a value is not finite. */
static int egi_build(struct egi *x, const struct ku_ptbl *tab, const struct fuse_eg_tabs *t)
{
    int64_t n = tab->end;
    x->n = n;
    x->row = (struct egi_row *)nmg_malloc(sizeof(struct egi_row) * (size_t)n, EGI_LABEL);
    x->runend = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EGI_LABEL);
    x->pairs = (struct egi_pair *)nmg_malloc(sizeof(struct egi_pair) * (size_t)n, EGI_LABEL);
    x->bk = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EGI_LABEL);
    x->r1end = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EGI_LABEL);
    x->r2end = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EGI_LABEL);
    x->inbk = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, EGI_LABEL);
    x->live = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)(n + 1), EGI_LABEL);
    x->cand.v = NULL;
    x->cand.n = x->cand.cap = 0;
    if (!egi_rows(x, tab, t)) {
        egi_free(x);
        return 0;
    }
    egi_runs(x);
    return 1;
}

static double egi_abs(double v)
{
    return v < 0 ? -v : v;
}

/* Whether position q passes the xy window of the scan from k (the test
 * that ends a scan, same ends aside). */
static int egi_in_window(const struct egi *x, int64_t k, int64_t q, double dist)
{
    const struct egi_row *a = &x->row[k], *b = &x->row[q];
    if (a->sc[0] != b->sc[0])
        return 0;
    return !(a->sc[0] == 0 && egi_abs(a->rr[0] - b->rr[0]) > dist);
}

/* 1 when the first edgeuses of positions k and q share both ends. */
static int egi_same_ends(const struct ku_ptbl *tab, const struct fuse_eg_tabs *t, int64_t k,
                         int64_t q)
{
    return fuse_eg_same_ends(fuse_eg_first_eu(tab->buffer[t->idx[k]]),
                             fuse_eg_first_eu(tab->buffer[t->idx[q]]));
}

/* The end of the scan from k: the first live line after it that ends
 * the plain scan. */
static int64_t egi_stop(const struct egi *x, const struct ku_ptbl *tab,
                        const struct fuse_eg_tabs *t, int64_t k, double dist)
{
    int64_t p = k + 1;
    while (p < x->n) {
        if (egi_in_window(x, k, p, dist)) {
            p = x->runend[p];
            continue;
        }
        if (!tab->buffer[t->idx[p]] || x->row[p].cnurb || egi_same_ends(tab, t, k, p)) {
            p++;
            continue;
        }
        return p;
    }
    return x->n;
}

/* The first place of bk at or after j whose position the scans have not
 * yet passed (n when none). */
static int64_t egi_next_live(struct egi *x, int64_t j)
{
    int64_t r = j;
    while (x->live[r] != r)
        r = x->live[r];
    while (x->live[j] != r) {
        int64_t up = x->live[j];
        x->live[j] = r;
        j = up;
    }
    return r;
}

/* Position k is passed: no later scan can take it as a candidate. */
static void egi_pass(struct egi *x, int64_t k)
{
    int64_t j = x->inbk[k];
    x->live[j] = j + 1;
}

/* First index in [lo, hi) of bk whose key is not below (sc, v1, v2). */
static int64_t egi_lower(const struct egi *x, int64_t lo, int64_t hi, const unsigned char sc[3],
                         double v1, double v2, int by2)
{
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        const struct egi_row *r = &x->row[x->bk[mid]];
        int c = 0;
        for (int k = 0; k < 3 && !c; k++)
            c = egi_cmp3(r->sc[k], sc[k]);
        if (!c)
            c = by2 ? egi_cmpd(r->rr[2], v2) : egi_cmpd(r->rr[1], v1);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* The line of geometry g, usable when its direction is neither tiny nor
 * out of range. */
static void egi_line_of(struct egi_line *l, const void *g)
{
    const struct edge_g_lseg *eg = (const struct edge_g_lseg *)g;
    double sq = 0;
    for (int k = 0; k < 3; k++) {
        l->pt[k] = eg->e_pt[k];
        l->dir[k] = eg->e_dir[k];
        sq += l->dir[k] * l->dir[k];
    }
    l->len = sqrt(sq);
    l->usable = l->len > 1e-30 && isfinite(l->len) && isfinite(l->pt[0]) && isfinite(l->pt[1]) &&
                isfinite(l->pt[2]);
}

/* 1 when point a is surely farther than dist from the line: the squared
 * distance, figured as the comparison figures it, exceeds dist_sq by more
 * than the rounding either figure can carry. */
static int egi_far(const struct egi_line *l, const double a[3], double dist_sq)
{
    double w[3] = { l->pt[0] - a[0], l->pt[1] - a[1], l->pt[2] - a[2] };
    double s = (w[0] * l->dir[0] + w[1] * l->dir[1] + w[2] * l->dir[2]) / l->len;
    double ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    if (!isfinite(ww) || !isfinite(s))
        return 0;
    return ww - s * s > dist_sq + 1e-12 * (ww + dist_sq);
}

/* 1 when the comparison would find the candidate's first edgeuse off the
 * scanning line (a candidate sharing its ends comes in by its pair). */
static int egi_off_line(const struct egi *x, const struct egi_line *l, int64_t q, double dist_sq)
{
    return l->usable && x->row[q].ends_known &&
           (egi_far(l, x->row[q].ends[0], dist_sq) || egi_far(l, x->row[q].ends[1], dist_sq));
}

static double egi_slack(double v, double dist)
{
    return 2 * dist + 1e-12 * egi_abs(v);
}

#define EGI_LONG_RUN 8 /* a run of one yz value longer than this is searched by position */

/* Positions in (k, stop) whose classes match k's and whose xz and yz
 * values lie near k's, into cand. */
static void egi_window_cands(struct egi *x, const struct egi_line *line, int64_t k, int64_t stop,
                             const struct kn_tol *tol)
{
    double dist = tol->dist;
    const struct egi_row *me = &x->row[k];
    double s1 = egi_slack(me->rr[1], dist), s2 = egi_slack(me->rr[2], dist);
    int64_t j = egi_lower(x, 0, x->n, me->sc, me->rr[1] - s1, 0, 0);
    while (j < x->n) {
        const struct egi_row *r = &x->row[x->bk[j]];
        if (r->sc[0] != me->sc[0] || r->sc[1] != me->sc[1] || r->sc[2] != me->sc[2] ||
            r->rr[1] > me->rr[1] + s1)
            break;
        int64_t e = x->r1end[j];
        /* the places of passed positions (k and before) are stepped over;
         * a long run of one yz value is in position order, so only its
         * stretch between k and stop is read */
        int64_t i = egi_next_live(x, egi_lower(x, j, e, me->sc, 0, me->rr[2] - s2, 1));
        while (i < e && x->row[x->bk[i]].rr[2] <= me->rr[2] + s2) {
            int64_t i2 = x->r2end[i];
            if (i2 - i > EGI_LONG_RUN) {
                int64_t lo = i, hi = i2;
                while (lo < hi) {
                    int64_t mid = lo + (hi - lo) / 2;
                    if (x->bk[mid] <= k)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                for (; lo < i2 && x->bk[lo] < stop; lo++)
                    if (!egi_off_line(x, line, x->bk[lo], tol->dist_sq))
                        fuse_ibuf_push(&x->cand, x->bk[lo]);
                i = egi_next_live(x, i2);
                continue;
            }
            if (x->bk[i] > k && x->bk[i] < stop && !egi_off_line(x, line, x->bk[i], tol->dist_sq))
                fuse_ibuf_push(&x->cand, x->bk[i]);
            i = egi_next_live(x, i + 1);
        }
        j = e;
    }
}

/* Positions in (k, stop) whose first edgeuse shares k's two ends. */
static void egi_pair_cands(struct egi *x, const struct ku_ptbl *tab, const struct fuse_eg_tabs *t,
                           int64_t k, int64_t stop)
{
    struct egi_pair key;
    egi_pair_of(&key, tab->buffer[t->idx[k]], k + 1);
    int64_t lo = 0, hi = x->n;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (egi_pair_compare(&x->pairs[mid], &key, NULL) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (; lo < x->n && x->pairs[lo].a == key.a && x->pairs[lo].b == key.b && x->pairs[lo].p < stop;
         lo++)
        fuse_ibuf_push(&x->cand, x->pairs[lo].p);
}

/* Sorts the candidates ascending and drops repeats. */
static void egi_order(struct fuse_ibuf *c)
{
    fuse_sort_i64(c->v, c->n);
    int64_t w = 0;
    for (int64_t r = 0; r < c->n; r++)
        if (w == 0 || c->v[r] != c->v[w - 1])
            c->v[w++] = c->v[r];
    c->n = w;
}

#define EGI_SHORT 16 /* a scan this short walks its positions as the plain scan does */

/* Joins into g1 (the geometry at k) those of cand that the comparison
 * takes, in ascending order; every position listed lies before the end. */
static int egi_join(struct egi *x, struct ku_ptbl *tab, const struct fuse_eg_tabs *t, int64_t k,
                    const int64_t *pos, int64_t npos, const struct kn_tol *tol)
{
    int64_t i1 = t->idx[k];
    void *g1 = tab->buffer[i1];
    int count = 0;
    for (int64_t c = 0; c < npos; c++) {
        int64_t i2 = t->idx[pos[c]];
        void *g2 = tab->buffer[i2];
        if (!g2 || x->row[pos[c]].cnurb || g2 == g1)
            continue;
        int r = fuse_eg_compare(t, i1, i2, g1, g2, tol);
        if (r < 0)
            ku_bomb("nmg_edge_g_fuse(): a scan ended before its end\n");
        if (r == 0)
            continue;
        nmg_jeg((struct edge_g_lseg *)g1, (struct edge_g_lseg *)g2);
        tab->buffer[i2] = NULL;
        count++;
    }
    return count;
}

/* The scan from sorted position k. */
static int egi_scan(struct egi *x, struct ku_ptbl *tab, const struct fuse_eg_tabs *t, int64_t k,
                    const struct kn_tol *tol)
{
    int64_t stop = egi_stop(x, tab, t, k, tol->dist);
    x->cand.n = 0;
    if (stop - k - 1 <= EGI_SHORT) {
        for (int64_t q = k + 1; q < stop; q++)
            fuse_ibuf_push(&x->cand, q);
    } else {
        struct egi_line line;
        egi_line_of(&line, tab->buffer[t->idx[k]]);
        egi_window_cands(x, &line, k, stop, tol);
        egi_pair_cands(x, tab, t, k, stop);
        egi_order(&x->cand);
    }
    return egi_join(x, tab, t, k, x->cand.v, x->cand.n, tol);
}

int fuse_eg_indexed(struct ku_ptbl *tab, const struct fuse_eg_tabs *t, const struct kn_tol *tol)
{
    if (tab->end <= 0)
        return 0;
    struct egi x;
    if (!egi_build(&x, tab, t))
        return -1;
    int count = 0;
    for (int64_t k = 0; k < x.n; k++) {
        egi_pass(&x, k);
        void *g1 = tab->buffer[t->idx[k]];
        if (g1 && !x.row[k].cnurb)
            count += egi_scan(&x, tab, t, k, tol);
    }
    egi_free(&x);
    return count;
}
