/*
 * vls_printf.cpp: cost of the library's formatting engine against the C
 * library's snprintf into a fixed buffer, on one mixed format.
 *
 * The snprintf case runs first and records its time per call; the engine
 * case reports its own time as a multiple of it (counter
 * "ratio_vs_snprintf") and a last line "RATIO vls_printf/snprintf=<x>" is
 * printed at exit for scripts.
 */
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "ku/vls.h"

namespace {

const char *const kFormat = "id=%d name=%s value=%.3f hex=%#x big=%lld %c%% [%-8s]";

double g_snprintf_ns = 0.0;
double g_vls_ns = 0.0;

double ns_per_call(std::chrono::steady_clock::time_point t0, benchmark::State &state)
{
    auto dt = std::chrono::steady_clock::now() - t0;
    double ns = std::chrono::duration<double, std::nano>(dt).count();
    return state.iterations() > 0 ? ns / (double)state.iterations() : 0.0;
}

void report_ratio()
{
    if (g_snprintf_ns > 0.0 && g_vls_ns > 0.0)
        printf("RATIO vls_printf/snprintf=%.3f\n", g_vls_ns / g_snprintf_ns);
}

void BM_snprintf_fixed(benchmark::State &state)
{
    char buf[256];
    int i = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int n = snprintf(buf, sizeof buf, kFormat, i++, "torus", 3.14159, 0xbeefU, 1LL << 40, 'z',
                         "left");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
    g_snprintf_ns = ns_per_call(t0, state);
}

void BM_ku_vls_printf(benchmark::State &state)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    int i = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ku_vls_trunc(&v, 0);
        ku_vls_printf(&v, kFormat, i++, "torus", 3.14159, 0xbeefU, 1LL << 40, 'z', "left");
        benchmark::DoNotOptimize(ku_vls_addr(&v));
    }
    g_vls_ns = ns_per_call(t0, state);
    if (g_snprintf_ns > 0.0)
        state.counters["ratio_vs_snprintf"] = g_vls_ns / g_snprintf_ns;
    ku_vls_free(&v);
    static int registered = atexit(report_ratio);
    (void)registered;
}

} // namespace

BENCHMARK(BM_snprintf_fixed);
BENCHMARK(BM_ku_vls_printf);
