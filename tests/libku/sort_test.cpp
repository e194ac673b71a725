// ku_sort against std::sort on a million keys of several shapes, small
// counts, element sizes and the context pointer; ku_sort_stable against
// std::stable_sort, and its bounds under an inconsistent comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ku/sort.h"

namespace {

// Sorts generated arrays with ku_sort and ku_sort_stable and holds the results against the
// standard library or against data the records carry about themselves. The int tests of ku_sort
// pass a Counter as the context; cmp_int checks its magic and adds to its calls, so one comparator
// shows both that the context gets through and how much work was done. ku_sort takes an element
// size and a three-way comparator, while ku_sort_stable takes a less-than callable and a scratch
// array owned by the caller. The generators start from fixed seeds, which makes a failure
// repeatable.
struct Counter {
    uint32_t magic;
    size_t calls;
};

int cmp_int(const void *a, const void *b, void *ctx)
{
    Counter *c = (Counter *)ctx;
    EXPECT_EQ(c->magic, 0xC0FFEEu); // the context arrives unchanged
    c->calls++;
    int x, y;
    // Copying the bytes asks nothing of the alignment of a and b.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // A plain x - y could overflow, because Shape::Random spans the whole int range; two
    // comparisons give -1, 0 or 1 for any pair.
    return (x > y) - (x < y);
}

enum class Shape { Random, Sorted, Reversed, AllEqual, FewDistinct, Organ, SortedPlusOne };

// SortedPlusOne writes v[n - 1], so that shape needs n to be at least 1.
std::vector<int> make(Shape s, size_t n)
{
    std::mt19937 gen(12345);
    std::vector<int> v(n);
    for (size_t i = 0; i < n; i++) {
        switch (s) {
        case Shape::Random: v[i] = (int)gen(); break;
        case Shape::Sorted: v[i] = (int)i; break;
        case Shape::Reversed: v[i] = (int)(n - i); break;
        case Shape::AllEqual: v[i] = 7; break;
        case Shape::FewDistinct: v[i] = (int)(gen() % 4); break;
        // Rises, then falls: for n = 1000000 the keys climb from 0 to 500000 at the middle and
        // come down to 1 at the end.
        case Shape::Organ: v[i] = (int)(i < n / 2 ? i : n - i); break;
        case Shape::SortedPlusOne: v[i] = (int)(i + 1); break;
        }
    }
    // The loop left 1 to n; replacing the last key gives 1, 2, ..., n - 1, 0. The input is sorted
    // but for its smallest key, which must travel the full length.
    if (s == Shape::SortedPlusOne)
        v[n - 1] = 0;
    return v;
}

class SortShapes : public testing::TestWithParam<Shape> {};

// Equal ints cannot be told apart, so ku_sort need not keep their order to match std::sort here.
TEST_P(SortShapes, MillionKeysMatchStdSortWithFewComparisons)
{
    const size_t n = 1000000;
    std::vector<int> v = make(GetParam(), n), want = v;
    std::sort(want.begin(), want.end());
    Counter c{ 0xC0FFEEu, 0 };
    ku_sort(v.data(), n, sizeof(int), cmp_int, &c);
    ASSERT_TRUE(v == want);
    // n log2 n is about 2e7; a quadratic path would need orders more.
    EXPECT_LT(c.calls, (size_t)60000000);
}

// A new Shape gets no run until it is listed here as well as in make().
INSTANTIATE_TEST_SUITE_P(Shapes, SortShapes,
                         testing::Values(Shape::Random, Shape::Sorted, Shape::Reversed,
                                         Shape::AllEqual, Shape::FewDistinct, Shape::Organ,
                                         Shape::SortedPlusOne));

TEST(Sort, HalvesSplitAroundThePivotStayFast)
{
    // Shuffled lower half, then shuffled upper half: a partition that swaps
    // nothing although neither half is sorted.
    const size_t n = 200000;
    std::vector<int> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (int)i;
    std::mt19937 gen(7);
    // Only positions 0 to 99999 are shuffled, and they hold just the keys below 100000.
    std::shuffle(v.begin(), v.begin() + n / 2, gen);
    // Starting at n / 2 + 1 leaves key 100000 at index 100000, so the middle element is already in
    // its final place with smaller keys before it and larger ones after it.
    std::shuffle(v.begin() + n / 2 + 1, v.end(), gen);
    std::vector<int> want = v;
    std::sort(want.begin(), want.end());
    Counter c{ 0xC0FFEEu, 0 };
    ku_sort(v.data(), n, sizeof(int), cmp_int, &c);
    ASSERT_TRUE(v == want);
    // n log2 n is about 3.5 million here, so the limit leaves more than five times that, while n
    // squared would be 4e10.
    EXPECT_LT(c.calls, (size_t)20000000);
}

TEST(Sort, SmallCounts)
{
    Counter c{ 0xC0FFEEu, 0 };
    int one = 5;
    ku_sort(&one, 1, sizeof one, cmp_int, &c);
    ku_sort(nullptr, 0, sizeof one, cmp_int, &c);
    // One element or none needs no comparison, and the null array with count 0 must be accepted.
    // The count is checked here because the loop below goes on adding to the same Counter.
    EXPECT_EQ(c.calls, 0u);
    EXPECT_EQ(one, 5);

    // Seeding with n gives each count its own keys. They run from 0 to 9, so from n = 11 on
    // duplicates are certain.
    for (size_t n = 2; n <= 50; n++) {
        std::mt19937 gen((unsigned)n);
        for (int trial = 0; trial < 20; trial++) {
            std::vector<int> v(n);
            for (auto &x : v)
                x = (int)(gen() % 10);
            std::vector<int> want = v;
            std::sort(want.begin(), want.end());
            ku_sort(v.data(), n, sizeof(int), cmp_int, &c);
            ASSERT_TRUE(v == want) << n;
        }
    }
}

struct Rec {
    uint16_t key;
    char tag[5]; // size 7: exchanged byte by byte
};

int cmp_rec(const void *a, const void *b, void *)
{
    const Rec *x = (const Rec *)a, *y = (const Rec *)b;
    // Both keys are 16-bit and widen to int, so the difference cannot overflow.
    return (int)x->key - (int)y->key;
}

struct Wide {
    int64_t key;
    int64_t pad[3];
};

int cmp_wide(const void *a, const void *b, void *)
{
    int64_t x = ((const Wide *)a)->key, y = ((const Wide *)b)->key;
    // The difference of two 64-bit keys may not fit the int result, so only its sign is formed.
    return (x > y) - (x < y);
}

TEST(Sort, ElementSizesAndAlignments)
{
    std::mt19937 gen(3);
    std::vector<Rec> r(5000);
    for (auto &e : r) {
        e.key = (uint16_t)(gen() % 1000);
        // Keys stay below 1000, so four digits and the terminator exactly fill tag. The tag
        // repeats the key, which lets the check after the sort spot a record that was torn apart.
        std::snprintf(e.tag, sizeof e.tag, "%04u", e.key);
    }
    static_assert(sizeof(Rec) == 8 || sizeof(Rec) == 7, "record layout");
    ku_sort(r.data(), r.size(), sizeof(Rec), cmp_rec, nullptr);
    for (size_t i = 0; i < r.size(); i++) {
        char want[5];
        std::snprintf(want, sizeof want, "%04u", r[i].key);
        ASSERT_STREQ(r[i].tag, want); // whole records moved together
        if (i)
            ASSERT_LE(r[i - 1].key, r[i].key);
    }

    std::vector<Wide> w(3000);
    for (auto &e : w) {
        // Shifts the 32-bit random value to the range -2^31 to 2^31 - 1 so that negative keys
        // occur; three times such a key still fits in 64 bits.
        e.key = (int64_t)gen() - (int64_t)(1u << 31);
        e.pad[0] = e.pad[1] = e.pad[2] = e.key * 3;
    }
    ku_sort(w.data(), w.size(), sizeof(Wide), cmp_wide, nullptr);
    for (size_t i = 0; i < w.size(); i++) {
        ASSERT_EQ(w[i].pad[2], w[i].key * 3);
        if (i)
            ASSERT_LE(w[i - 1].key, w[i].key);
    }

    // Three-byte elements at an odd address.
    std::vector<unsigned char> raw(1 + 3 * 1000);
    // Element i fills bytes 1 + 3i to 3 + 3i, so the last one ends at index 3000, the final byte
    // of raw. Byte 0 only shifts the start.
    for (size_t i = 0; i < 1000; i++) {
        unsigned char k = (unsigned char)gen();
        raw[1 + 3 * i] = k;
        raw[2 + 3 * i] = k;
        raw[3 + 3 * i] = (unsigned char)~k;
    }
    ku_sort(
        raw.data() + 1, 1000, 3,
        [](const void *a, const void *b, void *) {
            // Only the first byte is the key; the other two are derived from it and show whether
            // the three bytes moved as one.
            return (int)*(const unsigned char *)a - (int)*(const unsigned char *)b;
        },
        nullptr);
    for (size_t i = 0; i < 1000; i++) {
        ASSERT_EQ(raw[2 + 3 * i], raw[1 + 3 * i]);
        // ~ works on a promoted int, so the cast back to a byte is needed for the two sides to
        // compare equal.
        ASSERT_EQ(raw[3 + 3 * i], (unsigned char)~raw[1 + 3 * i]);
        if (i)
            ASSERT_LE(raw[1 + 3 * (i - 1)], raw[1 + 3 * i]);
    }
}

/* Key with few distinct values and the input position, so that order
 * among equal keys is visible. */
struct Tagged {
    int32_t key;
    uint32_t seq;
    char pad[5];
};

TEST(SortStable, MatchesStdStableSort)
{
    std::mt19937 gen(77);
    // Covers the trivial counts and both neighbours of 8 and 1024, where merge runs may come out
    // uneven.
    for (size_t n : { 0, 1, 2, 3, 7, 8, 9, 64, 1023, 1024, 1025, 50001 }) {
        for (int distinct : { 1, 3, 1000000 }) {
            std::vector<Tagged> v(n);
            for (size_t i = 0; i < n; i++) {
                // The cast to a signed type comes before the subtraction, so keys can be negative:
                // distinct = 3 gives -1, 0 and 1.
                v[i].key = (int32_t)(gen() % (uint32_t)distinct) - distinct / 2;
                v[i].seq = (uint32_t)i;
                std::snprintf(v[i].pad, sizeof v[i].pad, "%04u", (unsigned)(i % 10000));
            }
            std::vector<Tagged> want = v;
            std::stable_sort(want.begin(), want.end(),
                             [](const Tagged &a, const Tagged &b) { return a.key < b.key; });
            // The spare element keeps the vector from being empty, so data() points at real
            // storage even for n = 0.
            std::vector<Tagged> scratch(n + 1);
            size_t calls = 0;
            ku_sort_stable(v.data(), n, scratch.data(), [&calls](const Tagged &a, const Tagged &b) {
                calls++;
                return a.key < b.key;
            });
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(want[i].key, v[i].key) << n << " " << distinct << " at " << i;
                // seq holds the input position, so this is the check for stability: with distinct
                // = 1 it must still read 0, 1, 2 and so on.
                ASSERT_EQ(want[i].seq, v[i].seq) << n << " " << distinct << " at " << i;
                ASSERT_STREQ(want[i].pad, v[i].pad);
            }
            // For n = 1025 the limit is 1025 * 11 = 11275. The guard also keeps log2(0), which is
            // minus infinity, out of the cast.
            if (n > 1) // a merge sort: at most n * ceil(log2 n) comparisons
                EXPECT_LE(calls, n * (size_t)std::ceil(std::log2((double)n)));
        }
    }
}

