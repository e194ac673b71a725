// Vertex tree: matching under the squared tolerance, dense indices, array
// growth, reset, damage reports, and large meshes checked against a grid
// search of the test's own, with the tree's side invariant and depth.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kn/vert_tree.h"
#include "ku/malloc.h"
#include "kn_test_support.h"

using kntest::raises_fatal;

namespace {

// Owns a tree for one test.
struct Tree {
    struct kn_vert_tree *t = kn_vert_tree_create();
    ~Tree()
    {
        kn_vert_tree_reset(t);
        if (t->the_array)
            ku_free(t->the_array, "test vertex array");
        ku_free(t, "test tree");
    }
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    size_t add(double x, double y, double z, double tol)
    {
        return kn_vert_tree_add(t, x, y, z, tol);
    }
};

struct Shape {
    size_t leaves = 0;
    size_t depth = 0;      // cut nodes above the deepest leaf
    bool sides_ok = true;  // every vertex on its cuts' sides
    std::vector<int> seen; // times each index appears in a leaf
};

// Walks the tree keeping, per axis, the bounds the cuts above impose.
Shape shape_of(const struct kn_vert_tree *t)
{
    Shape s;
    s.seen.assign(t->curr_vert, 0);
    struct Item {
        const union vert_tree *n;
        double lo[3], hi[3];
        size_t depth;
    };
    std::vector<Item> st;
    if (t->root == nullptr)
        return s;
    st.push_back(
        { t->root, { -INFINITY, -INFINITY, -INFINITY }, { INFINITY, INFINITY, INFINITY }, 0 });
    while (!st.empty()) {
        Item it = st.back();
        st.pop_back();
        if (it.n->type == KN_VERT_TREE_LEAF) {
            size_t i = it.n->vleaf.index;
            s.leaves++;
            s.depth = std::max(s.depth, it.depth);
            if (i >= t->curr_vert) {
                s.sides_ok = false;
                continue;
            }
            s.seen[i]++;
            for (int k = 0; k < 3; k++) {
                double v = t->the_array[3 * i + k];
                if (!(it.lo[k] <= v && v < it.hi[k]))
                    s.sides_ok = false;
            }
            continue;
        }
        Item hi = it, lo = it;
        size_t c = it.n->vnode.coord;
        hi.n = it.n->vnode.higher;
        lo.n = it.n->vnode.lower;
        hi.depth = lo.depth = it.depth + 1;
        hi.lo[c] = std::max(hi.lo[c], it.n->vnode.cut_val);
        lo.hi[c] = std::min(lo.hi[c], it.n->vnode.cut_val);
        st.push_back(hi);
        st.push_back(lo);
    }
    return s;
}

TEST(KnVertTree, CreateStartsEmptyWithRoomFor512)
{
    Tree tr;
    EXPECT_EQ(tr.t->magic, KN_VERT_TREE_MAGIC);
    EXPECT_EQ(tr.t->tree_type, 1u);
    EXPECT_EQ(tr.t->root, nullptr);
    EXPECT_EQ(tr.t->curr_vert, 0u);
    EXPECT_EQ(tr.t->max_vert, 512u);
    EXPECT_NE(tr.t->the_array, nullptr);
}

TEST(KnVertTree, MatchesWithinTheSquaredToleranceInclusive)
{
    Tree tr;
    EXPECT_EQ(tr.add(1, 2, 3, 2.5e-7), 0u);
    EXPECT_EQ(tr.add(1, 2, 3, 2.5e-7), 0u);
    EXPECT_EQ(tr.add(1.0004, 2, 3, 2.5e-7), 0u);
    EXPECT_EQ(tr.add(1, 2.0006, 3, 2.5e-7), 1u);
    EXPECT_EQ(tr.t->curr_vert, 2u);
    EXPECT_EQ(tr.t->the_array[3], 1.0);
    EXPECT_EQ(tr.t->the_array[4], 2.0006);

    // Exactly representable distances: 0.5^2 + 0.25^2 = 0.3125.
    Tree b;
    b.add(0, 0, 0, 0);
    EXPECT_EQ(b.add(0.5, 0.25, 0, 0.3125), 0u);
    EXPECT_EQ(b.add(0.5, 0.25, 0, 0.3124), 1u);
    EXPECT_EQ(b.add(0, 0, 0, 0), 0u);      // zero tolerance: exact copies only
    EXPECT_EQ(b.add(0, 0, 1e-150, 0), 2u); // its square, 1e-300, is not 0
    EXPECT_EQ(b.add(9, 9, 9, -1), 3u);     // negative tolerance never matches
    EXPECT_EQ(b.add(9, 9, 9, -1), 4u);
}

TEST(KnVertTree, SplitsTheReachedLeafOnTheAxisOfLargestDifference)
{
    Tree tr;
    tr.add(0, 0, 0, 0.01);
    tr.add(1, 2, 0.5, 0.01); // y differs most: cut y = 1, new vertex higher
    const union vert_tree *r = tr.t->root;
    ASSERT_EQ(r->type, KN_VERT_TREE_CUT);
    EXPECT_EQ(r->vnode.coord, 1u);
    EXPECT_EQ(r->vnode.cut_val, 1.0);
    EXPECT_EQ(r->vnode.higher->vleaf.index, 1u);
    EXPECT_EQ(r->vnode.lower->vleaf.index, 0u);

    tr.add(0.1, 0.4, -3, 0.01); // reaches vertex 0; z differs most, new one lower
    const union vert_tree *c = r->vnode.lower;
    ASSERT_EQ(c->type, KN_VERT_TREE_CUT);
    EXPECT_EQ(c->vnode.coord, 2u);
    EXPECT_EQ(c->vnode.cut_val, -1.5);
    EXPECT_EQ(c->vnode.lower->vleaf.index, 2u);
    EXPECT_EQ(c->vnode.higher->vleaf.index, 0u);

    tr.add(3, 4, 0.5, 0.01); // reaches vertex 1; |dx| = |dy| = 2 picks x
    const union vert_tree *d = r->vnode.higher;
    ASSERT_EQ(d->type, KN_VERT_TREE_CUT);
    EXPECT_EQ(d->vnode.coord, 0u);
    EXPECT_EQ(d->vnode.cut_val, 2.0);
    EXPECT_EQ(d->vnode.higher->vleaf.index, 3u);

    tr.add(1, 4, 2.5, 0.01); // from vertex 1: |dy| = |dz| = 2 > |dx| picks y
    EXPECT_EQ(d->vnode.lower->vnode.coord, 1u);
}

TEST(KnVertTree, FindsAVertexWithinToleranceAcrossACut)
{
    Tree tr;
    const double tol = 36;                 // distance 6
    EXPECT_EQ(tr.add(0, 0, 0, tol), 0u);   // A
    EXPECT_EQ(tr.add(10, 0, 0, tol), 1u);  // cut x = 5
    EXPECT_EQ(tr.add(-4, 10, 0, tol), 2u); // below A: cut y = 5, this one higher
    // (3, 5.1) is sent to the higher side of y = 5, where (-4, 10) is 8.6
    // away; A, on the other side, is 5.92 away.
    EXPECT_EQ(tr.add(3, 5.1, 0, tol), 0u);
    EXPECT_EQ(tr.t->curr_vert, 3u);
    // Both qualify: the vertex on the point's own path wins.
    EXPECT_EQ(tr.add(-1, 5.5, 0, tol), 2u);
}

TEST(KnVertTree, GrowsTheArrayBy512AndKeepsIndicesDense)
{
    Tree tr;
    for (int i = 0; i < 513; i++)
        ASSERT_EQ(tr.add(i, -i, 0.5 * i, 2.5e-7), (size_t)i);
    EXPECT_EQ(tr.t->curr_vert, 513u);
    EXPECT_EQ(tr.t->max_vert, 1024u);
    for (int i = 0; i < 513; i++) {
        EXPECT_EQ(tr.t->the_array[3 * i], i);
        EXPECT_EQ(tr.t->the_array[3 * i + 1], -i);
        EXPECT_EQ(tr.t->the_array[3 * i + 2], 0.5 * i);
    }
    for (int i = 512; i >= 0; i -= 7)
        EXPECT_EQ(tr.add(i, -i, 0.5 * i, 2.5e-7), (size_t)i);
}

TEST(KnVertTree, ResetFreesNodesAndArrayButNotAnEmptyTree)
{
    Tree tr;
    kn_vert_tree_reset(tr.t); // no root: unchanged
    EXPECT_NE(tr.t->the_array, nullptr);
    EXPECT_EQ(tr.t->max_vert, 512u);
    kn_vert_tree_reset(nullptr);

    for (int i = 0; i < 600; i++)
        tr.add(i, i % 7, i % 3, 0.01);
    kn_vert_tree_reset(tr.t);
    EXPECT_EQ(tr.t->magic, KN_VERT_TREE_MAGIC);
    EXPECT_EQ(tr.t->tree_type, 1u);
    EXPECT_EQ(tr.t->root, nullptr);
    EXPECT_EQ(tr.t->the_array, nullptr);
    EXPECT_EQ(tr.t->curr_vert, 0u);
    EXPECT_EQ(tr.t->max_vert, 0u);

    // The record can be filled again.
    EXPECT_EQ(tr.add(5, 5, 5, 0.01), 0u);
    EXPECT_EQ(tr.t->max_vert, 512u);
    EXPECT_EQ(tr.add(5, 5, 5, 0.01), 0u);
}

TEST(KnVertTree, WrongTreesAreFatal)
{
    Tree tr;
    tr.t->tree_type = KN_VERT_TREE_NORMALS;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(raises_fatal([&] { tr.add(1, 2, 3, 0.1); }));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("Error: kn_vert_tree_add() called for a tree containing vertices and normals\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(tr.t->curr_vert, 0u);
    tr.t->tree_type = KN_VERT_TREE_VERTICES;

    struct kn_vert_tree bad = *tr.t;
    bad.magic = 0xffffffffU; // a freed record
    testing::internal::CaptureStderr();
    EXPECT_TRUE(raises_fatal([&] { kn_vert_tree_add(&bad, 1, 2, 3, 0.1); }));
    EXPECT_TRUE(raises_fatal([&] { kn_vert_tree_add(nullptr, 1, 2, 3, 0.1); }));
    kn_vert_tree_reset(&bad); // no root: nothing to do, nothing checked
    bad.root = (union vert_tree *)&bad;
    EXPECT_TRUE(raises_fatal([&] { kn_vert_tree_reset(&bad); }));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("s/b vert_tree(x56455254), was Unknown_Magic(xffffffff)"), std::string::npos)
        << err;
}

TEST(KnVertTree, DamagedTreeIsReportedAndTheVertexStillStored)
{
    Tree tr;
    tr.add(0, 0, 0, 0.1);
    tr.add(10, 0, 0, 0.1);
    // Break the lower child of the root cut.
    union vert_tree *root = tr.t->root;
    ASSERT_EQ(root->type, KN_VERT_TREE_CUT);
    union vert_tree *lower = root->vnode.lower;
    root->vnode.lower = nullptr;

    testing::internal::CaptureStderr();
    EXPECT_EQ(tr.add(1, 0, 0, 0.1), 2u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "*********ERROR********\n");
    EXPECT_EQ(tr.t->curr_vert, 3u);
    EXPECT_EQ(tr.t->the_array[6], 1.0);
    EXPECT_EQ(root->vnode.higher->type, KN_VERT_TREE_LEAF); // no leaf was linked
    EXPECT_EQ(root->vnode.higher->vleaf.index, 1u);

    // A node of unknown kind is damage too.
    root->vnode.lower = lower;
    char saved = lower->type;
    lower->type = 'x';
    testing::internal::CaptureStderr();
    EXPECT_EQ(tr.add(-1, 0, 0, 0.1), 3u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*********ERROR********\n");
    lower->type = saved;
    EXPECT_EQ(tr.add(10, 0, 0, 0.1), 1u);
}

// Independent truth: every stored vertex in a hash of cells of the
// tolerance's size, searched over the 27 cells around a point.
class GridTruth {
  public:
    explicit GridTruth(double tol) : tol_(tol), cell_(std::sqrt(tol))
    {}
    // Indices of stored vertices within tolerance of p.
    std::vector<size_t> near(const double p[3]) const
    {
        std::vector<size_t> out;
        long c[3];
        key(p, c);
        for (long dx = -1; dx <= 1; dx++)
            for (long dy = -1; dy <= 1; dy++)
                for (long dz = -1; dz <= 1; dz++) {
                    auto it = cells_.find(std::make_tuple(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == cells_.end())
                        continue;
                    for (size_t i : it->second) {
                        const double *v = &pts_[3 * i];
                        double d = (p[0] - v[0]) * (p[0] - v[0]) + (p[1] - v[1]) * (p[1] - v[1]) +
                                   (p[2] - v[2]) * (p[2] - v[2]);
                        if (tol_ >= d)
                            out.push_back(i);
                    }
                }
        return out;
    }
    void store(const double p[3])
    {
        long c[3];
        key(p, c);
        cells_[std::make_tuple(c[0], c[1], c[2])].push_back(pts_.size() / 3);
        pts_.insert(pts_.end(), p, p + 3);
    }
    size_t count() const
    {
        return pts_.size() / 3;
    }

  private:
    void key(const double p[3], long c[3]) const
    {
        for (int k = 0; k < 3; k++)
            c[k] = (long)std::floor(p[k] / cell_);
    }
    double tol_, cell_;
    std::vector<double> pts_;
    std::map<std::tuple<long, long, long>, std::vector<size_t>> cells_;
};

// Feeds the points, checking each answer against the grid; returns the
// number of points that matched a stored vertex.
size_t feed_and_check(Tree &tr, const std::vector<double> &pts, double tol)
{
    GridTruth truth(tol);
    size_t matched = 0;
    for (size_t i = 0; i < pts.size() / 3; i++) {
        const double *p = &pts[3 * i];
        std::vector<size_t> near = truth.near(p);
        size_t got = tr.add(p[0], p[1], p[2], tol);
        if (near.empty()) {
            EXPECT_EQ(got, truth.count()) << "point " << i << " stored as new";
            if (got != truth.count())
                return matched;
            truth.store(p);
        } else {
            matched++;
            bool ok = std::find(near.begin(), near.end(), got) != near.end();
            EXPECT_TRUE(ok) << "point " << i << " got " << got;
            if (!ok)
                return matched;
        }
    }
    EXPECT_EQ(tr.t->curr_vert, truth.count());
    return matched;
}

void expect_sound_and_shallow(const struct kn_vert_tree *t)
{
    Shape s = shape_of(t);
    EXPECT_TRUE(s.sides_ok);
    EXPECT_EQ(s.leaves, t->curr_vert);
    for (size_t i = 0; i < s.seen.size(); i++)
        if (s.seen[i] != 1) {
            ADD_FAILURE() << "index " << i << " in " << s.seen[i] << " leaves";
            break;
        }
    // Three times the depth of a perfectly balanced tree is ample for any
    // input; a chain would be as deep as the vertex count.
    double limit = 3 * std::log2((double)t->curr_vert) + 10;
    EXPECT_LE((double)s.depth, limit) << "depth " << s.depth;
}

TEST(KnVertTree, RandomMeshOfAHundredThousandWithNearCopies)
{
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> u(-50, 50), jitter(-0.0002, 0.0002);
    const double tol = 2.5e-7;
    std::vector<double> pts;
    while (pts.size() < 3 * 100000) {
        if (pts.size() >= 30 && rng() % 3 == 0) {
            size_t j = (rng() % (pts.size() / 3)) * 3;
            for (int k = 0; k < 3; k++)
                pts.push_back(pts[j + k] + jitter(rng)); // within or near the tolerance
        } else {
            for (int k = 0; k < 3; k++)
                pts.push_back(u(rng));
        }
    }
    Tree tr;
    size_t matched = feed_and_check(tr, pts, tol);
    EXPECT_GT(matched, 10000u);
    expect_sound_and_shallow(tr.t);
}

TEST(KnVertTree, SortedAndRasterInputStaysShallow)
{
    const double tol = 2.5e-7;
    struct Case {
        const char *name;
        std::vector<double> pts;
    };
    std::vector<Case> cases(3);
    cases[0].name = "a line in increasing order, each point twice";
    for (int i = 0; i < 100000; i++)
        for (int r = 0; r < 2; r++) {
            cases[0].pts.push_back(i * 0.001);
            cases[0].pts.push_back(0);
            cases[0].pts.push_back(r * 0.0001);
        }
    cases[1].name = "a raster grid, rows of 400";
    for (int j = 0; j < 250; j++)
        for (int i = 0; i < 400; i++) {
            cases[1].pts.push_back(i);
            cases[1].pts.push_back(j);
            cases[1].pts.push_back(0);
        }
    cases[2].name = "rings stacked along z, as a long pipe emits them";
    for (int s = 0; s < 10000; s++)
        for (int k = 0; k < 10; k++) {
            double a = k * 0.6283185307179586;
            cases[2].pts.push_back(std::cos(a));
            cases[2].pts.push_back(std::sin(a));
            cases[2].pts.push_back(s * 0.5);
        }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tr;
        feed_and_check(tr, c.pts, tol);
        expect_sound_and_shallow(tr.t);
        // Every vertex, offered again, finds itself.
        for (size_t i = 0; i < tr.t->curr_vert; i += 97) {
            const double *v = &tr.t->the_array[3 * i];
            ASSERT_EQ(tr.add(v[0], v[1], v[2], 0), i);
        }
    }
}

TEST(KnVertTree, NonFiniteCoordinatesDoNotUpsetTheTree)
{
    // Sorted input forces rebuilds; NaN and infinite vertices ride along.
    Tree tr;
    std::vector<size_t> idx;
    for (int i = 0; i < 3000; i++) {
        idx.push_back(tr.add(i, 0, 0, 0.01));
        if (i % 100 == 0) {
            tr.add(NAN, i, 0, 0.01);
            tr.add(INFINITY, -INFINITY, i, 0.01);
        }
    }
    for (int i = 0; i < 3000; i += 13)
        EXPECT_EQ(tr.add(i, 0, 0, 0.01), idx[i]) << i;
}

} // namespace
