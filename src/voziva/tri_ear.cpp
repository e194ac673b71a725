/*
 * tri_ear.cpp: the ear clipper that finishes a face when the loop cutter
 * fails on it.
 *
 * Each outer loop with its holes is flattened with the outward normal onto
 * +Z and triangulated by the ear clipper.  Vertices lying within dist of
 * the chord of their neighbours are left out of the ear clipper's rings
 * and put back as fans inside the triangle on that chord, so no sliver is
 * made.  The triangles are then realised in the topology: each hole is
 * joined to the outer loop along one triangle edge (nmg_join_2loops), and
 * the joined loop is cut ear by ear along the others (nmg_cut_loop), so
 * the face's boundary edges stay.
 *
 * Invariant: the triangle table maps every directed triangle edge (u, v),
 * counter-clockwise, to its third vertex; an edgeuse pair a->b, b->c of the
 * loop is an ear exactly when (a, b) maps to c.  Scratch tables come from
 * nmg_calloc and hold no destructor; they are released before returning.
 */
#include <math.h>
#include <string.h>

#include "kg/tri.h"
#include "kn/mat.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_tri2d.h"


/* ---- Scratch tables ---- */

/* vertex -> id (open addressing, capacity a power of two). */
struct ear_vmap {
    const struct vertex **key;
    int32_t *val;
    size_t cap;
    int32_t count;
};

/* directed edge (u, v) -> third vertex of the triangle on its left. */
struct ear_emap {
    uint64_t *key; /* 0 is empty */
    int32_t *val;
    size_t cap;
};

/* One outer loop's triangulation state. */
struct ear_state {
    struct ear_vmap vm;
    struct ear_emap em;
    const struct vertex **verts; /* by id */
    double (*xy)[2];             /* by id */
    uint8_t *used;               /* by id: a corner of some triangle */
    int32_t (*flat)[3];          /* slivers: long edge u, w and the vertex on it */
    size_t nflat;
    size_t nverts_cap;
};

static size_t ear_hash(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return (size_t)k;
}

static size_t ear_pow2(size_t n)
{
    size_t c = 16;
    while (c < 2 * n)
        c <<= 1;
    return c;
}

static void ear_vmap_init(struct ear_vmap *m, size_t n)
{
    m->cap = ear_pow2(n);
    m->key = (const struct vertex **)nmg_calloc(m->cap, sizeof(*m->key), "tri vmap");
    m->val = (int32_t *)nmg_calloc(m->cap, sizeof(*m->val), "tri vmap");
    m->count = 0;
}

/* The id of v, made when new (ids count up from 0). */
static int32_t ear_vmap_id(struct ear_vmap *m, const struct vertex *v, int make)
{
    size_t i = ear_hash((uint64_t)(uintptr_t)v) & (m->cap - 1);
    while (m->key[i]) {
        if (m->key[i] == v)
            return m->val[i];
        i = (i + 1) & (m->cap - 1);
    }
    if (!make)
        return -1;
    m->key[i] = v;
    m->val[i] = m->count;
    return m->count++;
}

static void ear_emap_init(struct ear_emap *m, size_t n)
{
    m->cap = ear_pow2(n);
    m->key = (uint64_t *)nmg_calloc(m->cap, sizeof(*m->key), "tri emap");
    m->val = (int32_t *)nmg_calloc(m->cap, sizeof(*m->val), "tri emap");
}

static uint64_t ear_ekey(int32_t u, int32_t v)
{
    return (((uint64_t)(uint32_t)u << 32) | (uint32_t)v) + 1;
}

static void ear_emap_put(struct ear_emap *m, int32_t u, int32_t v, int32_t k)
{
    uint64_t key = ear_ekey(u, v);
    size_t i = ear_hash(key) & (m->cap - 1);
    while (m->key[i] && m->key[i] != key)
        i = (i + 1) & (m->cap - 1);
    m->key[i] = key;
    m->val[i] = k;
}

static int32_t ear_emap_get(const struct ear_emap *m, int32_t u, int32_t v)
{
    uint64_t key = ear_ekey(u, v);
    size_t i = ear_hash(key) & (m->cap - 1);
    while (m->key[i]) {
        if (m->key[i] == key)
            return m->val[i];
        i = (i + 1) & (m->cap - 1);
    }
    return -1;
}

