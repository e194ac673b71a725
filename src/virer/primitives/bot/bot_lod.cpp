/*
 * bot_lod.cpp: the level-of-detail vertex tree: building (vertex and
 * triangle arrays, octree clustering, finishing into node blocks), front
 * moves (fold, unfold, adjustment), the walk, proxy updates and lookup by
 * id.
 *
 * Invariant: while building, vertex nodes live in the build's node array
 * and inner nodes in blocks the build lists, so a failure at any step
 * releases everything it made; once finished, every node is one block
 * holding its stored triangles, reached only through the root.  Nothing
 * here is process-wide.
 */
#include "virer/primitives/bot_lod.h"

#include <stdlib.h>
#include <string.h>

#include "ku/log.h"

// First capacity of a growing build array; lod_grow doubles it from there, so a full array goes
// 1024, 2048, 4096.
#define LOD_START 1024

// State carried from lod_begin_tree to lod_end_tree. The expected order is vertices and triangles,
// then lod_end_geometry, then clustering over the array it returns, then lod_end_tree, which frees
// the build whether or not a tree results.
struct lod_build {
    // Sticky: once set, the add calls, lod_end_geometry and clustering return NULL, and lod_finish
    // refuses to build a tree.
    int failed;
    // The array moves when it grows or shrinks, so a node pointer taken earlier is stale after
    // that; links between nodes may be made once lod_end_geometry has fixed its place.
    struct lod_node *nodes; /* vertex nodes */
    size_t nnodes, maxnodes;
    struct lod_tri *tris;
    size_t ntris, maxtris;
    // Holds pointers, so growing this list does not move the inner nodes that parents and children
    // already point to.
    struct lod_node **inner; /* inner nodes made by clustering */
    size_t ninner, maxinner;
    struct lod_node **scratch; /* octant distribution */
    size_t nscratch;
    // Set by a clustering call, then replaced in lod_finish by the top node reached from vertex 0,
    // and after relocation by its copy.
    struct lod_node *root;
};

/* ---- building arrays ---- */

static int lod_fail(struct lod_build *b)
{
    b->failed = 1;
    return 0;
}

/* Grow *arr (elem bytes each) to twice its capacity: a new zeroed array,
 * the contents copied, the old one released.  0 when memory runs out. */
static int lod_grow(void **arr, size_t *cap, size_t count, size_t elem)
{
    size_t ncap = *cap ? *cap * 2 : LOD_START;
    void *n;

    // The first test catches a doubling that wraps round, the second a byte size that size_t
    // cannot hold.
    if (ncap < *cap || ncap > SIZE_MAX / elem)
        return 0;
    // Zeroed memory matters: lod_add_node writes nothing but the position and relies on null links
    // and a zero triangle count.
    n = calloc(ncap, elem);
    if (!n)
        return 0;
    // On the first call *arr is still NULL and there is nothing to copy.
    if (count)
        memcpy(n, *arr, count * elem);
    // Released after the copy has succeeded, so a failed grow leaves the caller's array whole for
    // the later release.
    free(*arr);
    *arr = n;
    *cap = ncap;
    return 1;
}

struct lod_build *lod_begin_tree(void)
{
    struct lod_build *b = (struct lod_build *)calloc(1, sizeof(*b));

    if (!b)
        return NULL;
    // The tests run in order: if the node array fails, b->nodes is still NULL and freeing it does
    // nothing; if the triangle array fails, the node array has to go.
    if (!lod_grow((void **)&b->nodes, &b->maxnodes, 0, sizeof(struct lod_node)) ||
        !lod_grow((void **)&b->tris, &b->maxtris, 0, sizeof(struct lod_tri))) {
        free(b->nodes);
        free(b);
        return NULL;
    }
    return b;
}

// Appends a vertex whose index is the number of vertices added before it; lod_add_tri names
// corners by that index. The returned pointer holds until the array next moves.
struct lod_node *lod_add_node(struct lod_build *b, double x, double y, double z)
{
    struct lod_node *n;