TEST(SortStable, OddSizesAndMissingArrays)
{
    // Three-byte records: key, then the input position.
    struct Three {
        // The position is kept as two bytes because a uint16_t member would bring alignment
        // padding and spoil the three-byte size.
        unsigned char key, seq[2];
    };
    static_assert(sizeof(Three) == 3, "record layout");
    std::mt19937 gen(5);
    const size_t n = 777;
    std::vector<Three> v(n), scratch(n);
    std::vector<std::pair<unsigned char, uint16_t>> want(n);
    for (size_t i = 0; i < n; i++) {
        v[i].key = (unsigned char)(gen() % 5);
        // Takes the first two bytes of i, its low 16 bits on a little-endian machine; positions up
        // to 776 fit.
        std::memcpy(v[i].seq, &i, 2);
        want[i] = { v[i].key, (uint16_t)i };
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const std::pair<unsigned char, uint16_t> &a,
                        const std::pair<unsigned char, uint16_t> &b) { return a.first < b.first; });
    ku_sort_stable(v.data(), n, scratch.data(),
                   [](const Three &a, const Three &b) { return a.key < b.key; });
    for (size_t i = 0; i < n; i++) {
        uint16_t seq;
        std::memcpy(&seq, v[i].seq, 2);
        ASSERT_EQ(want[i].first, v[i].key);
        ASSERT_EQ(want[i].second, seq);
    }

    // Without scratch nothing moves.
    int a[3] = { 3, 2, 1 };
    ku_sort_stable(a, 3, (int *)nullptr, [](int x, int y) { return x < y; });
    // The input is in descending order, so a sort that ran would have swapped both ends.
    EXPECT_EQ(3, a[0]);
    EXPECT_EQ(1, a[2]);
}

