/*
 * tri_holes.cpp: the triangulator's clean-up of a face before and after
 * cutting (killing vertex loops and loops of fewer than three edgeuses)
 * and the joining of every hole to an outer loop, at a shared vertex or
 * across a bridge that crosses no edge.
 *
 * Invariant: the first candidate in the plain order (hole edgeuses, then
 * outer loops and their edgeuses) wins.  The bridge test looks only at the
 * edges a grid over the flattened face finds within a margin of the
 * bridge, in the plain walk's order, which answers what the walk over
 * every edge would (edges farther than the tolerance cannot meet it);
 * nmg_tri_plain_scans asks for the plain walk.  Scratch arrays come from nmg_malloc and are
 * freed before returning; a fatal error leaves them to the recovery.
 */
#include <math.h>
#include <stdlib.h>

#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_tri2d.h"

static int holes_dbg(void)
{
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

static int holes_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* ---- Degenerate loops ---- */

/* Fatal when lu visits a vertex twice (the book-keeping array of its
 * vertices in loop order). */
static void holes_check_duplicates(const struct loopuse *lu)
{
    size_t cap = 40, count = 0;
    const struct vertex **seen =
        (const struct vertex **)nmg_calloc(cap, sizeof(*seen), "book_keeping_array");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const struct vertex *v = eu->vu_p->v_p;
        for (size_t i = 0; i < count; i++) {
            if (seen[i] != v)
                continue;
            nmg_free((void *)seen, "book_keeping_array");
            int k = 1;
            const struct edgeuse *e2;
            KU_LIST_FOR(e2, const struct edgeuse, &lu->down_hd)
            {
                ku_log("%d -- vu_p = %p vg_p = %p dup_vu_p = %p dup_vg_p = %p\n", k++,
                       (void *)e2->vu_p, (void *)e2->vu_p->v_p->vg_p, (void *)eu->vu_p,
                       (void *)v->vg_p);
            }
            ku_bomb("nmg_triangulate_rm_degen_loopuse(): found duplicate vertex\n");
        }
        if (count == cap) {
            cap = count + 10;
            seen = (const struct vertex **)nmg_realloc((void *)seen, cap * sizeof(*seen),
                                                       "book_keeping_array realloc");
        }
        seen[count++] = v;
    }
    nmg_free((void *)seen, "book_keeping_array");
}

/* Kills lu (with its vertexuse when it is a vertex loop); 1 when that was
 * fu's last loop. */
static int holes_kill_degen(struct faceuse *fu, struct loopuse *lu)
{
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        if (NMG_LIST_FIRST_MAGIC(&lu->lumate_p->down_hd) != NMG_VERTEXUSE_MAGIC) {
            ku_log("nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- unknown loopuse "
                   "content\n",
                   (unsigned long)(uintptr_t)fu);
            ku_bomb("nmg_triangulate_rm_degen_loopuse(): unknown loopuse content\n");
        }
        if (holes_dbg())
            ku_log("nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- killed single vertex "
                   "loopuse 0x%lx\n",
                   (unsigned long)(uintptr_t)fu, (unsigned long)(uintptr_t)lu);
        nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
        nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu->lumate_p->down_hd));
    } else if (holes_dbg()) {
        ku_log("nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- killed loopuse 0x%lx with "
               "%d vertices\n",
               (unsigned long)(uintptr_t)fu, (unsigned long)(uintptr_t)lu,
               holes_has_edges(lu) ? (int)ku_list_len(&lu->down_hd) : 0);
    }
    nmg_klu(lu);
    size_t left = ku_list_len(&fu->lu_hd);
    if (holes_dbg()) {
        if (!left)
            ku_log("nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- contains no loopuse\n",
                   (unsigned long)(uintptr_t)fu);
        else
            ku_log("nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- %d loopuse remain in "
                   "faceuse after killing loopuse 0x%lx\n",
                   (unsigned long)(uintptr_t)fu, (int)left, (unsigned long)(uintptr_t)lu);
    }
    return left == 0;
}

int nmg_triangulate_rm_degen_loopuse(struct faceuse *fu, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        NMG_CK_LOOPUSE(lu);
        int vertex_loop = NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC;
        if (!vertex_loop && holes_has_edges(lu) && ku_list_len(&lu->down_hd) >= 3) {
            holes_check_duplicates(lu);
            p = p->forw;
            continue;
        }
        if (holes_kill_degen(fu, lu))
            return 1;
        p = fu->lu_hd.forw;
    }
    return 0;
}

/* ---- The bridge test ---- */

static const fastf_t *holes_pt(const struct edgeuse *eu)
{
    return eu->vu_p->v_p->vg_p->coord;
}