static void ear_state_free(struct ear_state *st)
{
    nmg_free(st->vm.key, "tri vmap");
    nmg_free(st->vm.val, "tri vmap");
    nmg_free(st->em.key, "tri emap");
    nmg_free(st->em.val, "tri emap");
    nmg_free(st->verts, "tri verts");
    nmg_free(st->xy, "tri xy");
    nmg_free(st->used, "tri used");
    nmg_free(st->flat, "tri flat");
}

/* ---- Loops ---- */

static int ear_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

static size_t ear_len(const struct loopuse *lu)
{
    return ear_has_edges(lu) ? ku_list_len(&lu->down_hd) : 0;
}

static struct edgeuse *ear_next(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.forw;
    return (struct edgeuse *)(p == hd ? p->forw : p);
}

static struct edgeuse *ear_prev(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = eu->l.back;
    return (struct edgeuse *)(p == hd ? p->back : p);
}

/* The outward normal of fu. */
static void ear_normal(vect_t n, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0))
        KN_VREVERSE(n, n);
}




/* ---- Flattening and the ear clipper ---- */

/* The id of v with its flattened point. */
static int32_t ear_add_vertex(struct ear_state *st, const struct vertex *v, const mat_t mat)
{
    int32_t before = st->vm.count;
    int32_t id = ear_vmap_id(&st->vm, v, 1);
    if (id == before) {
        point_t q;
        KN_MAT4X3PNT(q, mat, v->vg_p->coord);
        st->verts[id] = v;
        st->xy[id][0] = q[0];
        st->xy[id][1] = q[1];
    }
    return id;
}

