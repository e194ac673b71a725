/*
 * brep_mesh_repair.cpp: speed of the face mesh repair, per seed: planar
 * grids of 40 x 40 and 160 x 160 quads with one flipped triangle in every
 * 8 x 8 block of cells (each a seed the loop growth replaces), and the
 * same grids with a one-triangle hole per block instead (filled before the
 * seeds are gathered).  The rate counter "seeds" is repairs per second of
 * a single defect.
 */
#include "../tests/brep_mesh/repair_fixture.h"

#include "ku/log.h"

#include <benchmark/benchmark.h>

namespace {

int repair_bench_quiet(void *, const char *)
{
    return 0; /* the repair's progress lines are not the point here */
}

/* Builds an n x n grid with one defect per 8 x 8 block; returns the count. */
int repair_bench_build(planar_grid &f, int n, bool holes)
{
    f.build(n);
    int defects = 0;
    for (int j = 4; j < n - 1; j += 8)
        for (int i = 4; i < n - 1; i += 8) {
            /* Cell (i, j)'s lower triangle, added first of its two. */
            kbm::mesh_tri copy = f.m.tris[2 * (size_t)(j * n + i)];
            f.m.remove_triangle(copy);
            if (!holes)
                f.add(copy.v[0], copy.v[2], copy.v[1]);
            defects++;
        }
    return defects;
}

void BM_repair(benchmark::State &state)
{
    int n = (int)state.range(0);
    bool holes = state.range(1) != 0;
    ku_log_add_hook(repair_bench_quiet, nullptr);
    int64_t seeds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        planar_grid *f = new planar_grid;
        int defects = repair_bench_build(*f, n, holes);
        state.ResumeTiming();
        bool ok = f->m.repair();
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("repair failed");
        seeds += defects;
        delete f;
        state.ResumeTiming();
    }
    ku_log_delete_hook(repair_bench_quiet, nullptr);
    state.counters["seeds"] = benchmark::Counter((double)seeds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_repair)
    ->ArgNames({ "n", "holes" })
    ->Args({ 40, 0 })
    ->Args({ 160, 0 })
    ->Args({ 40, 1 })
    ->Args({ 160, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace
