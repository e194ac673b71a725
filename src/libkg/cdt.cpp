/*
 * cdt.cpp: constrained Delaunay triangulation of points and closed rings.
 *
 * All points go into a Delaunay triangulation inside an enclosing triangle
 * (incremental insertion, Lawson flips).  Each ring edge is then recovered:
 * a vertex lying exactly on it splits it, an edge it crosses is flipped
 * away when its quadrilateral is convex and queued again otherwise, and
 * the edges made on the way are re-legalised.  Winding numbers of the
 * outer ring and of the holes, counted from the enclosing triangle, pick
 * the domain.
 *
 * Invariant between operations: every triangle is counter-clockwise,
 * tn[] is symmetric (the neighbour across an edge lists us across the same
 * edge), the two sides of an edge in te[] agree on being constrained and
 * carry opposite winding changes, vt[v] is a triangle with corner v, and
 * no constrained edge is ever flipped.
 */
#include "libkg/cdt.h"

#include "ku/malloc.h"

#include <algorithm>
#include <math.h>
#include <string.h>

/* Enclosing vertices sit this many box sizes away from the points. */
#define CDT_ENCLOSE 32.0

static inline int32_t cdt_nx(int32_t i)
{
    return i == 2 ? 0 : i + 1;
}
static inline int32_t cdt_pv(int32_t i)
{
    return i == 0 ? 2 : i - 1;
}

static inline const double *cdt_pt(const struct kg_cdt *c, int32_t v)
{
    return c->xy + 2 * (size_t)v;
}

static double cdt_orient(const struct kg_cdt *c, int32_t a, int32_t b, int32_t p)
{
    return kg_cdt_orient2d(cdt_pt(c, a), cdt_pt(c, b), cdt_pt(c, p));
}

/* ---- growable scratch ---- */

static void *cdt_grow(void *buf, size_t *cap, size_t need, size_t elem, const char *label)
{
    if (need <= *cap)
        return buf;
    size_t ncap = *cap ? *cap : 16;
    while (ncap < need)
        ncap *= 2;
    *cap = ncap;
    return ku_realloc(buf, ncap * elem, label);
}

static void cdt_push_edge(struct kg_cdt *c, int32_t t, int32_t i)
{
    c->stack = (int32_t *)cdt_grow(c->stack, &c->cap_stack, 2 * (c->nstack + 1), sizeof(int32_t),
                                   "kg_cdt stack");
    c->stack[2 * c->nstack] = t;
    c->stack[2 * c->nstack + 1] = i;
    c->nstack++;
}

static void cdt_pair_push(int32_t **buf, size_t *n, size_t *cap, int32_t a, int32_t b,
                          const char *label)
{
    *buf = (int32_t *)cdt_grow(*buf, cap, 2 * (*n + 1), sizeof(int32_t), label);
    (*buf)[2 * *n] = a;
    (*buf)[2 * *n + 1] = b;
    (*n)++;
}

/* ---- triangles ---- */

static const struct kg_cdt_edge CDT_FREE_EDGE = { 0, 0, 0 };

static void cdt_set_tri(struct kg_cdt *c, int32_t t, int32_t a, int32_t b, int32_t d, int32_t na,
                        int32_t nb, int32_t nd, struct kg_cdt_edge fa, struct kg_cdt_edge fb,
                        struct kg_cdt_edge fd)
{
    int32_t *v = c->tv + 3 * (size_t)t, *n = c->tn + 3 * (size_t)t;
    struct kg_cdt_edge *f = c->te + 3 * (size_t)t;
    v[0] = a;
    v[1] = b;
    v[2] = d;
    n[0] = na;
    n[1] = nb;
    n[2] = nd;
    f[0] = fa;
    f[1] = fb;
    f[2] = fd;
    c->vt[a] = c->vt[b] = c->vt[d] = t;
}

static int32_t cdt_new_tri(struct kg_cdt *c)
{
    /* Capacity was sized for the final count (2 * vertices - 5). */
    if (c->ntri >= c->cap_tri)
        return -1;
    return c->ntri++;
}

/* In triangle u, make the edge that pointed to old point to now. */
static void cdt_relink(struct kg_cdt *c, int32_t u, int32_t old, int32_t now)
{
    if (u < 0)
        return;
    int32_t *n = c->tn + 3 * (size_t)u;
    for (int i = 0; i < 3; i++) {
        if (n[i] == old) {
            n[i] = now;
            return;
        }
    }
}

/* Index in u of the edge shared with t. */
static int32_t cdt_edge_to(const struct kg_cdt *c, int32_t u, int32_t t)
{
    const int32_t *n = c->tn + 3 * (size_t)u;
    return n[0] == t ? 0 : n[1] == t ? 1 : n[2] == t ? 2 : -1;
}

/* Flip the edge opposite corner i of t.  t becomes (p, q, d), its
 * neighbour (p, d, r), where t was (p, q, r) and d the far corner. */
static int cdt_flip(struct kg_cdt *c, int32_t t, int32_t i)
{
    int32_t u = c->tn[3 * (size_t)t + i];
    int32_t j = u >= 0 ? cdt_edge_to(c, u, t) : -1;
    if (j < 0)
        return -1;

    const int32_t *tv = c->tv + 3 * (size_t)t, *uv = c->tv + 3 * (size_t)u;
    const int32_t *tn = c->tn + 3 * (size_t)t, *un = c->tn + 3 * (size_t)u;
    const struct kg_cdt_edge *tf = c->te + 3 * (size_t)t, *uf = c->te + 3 * (size_t)u;
    int32_t p = tv[i], q = tv[cdt_nx(i)], r = tv[cdt_pv(i)], d = uv[j];
    int32_t A = tn[cdt_nx(i)], B = tn[cdt_pv(i)]; /* across r-p and p-q */
    struct kg_cdt_edge fA = tf[cdt_nx(i)], fB = tf[cdt_pv(i)];
    int32_t C = un[cdt_nx(j)], D = un[cdt_pv(j)]; /* across q-d and d-r */
    struct kg_cdt_edge fC = uf[cdt_nx(j)], fD = uf[cdt_pv(j)];

    cdt_set_tri(c, t, p, q, d, C, u, B, fC, CDT_FREE_EDGE, fB);
    cdt_set_tri(c, u, p, d, r, D, A, t, fD, fA, CDT_FREE_EDGE);
    c->vt[q] = t;
    c->vt[r] = u;
    cdt_relink(c, C, u, t);
    cdt_relink(c, A, t, u);
    return 0;
}

/* ---- legalisation ---- */

/* Flip every unconstrained edge on the stack that fails the empty-circle
 * test; apex >= 0 pushes only the far edges of each flip (after a point
 * insertion), apex < 0 all four. */
static int cdt_legalize(struct kg_cdt *c, int32_t apex)
{
    /* An edge flipped away never comes back (each flip lowers the lifted
	 * surface), so no run flips more often than there are vertex pairs;
	 * more means the triangulation is inconsistent. */
    size_t nv = (size_t)c->npts + 3;
    size_t budget = nv * (nv - 1) / 2;
    while (c->nstack > 0) {
        c->nstack--;
        int32_t t = c->stack[2 * c->nstack], i = c->stack[2 * c->nstack + 1];
        int32_t u = c->tn[3 * (size_t)t + i];
        if (u < 0 || c->te[3 * (size_t)t + i].constrained)
            continue;
        int32_t j = cdt_edge_to(c, u, t);
        if (j < 0)
            return KG_CDT_EINTERNAL;
        const int32_t *tv = c->tv + 3 * (size_t)t;
        int32_t d = c->tv[3 * (size_t)u + j];
        if (kg_cdt_incircle(cdt_pt(c, tv[0]), cdt_pt(c, tv[1]), cdt_pt(c, tv[2]), cdt_pt(c, d)) <=
            0)
            continue;
        int32_t p = tv[i];
        if (budget-- == 0 || cdt_flip(c, t, i) < 0)
            return KG_CDT_EINTERNAL;
        /* t = (p, q, d), u = (p, d, r) */
        if (apex >= 0 && p == apex) {
            cdt_push_edge(c, t, 0);
            cdt_push_edge(c, u, 0);
        } else {
            cdt_push_edge(c, t, 0);
            cdt_push_edge(c, t, 2);
            cdt_push_edge(c, u, 0);
            cdt_push_edge(c, u, 1);
        }
    }
    return KG_CDT_OK;
}

/* ---- point location and insertion ---- */

/* Triangle containing point v (on its border included), or -1. */
static int32_t cdt_locate(struct kg_cdt *c, int32_t v)
{
    const double *p = cdt_pt(c, v);
    int32_t t = c->last_tri;
    size_t limit = 4 * (size_t)c->ntri + 64;

    for (size_t step = 0; step < limit && t >= 0; step++) {
        const int32_t *tv = c->tv + 3 * (size_t)t;
        /* Rotating the first edge tried keeps the walk from cycling. */
        c->walk_seed = c->walk_seed * 1103515245U + 12345U;
        int32_t r = (int32_t)((c->walk_seed >> 16) % 3);
        int32_t next = -1;
        for (int k = 0; k < 3; k++) {
            int32_t i = (r + k) % 3;
            if (kg_cdt_orient2d(cdt_pt(c, tv[cdt_nx(i)]), cdt_pt(c, tv[cdt_pv(i)]), p) < 0) {
                next = c->tn[3 * (size_t)t + i];
                break;
            }
        }
        if (next < 0 && t >= 0) {
            int k;
            for (k = 0; k < 3; k++) {
                int32_t i = k;
                if (kg_cdt_orient2d(cdt_pt(c, tv[cdt_nx(i)]), cdt_pt(c, tv[cdt_pv(i)]), p) < 0)
                    break;
            }
            if (k == 3)
                return t;
            return -1; /* outside the enclosing triangle */
        }
        t = next;
    }

    /* Fallback, never needed on a Delaunay triangulation. */
    for (int32_t s = 0; s < c->ntri; s++) {
        const int32_t *tv = c->tv + 3 * (size_t)s;
        if (kg_cdt_orient2d(cdt_pt(c, tv[1]), cdt_pt(c, tv[2]), p) >= 0 &&
            kg_cdt_orient2d(cdt_pt(c, tv[2]), cdt_pt(c, tv[0]), p) >= 0 &&
            kg_cdt_orient2d(cdt_pt(c, tv[0]), cdt_pt(c, tv[1]), p) >= 0)
            return s;
    }
    return -1;
}

