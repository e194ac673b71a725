/*
 * nurb_eval.cpp: nmg_nurb_s_eval and nmg_nurb_s_norm per point on a
 * bicubic patch, the rational biquadratic sphere octant and a 20 x 20
 * bicubic mesh, at parameters spread over each range.
 *
 * Items processed are points, so the reports read as time per point; goal:
 * a point costs a recurrence per row of its span, independent of the mesh
 * size, and a normal a few points' worth (it builds its derivative
 * surfaces each call).
 */
#include <benchmark/benchmark.h>

#include "nurb_surfaces.h"

namespace {

struct face_g_snurb *surface(int which)
{
    return which == 0 ? bn::bicubic(4) : which == 1 ? bn::sphere_octant() : bn::bicubic(20);
}

const char *names[] = { "bicubic", "rational biquadratic", "20 x 20" };

void BM_nmg_nurb_s_eval(benchmark::State &state)
{
    struct face_g_snurb *s = surface((int)state.range(0));
    double hi = s->u.knots[s->u.k_size - 1];
    double out[4];
    int i = 0;
    for (auto _ : state) {
        double u = hi * ((i * 37) % 101) / 100.0, v = hi * ((i * 53) % 97) / 96.0;
        nmg_nurb_s_eval(s, u, v, out);
        benchmark::DoNotOptimize(out);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(names[state.range(0)]);
    nmg_nurb_free_snurb(s);
}
BENCHMARK(BM_nmg_nurb_s_eval)->Arg(0)->Arg(1)->Arg(2);

void BM_nmg_nurb_s_norm(benchmark::State &state)
{
    struct face_g_snurb *s = surface((int)state.range(0));
    double hi = s->u.knots[s->u.k_size - 1];
    vect_t n;
    int i = 0;
    for (auto _ : state) {
        double u = hi * (1 + (i * 37) % 99) / 101.0, v = hi * (1 + (i * 53) % 95) / 97.0;
        nmg_nurb_s_norm(s, u, v, n);
        benchmark::DoNotOptimize(n);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(names[state.range(0)]);
    nmg_nurb_free_snurb(s);
}
BENCHMARK(BM_nmg_nurb_s_norm)->Arg(0)->Arg(1)->Arg(2);

} // namespace