static const fastf_t *holes_end(const struct edgeuse *eu)
{
    return eu->eumate_p->vu_p->v_p->vg_p->coord;
}

/* The test of the bridge P -> Q against one edge E; 1 when they cross
 * other than at shared ends. */
static int holes_cross_edge(const struct edgeuse *E, const struct edgeuse *eu1,
                            const struct edgeuse *eu2, const struct kn_tol *tol)
{
    if (E->vu_p == eu1->vu_p || E->vu_p == eu2->vu_p)
        return 0;
    if (E->vu_p->v_p->vg_p == E->eumate_p->vu_p->v_p->vg_p)
        ku_bomb("nmg_isect_lseg3_eu(): found zero length edge\n");
    const fastf_t *P = holes_pt(eu2), *Q = holes_pt(eu1);
    vect_t pq, ed;
    KN_VSUB2(pq, Q, P);
    KN_VSUB2(ed, holes_end(E), holes_pt(E));
    fastf_t d[2] = { 0, 0 };
    int code = kn_isect_lseg3_lseg3(d, P, pq, holes_pt(E), ed, tol);
    if (code == KN_LSEGS_OVERLAP)
        return 1;
    if (code != KN_LSEGS_CROSS)
        return 0;
    const double z = KN_NEAR_ZERO;
    int t0 = fabs(d[0]) < z, t1 = fabs(d[0] - 1) < z, u0 = fabs(d[1]) < z, u1 = fabs(d[1] - 1) < z;
    int at_p = E->vu_p->v_p == eu2->vu_p->v_p, at_q = E->vu_p->v_p == eu1->vu_p->v_p;
    if ((t0 && u0) != at_p || (t1 && u0) != at_q)
        ku_bomb("nmg_isect_lseg3_eu(): logic error possibly in 'kn_isect_lseg3_lseg3'\n");
    return !((t0 || t1) && (u0 || u1));
}

int nmg_isect_lseg3_eu(struct edgeuse *eu1, struct edgeuse *eu2, struct faceuse *fu,
                       const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (!holes_has_edges(lu))
            continue;
        const struct edgeuse *E;
        KU_LIST_FOR(E, const struct edgeuse, &lu->down_hd)
        if (holes_cross_edge(E, eu1, eu2, tol))
            return 1;
    }
    return 0;
}

/* The face's edgeuses in the plain walk's order, binned by a uniform grid
 * over their flattened boxes. */
struct holes_grid {
    const struct edgeuse **eu; /* by walk order */
    double (*box)[4];          /* xmin, ymin, xmax, ymax, widened */
    double (*seg)[2][2];       /* the flattened ends */
    size_t n;
    const struct edgeuse **zero; /* zero-length edgeuses */
    size_t nzero;
    double x0, y0, cell, margin;
    size_t nx, ny;
    size_t *start; /* cell c holds item[start[c] .. start[c + 1]) */
    size_t *item;
    uint32_t *stamp, now; /* per edgeuse: last query that met it */
    size_t *found;        /* the current query's candidates */
};

static void holes_grid_free(struct holes_grid *g)
{
    nmg_free((void *)g->eu, "tri hole grid");
    nmg_free(g->box, "tri hole grid");
    nmg_free(g->seg, "tri hole grid");
    nmg_free((void *)g->zero, "tri hole grid");
    nmg_free(g->start, "tri hole grid");
    nmg_free(g->item, "tri hole grid");
    nmg_free(g->stamp, "tri hole grid");
    nmg_free(g->found, "tri hole grid");
    g->eu = NULL;
}

static size_t holes_cell_x(const struct holes_grid *g, double x)
{
    double c = floor((x - g->x0) / g->cell);
    return c < 0 ? 0 : c >= (double)g->nx ? g->nx - 1 : (size_t)c;
}

static size_t holes_cell_y(const struct holes_grid *g, double y)
{
    double c = floor((y - g->y0) / g->cell);
    return c < 0 ? 0 : c >= (double)g->ny ? g->ny - 1 : (size_t)c;
}

/* Calls fn for every cell of the box. */
#define HOLES_FOR_CELLS(g, b, cx, cy)                                                              \
    for (size_t cy = holes_cell_y(g, (b)[1]); cy <= holes_cell_y(g, (b)[3]); cy++)                 \
        for (size_t cx = holes_cell_x(g, (b)[0]); cx <= holes_cell_x(g, (b)[2]); cx++)

