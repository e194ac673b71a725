// Vertex de-duplication: tessellators push every emitted vertex through the
// tree, so a whole mesh's worth of adds is the unit measured.  Random
// points, a sorted line and stacked rings (the shape a long pipe emits).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kn/vert_tree.h"
#include "ku/malloc.h"

namespace {

std::vector<double> make_points(int kind, size_t n)
{
    std::vector<double> p;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-100, 100);
    for (size_t i = 0; i < n; i++) {
        double x, y, z;
        if (kind == 0) {
            x = u(rng), y = u(rng), z = u(rng);
        } else if (kind == 1) {
            x = i * 0.01, y = 0, z = 0;
        } else {
            double a = (i % 16) * (6.283185307179586 / 16);
            x = std::cos(a), y = std::sin(a), z = (double)(i / 16);
        }
        p.push_back(x);
        p.push_back(y);
        p.push_back(z);
    }
    return p;
}

void BM_vert_tree_mesh(benchmark::State &state)
{
    const int kind = (int)state.range(0);
    const size_t n = (size_t)state.range(1);
    std::vector<double> pts = make_points(kind, n);
    for (auto _ : state) {
        struct kn_vert_tree *t = kn_vert_tree_create();
        for (size_t i = 0; i < n; i++) {
            // Each vertex twice, as shared edges of a mesh offer them.
            benchmark::DoNotOptimize(
                kn_vert_tree_add(t, pts[3 * i], pts[3 * i + 1], pts[3 * i + 2], 2.5e-7));
            benchmark::DoNotOptimize(
                kn_vert_tree_add(t, pts[3 * i], pts[3 * i + 1], pts[3 * i + 2], 2.5e-7));
        }
        kn_vert_tree_reset(t);
        ku_free(t, "bench tree");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n * 2);
}

BENCHMARK(BM_vert_tree_mesh)
    ->ArgNames({ "kind", "n" })
    ->Args({ 0, 100000 })
    ->Args({ 1, 100000 })
    ->Args({ 2, 100000 })
    ->Args({ 0, 1000000 })
    ->Unit(benchmark::kMillisecond);

} // namespace