    if (!b || b->failed)
        return NULL;
    if (b->nnodes == b->maxnodes &&
        !lod_grow((void **)&b->nodes, &b->maxnodes, b->nnodes, sizeof(struct lod_node))) {
        lod_fail(b);
        return NULL;
    }
    n = &b->nodes[b->nnodes++];
    n->pos[0] = x;
    n->pos[1] = y;
    n->pos[2] = z;
    return n;
}

// Stores a triangle with copies of its normals and colours. The corner indices are not checked
// here but in lod_attach, where a bad one fails the whole build.
struct lod_tri *lod_add_tri(struct lod_build *b, size_t i0, size_t i1, size_t i2,
                            const double n0[3], const double n1[3], const double n2[3],
                            const unsigned char c0[3], const unsigned char c1[3],
                            const unsigned char c2[3])
{
    struct lod_tri *t;

    if (!b || b->failed)
        return NULL;
    if (b->ntris == b->maxtris &&
        !lod_grow((void **)&b->tris, &b->maxtris, b->ntris, sizeof(struct lod_tri))) {
        lod_fail(b);
        return NULL;
    }
    t = &b->tris[b->ntris++];
    // The path field carries a plain vertex index until lod_attach replaces the corner with the
    // vertex's id.
    t->corner[0].path = i0;
    t->corner[1].path = i1;
    t->corner[2].path = i2;
    memcpy(t->normal[0], n0, sizeof(t->normal[0]));
    memcpy(t->normal[1], n1, sizeof(t->normal[1]));
    memcpy(t->normal[2], n2, sizeof(t->normal[2]));
    memcpy(t->color[0], c0, 3);
    memcpy(t->color[1], c1, 3);
    memcpy(t->color[2], c2, 3);
    return t;
}

/* Shrink *arr to count elements (kept when count is 0). */
static int lod_shrink(void **arr, size_t *cap, size_t count, size_t elem)
{
    void *n;

    // An empty array is kept as it is, since malloc(0) may return NULL and would pass for a
    // failure.
    if (count == 0 || count == *cap)
        return 1;
    n = malloc(count * elem);
    if (!n)
        return 0;
    memcpy(n, *arr, count * elem);
    free(*arr);
    *arr = n;
    *cap = count;
    return 1;
}

// Trims both arrays to their exact size, for instance from 2048 slots to 1500, and returns the
// vertex array so that the caller can list its nodes for clustering. It must run before any links
// are made, because the trim can move the nodes. No vertices is a failure; no triangles is not.
struct lod_node *lod_end_geometry(struct lod_build *b)
{
    if (!b || b->failed)
        return NULL;
    if (b->nnodes == 0 ||
        !lod_shrink((void **)&b->nodes, &b->maxnodes, b->nnodes, sizeof(struct lod_node)) ||
        !lod_shrink((void **)&b->tris, &b->maxtris, b->ntris, sizeof(struct lod_tri))) {
        lod_fail(b);
        return NULL;
    }
    return b->nodes;
}

/* ---- octree clustering ---- */

static struct lod_node *lod_new_inner(struct lod_build *b)
{
    // Room in the list is secured before the node is allocated, so no inner node can exist that
    // lod_release_build would miss.
    struct lod_node *n;

    if (b->ninner == b->maxinner &&
        !lod_grow((void **)&b->inner, &b->maxinner, b->ninner, sizeof(struct lod_node *)))
        return NULL;
    n = (struct lod_node *)calloc(1, sizeof(*n));
    if (n)
        b->inner[b->ninner++] = n;
    return n;
}

// One bit per axis, Z highest: with the centre at the origin, (1, -1, 2) gives 4 + 0 + 1 = 5. A
// coordinate equal to the centre goes to the low side, and so does a NaN, whose comparison is
// false.
static int lod_octant(const struct lod_node *n, const double mid[3])
{
    return (n->pos[2] > mid[2]) * 4 + (n->pos[1] > mid[1]) * 2 + (n->pos[0] > mid[0]);
}

