/*
 * fuse.cpp: fusing near-coincident vertices, joining edgeuses that run
 * between the same two vertices, and checking a face's vertices against a
 * plane.
 *
 * Invariant of the vertex fuse: with the table sorted by x, each vertex in
 * turn absorbs every later one within dist_sq of it (or sharing its
 * coordinates); the later entry is nulled.  The scan looks only at the
 * neighbouring cells of a grid of tolerance size (found by hashing), which
 * gives exactly the joins and survivors of a scan of all later entries,
 * in the same order.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/sort.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "fuse_internal.h"

#define FUSE_LABEL "nmg_fuse scratch[]"

int nmg_ck_fu_verts(struct faceuse *fu1, struct face *f2, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACE(f2);
    KN_CK_TOL(tol);
    const struct face_g_plane *fg = f2->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);
    int count = 0;
    double worst = 0;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu1->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        const struct ku_list *p = lu->down_hd.forw;
        if (child != NMG_VERTEXUSE_MAGIC && child != NMG_EDGEUSE_MAGIC)
            ku_bomb("nmg_ck_fu_verts(): unknown loopuse child\n");
        for (; p != &lu->down_hd; p = p->forw) {
            const struct vertex *v = child == NMG_VERTEXUSE_MAGIC
                                         ? ((const struct vertexuse *)p)->v_p
                                         : ((const struct edgeuse *)p)->vu_p->v_p;
            NMG_CK_VERTEX(v);
            if (!v->vg_p)
                ku_bomb("nmg_ck_fu_verts(): vertex with no geometry?\n");
            double s = KN_VDOT(fg->N, v->vg_p->coord) - fg->N[3];
            if (s <= -tol->dist || s >= tol->dist) {
                count++;
                if (fabs(s) > worst)
                    worst = fabs(s);
                if (nmg_debug & 0x800) {
                    const fastf_t *c = v->vg_p->coord;
                    ku_log("nmg_ck_fu_verts(%p, %p) v %p off face by %e\n", (void *)fu1, (void *)f2,
                           (const void *)v, s);
                    ku_log("%s (%.6f, %.6f, %.6f)\n", " pt", c[0], c[1], c[2]);
                    ku_log("%s %gx + %gy + %gz = %g\n", " fg2", fg->N[0], fg->N[1], fg->N[2],
                           fg->N[3]);
                }
            }
            if (child == NMG_VERTEXUSE_MAGIC)
                break;
        }
    }
    return worst > tol->dist ? count : 0;
}

/* ---- Vertex fusing ---- */

/* By x; vertices without coordinates after all others. */
static int fuse_x_compare(const void *a, const void *b, void *ctx)
{
    (void)ctx;
    const struct vertex *va = *(const struct vertex *const *)a;
    const struct vertex *vb = *(const struct vertex *const *)b;
    if (!va || !va->vg_p || !vb || !vb->vg_p)
        return (!va || !va->vg_p) - (!vb || !vb->vg_p);
    double d = va->vg_p->coord[0] - vb->vg_p->coord[0];
    if (d > -1e-77 && d < 1e-77)
        return 0;
    return d < 0 ? -1 : 1;
}

/* A vertex with its sort key read out, so that the sort's comparisons
 * touch no vertex record. */
struct fuse_xkey {
    double x;
    int none; /* no vertex or no coordinates */
    void *v;
};

/* fuse_x_compare(a, b) < 0 from the keys alone. */
static bool fuse_xkey_before(const struct fuse_xkey &a, const struct fuse_xkey &b)
{
    if (a.none || b.none)
        return a.none - b.none < 0;
    double d = a.x - b.x;
    if (d > -1e-77 && d < 1e-77)
        return false;
    return d < 0;
}

/* The table stably sorted by fuse_x_compare: the merge's result depends
 * only on the comparisons' answers, which the keys give unchanged. */
