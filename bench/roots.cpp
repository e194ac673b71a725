// rt_poly_roots on the polynomials a ray meets: a torus quartic and a
// sextic.  It runs once per ray per solid.
#include <benchmark/benchmark.h>

#include "virer/roots.h"

namespace {

kn_poly_t quartic()
{
    // ray (-2000, 300, 20) + t (1, 0, 0) against a torus of radii 1000, 100
    double ox = -2000, oy = 300, oz = 20, R = 1000, r = 100;
    double a = 2 * ox, b = ox * ox + oy * oy + oz * oz + R * R - r * r;
    double f = 2 * ox, g = ox * ox + oy * oy;
    kn_poly_t p = { KN_POLY_MAGIC,
                    4,
                    { 1, 2 * a, a * a + 2 * b - 4 * R * R, 2 * a * b - 4 * R * R * f,
                      b * b - 4 * R * R * g, 0, 0 } };
    return p;
}

kn_poly_t sextic()
{
    // (x - 1)(x + 2)(x - 3.5)(x^2 + 1)(x - 0.25), expanded
    kn_poly_t p = { KN_POLY_MAGIC, 6, { 1, -2.75, -3.875, 5.625, -6.625, 8.375, -1.75 } };
    return p;
}

void run(benchmark::State &state, const kn_poly_t &src)
{
    kn_complex_t roots[KN_POLY_MAX_DEGREE];
    for (auto _ : state) {
        kn_poly_t p = src;
        int n = rt_poly_roots(&p, roots, "bench");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(roots);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_roots_torus_quartic(benchmark::State &state)
{
    run(state, quartic());
}
void BM_roots_sextic(benchmark::State &state)
{
    run(state, sextic());
}

} // namespace

BENCHMARK(BM_roots_torus_quartic);
BENCHMARK(BM_roots_sextic);
