/*
 * unwind.cpp: what registering a temporary table with the unwind chain
 * costs a routine: one push and pop (the once-per-call price the
 * intersector pays per face pair), the same around a table's life, and
 * the table alone for comparison.  Goal: the pair within a few
 * nanoseconds, far below the table's own making.
 */
#include <benchmark/benchmark.h>

#include "ku/ptbl.h"
#include "ku/unwind.h"

namespace {

void bench_nothing(void *arg)
{
    benchmark::DoNotOptimize(arg);
}

void BM_unwind_push_pop(benchmark::State &state)
{
    struct ku_unwind u;
    for (auto _ : state) {
        ku_unwind_push(&u, bench_nothing, &u);
        benchmark::ClobberMemory();
        ku_unwind_pop(&u);
    }
}
BENCHMARK(BM_unwind_push_pop);

/* A table made, filled with 16 entries and freed, registered or not. */
void BM_table_life(benchmark::State &state)
{
    bool registered = state.range(0) != 0;
    struct ku_ptbl t;
    struct ku_unwind u;
    for (auto _ : state) {
        ku_ptbl_init(&t, 64, "bench table");
        if (registered)
            ku_unwind_push(&u, ku_unwind_free_ptbl, &t);
        for (int i = 0; i < 16; i++)
            ku_ptbl_ins(&t, &t);
        if (registered)
            ku_unwind_pop(&u);
        ku_ptbl_free(&t);
    }
    state.SetLabel(registered ? "registered" : "plain");
}
BENCHMARK(BM_table_life)->Arg(0)->Arg(1);

} // namespace
