/* Tests of the box R-tree: its shape after splits and removals, overlap on
 * touching boxes, and agreement with a brute force under random edits. */
#include "brep_mesh/box_rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

using kbm::box_rtree;

namespace {

typedef box_rtree<int, 2> tree2;

// Puts a square with its lower corner at (x, y) into the tree. Tests that remove an entry rebuild
// the same lo and hi, as remove takes the box along with the payload.
void add_square(tree2 &t, double x, double y, double size, int payload)
{
    double lo[2] = { x, y }, hi[2] = { x + size, y + size };
    t.insert(lo, hi, payload);
}

// Sorts the payloads found, because the order of a search follows the shape of the tree; the
// expected lists can then be plain ascending literals whatever splits took place.
std::vector<int> hits(const tree2 &t, double x0, double y0, double x1, double y1)
{
    double lo[2] = { x0, y0 }, hi[2] = { x1, y1 };
    std::vector<int> out;
    t.search(lo, hi, kbm::append_hit<int>, &out);
    std::sort(out.begin(), out.end());
    return out;
}

// Returning false ends a search; the visitor takes no context, so the return value of search is
// the only thing left to check.
bool stop_at_once(int, void *)
{
    return false;
}

} // namespace

TEST(BoxRtree, NinthEntrySplitsRootIntoLeavesOfFiveAndFour)
{
    tree2 t;
    // Square i spans [2i, 2i + 1] in x, so neighbours stay 1 apart and no two boxes touch.
    for (int i = 0; i < 8; i++)
        add_square(t, i * 2.0, 0.0, 1.0, i);
    EXPECT_EQ(t.root_node()->level, 0);
    EXPECT_EQ(t.root_node()->count, 8);
    add_square(t, 16.0, 0.0, 1.0, 8);
    const tree2::node *root = t.root_node();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    // A multiset, since the test does not fix which of the two branches receives the five entries.
    std::multiset<int> sizes = { root->branches[0].child->count, root->branches[1].child->count };
    EXPECT_EQ(sizes, (std::multiset<int>{ 4, 5 }));
    EXPECT_EQ(t.count(), 9);
    // Each leaf's branch box covers its entries.
    for (int b = 0; b < 2; b++) {
        const tree2::node *leaf = root->branches[b].child;
        for (int i = 0; i < leaf->count; i++)
            for (int k = 0; k < 2; k++) {
                EXPECT_LE(root->branches[b].min[k], leaf->branches[i].min[k]);
                EXPECT_GE(root->branches[b].max[k], leaf->branches[i].max[k]);
            }
    }
}

TEST(BoxRtree, TouchingAndPointBoxesOverlap)
{
    tree2 t;
    add_square(t, 0.0, 0.0, 1.0, 1);
    double p[2] = { 5.0, 5.0 };
    // A box whose min equals its max is a valid entry: it has to be found, and later removed,
    // despite having no extent.
    t.insert(p, p, 2);
    EXPECT_EQ(hits(t, 1.0, 1.0, 2.0, 2.0), std::vector<int>{ 1 }); // corner touch
    // Bounds are compared without a tolerance, so a gap of 1e-12 beside the square's edge at x = 1
    // is already a miss.
    EXPECT_EQ(hits(t, 1.0 + 1e-12, 0.0, 2.0, 1.0), std::vector<int>{});
    EXPECT_EQ(hits(t, 5.0, 5.0, 5.0, 5.0), std::vector<int>{ 2 });
    EXPECT_EQ(hits(t, 4.0, 4.0, 5.0, 5.0), std::vector<int>{ 2 });
    t.remove(p, p, 2);
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(hits(t, 4.0, 4.0, 6.0, 6.0), std::vector<int>{});
}

TEST(BoxRtree, RemovingTheOnlyEntryAndAgainLeavesAnEmptyLeafRoot)
{
    tree2 t;
    add_square(t, 0.0, 0.0, 1.0, 7);
    double lo[2] = { 0.0, 0.0 }, hi[2] = { 1.0, 1.0 };
    t.remove(lo, hi, 7);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.root_node()->level, 0);
    // A second removal of the same entry must leave the count at 0 and not take it to -1.
    t.remove(lo, hi, 7);
    EXPECT_EQ(t.count(), 0);
    // A box that misses the stored one removes nothing.
    add_square(t, 0.0, 0.0, 1.0, 7);
    double far_lo[2] = { 3.0, 3.0 }, far_hi[2] = { 4.0, 4.0 };
    t.remove(far_lo, far_hi, 7);
    EXPECT_EQ(t.count(), 1);
}