/* The flattened coordinates of eu's start, from its entry. */
static const fastf_t *holes_flat(const struct tbl2d *tbl, const struct edgeuse *eu)
{
    const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
    if (!p)
        ku_bomb("nmg_triangulate_rm_holes(): failed to find vu in tbl2d table\n");
    return p->coord;
}

static void holes_grid_build(struct holes_grid *g, const struct faceuse *fu,
                             const struct tbl2d *tbl, const struct kn_tol *tol)
{
    size_t n = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    if (holes_has_edges(lu))
        n += ku_list_len(&lu->down_hd);
    g->n = n;
    g->eu = (const struct edgeuse **)nmg_calloc(n + 1, sizeof(*g->eu), "tri hole grid");
    g->box = (double(*)[4])nmg_calloc(n + 1, sizeof(*g->box), "tri hole grid");
    g->seg = (double(*)[2][2])nmg_calloc(n + 1, sizeof(*g->seg), "tri hole grid");
    g->zero = (const struct edgeuse **)nmg_calloc(n + 1, sizeof(*g->zero), "tri hole grid");
    g->nzero = 0;
    double lo[2] = { INFINITY, INFINITY }, hi[2] = { -INFINITY, -INFINITY }, scale = 1;
    size_t i = 0;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (!holes_has_edges(lu))
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const struct edgeuse *nx =
                (const struct edgeuse *)(eu->l.forw == &lu->down_hd ? lu->down_hd.forw
                                                                    : eu->l.forw);
            const fastf_t *a = holes_flat(tbl, eu), *b = holes_flat(tbl, nx);
            g->eu[i] = eu;
            g->seg[i][0][0] = a[0];
            g->seg[i][0][1] = a[1];
            g->seg[i][1][0] = b[0];
            g->seg[i][1][1] = b[1];
            g->box[i][0] = fmin(a[0], b[0]);
            g->box[i][1] = fmin(a[1], b[1]);
            g->box[i][2] = fmax(a[0], b[0]);
            g->box[i][3] = fmax(a[1], b[1]);
            for (int k = 0; k < 2; k++) {
                lo[k] = fmin(lo[k], g->box[i][k]);
                hi[k] = fmax(hi[k], g->box[i][k + 2]);
                scale = fmax(scale, fmax(fabs(lo[k]), fabs(hi[k])));
            }
            if (eu->vu_p->v_p->vg_p == eu->eumate_p->vu_p->v_p->vg_p)
                g->zero[g->nzero++] = eu;
            i++;
        }
    }
    /* edges within several dist of a bridge can meet it; rounding of the
     * flattening is far below the relative part */
    g->margin = 4 * tol->dist + 1e-9 * scale + 1e-8;
    double w = hi[0] - lo[0], h = hi[1] - lo[1];
    double cell = sqrt(fmax(w * h, 1e-30) / (double)(n + 1)) * 2;
    if (!(cell > 0) || !isfinite(cell))
        cell = 1;
    g->x0 = lo[0] - g->margin;
    g->y0 = lo[1] - g->margin;
    g->cell = cell;
    g->nx = (size_t)fmin(4096, floor((w + 2 * g->margin) / cell) + 1);
    g->ny = (size_t)fmin(4096, floor((h + 2 * g->margin) / cell) + 1);
    size_t ncell = g->nx * g->ny;
    g->start = (size_t *)nmg_calloc(ncell + 1, sizeof(size_t), "tri hole grid");
    for (i = 0; i < n; i++) {
        double *b = g->box[i];
        b[0] -= g->margin;
        b[1] -= g->margin;
        b[2] += g->margin;
        b[3] += g->margin;
        HOLES_FOR_CELLS(g, b, cx, cy) g->start[cy * g->nx + cx + 1]++;
    }
    for (size_t c = 0; c < ncell; c++)
        g->start[c + 1] += g->start[c];
    g->item = (size_t *)nmg_calloc(g->start[ncell] + 1, sizeof(size_t), "tri hole grid");
    size_t *fill = (size_t *)nmg_calloc(ncell + 1, sizeof(size_t), "tri hole grid");
    for (i = 0; i < n; i++)
        HOLES_FOR_CELLS(g, g->box[i], cx, cy)
        {
            size_t c = cy * g->nx + cx;
            g->item[g->start[c] + fill[c]++] = i;
        }
    nmg_free(fill, "tri hole grid");
    g->stamp = (uint32_t *)nmg_calloc(n + 1, sizeof(uint32_t), "tri hole grid");
    g->found = (size_t *)nmg_calloc(n + 1, sizeof(size_t), "tri hole grid");
    g->now = 0;
}

static int holes_cmp_size(const void *a, const void *b)
{
    size_t x = *(const size_t *)a, y = *(const size_t *)b;
    return x < y ? -1 : x > y;
}