/* Octant of every listed node into oct[], counts into cnt[]: by the box
 * centre, or in turn (j & 7) when that separates nothing (coincident
 * positions, a midpoint that rounds onto an end, infinities, NaNs). */
static void lod_octants(struct lod_node **list, size_t n, unsigned char *oct, size_t cnt[8])
{
    double lo[3], hi[3], mid[3];
    size_t j;
    int k;

    for (k = 0; k < 3; k++) {
        lo[k] = list[0]->pos[k];
        hi[k] = list[0]->pos[k];
    }
    for (j = 1; j < n; j++)
        for (k = 0; k < 3; k++) {
            if (list[j]->pos[k] < lo[k])
                lo[k] = list[j]->pos[k];
            if (list[j]->pos[k] > hi[k])
                hi[k] = list[j]->pos[k];
        }
    for (k = 0; k < 3; k++)
        mid[k] = (lo[k] + hi[k]) * 0.5;
    memset(cnt, 0, 8 * sizeof(size_t));
    for (j = 0; j < n; j++)
        cnt[oct[j] = (unsigned char)lod_octant(list[j], mid)]++;
    // One octant holding the whole list would make the recursion repeat itself down to the depth
    // limit. Dealing in turn splits two or more nodes into smaller groups: ten coincident ones
    // give 2, 2, 1, 1, 1, 1, 1, 1.
    for (k = 0; k < 8; k++)
        if (cnt[k] == n) {
            memset(cnt, 0, 8 * sizeof(size_t));
            for (j = 0; j < n; j++)
                cnt[oct[j] = (unsigned char)(j & 7)]++;
            break;
        }
}

/* Stable distribution of list by oct[] through the build's scratch. */
static void lod_distribute(struct lod_build *b, struct lod_node **list, size_t n,
                           const unsigned char *oct, const size_t cnt[8], size_t start[8])
{
    size_t at[8], j;
    int k;

    // Running totals: counts 2, 0, 3 give starts 0, 2, 2, and the next octant starts at 5.
    start[0] = 0;
    for (k = 1; k < 8; k++)
        start[k] = start[k - 1] + cnt[k - 1];
    // The copy advances as nodes are placed; start itself must survive, as the caller finds each
    // octant's run by it.
    memcpy(at, start, sizeof(at));
    for (j = 0; j < n; j++)
        b->scratch[at[oct[j]]++] = list[j];
    // Writing back reorders the caller's list in place and frees the scratch for use by the deeper
    // levels.
    memcpy(list, b->scratch, n * sizeof(*list));
}

// Adds c at the end in one step. Order counts, since a child's position among its siblings becomes
// its digit in the ids.
static void lod_append_child(struct lod_node *parent, struct lod_node **tail, struct lod_node *c)
{
    c->parent = parent;
    c->sibling = NULL;
    if (*tail)
        (*tail)->sibling = c;
    else
        parent->child = c;
    *tail = c;
}

