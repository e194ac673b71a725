// B-rep checks and copies on a sheet of 100 x 100 bicubic faces with
// shared edges (10,000 faces, 20,200 edges, 40,000 trims): validity, the
// manifold test and a deep copy, reported per face.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs_sheet.h"

using namespace kon;

namespace {


const ON_Brep &shared_sheet()
{
    static ON_Brep *b = bench_sheet::sheet(100);
    return *b;
}

void BM_BrepIsValid(benchmark::State &state)
{
    const ON_Brep &b = shared_sheet();
    bool ok = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(ok = b.IsValid());
    // Only the last result is tested, after the loop, so the test adds nothing to the timing.
    if (!ok)
        state.SkipWithError("the sheet is not valid");
    state.SetItemsProcessed(state.iterations() * b.m_F.Count());
}
BENCHMARK(BM_BrepIsValid)->Unit(benchmark::kMillisecond);

void BM_BrepIsManifold(benchmark::State &state)
{
    const ON_Brep &b = shared_sheet();
    bool oriented = false, boundary = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.IsManifold(&oriented, &boundary));
    // Both flags must be true: the sheet has 2 * 100 * 101 = 20,200 edges, of which 400 lie on the
    // border with one trim and 19,800 inside with two, giving the 40,000 trims. The flags start
    // false, so a call that leaves them unset fails here.
    if (!oriented || !boundary)
        state.SkipWithError("the sheet should be an oriented open manifold");
    state.SetItemsProcessed(state.iterations() * b.m_F.Count());
}
BENCHMARK(BM_BrepIsManifold)->Unit(benchmark::kMillisecond);

void BM_BrepCopy(benchmark::State &state)
{
    const ON_Brep &b = shared_sheet();
    for (auto _ : state) {
        // The copy is destroyed at the end of each iteration, so the time includes freeing it.
        ON_Brep c(b);
        benchmark::DoNotOptimize(c.m_F.Count());
    }
    state.SetItemsProcessed(state.iterations() * b.m_F.Count());
}
BENCHMARK(BM_BrepCopy)->Unit(benchmark::kMillisecond);

} // namespace