/* Squared distance from p to the segment a-b (2-D). */
static double holes_pt_seg_sq(const double *p, const double *a, const double *b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double ex = a[0] + t * dx - p[0], ey = a[1] + t * dy - p[1];
    return ex * ex + ey * ey;
}

/* 1 when the 2-D segments a-b and c-d come within m of each other. */
static int holes_near(const double *a, const double *b, const double *c, const double *d, double m)
{
    double o1 = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    double o2 = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
    double o3 = (d[0] - c[0]) * (a[1] - c[1]) - (d[1] - c[1]) * (a[0] - c[0]);
    double o4 = (d[0] - c[0]) * (b[1] - c[1]) - (d[1] - c[1]) * (b[0] - c[0]);
    if (((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0)))
        return 1;
    double m2 = m * m;
    return holes_pt_seg_sq(a, c, d) <= m2 || holes_pt_seg_sq(b, c, d) <= m2 ||
           holes_pt_seg_sq(c, a, b) <= m2 || holes_pt_seg_sq(d, a, b) <= m2;
}

/* Gathers the edgeuses that come within the margin of the segment a -> b
 * into g->found (walk order); their number. */
static size_t holes_grid_query(struct holes_grid *g, const fastf_t *a, const fastf_t *b)
{
    if (++g->now == 0) {
        for (size_t i = 0; i < g->n; i++)
            g->stamp[i] = 0;
        g->now = 1;
    }
    size_t nfound = 0;
    double m = g->margin;
    size_t c0 = holes_cell_x(g, fmin(a[0], b[0]) - m), c1 = holes_cell_x(g, fmax(a[0], b[0]) + m);
    double dx = b[0] - a[0];
    for (size_t cx = c0; cx <= c1; cx++) {
        /* the segment's y range over this column, widened */
        double xl = g->x0 + (double)cx * g->cell - m, xr = xl + g->cell + 2 * m;
        double ylo = fmin(a[1], b[1]), yhi = fmax(a[1], b[1]);
        if (fabs(dx) > 1e-300) {
            double tl = (xl - a[0]) / dx, tr = (xr - a[0]) / dx;
            double t0 = fmax(0, fmin(tl, tr)), t1 = fmin(1, fmax(tl, tr));
            if (t0 > t1)
                continue;
            double y0 = a[1] + t0 * (b[1] - a[1]), y1 = a[1] + t1 * (b[1] - a[1]);
            ylo = fmin(y0, y1);
            yhi = fmax(y0, y1);
        }
        size_t r0 = holes_cell_y(g, ylo - m), r1 = holes_cell_y(g, yhi + m);
        for (size_t cy = r0; cy <= r1; cy++) {
            size_t c = cy * g->nx + cx;
            for (size_t k = g->start[c]; k < g->start[c + 1]; k++) {
                size_t i = g->item[k];
                if (g->stamp[i] == g->now)
                    continue;
                g->stamp[i] = g->now;
                if (holes_near(a, b, g->seg[i][0], g->seg[i][1], m))
                    g->found[nfound++] = i;
            }
        }
    }
    qsort(g->found, nfound, sizeof(size_t), holes_cmp_size);
    return nfound;
}

/* nmg_isect_lseg3_eu (eu1, eu2) through the grid: the same answer. */
static int holes_crosses(struct holes_grid *g, const struct tbl2d *tbl, struct edgeuse *eu1,
                         struct edgeuse *eu2, struct faceuse *fu, const struct kn_tol *tol)
{
    if (!g)
        return nmg_isect_lseg3_eu(eu1, eu2, fu, tol);
    for (size_t i = 0; i < g->nzero; i++)
        if (g->zero[i]->vu_p != eu1->vu_p && g->zero[i]->vu_p != eu2->vu_p)
            ku_bomb("nmg_isect_lseg3_eu(): found zero length edge\n");
    size_t nfound = holes_grid_query(g, holes_flat(tbl, eu2), holes_flat(tbl, eu1));
    for (size_t k = 0; k < nfound; k++)
        if (holes_cross_edge(g->eu[g->found[k]], eu1, eu2, tol))
            return 1;
    return 0;
}

/* The grid lives with the table, so a fatal error frees it with the
 * table. */
static void holes_grid_release(void *p)
{
    struct holes_grid *g = (struct holes_grid *)p;
    if (g->eu)
        holes_grid_free(g);
    nmg_free(g, "tri hole grid");
}

