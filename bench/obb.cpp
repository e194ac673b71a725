// The oriented bounding box of 10^4 and 10^5 points with the mesh settings
// (grid 5, sample 400), and the diameter search that starts it.
#include <benchmark/benchmark.h>

#include <math.h>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

#include "kg/diameter.h"
#include "kg/obb.h"

namespace {

// A rotated, squashed ellipsoid shell: a mesh-like cloud with no axis
// alignment for the search to find for free.
std::vector<double> cloud(int n)
{
    std::mt19937 rng(2024);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> p;
    p.reserve(3 * (size_t)n);
    const double c = cos(0.6), s = sin(0.6);
    for (int i = 0; i < n; i++) {
        double x = g(rng), y = g(rng), z = g(rng);
        double l = sqrt(x * x + y * y + z * z);
        x = 30 * x / l, y = 12 * y / l, z = 4 * z / l;
        p.push_back(c * x - s * y + 100);
        p.push_back(s * x + c * y);
        p.push_back(z - 50);
    }
    return p;
}

void BM_obb_min_volume_box(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<double> pts = cloud(n);
    const double **refs = kg_obb_point_refs(pts.data(), n);
    double volume = 0;
    for (auto _ : state) {
        obb_box b = kg_obb_min_volume_box(refs, n, 5, 400);
        volume = kg_obb_box_volume(&b);
        benchmark::DoNotOptimize(volume);
    }
    free(refs);
    state.counters["volume"] = volume;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_obb_min_volume_box)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_obb_diameter(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<double> pts = cloud(n);
    const double **refs = kg_obb_point_refs(pts.data(), n);
    for (auto _ : state) {
        obb_diameter_search *s = kg_obb_diameter_search_create(refs, n);
        kg_obb_diameter(s, 0.0);
        benchmark::DoNotOptimize(s->best.length);
        kg_obb_diameter_search_destroy(s);
    }
    free(refs);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_obb_diameter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
