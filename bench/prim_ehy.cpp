/*
 * prim_ehy.cpp: the elliptical hyperboloid's shot (nanoseconds per ray, first hit
 * and full, axis rays among them), tolerance-driven wireframe and
 * tessellation (time, faces and model memory at relative 1e-2, 1e-3 and
 * 1e-4), over conic_ell_bench.h.
 */
#include "conic_ell_bench.h"

namespace {

void BM_EHYShot(benchmark::State &state)
{
    ceb_shot(state, ID_EHY);
}
/* 0: the shot alone; 1: with normals, curvature and surface parameters */
BENCHMARK(BM_EHYShot)->Arg(0)->Arg(1);

void BM_EHYPlot(benchmark::State &state)
{
    ceb_plot(state, ID_EHY);
}
BENCHMARK(BM_EHYPlot)->Arg(2)->Arg(3)->Arg(4);

void BM_EHYTess(benchmark::State &state)
{
    ceb_tess(state, ID_EHY);
}
BENCHMARK(BM_EHYTess)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
