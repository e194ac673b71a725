/*
 * vert_tree.cpp: the vertex de-duplication tree.
 *
 * Invariant: every stored, linked vertex lies on the side of every cut
 * above its leaf that the descent rule sends it to (higher when
 * cut_val <= coordinate), and every cut node has both children.  Lookups
 * follow the descent path first and then visit the other side of any cut
 * closer to the point than the tolerance, so a vertex within tolerance is
 * found even across a cut.  A subtree whose depth has grown far beyond
 * the logarithm of its size is rebuilt balanced (leaves and indices
 * unchanged), which keeps vertices emitted in sorted order from turning
 * the tree into a chain.  Walks use explicit stacks, never recursion over
 * the tree's depth.  No frame holds an object with a destructor.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kn/vert_tree.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ku/bomb.h"
#include "ku/malloc.h"

#define VT_STR2(x) #x
#define VT_STR(x)  VT_STR2(x)
#define VT_WHERE   __FILE__ ":" VT_STR(__LINE__)

/* A pointer stack that lives on the C stack until it outgrows it. */
#define VT_STACK_INLINE 64
struct vt_stack {
    size_t n;
    size_t cap;
    void **v;
    void *inl[VT_STACK_INLINE];
};

static void vt_stack_init(struct vt_stack *s)
{
    s->n = 0;
    s->cap = VT_STACK_INLINE;
    s->v = s->inl;
}

static void vt_stack_push(struct vt_stack *s, void *p)
{
    if (s->n == s->cap) {
        void **nv = (void **)ku_malloc(2 * s->cap * sizeof(void *), "vert_tree stack");
        memcpy(nv, s->v, s->n * sizeof(void *));
        if (s->v != s->inl)
            ku_free(s->v, "vert_tree stack");
        s->v = nv;
        s->cap *= 2;
    }
    s->v[s->n++] = p;
}

static void vt_stack_done(struct vt_stack *s)
{
    if (s->v != s->inl)
        ku_free(s->v, "vert_tree stack");
    s->v = s->inl;
    s->n = 0;
}

struct kn_vert_tree *kn_vert_tree_create(void)
{
    struct kn_vert_tree *tree;

    tree = (struct kn_vert_tree *)ku_malloc(sizeof(struct kn_vert_tree),
                                            "struct kn_vert_tree (KU_ALLOC) " VT_WHERE);
    tree->magic = KN_VERT_TREE_MAGIC;
    tree->tree_type = KN_VERT_TREE_VERTICES;
    tree->root = NULL;
    tree->curr_vert = 0;
    tree->max_vert = KN_VERT_TREE_GROW;
    tree->the_array = (fastf_t *)ku_malloc(tree->max_vert * 3 * sizeof(fastf_t), "vert tree array");
    return tree;
}

static union vert_tree *vt_new_node(void)
{
    return (union vert_tree *)ku_malloc(sizeof(union vert_tree),
                                        "union vert_tree (KU_ALLOC) " VT_WHERE);
}

/* Number of leaves below node; -1 when the subtree is damaged. */
static long vt_count_leaves(union vert_tree *node)
{
    struct vt_stack st;
    long n = 0;

    vt_stack_init(&st);
    vt_stack_push(&st, node);
    while (st.n > 0) {
        union vert_tree *p = (union vert_tree *)st.v[--st.n];
        if (p == NULL) {
            n = -1;
            break;
        }
        if (p->type == KN_VERT_TREE_LEAF) {
            n++;
        } else if (p->type == KN_VERT_TREE_CUT) {
            vt_stack_push(&st, p->vnode.higher);
            vt_stack_push(&st, p->vnode.lower);
        } else {
            n = -1;
            break;
        }
    }
    vt_stack_done(&st);
    return n;
}

/* Gather the leaves and cut nodes of a sound subtree. */
static void vt_gather(union vert_tree *node, union vert_tree **leaves, size_t *nl,
                      union vert_tree **cuts, size_t *nc)
{
    struct vt_stack st;

