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
 * largest high-water mark of a placement.  Goal: n log n, the per-face
 * boolean time at 10^5 faces within about twice that at 10^3.
 *
 * Each placement runs in a child process whose address space is capped
 * (BENCH_MEMORY_GIB, default 6), so that a boolean whose edits run away
 * fails on its allocations instead of taking the machine's memory, and
 * leaves nothing behind for the next placement.  BENCH_DIST sets the
 * distance tolerance (default 0.0005).
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

/* Caps the calling (child) process's address space. */
void bench_cap_memory()
{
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
}

double bench_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

/* What one placement reports back from its child. */
struct bench_result {
    double tess_ms, bool_ms;
    int done;
};

/* Tessellates the two spheres and runs the boolean: its times and whether
 * it succeeded with a closed result. */
struct bench_result bench_place(int nsegs, int op, const double ra[3][3], const double rb[3][3],
                                const double cb[3])
{
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    if (const char *e = std::getenv("BENCH_DIST")) {
        /* a distance tolerance fitted to the facets' size, for looking at
         * the large sizes, whose facets bend less than the default */
        double d = std::atof(e);
        if (d > 0) {
            tol.dist = d;
            tol.dist_sq = d * d;
        }
    }
    struct bench_result r = { 0, 0, 0 };
    auto t0 = std::chrono::steady_clock::now();
    struct model *m = nmg_mm();
    struct nmgregion *a = bt::ell_sphere(m, { 0, 0, 0 }, 1, nsegs, &tol, ra);
    struct nmgregion *b = bt::ell_sphere(m, { cb[0], cb[1], cb[2] }, 1, nsegs, &tol, rb);
    auto t1 = std::chrono::steady_clock::now();
    struct nmgregion *res = nullptr;
    int status = a && b ? nmg_do_bool_status(a, b, op, &res, nullptr, &tol) : NMG_BOOL_FAILED;
    auto t2 = std::chrono::steady_clock::now();
    r.tess_ms = bench_ms(t0, t1);
    r.bool_ms = bench_ms(t1, t2);
    r.done = status == NMG_BOOL_DONE && res &&
             nmg_check_closed_shell((struct shell *)res->s_hd.forw, &tol) == 0;
    nmg_km(m);
    return r;
}

/* bench_place in a child process under the memory cap; *maxrss_kib gets
 * the child's high-water mark.  A child that ended without a report
 * counts as a failure of unknown time (0 on return, times negative). */
int bench_place_child(int nsegs, int op, const double ra[3][3], const double rb[3][3],
                      const double cb[3], struct bench_result *out, long *maxrss_kib)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        bench_cap_memory();
        struct bench_result r = bench_place(nsegs, op, ra, rb, cb);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == (ssize_t)sizeof r ? 0 : 1);
    }
    close(fds[1]);
    int got = 0;
    if (pid > 0) {
        got = read(fds[0], out, sizeof *out) == (ssize_t)sizeof *out;
        int st = 0;
        struct rusage ru;
        if (wait4(pid, &st, 0, &ru) == pid)
            *maxrss_kib = ru.ru_maxrss;
    }
    close(fds[0]);
    return got;
}

void BM_sphere_bool(benchmark::State &state)
{
    const long faces = state.range(0);
    const int op = (int)state.range(1);
    const int nsegs = (int)std::lround(std::sqrt(faces / 8.0));
    double tess_ms = 0, bool_ms = 0, done_ms = 0;
    int done = 0, runs = 0, timed = 0;
    long peak_kib = 0;
    for (auto _ : state) {
        std::mt19937_64 rng(1000 + (unsigned)faces + (unsigned)op);
        for (int p = 0, np = bench_skipped() + bench_placements(); p < np; p++) {
            double ra[3][3], rb[3][3], dir[3], n = 0;
            bt::random_rotation(rng, ra);
            bt::random_rotation(rng, rb);
            std::normal_distribution<double> g;
            for (double &x : dir) {
                x = g(rng);
                n += x * x;
            }
            const double cb[3] = { 0.5 * dir[0] / std::sqrt(n), 0.5 * dir[1] / std::sqrt(n),
                                   0.5 * dir[2] / std::sqrt(n) };
            if (p < bench_skipped())
                continue;
            struct bench_result r;
            long rss = 0;
            runs++;
            if (bench_place_child(nsegs, op, ra, rb, cb, &r, &rss)) {
                timed++;
                tess_ms += r.tess_ms;
                bool_ms += r.bool_ms;
                if (r.done) {
                    done++;
                    done_ms += r.bool_ms;
                }
            }
            if (rss > peak_kib)
                peak_kib = rss;
        }
    }
    const double both = 16.0 * nsegs * nsegs;
    state.counters["faces_each"] = 8.0 * nsegs * nsegs;
    state.counters["tess_ms"] = timed ? tess_ms / timed : 0.0;
    state.counters["bool_ms"] = timed ? bool_ms / timed : 0.0;
    state.counters["bool_us_per_face"] = timed ? 1000.0 * bool_ms / timed / both : 0.0;
    state.counters["done_us_per_face"] = done ? 1000.0 * done_ms / done / both : 0.0;
    state.counters["success"] = runs ? (double)done / runs : 0.0;
    state.counters["peak_rss_MiB"] = peak_kib / 1024.0;
    state.SetLabel("goal n log n: us_per_face at 1e5 <= ~2x that at 1e3");
}

BENCHMARK(BM_sphere_bool)
    ->ArgsProduct({ { 1000, 10000, 100000 }, { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