/* One level; oct is room for n octant numbers. */
static struct lod_node *lod_cluster(struct lod_build *b, struct lod_node **list, size_t n,
                                    int depth, unsigned char *oct)
{
    // Makes an inner node for the list, splits the list by octant and hangs one child per octant
    // in use. Empty octants leave no gap, so a child's position need not equal its octant number.
    struct lod_node *node, *tail = NULL;
    size_t cnt[8], start[8], j;
    double sum[3] = { 0, 0, 0 }, scale;
    int k;

    if (depth >= LOD_MAX_DEPTH) /* its children would need one level more */
        return NULL;
    node = lod_new_inner(b);
    if (!node)
        return NULL;
    // The position is the mean of the vertices below, not of the children: a child with three
    // vertices weighs three times as much as one with a single vertex.
    for (j = 0; j < n; j++)
        for (k = 0; k < 3; k++)
            sum[k] += list[j]->pos[k];
    // The count passes through float, so it is rounded once it exceeds 2^24.
    scale = 1.0 / (double)(float)n;
    for (k = 0; k < 3; k++)
        node->pos[k] = sum[k] * scale;
    // The recursion below overwrites oct, which is harmless because this level is done with it
    // after the distribution; cnt and start belong to this call.
    lod_octants(list, n, oct, cnt);
    lod_distribute(b, list, n, oct, cnt, start);
    for (k = 0; k < 8; k++) {
        struct lod_node *c;
        if (cnt[k] == 0)
            continue;
        // A lone vertex becomes a leaf directly, with no inner node around it.
        if (cnt[k] == 1)
            c = list[start[k]];
        else
            c = lod_cluster(b, list + start[k], cnt[k], depth + 1, oct);
        // Nodes made so far stay in the build's list and are freed with it.
        if (!c)
            return NULL;
        lod_append_child(node, &tail, c);
    }
    return node;
}

// Clusters n nodes under a new inner node, even when n is 1, and records it as the root. The depth
// is the level that node will have, so starting below 0 leaves fewer levels. The list stays the
// caller's but comes back reordered.
struct lod_node *lod_cluster_octree(struct lod_build *b, struct lod_node **list, size_t n,
                                    int depth)
{
    unsigned char *oct;
    struct lod_node *root;

    if (!b || b->failed)
        return NULL;
    if (n == 0 || !list || depth < 0) {
        lod_fail(b);
        return NULL;
    }
    // The old scratch holds nothing worth keeping, so it is freed before the larger one is
    // requested; if that fails, the recorded size returns to 0.
    if (n > b->nscratch) {
        free(b->scratch);
        b->scratch = (struct lod_node **)malloc(n * sizeof(*b->scratch));
        b->nscratch = b->scratch ? n : 0;
    }
    oct = (unsigned char *)malloc(n);
    root = b->scratch && oct ? lod_cluster(b, list, n, depth, oct) : NULL;
    free(oct);
    if (!root)
        lod_fail(b);
    else
        b->root = root;
    return root;
}

/* ---- ids ---- */

/* Levels two ids share from the root, at most the smaller depth. */
static int lod_common_levels(struct lod_id a, struct lod_id b)
{
    // The smaller depth bounds the answer because a path alone cannot tell a digit 0 from no
    // digit: path 1 at depth 1 and path 1 at depth 2 share one level.
    int lim = a.depth < b.depth ? a.depth : b.depth;
    uint64_t x = a.path ^ b.path;
    int lev;

    if (lim > LOD_MAX_DEPTH)
        lim = LOD_MAX_DEPTH;
    // Must come before the bit count, which is undefined for zero.
    if (x == 0)
        return lim;
    // A level takes three bits, the root's choice lowest. Paths 17 and 25 differ first at bit 3,
    // and 3 / 3 = 1 shared level.
    lev = __builtin_ctzll(x) / 3;
    return lev < lim ? lev : lim;
}

static struct lod_id lod_prefix(struct lod_id id, int levels)
{
    struct lod_id p;

    p.depth = (uint8_t)levels;
    // Keeps the lowest 3 * levels bits: two levels use the mask 63. At LOD_MAX_DEPTH the path is
    // taken whole, without a shift.
    p.path = levels >= LOD_MAX_DEPTH ? id.path : id.path & ((UINT64_C(1) << (3 * levels)) - 1);
    return p;
}

static struct lod_node *lod_child_at(struct lod_node *n, unsigned idx)
{
    struct lod_node *c = n->child;

    while (c && idx--)
        c = c->sibling;
    return c;
}

// Follows the id's digits down from the root: path 17 at depth 2 takes child 1, then that node's
// child 2. Depth 0 gives the root, and a step to a child that does not exist gives NULL.
struct lod_node *lod_node_of_id(struct lod_id id, struct lod_node *root)
{
    struct lod_node *n = root;
    int lev;

