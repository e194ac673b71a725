// ku_heap_get/ku_heap_put against ku_malloc/ku_free for small objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "ku/heap.h"
#include "ku/malloc.h"

namespace {

const int kBatch = 4096;

void BM_heap(benchmark::State &state)
{
    const size_t size = (size_t)state.range(0);
    std::vector<void *> p(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++)
            p[i] = ku_heap_get(size);
        for (int i = 0; i < kBatch; i++)
            ku_heap_put(p[i], size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_malloc(benchmark::State &state)
{
    const size_t size = (size_t)state.range(0);
    std::vector<void *> p(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++)
            p[i] = ku_calloc(1, size, "bench");
        for (int i = 0; i < kBatch; i++)
            ku_free(p[i], "bench");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

// The heap never gives pages back, so the iteration count is fixed to bound
// the memory a run takes (500 batches of 128-byte objects: 256 MB).
BENCHMARK(BM_heap)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Iterations(500);
BENCHMARK(BM_malloc)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Iterations(500);
