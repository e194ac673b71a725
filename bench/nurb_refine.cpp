/*
 * nurb_refine.cpp: nmg_nurb_s_refine of a 20 x 20 bicubic inserting 100
 * knots along u (the knot matrix built and applied to every row).
 *
 * Items processed are inserted knots; goal: linear in the new control
 * points times the order.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "nurb_surfaces.h"

namespace {

void BM_nmg_nurb_s_refine_100(benchmark::State &state)
{
    struct face_g_snurb *s = bn::bicubic(20);
    std::vector<double> nk(s->u.knots, s->u.knots + s->u.k_size);
    for (int i = 1; i <= 100; i++)
        nk.push_back(17.0 * i / 101);
    std::sort(nk.begin(), nk.end());
    struct knot_vector kv = { 0, (int)nk.size(), nk.data() };
    for (auto _ : state) {
        struct face_g_snurb *r = nmg_nurb_s_refine(s, 0, &kv);
        benchmark::DoNotOptimize(r->ctl_points);
        nmg_nurb_free_snurb(r);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    nmg_nurb_free_snurb(s);
}
BENCHMARK(BM_nmg_nurb_s_refine_100)->Unit(benchmark::kMicrosecond);

} // namespace