TEST(SortStable, InconsistentComparisonKeepsAPermutation)
{
    // NaN keys compared with < answer "not before" both ways against
    // everything; random answers break every law.  Either way the elements
    // only move, and never past the arrays (the sanitizer build checks).
    std::mt19937 gen(9);
    std::vector<double> v(3001);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = i % 7 == 0 ? std::nan("") : (double)(gen() % 100) + (double)i * 1e-6;
    std::vector<double> before = v, scratch(v.size());
    ku_sort_stable(v.data(), v.size(), scratch.data(), [](double x, double y) { return x < y; });
    // NaN is unequal to itself and has no place in an ordering, so elements are compared and
    // sorted by their bit patterns.
    auto key = [](double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        return u;
    };
    std::vector<uint64_t> kb, ka;
    for (size_t i = 0; i < v.size(); i++) {
        kb.push_back(key(before[i]));
        ka.push_back(key(v[i]));
    }
    std::sort(kb.begin(), kb.end());
    std::sort(ka.begin(), ka.end());
    // Equal sorted patterns mean that no element was lost, doubled or altered; the order itself is
    // not judged.
    EXPECT_EQ(kb, ka);

    std::vector<int> r(2000), rs(r.size());
    for (size_t i = 0; i < r.size(); i++)
        r[i] = (int)i;
    ku_sort_stable(r.data(), r.size(), rs.data(), [&gen](int, int) { return gen() % 2 == 0; });
    // The input was 0 to 1999 with each value once, so after a proper sort r[i] == i holds only if
    // the elements are still a permutation.
    std::sort(r.begin(), r.end());
    for (size_t i = 0; i < r.size(); i++)
        ASSERT_EQ((int)i, r[i]);
}

} // namespace