static int cdt_insert_inside(struct kg_cdt *c, int32_t t, int32_t p)
{
    int32_t t1 = cdt_new_tri(c), t2 = cdt_new_tri(c);
    if (t1 < 0 || t2 < 0)
        return KG_CDT_EINTERNAL;
    const int32_t *v = c->tv + 3 * (size_t)t, *n = c->tn + 3 * (size_t)t;
    const struct kg_cdt_edge *f = c->te + 3 * (size_t)t;
    int32_t a = v[0], b = v[1], d = v[2];
    int32_t na = n[0], nb = n[1], nd = n[2];
    struct kg_cdt_edge fa = f[0], fb = f[1], fd = f[2], z = CDT_FREE_EDGE;

    cdt_set_tri(c, t, p, b, d, na, t1, t2, fa, z, z);
    cdt_set_tri(c, t1, a, p, d, t, nb, t2, z, fb, z);
    cdt_set_tri(c, t2, a, b, p, t, t1, nd, z, z, fd);
    cdt_relink(c, nb, t, t1);
    cdt_relink(c, nd, t, t2);

    cdt_push_edge(c, t, 0);
    cdt_push_edge(c, t1, 1);
    cdt_push_edge(c, t2, 2);
    return cdt_legalize(c, p);
}

/* p on the edge opposite corner i of t. */
static int cdt_insert_on_edge(struct kg_cdt *c, int32_t t, int32_t i, int32_t p)
{
    int32_t u = c->tn[3 * (size_t)t + i];
    int32_t j = u >= 0 ? cdt_edge_to(c, u, t) : -1;
    if (j < 0)
        return KG_CDT_EINTERNAL;
    int32_t t2 = cdt_new_tri(c), u2 = cdt_new_tri(c);
    if (t2 < 0 || u2 < 0)
        return KG_CDT_EINTERNAL;

    const int32_t *tv = c->tv + 3 * (size_t)t, *uv = c->tv + 3 * (size_t)u;
    const int32_t *tn = c->tn + 3 * (size_t)t, *un = c->tn + 3 * (size_t)u;
    const struct kg_cdt_edge *tf = c->te + 3 * (size_t)t, *uf = c->te + 3 * (size_t)u;
    int32_t a = tv[i], b = tv[cdt_nx(i)], d_ = tv[cdt_pv(i)], e = uv[j];
    /* the halves of a split edge keep what it carried, side by side */
    struct kg_cdt_edge f = tf[i], g = uf[j], z = CDT_FREE_EDGE;
    int32_t A = tn[cdt_nx(i)], B = tn[cdt_pv(i)]; /* across d_-a and a-b */
    struct kg_cdt_edge fA = tf[cdt_nx(i)], fB = tf[cdt_pv(i)];
    int32_t C = un[cdt_nx(j)], D = un[cdt_pv(j)]; /* across b-e and e-d_ */
    struct kg_cdt_edge fC = uf[cdt_nx(j)], fD = uf[cdt_pv(j)];

    /* t = (a, b, p), t2 = (a, p, d_), u = (e, d_, p), u2 = (e, p, b) */
    cdt_set_tri(c, t, a, b, p, u2, t2, B, f, z, fB);
    cdt_set_tri(c, t2, a, p, d_, u, A, t, f, fA, z);
    cdt_set_tri(c, u, e, d_, p, t2, u2, D, g, z, fD);
    cdt_set_tri(c, u2, e, p, b, t, C, u, g, fC, z);
    cdt_relink(c, A, t, t2);
    cdt_relink(c, C, u, u2);

    cdt_push_edge(c, t, 2);
    cdt_push_edge(c, t2, 1);
    cdt_push_edge(c, u, 2);
    cdt_push_edge(c, u2, 1);
    return cdt_legalize(c, p);
}