static void fuse_sort_by_x(struct ku_ptbl *t)
{
    size_t n = (size_t)t->end;
    struct fuse_xkey *key =
        (struct fuse_xkey *)nmg_malloc(sizeof(struct fuse_xkey) * n, FUSE_LABEL);
    struct fuse_xkey *scratch =
        (struct fuse_xkey *)nmg_malloc(sizeof(struct fuse_xkey) * n, FUSE_LABEL);
    for (size_t i = 0; i < n; i++) {
        const struct vertex *v = (const struct vertex *)t->buffer[i];
        key[i].v = t->buffer[i];
        key[i].none = !v || !v->vg_p;
        key[i].x = key[i].none ? 0 : v->vg_p->coord[0];
    }
    ku_sort_stable(key, n, scratch, fuse_xkey_before);
    for (size_t i = 0; i < n; i++)
        t->buffer[i] = key[i].v;
    nmg_free(scratch, FUSE_LABEL);
    nmg_free(key, FUSE_LABEL);
}

/* The join test of two vertices with coordinates. */
static int fuse_near(const struct vertex *p, const struct vertex *q, const struct kn_tol *tol)
{
    if (p->vg_p == q->vg_p)
        return 1;
    const fastf_t *a = p->vg_p->coord, *b = q->vg_p->coord;
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    double d2 = dx * dx + dy * dy;
    return !(d2 > tol->dist_sq) && !(d2 + dz * dz > tol->dist_sq);
}

/* The scan of every later entry, stopping at the first too far in x. */
static int fuse_scan(struct ku_ptbl *t, const struct kn_tol *tol)
{
    int count = 0;
    for (int64_t i = 0; i < t->end; i++) {
        struct vertex *p = (struct vertex *)t->buffer[i];
        if (!p || !p->vg_p)
            continue;
        for (int64_t j = i + 1; j < t->end; j++) {
            struct vertex *q = (struct vertex *)t->buffer[j];
            if (!q || !q->vg_p)
                continue;
            double dx = q->vg_p->coord[0] - p->vg_p->coord[0];
            if (p->vg_p != q->vg_p && dx * dx > tol->dist_sq)
                break;
            if (!fuse_near(p, q, tol))
                continue;
            nmg_jv(p, q);
            t->buffer[j] = NULL;
            count++;
        }
    }
    return count;
}

static int64_t fuse_key(double c, double h)
{
    double q = floor(c / h);
    if (q > 4e18)
        return INT64_MAX / 2;
    if (q < -4e18)
        return INT64_MIN / 2;
    return (int64_t)q;
}

/* Later entries near entry i, from the 27 cells around it, ascending. */
static int64_t fuse_candidates(const struct ku_ptbl *t, const struct fuse_chash *hash,
                               const struct fuse_gcell *me, int64_t *cand,
                               const struct kn_tol *tol)
{
    const struct vertex *p = (const struct vertex *)t->buffer[me->item];
    int64_t n = 0;
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dz = -1; dz <= 1; dz++) {
                int64_t key[3] = { me->k[0] + dx, me->k[1] + dy, me->k[2] + dz };
                int64_t c = fuse_chash_find(hash, key);
                for (; c >= 0 && c < hash->ncells; c++) {
                    const struct fuse_gcell *x = &hash->cells[c];
                    if (x->k[0] != key[0] || x->k[1] != key[1] || x->k[2] != key[2])
                        break;
                    const struct vertex *q = (const struct vertex *)t->buffer[x->item];
                    if (x->item > me->item && q && fuse_near(p, q, tol))
                        cand[n++] = x->item;
                }
            }
    fuse_sort_i64(cand, n);
    return n;
}

/* 1 when the vertex can take part in the grid scan. */
static int fuse_gridded(const struct vertex *v)
{
    return v && v->vg_p && isfinite(v->vg_p->coord[0]) && isfinite(v->vg_p->coord[1]) &&
           isfinite(v->vg_p->coord[2]);
}