static double ear_area2(const double *a, const double *b, const double *c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

/* The triangle a, b, c has an area within dist_sq (the loop-area
 * tolerance) and b lies strictly between a and c: b is on the chord. */
static int ear_on_chord(const double *a, const double *b, const double *c, const struct kn_tol *tol)
{
    double dx = c[0] - a[0], dy = c[1] - a[1];
    double len2 = dx * dx + dy * dy;
    if (len2 <= tol->dist_sq)
        return 0;
    double t = ((b[0] - a[0]) * dx + (b[1] - a[1]) * dy) / len2;
    if (t <= 0 || t >= 1)
        return 0;
    return fabs(ear_area2(a, c, b)) < 2 * tol->dist_sq;
}

/* One ring: the ids of a loop in loop order. */
struct ear_ring {
    int32_t *ids;
    uint8_t *dropped;
    size_t n;
};

static void ear_ring_fill(struct ear_ring *r, struct ear_state *st, const struct loopuse *lu,
                          const mat_t mat, const struct kn_tol *tol)
{
    r->n = ear_len(lu);
    r->ids = (int32_t *)nmg_calloc(r->n, sizeof(int32_t), "tri ring");
    r->dropped = (uint8_t *)nmg_calloc(r->n, 1, "tri ring");
    size_t i = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    r->ids[i++] = ear_add_vertex(st, eu->vu_p->v_p, mat);
    /* leave out vertices on the chord of their neighbours, never two in a
     * row, so each goes back onto the one chord it left */
    size_t kept = r->n;
    for (i = 0; i < r->n && kept > 3; i++) {
        int32_t prev = r->ids[(i + r->n - 1) % r->n], next = r->ids[(i + 1) % r->n];
        if (r->dropped[(i + r->n - 1) % r->n] || r->dropped[(i + 1) % r->n])
            continue;
        if (ear_on_chord(st->xy[prev], st->xy[r->ids[i]], st->xy[next], tol)) {
            r->dropped[i] = 1;
            kept--;
        }
    }
}

static void ear_ring_free(struct ear_ring *r)
{
    nmg_free(r->ids, "tri ring");
    nmg_free(r->dropped, "tri ring");
}

/* Enters triangle (a, b, c), turned counter-clockwise. */
static void ear_put_triangle(struct ear_state *st, int32_t a, int32_t b, int32_t c)
{
    if (ear_area2(st->xy[a], st->xy[b], st->xy[c]) < 0) {
        int32_t t = b;
        b = c;
        c = t;
    }
    ear_emap_put(&st->em, a, b, c);
    ear_emap_put(&st->em, b, c, a);
    ear_emap_put(&st->em, c, a, b);
}

static double ear_seg_distsq(const double *u, const double *w, const double *b);
static int ear_find_edge(const struct ear_state *st, int32_t b, const struct kn_tol *tol,
                         int32_t *u, int32_t *w);
static void ear_insert_on_edge(struct ear_state *st, int32_t u, int32_t w, int32_t b);

/* Enters a triangle of the ear clipper, or, when its area lies within
 * dist_sq, notes it as a sliver to be resolved by putting its middle
 * vertex on the neighbour across its long edge. */
static void ear_take_triangle(struct ear_state *st, int32_t a, int32_t b, int32_t c,
                              const struct kn_tol *tol)
{
    st->used[a] = st->used[b] = st->used[c] = 1;
    int32_t v[3] = { a, b, c };
    int longest = 0;
    double best = -1;
    for (int i = 0; i < 3; i++) {
        const double *p = st->xy[v[i]], *q = st->xy[v[(i + 1) % 3]];
        double d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
        if (d > best) {
            best = d;
            longest = i;
        }
    }
    int32_t u = v[longest], w = v[(longest + 1) % 3], m = v[(longest + 2) % 3];
    if (ear_on_chord(st->xy[u], st->xy[m], st->xy[w], tol)) {
        st->flat[st->nflat][0] = u;
        st->flat[st->nflat][1] = w;
        st->flat[st->nflat][2] = m;
        st->nflat++;
        return;
    }
    ear_put_triangle(st, a, b, c);
}

/* Each sliver's middle vertex goes onto the triangle across its long
 * edge (or, when that edge was split already, the edge it lies on). */
static void ear_fix_slivers(struct ear_state *st, const struct kn_tol *tol)
{
    for (size_t i = 0; i < st->nflat; i++) {
        int32_t u = st->flat[i][0], w = st->flat[i][1], b = st->flat[i][2];
        if (ear_emap_get(&st->em, u, w) < 0 && ear_emap_get(&st->em, w, u) < 0 &&
            !ear_find_edge(st, b, tol, &u, &w))
            ku_bomb("nmg_triangulate_fu(): a sliver lies on no triangle\n");
        ear_insert_on_edge(st, u, w, b);
    }
}

/* Runs the ear clipper over the kept points of the rings and enters its
 * triangles. */
static void ear_clip(struct ear_state *st, struct ear_ring *rings, size_t nrings,
                     const struct kn_tol *tol)
{
    size_t total = 0;
    for (size_t r = 0; r < nrings; r++)
        total += rings[r].n;
    point2d_t *pts = (point2d_t *)nmg_calloc(total, sizeof(point2d_t), "tri points");
    int32_t *pos_id = (int32_t *)nmg_calloc(total, sizeof(int32_t), "tri points");
    struct kg_ring2 *kr = (struct kg_ring2 *)nmg_calloc(nrings, sizeof(*kr), "tri rings");
    size_t at = 0;
    for (size_t r = 0; r < nrings; r++) {
        kr[r].pts = (const point2d_t *)&pts[at];
        for (size_t i = 0; i < rings[r].n; i++) {
            if (rings[r].dropped[i])
                continue;
            int32_t id = rings[r].ids[i];
            pts[at][0] = st->xy[id][0];
            pts[at][1] = st->xy[id][1];
            pos_id[at++] = id;
            kr[r].count++;
        }
    }
    uint32_t *tris = NULL;
    size_t n = kg_ear_clip_triangulate(&tris, kr, nrings);
    if (nmg_debug & NMG_DEBUG_TRI)
        ku_log("nmg_triangulate_fu(): %zu points, %zu rings, %zu triangles\n", at, nrings, n / 3);
    for (size_t i = 0; i + 2 < n; i += 3) {
        int32_t a = pos_id[tris[i]], b = pos_id[tris[i + 1]], c = pos_id[tris[i + 2]];
        if (a != b && b != c && a != c)
            ear_take_triangle(st, a, b, c, tol);
    }
    if (nmg_debug & NMG_DEBUG_TRI) {
        double sum = 0;
        for (size_t i = 0; i + 2 < n; i += 3)
            sum += fabs(ear_area2(pts[tris[i]], pts[tris[i + 1]], pts[tris[i + 2]])) / 2;
        ku_log("nmg_triangulate_fu(): triangles cover %g\n", sum);
        for (size_t r = 0; r < nrings; r++)
            ku_log("ring %zu: %zu points\n", r, kr[r].count);
    }
    ku_free(tris, "ear clip");
    nmg_free(pts, "tri points");
    nmg_free(pos_id, "tri points");
    nmg_free(kr, "tri rings");
}

/* Puts b on the triangle edge u-w: each triangle on a side of it becomes
 * two through b. */
static void ear_insert_on_edge(struct ear_state *st, int32_t u, int32_t w, int32_t b)
{
    int32_t k1 = ear_emap_get(&st->em, u, w), k2 = ear_emap_get(&st->em, w, u);
    ear_emap_put(&st->em, u, w, -1);
    ear_emap_put(&st->em, w, u, -1);
    if (k1 >= 0) {
        ear_emap_put(&st->em, u, b, k1);
        ear_emap_put(&st->em, b, k1, u);
        ear_emap_put(&st->em, k1, u, b);
        ear_emap_put(&st->em, b, w, k1);
        ear_emap_put(&st->em, w, k1, b);
        ear_emap_put(&st->em, k1, b, w);
    }
    if (k2 >= 0) {
        ear_emap_put(&st->em, w, b, k2);
        ear_emap_put(&st->em, b, k2, w);
        ear_emap_put(&st->em, k2, w, b);
        ear_emap_put(&st->em, b, u, k2);
        ear_emap_put(&st->em, u, k2, b);
        ear_emap_put(&st->em, k2, b, u);
    }
}

/* Squared distance of b from the segment u-w, or -1 when b does not lie
 * strictly between its ends. */
static double ear_seg_distsq(const double *u, const double *w, const double *b)
{
    double dx = w[0] - u[0], dy = w[1] - u[1];
    double len2 = dx * dx + dy * dy;
    if (len2 <= 0)
        return -1;
    double t = ((b[0] - u[0]) * dx + (b[1] - u[1]) * dy) / len2;
    if (t <= 0 || t >= 1)
        return -1;
    double c = ear_area2(u, w, b);
    return c * c / len2;
}

/* The triangle edge nearest b that b lies beside, within dist; 0 when
 * there is none. */
static int ear_find_edge(const struct ear_state *st, int32_t b, const struct kn_tol *tol,
                         int32_t *u, int32_t *w)
{
    double best = tol->dist_sq;
    int found = 0;
    for (size_t i = 0; i < st->em.cap; i++) {
        if (!st->em.key[i] || st->em.val[i] < 0)
            continue;
        uint64_t k = st->em.key[i] - 1;
        int32_t a = (int32_t)(k >> 32), c = (int32_t)(k & 0xffffffffu);
        if (a == b || c == b)
            continue;
        double d = ear_seg_distsq(st->xy[a], st->xy[c], st->xy[b]);
        if (d >= 0 && d < best) {
            best = d;
            *u = a;
            *w = c;
            found = 1;
        }
    }
    return found;
}

/* Puts every ring vertex no triangle uses (left out as lying on a chord,
 * or dropped by the ear clipper as collinear) on the triangle edge it lies
 * on.  Ring order first tries the edge from its predecessor to its next
 * used vertex. */
static void ear_insert_missing(struct ear_state *st, const struct ear_ring *rings, size_t nrings,
                               const struct kn_tol *tol)
{
    for (size_t r = 0; r < nrings; r++) {
        const struct ear_ring *g = &rings[r];
        for (size_t i = 0; i < g->n; i++) {
            int32_t b = g->ids[i];
            if (st->used[b])
                continue;
            int32_t u = g->ids[(i + g->n - 1) % g->n], w = -1;
            for (size_t j = (i + 1) % g->n; j != i; j = (j + 1) % g->n)
                if (st->used[g->ids[j]]) {
                    w = g->ids[j];
                    break;
                }
            int on = st->used[u] && w >= 0 &&
                     (ear_emap_get(&st->em, u, w) >= 0 || ear_emap_get(&st->em, w, u) >= 0);
            if (!on && !ear_find_edge(st, b, tol, &u, &w))
                ku_bomb("nmg_triangulate_fu(): a vertex lies on no triangle\n");
            ear_insert_on_edge(st, u, w, b);
            st->used[b] = 1;
        }
    }
}

/* The region left of the directed edge (u, v) is uncovered while the
 * face lies there: a ring edge without its triangle, or an inner edge with
 * a triangle on its right only.  Gaps come from the ear clipper dropping
 * vertices that turn collinear with their neighbours. */
static int ear_gap_edge(const struct ear_state *st, const struct ear_emap *ring, int32_t u,
                        int32_t v)
{
    if (ear_emap_get(&st->em, u, v) >= 0)
        return 0;
    if (ear_emap_get(ring, u, v) >= 0)
        return 1;
    return ear_emap_get(&st->em, v, u) >= 0 && ear_emap_get(ring, v, u) < 0;
}

struct ear_gaps {
    int32_t (*e)[2];
    size_t n, cap;
};

static void ear_gaps_add(struct ear_gaps *g, int32_t u, int32_t v)
{
    if (g->n == g->cap) {
        g->cap = g->cap ? 2 * g->cap : 16;
        g->e = (int32_t(*)[2])nmg_realloc(g->e, g->cap * sizeof(*g->e), "tri gaps");
    }
    g->e[g->n][0] = u;
    g->e[g->n][1] = v;
    g->n++;
}

/* Every gap edge of the table: ring edges and both sides of inner edges. */
static void ear_gaps_find(struct ear_gaps *g, const struct ear_state *st,
                          const struct ear_emap *ring, const struct ear_ring *rings, size_t nrings)
{
    g->n = 0;
    for (size_t r = 0; r < nrings; r++)
        for (size_t i = 0; i < rings[r].n; i++) {
            int32_t u = rings[r].ids[i], v = rings[r].ids[(i + 1) % rings[r].n];
            if (ear_gap_edge(st, ring, u, v))
                ear_gaps_add(g, u, v);
        }
    for (size_t i = 0; i < st->em.cap; i++) {
        if (!st->em.key[i] || st->em.val[i] < 0)
            continue;
        uint64_t k = st->em.key[i] - 1;
        int32_t u = (int32_t)(k >> 32), v = (int32_t)(k & 0xffffffffu);
        if (ear_gap_edge(st, ring, v, u))
            ear_gaps_add(g, v, u);
    }
}

/* Fills one gap polygon (ids in order, the region on their left): a flat
 * gap puts one vertex on its long edge, a triangle is entered, a larger
 * polygon goes through the ear clipper.  1 when something changed. */
static int ear_fill_gap(struct ear_state *st, const int32_t *ids, size_t k,
                        const struct kn_tol *tol)
{
    size_t longest = 0;
    double best = -1;
    for (size_t q = 0; q < k; q++) {
        const double *p0 = st->xy[ids[q]], *p1 = st->xy[ids[(q + 1) % k]];
        double d = (p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]);
        if (d > best) {
            best = d;
            longest = q;
        }
    }
    int32_t u = ids[longest], w = ids[(longest + 1) % k];
    double area2 = 0;
    for (size_t q = 0; q < k; q++) {
        const double *p0 = st->xy[ids[q]], *p1 = st->xy[ids[(q + 1) % k]];
        area2 += p0[0] * p1[1] - p1[0] * p0[1];
    }
    if (fabs(area2) < 2 * tol->dist_sq) {
        ear_insert_on_edge(st, u, w, ids[(longest + 2) % k]);
        return 1;
    }
    if (k == 3) {
        ear_put_triangle(st, ids[0], ids[1], ids[2]);
        return 1;
    }
    point2d_t *pts = (point2d_t *)nmg_calloc(k, sizeof(point2d_t), "tri gap");
    for (size_t q = 0; q < k; q++) {
        pts[q][0] = st->xy[ids[q]][0];
        pts[q][1] = st->xy[ids[q]][1];
    }
    struct kg_ring2 kr = { (const point2d_t *)pts, k };
    uint32_t *tris = NULL;
    size_t n = kg_ear_clip_triangulate(&tris, &kr, 1);
    for (size_t i = 0; i + 2 < n; i += 3)
        ear_put_triangle(st, ids[tris[i]], ids[tris[i + 1]], ids[tris[i + 2]]);
    ku_free(tris, "ear clip");
    nmg_free(pts, "tri gap");
    return n >= 3;
}

