/*
 * nurb_trim.cpp: whether a parameter point lies inside a loop of trimming
 * curves, by counting how often the loop's curves cross the ray from the
 * point towards increasing u.  A curve whose control polygon decides the
 * count is counted at once; any other is cut into pieces around its
 * crossing until each piece decides.
 *
 * Invariant: loops and curves are only read; every piece made here is
 * freed before its count is returned.  The subdivision halves a piece its
 * clip would keep more than 80 % of, and stops at a fixed depth, where a
 * piece is taken for its chord.
 */
#include "voziva/nurb.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nurb_bezier.h"

#define TRIM_SMALL 1e-77
/* A trimming curve ending this close to the point counts as a crossing. */
#define TRIM_NEAR 1e-4
/* A clip keeping more than this fraction halves the piece instead. */
#define TRIM_SPLIT_FRACTION 0.8
#define TRIM_MAX_DEPTH      64

enum { TRIM_CASE_NONE = 0, TRIM_CASE_ENDS = 2, TRIM_CASE_SUBDIVIDE = 3 };

/* Control point i of crv as (u, v), divided by its weight when rational. */
static void trim_point(const struct edge_g_cnurb *crv, int i, fastf_t *u, fastf_t *v)
{
    int nc = crv->pt_type >> 5;
    const fastf_t *p = crv->ctl_points + (size_t)i * nc;
    fastf_t w = (crv->pt_type & 1) ? p[nc - 1] : 1.0;
    *u = p[0] / w;
    *v = p[1] / w;
}

/* The quadrant code of control point i against (u, v). */
static int trim_quadrant(const struct edge_g_cnurb *crv, int i, fastf_t u, fastf_t v)
{
    fastf_t pu, pv;
    trim_point(crv, i, &pu, &pv);
    if (pv >= v)
        return pu > u ? 0 : 1;
    return pu <= u ? 2 : 3;
}

int rt_trim_case(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v)
{
    /* by the set of quadrants present (bit k for code k) */
    static const int cases[16] = { 0, 0, 0, 0, 0, 3, 0, 3, 0, 2, 3, 3, 0, 3, 3, 3 };
    int set = 0;
    for (int i = 0; i < crv->c_size; i++)
        set |= 1 << trim_quadrant(crv, i, u, v);
    return cases[set];
}

int nmg_trim_case_ends(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v)
{
    return trim_quadrant(crv, 0, u, v) != trim_quadrant(crv, crv->c_size - 1, u, v);
}

/* Test coordinate value of control point i less the point's (times the
 * weight when rational). */
static fastf_t trim_offset(const struct edge_g_cnurb *crv, int i, int coord, fastf_t value)
{
    int nc = crv->pt_type >> 5;
    const fastf_t *p = crv->ctl_points + (size_t)i * nc;
    fastf_t w = (crv->pt_type & 1) ? p[nc - 1] : 1.0;
    return w * (p[coord] / w - value);
}

/* The fraction interval [*m, *M] of crv's range where its control polygon
 * (closed back to the first point) crosses the test line; 0 when it does
 * not. */
static int trim_clip_range(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, fastf_t *m,
                           fastf_t *M)
{
    int n = crv->c_size;
    fastf_t su = 0, sv = 0;
    for (int i = 0; i < n; i++) {
        su += fabs(trim_offset(crv, i, 0, u));
        sv += fabs(trim_offset(crv, i, 1, v));
    }
    int coord = sv >= su ? 1 : 0;
    fastf_t value = coord ? v : u;
    *m = 1e41;
    *M = -1e41;
    int found = 0;
    fastf_t step = n > 1 ? 1.0 / (n - 1) : 0.0;
    for (int i = 0; i < n; i++) {
        fastf_t d = trim_offset(crv, i, coord, value), fi = i * step;
        int last = i == n - 1;
        fastf_t next = trim_offset(crv, last ? 0 : i + 1, coord, value);
        fastf_t fnext = last ? 0.0 : (i + 1) * step;
        if ((d < 0.0) == (next < 0.0))
            continue;
        fastf_t t = fi - (fnext - fi) * d / (next - d);
        found = 1;
        if (0.99 * t < *m)
            *m = 0.99 * t;
        if (0.99 * t + 0.01 > *M)
            *M = 0.99 * t + 0.01;
    }
    return found;
}

