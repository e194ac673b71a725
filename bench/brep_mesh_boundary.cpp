/*
 * brep_mesh_boundary.cpp: speed of the mesher's boundary: the set-up of a
 * first tessellation (shared edge points, loop polygons, refinement, trim
 * trees) for a sphere, a torus and a box of 1,014 planar faces at the
 * default and at fine tolerances, with the boundary point count; and the
 * surface sampler's time and points per face.
 */
#include "../tests/brep_mesh/boundary_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kon;

using kbmtest::GRID_BOX;
using kbmtest::SPHERE;
using kbmtest::TORUS;

/* Tolerances: 0 default (rel 0.01), 1 fine (abs 1e-4, rel 1e-5, 5 deg). */
kbmtest::state_ptr make_state(const ON_Brep &b, int fine)
{
    return fine ? kbmtest::make_state(b, 1e-4, 1e-5, 5.0 * M_PI / 180.0) : kbmtest::make_state(b);
}

void BM_BoundarySetUp(benchmark::State &state)
{
    std::unique_ptr<ON_Brep> b(kbmtest::make_bench_shape((int)state.range(0)));
    size_t points = 0;
    for (auto _ : state) {
        kbmtest::state_ptr s = make_state(*b, (int)state.range(1));
        if (kbmtest::setup_boundary(*s) != 0) {
            state.SkipWithError("set-up failed");
            break;
        }
        points = s->edge_points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["boundary_points"] = (double)points;
}
BENCHMARK(BM_BoundarySetUp)
    ->ArgsProduct({ { SPHERE, TORUS, GRID_BOX }, { 0, 1 } })
    ->ArgNames({ "shape", "fine" })
    ->Unit(benchmark::kMillisecond);

void BM_SampleFaces(benchmark::State &state)
{
    std::unique_ptr<ON_Brep> b(kbmtest::make_bench_shape((int)state.range(0)));
    int faces = 0;
    size_t samples = 0;
    for (auto _ : state) {
        // Each run samples the faces of a freshly set-up boundary.
        state.PauseTiming();
        kbmtest::state_ptr s = make_state(*b, (int)state.range(1));
        if (kbmtest::setup_boundary(*s) != 0) {
            state.SkipWithError("set-up failed");
            break;
        }
        faces = s->brep->m_F.Count();
        state.ResumeTiming();
        samples = 0;
        for (int fi = 0; fi < faces; fi++) {
            s->sample_face_surface(fi);
            samples += s->mesh(fi).sample_points.size();
        }
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = faces;
    state.counters["points_per_face"] = faces ? (double)samples / faces : 0.0;
    state.counters["time_per_face"] = benchmark::Counter(
        (double)faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleFaces)
    ->ArgsProduct({ { SPHERE, TORUS, GRID_BOX }, { 0, 1 } })
    ->ArgNames({ "shape", "fine" })
    ->Unit(benchmark::kMillisecond);

} // namespace
