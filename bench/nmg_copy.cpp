/*
 * nmg_copy.cpp: cloning whole models, timed per record.
 *
 * Items are records of the source model.  Goal: nmg_clone_model flat in
 * time per record from 10^5 to 10^6 records and beyond: every record is
 * made once and found again through the structure array, never searched.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_mod.h"

namespace {

/* A k x k grid of quadrilaterals sharing vertices and edges, with lines
 * on every edge (about 30 records a quadrilateral). */
struct model *grid(int k)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    int n = k + 1;
    std::vector<struct vertex *> v((size_t)n * n, nullptr);
    std::vector<struct faceuse *> fus;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            struct vertex **vp[4] = { &v[(size_t)i * n + j], &v[(size_t)(i + 1) * n + j],
                                      &v[(size_t)(i + 1) * n + j + 1], &v[(size_t)i * n + j + 1] };
            fus.push_back(nmg_cmface(s, vp, 4));
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            point_t p = { (double)i, (double)j, 0 };
            nmg_vertex_gv(v[(size_t)i * n + j], p);
        }
    for (struct faceuse *fu : fus) {
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
        if (!eu->g.magic_p)
            nmg_edge_g(eu);
    }
    return m;
}

void BM_nmg_clone_model(benchmark::State &state)
{
    struct model *m = grid((int)state.range(0));
    for (auto _ : state) {
        struct model *c = nmg_clone_model(m);
        state.PauseTiming();
        nmg_km(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)m->maxindex);
    state.SetLabel("records/s");
    nmg_km(m);
}
BENCHMARK(BM_nmg_clone_model)->Arg(58)->Arg(183)->Arg(577)->Unit(benchmark::kMillisecond);

} // namespace
