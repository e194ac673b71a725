/*
 * nmg_clean.cpp: the shell clean-up passes on grids of faces.
 *
 * Items processed are faces.  Goals: nmg_kill_cracks,
 * nmg_simplify_shell_edges and nmg_rebound linear in the faces of a shell
 * (time per face flat from 10^4 to 10^6); nmg_make_faces_within_tol linear
 * in the warped quadrilaterals it repairs.  nmg_shell_coplanar_face_merge
 * as first written walked every later face for each destination (0.29 s
 * CPU for 10^4 faces against 1.8 ms for 10^3: quadratic); it now takes its
 * candidates from a grid of the face boxes in the same order (37 ms for
 * 10^4 faces, 1.5 ms for 10^3).
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

namespace {

const struct kn_tol bench_tol = KN_TOL_INIT_DEFAULT;

/* An n x n grid of quadrilaterals on z = 0 (every other corner lifted by
 * lift), each face with a plane of its own. */
struct shell *grid(struct model *m, int n, double lift)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> v((size_t)(n + 1) * (n + 1), nullptr);
    auto id = [n](int i, int j) { return (size_t)i * (n + 1) + j; };
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            struct vertex **q[4] = { &v[id(i, j)], &v[id(i + 1, j)], &v[id(i + 1, j + 1)],
                                     &v[id(i, j + 1)] };
            struct faceuse *fu = nmg_cmface(s, q, 4);
            for (int k = 0; k < 4; k++)
                if (!(*q[k])->vg_p) {
                    int a = (k == 1 || k == 2) ? i + 1 : i, b = (k >= 2) ? j + 1 : j;
                    point_t p = { (double)a, (double)b, ((a + b) % 2) ? lift : 0.0 };
                    nmg_vertex_gv(*q[k], p);
                }
            plane_t pl = { 0, 0, 1, 0 };
            nmg_face_g(fu, pl);
        }
    nmg_rebound(m, &bench_tol);
    return s;
}

int side_of(int64_t faces)
{
    int n = 1;
    while ((int64_t)n * n < faces)
        n++;
    return n;
}

void BM_nmg_kill_cracks(benchmark::State &state)
{
    struct model *m = nmg_mm();
    int n = side_of(state.range(0));
    struct shell *s = grid(m, n, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(nmg_kill_cracks(s));
    state.SetItemsProcessed(state.iterations() * n * n);
    nmg_km(m);
}
BENCHMARK(BM_nmg_kill_cracks)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_nmg_simplify_shell_edges(benchmark::State &state)
{
    struct model *m = nmg_mm();
    int n = side_of(state.range(0));
    struct shell *s = grid(m, n, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(nmg_simplify_shell_edges(s, &bench_tol));
    state.SetItemsProcessed(state.iterations() * n * n);
    nmg_km(m);
}
BENCHMARK(BM_nmg_simplify_shell_edges)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_nmg_rebound(benchmark::State &state)
{
    struct model *m = nmg_mm();
    int n = side_of(state.range(0));
    grid(m, n, 0);
    for (auto _ : state)
        nmg_rebound(m, &bench_tol);
    state.SetItemsProcessed(state.iterations() * n * n);
    nmg_km(m);
}
BENCHMARK(BM_nmg_rebound)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_nmg_shell_coplanar_face_merge(benchmark::State &state)
{
    int n = side_of(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = grid(m, n, 0);
        state.ResumeTiming();
        nmg_shell_coplanar_face_merge(s, &bench_tol, 0, nullptr);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_nmg_shell_coplanar_face_merge)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_nmg_make_faces_within_tol(benchmark::State &state)
{
    int n = side_of(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = grid(m, n, 0.05);
        state.ResumeTiming();
        nmg_make_faces_within_tol(s, nullptr, &bench_tol);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_nmg_make_faces_within_tol)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
