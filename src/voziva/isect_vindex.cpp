/*
 * isect_vindex.cpp: the model vertex search of the shell cracking, with
 * an index of vertex positions for the duration of one crack, and the
 * crack's counters.
 *
 * Invariant: isect_find_pnt answers exactly what nmg_find_pnt_in_model
 * answers.  The index holds the position of every vertex of the model at
 * the crack's start and of every vertex the crack made (vertices killed
 * since stay, which only costs a walk); when no position lies within
 * tolerance of the point the walk could find nothing, otherwise the walk
 * itself answers.  Cell numbers are clamped to +-2^62 (a monotone map, so
 * a position within reach of a point still falls in the point's cell
 * range).  The walk's comparison takes any not-a-number difference for
 * equal (two equal infinities give one), so a position or a point with a
 * coordinate that is not finite leaves every answer to the walk.
 */
#include <math.h>

#include "isect_internal.h"
#include "ku/ptbl.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"

int nmg_isect_plain_loops = 0;

/* One indexed position, chained in its cell's bucket. */
struct vindex_pt {
    int64_t cell[3];
    point_t p;
    int64_t next; /* -1 ends the chain */
};

/* Cell numbers stay within +-2^62: no conversion overflows and the loops
 * over a cell range never step past the type's end. */
#define VINDEX_CELL_MAX 4611686018427387904.0

struct vindex {
    const struct model *m;
    int wild;        /* some position has a coordinate that is not finite */
    fastf_t cell;    /* cell edge: four tolerance distances */
    fastf_t reach;   /* a position within this of the point is a candidate */
    struct vindex_pt *pts;
    size_t n, cap;
    int64_t *bucket; /* head per bucket, -1 empty */
    size_t nbucket;  /* a power of two */
    unsigned char *seen; /* while the model's vertices go in: by index */
};

static thread_local struct vindex *vindex_cur;
static thread_local struct nmg_crack_stats vindex_stats;

static size_t vindex_hash(const int64_t c[3], size_t nbucket)
{
    uint64_t h = (uint64_t)c[0] * 0x9E3779B97F4A7C15ULL;
    h ^= (uint64_t)c[1] * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= (uint64_t)c[2] * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return (size_t)(h ^ (h >> 29)) & (nbucket - 1);
}

static void vindex_rehash(struct vindex *x, size_t nbucket)
{
    nmg_free(x->bucket, "vindex bucket");
    x->nbucket = nbucket;
    x->bucket = (int64_t *)nmg_malloc(nbucket * sizeof(int64_t), "vindex bucket");
    for (size_t i = 0; i < nbucket; i++)
        x->bucket[i] = -1;
    for (size_t i = 0; i < x->n; i++) {
        size_t b = vindex_hash(x->pts[i].cell, nbucket);
        x->pts[i].next = x->bucket[b];
        x->bucket[b] = (int64_t)i;
    }
}

/* The cell number of finite coordinate q (q / cell may still overflow). */
static int64_t vindex_cell(fastf_t q, fastf_t cell)
{
    fastf_t c = floor(q / cell);
    if (!(c < VINDEX_CELL_MAX))
        return (int64_t)VINDEX_CELL_MAX;
    if (!(c > -VINDEX_CELL_MAX))
        return -(int64_t)VINDEX_CELL_MAX;
    return (int64_t)c;
}

static int vindex_is_wild(const fastf_t *p)
{
    return !isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2]);
}

static void vindex_add(struct vindex *x, const fastf_t *p)
{
    if (vindex_is_wild(p)) {
        x->wild = 1; /* the walk may find it equal to anything: not indexed */
        return;
    }
    if (x->n == x->cap) {
        x->cap = x->cap ? 2 * x->cap : 256;
        x->pts = (struct vindex_pt *)nmg_realloc(x->pts, x->cap * sizeof *x->pts, "vindex pts");
    }
    struct vindex_pt *e = &x->pts[x->n];
    for (int i = 0; i < 3; i++) {
        e->p[i] = p[i];
        e->cell[i] = vindex_cell(p[i], x->cell);
    }
    size_t b = vindex_hash(e->cell, x->nbucket);
    e->next = x->bucket[b];
    x->bucket[b] = (int64_t)x->n;
    x->n++;
    if (x->n > x->nbucket)
        vindex_rehash(x, 2 * x->nbucket);
}

/* v's position, the first time v is met while the model goes in. */
static void vindex_add_vertex(struct vindex *x, const struct vertex *v)
{
    NMG_CK_VERTEX(v);
    if (x->seen[v->index])
        return;
    x->seen[v->index] = 1;
    if (v->vg_p)
        vindex_add(x, v->vg_p->coord);
}