static int cdt_insert(struct kg_cdt *c, int32_t p)
{
    int32_t t = cdt_locate(c, p);
    if (t < 0)
        return KG_CDT_EINTERNAL;
    c->last_tri = t;

    const int32_t *tv = c->tv + 3 * (size_t)t;
    const double *pp = cdt_pt(c, p);
    int zero = -1, nzero = 0;
    for (int i = 0; i < 3; i++) {
        const double *q = cdt_pt(c, tv[i]);
        if (q[0] == pp[0] && q[1] == pp[1])
            return KG_CDT_EDUP;
        if (kg_cdt_orient2d(cdt_pt(c, tv[cdt_nx(i)]), cdt_pt(c, tv[cdt_pv(i)]), pp) == 0) {
            zero = i;
            nzero++;
        }
    }
    if (nzero > 1)
        return KG_CDT_EDUP; /* on two edges: at their shared corner */
    if (nzero == 1)
        return cdt_insert_on_edge(c, t, zero, p);
    return cdt_insert_inside(c, t, p);
}

/* ---- edges by their vertices ---- */

/* The triangle and edge index of edge (a, b) seen from either side, or 0
 * when absent.  Walks the fan of a counter-clockwise, then clockwise when
 * the fan is open (a vertex of the enclosing triangle). */
static int cdt_find_edge(const struct kg_cdt *c, int32_t a, int32_t b, int32_t *tri, int32_t *edge)
{
    int32_t start = c->vt[a];
    for (int dir = 0; dir < 2; dir++) {
        int32_t t = start;
        int32_t limit = c->ntri + 1;
        do {
            const int32_t *v = c->tv + 3 * (size_t)t;
            int32_t k = v[0] == a ? 0 : v[1] == a ? 1 : v[2] == a ? 2 : -1;
            if (k < 0)
                return 0;
            if (v[cdt_nx(k)] == b) {
                *tri = t;
                *edge = cdt_pv(k);
                return 1;
            }
            if (v[cdt_pv(k)] == b) {
                *tri = t;
                *edge = cdt_nx(k);
                return 1;
            }
            /* counter-clockwise crosses edge a-r, clockwise edge a-q */
            t = c->tn[3 * (size_t)t + (dir == 0 ? cdt_nx(k) : cdt_pv(k))];
        } while (t >= 0 && t != start && --limit > 0);
        if (t >= 0)
            return 0; /* closed fan fully seen */
    }
    return 0;
}

/* Edge (t, i) now lies on a counter-clockwise ring running a -> b. */
static void cdt_mark_edge(struct kg_cdt *c, int32_t t, int32_t i, int32_t a, int hole)
{
    /* t lies left of a -> b (inside the ring) when its own corner order
	 * runs that edge from a */
    int16_t out = c->tv[3 * (size_t)t + cdt_nx(i)] == a ? -1 : 1;
    struct kg_cdt_edge *e = &c->te[3 * (size_t)t + i];
    e->constrained = 1;
    if (hole)
        e->wh = (int16_t)(e->wh + out);
    else
        e->wo = (int16_t)(e->wo + out);
    int32_t u = c->tn[3 * (size_t)t + i];
    int32_t j = u >= 0 ? cdt_edge_to(c, u, t) : -1;
    if (j >= 0) {
        e = &c->te[3 * (size_t)u + j];
        e->constrained = 1;
        if (hole)
            e->wh = (int16_t)(e->wh - out);
        else
            e->wo = (int16_t)(e->wo - out);
    }
}

/* Is b strictly ahead of a along the ray a -> target? */
static int cdt_ahead(const struct kg_cdt *c, int32_t a, int32_t target, int32_t b)
{
    const double *pa = cdt_pt(c, a), *pt = cdt_pt(c, target), *pb = cdt_pt(c, b);
    /* b is collinear here, so comparing one coordinate in the segment's
	 * dominant direction is exact. */
    double dx = pt[0] - pa[0], dy = pt[1] - pa[1];
    if (fabs(dx) >= fabs(dy))
        return dx > 0 ? pb[0] > pa[0] : pb[0] < pa[0];
    return dy > 0 ? pb[1] > pa[1] : pb[1] < pa[1];
}

/* ---- constraint recovery ---- */

/* Collect the edges crossed by segment a-b into the queue.  Returns 1 when
 * done (queue filled), 0 after pushing a split at a collinear vertex onto
 * the work list, or a negative code. */
