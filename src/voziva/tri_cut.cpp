/*
 * tri_cut.cpp: cutting one loop of a flattened face into triangles, ear
 * by ear, walking from the loop's top entry; the corner test, the
 * neighbour lookup and the removal of out-and-back edge pairs.
 *
 * Invariant: the walk's entries (prev, current, next) are entries of the
 * loop being cut; each cut takes one triangle off it as a new loop and
 * steps back to the corner before; a walk of more than m x m steps (m the
 * loop's edgeuses at the start) is fatal.  Whole-table tests look only at
 * the loop's entries in grid cells round the triangle (a point outside
 * them cannot pass the tests) unless nmg_tri_plain_scans asks for the
 * full walk.
 */
#include <math.h>

#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_tri2d.h"

/* Below this a barycentric weight counts as zero. */
#define CUT_ZERO 1e-77

static int cut_dbg(void)
{
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

static const fastf_t *cut_pt(const struct pt2d *p)
{
    return p->vu_p->v_p->vg_p->coord;
}

static int cut_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

static struct edgeuse *cut_step(const struct edgeuse *eu, int dir)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    struct ku_list *p = dir >= 0 ? eu->l.forw : eu->l.back;
    if (p == hd)
        p = dir >= 0 ? p->forw : p->back;
    return (struct edgeuse *)p;
}

struct pt2d *pt2d_loop_neighbor(const struct tbl2d *tbl, const struct pt2d *p, int dir)
{
    NMG_CK_PT2D(p);
    const struct vertexuse *vu = p->vu_p;
    NMG_CK_VERTEXUSE(vu);
    uint32_t up = *vu->up.magic_p;
    if (up == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu = cut_step(vu->up.eu_p, dir);
        struct pt2d *n = nmg_tbl2d_find(tbl, eu->vu_p);
        if (!n) {
            ku_log(dir < 0 ? "can't find prev of %g %g\n" : "can't find next of %g %g\n",
                   p->coord[0], p->coord[1]);
            ku_bomb("goodbye\n");
        }
        return n;
    }
    if (up == NMG_LOOPUSE_MAGIC)
        return (struct pt2d *)p;
    const fastf_t *c = vu->v_p->vg_p->coord;
    ku_log("%s %d Bad vertexuse parent (%g %g %g)\n", __FILE__, __LINE__, c[0], c[1], c[2]);
    ku_bomb("goodbye\n");
}

int is_convex_corner(const struct pt2d *prev, const struct pt2d *current, const struct pt2d *next,
                     const struct kn_tol *tol)
{
    vect_t d1, d2, left;
    KN_VSUB2(d1, current->coord, prev->coord);
    KN_VSUB2(d2, next->coord, current->coord);
    KN_VSET(left, -d1[1], d1[0], 0);
    double angle = kn_angle_measure(d2, d1, left);
    if (cut_dbg())
        ku_log("\tangle == %g tol angle: %g\n", angle, tol->perp);
    return angle >= -CUT_ZERO && angle <= KN_PI + CUT_ZERO;
}

/* The margin by which a search box is widened: rounding of the
 * flattening, and dist for tests made on 3-D points. */
static double cut_margin(const struct pt2d *a, const struct pt2d *b, const struct pt2d *c,
                         const struct kn_tol *tol)
{
    double scale = 1;
    const struct pt2d *v[3] = { a, b, c };
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            scale = fmax(scale, fabs(v[i]->coord[k]));
    return 2 * tol->dist + 1e-9 * scale + 1e-8;
}

/* The entries of the loop being cut binned by a uniform grid over their
 * table x and y; entries that leave the loop stay and are passed over.
 * It lives with the table, so a fatal error frees it with the table. */
struct cut_node {
    struct pt2d *p;
    size_t next; /* index + 1 of the next node of the cell, 0 at the end */
};

struct cut_grid {
    double x0, y0, cell;
    size_t nx, ny;
    size_t *head; /* per cell: index + 1 of its first node */
    struct cut_node *node;
    size_t n, cap;
};

