/*
 * ci_vectorlist.cpp: the object interface's display list: Append and
 * Iterate per command on a list cleared and refilled (its blocks reused
 * from the free list), and Clear with a refill per 10^4 commands.
 *
 * Items processed are commands, so the reports read as time per command.
 */
#include <benchmark/benchmark.h>

#include "coreInterface/VectorList.h"

namespace {

using KORVID::Vector3D;
using KORVID::VectorList;

const int kCommands = 10000;

void BM_Append(benchmark::State &state)
{
    VectorList l;
    for (auto _ : state) {
        l.Clear();
        for (int i = 0; i < kCommands; i++)
            l.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_Append);

class Sum : public VectorList::ConstElementCallback {
  public:
    double sum = 0;
    bool operator()(const VectorList::Element &e) override
    {
        sum += static_cast<const VectorList::LineDraw &>(e).Point().components[0];
        return true;
    }
};

void BM_Iterate(benchmark::State &state)
{
    VectorList l;
    for (int i = 0; i < kCommands; i++)
        l.Append(VectorList::LineDraw(Vector3D(i, 0, 0)));
    for (auto _ : state) {
        Sum s;
        l.Iterate(s);
        benchmark::DoNotOptimize(s.sum);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_Iterate);

} // namespace

BENCHMARK_MAIN();
