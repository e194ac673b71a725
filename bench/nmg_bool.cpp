/*
 * nmg_bool.cpp: tessellation and boolean of two spheres made by the
 * ellipsoid row's tessellation slot, at about 10^3, 10^4 and 10^5 faces
 * each, centres half a radius apart in 20 random placements (direction
 * and axes) per size and operation.
 *
 * Counters: "tess_ms" and "bool_ms" per placement, "bool_us_per_face"
 * (boolean time over both spheres' faces), "done_us_per_face" (the same
 * over the booleans that succeeded only), "success" (the share of
 * booleans answering done with a closed result), "peak_rss_MiB" the
 * process's high-water mark so far.  Goal: n log n, the per-face boolean
 * time at 10^5 faces within about twice that at 10^3.
 *
 * The process's address space is capped (BENCH_MEMORY_GIB, default 6) so
 * that a boolean whose edits run away fails on its allocations instead
 * of taking the machine's memory.
 */
#include <sys/resource.h>

#include <mutex>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <benchmark/benchmark.h>

#include "../tests/voziva/bool_truth.h"
#include "kn/tol.h"
#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

namespace {

/* Placements per size and operation (20; BENCH_PLACEMENTS overrides, for
 * quick looks at the large sizes). */
int bench_placements()
{
    const char *e = std::getenv("BENCH_PLACEMENTS");
    int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 20;
}

/* Placements drawn but not run before the timed ones (BENCH_SKIP, default
 * 0), to look at one placement alone. */
int bench_skipped()
{
    const char *e = std::getenv("BENCH_SKIP");
    int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 0;
}

/* A random rotation (rows orthonormal, right-handed) from a unit
 * quaternion. */
void bench_rotation(std::mt19937_64 &rng, double rot[3][3])
{
    std::normal_distribution<double> g;
    double q[4], n = 0;
    for (double &x : q) {
        x = g(rng);
        n += x * x;
    }
    n = std::sqrt(n);
    double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    double r[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w) },
                       { 2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w) },
                       { 2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y) } };
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[i][j] = r[i][j];
}

/* Caps the address space once per process (see the file comment). */
void bench_cap_memory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *e = std::getenv("BENCH_MEMORY_GIB");
        double gib = e ? std::atof(e) : 6.0;
        if (gib <= 0)
            return;
        struct rlimit rl;
        getrlimit(RLIMIT_AS, &rl);
        rlim_t want = (rlim_t)(gib * 1024.0 * 1024.0 * 1024.0);
        if (rl.rlim_max == RLIM_INFINITY || want < rl.rlim_max) {
            rl.rlim_cur = want;
            setrlimit(RLIMIT_AS, &rl);
        }
    });
}

double bench_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_sphere_bool(benchmark::State &state)
{
    const long faces = state.range(0);
    const int op = (int)state.range(1);
    const int nsegs = (int)std::lround(std::sqrt(faces / 8.0));
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    bench_cap_memory();
    double tess_ms = 0, bool_ms = 0, done_ms = 0;
    int done = 0, runs = 0;
    for (auto _ : state) {
        std::mt19937_64 rng(1000 + (unsigned)faces + (unsigned)op);
        for (int p = 0, np = bench_skipped() + bench_placements(); p < np; p++) {
            double ra[3][3], rb[3][3], dir[3], n = 0;
            bench_rotation(rng, ra);
            bench_rotation(rng, rb);
            std::normal_distribution<double> g;
            for (double &x : dir) {
                x = g(rng);
                n += x * x;
            }
            const double ca[3] = { 0, 0, 0 };
            const double cb[3] = { 0.5 * dir[0] / std::sqrt(n), 0.5 * dir[1] / std::sqrt(n),
                                   0.5 * dir[2] / std::sqrt(n) };
            if (p < bench_skipped())
                continue;
            auto t0 = std::chrono::steady_clock::now();
            struct model *m = nmg_mm();
            struct nmgregion *a = bt::ell_sphere(m, { ca[0], ca[1], ca[2] }, 1, nsegs, &tol, ra);
            struct nmgregion *b = bt::ell_sphere(m, { cb[0], cb[1], cb[2] }, 1, nsegs, &tol, rb);
            auto t1 = std::chrono::steady_clock::now();
            struct nmgregion *res = nullptr;
            int status = a && b ? nmg_do_bool_status(a, b, op, &res, nullptr, &tol)
                                : NMG_BOOL_FAILED;
            auto t2 = std::chrono::steady_clock::now();
            tess_ms += bench_ms(t0, t1);
            bool_ms += bench_ms(t1, t2);
            runs++;
            if (status == NMG_BOOL_DONE && res &&
                nmg_check_closed_shell((struct shell *)res->s_hd.forw, &tol) == 0) {
                done++;
                done_ms += bench_ms(t1, t2);
            }
            nmg_km(m);
        }
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["faces_each"] = 8.0 * nsegs * nsegs;
    state.counters["tess_ms"] = tess_ms / runs;
    state.counters["bool_ms"] = bool_ms / runs;
    state.counters["bool_us_per_face"] = 1000.0 * bool_ms / runs / (16.0 * nsegs * nsegs);
    state.counters["done_us_per_face"] =
        done ? 1000.0 * done_ms / done / (16.0 * nsegs * nsegs) : 0.0;
    state.counters["success"] = (double)done / runs;
    state.counters["peak_rss_MiB"] = ru.ru_maxrss / 1024.0;
    state.SetLabel("goal n log n: us_per_face at 1e5 <= ~2x that at 1e3");
}

BENCHMARK(BM_sphere_bool)
    ->ArgsProduct({ { 1000, 10000, 100000 }, { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