static void cut_grid_release(void *v)
{
    struct cut_grid *g = (struct cut_grid *)v;
    nmg_free(g->head, "tri cut grid");
    nmg_free(g->node, "tri cut grid");
    nmg_free(g, "tri cut grid");
}

static void cut_grid_drop(struct tbl2d *tbl)
{
    if (tbl->scratch)
        tbl->scratch_free(tbl->scratch);
    tbl->scratch = NULL;
    tbl->scratch_free = NULL;
}

static size_t cut_cell(double v, double v0, double cell, size_t n)
{
    double c = floor((v - v0) / cell);
    return c < 0 ? 0 : c >= (double)n ? n - 1 : (size_t)c;
}

static void cut_grid_add(struct cut_grid *g, struct pt2d *p)
{
    if (g->n == g->cap) {
        g->cap = g->cap ? 2 * g->cap : 64;
        g->node =
            (struct cut_node *)nmg_realloc(g->node, g->cap * sizeof(*g->node), "tri cut grid");
    }
    size_t c = cut_cell(p->coord[1], g->y0, g->cell, g->ny) * g->nx +
               cut_cell(p->coord[0], g->x0, g->cell, g->nx);
    g->node[g->n].p = p;
    g->node[g->n].next = g->head[c];
    g->head[c] = ++g->n;
}

/* A new grid of lu's entries in tbl's scratch slot (none in plain mode). */
static struct cut_grid *cut_grid_make(struct tbl2d *tbl, const struct loopuse *lu)
{
    cut_grid_drop(tbl);
    if (nmg_tri_plain_scans)
        return NULL;
    double lo[2] = { INFINITY, INFINITY }, hi[2] = { -INFINITY, -INFINITY };
    size_t m = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
        if (!p)
            return NULL;
        for (int k = 0; k < 2; k++) {
            lo[k] = fmin(lo[k], p->coord[k]);
            hi[k] = fmax(hi[k], p->coord[k]);
        }
        m++;
    }
    struct cut_grid *g = (struct cut_grid *)nmg_calloc(1, sizeof(*g), "tri cut grid");
    tbl->scratch = g;
    tbl->scratch_free = cut_grid_release;
    double w = hi[0] - lo[0], h = hi[1] - lo[1];
    double cell = sqrt(fmax(w * h, 1e-30) / (double)(m + 1)) * 1.5;
    if (!(cell > 0) || !isfinite(cell))
        cell = 1;
    g->x0 = lo[0];
    g->y0 = lo[1];
    g->cell = cell;
    g->nx = (size_t)fmin(2048, floor(w / cell) + 1);
    g->ny = (size_t)fmin(2048, floor(h / cell) + 1);
    g->head = (size_t *)nmg_calloc(g->nx * g->ny, sizeof(size_t), "tri cut grid");
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    cut_grid_add(g, nmg_tbl2d_find(tbl, eu->vu_p));
    return g;
}

/* Walk state over the entries that the tests of one step look at: the
 * whole table in plain mode, else the grid cells round the triangle. */
struct cut_walk {
    const struct tbl2d *tbl;
    const struct cut_grid *g;
    struct pt2d *at; /* plain mode */
    size_t cx0, cx1, cy1, cx, cy, node;
};

static void cut_walk_begin(struct cut_walk *w, const struct tbl2d *tbl, const struct cut_grid *g,
                           struct pt2d *prev, struct pt2d *current, struct pt2d *next,
                           const struct kn_tol *tol)
{
    w->tbl = tbl;
    w->g = g;
    if (!g) {
        w->at = (struct pt2d *)tbl->l.forw;
        return;
    }
    double m = cut_margin(prev, current, next, tol);
    double lo[2], hi[2];
    for (int k = 0; k < 2; k++) {
        lo[k] = fmin(prev->coord[k], fmin(current->coord[k], next->coord[k])) - m;
        hi[k] = fmax(prev->coord[k], fmax(current->coord[k], next->coord[k])) + m;
    }
    w->cx0 = cut_cell(lo[0], g->x0, g->cell, g->nx);
    w->cx1 = cut_cell(hi[0], g->x0, g->cell, g->nx);
    w->cy = cut_cell(lo[1], g->y0, g->cell, g->ny);
    w->cy1 = cut_cell(hi[1], g->y0, g->cell, g->ny);
    w->cx = w->cx0;
    w->node = g->head[w->cy * g->nx + w->cx];
}