static struct holes_grid *holes_grid_of(struct tbl2d *tbl, const struct faceuse *fu,
                                        const struct kn_tol *tol)
{
    if (nmg_tri_plain_scans)
        return NULL;
    if (!tbl->scratch) {
        tbl->scratch = nmg_calloc(1, sizeof(struct holes_grid), "tri hole grid");
        tbl->scratch_free = holes_grid_release;
    }
    struct holes_grid *g = (struct holes_grid *)tbl->scratch;
    if (!g->eu)
        holes_grid_build(g, fu, tbl, tol);
    return g;
}

/* ---- Hole joining ---- */

static int holes_any(const struct faceuse *fu)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    if (lu->orientation == OT_OPPOSITE)
        return 1;
    return 0;
}

static struct pt2d *holes_entry(const struct tbl2d *tbl, const struct vertexuse *vu)
{
    struct pt2d *p = nmg_tbl2d_find(tbl, vu);
    if (!p)
        ku_bomb("nmg_triangulate_rm_holes(): failed to find vu in tbl2d table\n");
    return p;
}

/* Joins hole S at a vertex it shares with an OT_SAME loop of fu; 1 when
 * joined. */
static int holes_join_shared(struct faceuse *fu, struct loopuse *S, struct tbl2d *tbl,
                             struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct edgeuse *H;
    KU_LIST_FOR(H, struct edgeuse, &S->down_hd)
    {
        struct vertexuse *U;
        KU_LIST_FOR(U, struct vertexuse, &H->vu_p->v_p->vu_hd)
        {
            if (*U->up.magic_p != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *ue = U->up.eu_p;
            if (*ue->up.magic_p != NMG_LOOPUSE_MAGIC)
                continue;
            const struct loopuse *ul = ue->up.lu_p;
            if (ul->orientation != OT_SAME || ul->up.fu_p != fu)
                continue;
            join_mapped_loops(tbl, holes_entry(tbl, U), holes_entry(tbl, H->vu_p), vlfree, tol);
            return 1;
        }
    }
    return 0;
}

/* Joins hole S across the first bridge to a non-hole loop that crosses
 * no edge; 1 when joined. */
static int holes_join_bridge(struct faceuse *fu, struct loopuse *S, struct tbl2d *tbl,
                             struct holes_grid *g, struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct edgeuse *H;
    KU_LIST_FOR(H, struct edgeuse, &S->down_hd)
    {
        struct loopuse *A;
        KU_LIST_FOR(A, struct loopuse, &fu->lu_hd)
        {
            if (A->orientation == OT_OPPOSITE || !holes_has_edges(A))
                continue;
            struct edgeuse *B;
            KU_LIST_FOR(B, struct edgeuse, &A->down_hd)
            {
                if (H->vu_p->v_p->vg_p == B->vu_p->v_p->vg_p)
                    continue;
                if (holes_crosses(g, tbl, H, B, fu, tol))
                    continue;
                join_mapped_loops(tbl, holes_entry(tbl, B->vu_p), holes_entry(tbl, H->vu_p), vlfree,
                                  tol);
                return 1;
            }
        }
    }
    return 0;
}

void nmg_triangulate_rm_holes(struct faceuse *fu, struct tbl2d *tbl, struct ku_list *vlfree,
                              const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_TBL2D(tbl);
    KN_CK_TOL(tol);
    if (!holes_any(fu))
        return;
    struct ku_list *S = fu->lu_hd.forw;
    size_t idle = 0; /* loops visited since the last join */
    for (;;) {
        struct loopuse *lu = (struct loopuse *)S;
        int joined = 0;
        if (lu->orientation == OT_OPPOSITE && holes_has_edges(lu)) {
            joined = holes_join_shared(fu, lu, tbl, vlfree, tol);
            if (!joined)
                joined = holes_join_bridge(fu, lu, tbl, holes_grid_of(tbl, fu, tol), vlfree, tol);
        }
        if (joined) {
            struct holes_grid *g = (struct holes_grid *)tbl->scratch;
            if (g && g->eu)
                holes_grid_free(g); /* the join changed the edges and their order */
            idle = 0;
            S = fu->lu_hd.forw;
        } else {
            S = S->forw;
            if (S == &fu->lu_hd)
                S = S->forw;
            /* a whole pass without a join: no hole left can be joined */
            if (++idle > ku_list_len(&fu->lu_hd))
                ku_bomb("nmg_triangulate_rm_holes(): a hole can not be joined to any outer "
                        "loop\n");
        }
        if (!holes_any(fu))
            break;
    }
    if (tbl->scratch) {
        tbl->scratch_free(tbl->scratch);
        tbl->scratch = NULL;
        tbl->scratch_free = NULL;
    }
}
