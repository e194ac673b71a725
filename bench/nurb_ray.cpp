/*
 * nurb_ray.cpp: nmg_nurb_intersect per ray on a bicubic patch and on a
 * 30 x 30 bicubic mesh, for rays that hit (aimed at surface points from
 * above) and rays that miss (passing above the control box), with the
 * intersector's uv tolerance of 1e-6.
 *
 * Items processed are rays; goal: a miss costs one projection and one box
 * test, a hit a few dozen clipping rounds (more on the mesh, which splits
 * down to its patches first).
 */
#include <benchmark/benchmark.h>

#include <math.h>

#include "nurb_surfaces.h"

namespace {

/* Planes x = px and y = py: a vertical ray through (px, py). */
void vertical(double px, double py, plane_t a, plane_t b)
{
    a[0] = 1, a[1] = 0, a[2] = 0, a[3] = px;
    b[0] = 0, b[1] = 1, b[2] = 0, b[3] = py;
}

void BM_nmg_nurb_intersect(benchmark::State &state)
{
    int n = (int)state.range(0), hit = (int)state.range(1);
    struct face_g_snurb *s = bn::bicubic(n);
    double hi = n - 1.0;
    int i = 0;
    long hits = 0;
    for (auto _ : state) {
        plane_t a, b;
        double px = hi * (1 + (i * 37) % 99) / 101.0, py = hi * (1 + (i * 53) % 95) / 97.0;
        if (hit) {
            vertical(px, py, a, b);
        } else { /* horizontal, a unit above the highest point */
            a[0] = 0, a[1] = 0, a[2] = 1, a[3] = 2;
            b[0] = 0, b[1] = 1, b[2] = 0, b[3] = py;
        }
        struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, a, b, 1e-6, nullptr);
        while (h) {
            struct nmg_nurb_uv_hit *next = h->next;
            nmg_free(h, "bench hit");
            h = next;
            hits++;
        }
        i++;
    }
    if (hit && hits < (long)state.iterations())
        state.SkipWithError("a hitting ray missed");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(hit ? "hit" : "miss");
    nmg_nurb_free_snurb(s);
}
BENCHMARK(BM_nmg_nurb_intersect)
    ->Args({ 4, 1 })
    ->Args({ 4, 0 })
    ->Args({ 30, 1 })
    ->Args({ 30, 0 })
    ->Unit(benchmark::kMicrosecond);

} // namespace