/* The next entry to look at, or null at the end. */
static struct pt2d *cut_walk_next(struct cut_walk *w)
{
    if (!w->g) {
        if ((struct ku_list *)w->at == &w->tbl->l)
            return NULL;
        struct pt2d *p = w->at;
        w->at = (struct pt2d *)p->l.forw;
        return p;
    }
    const struct cut_grid *g = w->g;
    while (!w->node) {
        if (w->cx < w->cx1) {
            w->cx++;
        } else if (w->cy < w->cy1) {
            w->cy++;
            w->cx = w->cx0;
        } else {
            return NULL;
        }
        w->node = g->head[w->cy * g->nx + w->cx];
    }
    const struct cut_node *nd = &g->node[w->node - 1];
    w->node = nd->next;
    return nd->p;
}

/* The entry's vertexuse lies on an edgeuse of lu (a vertexuse of a vertex
 * loop in the table is a bad record here). */
static int cut_in_loop(const struct pt2d *p, const struct loopuse *lu)
{
    if (!p->vu_p)
        return 0;
    const struct vertexuse *vu = p->vu_p;
    NMG_CK_EDGEUSE(vu->up.eu_p);
    return vu->up.eu_p->up.lu_p == lu;
}

/* 1 when an entry of lu lies strictly inside the triangle prev, current,
 * next (table coordinates). */
static int cut_point_inside(const struct tbl2d *tbl, const struct cut_grid *g,
                            const struct loopuse *lu, struct pt2d *prev, struct pt2d *current,
                            struct pt2d *next, const struct kn_tol *tol)
{
    vect_t e1, e2;
    KN_VSUB2(e1, current->coord, prev->coord);
    KN_VSUB2(e2, next->coord, prev->coord);
    double d00 = KN_VDOT(e1, e1), d01 = KN_VDOT(e1, e2), d11 = KN_VDOT(e2, e2);
    double den = d00 * d11 - d01 * d01;
    if (den == 0)
        return 0; /* a degenerate triangle has no inside */
    double k = 1 / den;
    struct cut_walk w;
    cut_walk_begin(&w, tbl, g, prev, current, next, tol);
    const struct vertex_g *last = NULL;
    struct pt2d *p;
    while ((p = cut_walk_next(&w))) {
        if (!cut_in_loop(p, lu))
            continue;
        const struct vertex_g *vg = p->vu_p->v_p->vg_p;
        if (vg == last)
            continue;
        last = vg;
        vect_t q;
        KN_VSUB2(q, p->coord, prev->coord);
        double d20 = KN_VDOT(q, e1), d21 = KN_VDOT(q, e2);
        double wn = (d00 * d21 - d20 * d01) * k;
        double wc = (d20 * d11 - d21 * d01) * k;
        if (wn > CUT_ZERO && wc > CUT_ZERO && wc + wn - 1 < -CUT_ZERO)
            return 1;
    }
    return 0;
}

/* 1 when a vertex of lu other than prev's and next's lies inside the
 * segment prev -> next (3-D points).  current itself there means a
 * straight corner, whose ear would have no area. */