static int cdt_collect_crossings(struct kg_cdt *c, int32_t a, int32_t b)
{
    /* Find the triangle of a's fan that the segment leaves through. */
    int32_t start = c->vt[a], t = start, q = -1, r = -1;
    int32_t limit = c->ntri + 1;
    int found = 0;
    do {
        const int32_t *v = c->tv + 3 * (size_t)t;
        int32_t k = v[0] == a ? 0 : v[1] == a ? 1 : v[2] == a ? 2 : -1;
        if (k < 0)
            return KG_CDT_EINTERNAL;
        int32_t vq = v[cdt_nx(k)], vr = v[cdt_pv(k)];
        double oq = cdt_orient(c, a, b, vq), orr = cdt_orient(c, a, b, vr);
        if (oq == 0 && cdt_ahead(c, a, b, vq)) {
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, vq, b, "kg_cdt work");
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, a, vq, "kg_cdt work");
            return 0;
        }
        if (orr == 0 && cdt_ahead(c, a, b, vr)) {
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, vr, b, "kg_cdt work");
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, a, vr, "kg_cdt work");
            return 0;
        }
        if (oq < 0 && orr > 0) {
            q = vq;
            r = vr;
            found = 1;
            break;
        }
        t = c->tn[3 * (size_t)t + cdt_nx(k)];
    } while (t >= 0 && t != start && --limit > 0);
    if (!found)
        return KG_CDT_EINTERNAL;

    /* Walk across the strip of triangles the segment passes through;
	 * q stays right of a->b, r left. */
    c->qhead = c->qtail = 0;
    for (;;) {
        int32_t i0, e0;
        if (!cdt_find_edge(c, q, r, &i0, &e0))
            return KG_CDT_EINTERNAL;
        /* the side of edge q-r away from a: the triangle where q->r runs
		 * clockwise, i.e. where the corner order is (r, q, w) */
        int32_t side = i0;
        const int32_t *sv = c->tv + 3 * (size_t)side;
        if (!(sv[cdt_nx(e0)] == r && sv[cdt_pv(e0)] == q)) {
            side = c->tn[3 * (size_t)i0 + e0];
            if (side < 0)
                return KG_CDT_EINTERNAL;
            e0 = cdt_edge_to(c, side, i0);
            if (e0 < 0)
                return KG_CDT_EINTERNAL;
            sv = c->tv + 3 * (size_t)side;
        }
        if (c->te[3 * (size_t)side + e0].constrained)
            return KG_CDT_ECROSS;
        c->queue = (int32_t *)cdt_grow(c->queue, &c->cap_queue, 2 * (c->qtail + 1), sizeof(int32_t),
                                       "kg_cdt queue");
        c->queue[2 * c->qtail] = q;
        c->queue[2 * c->qtail + 1] = r;
        c->qtail++;

        int32_t w = sv[e0];
        if (w == b)
            return 1;
        double ow = cdt_orient(c, a, b, w);
        if (ow == 0) {
            c->qhead = c->qtail = 0;
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, w, b, "kg_cdt work");
            cdt_pair_push(&c->work, &c->nwork, &c->cap_work, a, w, "kg_cdt work");
            return 0;
        }
        if (ow < 0)
            q = w;
        else
            r = w;
        if (c->qtail > (size_t)c->ntri)
            return KG_CDT_EINTERNAL;
    }
}

/* Do segments a-b and p-d cross at a point inside both?  Shared end
 * points do not count. */
static int cdt_crosses(const struct kg_cdt *c, int32_t a, int32_t b, int32_t p, int32_t d)
{
    if (p == a || p == b || d == a || d == b)
        return 0;
    double op = cdt_orient(c, a, b, p), od = cdt_orient(c, a, b, d);
    if (!((op > 0 && od < 0) || (op < 0 && od > 0)))
        return 0;
    double oa = cdt_orient(c, p, d, a), ob = cdt_orient(c, p, d, b);
    return (oa > 0 && ob < 0) || (oa < 0 && ob > 0);
}

/* Flip away the queued crossing edges until a-b is an edge. */
static int cdt_flip_crossings(struct kg_cdt *c, int32_t a, int32_t b)
{
    size_t k = c->qtail - c->qhead;
    size_t budget = 4 * k * k + 64 * k + 1024;
    c->nfresh = 0;

    while (c->qhead < c->qtail) {
        if (budget-- == 0)
            return KG_CDT_EINTERNAL;
        int32_t u = c->queue[2 * c->qhead], v = c->queue[2 * c->qhead + 1];
        c->qhead++;
        int32_t t, i;
        if (!cdt_find_edge(c, u, v, &t, &i))
            return KG_CDT_EINTERNAL;
        int32_t n = c->tn[3 * (size_t)t + i];
        int32_t j = n >= 0 ? cdt_edge_to(c, n, t) : -1;
        if (j < 0)
            return KG_CDT_EINTERNAL;
        int32_t p = c->tv[3 * (size_t)t + i], d = c->tv[3 * (size_t)n + j];
        double o1 = cdt_orient(c, p, d, u), o2 = cdt_orient(c, p, d, v);

        if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) {
            /* Not strictly convex: try again after other flips. */
            if (c->qhead > 0 && c->qtail * 2 >= c->cap_queue) {
                size_t live = c->qtail - c->qhead;
                memmove(c->queue, c->queue + 2 * c->qhead, 2 * live * sizeof(int32_t));
                c->qhead = 0;
                c->qtail = live;
            }
            c->queue = (int32_t *)cdt_grow(c->queue, &c->cap_queue, 2 * (c->qtail + 1),
                                           sizeof(int32_t), "kg_cdt queue");
            c->queue[2 * c->qtail] = u;
            c->queue[2 * c->qtail + 1] = v;
            c->qtail++;
            continue;
        }
        if (cdt_flip(c, t, i) < 0)
            return KG_CDT_EINTERNAL;
        if (cdt_crosses(c, a, b, p, d)) {
            c->queue = (int32_t *)cdt_grow(c->queue, &c->cap_queue, 2 * (c->qtail + 1),
                                           sizeof(int32_t), "kg_cdt queue");
            c->queue[2 * c->qtail] = p;
            c->queue[2 * c->qtail + 1] = d;
            c->qtail++;
        } else {
            cdt_pair_push(&c->fresh, &c->nfresh, &c->cap_fresh, p, d, "kg_cdt fresh");
        }
    }
    return KG_CDT_OK;
}

