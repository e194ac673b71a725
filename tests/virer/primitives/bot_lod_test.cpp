/*
 * bot_lod_test.cpp: the level-of-detail vertex tree: octree shapes worked
 * out by hand, growth of the building arrays, collapse of triangles as
 * nodes fold, the front invariants after random adjustments, and builds
 * that must fail (or must not loop) on awkward positions.
 */
#include <math.h>
#include <stdint.h>

#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "virer/primitives/bot_lod.h"

namespace {

// Normal and colour handed to lod_add_tri for each corner; no test reads them back, so the values
// have no effect on what is checked.
const double kN[3] = { 1, 0, 0 };
const unsigned char kC[3] = { 255, 0, 0 };

/* A finished tree over the given vertices and triangles (index
 * triples), or null. */
struct lod_node *build(const std::vector<double> &v, const std::vector<size_t> &tris)
{
    // Runs the stages in the order the library needs: vertices, triangles, end of geometry,
    // clustering, end of tree. The results of the add and cluster calls are not looked at here; a
    // build that went wrong shows up as null from lod_end_tree, which the failure tests rely on.
    struct lod_build *b = lod_begin_tree();
    if (!b)
        return nullptr;
    size_t nv = v.size() / 3;
    // Vertex i of v becomes node i, and the triples in tris refer to these indices.
    for (size_t i = 0; i < nv; i++)
        lod_add_node(b, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        lod_add_tri(b, tris[i], tris[i + 1], tris[i + 2], kN, kN, kN, kC, kC, kC);
    struct lod_node *nodes = lod_end_geometry(b);
    // Null here skips the clustering but still goes on to lod_end_tree, so the builder is ended on
    // this path too.
    if (nodes) {
        std::vector<struct lod_node *> list(nv);
        for (size_t i = 0; i < nv; i++)
            list[i] = &nodes[i];
        lod_cluster_octree(b, list.data(), nv, 0);
    }
    // A non-null root belongs to the caller, who releases it with lod_free_tree.
    return lod_end_tree(b);
}

std::vector<struct lod_node *> children(struct lod_node *n)
{
    // Keeps the order of the sibling chain, which the cube test depends on when it takes entry k
    // to be octant k.
    std::vector<struct lod_node *> c;
    for (struct lod_node *k = n->child; k; k = k->sibling)
        c.push_back(k);
    return c;
}

void all_nodes(struct lod_node *n, std::vector<struct lod_node *> &out)
{
    // A parent goes in before its children, so two trees of the same shape give lists that can be
    // compared entry by entry.
    out.push_back(n);
    for (struct lod_node *k = n->child; k; k = k->sibling)
        all_nodes(k, out);
}

/* Leaves with the ids read off the tree's own shape. */
void leaves(struct lod_node *n, struct lod_id id,
            std::vector<std::pair<struct lod_node *, struct lod_id>> &out)
{
    if (!n->child) {
        out.push_back({ n, id });
        return;
    }
    unsigned i = 0;
    for (struct lod_node *k = n->child; k; k = k->sibling, i++) {
        // Each level takes three bits of the path, with the root's choice in the lowest. Child 5
        // of the root and then its child 2 gives 5 | (2 << 3) = 21 at depth 2. The cast to 64 bits
        // matters from depth 11 on, where the shift reaches 33.
        struct lod_id c = { id.path | ((uint64_t)i << (3 * id.depth)), (uint8_t)(id.depth + 1) };
        leaves(k, c, out);
    }
}

int octant(const double *p, const double *mid)
{
    // x counts 1, y 2 and z 4, and a coordinate equal to the midpoint counts as low. With a
    // midpoint of 0.5 on each axis, (1, 0, 1) gives 4 + 0 + 1 = 5.
    return (p[2] > mid[2]) * 4 + (p[1] > mid[1]) * 2 + (p[0] > mid[0]);
}

TEST(BotLod, CubeCornersGiveOneVertexChildPerOctant)
{
    // The corners go round each face rather than in octant order: the third vertex is octant 3 and
    // the fourth octant 2. The loop below therefore shows that children are ordered by octant, not
    // by input.
    const std::vector<double> v = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                    0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1 };
    struct lod_node *root = build(v, {});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->depth, 0);
    // A new tree starts fully folded: the root is the whole front, so its ring link leads back to
    // itself.
    EXPECT_EQ(root->status, LOD_BOUNDARY);
    EXPECT_EQ(root->bnext, root);
    EXPECT_DOUBLE_EQ(root->pos[0], 0.5);
    EXPECT_DOUBLE_EQ(root->pos[1], 0.5);
    EXPECT_DOUBLE_EQ(root->pos[2], 0.5);
    std::vector<struct lod_node *> c = children(root);
    ASSERT_EQ(c.size(), 8u);
    const double mid[3] = { 0.5, 0.5, 0.5 };
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(octant(c[k]->pos, mid), k) << k;
        EXPECT_EQ(c[k]->depth, 1);
        EXPECT_EQ(c[k]->child, nullptr);
        EXPECT_EQ(c[k]->parent, root);
        EXPECT_EQ(c[k]->status, LOD_INACTIVE);
        struct lod_id id = { (uint64_t)k, 1 };
        EXPECT_EQ(lod_node_of_id(id, root), c[k]);
    }
    // Path 0 at depth 2 leads through child 0, which is a leaf, so there is no node to find.
    struct lod_id outside = { 0, 2 };
    EXPECT_EQ(lod_node_of_id(outside, root), nullptr);
    lod_free_tree(root);
}

