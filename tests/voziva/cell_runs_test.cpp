/*
 * cell_runs_test.cpp: the cell-run table against the sorted entries
 * themselves: every key present finds exactly its run, absent keys
 * (between, below and above the present ones, and keys that collide in
 * the table) find nothing, and the table frees everything it took.
 * The truth is a bisection of the same array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "voziva/cell_runs.h"
#include "voziva/nmg.h"

namespace {

struct Entry {
    uint64_t key;
    int32_t item;
};

/* The run of key in the sorted entries, by bisection. */
void bisect(const std::vector<Entry> &e, uint64_t key, size_t *first, size_t *end)
{
    auto r = std::equal_range(e.begin(), e.end(), Entry{ key, 0 },
                              [](const Entry &a, const Entry &b) { return a.key < b.key; });
    *first = (size_t)(r.first - e.begin());
    *end = (size_t)(r.second - e.begin());
}

TEST(CellRuns, EveryKeyFindsItsRunAndNoOther)
{
    std::mt19937_64 rng(31);
    long base = nmg_live_blocks();
    /* packed grid keys (low bits vary), wide random keys, and one run */
    for (int kind = 0; kind < 3; kind++)
        for (size_t n : { (size_t)0, (size_t)1, (size_t)7, (size_t)1000, (size_t)20000 }) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(n));
            std::vector<Entry> e(n);
            for (size_t i = 0; i < n; i++) {
                uint64_t k = kind == 0   ? (rng() % 64) << 42 | (rng() % 64) << 21 | rng() % 64
                             : kind == 1 ? rng() % (n + 1) * 0x100000001ULL
                                         : 5;
                e[i] = { k, (int32_t)i };
            }
            std::sort(e.begin(), e.end(), [](const Entry &a, const Entry &b) {
                return a.key != b.key ? a.key < b.key : a.item < b.item;
            });
            struct cell_runs cr = {};
            cell_runs_build(&cr, e.data(), e.size(), sizeof(Entry));
            std::vector<uint64_t> probes;
            for (const Entry &x : e) {
                probes.push_back(x.key);
                probes.push_back(x.key + 1);
                probes.push_back(x.key - 1);
            }
            for (int k = 0; k < 200; k++)
                probes.push_back(rng());
            probes.push_back(0);
            probes.push_back(~(uint64_t)0);
            int found = 0;
            for (uint64_t key : probes) {
                size_t f, want_first, want_end;
                size_t end = cell_runs_find(&cr, key, &f);
                bisect(e, key, &want_first, &want_end);
                ASSERT_EQ(end - f, want_end - want_first) << key;
                if (want_end > want_first) {
                    EXPECT_EQ(f, want_first);
                    found++;
                }
            }
            EXPECT_GE(found, (int)n);
            cell_runs_free(&cr);
            EXPECT_EQ(cr.slots, nullptr);
            EXPECT_EQ(nmg_live_blocks(), base);
        }
}

} // namespace