static int cdt_insert_segment(struct kg_cdt *c, int32_t a0, int32_t b0, int hole)
{
    c->nwork = 0;
    cdt_pair_push(&c->work, &c->nwork, &c->cap_work, a0, b0, "kg_cdt work");

    /* Each split is at a distinct vertex on a0-b0, so no segment takes
	 * more than two pieces per vertex; more means a predicate and the
	 * triangulation disagree. */
    size_t budget = 2 * (size_t)c->npts + 8;
    while (c->nwork > 0) {
        if (budget-- == 0)
            return KG_CDT_EINTERNAL;
        c->nwork--;
        int32_t a = c->work[2 * c->nwork], b = c->work[2 * c->nwork + 1];
        if (a == b)
            continue;
        int32_t t, i;
        if (!cdt_find_edge(c, a, b, &t, &i)) {
            int rc = cdt_collect_crossings(c, a, b);
            if (rc < 0)
                return rc;
            if (rc == 0)
                continue; /* split at a vertex; halves are on the work list */
            rc = cdt_flip_crossings(c, a, b);
            if (rc < 0)
                return rc;
            if (!cdt_find_edge(c, a, b, &t, &i))
                return KG_CDT_EINTERNAL;
            cdt_mark_edge(c, t, i, a, hole);
            /* Restore the empty-circle property among the new edges. */
            for (size_t k = 0; k < c->nfresh; k++) {
                int32_t ft, fi;
                if (cdt_find_edge(c, c->fresh[2 * k], c->fresh[2 * k + 1], &ft, &fi))
                    cdt_push_edge(c, ft, fi);
            }
            rc = cdt_legalize(c, -1);
            if (rc < 0)
                return rc;
            continue;
        }
        cdt_mark_edge(c, t, i, a, hole);
    }
    return KG_CDT_OK;
}

/* ---- domain ---- */

struct cdt_wind {
    int32_t wo, wh;
    int32_t seen;
};

static int cdt_in_domain(const struct kg_cdt *c, const struct cdt_wind *w, int32_t t)
{
    const int32_t *v = c->tv + 3 * (size_t)t;
    return w[t].wo != 0 && w[t].wh == 0 && v[0] < c->npts && v[1] < c->npts && v[2] < c->npts;
}

/* Keep the triangles inside the outer ring (winding number not 0) and
 * outside every hole (hole winding number 0), counting from a triangle
 * at an enclosing vertex, which is outside everything. */
static void cdt_collect_domain(struct kg_cdt *c)
{
    int32_t nt = c->ntri;
    struct cdt_wind *w =
        (struct cdt_wind *)ku_calloc((size_t)nt, sizeof(struct cdt_wind), "kg_cdt winding");
    int32_t *todo = (int32_t *)ku_malloc((size_t)nt * sizeof(int32_t), "kg_cdt flood");
    size_t ntodo = 0;

    int32_t seed = c->vt[c->npts];
    w[seed].seen = 1;
    todo[ntodo++] = seed;
    while (ntodo > 0) {
        int32_t t = todo[--ntodo];
        for (int i = 0; i < 3; i++) {
            int32_t u = c->tn[3 * (size_t)t + i];
            if (u < 0 || w[u].seen)
                continue;
            const struct kg_cdt_edge *e = &c->te[3 * (size_t)t + i];
            w[u].wo = w[t].wo + e->wo;
            w[u].wh = w[t].wh + e->wh;
            w[u].seen = 1;
            todo[ntodo++] = u;
        }
    }

    size_t count = 0;
    for (int32_t t = 0; t < nt; t++)
        count += cdt_in_domain(c, w, t);
    c->ntris = count;
    c->tris = count ? (int32_t *)ku_malloc(3 * count * sizeof(int32_t), "kg_cdt triangles") : NULL;
    count = 0;
    for (int32_t t = 0; t < nt; t++) {
        if (cdt_in_domain(c, w, t)) {
            memcpy(c->tris + 3 * count, c->tv + 3 * (size_t)t, 3 * sizeof(int32_t));
            count++;
        }
    }
    ku_free(todo, "kg_cdt flood");
    ku_free(w, "kg_cdt winding");
}

/* Is the ring clockwise?  Decided exactly at its lowest-leftmost vertex,
 * where a simple ring is convex; by the shoelace sum when that corner is
 * flat (a degenerate ring). */