    for (lev = 0; n && lev < id.depth && lev < LOD_MAX_DEPTH; lev++)
        n = lod_child_at(n, (unsigned)(id.path >> (3 * lev)) & 7);
    return n;
}

/* ---- finishing ---- */

/* Ids top-down: depth, status inactive, each vertex's id by index.  0
 * when a leaf is not a vertex node of this build or the tree is deeper
 * than ids hold. */
static int lod_assign_ids(struct lod_build *b, struct lod_node *n, struct lod_id id,
                          struct lod_id *vid, size_t *count)
{
    struct lod_node *c;
    unsigned i = 0;

    if (id.depth > LOD_MAX_DEPTH)
        return 0;
    n->depth = id.depth;
    n->status = LOD_INACTIVE;
    (*count)++;
    if (!n->child) {
        // A leaf is recognised by its address: it must fall on an element of the vertex array.
        // Integers are used because the node may lie outside that array; a wrapped difference is
        // rejected by the test below.
        uintptr_t at = (uintptr_t)n, base = (uintptr_t)b->nodes;
        size_t v = (size_t)((at - base) / sizeof(*n));
        if (at < base || (at - base) % sizeof(*n) != 0 || v >= b->nnodes)
            return 0;
        vid[v] = id;
        return 1;
    }
    for (c = n->child; c; c = c->sibling, i++) {
        struct lod_id cid;
        // A digit has three bits, so a ninth child cannot be numbered, nor can a child below the
        // deepest level.
        if (i > 7 || id.depth == LOD_MAX_DEPTH)
            return 0;
        // The child's digit goes above those of its parent: child 3 of path 5 at depth 1 becomes 5
        // + 3 * 8 = 29 at depth 2.
        cid.path = id.path | ((uint64_t)i << (3 * id.depth));
        cid.depth = (uint8_t)(id.depth + 1);
        if (!lod_assign_ids(b, c, cid, vid, count))
            return 0;
    }
    return 1;
}

/* Corners to ids; each triangle listed (through next) on the node where
 * two of its corners first meet, which counts it.  0 for a bad index. */
static int lod_attach(struct lod_build *b, const struct lod_id *vid)
{
    size_t i;
    int k;

    // During building, live heads the temporary list of triangles a node will store; in the
    // finished tree it heads the triangles currently drawn through that node.
    for (i = 0; i < b->nnodes; i++)
        b->nodes[i].live = NULL;
    for (i = 0; i < b->ninner; i++)
        b->inner[i]->live = NULL;
    for (i = 0; i < b->ntris; i++) {
        struct lod_tri *t = &b->tris[i];
        struct lod_node *at;
        // Starting at -1 lets a pair that meets only at the root, level 0, still be chosen.
        int best = -1, from = 0;
        for (k = 0; k < 3; k++) {
            if (t->corner[k].path >= b->nnodes)
                return 0;
            t->corner[k] = vid[t->corner[k].path];
        }
        // Compares pairs 0-1, 1-2 and 2-0 and keeps the one that meets deepest; with levels 1, 3,
        // 1 the triangle goes to the level 3 node above corners 1 and 2. A triangle naming one
        // vertex twice lands on that leaf, which lod_unfold never opens.
        for (k = 0; k < 3; k++) {
            int lev = lod_common_levels(t->corner[k], t->corner[(k + 1) % 3]);
            if (lev > best) {
                best = lev;
                from = k;
            }
        }
        at = lod_node_of_id(lod_prefix(t->corner[from], best), b->root);
        if (!at)
            return 0;
        t->next = at->live;
        at->live = t;
        at->subtri_count++;
    }
    return 1;
}

// The stored triangles follow the node in the same allocation, so one free releases both.
static size_t lod_block_size(int ntri)
{
    return sizeof(struct lod_node) + (size_t)ntri * sizeof(struct lod_tri);
}

