/*
 * nmg_crackshells.cpp: two spheres of planar faces overlapping by half a
 * radius cracked against each other: time per crack, face pairs handed to
 * the face routine and vertices made, with the candidate sweep and vertex
 * index (plain 0) and without them (plain 1).
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/voziva/isect_spheres.h"
#include "voziva/nmg.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

/* Rings and segments for about `faces` faces per sphere. */
void bench_grid(long faces, int *nlat, int *nlon)
{
    int n = (int)std::lround(std::sqrt((double)faces));
    *nlat = n < 4 ? 4 : n;
    *nlon = *nlat;
}

void BM_crackshells(benchmark::State &state)
{
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    int nlat, nlon;
    bench_grid(state.range(0), &nlat, &nlon);
    struct nmg_crack_stats st = { 0, 0 };
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *a = (struct shell *)r->s_hd.forw;
        struct shell *b = nmg_msv(r);
        isp::sphere(a, 0, 0, 0, 1, nlat, nlon, &tol);
        isp::sphere(b, 1.5, 0.01, 0.02, 1, nlat + 1, nlon - 1, &tol);
        nmg_rebound(m, &tol);
        nmg_isect_plain_loops = (int)state.range(1);
        state.ResumeTiming();
        nmg_crackshells(a, b, nullptr, &tol);
        state.PauseTiming();
        nmg_isect_plain_loops = 0;
        nmg_crackshells_stats(&st);
        nmg_km(m);
        state.ResumeTiming();
    }
    state.counters["faces"] = (double)(2 * nlon + (nlat - 2) * nlon);
    state.counters["pairs"] = (double)st.pairs;
    state.counters["new_vertices"] = (double)st.new_vertices;
}

BENCHMARK(BM_crackshells)
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