static int cut_through_vertex(const struct tbl2d *tbl, const struct cut_grid *g,
                              const struct loopuse *lu, struct pt2d *prev, struct pt2d *current,
                              struct pt2d *next, const struct kn_tol *tol)
{
    const struct vertex *vp = prev->vu_p->v_p, *vn = next->vu_p->v_p;
    const fastf_t *a = cut_pt(prev), *b = cut_pt(next);
    struct cut_walk w;
    cut_walk_begin(&w, tbl, g, prev, current, next, tol);
    struct pt2d *p;
    while ((p = cut_walk_next(&w))) {
        if (!cut_in_loop(p, lu))
            continue;
        const struct vertex *v = p->vu_p->v_p;
        if (v == vp || v == vn)
            continue;
        fastf_t dist;
        if (kn_isect_pnt3_lseg3(&dist, a, b, v->vg_p->coord, tol) != KN_PNT_ISECT_INSIDE)
            continue;
        if (cut_dbg()) {
            const fastf_t *c = v->vg_p->coord;
            ku_log("cut_unimonotone(): cut prev %g %g %g -> next %g %g %g point = %g %g %g\n", a[0],
                   a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
            ku_log("cut_unimonotone(): cut and vertex intersect\n");
        }
        return 1;
    }
    return 0;
}

static void cut_validate(const char *msg, const struct tbl2d *tbl, const struct loopuse *lu)
{
    if (cut_dbg())
        validate_tbl2d(msg, tbl, nmg_find_fu_of_lu(lu));
}

/* The outward normal of lu's faceuse. */
static void cut_normal(vect_t n, const struct loopuse *lu)
{
    const struct faceuse *fu = nmg_find_fu_of_lu(lu);
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0))
        KN_VREVERSE(n, n);
}

/* Moves the clockwise remainder L to the mate faceuse and L's mate into
 * L's faceuse, both at the front of their lists. */
static void cut_swap_with_mate(struct loopuse *L)
{
    if (*L->up.magic_p == NMG_SHELL_MAGIC)
        ku_bomb("cut_unimonotone(): loopuse parent is shell\n");
    if (*L->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("cut_unimonotone(): loopuse parent is unknown\n");
    struct faceuse *F = L->up.fu_p, *Fm = F->fumate_p;
    struct loopuse *Lm = L->lumate_p;
    ku_list_dequeue(&L->l);
    ku_list_dequeue(&Lm->l);
    ku_list_append(&Fm->lu_hd, &L->l);
    L->up.fu_p = Fm;
    ku_list_append(&F->lu_hd, &Lm->l);
    Lm->up.fu_p = F;
}

/* The step limit passed: the debug pictures, then the fatal error. */
__attribute__((noreturn)) static void
cut_infinite(const struct loopuse *lu, const struct pt2d *current, const struct kn_tol *tol)
{
    if (cut_dbg()) {
        nmg_pr_lu(lu, "cut_unimonotone_loopuse");
        nmg_plot_loop_files("cut_unimonotone_infinite_loopuse", nmg_find_fu_of_lu(lu), tol);
    }
    ku_log("cut_unimonotone(): infinite loop %p\n",
           current->vu_p ? (void *)nmg_find_lu_of_vu(current->vu_p) : NULL);
    ku_bomb("cut_unimonotone(): infinite loop\n");
}

/* The top entry of lu (highest y; among level ones the smaller x; the
 * first met on an exact tie); m its edgeuse count. */
static struct pt2d *cut_top(const struct tbl2d *tbl, const struct loopuse *lu, size_t *m)
{
    struct pt2d *top = NULL, *low = NULL;
    *m = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
        if (!p) {
            const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
            ku_log("cut_unimonotone(): can not find a 2D point for %g %g %g\n", c[0], c[1], c[2]);
            ku_bomb("cut_unimonotone(): can not find a 2D point\n");
        }
        (*m)++;
        if (!top) {
            top = low = p;
            continue;
        }
        double dy = p->coord[1] - top->coord[1];
        if (fabs(dy) < NMG_TRI_LEVEL ? p->coord[0] < top->coord[0] : dy > 0)
            top = p;
        dy = p->coord[1] - low->coord[1];
        if (fabs(dy) < NMG_TRI_LEVEL ? p->coord[0] > low->coord[0] : dy < 0)
            low = p;
    }
    if (cut_dbg() && top)
        ku_log("cut_unimonotone(): %d verts, min: %g %g  max: %g %g first:%g %g %p\n", (int)*m,
               low->coord[0], low->coord[1], top->coord[0], top->coord[1], top->coord[0],
               top->coord[1], (void *)top);
    return top;
}

