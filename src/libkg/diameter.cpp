/*
 * diameter.cpp: the diameter of a point set by branch-and-bound over pairs
 * of tree nodes, ordered by a max-heap of distance upper bounds.
 *
 * Invariant: every pair on the heap has a bound above the best length at the
 * time it was pushed, and every point pair of the set is covered by some
 * pair on the heap or by a pair already resolved or discarded; so when the
 * heap is empty the best pair is the diameter within the factor 1 + eps.
 * Tree nodes live in chunks owned by the search and are split lazily; a
 * split always leaves two non-empty, strictly smaller children, so the
 * search terminates on any input.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kg/diameter.h"

#include "ku/bomb.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define OBB_EMPTY_MIN       1e20
#define OBB_EMPTY_MAX       (-1e20)
#define OBB_SAME_POINT      1e-37
#define OBB_NODE_CHUNK      1024
#define OBB_HEAP_START      100
#define OBB_POP_CHECK       1024
#define OBB_HEAP_LIMIT_STEP 10000

struct obb_node_chunk {
    struct obb_node_chunk *next;
    int used;
    struct obb_tree_node nodes[OBB_NODE_CHUNK];
};

/* ---- tree ---- */

static struct obb_tree_node *diam_node_alloc(struct obb_diameter_search *s)
{
    struct obb_node_chunk *c = s->chunks;
    if (c == NULL || c->used == OBB_NODE_CHUNK) {
        c = (struct obb_node_chunk *)malloc(sizeof(*c));
        if (c == NULL) {
            s->failed = 1;
            return NULL;
        }
        c->next = s->chunks;
        c->used = 0;
        s->chunks = c;
    }
    return &c->nodes[c->used++];
}

static int diam_node_count(const struct obb_tree_node *n)
{
    return n->last - n->first + 1;
}

static int diam_same_point(const double *a, const double *b)
{
    for (int k = 0; k < 3; k++) {
        double d = a[k] - b[k];
        if (!(d > -OBB_SAME_POINT && d < OBB_SAME_POINT))
            return 0;
    }
    return 1;
}

/* Node over first..last; trailing copies of the first point are dropped
 * so that a range of coincident points collapses to one point. */
static struct obb_tree_node *diam_node_build(struct obb_diameter_search *s, int first, int last)
{
    if (last < first) {
        fputs("what!?\n", stdout);
        fflush(stdout);
    }
    while (last > first && diam_same_point(s->refs[last], s->refs[first]))
        last--;

    struct obb_tree_node *n = diam_node_alloc(s);
    if (n == NULL)
        return NULL;
    n->first = first;
    n->last = last;
    n->left = n->right = NULL;
    for (int k = 0; k < 3; k++) {
        n->box_min[k] = OBB_EMPTY_MIN;
        n->box_max[k] = OBB_EMPTY_MAX;
    }
    for (int i = first; i <= last; i++) {
        const double *p = s->refs[i];
        for (int k = 0; k < 3; k++) {
            if (p[k] < n->box_min[k])
                n->box_min[k] = p[k];
            if (p[k] > n->box_max[k])
                n->box_max[k] = p[k];
        }
    }
    double sum = 0.0;
    for (int k = 0; k < 3; k++) {
        double e = n->box_max[k] - n->box_min[k];
        sum += e * e;
    }
    n->box_diameter = sqrt(sum);
    return n;
}

static int diam_longest_axis(const double *mn, const double *mx)
{
    double dx = mx[0] - mn[0], dy = mx[1] - mn[1], dz = mx[2] - mn[2];
    if (dz > (dy > dx ? dy : dx))
        return 2;
    if (dy > dx)
        return 1;
    return 0;
}

/*
 * Splits n at the middle of its box along the longest axis.  A cut that
 * leaves one side empty (possible only when the box is a few ulps wide)
 * falls back to halving the range, so children are always smaller.
 */
static void diam_node_split(struct obb_diameter_search *s, struct obb_tree_node *n)
{
    int axis = diam_longest_axis(n->box_min, n->box_max);
    double m = 0.5 * n->box_min[axis] + 0.5 * n->box_max[axis];
    int i = n->first, j = n->last;
    const double **r = s->refs;

    while (i < j) {
        if (r[i][axis] < m) {
            i++;
        } else if (r[j][axis] >= m) {
            j--;
        } else {
            const double *t = r[i];
            r[i] = r[j];
            r[j] = t;
        }
    }
    int count = diam_node_count(n);
    int n_left = i - n->first;
    if (n_left == 0) {
        printf("bb: %g   %g\n", n->box_min[axis], n->box_max[axis]);
        printf("left: %p, right: %p\n", (void *)&r[n->first], (void *)&r[n->last]);
    }
    if (n_left >= count) {
        fputs("left size too large?\n", stdout);
        fflush(stdout);
    }
    if (n_left == 0 || n_left >= count)
        n_left = count / 2;

    struct obb_tree_node *l = diam_node_build(s, n->first, n->first + n_left - 1);
    struct obb_tree_node *rt = diam_node_build(s, n->first + n_left, n->last);
    if (l == NULL || rt == NULL)
        return; /* s->failed is set; the node stays a leaf */
    n->left = l;
    n->right = rt;
}

