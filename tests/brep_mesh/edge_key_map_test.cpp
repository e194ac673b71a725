/* Tests of the open-addressed edge map against a std::map under random
 * edits: after every step the same keys and values are found, every key
 * absent from the reference is absent, and a walk visits each key once. */
#include "brep_mesh/edge_key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

typedef std::map<std::pair<int, int>, int> reference;

/* Every key of a small square (and its reverse: directed keys) against the
 * reference, and the walk against it as a set. */
void expect_same(const kbm::edge_key_map<int> &m, const reference &ref, int span, int step)
{
    ASSERT_EQ(m.size(), ref.size()) << "step " << step;
    for (int a = -1; a <= span; a++)
        for (int b = -1; b <= span; b++) {
            const int *v = m.find(a, b);
            auto r = ref.find(std::make_pair(a, b));
            if (r == ref.end()) {
                ASSERT_EQ(v, nullptr) << a << "," << b << " step " << step;
            } else {
                ASSERT_NE(v, nullptr) << a << "," << b << " step " << step;
                ASSERT_EQ(*v, r->second) << a << "," << b << " step " << step;
            }
        }
    reference walked;
    m.for_each([&](int a, int b, int v) {
        EXPECT_TRUE(walked.emplace(std::make_pair(a, b), v).second) << "walked twice";
    });
    ASSERT_EQ(walked, ref) << "step " << step;
}

} // namespace

/* Small key squares crowd the table (long runs that wrap round its end),
 * so erasing exercises the shift-back of later keys; the larger square
 * grows it through several rehashes; reserving mid-way must keep all. */
TEST(EdgeKeyMap, RandomEditsMatchAStdMap)
{
    const struct {
        int span;
        int steps;
        unsigned seed;
    } cases[] = { { 4, 3000, 94 }, { 7, 5000, 95 }, { 40, 6000, 96 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.span);
        std::mt19937 rng(c.seed);
        kbm::edge_key_map<int> m;
        reference ref;
        for (int step = 0; step < c.steps; step++) {
            int a = (int)(rng() % (unsigned)c.span), b = (int)(rng() % (unsigned)c.span);
            int value = (int)(rng() % 1000) - 500;
            switch (rng() % 6) {
            case 0:
            case 1:
                m(a, b) = value;
                ref[std::make_pair(a, b)] = value;
                break;
            case 2:
                m(a, b) += value; /* a new key starts from a default value */
                ref[std::make_pair(a, b)] += value;
                break;
            case 3:
            case 4:
                EXPECT_EQ(m.erase(a, b), ref.erase(std::make_pair(a, b)) == 1);
                break;
            default:
                if (step % 500 == 0)
                    m.reserve(ref.size() + (size_t)step / 10);
                else if (step % 997 == 0) {
                    m.clear();
                    ref.clear();
                }
                break;
            }
            expect_same(m, ref, c.span, step);
        }
    }
}

/* Filling to the size reserved and emptying in a random order: each erase
 * leaves every other key findable. */
TEST(EdgeKeyMap, EmptiesInAnyOrder)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; round++) {
        kbm::edge_key_map<int> m;
        m.reserve(60);
        reference ref;
        std::vector<std::pair<int, int>> keys;
        for (int k = 0; k < 60; k++) {
            std::pair<int, int> e((int)(rng() % 12), (int)(rng() % 12));
            if (ref.emplace(e, k).second) {
                m(e.first, e.second) = k;
                keys.push_back(e);
            }
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        for (const auto &e : keys) {
            ASSERT_TRUE(m.erase(e.first, e.second));
            ASSERT_FALSE(m.erase(e.first, e.second));
            ref.erase(e);
            expect_same(m, ref, 12, round);
        }
        EXPECT_TRUE(m.empty());
    }
}