    vt_stack_init(&st);
    vt_stack_push(&st, node);
    while (st.n > 0) {
        union vert_tree *p = (union vert_tree *)st.v[--st.n];
        if (p->type == KN_VERT_TREE_LEAF) {
            leaves[(*nl)++] = p;
        } else {
            cuts[(*nc)++] = p;
            vt_stack_push(&st, p->vnode.higher);
            vt_stack_push(&st, p->vnode.lower);
        }
    }
    vt_stack_done(&st);
}

struct vt_build {
    const fastf_t *arr;
    union vert_tree **cuts;
    size_t next_cut;
};

static fastf_t vt_coord(const struct vt_build *b, const union vert_tree *leaf, size_t axis)
{
    return b->arr[leaf->vleaf.index * 3 + axis];
}

/* Balanced subtree over leaves[lo, hi), reusing the gathered cut nodes. */
static union vert_tree *vt_build(struct vt_build *b, union vert_tree **leaves, size_t lo, size_t hi)
{
    fastf_t mn[3], mx[3];
    size_t axis = 0, m = 0, mid;
    union vert_tree *node;
    fastf_t a, c, cut;

    if (hi - lo == 1)
        return leaves[lo];
    for (size_t k = 0; k < 3; k++)
        mn[k] = mx[k] = vt_coord(b, leaves[lo], k);
    for (size_t i = lo + 1; i < hi; i++)
        for (size_t k = 0; k < 3; k++) {
            fastf_t v = vt_coord(b, leaves[i], k);
            if (v < mn[k])
                mn[k] = v;
            if (v > mx[k])
                mx[k] = v;
        }
    if (mx[1] - mn[1] > mx[axis] - mn[axis])
        axis = 1;
    if (mx[2] - mn[2] > mx[axis] - mn[axis])
        axis = 2;
    /* A strict weak order even with NaN coordinates (they sort last), so
	 * that garbage input cannot lead the sort astray. */
    std::sort(leaves + lo, leaves + hi,
              [b, axis](const union vert_tree *p, const union vert_tree *q) {
                  fastf_t u = vt_coord(b, p, axis), v = vt_coord(b, q, axis);
                  bool un = isnan(u), vn = isnan(v);
                  if (un != vn)
                      return vn;
                  if (!un && u != v)
                      return u < v;
                  return p->vleaf.index < q->vleaf.index;
              });
    /* Split where the coordinate changes, nearest the middle. */
    mid = lo + (hi - lo) / 2;
    for (size_t off = 0; off < hi - lo; off++) {
        if (mid + off < hi && mid + off > lo &&
            vt_coord(b, leaves[mid + off - 1], axis) < vt_coord(b, leaves[mid + off], axis)) {
            m = mid + off;
            break;
        }
        if (mid >= lo + off + 1 && mid - off > lo &&
            vt_coord(b, leaves[mid - off - 1], axis) < vt_coord(b, leaves[mid - off], axis)) {
            m = mid - off;
            break;
        }
    }
    if (m == 0)
        m = mid; /* all equal on every axis: any split serves */
    a = vt_coord(b, leaves[m - 1], axis);
    c = vt_coord(b, leaves[m], axis);
    cut = a * 0.5 + c * 0.5;
    if (!(a < cut))
        cut = c;
    node = b->cuts[b->next_cut++];
    node->vnode.type = KN_VERT_TREE_CUT;
    node->vnode.coord = axis;
    node->vnode.cut_val = cut;
    node->vnode.lower = vt_build(b, leaves, lo, m);
    node->vnode.higher = vt_build(b, leaves, m, hi);
    return node;
}

/* Rebuild the subtree at *link, of nleaves leaves, balanced. */
static void vt_rebuild(struct kn_vert_tree *tree, union vert_tree **link, size_t nleaves)
{
    union vert_tree **leaves, **cuts;
    size_t nl = 0, nc = 0;
    struct vt_build b;

    leaves = (union vert_tree **)ku_malloc(nleaves * sizeof(*leaves), "vert_tree rebuild leaves");
    cuts = (union vert_tree **)ku_malloc(nleaves * sizeof(*cuts), "vert_tree rebuild cuts");
    vt_gather(*link, leaves, &nl, cuts, &nc);
    b.arr = tree->the_array;
    b.cuts = cuts;
    b.next_cut = 0;
    *link = vt_build(&b, leaves, 0, nl);
    ku_free(cuts, "vert_tree rebuild cuts");
    ku_free(leaves, "vert_tree rebuild leaves");
}