/* Follows the gap from gap edge i round to its start into poly (marking
 * its edges done); its length, or 0 when it does not close. */
static size_t ear_gap_cycle(const struct ear_gaps *g, const struct ear_emap *starts, uint8_t *done,
                            size_t i, int32_t *poly, size_t cap)
{
    size_t k = 0;
    int32_t start = g->e[i][0];
    for (;;) {
        done[i] = 1;
        if (k == cap)
            return 0;
        poly[k++] = g->e[i][0];
        int32_t at = g->e[i][1];
        if (at == start)
            return k;
        int32_t j = ear_emap_get(starts, at, -1);
        if (j < 0 || done[j])
            return 0;
        i = (size_t)j;
    }
}

/* Closes the gaps the ear clipper left, every gap found in a pass filled
 * unless an earlier fill of the pass touched it. */
static void ear_close_gaps(struct ear_state *st, const struct ear_ring *rings, size_t nrings,
                           const struct kn_tol *tol)
{
    struct ear_emap ring;
    size_t total = 0;
    for (size_t r = 0; r < nrings; r++)
        total += rings[r].n;
    ear_emap_init(&ring, total);
    for (size_t r = 0; r < nrings; r++)
        for (size_t i = 0; i < rings[r].n; i++)
            ear_emap_put(&ring, rings[r].ids[i], rings[r].ids[(i + 1) % rings[r].n], 1);
    struct ear_gaps g = { NULL, 0, 0 };
    int32_t *poly = (int32_t *)nmg_calloc(total + 1, sizeof(int32_t), "tri gap");
    for (size_t pass = 0; pass <= total; pass++) {
        ear_gaps_find(&g, st, &ring, rings, nrings);
        if (nmg_debug & NMG_DEBUG_TRI)
            ku_log("nmg_triangulate_fu(): pass %zu, %zu gap edges\n", pass, g.n);
        if (!g.n)
            break;
        struct ear_emap starts;
        ear_emap_init(&starts, g.n);
        for (size_t i = 0; i < g.n; i++)
            ear_emap_put(&starts, g.e[i][0], -1, (int32_t)i);
        uint8_t *done = (uint8_t *)nmg_calloc(g.n, 1, "tri gap");
        int filled = 0;
        for (size_t i = 0; i < g.n; i++) {
            if (done[i])
                continue;
            size_t k = ear_gap_cycle(&g, &starts, done, i, poly, total);
            int still = k >= 3;
            for (size_t q = 0; q < k && still; q++)
                still = ear_gap_edge(st, &ring, poly[q], poly[(q + 1) % k]);
            if (still && ear_fill_gap(st, poly, k, tol))
                filled = 1;
        }
        nmg_free(done, "tri gap");
        nmg_free(starts.key, "tri emap");
        nmg_free(starts.val, "tri emap");
        if (!filled)
            break;
    }
    nmg_free(poly, "tri gap");
    nmg_free(g.e, "tri gaps");
    nmg_free(ring.key, "tri emap");
    nmg_free(ring.val, "tri emap");
}

