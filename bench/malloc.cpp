/*
 * malloc.cpp: what the allocation routines add to the platform heap (the
 * checks and the poisoning per call), how their throughput scales when 1, 2,
 * 4 and 8 threads allocate at once (as parallel tree loading does), and the
 * cost of an uncontended semaphore acquire/release pair.
 *
 * Prints "RATIO ku_malloc/malloc=<x>" at exit for scripts.
 */
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "ku/sem.h"

namespace {

double g_plain_ns = 0.0;
double g_ku_ns = 0.0;

double ns_per_call(std::chrono::steady_clock::time_point t0, benchmark::State &state)
{
    auto dt = std::chrono::steady_clock::now() - t0;
    double ns = std::chrono::duration<double, std::nano>(dt).count();
    return state.iterations() > 0 ? ns / (double)state.iterations() : 0.0;
}

void report_ratio()
{
    if (g_plain_ns > 0.0 && g_ku_ns > 0.0)
        printf("RATIO ku_malloc/malloc=%.3f\n", g_ku_ns / g_plain_ns);
}

void BM_platform_malloc_free(benchmark::State &state)
{
    size_t size = (size_t)state.range(0);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        void *p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    g_plain_ns = ns_per_call(t0, state);
}

void BM_ku_malloc_free(benchmark::State &state)
{
    size_t size = (size_t)state.range(0);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        void *p = ku_malloc(size, "bench");
        benchmark::DoNotOptimize(p);
        ku_free(p, "bench");
    }
    g_ku_ns = ns_per_call(t0, state);
    if (g_plain_ns > 0.0)
        state.counters["ratio_vs_malloc"] = g_ku_ns / g_plain_ns;
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(report_ratio);
    }
}

/* Each thread keeps a few blocks of mixed sizes alive, as a loader does
 * with its records; items/s is total calls per second over all threads. */
void BM_ku_malloc_free_threads(benchmark::State &state)
{
    enum { BENCH_LIVE = 16 };
    void *live[BENCH_LIVE] = { nullptr };
    size_t i = 0;

    for (auto _ : state) {
        size_t slot = i % BENCH_LIVE;
        if (live[slot])
            ku_free(live[slot], "bench");
        live[slot] = ku_malloc(16 + (i % 7) * 24, "bench");
        benchmark::DoNotOptimize(live[slot]);
        i++;
    }
    for (void *p : live)
        if (p)
            ku_free(p, "bench");
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_semaphore_pair(benchmark::State &state)
{
    for (auto _ : state) {
        ku_semaphore_acquire((unsigned)KU_SEM_GENERAL);
        ku_semaphore_release((unsigned)KU_SEM_GENERAL);
    }
}

BENCHMARK(BM_platform_malloc_free)->Arg(64);
BENCHMARK(BM_ku_malloc_free)->Arg(64);
BENCHMARK(BM_ku_malloc_free_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_semaphore_pair);

} // namespace