/* Preorder list of the tree's nodes into order[]. */
static void lod_preorder(struct lod_node *n, struct lod_node **order, size_t *k)
{
    struct lod_node *c;

    // A node comes before its children; lod_relocate takes blocks in the same order, which is how
    // each node meets the block sized for it.
    order[(*k)++] = n;
    for (c = n->child; c; c = c->sibling)
        lod_preorder(c, order, k);
}

/* Copy old into its new block (blocks[i] for order[i]); the copy's
 * stored triangles are the ones listed on old, links cleared. */
static struct lod_node *lod_relocate(struct lod_node *old, struct lod_node *parent,
                                     struct lod_node **blocks, size_t *k)
{
    struct lod_node *n = blocks[(*k)++], *c, *tail = NULL;
    struct lod_tri *dst = lod_node_tris(n), *t;

    *n = *old;
    // The copied links still point into the old tree, so they are cleared and rebuilt from the new
    // blocks.
    n->parent = parent;
    n->child = NULL;
    n->sibling = NULL;
    n->live = NULL;
    for (t = old->live; t; t = t->next) {
        *dst = *t;
        dst->next = dst->prev = NULL;
        dst++;
    }
    for (c = old->child; c; c = c->sibling)
        lod_append_child(n, &tail, lod_relocate(c, n, blocks, k));
    return n;
}

/* Every node into a block of its own; 0 (old tree intact) when memory
 * runs out. */
static int lod_relocate_tree(struct lod_build *b, size_t count)
{
    struct lod_node **order = (struct lod_node **)malloc(count * sizeof(*order));
    struct lod_node **blocks = (struct lod_node **)calloc(count, sizeof(*blocks));
    size_t i, k = 0;
    int ok = order && blocks;

    if (ok)
        lod_preorder(b->root, order, &k);
    // Each block is obtained before any node is copied, so running out of memory here leaves
    // nothing half moved.
    for (i = 0; ok && i < count; i++) {
        blocks[i] = (struct lod_node *)malloc(lod_block_size(order[i]->subtri_count));
        ok = blocks[i] != NULL;
    }
    if (ok) {
        k = 0;
        b->root = lod_relocate(b->root, NULL, blocks, &k);
    } else if (blocks) {
        // The array began zeroed, so entries not reached are NULL and freeing them does nothing.
        for (i = 0; i < count; i++)
            free(blocks[i]);
    }
    free(order);
    free(blocks);
    return ok;
}

/* Owners at most LOD_OWNER_DEPTH deep, proxies the root. */
static void lod_set_owners(struct lod_node *n, struct lod_node *root)
{
    struct lod_tri *t = lod_node_tris(n);
    struct lod_node *c;
    int i;

    for (i = 0; i < n->subtri_count; i++, t++) {
        // Finds the deepest node above all three corners: if corners 0 and 1 share four levels and
        // corner 2 shares two of them, the owner is at depth 2.
        int lev = lod_common_levels(t->corner[0], t->corner[1]);
        int lev2 = lod_common_levels(lod_prefix(t->corner[0], lev), t->corner[2]);
        // lod_walk_tree goes no deeper than LOD_OWNER_DEPTH, so a triangle listed lower would
        // never be visited.
        if (lev2 > LOD_OWNER_DEPTH)
            lev2 = LOD_OWNER_DEPTH;
        t->owner = lod_node_of_id(lod_prefix(t->corner[0], lev2), root);
        t->proxy[0] = t->proxy[1] = t->proxy[2] = root;
    }
    for (c = n->child; c; c = c->sibling)
        lod_set_owners(c, root);
}

// Frees the building storage. A finished tree is unaffected because its nodes were copied to
// blocks of their own; after a failure this frees the partial work too.
static void lod_release_build(struct lod_build *b)
{
    size_t i;

    for (i = 0; i < b->ninner; i++)
        free(b->inner[i]);
    free(b->inner);
    free(b->nodes);
    free(b->tris);
    free(b->scratch);
    free(b);
}