TEST(BotLod, CoincidentVerticesAreDealtToTheOctants)
{
    std::vector<double> v;
    for (int i = 0; i < 16; i++)
        v.insert(v.end(), { 3.0, -2.0, 7.5 });
    struct lod_node *root = build(v, {});
    ASSERT_NE(root, nullptr);
    std::vector<struct lod_node *> c = children(root);
    ASSERT_EQ(c.size(), 8u);
    for (struct lod_node *k : c) {
        // No midpoint can separate equal points, so 16 vertices over 8 octants must come out as 2
        // in each.
        ASSERT_EQ(children(k).size(), 2u);
        for (struct lod_node *g : children(k)) {
            EXPECT_EQ(g->depth, 2);
            EXPECT_EQ(g->child, nullptr);
            EXPECT_EQ(g->pos[0], 3.0);
        }
        EXPECT_EQ(k->pos[2], 7.5);
    }
    lod_free_tree(root);
}

TEST(BotLod, GrowthKeepsNodesFindableByIndexAndId)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    std::vector<double> v;
    struct lod_build *b = lod_begin_tree();
    ASSERT_NE(b, nullptr);
    const size_t n = 3000; /* past 1024 and 2048 */
    for (size_t i = 0; i < n; i++) {
        double p[3] = { u(rng), u(rng), u(rng) };
        v.insert(v.end(), p, p + 3);
        // The pointer is used just until the next add, since growth may move the array. Later
        // lookups go through the array that lod_end_geometry returns.
        struct lod_node *nd = lod_add_node(b, p[0], p[1], p[2]);
        ASSERT_NE(nd, nullptr);
        EXPECT_EQ(nd->pos[1], p[1]);
    }
    struct lod_node *nodes = lod_end_geometry(b);
    ASSERT_NE(nodes, nullptr);
    for (size_t i = 0; i < n; i++)
        ASSERT_EQ(nodes[i].pos[0], v[3 * i]) << i;
    std::vector<struct lod_node *> list(n);
    for (size_t i = 0; i < n; i++)
        list[i] = &nodes[i];
    ASSERT_NE(lod_cluster_octree(b, list.data(), n, 0), nullptr);
    struct lod_node *root = lod_end_tree(b);
    ASSERT_NE(root, nullptr);

    std::vector<std::pair<struct lod_node *, struct lod_id>> lv;
    leaves(root, { 0, 0 }, lv);
    ASSERT_EQ(lv.size(), n);
    // Leaves come out in tree order, not input order, so the coordinates are compared as
    // multisets. Exact equality also shows that no value was altered or lost.
    std::multiset<double> want(v.begin(), v.end()), got;
    for (auto &l : lv) {
        // The id was worked out from the child links alone, so this checks the library's lookup
        // against an independent count.
        EXPECT_EQ(lod_node_of_id(l.second, root), l.first);
        EXPECT_EQ(l.first->depth, l.second.depth);
        got.insert(l.first->pos, l.first->pos + 3);
    }
    EXPECT_EQ(got, want);
    lod_free_tree(root);
}