static int cdt_ring_clockwise(const struct kg_cdt *c, const struct kg_cdt_ring *ring)
{
    const int32_t *ids = c->ring_ids + ring->start;
    size_t n = ring->len, m = 0;
    if (n < 3)
        return 0;
    for (size_t k = 1; k < n; k++) {
        const double *p = cdt_pt(c, ids[k]), *q = cdt_pt(c, ids[m]);
        if (p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]))
            m = k;
    }
    double o = cdt_orient(c, ids[(m + n - 1) % n], ids[m], ids[(m + 1) % n]);
    if (o != 0)
        return o < 0;
    long double s = 0;
    for (size_t k = 0, j = n - 1; k < n; j = k++) {
        const double *p = cdt_pt(c, ids[j]), *q = cdt_pt(c, ids[k]);
        s += (long double)p[0] * q[1] - (long double)q[0] * p[1];
    }
    return s < 0;
}

/* ---- ordering ---- */

/* Position of (x, y) on a Hilbert curve over a 2^16 grid. */
static uint64_t cdt_hilbert(uint32_t x, uint32_t y)
{
    uint64_t d = 0;
    for (uint32_t s = 1U << 15; s > 0; s >>= 1) {
        uint32_t rx = (x & s) ? 1 : 0;
        uint32_t ry = (y & s) ? 1 : 0;
        d += (uint64_t)s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFFU - x;
                y = 0xFFFFU - y;
            }
            uint32_t tmp = x;
            x = y;
            y = tmp;
        }
    }
    return d;
}

/* ---- entry points ---- */

void kg_cdt_init(struct kg_cdt *c)
{
    memset(c, 0, sizeof(*c));
    c->magic = KG_CDT_MAGIC;
    c->last_tri = 0;
    c->walk_seed = 0x2545F491U;
}

int32_t kg_cdt_add_point(struct kg_cdt *c, double x, double y)
{
    size_t cap = (size_t)c->cap_pts;
    /* room for the enclosing vertices too */
    c->xy =
        (double *)cdt_grow(c->xy, &cap, (size_t)c->npts + 4, 2 * sizeof(double), "kg_cdt points");
    c->cap_pts = cap > (size_t)INT32_MAX ? INT32_MAX : (int32_t)cap;
    c->xy[2 * (size_t)c->npts] = x;
    c->xy[2 * (size_t)c->npts + 1] = y;
    return c->npts++;
}

void kg_cdt_add_ring(struct kg_cdt *c, const int32_t *ids, size_t n, int hole)
{
    c->ring_ids = (int32_t *)cdt_grow(c->ring_ids, &c->cap_ring_ids, c->nring_ids + n,
                                      sizeof(int32_t), "kg_cdt rings");
    if (n)
        memcpy(c->ring_ids + c->nring_ids, ids, n * sizeof(int32_t));
    c->rings = (struct kg_cdt_ring *)cdt_grow(c->rings, &c->cap_rings, c->nrings + 1,
                                              sizeof(struct kg_cdt_ring), "kg_cdt rings");
    c->rings[c->nrings].start = c->nring_ids;
    c->rings[c->nrings].len = n;
    c->rings[c->nrings].hole = hole;
    c->nrings++;
    c->nring_ids += n;
}

/* Does scaling every coordinate by 2^-e keep it exact? */
static int cdt_scale_exact(const struct kg_cdt *c, int e)
{
    for (size_t k = 0; k < 2 * (size_t)c->npts; k++)
        if (ldexp(ldexp(c->xy[k], -e), e) != c->xy[k])
            return 0;
    return 1;
}

/* Scale the points by a power of two so they lie within [-1, 1], where
 * the predicates' quick evaluations work and the enclosing triangle is
 * far from overflow.  Scaling must stay exact: when bringing them down
 * would round a subnormal coordinate, they are scaled only as far as the
 * enclosing triangle needs (largest magnitude below 2^1016), or not at
 * all.  Returns 0, or -1 when even that cannot be done exactly. */
static int cdt_rescale(struct kg_cdt *c, double mag)
{
    int e = ilogb(mag) + 1; /* mag < 2^e */
    if (e > 0 && !cdt_scale_exact(c, e)) {
        e = ilogb(mag) - 1015;
        if (e < 0)
            e = 0;
        if (e > 0 && !cdt_scale_exact(c, e))
            return -1;
    }
    if (e != 0) /* scaling up never rounds: the result stays below 1 */
        for (size_t k = 0; k < 2 * (size_t)c->npts; k++)
            c->xy[k] = ldexp(c->xy[k], -e);
    return 0;
}