/* The remainder L after a cut that left it without area: accordions go,
 * and what is left must be a triangle at most; the new next. */
static struct pt2d *cut_flat_remainder(struct tbl2d *tbl, struct loopuse *L, long *n)
{
    cut_validate("cut_unimonotone() before nmg_tri_kill_accordions", tbl, L);
    nmg_tri_kill_accordions(L, tbl);
    cut_validate("cut_unimonotone() after nmg_tri_kill_accordions", tbl, L);
    if (!cut_has_edges(L))
        ku_bomb("cut_unimonotone(): after nmg_tri_kill_accordions, loopuse has no edgeuse\n");
    const struct edgeuse *first = NMG_LIST_FIRST(struct edgeuse, &L->down_hd);
    struct pt2d *next = nmg_tbl2d_find(tbl, first->vu_p);
    if (!next)
        ku_bomb("cut_unimonotone(): unable to find next vertexuse\n");
    *n = (long)ku_list_len(&L->down_hd);
    if (*n > 3)
        ku_bomb("cut_unimonotone(): can not determine loopuse cw/ccw and loopuse contains > 3 "
                "vertices\n");
    return next;
}

/* The remainder L ran clockwise: its mate takes its place in the face and
 * the walk goes on there; the new next, with current and prev. */
static struct pt2d *cut_flip_remainder(struct tbl2d *tbl, struct loopuse *L, struct pt2d **current,
                                       struct pt2d **prev)
{
    cut_validate("cut_unimonotone() before flip direction", tbl, L);
    cut_swap_with_mate(L);
    struct loopuse *Lm = L->lumate_p;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &Lm->down_hd)
    {
        map_new_vertexuse(tbl, eu->vu_p);
        if (cut_dbg() && !nmg_tbl2d_find(tbl, eu->vu_p))
            ku_bomb("cut_unimonotone(): vertexuse not added to tbl2d table\n");
    }
    const struct edgeuse *first = NMG_LIST_FIRST(struct edgeuse, &Lm->down_hd);
    struct pt2d *next = nmg_tbl2d_find(tbl, first->vu_p);
    if (!next)
        ku_bomb("cut_unimonotone(): unable to find next vertexuse in tbl2d table\n");
    nmg_set_lu_orientation(Lm, 0);
    *current = pt2d_loop_neighbor(tbl, next, -1);
    *prev = pt2d_loop_neighbor(tbl, *current, -1);
    cut_validate("cut_unimonotone() after flip direction", tbl, Lm);
    return next;
}

/* The remaining loop's area in the table plane, kept up to date cut by
 * cut, so that a remainder plainly counter-clockwise needs no winding
 * test: the table plane is the face plane, onto which a loop's area only
 * shrinks, so an estimate safely above dist_sq there is what
 * nmg_loop_is_ccw answers 1 for. */
struct cut_area {
    int known;
    double area, scale2;
    size_t cuts;
};

static void cut_area_measure(struct cut_area *a, const struct tbl2d *tbl, const struct loopuse *lu)
{
    a->known = 0;
    if (nmg_tri_plain_scans)
        return;
    double sum = 0, big = 1;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const struct edgeuse *nx = cut_step(eu, 1);
        const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p), *q = nmg_tbl2d_find(tbl, nx->vu_p);
        if (!p || !q)
            return;
        sum += p->coord[0] * q->coord[1] - q->coord[0] * p->coord[1];
        big = fmax(big, fmax(fabs(p->coord[0]), fabs(p->coord[1])));
    }
    a->known = 1;
    a->area = sum / 2;
    a->scale2 = big * big * (double)ku_list_len(&lu->down_hd);
    a->cuts = 0;
}