static int fuse_grid(struct ku_ptbl *t, const struct kn_tol *tol, double h)
{
    int64_t n = t->end;
    struct fuse_gcell *cells =
        (struct fuse_gcell *)nmg_malloc(sizeof(struct fuse_gcell) * (size_t)n, FUSE_LABEL);
    int64_t *slot = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, FUSE_LABEL);
    int64_t *cand = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)n, FUSE_LABEL);
    int64_t ncells = 0;
    for (int64_t i = 0; i < n; i++) {
        const struct vertex *v = (const struct vertex *)t->buffer[i];
        if (!fuse_gridded(v))
            continue;
        struct fuse_gcell *c = &cells[ncells++];
        for (int k = 0; k < 3; k++)
            c->k[k] = fuse_key(v->vg_p->coord[k], h);
        c->item = i;
    }
    fuse_sort_cells(cells, ncells);
    struct fuse_chash hash;
    fuse_chash_build(&hash, cells, ncells);
    for (int64_t c = 0; c < ncells; c++)
        slot[cells[c].item] = c;
    int count = 0;
    for (int64_t i = 0; i < n; i++) {
        struct vertex *p = (struct vertex *)t->buffer[i];
        if (!fuse_gridded(p))
            continue;
        int64_t nc = fuse_candidates(t, &hash, &cells[slot[i]], cand, tol);
        for (int64_t k = 0; k < nc; k++) {
            nmg_jv(p, (struct vertex *)t->buffer[cand[k]]);
            t->buffer[cand[k]] = NULL;
            count++;
        }
    }
    fuse_chash_free(&hash);
    nmg_free(cand, FUSE_LABEL);
    nmg_free(slot, FUSE_LABEL);
    nmg_free(cells, FUSE_LABEL);
    return count;
}

/* nmg_ptbl_vfuse; *clean set when the grid found every pair, so that no
 * two surviving vertices are within the tolerance. */
static int fuse_ptbl(struct ku_ptbl *t, const struct kn_tol *tol, int *clean)
{
    KU_CK_PTBL(t);
    KN_CK_TOL(tol);
    *clean = 0;
    /* stable: vertices of equal x stay in table order, so a table of part
     * of a model, in the whole table's order, is fused in the whole one's
     * order (which of two vertices stays depends on it) */
    if (t->end > 1 && !nmg_fuse_plain_loops) {
        fuse_sort_by_x(t);
    } else if (t->end > 1) {
        void **scratch = (void **)nmg_malloc(sizeof(void *) * (size_t)t->end, FUSE_LABEL);
        ku_sort_stable(t->buffer, (size_t)t->end, scratch, [](void *a, void *b) {
            return fuse_x_compare(&a, &b, NULL) < 0;
        });
        nmg_free(scratch, FUSE_LABEL);
    }
    /* cells a little wider than the tolerance: a pair within it is never
     * more than one cell apart, whatever the rounding of the division */
    double h = sqrt(tol->dist_sq) * (1.0 + 1e-6);
    if (t->end < 2) {
        *clean = 1;
        return 0;
    }
    if (!(h > 0) || !isfinite(h) || nmg_fuse_plain_loops)
        return fuse_scan(t, tol);
    for (int64_t i = 0; i < t->end; i++) {
        const struct vertex *v = (const struct vertex *)t->buffer[i];
        if (v && v->vg_p && !fuse_gridded(v))
            return fuse_scan(t, tol); /* a non-finite point: keep the plain scan */
    }
    *clean = 1;
    return fuse_grid(t, tol, h);
}

int nmg_ptbl_vfuse(struct ku_ptbl *t, const struct kn_tol *tol)
{
    int clean;
    return fuse_ptbl(t, tol, &clean);
}

int fuse_vertices_clean(const uint32_t *magic_p, int *clean, struct ku_list *vlfree,
                        const struct kn_tol *tol)
{
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, magic_p, vlfree);
    *clean = 1;
    int count = t.end ? fuse_ptbl(&t, tol, clean) : 0;
    ku_ptbl_free(&t);
    if (count && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_vertex_fuse() %d\n", count);
    return count;
}