TEST(BoxRtree, UnderfullLeafIsDissolvedAndItsEntriesReinserted)
{
    tree2 t;
    for (int i = 0; i < 9; i++)
        add_square(t, i * 2.0, 0.0, 1.0, i);
    // Find the leaf with 4 entries and remove one of them.
    const tree2::node *root = t.root_node();
    // Points into the tree's own nodes. The removal below dissolves this leaf, so everything
    // needed from it is read first and the later checks start again from root_node().
    const tree2::node *small =
        root->branches[0].child->count == 4 ? root->branches[0].child : root->branches[1].child;
    ASSERT_EQ(small->count, 4);
    int victim = small->branches[0].payload;
    // The payload doubles as the position: payload 3, for example, was stored as [6, 7] x [0, 1].
    double lo[2] = { victim * 2.0, 0.0 }, hi[2] = { victim * 2.0 + 1.0, 1.0 };
    t.remove(lo, hi, victim);
    EXPECT_EQ(t.count(), 8);
    // The three left were re-inserted; with the root collapsed all eight
    // fit one leaf again, and every one is still found.
    EXPECT_EQ(t.root_node()->level, 0);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(hits(t, i * 2.0, 0.0, i * 2.0 + 1.0, 1.0).size(), i == victim ? 0u : 1u) << i;
}

TEST(BoxRtree, StoppingCallbackCountsTheStoppingEntry)
{
    tree2 t;
    // Twenty equal boxes do not fit one leaf of eight, so stopping has to end the whole search and
    // not just the scan of the current leaf.
    for (int i = 0; i < 20; i++)
        add_square(t, 0.0, 0.0, 1.0, i);
    double lo[2] = { 0.0, 0.0 }, hi[2] = { 1.0, 1.0 };
    EXPECT_EQ(t.search(lo, hi, stop_at_once, nullptr), 1);
    EXPECT_EQ(t.search(lo, hi), 20);
}

TEST(BoxRtree, EqualBoxesRemoveOnlyTheMatchingPayload)
{
    tree2 t;
    add_square(t, 0.0, 0.0, 1.0, 1);
    add_square(t, 0.0, 0.0, 1.0, 2);
    double lo[2] = { 0.0, 0.0 }, hi[2] = { 1.0, 1.0 };
    // Both boxes match here, so the payload alone decides which entry goes.
    t.remove(lo, hi, 2);
    EXPECT_EQ(hits(t, 0.0, 0.0, 1.0, 1.0), std::vector<int>{ 1 });
    t.remove_all();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.root_node()->level, 0);
}

TEST(BoxRtree, MeasureUsesTheFixedBallVolumes)
{
    box_rtree<int, 2> t2;
    box_rtree<int, 3> t3;
    // A flat box from 0 to 2 along x has half extents 1 and 0, hence a bounding ball of radius 1,
    // and its measure is the volume constant itself. The expected values are the rounded
    // constants; M_PI in place of 3.141593 would fail the comparison.
    box_rtree<int, 2>::branch b2 = { { 0, 0 }, { 2, 0 }, nullptr, 0 };
    box_rtree<int, 3>::branch b3 = { { 0, 0, 0 }, { 2, 0, 0 }, nullptr, 0 };
    EXPECT_DOUBLE_EQ(t2.measure(b2), 3.141593);
    EXPECT_DOUBLE_EQ(t3.measure(b3), 4.18879);
}

