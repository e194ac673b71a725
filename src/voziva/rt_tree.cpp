/*
 * rt_tree.cpp: a bounding-volume hierarchy over the face boxes of one
 * shell, so a ray tries only the faces whose box its line meets.
 *
 * Invariant: every node's box holds the grown boxes of all faces below
 * it; leaves hold at most RT_TREE_LEAF faces, named by their position in
 * the shell's face list so a query (by ray or by point) can hand them back
 * in list order.
 * Built once (allocations there); a query allocates nothing.
 */
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "voziva/nmg_rt.h"

#define RT_TREE_LEAF 4

struct rt_tree_node {
    point_t min, max;
    int first, count; /* leaf: range of order[]; inner: count 0 */
    int left, right;
};

struct nmg_rt_face_tree {
    const struct shell *s;
    int nfaces;
    const struct faceuse **fus; /* by list position */
    point_t *fmin, *fmax;       /* grown face boxes, by position */
    int *order;                 /* positions, grouped by leaf */
    struct rt_tree_node *nodes;
    int nnodes;
    int *hits;                          /* query scratch: positions */
    const struct faceuse **result;      /* query scratch: faceuses */
    int *stack;
};

static double rt_tree_mid(const struct nmg_rt_face_tree *t, int pos, int axis)
{
    return 0.5 * (t->fmin[pos][axis] + t->fmax[pos][axis]);
}

/* Partial sort of order[lo, hi) about its middle along axis (quickselect). */
static void rt_tree_select(struct nmg_rt_face_tree *t, int lo, int hi, int k, int axis)
{
    while (hi - lo > 1) {
        double piv = rt_tree_mid(t, t->order[lo + (hi - lo) / 2], axis);
        int i = lo, j = hi - 1;
        while (i <= j) {
            while (rt_tree_mid(t, t->order[i], axis) < piv)
                i++;
            while (rt_tree_mid(t, t->order[j], axis) > piv)
                j--;
            if (i <= j) {
                int x = t->order[i];
                t->order[i] = t->order[j];
                t->order[j] = x;
                i++;
                j--;
            }
        }
        if (k <= j)
            hi = j + 1;
        else if (k >= i)
            lo = i;
        else
            return;
    }
}

static int rt_tree_make(struct nmg_rt_face_tree *t, int first, int count)
{
    int id = t->nnodes++;
    struct rt_tree_node *n = &t->nodes[id];
    KN_VSETALL(n->min, INFINITY);
    KN_VSETALL(n->max, -INFINITY);
    for (int i = first; i < first + count; i++) {
        int p = t->order[i];
        KN_VMIN(n->min, t->fmin[p]);
        KN_VMAX(n->max, t->fmax[p]);
    }
    n->first = first;
    n->count = count;
    n->left = n->right = -1;
    if (count <= RT_TREE_LEAF)
        return id;
    int axis = 0;
    for (int a = 1; a < 3; a++)
        if (n->max[a] - n->min[a] > n->max[axis] - n->min[axis])
            axis = a;
    int half = count / 2;
    rt_tree_select(t, first, first + count, first + half, axis);
    int l = rt_tree_make(t, first, half);
    int r = rt_tree_make(t, first + half, count - half);
    n = &t->nodes[id];
    n->count = 0;
    n->left = l;
    n->right = r;
    return id;
}

struct nmg_rt_face_tree *nmg_rt_face_tree_build(const struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    struct nmg_rt_face_tree *t =
        (struct nmg_rt_face_tree *)ku_calloc(1, sizeof(*t), "nmg_rt_face_tree");
    t->s = s;
    int n = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_OPPOSITE)
            n++;
    }
    t->nfaces = n;
    size_t sz = n > 0 ? (size_t)n : 1;
    t->fus = (const struct faceuse **)ku_calloc(sz, sizeof(*t->fus), "tree faceuses");
    t->fmin = (point_t *)ku_calloc(sz, sizeof(point_t), "tree face min");
    t->fmax = (point_t *)ku_calloc(sz, sizeof(point_t), "tree face max");
    t->order = (int *)ku_calloc(sz, sizeof(int), "tree order");
    t->hits = (int *)ku_calloc(sz, sizeof(int), "tree hits");
    t->result = (const struct faceuse **)ku_calloc(sz, sizeof(*t->result), "tree result");
    t->nodes = (struct rt_tree_node *)ku_calloc(2 * sz, sizeof(struct rt_tree_node), "tree nodes");
    t->stack = (int *)ku_calloc(2 * sz, sizeof(int), "tree stack");
    int i = 0;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation == OT_OPPOSITE)
            continue;
        t->fus[i] = fu;
        for (int k = 0; k < 3; k++) {
            t->fmin[i][k] = fu->f_p->min_pt[k] - tol->dist;
            t->fmax[i][k] = fu->f_p->max_pt[k] + tol->dist;
        }
        t->order[i] = i;
        i++;
    }
    if (n > 0)
        rt_tree_make(t, 0, n);
    return t;
}

