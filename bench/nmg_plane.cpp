/*
 * nmg_plane.cpp: plane fits of faces as the tessellators ask for them.
 *
 * Items are faces fitted.  Goal: nmg_calc_face_g's time per face flat from
 * 10^4 to 10^6 faces of a grid of squares sharing edges, each with a square
 * hole (so every fit takes the least-squares path over eight vertices): a
 * fit must cost what its face holds, not what the model holds.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"

namespace {

/* A k x k grid of unit squares in z = 1 sharing vertices and edges, each
 * with a hole; the OT_SAME faceuses go into fus. */
struct model *holed_grid(int k, std::vector<struct faceuse *> &fus)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    int n = k + 1;
    std::vector<struct vertex *> v((size_t)n * n, nullptr);
    fus.clear();
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            struct vertex **vp[4] = { &v[(size_t)i * n + j], &v[(size_t)(i + 1) * n + j],
                                      &v[(size_t)(i + 1) * n + j + 1], &v[(size_t)i * n + j + 1] };
            struct faceuse *fu = nmg_cmface(s, vp, 4);
            struct vertex *hole[4] = {};
            nmg_add_loop_to_face(s, fu, hole, 4, OT_OPPOSITE);
            const double c[4][2] = {
                { 0.25, 0.25 }, { 0.25, 0.75 }, { 0.75, 0.75 }, { 0.75, 0.25 }
            };
            for (int h = 0; h < 4; h++) {
                point_t p = { i + c[h][0], j + c[h][1], 1.0 };
                nmg_vertex_gv(hole[h], p);
            }
            fus.push_back(fu);
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            point_t p = { (double)i, (double)j, 1.0 };
            nmg_vertex_gv(v[(size_t)i * n + j], p);
        }
    return m;
}

void BM_nmg_calc_face_g(benchmark::State &state)
{
    int k = (int)state.range(0);
    std::vector<struct faceuse *> fus;
    struct model *m = holed_grid(k, fus);
    for (auto _ : state)
        for (struct faceuse *fu : fus)
            benchmark::DoNotOptimize(nmg_calc_face_g(fu, nullptr));
    state.SetItemsProcessed(state.iterations() * (int64_t)fus.size());
    state.SetLabel("faces/s");
    nmg_km(m);
}
BENCHMARK(BM_nmg_calc_face_g)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
