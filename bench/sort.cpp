// ku_sort against std::sort on a million integers of three key shapes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ku/sort.h"

namespace {

// Builds the input for both sorts from a fixed seed, so that for a given shape ku_sort and
// std::sort receive identical arrays. Each benchmark keeps one source array and sorts a new copy
// of it per iteration.
std::vector<int> keys(int shape, size_t n)
{
    std::mt19937 gen(99);
    std::vector<int> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = shape == 0 ? (int)gen() : shape == 1 ? (int)i : (int)(gen() % 16);
    return v;
}

int cmp(const void *a, const void *b, void *)
{
    int x = *(const int *)a, y = *(const int *)b;
    // Yields -1, 0 or 1 without subtracting the keys, which could overflow for random ints of
    // opposite sign; 2 against 5 gives 0 - 1 = -1.
    return (x > y) - (x < y);
}

void BM_ku_sort(benchmark::State &state)
{
    const std::vector<int> src = keys((int)state.range(0), 1000000);
    for (auto _ : state) {
        // Sorting in place destroys the input order, so each iteration needs a new copy, made with
        // the clock stopped.
        state.PauseTiming();
        std::vector<int> v = src;
        state.ResumeTiming();
        ku_sort(v.data(), v.size(), sizeof(int), cmp, nullptr);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)src.size());
}

void BM_std_sort(benchmark::State &state)
{
    const std::vector<int> src = keys((int)state.range(0), 1000000);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> v = src;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)src.size());
}

} // namespace

// Argument: 0 random, 1 sorted, 2 few distinct keys.
BENCHMARK(BM_ku_sort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_sort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
