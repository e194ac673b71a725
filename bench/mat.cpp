// 4x4 matrix product and inverse: every tree walk and every prepared solid
// goes through them.
#include <benchmark/benchmark.h>

#include "kn/mat.h"

namespace {

// a gets a rotation with offsets in elements 3, 7 and 11; b gets a rotation with 0.5 in element
// 15, so neither operand is a plain rotation.
void fill(mat_t a, mat_t b)
{
    kn_mat_angles(a, 30, 45, 60);
    a[3] = 10;
    a[7] = -4;
    a[11] = 2.5;
    kn_mat_angles(b, -15, 70, 5);
    b[15] = 0.5;
}

void BM_mat_mul(benchmark::State &state)
{
    mat_t a, b, out;
    fill(a, b);
    for (auto _ : state) {
        kn_mat_mul(out, a, b);
        benchmark::DoNotOptimize(out);
        // The inputs do not change between passes, so the compiler must be made to assume that the
        // stored result is read, or it could drop repeated work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_mat_inverse(benchmark::State &state)
{
    mat_t a, b, out;
    fill(a, b);
    kn_mat_mul(b, a, b);
    for (auto _ : state) {
        int ok = kn_mat_inverse(out, b);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_mat_mul);
BENCHMARK(BM_mat_inverse);