/* Splits crv at fraction f of its range into *a and *b. */
static void trim_split(const struct edge_g_cnurb *crv, fastf_t f, struct edge_g_cnurb **a,
                       struct edge_g_cnurb **b)
{
    fastf_t k0 = crv->k.knots[0], k1 = crv->k.knots[crv->k.k_size - 1];
    *a = nmg_nurb_c_xsplit(crv, (1.0 - f) * k0 + f * k1);
    *b = (struct edge_g_cnurb *)(*a)->l.forw;
    ku_list_dequeue(&(*a)->l); /* leaves *b linked to itself */
}

void nmg_trim_clip_cnurb(struct ku_list *plist, const struct edge_g_cnurb *crv, fastf_t u,
                         fastf_t v)
{
    fastf_t m, M;
    if (!trim_clip_range(crv, u, v, &m, &M))
        return;
    if (M - m < 0.2) {
        m = 0.3;
        M = 0.6;
    }
    struct edge_g_cnurb *a, *b;
    if (M - m > TRIM_SPLIT_FRACTION || (m <= 0.0 && M >= 1.0)) {
        /* a clip that hardly narrows, or does not, halves instead */
        trim_split(crv, 0.5, &a, &b);
        ku_list_insert(plist, &a->l);
        ku_list_insert(plist, &b->l);
        return;
    }
    if (m <= 0.0) { /* nothing before the crossing */
        trim_split(crv, M, &a, &b);
        ku_list_insert(plist, &a->l);
        ku_list_insert(plist, &b->l);
        return;
    }
    trim_split(crv, m, &a, &b);
    ku_list_insert(plist, &a->l);
    if (M >= 1.0) { /* nothing after it */
        ku_list_insert(plist, &b->l);
        return;
    }
    /* the second cut in the fraction of the piece that remains */
    struct edge_g_cnurb *c, *d;
    trim_split(b, (M - m) / (1.0 - m), &c, &d);
    nmg_nurb_free_cnurb(b);
    ku_list_insert(plist, &c->l);
    ku_list_insert(plist, &d->l);
}

/* 1 when the chord of crv crosses the ray from (u, v) towards +u. */
static int trim_chord_crosses(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v)
{
    fastf_t ua, va, ub, vb;
    trim_point(crv, 0, &ua, &va);
    trim_point(crv, crv->c_size - 1, &ub, &vb);
    if ((va > v) == (vb > v))
        return 0;
    return u < ua + (v - va) * (ub - ua) / (vb - va);
}

static int trim_subdivide(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, int depth);

/* The count of one piece by its case. */
static int trim_piece_count(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, int depth)
{
    switch (rt_trim_case(crv, u, v)) {
    case TRIM_CASE_ENDS: return nmg_trim_case_ends(crv, u, v);
    case TRIM_CASE_SUBDIVIDE: return trim_subdivide(crv, u, v, depth + 1);
    default: return 0;
    }
}

static int trim_subdivide(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, int depth)
{
    fastf_t pu, pv;
    for (int end = 0; end < 2; end++) {
        trim_point(crv, end ? crv->c_size - 1 : 0, &pu, &pv);
        if (sqrt((pu - u) * (pu - u) + (pv - v) * (pv - v)) < TRIM_NEAR)
            return 1;
    }
    if (depth >= TRIM_MAX_DEPTH)
        return trim_chord_crosses(crv, u, v);
    struct ku_list plist;
    ku_list_init(&plist);
    if (nmg_nurb_c_is_bezier(crv))
        nmg_trim_clip_cnurb(&plist, crv, u, v);
    else
        nmg_nurb_c_bezier_pieces(&plist, crv);
    unsigned char count = 0;
    int result = 0;
    while (!ku_list_is_empty(&plist)) {
        struct edge_g_cnurb *c = (struct edge_g_cnurb *)plist.forw;
        ku_list_dequeue(&c->l);
        if (result != 2)
            result = trim_piece_count(c, u, v, depth);
        if (result == 1)
            count++;
        nmg_nurb_free_cnurb(c);
    }
    return result == 2 ? 2 : count & 1;
}

