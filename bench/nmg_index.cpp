/*
 * nmg_index.cpp: whole-model index passes, timed per record.
 *
 * Items are records of the model (maxindex after a renumbering).  Goal:
 * nmg_m_reindex, nmg_m_struct_count and nmg_merge_models flat in time per
 * record from 10^5 to 10^6 records and beyond: each pass is one walk that
 * meets every record once per use.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_mod.h"

namespace {

/* A k x k grid of quadrilaterals sharing vertices and edges (about 25
 * records a quadrilateral), numbered densely. */
struct model *grid(int k)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    int n = k + 1;
    std::vector<struct vertex *> v((size_t)n * n, nullptr);
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            struct vertex **vp[4] = { &v[(size_t)i * n + j], &v[(size_t)(i + 1) * n + j],
                                      &v[(size_t)(i + 1) * n + j + 1], &v[(size_t)i * n + j + 1] };
            nmg_cmface(s, vp, 4);
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            point_t p = { (double)i, (double)j, 0 };
            nmg_vertex_gv(v[(size_t)i * n + j], p);
        }
    nmg_m_reindex(m, 0);
    return m;
}

void BM_nmg_m_reindex(benchmark::State &state)
{
    struct model *m = grid((int)state.range(0));
    for (auto _ : state)
        nmg_m_reindex(m, 0);
    state.SetItemsProcessed(state.iterations() * (int64_t)m->maxindex);
    state.SetLabel("records/s");
    nmg_km(m);
}
BENCHMARK(BM_nmg_m_reindex)->Arg(63)->Arg(200)->Arg(632)->Unit(benchmark::kMillisecond);

void BM_nmg_m_struct_count(benchmark::State &state)
{
    struct model *m = grid((int)state.range(0));
    struct nmg_struct_counts c;
    for (auto _ : state)
        nmg_free(nmg_m_struct_count(&c, m), "bench");
    state.SetItemsProcessed(state.iterations() * (int64_t)m->maxindex);
    state.SetLabel("records/s");
    nmg_km(m);
}
BENCHMARK(BM_nmg_m_struct_count)->Arg(63)->Arg(200)->Arg(632)->Unit(benchmark::kMillisecond);

void BM_nmg_merge_models(benchmark::State &state)
{
    int k = (int)state.range(0);
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m1 = grid(k), *m2 = grid(k);
        records += m1->maxindex + m2->maxindex;
        state.ResumeTiming();
        nmg_merge_models(m1, m2);
        state.PauseTiming();
        nmg_km(m1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(records);
    state.SetLabel("records/s");
}
BENCHMARK(BM_nmg_merge_models)
    ->Arg(45)
    ->Arg(141)
    ->Arg(447)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