/* Depth above which a subtree of n leaves counts as unbalanced: the
 * height a tree whose children never hold more than 3/4 of their parent's
 * leaves can reach, plus slack so that ordinary input is never touched. */
static size_t vt_depth_limit(size_t n)
{
    return (size_t)(log((double)n) / log(4.0 / 3.0)) + 8;
}

/*
 * The new leaf sits below the cut nodes reached through path->v[0..n).
 * Walking up, find the lowest ancestor whose height along this path
 * exceeds the limit for its size and rebuild it.
 */
static void vt_rebalance(struct kn_vert_tree *tree, struct vt_stack *path, union vert_tree *leaf)
{
    size_t depth = path->n;
    long size = 1;
    union vert_tree *child = leaf;

    if (depth <= vt_depth_limit(tree->curr_vert))
        return;
    for (size_t i = depth; i-- > 0;) {
        union vert_tree **link = (union vert_tree **)path->v[i];
        union vert_tree *node = *link;
        union vert_tree *sib =
            (node->vnode.higher == child) ? node->vnode.lower : node->vnode.higher;
        long ns = vt_count_leaves(sib);
        if (ns < 0)
            return;
        size += ns;
        if (depth - i > vt_depth_limit((size_t)size)) {
            vt_rebuild(tree, link, (size_t)size);
            return;
        }
        child = node;
    }
}

static int vt_match(const struct kn_vert_tree *tree, const union vert_tree *leaf,
                    const fastf_t q[3], double tolerance)
{
    const fastf_t *v = &tree->the_array[leaf->vleaf.index * 3];
    fastf_t dx = q[0] - v[0], dy = q[1] - v[1], dz = q[2] - v[2];
    return tolerance >= dx * dx + dy * dy + dz * dz;
}

/*
 * Descend from *link to a leaf by the cut rule.  Cut nodes passed go on
 * path (as the links that point at them) when path is given; the far side
 * of each cut within reach of the tolerance goes on todo.  Returns the
 * link of the leaf reached, or null for a damaged tree.
 */
static union vert_tree **vt_descend(const struct kn_vert_tree *tree, union vert_tree **link,
                                    const fastf_t q[3], double tolerance, struct vt_stack *path,
                                    struct vt_stack *todo)
{
    for (;;) {
        union vert_tree *node = *link;
        if (node == NULL)
            return NULL;
        if (node->type == KN_VERT_TREE_LEAF)
            return (node->vleaf.index < tree->curr_vert) ? link : NULL;
        if (node->type != KN_VERT_TREE_CUT || node->vnode.coord > 2)
            return NULL;
        fastf_t d = q[node->vnode.coord] - node->vnode.cut_val;
        int up = node->vnode.cut_val <= q[node->vnode.coord];
        if (path)
            vt_stack_push(path, link);
        if (d * d <= tolerance)
            vt_stack_push(todo, up ? &node->vnode.lower : &node->vnode.higher);
        link = up ? &node->vnode.higher : &node->vnode.lower;
    }
}

/* Store q at the end of the array; returns its index. */
static size_t vt_store(struct kn_vert_tree *tree, const fastf_t q[3])
{
    size_t i;

    if (tree->curr_vert >= tree->max_vert) {
        tree->max_vert += KN_VERT_TREE_GROW;
        tree->the_array = (fastf_t *)ku_realloc(
            tree->the_array, tree->max_vert * 3 * sizeof(fastf_t), "tree->the_array");
    }
    i = tree->curr_vert++;
    KN_VMOVE(&tree->the_array[i * 3], q);
    return i;
}