int nmg_trim_case_subdivide(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v)
{
    return trim_subdivide(crv, u, v, 0);
}

/* The parameter attribute of vu as (u, v), divided by w when the curve is
 * rational; fatal without one. */
static void trim_vu_param(const struct loopuse *lu, const struct vertexuse *vu, int rational,
                          fastf_t *u, fastf_t *v)
{
    const struct vertexuse_a_cnurb *va = vu->a.cnurb_p;
    if (!va) {
        ku_log("nmg_uv_in_lu: Called with lu (%p) containing vu with no attribute!!!!\n",
               (const void *)lu);
        ku_bomb("nmg_uv_in_lu: Called with lu containing vu with no attribute!!!\n");
    }
    if (va->magic != NMG_VERTEXUSE_A_CNURB_MAGIC) {
        ku_log("nmg_uv_in_lu: Called with lu (%p) containing vu that is not CNURB!!!!\n",
               (const void *)lu);
        ku_bomb("nmg_uv_in_lu: Called with lu containing vu that is not CNURB!!!\n");
    }
    fastf_t w = rational ? va->param[2] : 1.0;
    *u = va->param[0] / w;
    *v = va->param[1] / w;
}

/* 1 when the straight edge between eu's two vertexuses crosses the ray
 * from (u, v) towards +u: exactly one end above v, the crossing beyond u. */
static int trim_line_crosses(const struct loopuse *lu, const struct edgeuse *eu,
                             const struct edge_g_cnurb *eg, fastf_t u, fastf_t v)
{
    fastf_t ua, va, ub, vb;
    int rational = eg->pt_type & 1;
    trim_vu_param(lu, eu->vu_p, rational, &ua, &va);
    trim_vu_param(lu, eu->eumate_p->vu_p, rational, &ub, &vb);
    if ((va > v) == (vb > v))
        return 0;
    return u < ua + (v - va) * (ub - ua) / (vb - va);
}

/* The crossings one edgeuse's curve adds. */
static int trim_edge_count(const struct loopuse *lu, const struct edgeuse *eu, fastf_t u, fastf_t v)
{
    if (!eu->g.magic_p) {
        ku_log("nmg_uv_in_lu: eu (%p) has no geometry!!!\n", (const void *)eu);
        ku_bomb("nmg_uv_in_lu: eu has no geometry!!!\n");
    }
    if (*eu->g.magic_p != NMG_EDGE_G_CNURB_MAGIC) {
        ku_log("nmg_uv_in_lu: Called with lu (%p) containing eu (%p) that is not CNURB!!!!\n",
               (const void *)lu, (const void *)eu);
        ku_bomb("nmg_uv_in_lu: Called with lu containing eu that is not CNURB!!!\n");
    }
    const struct edge_g_cnurb *eg = eu->g.cnurb_p;
    if (eg->order <= 0)
        return trim_line_crosses(lu, eu, eg, u, v);
    switch (rt_trim_case(eg, u, v)) {
    case TRIM_CASE_ENDS: return nmg_trim_case_ends(eg, u, v);
    case TRIM_CASE_SUBDIVIDE: return nmg_trim_case_subdivide(eg, u, v);
    default: return 0;
    }
}

int nmg_uv_in_lu(fastf_t u, fastf_t v, const struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        return 0;
    unsigned char count = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        NMG_CK_EDGEUSE(eu);
        count += (unsigned char)trim_edge_count(lu, eu, u, v);
    }
    return count & 1;
}
