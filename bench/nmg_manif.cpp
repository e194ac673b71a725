/*
 * nmg_manif.cpp: the manifold table of a model of about 10^6 records (a
 * closed cut cube) and of a shell of lone triangles that all dangle.
 *
 * Items processed are records (the model's maxindex), so the reports read
 * as time per record; goal: flat per record, the painting linear in the
 * faces however they connect.
 */
#include <benchmark/benchmark.h>

#include "nmg_solids.h"
#include "voziva/nmg_manif.h"

namespace {

void BM_nmg_manifolds_cube(benchmark::State &state)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    bs::cut_cube(s, (int)state.range(0), 0, 0, 0, &tol);
    for (auto _ : state) {
        char *t = nmg_manifolds(m);
        benchmark::DoNotOptimize(t);
        nmg_free(t, "bench manifolds");
    }
    state.SetItemsProcessed(state.iterations() * m->maxindex);
    state.counters["records"] = m->maxindex;
    nmg_km(m);
}
BENCHMARK(BM_nmg_manifolds_cube)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_nmg_manifolds_dangling(benchmark::State &state)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    for (int64_t i = 0; i < state.range(0); i++) {
        struct vertex *v[3] = {};
        struct vertex **vp[3] = { &v[0], &v[1], &v[2] };
        nmg_cmface(s, vp, 3);
    }
    for (auto _ : state) {
        char *t = nmg_manifolds(m);
        benchmark::DoNotOptimize(t);
        nmg_free(t, "bench manifolds");
    }
    state.SetItemsProcessed(state.iterations() * m->maxindex);
    nmg_km(m);
}
BENCHMARK(BM_nmg_manifolds_dangling)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