/* The vertices of a loopuse: its one vertex, or where each edgeuse
 * starts (every vertex of a loop starts one of its edgeuses). */
static void vindex_add_loop(struct vindex *x, const struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        vindex_add_vertex(x, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p);
        return;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) vindex_add_vertex(x, eu->vu_p->v_p);
}

/* Every vertex used in s: its face loops, wire loops, wire edges (both
 * ends) and lone vertex.  Vertices hang from nothing else, so the model's
 * shells together give every vertex of the model, as the vertex table
 * would, in whatever order (the index answers only whether a position is
 * near). */
static void vindex_add_shell(struct vindex *x, const struct shell *s)
{
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) vindex_add_loop(x, lu);
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) vindex_add_loop(x, lu);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    {
        vindex_add_vertex(x, eu->vu_p->v_p);
        vindex_add_vertex(x, eu->eumate_p->vu_p->v_p);
    }
    if (s->vu_p)
        vindex_add_vertex(x, s->vu_p->v_p);
}

/* 1 when some indexed position lies within reach of p. */
static int vindex_near(const struct vindex *x, const point_t p)
{
    if (x->wild || vindex_is_wild(p))
        return 1;
    int64_t lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = vindex_cell(p[i] - x->reach, x->cell);
        hi[i] = vindex_cell(p[i] + x->reach, x->cell);
    }
    fastf_t r2 = x->reach * x->reach;
    int64_t c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; c[0]++)
        for (c[1] = lo[1]; c[1] <= hi[1]; c[1]++)
            for (c[2] = lo[2]; c[2] <= hi[2]; c[2]++)
                for (int64_t k = x->bucket[vindex_hash(c, x->nbucket)]; k >= 0;
                     k = x->pts[k].next) {
                    const struct vindex_pt *e = &x->pts[k];
                    if (e->cell[0] != c[0] || e->cell[1] != c[1] || e->cell[2] != c[2])
                        continue;
                    vect_t d;
                    KN_VSUB2(d, e->p, p);
                    if (KN_MAGSQ(d) <= r2)
                        return 1;
                }
    return 0;
}

void isect_vindex_begin(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol)
{
    isect_vindex_end();
    vindex_stats.pairs = 0;
    vindex_stats.new_vertices = 0;
    if (!m || nmg_isect_plain_loops || tol->dist <= 0.0)
        return;
    struct vindex *x = (struct vindex *)nmg_calloc(1, sizeof *x, "vindex");
    x->m = m;
    x->cell = 4.0 * tol->dist;
    /* generous: kn_pnt3_pnt3_equal compares squared distances with dist_sq */
    x->reach = 1.001 * fmax(tol->dist, sqrt(tol->dist_sq));
    x->nbucket = 256;
    x->bucket = (int64_t *)nmg_malloc(x->nbucket * sizeof(int64_t), "vindex bucket");
    for (size_t i = 0; i < x->nbucket; i++)
        x->bucket[i] = -1;
    vindex_cur = x; /* held at once: isect_vindex_end frees a partial index */
    x->seen = (unsigned char *)nmg_calloc((size_t)m->maxindex + 1, 1, "vindex seen");
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        NMG_CK_REGION(r);
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd) vindex_add_shell(x, s);
    }
    nmg_free(x->seen, "vindex seen");
    x->seen = NULL;
    (void)vlfree;
}

void isect_vindex_end(void)
{
    struct vindex *x = vindex_cur;
    if (!x)
        return;
    vindex_cur = NULL;
    nmg_free(x->seen, "vindex seen");
    nmg_free(x->pts, "vindex pts");
    nmg_free(x->bucket, "vindex bucket");
    nmg_free(x, "vindex");
}

struct vertex *isect_find_pnt(const struct model *m, const point_t pt, const struct kn_tol *tol)
{
    const struct vindex *x = vindex_cur;
    if (x && x->m == m && !vindex_near(x, pt))
        return NULL;
    return nmg_find_pnt_in_model(m, pt, tol);
}

void isect_new_vertex(const struct vertex *v)
{
    vindex_stats.new_vertices++;
    if (vindex_cur && v->vg_p)
        vindex_add(vindex_cur, v->vg_p->coord);
}

void isect_count_pair(void)
{
    vindex_stats.pairs++;
}

void nmg_crackshells_stats(struct nmg_crack_stats *out)
{
    *out = vindex_stats;
}