/* ---- Joining holes ---- */

static double ear_angle(const double *from, const double *to)
{
    return atan2(to[1] - from[1], to[0] - from[0]);
}

/* The counter-clockwise angle from a0 to a, in [0, 2 pi). */
static double ear_ccw(double a0, double a)
{
    double d = fmod(a - a0, 2 * M_PI);
    return d < 0 ? d + 2 * M_PI : d;
}

static int32_t ear_id(struct ear_state *st, const struct vertex *v)
{
    return ear_vmap_id(&st->vm, v, 0);
}

/* The use of vertex id u on lu whose face-side corner (left of the loop)
 * holds direction dir; the first use when none does. */
static struct vertexuse *ear_use_facing(struct ear_state *st, const struct loopuse *lu, int32_t u,
                                        double dir)
{
    struct vertexuse *first = NULL, *vu;
    KU_LIST_FOR(vu, struct vertexuse, &st->verts[u]->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC || vu->up.eu_p->up.lu_p != lu)
            continue;
        if (!first)
            first = vu;
        const struct edgeuse *eu = vu->up.eu_p;
        int32_t n = ear_id(st, eu->eumate_p->vu_p->v_p);
        int32_t p = ear_id(st, ear_prev(eu)->vu_p->v_p);
        double a0 = ear_angle(st->xy[u], st->xy[n]);
        double wedge = ear_ccw(a0, ear_angle(st->xy[u], st->xy[p]));
        if (wedge == 0)
            wedge = 2 * M_PI;
        double d = ear_ccw(a0, dir);
        if (d > 0 && d < wedge)
            return vu;
    }
    return first;
}

