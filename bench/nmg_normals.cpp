/*
 * nmg_normals.cpp: orienting shells: nmg_fix_normals of one closed shell
 * of about 10^5 faces and of 100 disjoint closed shells sharing one shell
 * (which adds the void search), and nmg_decompose_shell of the latter.
 *
 * Items processed are faces, so the reports read as time per face; goal:
 * linear in the faces (the void search is quadratic in the shells only,
 * each pair rejected by its boxes).  Every fix copies the shell, so the
 * model's maxindex grows with each iteration: the fixes run a fixed few.
 */
#include <benchmark/benchmark.h>

#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_normals.h"

namespace {

struct shell *one_shell(struct model *m)
{
    return NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
}

/* 100 cut cubes of side n on a 10 x 10 grid, all in s. */
void grid_of_cubes(struct shell *s, int n, const struct kn_tol *tol)
{
    for (int i = 0; i < 100; i++)
        bs::cut_cube(s, n, (i % 10) * (n + 2.0), (i / 10) * (n + 2.0), 0, tol);
}

void BM_nmg_fix_normals_closed(benchmark::State &state)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct shell *s = one_shell(m);
    bs::cut_cube(s, (int)state.range(0), 0, 0, 0, &tol);
    nmg_region_a(s->r_p, &tol);
    int64_t faces = 6 * state.range(0) * state.range(0);
    for (auto _ : state)
        nmg_fix_normals(s, nullptr, &tol);
    state.SetItemsProcessed(state.iterations() * faces);
    nmg_km(m);
}
BENCHMARK(BM_nmg_fix_normals_closed)->Arg(40)->Arg(129)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_nmg_fix_normals_100_shells(benchmark::State &state)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct shell *s = one_shell(m);
    grid_of_cubes(s, (int)state.range(0), &tol);
    nmg_region_a(s->r_p, &tol);
    int64_t faces = 600 * state.range(0) * state.range(0);
    for (auto _ : state)
        nmg_fix_normals(s, nullptr, &tol);
    state.SetItemsProcessed(state.iterations() * faces);
    nmg_km(m);
}
BENCHMARK(BM_nmg_fix_normals_100_shells)->Arg(4)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_nmg_decompose_100_shells(benchmark::State &state)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int64_t faces = 600 * state.range(0) * state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = one_shell(m);
        grid_of_cubes(s, (int)state.range(0), &tol);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nmg_decompose_shell(s, nullptr, &tol));
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * faces);
}
BENCHMARK(BM_nmg_decompose_100_shells)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