/* Walk collecting the live triangles after their proxies are updated. */
void collect_live(struct lod_node *n, void *data)
{
    auto *out = (std::vector<struct lod_tri *> *)data;
    for (struct lod_tri *t = n->live; t; t = t->next) {
        // The proxies must be brought up to date before the triangle is handed out, because
        // callers of live() read t->proxy straight away.
        lod_update_tri_proxies(t);
        out->push_back(t);
    }
}

std::vector<struct lod_tri *> live(struct lod_node *root)
{
    std::vector<struct lod_tri *> out;
    lod_walk_tree(root, collect_live, nullptr, &out);
    return out;
}

int fold_listed(struct lod_node *n, void *data)
{
    // Nodes missing from the set answer 0 and unfold, so an empty set opens the whole tree. The
    // test adds to one set, so earlier folds stay in force.
    auto *folded = (std::set<struct lod_node *> *)data;
    return folded->count(n) ? LOD_FOLD : 0;
}

TEST(BotLod, TrianglesCollapseWithTheNodeTheirCornersShare)
{
    /* cube corners 0..7, and a small triangle near corner 0 (8..10) */
    const std::vector<double> v = { 0, 0, 0,   1,   0,   0,   1,   1,   0,   0,   1,
                                    0, 0, 0,   1,   1,   0,   1,   1,   1,   1,   0,
                                    1, 1, 0.1, 0.1, 0.1, 0.3, 0.1, 0.1, 0.1, 0.3, 0.1 };
    /* small: corners all in octant 0; wide: corners in three octants */
    struct lod_node *root = build(v, { 8, 9, 10, 1, 3, 4 });
    // Vertices 0, 8, 9 and 10 lie below 0.5 on each axis and share octant 0. Vertices 1, 3 and 4
    // fall in octants 1, 2 and 4, so the wide triangle's corners first meet at the root.
    ASSERT_NE(root, nullptr);
    struct lod_node *oct0 = root->child;
    ASSERT_NE(oct0->child, nullptr); /* four vertices there */
    EXPECT_EQ(root->subtri_count, 1);
    EXPECT_EQ(lod_node_tris(root)[0].owner, root);

    std::set<struct lod_node *> folded;
    EXPECT_TRUE(live(root).empty());             /* root folded: nothing */
    lod_adjust_tree(root, fold_listed, &folded); /* unfold all */
    std::vector<struct lod_tri *> l = live(root);
    ASSERT_EQ(l.size(), 2u);
    for (struct lod_tri *t : l)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(t->proxy[k]->child, nullptr); /* vertex nodes */

    /* fold the octant-0 cluster: the small triangle, stored there, goes;
     * the wide one stays */
    struct lod_node *holder = nullptr;
    // The small triangle's node is searched for rather than assumed, as it may be oct0 or a node
    // below it. The status check after the fold allows for both: boundary if it is oct0 itself,
    // inactive if it lies deeper.
    std::vector<struct lod_node *> all;
    all_nodes(root, all);
    for (struct lod_node *n : all)
        if (n != root && n->subtri_count)
            holder = n;
    ASSERT_NE(holder, nullptr);
    folded.insert(oct0);
    lod_adjust_tree(root, fold_listed, &folded);
    EXPECT_EQ(oct0->status, LOD_BOUNDARY);
    EXPECT_EQ(holder->status, holder == oct0 ? LOD_BOUNDARY : LOD_INACTIVE);
    l = live(root);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], &lod_node_tris(root)[0]);

    /* fold the root: the wide triangle, stored there, goes too */
    folded.insert(root);
    lod_adjust_tree(root, fold_listed, &folded);
    EXPECT_EQ(root->status, LOD_BOUNDARY);
    EXPECT_EQ(root->bnext, root);
    EXPECT_TRUE(live(root).empty());
    lod_free_tree(root);
}

/* Every vertex has one boundary node on its path, interior above,
 * inactive below; the ring holds exactly the boundary nodes. */
