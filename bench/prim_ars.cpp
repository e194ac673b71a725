// The triangle-strip solid: preparation time (tessellation, conversion to
// a triangle mesh, the mesh's preparation) and nanoseconds per ray at
// 10 x 10, 40 x 40, 100 x 100 and 300 x 300 points.  The tessellator looks up
// every new corner among all vertices made so far, so preparation grows
// with the square of the point count (the search takes over 95% of the
// time at 100 x 100: 2 ms at 10 x 10, 24 s at 100 x 100).  300 x 300
// would take about half an hour, so it runs only when KORVID_BENCH_LONG
// is set.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "virer/primitives/ars.h"
#include "virer/primitives/bot_ray.h"
#include "../tests/virer/primitives/ars_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

void BM_ars_prep(benchmark::State &state)
{
    size_t n = (size_t)state.range(0);
    for (auto _ : state) {
        PrimSolid s(ID_ARS, ars_tube(n));
        if (s.prep() != 0) {
            state.SkipWithError("preparation refused");
            return;
        }
    }
    state.counters["points"] = (double)(n * n);
    state.SetLabel("vertex search over the shell: quadratic in the points");
}
// 100 x 100 and more only on request: see above.
void ars_sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10)->Arg(40);
    if (getenv("KORVID_BENCH_LONG"))
        b->Arg(100)->Arg(300);
}
BENCHMARK(BM_ars_prep)->Apply(ars_sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ars_shot(benchmark::State &state)
{
    size_t n = (size_t)state.range(0);
    PrimSolid s(ID_ARS, ars_tube(n));
    if (s.prep() != 0) {
        state.SkipWithError("preparation refused");
        return;
    }
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    std::vector<struct xray> rays(4096);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double d[3] = { 1, u(rng), u(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        KN_VSET(r.r_pt, -5, 0.5 * u(rng), 0.5 + 0.5 * u(rng));
    }
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &rays[i++ & 4095];
        benchmark::DoNotOptimize(s.row()->ft_shot(&s.st, rp, &shot.ap, &shot.seghead));
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points"] = (double)(n * n);
}
BENCHMARK(BM_ars_shot)->Apply(ars_sizes);

} // namespace

BENCHMARK_MAIN();
