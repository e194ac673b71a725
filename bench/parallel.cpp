/*
 * parallel.cpp: what one ku_parallel call costs around an empty function,
 * for 1 (inline), 8 and 15 workers, beside a bare create/join of as many
 * threads.
 *
 * Prints "RATIO ku_parallel/threads(<n>)=<x>" lines at exit for scripts.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <map>

#include <benchmark/benchmark.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/parallel.h"

namespace {

std::map<long, double> g_ku_ns, g_raw_ns;
std::atomic<long> g_sink(0);

int discard(void *, const char *)
{
    return 0;
}

void empty_worker(int id, void *)
{
    g_sink.fetch_add(id, std::memory_order_relaxed);
}

void *empty_thread(void *)
{
    g_sink.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

double ns_per_call(std::chrono::steady_clock::time_point t0, benchmark::State &state)
{
    double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    return state.iterations() > 0 ? ns / (double)state.iterations() : 0.0;
}

void report()
{
    for (auto &kv : g_ku_ns) {
        auto raw = g_raw_ns.find(kv.first);
        if (raw != g_raw_ns.end() && raw->second > 0.0)
            printf("RATIO ku_parallel/threads(%ld)=%.3f\n", kv.first, kv.second / raw->second);
    }
}

void setup_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    /* On a machine with fewer than 15 processors the counts would be
     * clamped; the debug bit keeps the requested count there (its traces,
     * like the clamp line, go to a hook that drops them). */
    if (ku_avail_cpus() < 15)
        ku_debug |= KU_DEBUG_PARALLEL;
    ku_log_add_hook(discard, nullptr);
    atexit(report);
}

void BM_ku_parallel(benchmark::State &state)
{
    setup_once();
    size_t n = (size_t)state.range(0);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        ku_parallel(empty_worker, n, nullptr);
    g_ku_ns[(long)n] = ns_per_call(t0, state);
    state.counters["ns_per_worker"] = g_ku_ns[(long)n] / (double)n;
}

void BM_bare_threads(benchmark::State &state)
{
    long n = (long)state.range(0);
    pthread_t t[64];
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (n == 1) {
            empty_thread(nullptr); /* ku_parallel runs a count of 1 inline */
            continue;
        }
        for (long i = 0; i < n; i++)
            pthread_create(&t[i], nullptr, empty_thread, nullptr);
        for (long i = 0; i < n; i++)
            pthread_join(t[i], nullptr);
    }
    g_raw_ns[n] = ns_per_call(t0, state);
}

BENCHMARK(BM_bare_threads)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();
BENCHMARK(BM_ku_parallel)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();

} // namespace