void check_front(struct lod_node *root)
{
    std::vector<std::pair<struct lod_node *, struct lod_id>> lv;
    leaves(root, { 0, 0 }, lv);
    std::set<struct lod_node *> boundary;
    for (auto &l : lv) {
        // Climbing from the leaf and inserting at the front gives the path in order from root to
        // leaf.
        std::vector<struct lod_node *> path;
        for (struct lod_node *n = l.first; n; n = n->parent)
            path.insert(path.begin(), n);
        // Serves as both count and flag: while it is 0 a node must be interior, and after the
        // boundary node it must be inactive. A final 0 would mean a gap in the front, and 2 an
        // overlap.
        int seen = 0;
        for (struct lod_node *n : path) {
            if (n->status == LOD_BOUNDARY) {
                seen++;
                boundary.insert(n);
            } else {
                EXPECT_EQ(n->status, seen ? LOD_INACTIVE : LOD_INTERIOR);
            }
        }
        ASSERT_EQ(seen, 1);
    }
    std::set<struct lod_node *> ring;
    struct lod_node *n = *boundary.begin();
    // The failed insert catches a ring that loops back to a node other than its start, and the
    // size limit stops one that has picked up extra nodes. A ring that closes too early is found
    // by the comparison of sets at the end.
    do {
        ASSERT_TRUE(ring.insert(n).second);
        ASSERT_EQ(n->bnext->bprev, n);
        n = n->bnext;
    } while (n != *boundary.begin() && ring.size() <= boundary.size());
    EXPECT_EQ(ring, boundary);
}

bool ancestor_or_self(struct lod_node *a, struct lod_node *n)
{
    // A node counts as its own ancestor, which is needed because an unfolded corner has its own
    // leaf as proxy.
    for (; n; n = n->parent)
        if (n == a)
            return true;
    return false;
}

// State passed through the callback's data pointer. The generator runs on from one adjustment to
// the next, while p is set anew for each round.
struct RandomFold {
    std::mt19937 rng;
    double p;
};

int fold_random(struct lod_node *, void *data)
{
    auto *r = (RandomFold *)data;
    return std::bernoulli_distribution(r->p)(r->rng) ? LOD_FOLD : 0;
}

TEST(BotLod, FrontInvariantsHoldAfterRandomAdjustments)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 10);
    std::vector<double> v;
    const size_t nv = 600;
    for (size_t i = 0; i < nv; i++)
        v.insert(v.end(), { u(rng), u(rng), u(rng) });
    // The braced list copies the three values before the insert can reallocate v.
    for (size_t i = 0; i < 20; i++) /* some exact duplicates */
        v.insert(v.end(), { v[3 * i], v[3 * i + 1], v[3 * i + 2] });
    // The upper bound is inclusive, so this gives 0 to 619: the 600 random vertices and the 20
    // duplicates.
    std::uniform_int_distribution<size_t> pick(0, v.size() / 3 - 1);
    std::vector<size_t> tris;
    // The same vertex may be picked twice for one triangle. The common ancestor of a leaf with
    // itself is that leaf, so such a triangle is stored on the leaf, and it is not live because a
    // leaf does not become interior.
    for (int i = 0; i < 1500; i++)
        tris.insert(tris.end(), { pick(rng), pick(rng), pick(rng) });
    struct lod_node *root = build(v, tris);
    ASSERT_NE(root, nullptr);
    std::vector<struct lod_node *> all;
    all_nodes(root, all);

    /* each triangle is stored where two of its corners first meet: the
     * deepest of the pairwise common ancestors, found through parents */
    auto lca = [](struct lod_node *a, struct lod_node *b) {
        std::set<struct lod_node *> up;
        for (; a; a = a->parent)
            up.insert(a);
        for (; b; b = b->parent)
            if (up.count(b))
                return b;
        return (struct lod_node *)nullptr;
    };
    size_t stored = 0;
    for (struct lod_node *n : all) {
        struct lod_tri *t = lod_node_tris(n);
        for (int i = 0; i < n->subtri_count; i++, stored++) {
            struct lod_node *c[3], *deepest = nullptr;
            for (int k = 0; k < 3; k++)
                c[k] = lod_node_of_id(t[i].corner[k], root);
            // Takes the pairs 0-1, 1-2 and 2-0. At least two of the three ancestors are the same
            // node and the third is no higher, so the deepest is unambiguous.
            for (int k = 0; k < 3; k++) {
                struct lod_node *m = lca(c[k], c[(k + 1) % 3]);
                if (!deepest || m->depth > deepest->depth)
                    deepest = m;
            }
            EXPECT_EQ(deepest, n);
            // The owner is the node shared by all three corners, which may lie above the storing
            // node, and is raised further if it is deeper than LOD_OWNER_DEPTH.
            struct lod_node *own = lca(lca(c[0], c[1]), c[2]);
            while (own->depth > LOD_OWNER_DEPTH)
                own = own->parent;
            EXPECT_EQ(t[i].owner, own);
        }
    }
    // The total of 1500 shows that no triangle was dropped or stored twice.
    EXPECT_EQ(stored, tris.size() / 3);

    RandomFold rf{ std::mt19937(5), 0.0 };
    // The values jump up and down so that each adjustment has to fold and unfold from the front
    // the last one left. 0.0 opens everything and 1.0 folds everything, after which 0.5 must grow
    // the front again from there.
    const double probs[] = { 0.0, 0.3, 0.7, 0.1, 1.0, 0.5, 0.2 };
    for (double p : probs) {
        rf.p = p;
        lod_adjust_tree(root, fold_random, &rf);
        check_front(root);
        std::vector<struct lod_tri *> l = live(root);
        std::set<struct lod_tri *> got(l.begin(), l.end()), want;
        // Equal sizes mean the walk met no triangle twice.
        ASSERT_EQ(got.size(), l.size());
        // Works out the expected set from node status alone: a triangle is live exactly when the
        // node storing it is interior.
        for (struct lod_node *n : all) {
            struct lod_tri *t = lod_node_tris(n);
            for (int i = 0; i < n->subtri_count; i++)
                if (n->status == LOD_INTERIOR)
                    want.insert(&t[i]);
            EXPECT_LE(n->depth, LOD_MAX_DEPTH);
        }
        EXPECT_EQ(got, want) << p;
        for (struct lod_tri *t : l)
            for (int k = 0; k < 3; k++) {
                struct lod_node *leaf = lod_node_of_id(t->corner[k], root);
                ASSERT_NE(leaf, nullptr);
                EXPECT_EQ(leaf->child, nullptr);
                // Together with the next check this fixes the proxy completely, since check_front
                // has shown that each leaf has a single boundary node on its path.
                EXPECT_EQ(t->proxy[k]->status, LOD_BOUNDARY);
                EXPECT_TRUE(ancestor_or_self(t->proxy[k], leaf));
                EXPECT_LE(t->owner->depth, LOD_OWNER_DEPTH);
            }
    }
    EXPECT_GT(lod_tree_bytes(root), all.size() * sizeof(struct lod_node));
    lod_free_tree(root);
}