/* Direction into the area a hole cuts out, at its use vu. */
static double ear_into_hole(struct ear_state *st, const struct vertexuse *vu)
{
    const struct edgeuse *eu = vu->up.eu_p;
    int32_t v = ear_id(st, vu->v_p);
    int32_t n = ear_id(st, eu->eumate_p->vu_p->v_p);
    int32_t p = ear_id(st, ear_prev(eu)->vu_p->v_p);
    double ap = ear_angle(st->xy[v], st->xy[p]);
    double span = ear_ccw(ap, ear_angle(st->xy[v], st->xy[n]));
    return ap + span / 2;
}

/* Joins hole h into outer: at a vertex they share, else along the first
 * triangle edge from a joined vertex to a vertex of h.  0 when neither
 * exists yet. */
static int ear_join_hole(struct ear_state *st, struct loopuse *outer, struct loopuse *h,
                         const uint8_t *joined)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &h->down_hd)
    {
        int32_t v = ear_id(st, eu->vu_p->v_p);
        if (joined[v]) {
            struct vertexuse *ovu = ear_use_facing(st, outer, v, ear_into_hole(st, eu->vu_p));
            nmg_join_2loops(ovu, eu->vu_p);
            return 1;
        }
    }
    KU_LIST_FOR(eu, struct edgeuse, &h->down_hd)
    {
        /* the triangles round v, counter-clockwise from the hole edge v-w:
         * (v, w) -> k, (v, k) -> k2, ... */
        int32_t v = ear_id(st, eu->vu_p->v_p);
        int32_t w = ear_id(st, eu->eumate_p->vu_p->v_p);
        int32_t k = ear_emap_get(&st->em, v, w);
        for (int guard = 0; k >= 0 && guard < st->vm.count; guard++) {
            if (joined[k]) {
                struct vertexuse *ovu =
                    ear_use_facing(st, outer, k, ear_angle(st->xy[k], st->xy[v]));
                nmg_join_2loops(ovu, eu->vu_p);
                return 1;
            }
            k = ear_emap_get(&st->em, v, k);
            if (k == w)
                break;
        }
    }
    return 0;
}