/* 1 when the estimate alone shows the remainder counter-clockwise. */
static int cut_area_sure(const struct cut_area *a, const struct kn_tol *tol)
{
    if (!a->known)
        return 0;
    double err = 1e-12 * a->scale2 * (double)(1 + a->cuts) + 1e-6 * fabs(a->area);
    return a->area - err > 4 * tol->dist_sq;
}

void cut_unimonotone(struct tbl2d *tbl, struct loopuse *lu, struct ku_list *vlfree,
                     const struct kn_tol *tol)
{
    NMG_CK_TBL2D(tbl);
    KN_CK_TOL(tol);
    NMG_CK_LOOPUSE(lu);
    if (cut_dbg()) {
        ku_log("cutting unimonotone:\n");
        validate_tbl2d("start of function cut_unimonotone()", tbl, nmg_find_fu_of_lu(lu));
    }
    size_t m;
    struct pt2d *top = cut_top(tbl, lu, &m);
    if (m < 4)
        return;
    long n = (long)m;
    size_t steps = 0, limit = m * m;
    struct loopuse *cutting = lu;
    struct pt2d *current = pt2d_loop_neighbor(tbl, top, 1);
    struct cut_area area;
    cut_area_measure(&area, tbl, lu);
    struct cut_grid *g = cut_grid_make(tbl, lu);
    while (n >= 4) {
        if (++steps > limit)
            cut_infinite(cutting, current, tol);
        struct pt2d *prev = pt2d_loop_neighbor(tbl, current, -1);
        struct pt2d *next = pt2d_loop_neighbor(tbl, current, 1);
        int inside = cut_point_inside(tbl, g, cutting, prev, current, next, tol);
        int through = !inside && cut_through_vertex(tbl, g, cutting, prev, current, next, tol);
        if (inside || through || !is_convex_corner(prev, current, next, tol)) {
            if (cut_dbg()) {
                const fastf_t *a = cut_pt(current), *b = cut_pt(next);
                ku_log("cut_unimonotone(): not-cut orig_lu_p = %p lu_p = %p 3D %g %g %g --> lu_p "
                       "= %p 3D %g %g %g\n",
                       (void *)cutting, (void *)nmg_find_lu_of_vu(current->vu_p), a[0], a[1], a[2],
                       (void *)nmg_find_lu_of_vu(next->vu_p), b[0], b[1], b[2]);
                ku_log("cut_unimonotone(): cut not performed, moving to next potential cut\n");
            }
            current = next;
            continue;
        }
        if (next->vu_p == prev->vu_p)
            ku_bomb("cut_unimonotone(): trying to cut to/from same vertexuse\n");
        if (area.known) {
            const fastf_t *a = prev->coord, *b = current->coord, *c = next->coord;
            area.area -= ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
            area.cuts++;
        }
        cut_validate("before cut_unimonotone -- cut_mapped_loop", tbl, cutting);
        current = cut_mapped_loop(tbl, next, prev, tol, 0, vlfree);
        cut_validate("after cut_unimonotone -- cut_mapped_loop", tbl, cutting);
        if (!current)
            ku_bomb("cut_unimonotone(): function cut_mapped_loop returned null\n");
        if (g)
            cut_grid_add(g, current); /* the remainder's new use of prev's vertex */
        if (current == next)
            ku_bomb("cut_unimonotone(): current == next\n");
        struct loopuse *L = nmg_find_lu_of_vu(next->vu_p);
        if (!cut_has_edges(L))
            ku_bomb("cut_unimonotone(): next loopuse contains no edgeuse\n");
        vect_t N;
        cut_normal(N, L);
        switch (cut_area_sure(&area, tol) ? 1 : nmg_loop_is_ccw(L, N, tol)) {
        case 1: nmg_set_lu_orientation(L, 0); break;
        case 0:
            next = cut_flat_remainder(tbl, L, &n);
            area.known = 0;
            break;
        case -1:
            ku_log("cut_unimonotone(): after cut_mapped_loop, next loopuse was cw.\n");
            next = cut_flip_remainder(tbl, L, &current, &prev);
            cutting = L->lumate_p;
            cut_area_measure(&area, tbl, cutting);
            g = cut_grid_make(tbl, cutting);
            break;
        default:
            ku_bomb("cut_unimonotone(): function 'nmg_loop_is_ccw' returned an invalid result\n");
        }
        if (nmg_find_lu_of_vu(next->vu_p) != cutting)
            ku_bomb("cut_unimonotone(): next loopuse to cut is not the original loopuse\n");
        /* prev may have lost its vertexuse to accordion removal */
        int same_vertex = prev->vu_p && next->vu_p && prev->vu_p->v_p == next->vu_p->v_p;
        n -= same_vertex ? 2 : 1;
        if (cut_dbg()) {
            ku_log("cut_unimonotone(): after cut loop:\n");
            nmg_pr_fu_brief(nmg_find_fu_of_lu(cutting), "");
            nmg_tri_plot_table(nmg_find_fu_of_lu(cutting), tbl, vlfree);
        }
        if (current->vu_p && current->vu_p == top->vu_p) {
            if (cut_dbg())
                ku_log("cut_unimonotone(): first(%p -> %g %g\n", (void *)top, top->coord[0],
                       top->coord[1]);
            current = pt2d_loop_neighbor(tbl, current, 1);
            if (cut_dbg())
                ku_log("cut_unimonotone(): current(%p) -> %g %g\n", (void *)current,
                       current->coord[0], current->coord[1]);
        }
    }
    cut_grid_drop(tbl);
}