/* ---- distances and bounds ---- */

static double diam_dist(const double *p, const double *q, const double *dir)
{
    double d[3] = { p[0] - q[0], p[1] - q[1], p[2] - q[2] };
    double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dir == NULL)
        return l;
    double t = d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2];
    /* rounding may make this negative: NaN then never wins a comparison */
    return sqrt(l * l - t * t);
}

static double diam_bound3(const struct obb_tree_node *a, const struct obb_tree_node *b)
{
    double sum = 0.0;
    for (int k = 0; k < 3; k++) {
        double hi = a->box_max[k] > b->box_max[k] ? a->box_max[k] : b->box_max[k];
        double lo = a->box_min[k] < b->box_min[k] ? a->box_min[k] : b->box_min[k];
        sum += (hi - lo) * (hi - lo);
    }
    return sqrt(sum);
}

static void diam_corner(double out[3], const struct obb_tree_node *n, int bits)
{
    for (int k = 0; k < 3; k++)
        out[k] = (bits & (1 << k)) ? n->box_max[k] : n->box_min[k];
}

/* Greatest projected distance between a corner of a and a corner of b. */
static double diam_bound_proj(const struct obb_tree_node *a, const struct obb_tree_node *b,
                              const double *dir)
{
    double best = 0.0, ca[3], cb[3];
    for (int i = 0; i < 8; i++) {
        diam_corner(ca, a, i);
        for (int j = 0; j < 8; j++) {
            diam_corner(cb, b, j);
            double d = diam_dist(ca, cb, dir);
            if (d > best)
                best = d;
        }
    }
    return best;
}

static double diam_offer_bound(const struct obb_tree_node *c, const struct obb_tree_node *d,
                               const double *dir)
{
    if (dir == NULL)
        return diam_bound3(c, d);
    double b = diam_bound_proj(d, d, dir);
    double t = diam_bound_proj(c, c, dir);
    if (t > b)
        b = t;
    t = diam_bound_proj(c, d, dir);
    if (t > b)
        b = t;
    return b;
}

/* ---- heap ---- */

static int diam_heap_push(struct obb_diameter_search *s, struct obb_pair_heap *h,
                          const struct obb_node_pair *pr)
{
    if (h->count == h->capacity) {
        int cap = 2 * (h->count + 1);
        struct obb_node_pair *na = (struct obb_node_pair *)calloc((size_t)cap, sizeof(*na));
        if (na == NULL) {
            s->failed = 1;
            return -1;
        }
        if (h->count > 0)
            memcpy(na, h->array, (size_t)h->count * sizeof(*na));
        free(h->array);
        h->array = na;
        h->capacity = cap;
    }
    int i = h->count++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!(h->array[parent].bound < pr->bound))
            break;
        h->array[i] = h->array[parent];
        i = parent;
    }
    h->array[i] = *pr;
    return 0;
}

static void diam_heap_pop(struct obb_pair_heap *h, struct obb_node_pair *out)
{
    *out = h->array[0];
    struct obb_node_pair last = h->array[--h->count];
    int i = 0;
    for (;;) {
        int c = 2 * i + 1;
        if (c >= h->count)
            break;
        if (c + 1 < h->count && h->array[c].bound < h->array[c + 1].bound)
            c++;
        if (!(last.bound < h->array[c].bound))
            break;
        h->array[i] = h->array[c];
        i = c;
    }
    if (h->count > 0)
        h->array[i] = last;
}

/* ---- search ---- */

static void diam_try(struct obb_diameter_search *s, const double *p, const double *q,
                     const double *dir)
{
    double d = diam_dist(p, q, dir);
    if (d > s->best.length) {
        s->best.length = d;
        s->best.p = p;
        s->best.q = q;
    }
}

static void diam_offer(struct obb_diameter_search *s, struct obb_pair_heap *h,
                       struct obb_tree_node *c, struct obb_tree_node *d, const double *dir)
{
    if (diam_node_count(c) > 0 && diam_node_count(d) > 0)
        diam_try(s, s->refs[c->first], s->refs[d->first], dir);
    struct obb_node_pair pr = { c, d, diam_offer_bound(c, d, dir) };
    if (pr.bound > s->best.length)
        (void)diam_heap_push(s, h, &pr);
}

static void diam_brute(struct obb_diameter_search *s, const struct obb_tree_node *a,
                       const struct obb_tree_node *b, const double *dir)
{
    for (int i = a->first; i <= a->last; i++) {
        int j0 = (a == b) ? i + 1 : b->first;
        for (int j = j0; j <= b->last; j++)
            diam_try(s, s->refs[i], s->refs[j], dir);
    }
}