/* Steps after clustering; 0 with the old nodes left to the release. */
static int lod_finish(struct lod_build *b)
{
    struct lod_id rootid = { 0, 0 };
    struct lod_id *vid;
    struct lod_node *r;
    size_t v, count = 0;
    int ok;

    if (b->failed || b->nnodes == 0)
        return 0;
    // The root is found by climbing from vertex 0, whichever clustering call came last.
    for (r = &b->nodes[0]; r->parent; r = r->parent)
        ;
    b->root = r;
    vid = (struct lod_id *)calloc(b->nnodes, sizeof(*vid));
    if (!vid)
        return 0;
    ok = lod_assign_ids(b, b->root, rootid, vid, &count);
    // The ids start zeroed, so depth 0 marks a vertex the descent never reached, except for a
    // vertex that is itself the root.
    for (v = 0; ok && v < b->nnodes; v++)
        if (&b->nodes[v] != b->root && vid[v].depth == 0) {
            ku_log("\tError: leaf node #%d is not part of the same\n"
                   "\trooted tree as previous nodes\n",
                   (int)v);
            ok = 0;
        }
    // The order is fixed: attaching needs the ids, and relocation sizes its blocks by the triangle
    // counts that attaching makes.
    ok = ok && lod_attach(b, vid) && lod_relocate_tree(b, count);
    free(vid);
    if (!ok)
        return 0;
    // Owners and proxies are pointers to nodes, so they are set after the nodes have reached their
    // final blocks.
    lod_set_owners(b->root, b->root);
    b->root->status = LOD_BOUNDARY;
    // The front is a circular list; at first it is the root linked to itself.
    b->root->bnext = b->root->bprev = b->root;
    return 1;
}

// Consumes the build in either case: afterwards neither b nor vertex pointers from it may be used.
// The returned root belongs to the caller, who releases it with lod_free_tree.
struct lod_node *lod_end_tree(struct lod_build *b)
{
    struct lod_node *root = NULL;

    if (!b)
        return NULL;
    if (lod_finish(b))
        root = b->root;
    else
        ku_log("lod_end_tree: the vertex tree could not be built\n");
    lod_release_build(b);
    return root;
}

/* ---- front moves ---- */

static void lod_unfold(struct lod_node *n)
{
    // Replaces n, which must be on the front, by its children, then makes its stored triangles
    // live. Their closest two corners part at this step and the third has parted already or does
    // so now, so each corner gets a front node of its own.
    struct lod_node *p = n->bprev, *q = n->bnext, *c, *last = NULL;
    struct lod_tri *t = lod_node_tris(n);
    int i;

    if (!n->child)
        return;
    for (c = n->child; c; c = c->sibling) {
        c->status = LOD_BOUNDARY;
        if (last) {
            last->bnext = c;
            c->bprev = last;
        }
        last = c;
    }
    // With no neighbours to splice between, the children close into a ring themselves.
    if (p == n) { /* n alone on the front */
        p = last;
        q = n->child;
    }
    p->bnext = n->child;
    n->child->bprev = p;
    last->bnext = q;
    q->bprev = last;
    n->bnext = n->bprev = NULL;
    n->status = LOD_INTERIOR;
    // Each triangle goes to the head of its owner's list; a null prev marks the head, which
    // lod_fold depends on.
    for (i = 0; i < n->subtri_count; i++, t++) {
        struct lod_node *o = t->owner;
        t->prev = NULL;
        t->next = o->live;
        if (o->live)
            o->live->prev = t;
        o->live = t;
    }
}

