/*
 * hash.cpp: ku_hash_set and ku_hash_get per key, for tables sized to their
 * keys and for the minimum table of 64 buckets holding many keys (long
 * chains, as when a caller under-sizes the table).
 *
 * Items processed are keys, so the reports read as time per key.
 */
#include <stdio.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/hash.h"

namespace {

std::vector<std::string> make_keys(size_t n)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    char buf[32];
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "region.%zu.s", i * 2654435761u);
        keys.emplace_back(buf);
    }
    return keys;
}

const uint8_t *K(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

/* range(0): keys; range(1): buckets asked for (0 = as many as keys). */
void BM_hash_set(benchmark::State &state)
{
    size_t n = (size_t)state.range(0);
    size_t want = state.range(1) ? (size_t)state.range(1) : n;
    std::vector<std::string> keys = make_keys(n);
    static int value;
    for (auto _ : state) {
        struct ku_hash_tbl *t = ku_hash_create(want);
        for (auto &k : keys)
            ku_hash_set(t, K(k), k.size(), &value);
        state.PauseTiming();
        ku_hash_destroy(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

void BM_hash_get(benchmark::State &state)
{
    size_t n = (size_t)state.range(0);
    size_t want = state.range(1) ? (size_t)state.range(1) : n;
    std::vector<std::string> keys = make_keys(n);
    static int value;
    struct ku_hash_tbl *t = ku_hash_create(want);
    for (auto &k : keys)
        ku_hash_set(t, K(k), k.size(), &value);
    for (auto _ : state)
        for (auto &k : keys)
            benchmark::DoNotOptimize(ku_hash_get(t, K(k), k.size()));
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
    ku_hash_destroy(t);
}

BENCHMARK(BM_hash_set)->Args({ 1024, 0 })->Args({ 65536, 0 })->Args({ 4096, 64 });
BENCHMARK(BM_hash_get)->Args({ 1024, 0 })->Args({ 65536, 0 })->Args({ 4096, 64 });

} // namespace