/* Joins every hole into outer, each along one triangle edge. */
static void ear_join_holes(struct ear_state *st, struct loopuse *outer, struct loopuse **holes,
                           size_t nholes)
{
    uint8_t *joined = (uint8_t *)nmg_calloc((size_t)st->vm.count + 1, 1, "tri joined");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &outer->down_hd)
    joined[ear_id(st, eu->vu_p->v_p)] = 1;
    size_t left = nholes;
    while (left) {
        size_t before = left;
        for (size_t i = 0; i < nholes; i++) {
            if (!holes[i])
                continue;
            struct loopuse *h = holes[i];
            int32_t *ids = (int32_t *)nmg_calloc(ear_len(h), sizeof(int32_t), "tri hole ids");
            size_t n = 0;
            KU_LIST_FOR(eu, const struct edgeuse, &h->down_hd)
            ids[n++] = ear_id(st, eu->vu_p->v_p);
            if (ear_join_hole(st, outer, h, joined)) {
                for (size_t q = 0; q < n; q++)
                    joined[ids[q]] = 1;
                holes[i] = NULL;
                left--;
            }
            nmg_free(ids, "tri hole ids");
        }
        if (left == before)
            ku_bomb("nmg_triangulate_fu(): hole not reached by any triangle\n");
    }
    nmg_free(joined, "tri joined");
}

/* ---- Cutting ---- */

/* Cuts lu ear by ear until it is a triangle. */
static void ear_cut_ears(struct ear_state *st, struct loopuse *lu, struct ku_list *vlfree)
{
    size_t n = ear_len(lu);
    struct edgeuse *cur = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    size_t idle = 0;
    while (n > 3) {
        struct edgeuse *prev = ear_prev(cur), *next = ear_next(cur);
        int32_t a = ear_id(st, prev->vu_p->v_p), b = ear_id(st, cur->vu_p->v_p);
        int32_t c = ear_id(st, next->vu_p->v_p);
        if (a != c && ear_emap_get(&st->em, a, b) == c) {
            nmg_cut_loop(next->vu_p, prev->vu_p, vlfree);
            n--;
            idle = 0;
            cur = ear_prev(next); /* the new edge a->c: try the corner at a */
            continue;
        }
        cur = next;
        if (++idle > n + 1)
            ku_bomb("nmg_triangulate_fu(): triangles do not fit the loop\n");
    }
}