size_t kn_vert_tree_add(struct kn_vert_tree *tree, double x, double y, double z, double tolerance)
{
    fastf_t q[3] = { x, y, z };
    struct vt_stack path, todo;
    union vert_tree **leaf_link = NULL;
    union vert_tree *leaf, *old, *cut;
    int damaged = 0;
    size_t idx, axis;

    KU_CK_MAGIC(tree, KN_VERT_TREE_MAGIC, "vert_tree");
    if (tree->tree_type != KN_VERT_TREE_VERTICES)
        ku_bomb("Error: kn_vert_tree_add() called for a tree containing vertices and normals\n");

    vt_stack_init(&path);
    vt_stack_init(&todo);
    if (tree->root != NULL) {
        leaf_link = vt_descend(tree, &tree->root, q, tolerance, &path, &todo);
        if (leaf_link == NULL) {
            damaged = 1;
        } else if (vt_match(tree, *leaf_link, q, tolerance)) {
            idx = (*leaf_link)->vleaf.index;
            goto done;
        }
        while (!damaged && todo.n > 0) {
            union vert_tree **l = (union vert_tree **)todo.v[--todo.n];
            l = vt_descend(tree, l, q, tolerance, NULL, &todo);
            if (l == NULL) {
                damaged = 1;
            } else if (vt_match(tree, *l, q, tolerance)) {
                idx = (*l)->vleaf.index;
                goto done;
            }
        }
    }

    idx = vt_store(tree, q);
    if (damaged) {
        fputs("*********ERROR********\n", stderr);
        goto done;
    }
    leaf = vt_new_node();
    leaf->vleaf.type = KN_VERT_TREE_LEAF;
    leaf->vleaf.index = idx;
    if (tree->root == NULL) {
        tree->root = leaf;
        goto done;
    }

    /* Split the leaf reached along the axis the two vertices differ most. */
    old = *leaf_link;
    {
        const fastf_t *ov = &tree->the_array[old->vleaf.index * 3];
        const fastf_t *nv = &tree->the_array[idx * 3];
        fastf_t ad[3];
        for (int k = 0; k < 3; k++)
            ad[k] = fabs(nv[k] - ov[k]);
        if (ad[0] >= ad[1] && ad[0] >= ad[2])
            axis = 0;
        else if (ad[1] >= ad[0] && ad[1] >= ad[2])
            axis = 1;
        else
            axis = 2;
        cut = vt_new_node();
        cut->vnode.type = KN_VERT_TREE_CUT;
        cut->vnode.coord = axis;
        cut->vnode.cut_val = (nv[axis] + ov[axis]) * 0.5;
        if (!isfinite(cut->vnode.cut_val))
            cut->vnode.cut_val = nv[axis] * 0.5 + ov[axis] * 0.5;
        if (nv[axis] >= ov[axis]) {
            cut->vnode.higher = leaf;
            cut->vnode.lower = old;
        } else {
            cut->vnode.higher = old;
            cut->vnode.lower = leaf;
        }
    }
    *leaf_link = cut;
    vt_stack_push(&path, leaf_link);
    vt_rebalance(tree, &path, leaf);

done:
    vt_stack_done(&todo);
    vt_stack_done(&path);
    return idx;
}

void kn_vert_tree_reset(struct kn_vert_tree *tree)
{
    struct vt_stack st;

    if (tree == NULL || tree->root == NULL)
        return;
    KU_CK_MAGIC(tree, KN_VERT_TREE_MAGIC, "vert_tree");
    vt_stack_init(&st);
    vt_stack_push(&st, tree->root);
    while (st.n > 0) {
        union vert_tree *p = (union vert_tree *)st.v[--st.n];
        if (p == NULL)
            continue;
        if (p->type == KN_VERT_TREE_CUT) {
            vt_stack_push(&st, p->vnode.higher);
            vt_stack_push(&st, p->vnode.lower);
        }
        ku_free(p, "vert_tree");
    }
    vt_stack_done(&st);
    ku_free(tree->the_array, "vertex array");
    tree->root = NULL;
    tree->the_array = NULL;
    tree->curr_vert = 0;
    tree->max_vert = 0;
}
