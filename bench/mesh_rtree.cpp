/*
 * mesh_rtree.cpp: speed of the mesher's box R-tree at 10^5 entries in 2-D
 * and 3-D: building by insertion, small-box searches, and removal of every
 * entry.
 */
#include "brep_mesh/box_rtree.h"

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

const int ENTRIES = 100000;

// Corners are stored flat, N values per box, so box i starts at N * i: in 3-D, box 5 uses elements
// 15 to 17. Sides are 0 to 2 long, so lo never exceeds hi.
template <int N> struct boxes {
    std::vector<double> lo, hi;
    explicit boxes(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0.0, 1000.0), ext(0.0, 2.0);
        for (int i = 0; i < n; i++)
            for (int k = 0; k < N; k++) {
                double p = pos(rng);
                lo.push_back(p);
                hi.push_back(p + ext(rng));
            }
    }
};

template <int N> void BM_RtreeInsert(benchmark::State &state)
{
    boxes<N> b(ENTRIES, 1);
    for (auto _ : state) {
        // Built and destroyed within the pass, so the time per entry includes tearing the tree
        // down.
        kbm::box_rtree<int, N> t;
        for (int i = 0; i < ENTRIES; i++)
            t.insert(&b.lo[N * i], &b.hi[N * i], i);
        benchmark::DoNotOptimize(t.count());
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

template <int N> void BM_RtreeSearch(benchmark::State &state)
{
    // A different seed gives query boxes unrelated to the entries. Their number is a power of two
    // so that the mask below can wrap i from 4095 back to 0.
    boxes<N> b(ENTRIES, 1), q(4096, 2);
    kbm::box_rtree<int, N> t;
    for (int i = 0; i < ENTRIES; i++)
        t.insert(&b.lo[N * i], &b.hi[N * i], i);
    long found = 0;
    int i = 0;
    for (auto _ : state) {
        found += t.search(&q.lo[N * i], &q.hi[N * i]);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    // Shows how much the searches find. Sides average 1 in a range of 1000, so about 100000 *
    // 0.002 * 0.002 = 0.4 hits are to be expected in 2-D, and far fewer in 3-D.
    state.counters["hits_per_search"] = (double)found / (double)state.iterations();
}

template <int N> void BM_RtreeRemove(benchmark::State &state)
{
    boxes<N> b(ENTRIES, 1);
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that delete can run while timing is paused; a local tree would be
        // destroyed at the end of the pass, after timing resumes.
        kbm::box_rtree<int, N> *t = new kbm::box_rtree<int, N>;
        for (int i = 0; i < ENTRIES; i++)
            t->insert(&b.lo[N * i], &b.hi[N * i], i);
        state.ResumeTiming();
        // Removes with the same box and value as were inserted, in insertion order, so the tree
        // shrinks from full size and the result is an average over all sizes.
        for (int i = 0; i < ENTRIES; i++)
            t->remove(&b.lo[N * i], &b.hi[N * i], i);
        state.PauseTiming();
        delete t;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

} // namespace

BENCHMARK_TEMPLATE(BM_RtreeInsert, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RtreeInsert, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RtreeSearch, 2);
BENCHMARK_TEMPLATE(BM_RtreeSearch, 3);
BENCHMARK_TEMPLATE(BM_RtreeRemove, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RtreeRemove, 3)->Unit(benchmark::kMillisecond);
