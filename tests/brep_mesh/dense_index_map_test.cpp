/* Tests of the array-backed index maps against std::maps under
 * random edits: the same keys, values and walk order after every step. */
#include "brep_mesh/dense_index_map.h"
#include "brep_mesh/small_sorted_set.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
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

TEST(DenseKeyMap, SetValuedEditsMatchAStdMap)
{
    // The face mesh's per-vertex lists: values that own heap blocks
    // (past six in place), grown and shrunk under keys that come and go,
    // walked, erased while walking and compared whole, as a std::map of
    // std::sets.
    typedef kbm::small_sorted_set<int, 6> ids;
    std::mt19937 rng(1994);
    kbm::dense_key_map<ids> d;
    std::map<int, std::set<int>> ref;
    auto same = [&](const kbm::dense_key_map<ids> &m, const std::map<int, std::set<int>> &r) {
        std::vector<std::pair<int, std::set<int>>> a, b(r.begin(), r.end());
        for (const auto &kv : m)
            a.emplace_back(kv.first, std::set<int>(kv.second.begin(), kv.second.end()));
        return a == b && m.size() == r.size();
    };
    for (int step = 0; step < 3000; step++) {
        int key = (int)(rng() % 60);
        int value = (int)(rng() % 20);
        switch (rng() % 5) {
        case 0:
        case 1:
            d[key].insert(value);
            ref[key].insert(value);
            break;
        case 2:
            if (d.count(key)) {
                d[key].erase(value);
                ref[key].erase(value);
            }
            break;
        case 3:
            EXPECT_EQ(d.erase(key), ref.erase(key));
            break;
        default: {
            // Copy, drop the empty lists while walking, compare.
            kbm::dense_key_map<ids> c = d;
            for (auto it = c.begin(); it != c.end();)
                it = it->second.empty() ? c.erase(it) : std::next(it);
            std::map<int, std::set<int>> rc = ref;
            for (auto it = rc.begin(); it != rc.end();)
                it = it->second.empty() ? rc.erase(it) : std::next(it);
            ASSERT_TRUE(same(c, rc)) << step;
            EXPECT_EQ(c == d, rc == ref) << step;
            EXPECT_TRUE(c == c);
        }
        }
        ASSERT_TRUE(same(d, ref)) << step;
        EXPECT_EQ(d.count(key), ref.count(key));
    }
    kbm::dense_key_map<ids> other = d;
    EXPECT_TRUE(other == d);
    int k = d.begin()->first;
    other[k].insert(1000); // one value more under one key
    EXPECT_FALSE(other == d);
    // A key erased and set again starts from an empty list.
    d.erase(k);
    EXPECT_TRUE(d[k].empty());
}