TEST(BotLod, BuildsAreIndependent)
{
    /* two builds interleaved step by step give the trees each gives alone */
    const std::vector<double> a = { 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 4, 4, 4 };
    const std::vector<double> b = { 1, 1, 1, 1, 1, 1, -3, 2, 5 };
    struct lod_build *ba = lod_begin_tree(), *bb = lod_begin_tree();
    ASSERT_TRUE(ba && bb);
    for (size_t i = 0; i < 5; i++) {
        lod_add_node(ba, a[3 * i], a[3 * i + 1], a[3 * i + 2]);
        if (i < 3)
            lod_add_node(bb, b[3 * i], b[3 * i + 1], b[3 * i + 2]);
    }
    lod_add_tri(ba, 0, 1, 2, kN, kN, kN, kC, kC, kC);
    lod_add_tri(bb, 0, 1, 2, kN, kN, kN, kC, kC, kC);
    struct lod_node *na = lod_end_geometry(ba), *nb = lod_end_geometry(bb);
    struct lod_node *la[5] = { &na[0], &na[1], &na[2], &na[3], &na[4] };
    struct lod_node *lb[3] = { &nb[0], &nb[1], &nb[2] };
    // The second build is clustered before the first, so state shared between builders would show
    // up in the comparison below.
    lod_cluster_octree(bb, lb, 3, 0);
    lod_cluster_octree(ba, la, 5, 0);
    struct lod_node *ra = lod_end_tree(ba), *rb = lod_end_tree(bb);
    ASSERT_TRUE(ra && rb);
    // The same input built one tree at a time, as the reference for the interleaved pair.
    struct lod_node *sa = build(a, { 0, 1, 2 }), *sb = build(b, { 0, 1, 2 });
    std::vector<struct lod_node *> xa, xb, ya, yb;
    all_nodes(ra, xa);
    all_nodes(sa, ya);
    all_nodes(rb, xb);
    all_nodes(sb, yb);
    // Sizes must match before the loops, which index both lists with one counter.
    ASSERT_EQ(xa.size(), ya.size());
    ASSERT_EQ(xb.size(), yb.size());
    for (size_t i = 0; i < xa.size(); i++) {
        EXPECT_EQ(xa[i]->depth, ya[i]->depth);
        EXPECT_EQ(xa[i]->subtri_count, ya[i]->subtri_count);
        EXPECT_EQ(xa[i]->pos[0], ya[i]->pos[0]);
    }
    for (size_t i = 0; i < xb.size(); i++) {
        EXPECT_EQ(xb[i]->depth, yb[i]->depth);
        EXPECT_EQ(xb[i]->pos[2], yb[i]->pos[2]);
    }
    for (struct lod_node *r : { ra, rb, sa, sb })
        lod_free_tree(r);
}