static void diam_process(struct obb_diameter_search *s, struct obb_pair_heap *h,
                         const struct obb_node_pair *pr, double eps, const double *dir)
{
    struct obb_tree_node *a = pr->a, *b = pr->b;
    if (pr->bound <= (1.0 + eps) * s->best.length)
        return;
    int ca = diam_node_count(a), cb = diam_node_count(b);
    if (ca <= s->threshold_brute + 1 && cb <= s->threshold_brute + 1) {
        diam_brute(s, a, b, dir);
        return;
    }
    if (a->left == NULL && ca >= 3)
        diam_node_split(s, a);
    if (b->left == NULL && cb >= 3)
        diam_node_split(s, b);
    int as = a->left != NULL, bs = b->left != NULL;
    if (as && !bs) {
        diam_offer(s, h, a->left, b, dir);
        diam_offer(s, h, a->right, b, dir);
    } else if (as && bs) {
        diam_offer(s, h, a->left, b->left, dir);
        diam_offer(s, h, a->left, b->right, dir);
        if (a != b)
            diam_offer(s, h, a->right, b->left, dir);
        diam_offer(s, h, a->right, b->right, dir);
    } else if (bs) {
        diam_offer(s, h, a, b->left, dir);
        diam_offer(s, h, a, b->right, dir);
    } else if (s->failed) {
        /* no memory to split: settle this pair exhaustively */
        diam_brute(s, a, b, dir);
    }
}

/* The two extreme points along the root box's longest axis. */
static void diam_initial_pair(struct obb_diameter_search *s, const double *dir)
{
    struct obb_tree_node *r = s->root;
    int axis = diam_longest_axis(r->box_min, r->box_max);
    const double *lo = s->refs[r->first], *hi = lo;
    for (int i = r->first + 1; i <= r->last; i++) {
        const double *p = s->refs[i];
        if (p[axis] < lo[axis])
            lo = p;
        if (p[axis] > hi[axis])
            hi = p;
    }
    s->best.p = lo;
    s->best.q = hi;
    s->best.length = diam_dist(lo, hi, dir);
    /* a NaN start would stop every comparison: the pair is then 0 apart */
    if (s->best.length != s->best.length)
        s->best.length = 0.0;
}

static void diam_run(struct obb_diameter_search *s, double eps, const double *dir)
{
    s->best.length = 0.0;
    s->best.p = s->best.q = NULL;
    if (s->root == NULL || diam_node_count(s->root) < 1)
        return;
    diam_initial_pair(s, dir);

    struct obb_pair_heap h;
    h.count = 0;
    h.capacity = OBB_HEAP_START;
    h.array = (struct obb_node_pair *)calloc(OBB_HEAP_START, sizeof(*h.array));
    if (h.array == NULL) {
        s->failed = 1;
        return;
    }
    struct obb_node_pair first = { s->root, s->root, 0.0 };
    first.bound = dir ? diam_bound_proj(s->root, s->root, dir) : diam_bound3(s->root, s->root);
    (void)diam_heap_push(s, &h, &first);

    unsigned long long pops = 0;
    long limit = OBB_HEAP_LIMIT_STEP;
    struct obb_node_pair pr;
    while (h.count > 0) {
        diam_heap_pop(&h, &pr);
        if (pops % OBB_POP_CHECK == 0 && h.count > limit) {
            if (s->threshold_brute <= INT_MAX / 2)
                s->threshold_brute *= 2;
            printf("threshold_brute: %d\n", s->threshold_brute);
            limit += OBB_HEAP_LIMIT_STEP;
        }
        pops++;
        diam_process(s, &h, &pr, eps, dir);
    }
    free(h.array);
}

/* ---- interface ---- */

struct obb_diameter_search *kg_obb_diameter_search_create(const double *const *refs, int count)
{
    struct obb_diameter_search *s = (struct obb_diameter_search *)calloc(1, sizeof(*s));
    if (s == NULL)
        return NULL;
    s->magic = KG_OBB_DIAMETER_MAGIC;
    s->threshold_brute = KG_OBB_THRESHOLD_BRUTE;
    if (refs == NULL || count < 1)
        return s;
    s->refs = (const double **)malloc((size_t)count * sizeof(*s->refs));
    if (s->refs == NULL) {
        free(s);
        return NULL;
    }
    memcpy(s->refs, refs, (size_t)count * sizeof(*s->refs));
    s->count = count;
    s->root = diam_node_build(s, 0, count - 1);
    if (s->root == NULL) {
        kg_obb_diameter_search_destroy(s);
        return NULL;
    }
    return s;
}

void kg_obb_diameter(struct obb_diameter_search *s, double eps)
{
    KU_CK_MAGIC(s, KG_OBB_DIAMETER_MAGIC, "obb_diameter_search");
    diam_run(s, eps, NULL);
}

void kg_obb_projected_diameter(struct obb_diameter_search *s, double eps, const double dir[3])
{
    KU_CK_MAGIC(s, KG_OBB_DIAMETER_MAGIC, "obb_diameter_search");
    diam_run(s, eps, dir);
}

void kg_obb_diameter_search_destroy(struct obb_diameter_search *s)
{
    if (s == NULL)
        return;
    KU_CK_MAGIC(s, KG_OBB_DIAMETER_MAGIC, "obb_diameter_search");
    struct obb_node_chunk *c = s->chunks;
    while (c != NULL) {
        struct obb_node_chunk *next = c->next;
        free(c);
        c = next;
    }
    free(s->refs);
    s->magic = 0;
    free(s);
}