static void lod_fold(struct lod_node *n)
{
    struct lod_node *c, *first = n->child, *last = NULL, *p, *q;
    struct lod_tri *t = lod_node_tris(n);
    int i;

    // Open children are folded first, so that the children stand side by side on the front.
    for (c = n->child; c; c = c->sibling) {
        if (c->status == LOD_INTERIOR)
            lod_fold(c);
        last = c;
    }
    // Read after the loop, since folding a child changes these links.
    p = first->bprev;
    q = last->bnext;
    for (c = n->child; c; c = c->sibling) {
        c->status = LOD_INACTIVE;
        c->bnext = c->bprev = NULL;
    }
    if (q == first) { /* the children were the whole front */
        n->bnext = n->bprev = n;
    } else {
        n->bprev = p;
        n->bnext = q;
        p->bnext = n;
        q->bprev = n;
    }
    n->status = LOD_BOUNDARY;
    // Takes the triangles back out of their owners' lists without a search: a null prev means the
    // triangle is the head, so the owner's pointer moves on instead.
    for (i = 0; i < n->subtri_count; i++, t++) {
        struct lod_node *o = t->owner;
        if (t->prev)
            t->prev->next = t->next;
        else
            o->live = t->next;
        if (t->next)
            t->next->prev = t->prev;
        t->next = t->prev = NULL;
    }
}

// Moves the front to suit the test in one descent. On a closed node a nonzero answer keeps it
// closed and 0 opens it; on an open node LOD_FOLD closes it and other answers leave it open. Newly
// opened children are tested in turn, so one call can open several levels.
void lod_adjust_tree(struct lod_node *node, lod_test_fn test, void *data)
{
    struct lod_node *c;

    if (node->status != LOD_INTERIOR) {
        if (test(node, data))
            return;
        lod_unfold(node);
    } else if (test(node, data) == LOD_FOLD) {
        lod_fold(node);
        return;
    }
    // Leaves are skipped because they have nothing to unfold.
    for (c = node->child; c; c = c->sibling)
        if (c->child)
            lod_adjust_tree(c, test, data);
}

// Visits a node before its children. A visible answer of 0 skips the whole subtree, 2 visits it
// without further tests, and other values test again at each child; a null visible visits without
// testing.
void lod_walk_tree(struct lod_node *node, lod_visit_fn visit, lod_test_fn visible, void *data)
{
    struct lod_node *c;

    if (visible) {
        int v = visible(node, data);
        if (v == 0)
            return;
        if (v == 2)
            visible = NULL;
    }
    visit(node, data);
    if (node->depth >= LOD_OWNER_DEPTH)
        return;
    for (c = node->child; c; c = c->sibling)
        lod_walk_tree(c, visit, visible, data);
}

// Brings each corner's proxy to the front node above that corner, or to the corner itself,
// starting from the last proxy and not from the root: up while folded away, then down while open.
void lod_update_tri_proxies(struct lod_tri *t)
{
    int k;

    for (k = 0; k < 3; k++) {
        struct lod_node *p = t->proxy[k];
        while (p->status == LOD_INACTIVE && p->parent)
            p = p->parent;
        while (p->status == LOD_INTERIOR) {
            // The depth of p selects the digit: at depth 2 the path is shifted by 6 bits.
            struct lod_node *c =
                lod_child_at(p, (unsigned)(t->corner[k].path >> (3 * p->depth)) & 7);
            if (!c)
                break;
            p = c;
        }
        t->proxy[k] = p;
    }
}

void lod_free_tree(struct lod_node *root)
{
    struct lod_node *c, *next;

    if (!root)
        return;
    for (c = root->child; c; c = next) {
        // The link is read first, as the call below frees the node that holds it.
        next = c->sibling;
        lod_free_tree(c);
    }
    free(root);
}

// Sums the block sizes without allocator overhead: a root with two leaves and one stored triangle
// counts three nodes and one triangle. A null root gives 0.
size_t lod_tree_bytes(const struct lod_node *root)
{
    const struct lod_node *c;
    size_t sum;

    if (!root)
        return 0;
    sum = lod_block_size(root->subtri_count);
    for (c = root->child; c; c = c->sibling)
        sum += lod_tree_bytes(c);
    return sum;
}