void nmg_tri_kill_accordions(struct loopuse *lu, struct tbl2d *tbl)
{
    NMG_CK_LOOPUSE(lu);
    if (!cut_has_edges(lu))
        return;
    int dbg = (nmg_debug & (0x80000 | 0x400)) != 0;
    size_t n = ku_list_len(&lu->down_hd);
    struct ku_list *at = lu->down_hd.forw;
    while (n >= 3 && at != &lu->down_hd) {
        struct edgeuse *E = (struct edgeuse *)at;
        struct edgeuse *P = cut_step(E, -1), *X = cut_step(E, 1);
        if (X->vu_p->v_p != P->vu_p->v_p || E == P) {
            at = at->forw;
            continue;
        }
        if (P == X) {
            if (dbg)
                ku_log("nmg_tri_kill_accordions(): killing jaunt in accordion eu %p\n", (void *)E);
            if (tbl) {
                struct pt2d *p = nmg_tbl2d_find(tbl, E->vu_p);
                if (!p)
                    ku_bomb("nmg_tri_kill_accordions(): could not find eu_curr->vu_p in tbl2d "
                            "table (2)\n");
                nmg_tbl2d_clear(tbl, p);
            }
            nmg_keu(E);
            n -= 1;
        } else {
            if (dbg)
                ku_log("nmg_tri_kill_accordions(): killing jaunt in accordion eu's %p and %p\n",
                       (void *)E, (void *)P);
            if (tbl) {
                struct pt2d *pe = nmg_tbl2d_find(tbl, E->vu_p);
                if (!pe)
                    ku_bomb("nmg_tri_kill_accordions(): could not find eu_curr->vu_p in tbl2d "
                            "table (1)\n");
                struct pt2d *pp = nmg_tbl2d_find(tbl, P->vu_p);
                if (!pp)
                    ku_bomb("nmg_tri_kill_accordions(): could not find eu_prev->vu_p in tbl2d "
                            "table\n");
                nmg_tbl2d_clear(tbl, pe);
                nmg_tbl2d_clear(tbl, pp);
            }
            nmg_keu(E);
            nmg_keu(P);
            n -= 2;
        }
        at = lu->down_hd.forw;
    }
}