int fuse_table_vertices(struct ku_ptbl *t, int *clean, const struct kn_tol *tol)
{
    *clean = 1;
    int count = t->end ? fuse_ptbl(t, tol, clean) : 0;
    if (count && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_vertex_fuse() %d\n", count);
    return count;
}

int nmg_vertex_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (!magic_p)
        ku_bomb("nmg_vertex_fuse(): passed null pointer");
    struct ku_ptbl own, *t;
    if (*magic_p == KU_PTBL_MAGIC) {
        t = (struct ku_ptbl *)magic_p;
        if (t->end == 0)
            return 0;
        if (!t->buffer[0] || *(const uint32_t *)t->buffer[0] != NMG_VERTEX_MAGIC)
            ku_bomb("nmg_vertex_fuse(): passed ku_ptbl structure not containing vertex");
    } else {
        nmg_vertex_tabulate(&own, magic_p, vlfree);
        t = &own;
    }
    int count = t->end ? nmg_ptbl_vfuse(t, tol) : 0;
    if (t == &own)
        ku_ptbl_free(&own);
    if (count && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_vertex_fuse() %d\n", count);
    return count;
}

/* ---- Edge fusing ---- */

/* An edgeuse with one of its two end vertices and its record slot. */
struct fuse_euv {
    struct edgeuse *eu;
    const struct vertex *v;
    const struct vertex *far; /* the edgeuse's other end */
    int64_t pos;
};

/* By vertex index, then by slot: the groups of one vertex are those of an
 * address sort, but their order no longer follows the allocator. */
static int fuse_v_compare(const void *a, const void *b, void *ctx)
{
    (void)ctx;
    const struct fuse_euv *x = (const struct fuse_euv *)a, *y = (const struct fuse_euv *)b;
    if (x->v->index != y->v->index)
        return x->v->index < y->v->index ? -1 : 1;
    return x->pos < y->pos ? -1 : x->pos > y->pos;
}

static int fuse_same_ends(const struct edgeuse *a, const struct edgeuse *b)
{
    const struct vertex *a0 = a->vu_p->v_p, *a1 = a->eumate_p->vu_p->v_p;
    const struct vertex *b0 = b->vu_p->v_p, *b1 = b->eumate_p->vu_p->v_p;
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

/* Vertex fusing of the whole model (model or region) or of the shell. */
static void fuse_vertices_first(const uint32_t *magic_p, const struct ku_ptbl *t,
                                struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (*magic_p == NMG_MODEL_MAGIC) {
        nmg_vertex_fuse(magic_p, vlfree, tol);
    } else if (*magic_p == NMG_REGION_MAGIC) {
        nmg_vertex_fuse(&((const struct nmgregion *)magic_p)->m_p->magic, vlfree, tol);
    } else {
        const uint32_t *first = t ? (const uint32_t *)t->buffer[0] : magic_p;
        nmg_vertex_fuse(&nmg_find_shell(first)->l.magic, vlfree, tol);
    }
}

/* The records stably sorted by vertex index in two counting passes over
 * the low and the high half of the index bits (indices at most top, below
 * 2^31), so that a model whose indices run far past its edgeuse count
 * (uses cut and killed since the last reindexing) still takes linear
 * time; each pass's table is about the square root of top.  Stable, from
 * slot order: fuse_v_compare's order. */
static void fuse_radix_records(struct fuse_euv *rec, int64_t n, int64_t top)
{
    int bits = 1;
    while (bits < 62 && (top >> bits) != 0)
        bits++;
    const int half = (bits + 1) / 2;
    const uint64_t digits = (uint64_t)1 << half, mask = digits - 1;
    struct fuse_euv *tmp =
        (struct fuse_euv *)nmg_malloc(sizeof(struct fuse_euv) * (size_t)n, FUSE_LABEL);
    int64_t *at = (int64_t *)nmg_malloc(sizeof(int64_t) * (size_t)(digits + 1), FUSE_LABEL);
    struct fuse_euv *src = rec, *dst = tmp;
    for (int shift = 0; shift < 2 * half; shift += half) {
        memset(at, 0, sizeof(int64_t) * (size_t)(digits + 1));
        for (int64_t i = 0; i < n; i++)
            at[(((uint64_t)src[i].v->index >> shift) & mask) + 1]++;
        for (uint64_t k = 1; k <= digits; k++)
            at[k] += at[k - 1];
        for (int64_t i = 0; i < n; i++)
            dst[at[((uint64_t)src[i].v->index >> shift) & mask]++] = src[i];
        struct fuse_euv *t = src;
        src = dst;
        dst = t;
    }
    /* two passes leave the result in rec */
    nmg_free(at, FUSE_LABEL);
    nmg_free(tmp, FUSE_LABEL);
}

/* The records in fuse_v_compare's order: counted out by vertex index
 * (they are made in slot order, so each vertex's stay in it), by digits
 * when the indices are large, or sorted outright. */
static void fuse_sort_records(struct fuse_euv *rec, int64_t n)
{
    int64_t top = 0;
    for (int64_t i = 0; i < n && top >= 0; i++)
        top = rec[i].v->index < 0 ? -1 : (rec[i].v->index > top ? rec[i].v->index : top);
    if (nmg_fuse_plain_loops || top < 0) {
        ku_sort(rec, (size_t)n, sizeof(struct fuse_euv), fuse_v_compare, NULL);
        return;
    }
    if (top > 4 * n + 1024) {
        fuse_radix_records(rec, n, top);
        return;
    }
    int64_t *at = (int64_t *)nmg_calloc((size_t)(top + 2), sizeof(int64_t), FUSE_LABEL);
    struct fuse_euv *out =
        (struct fuse_euv *)nmg_malloc(sizeof(struct fuse_euv) * (size_t)n, FUSE_LABEL);
    for (int64_t i = 0; i < n; i++)
        at[rec[i].v->index + 1]++;
    for (int64_t k = 1; k <= top + 1; k++)
        at[k] += at[k - 1];
    for (int64_t i = 0; i < n; i++)
        out[at[rec[i].v->index]++] = rec[i];
    memcpy(rec, out, sizeof(struct fuse_euv) * (size_t)n);
    nmg_free(out, FUSE_LABEL);
    nmg_free(at, FUSE_LABEL);
}

/* Joins the edgeuses of the sorted records that share both ends. */
static int fuse_join_records(struct fuse_euv *rec, int64_t n, const struct kn_tol *tol)
{
    int count = 0;
    for (int64_t i = 0; i < n; i++) {
        struct edgeuse *eu1 = rec[i].eu;
        if (!eu1)
            continue;
        for (int64_t j = i + 1; j < n && rec[j].v == rec[i].v; j++) {
            struct edgeuse *eu2 = rec[j].eu;
            /* the same edge, or one between the same two vertices, has
             * the same far end: others are passed over without reading
             * their edgeuses (ends never change here) */
            if (!eu2 || (rec[j].far != rec[i].far && !nmg_fuse_plain_loops))
                continue;
            if (eu2->e_p == eu1->e_p) {
                rec[j].eu = NULL;
            } else if (fuse_same_ends(eu1, eu2)) {
                nmg_radial_join_eu(eu1, eu2, tol);
                rec[j].eu = NULL;
                count++;
            }
        }
    }
    return count;
}

/* nmg_edge_fuse, its vertex fuse skipped when vertices_done. */
static int fuse_edges(const uint32_t *magic_p, int vertices_done, struct ku_list *vlfree,
                      const struct kn_tol *tol)
{
    struct ku_ptbl own, *t = NULL;
    if (*magic_p == KU_PTBL_MAGIC) {
        t = (struct ku_ptbl *)magic_p;
        if (t->end == 0)
            return 0;
        if (!t->buffer[0] || *(const uint32_t *)t->buffer[0] != NMG_EDGEUSE_MAGIC)
            ku_bomb("nmg_edge_fuse(): passed ku_ptbl structure not containing edgeuse");
    }
    if (!vertices_done)
        fuse_vertices_first(magic_p, t, vlfree, tol);
    if (!t) {
        nmg_edgeuse_tabulate(&own, magic_p, vlfree);
        t = &own;
    }
    int64_t n = 2 * t->end;
    int count = 0;
    if (n > 0) {
        struct fuse_euv *rec =
            (struct fuse_euv *)nmg_malloc(sizeof(struct fuse_euv) * (size_t)n, "edgeuse_vert_list");
        for (int64_t i = 0; i < t->end; i++) {
            struct edgeuse *eu = (struct edgeuse *)t->buffer[i];
            NMG_CK_EDGEUSE(eu);
            rec[2 * i].eu = rec[2 * i + 1].eu = eu;
            rec[2 * i].v = rec[2 * i + 1].far = eu->vu_p->v_p;
            rec[2 * i + 1].v = rec[2 * i].far = eu->eumate_p->vu_p->v_p;
            rec[2 * i].pos = 2 * i;
            rec[2 * i + 1].pos = 2 * i + 1;
        }
        fuse_sort_records(rec, n);
        count = fuse_join_records(rec, n, tol);
        nmg_free(rec, "edgeuse_vert_list");
    }
    if (t == &own)
        ku_ptbl_free(&own);
    return count;
}

int nmg_edge_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    return fuse_edges(magic_p, 0, vlfree, tol);
}

int fuse_model_edges(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol)
{
    return fuse_edges(&m->magic, 1, vlfree, tol);
}

int fuse_table_edges(struct ku_ptbl *eus, const struct kn_tol *tol)
{
    return fuse_edges(&eus->l.magic, 1, NULL, tol);
}