void nmg_rt_face_tree_free(struct nmg_rt_face_tree *t)
{
    if (!t)
        return;
    ku_free(t->fus, "tree faceuses");
    ku_free(t->fmin, "tree face min");
    ku_free(t->fmax, "tree face max");
    ku_free(t->order, "tree order");
    ku_free(t->hits, "tree hits");
    ku_free(t->result, "tree result");
    ku_free(t->nodes, "tree nodes");
    ku_free(t->stack, "tree stack");
    ku_free(t, "nmg_rt_face_tree");
}

static int rt_tree_cmp(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

/* The leaves' faces whose grown box passes holds(box, ctx), in list
 * order, into t's scratch: their count; *out points to them.  A node is
 * entered when its box passes, which it does whenever a box below it
 * would. */
static int rt_tree_collect(struct nmg_rt_face_tree *t,
                           int (*holds)(const point_t min, const point_t max, void *ctx), void *ctx,
                           const struct faceuse *const **out)
{
    int nh = 0, sp = 0;
    if (t->nfaces > 0)
        t->stack[sp++] = 0;
    while (sp > 0) {
        const struct rt_tree_node *n = &t->nodes[t->stack[--sp]];
        if (!holds(n->min, n->max, ctx))
            continue;
        if (n->count == 0) {
            t->stack[sp++] = n->right;
            t->stack[sp++] = n->left;
            continue;
        }
        for (int i = n->first; i < n->first + n->count; i++) {
            int p = t->order[i];
            if (holds(t->fmin[p], t->fmax[p], ctx))
                t->hits[nh++] = p;
        }
    }
    qsort(t->hits, (size_t)nh, sizeof(int), rt_tree_cmp);
    for (int i = 0; i < nh; i++)
        t->result[i] = t->fus[t->hits[i]];
    *out = t->result;
    return nh;
}

/* A ray's line and its reciprocal direction. */
struct rt_tree_line {
    struct xray r; /* the slab test writes r_min, r_max */
    const fastf_t *inv_dir;
};

static int rt_tree_line_meets(const point_t min, const point_t max, void *ctx)
{
    struct rt_tree_line *l = (struct rt_tree_line *)ctx;
    return nmg_ray_in_rpp(&l->r, l->inv_dir, min, max);
}

int nmg_rt_face_tree_query(struct nmg_rt_face_tree *t, struct ray_data *rd,
                           const struct faceuse *const **out)
{
    struct rt_tree_line l;
    l.r = *rd->rd_ray;
    l.inv_dir = rd->rd_inv_dir;
    return rt_tree_collect(t, rt_tree_line_meets, &l, out);
}

/* A point and how far beyond a box it may lie. */
struct rt_tree_point {
    const fastf_t *pt;
    double margin;
};

/* 1 when the point lies within margin of the box [min, max] on every axis. */
static int rt_tree_point_near(const point_t min, const point_t max, void *ctx)
{
    const struct rt_tree_point *q = (const struct rt_tree_point *)ctx;
    for (int k = 0; k < 3; k++)
        if (q->pt[k] < min[k] - q->margin || q->pt[k] > max[k] + q->margin)
            return 0;
    return 1;
}

int nmg_rt_face_tree_near_point(struct nmg_rt_face_tree *t, const point_t pt, double margin,
                                const struct faceuse *const **out)
{
    struct rt_tree_point q = { pt, margin };
    return rt_tree_collect(t, rt_tree_point_near, &q, out);
}

const struct shell *nmg_rt_face_tree_shell(const struct nmg_rt_face_tree *t)
{
    return t->s;
}