namespace {

template <int N> struct brute_entry {
    double lo[N], hi[N];
};

// Runs the same inserts and removals on the tree and on a plain map, then compares the two at
// intervals. After 1000 inserts and 333 removals, for instance, both must hold 667 entries.
template <int N> void random_property_run(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0.0, 100.0), ext(0.0, 3.0);
    box_rtree<int, N> t;
    std::map<int, brute_entry<N>> live;
    auto random_box = [&](brute_entry<N> &e) {
        for (int k = 0; k < N; k++) {
            e.lo[k] = pos(rng);
            // About one extent in five is zero, which mixes segments and points in with the full
            // boxes.
            e.hi[k] = e.lo[k] + ((rng() % 5) == 0 ? 0.0 : ext(rng));
        }
    };
    const int total = 10000;
    for (int i = 0; i < total; i++) {
        brute_entry<N> e;
        random_box(e);
        t.insert(e.lo, e.hi, i);
        live[i] = e;
        if (i % 3 == 2) { // remove a random live entry
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // The removal reads the box through the map iterator, so it must come before the erase
            // that invalidates it.
            t.remove(it->second.lo, it->second.hi, it->first);
            live.erase(it);
        }
        if (i % 1000 == 999) {
            ASSERT_EQ(t.count(), (int)live.size());
            for (int q = 0; q < 50; q++) {
                brute_entry<N> qb;
                random_box(qb);
                // Widens the query so that even one drawn with zero extents covers some space.
                for (int k = 0; k < N; k++)
                    qb.hi[k] += 5.0;
                std::vector<int> got;
                int n = t.search(qb.lo, qb.hi, kbm::append_hit<int>, &got);
                std::sort(got.begin(), got.end());
                // The map iterates in ascending key order, so this list needs no sort to be
                // comparable with got.
                std::vector<int> want;
                for (auto &kv : live) {
                    bool ov = true;
                    // Strict comparisons count touching boxes as overlapping, the same rule the
                    // tree follows.
                    for (int k = 0; k < N; k++)
                        if (kv.second.lo[k] > qb.hi[k] || qb.lo[k] > kv.second.hi[k])
                            ov = false;
                    if (ov)
                        want.push_back(kv.first);
                }
                ASSERT_EQ(got, want);
                ASSERT_EQ(n, (int)want.size());
            }
            // Iteration visits every live entry once, with its box.
            typename box_rtree<int, N>::iterator it;
            std::vector<int> seen;
            for (t.get_first(it); !t.is_null(it); t.next(it)) {
                const auto &b = t.current(it);
                seen.push_back(b.payload);
                auto f = live.find(b.payload);
                ASSERT_NE(f, live.end());
                for (int k = 0; k < N; k++) {
                    // Exact equality is intended: the tree must hand back the stored bounds
                    // unrounded.
                    ASSERT_EQ(b.min[k], f->second.lo[k]);
                    ASSERT_EQ(b.max[k], f->second.hi[k]);
                }
            }
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(seen.size(), live.size());
            // Sorting has made duplicates adjacent. Equal sizes, known payloads and no duplicates
            // together prove that no live entry was skipped.
            ASSERT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        }
    }
}

} // namespace

TEST(BoxRtree, AgreesWithBruteForceIn2d)
{
    random_property_run<2>(11);
}

TEST(BoxRtree, AgreesWithBruteForceIn3d)
{
    random_property_run<3>(12);
}

TEST(BoxRtree, IteratesDepthFirstInSlotOrder)
{
    tree2 t;
    // A grid of six columns and five rows at spacing 3; entry 13 lands in column 1, row 2, at (3,
    // 6).
    for (int i = 0; i < 30; i++)
        add_square(t, (i % 6) * 3.0, (i / 6) * 3.0, 1.0, i);
    std::vector<int> walked, expected;
    tree2::iterator it;
    for (t.get_first(it); !t.is_null(it); t.next(it))
        walked.push_back(t.current(it).payload);
    // Independent depth-first walk of the same nodes.
    struct rec {
        // Only nodes at level 0 hold payloads; above that each slot leads to a child, which is
        // walked fully before the next slot.
        static void walk(const tree2::node *n, std::vector<int> &out)
        {
            for (int i = 0; i < n->count; i++) {
                if (n->level == 0)
                    out.push_back(n->branches[i].payload);
                else
                    walk(n->branches[i].child, out);
            }
        }
    };
    rec::walk(t.root_node(), expected);
    // Compared unsorted, because the order itself is under test.
    EXPECT_EQ(walked, expected);
    // Two walks that missed the same entries would still agree, so the total is checked as well.
    EXPECT_EQ(walked.size(), 30u);
}