static int cdt_build(struct kg_cdt *c)
{
    int32_t n = c->npts;
    if (n < 1 || n > (INT32_MAX - 8) / 2)
        return KG_CDT_ERANGE;
    for (size_t k = 0; k < c->nring_ids; k++)
        if (c->ring_ids[k] < 0 || c->ring_ids[k] >= n)
            return KG_CDT_ERANGE;

    double mag = 0;
    for (size_t k = 0; k < 2 * (size_t)n; k++) {
        if (!isfinite(c->xy[k]))
            return KG_CDT_ERANGE;
        mag = fmax(mag, fabs(c->xy[k]));
    }
    if (mag > 0 && cdt_rescale(c, mag) < 0)
        return KG_CDT_ERANGE;

    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (int32_t v = 0; v < n; v++) {
        double x = c->xy[2 * (size_t)v], y = c->xy[2 * (size_t)v + 1];
        min_x = fmin(min_x, x);
        min_y = fmin(min_y, y);
        max_x = fmax(max_x, x);
        max_y = fmax(max_y, y);
    }
    double span = fmax(max_x - min_x, max_y - min_y);
    if (!(span > 0))
        span = 1.0;
    double cx = 0.5 * (min_x + max_x), cy = 0.5 * (min_y + max_y);
    double big = CDT_ENCLOSE * span;

    /* enclosing triangle, counter-clockwise */
    double *e = c->xy + 2 * (size_t)n;
    e[0] = cx - big;
    e[1] = cy - big;
    e[2] = cx + big;
    e[3] = cy - big;
    e[4] = cx;
    e[5] = cy + big;

    int32_t nv = n + 3;
    c->cap_tri = 2 * nv - 5 + 2;
    c->tv = (int32_t *)ku_malloc(3 * (size_t)c->cap_tri * sizeof(int32_t), "kg_cdt tv");
    c->tn = (int32_t *)ku_malloc(3 * (size_t)c->cap_tri * sizeof(int32_t), "kg_cdt tn");
    c->te = (struct kg_cdt_edge *)ku_malloc(3 * (size_t)c->cap_tri * sizeof(struct kg_cdt_edge),
                                            "kg_cdt te");
    c->vt = (int32_t *)ku_malloc((size_t)nv * sizeof(int32_t), "kg_cdt vt");
    for (int32_t v = 0; v < nv; v++)
        c->vt[v] = -1;
    c->ntri = 1;
    cdt_set_tri(c, 0, n, n + 1, n + 2, -1, -1, -1, CDT_FREE_EDGE, CDT_FREE_EDGE, CDT_FREE_EDGE);

    /* insert in Hilbert order so each walk starts near its target */
    uint64_t *order = (uint64_t *)ku_malloc((size_t)n * sizeof(uint64_t), "kg_cdt order");
    double scale = 65535.0 / fmax(max_x - min_x, fmax(max_y - min_y, 1e-300));
    for (int32_t v = 0; v < n; v++) {
        double hx = (c->xy[2 * (size_t)v] - min_x) * scale;
        double hy = (c->xy[2 * (size_t)v + 1] - min_y) * scale;
        uint32_t ix = (uint32_t)fmin(fmax(hx, 0.0), 65535.0);
        uint32_t iy = (uint32_t)fmin(fmax(hy, 0.0), 65535.0);
        order[v] = (cdt_hilbert(ix, iy) << 32) | (uint32_t)v;
    }
    std::sort(order, order + n);
    int rc = KG_CDT_OK;
    for (int32_t k = 0; k < n && rc == KG_CDT_OK; k++)
        rc = cdt_insert(c, (int32_t)(order[k] & 0xFFFFFFFFU));
    ku_free(order, "kg_cdt order");
    if (rc != KG_CDT_OK)
        return rc;

    for (size_t r = 0; r < c->nrings && rc == KG_CDT_OK; r++) {
        struct kg_cdt_ring *ring = &c->rings[r];
        if (cdt_ring_clockwise(c, ring))
            std::reverse(c->ring_ids + ring->start, c->ring_ids + ring->start + ring->len);
        for (size_t k = 0; k < ring->len && rc == KG_CDT_OK; k++) {
            int32_t a = c->ring_ids[ring->start + k];
            int32_t b = c->ring_ids[ring->start + (k + 1) % ring->len];
            rc = cdt_insert_segment(c, a, b, ring->hole);
        }
    }
    if (rc != KG_CDT_OK)
        return rc;

    cdt_collect_domain(c);
    return KG_CDT_OK;
}

int kg_cdt_triangulate(struct kg_cdt *c)
{
    int rc = cdt_build(c);
    if (rc != KG_CDT_OK) {
        if (c->tris)
            ku_free(c->tris, "kg_cdt triangles");
        c->tris = NULL;
        c->ntris = 0;
    }
    return rc;
}

void kg_cdt_free(struct kg_cdt *c)
{
    void *bufs[] = { c->xy, c->ring_ids, c->rings, c->tv,    c->tn,   c->te,
                     c->vt, c->stack,    c->queue, c->fresh, c->work, c->tris };
    for (size_t i = 0; i < sizeof(bufs) / sizeof(bufs[0]); i++)
        if (bufs[i])
            ku_free(bufs[i], "kg_cdt");
    memset(c, 0, sizeof(*c));
}