/* Triangulates one outer loop with its holes. */
static void ear_outer(struct loopuse *outer, struct loopuse **holes, size_t nholes, const mat_t mat,
                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    size_t total = ear_len(outer);
    for (size_t i = 0; i < nholes; i++)
        total += ear_len(holes[i]);
    struct ear_state st;
    memset(&st, 0, sizeof(st));
    ear_vmap_init(&st.vm, total);
    ear_emap_init(&st.em, 3 * total + 16);
    st.verts = (const struct vertex **)nmg_calloc(total, sizeof(*st.verts), "tri verts");
    st.xy = (double(*)[2])nmg_calloc(total, sizeof(*st.xy), "tri xy");
    st.used = (uint8_t *)nmg_calloc(total, 1, "tri used");
    size_t nrings = nholes + 1;
    struct ear_ring *rings = (struct ear_ring *)nmg_calloc(nrings, sizeof(*rings), "tri rings");
    ear_ring_fill(&rings[0], &st, outer, mat, tol);
    for (size_t i = 0; i < nholes; i++)
        ear_ring_fill(&rings[i + 1], &st, holes[i], mat, tol);
    st.flat = (int32_t(*)[3])nmg_calloc(total + 1, sizeof(*st.flat), "tri flat");
    ear_clip(&st, rings, nrings, tol);
    ear_fix_slivers(&st, tol);
    ear_insert_missing(&st, rings, nrings, tol);
    ear_close_gaps(&st, rings, nrings, tol);
    for (size_t r = 0; r < nrings; r++)
        ear_ring_free(&rings[r]);
    nmg_free(rings, "tri rings");
    ear_join_holes(&st, outer, holes, nholes);
    ear_cut_ears(&st, outer, vlfree);
    ear_state_free(&st);
}

/* The innermost outer loop of fu holding hole h, or null. */
static struct loopuse *ear_outer_of(struct faceuse *fu, const struct loopuse *h,
                                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct loopuse *best = NULL, *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (lu->orientation != OT_SAME || nmg_classify_lu_lu(h, lu, vlfree, tol) != NMG_CLASS_AinB)
            continue;
        if (!best || nmg_classify_lu_lu(lu, best, vlfree, tol) == NMG_CLASS_AinB)
            best = lu;
    }
    return best;
}

/* Cuts every outer loop of fu (with its holes) into triangles. */
static void ear_cut_face(struct faceuse *fu, const vect_t n, struct ku_list *vlfree,
                         const struct kn_tol *tol)
{
    mat_t mat;
    vect_t z = { 0, 0, 1 };
    kn_mat_fromto(mat, n, z, tol);
    size_t nloops = ku_list_len(&fu->lu_hd);
    struct loopuse **outers = (struct loopuse **)nmg_calloc(nloops, sizeof(*outers), "tri loops");
    struct loopuse **holes = (struct loopuse **)nmg_calloc(nloops, sizeof(*holes), "tri loops");
    struct loopuse **owner = (struct loopuse **)nmg_calloc(nloops, sizeof(*owner), "tri loops");
    size_t no = 0, nh = 0;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (lu->orientation == OT_SAME)
            outers[no++] = lu;
        else
            holes[nh++] = lu;
    }
    /* a hole outside every outer loop bounds no area of the face (seen in
     * degenerate tessellations): it goes, with a log line */
    for (size_t i = 0; i < nh; i++)
        owner[i] = ear_outer_of(fu, holes[i], vlfree, tol);
    for (size_t i = 0; i < nh; i++) {
        if (owner[i])
            continue;
        ku_log("nmg_triangulate_fu(): hole outside every outer loop, killed\n");
        nmg_klu(holes[i]);
    }
    struct loopuse **mine = (struct loopuse **)nmg_calloc(nh + 1, sizeof(*mine), "tri loops");
    for (size_t o = 0; o < no; o++) {
        size_t k = 0;
        for (size_t i = 0; i < nh; i++)
            if (owner[i] == outers[o])
                mine[k++] = holes[i];
        if (k || ear_len(outers[o]) > 3)
            ear_outer(outers[o], mine, k, mat, vlfree, tol);
    }
    nmg_free(mine, "tri loops");
    nmg_free(outers, "tri loops");
    nmg_free(holes, "tri loops");
    nmg_free(owner, "tri loops");
}


void nmg_tri_ear_clip_face(struct faceuse *fu, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);
    vect_t n;
    ear_normal(n, fu);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_lu_reorient(lu);
    ear_cut_face(fu, n, vlfree, tol);
    if (nmg_debug & NMG_DEBUG_TRI)
        ku_log("nmg_tri_ear_clip_face(): %zu loops after cutting\n", ku_list_len(&fu->lu_hd));
}