TEST(BotLod, SplitsThatSeparateNothingStillEnd)
{
    /* one ulp apart with a midpoint that rounds onto the larger */
    const double x = 1.0 + ldexp(1.0, -52), y = 1.0 + ldexp(1.0, -51);
    ASSERT_EQ((x + y) * 0.5, y);
    // In the other cases the midpoint is infinite or NaN. Nothing is greater than infinity and
    // comparisons with NaN are false, so these splits do not separate the points either.
    const double cases[][6] = { { x, 0, 0, y, 0, 0 },
                                { 0, 0, 0, INFINITY, 0, 0 },
                                { -INFINITY, 1, 1, INFINITY, 1, 1 },
                                { NAN, 0, 0, 1, 2, 3 } };
    for (const auto &c : cases) {
        std::vector<double> v(c, c + 6);
        v.insert(v.end(), { 5, 5, 5 });
        struct lod_node *root = build(v, { 0, 1, 2 });
        ASSERT_NE(root, nullptr) << c[0];
        std::vector<std::pair<struct lod_node *, struct lod_id>> lv;
        leaves(root, { 0, 0 }, lv);
        // Each vertex must still end in a leaf of its own, including those that no split could
        // part.
        EXPECT_EQ(lv.size(), 3u);
        lod_free_tree(root);
    }
}

TEST(BotLod, BuildsThatCannotFinishFailCleanly)
{
    /* deeper than ids hold: every split peels off one vertex */
    std::vector<double> deep;
    // x runs 1, 0.5, 0.25 and so on, so the midpoint lies just above half the largest value and
    // just one vertex is beyond it. A 64-bit path has room for 21 levels of three bits, which a
    // chain of 30 such points outgrows.
    for (int k = 0; k < 30; k++)
        deep.insert(deep.end(), { ldexp(1.0, -k), 0, 0 });
    EXPECT_EQ(build(deep, { 0, 1, 2 }), nullptr);

    /* a face naming a vertex beyond the table */
    const std::vector<double> v = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    EXPECT_EQ(build(v, { 0, 1, 3 }), nullptr);

    /* a vertex left out of the clustering: not one tree */
    struct lod_build *b = lod_begin_tree();
    for (int i = 0; i < 3; i++)
        lod_add_node(b, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    struct lod_node *nodes = lod_end_geometry(b);
    struct lod_node *two[2] = { &nodes[0], &nodes[1] };
    // Clustering two of the three vertices succeeds in itself; the stray one is noticed when the
    // tree is ended.
    EXPECT_NE(lod_cluster_octree(b, two, 2, 0), nullptr);
    EXPECT_EQ(lod_end_tree(b), nullptr);

    /* ended early, and never clustered */
    b = lod_begin_tree();
    lod_add_node(b, 0, 0, 0);
    lod_add_node(b, 1, 0, 0);
    EXPECT_EQ(lod_end_tree(b), nullptr);
    b = lod_begin_tree();
    EXPECT_EQ(lod_end_geometry(b), nullptr); /* no vertex */
    // After the failed end of geometry the builder refuses new vertices, but it must still be
    // passed to lod_end_tree.
    EXPECT_EQ(lod_add_node(b, 0, 0, 0), nullptr);
    EXPECT_EQ(lod_end_tree(b), nullptr);

    /* a single vertex is a tree of its own */
    struct lod_node *one = build({ 2, 2, 2 }, { 0, 0, 0 });
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(children(one).size(), 1u);
    lod_free_tree(one);
}

} // namespace
