/* Tests of the array-backed index map against a std::map<int, int> under
 * random edits: the same keys, values and walk order after every step. */
#include "brep_mesh/dense_index_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> walk(const kbm::dense_index_map &m)
{
    std::vector<std::pair<int, int>> out;
    for (const auto &kv : m)
        out.emplace_back(kv.first, kv.second);
    return out;
}

std::vector<std::pair<int, int>> walk(const std::map<int, int> &m)
{
    return std::vector<std::pair<int, int>>(m.begin(), m.end());
}

} // namespace

TEST(DenseIndexMap, RandomEditsMatchAStdMap)
{
    std::mt19937 rng(94);
    kbm::dense_index_map d;
    std::map<int, int> ref;
    for (int step = 0; step < 4000; step++) {
        int key = (int)(rng() % 200) - 5; /* some negative keys, never set */
        int value = (int)(rng() % 1000) - 500;
        switch (rng() % 4) {
        case 0:
            if (key >= 0) {
                d[key] = value;
                ref[key] = value;
            }
            break;
        case 1:
            if (key >= 0)
                EXPECT_EQ(d[key], ref[key]); /* sets 0 when new, as std::map does */
            break;
        case 2:
            EXPECT_EQ(d.erase(key), ref.erase(key));
            break;
        default: {
            auto it = d.find(key);
            auto rt = ref.find(key);
            ASSERT_EQ(it == d.end(), rt == ref.end()) << key;
            if (rt != ref.end()) {
                EXPECT_EQ(it->first, key);
                EXPECT_EQ(it->second, rt->second);
                it->second = value + 1; /* written through the iterator */
                rt->second = value + 1;
            }
        }
        }
        ASSERT_EQ(d.size(), ref.size());
        ASSERT_EQ(d.empty(), ref.empty());
        EXPECT_EQ(d.count(key), ref.count(key));
        if (step % 97 == 0)
            ASSERT_EQ(walk(d), walk(ref)) << "step " << step;
    }
    EXPECT_EQ(walk(d), walk(ref));
    for (int k = -5; k < 200; k++)
        if (ref.count(k))
            EXPECT_EQ(d.at(k), ref.at(k));
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.begin() == d.end());
}

TEST(DenseIndexMap, EmptyAndOutOfRangeLookupsFindNothing)
{
    kbm::dense_index_map d;
    EXPECT_TRUE(d.begin() == d.end());
    EXPECT_TRUE(d.find(0) == d.end());
    EXPECT_TRUE(d.find(-1) == d.end());
    d[3] = 7;
    EXPECT_TRUE(d.find(4) == d.end());
    EXPECT_TRUE(d.find(1 << 30) == d.end());
    EXPECT_EQ(d.count(2), 0u); /* a slot below the largest key, never set */
    EXPECT_EQ(walk(d), (std::vector<std::pair<int, int>>{ { 3, 7 } }));
}
