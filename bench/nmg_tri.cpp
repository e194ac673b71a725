/*
 * nmg_tri.cpp: triangulating one large planar face in place.
 *
 * Items processed are vertices of the face.  The cutter finds the points
 * near an ear in a grid and the bridge candidates near a hole's bridge in
 * another; what stays quadratic is the sorted insertion into the table,
 * the bridge search over outer vertices in loop order, and each ear cut
 * validating both loop lists it leaves (nmg_cut_loop's check, about a
 * third of the 10^4 case).  Goal: a face of 10^4 vertices with 100 square
 * holes within a second.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_tri.h"

namespace {

const struct kn_tol bench_tol = KN_TOL_INIT_DEFAULT;

/* A wavy ring of outer vertices round a 10 x 10 array of square holes;
 * returns the faceuse. */
struct faceuse *big_face(struct shell *s, int outer, int holes_side)
{
    std::vector<struct vertex *> v(outer, nullptr);
    std::vector<struct vertex **> q;
    for (auto &x : v)
        q.push_back(&x);
    struct faceuse *fu = nmg_cmface(s, q.data(), outer);
    for (int i = 0; i < outer; i++) {
        double t = 2 * M_PI * i / outer, r = 100 + 2 * std::sin(37 * t);
        point_t p = { r * std::cos(t), r * std::sin(t), 0 };
        nmg_vertex_gv(v[i], p);
    }
    plane_t pl = { 0, 0, 1, 0 };
    nmg_face_g(fu, pl);
    for (int i = 0; i < holes_side; i++)
        for (int j = 0; j < holes_side; j++) {
            double x = -60 + 120.0 * i / holes_side, y = -60 + 120.0 * j / holes_side;
            struct vertex *h[4] = {};
            nmg_add_loop_to_face(s, fu, h, 4, OT_OPPOSITE);
            const double c[4][2] = { { x, y }, { x, y + 5 }, { x + 5, y + 5 }, { x + 5, y } };
            for (int k = 0; k < 4; k++) {
                point_t p = { c[k][0], c[k][1], 0 };
                nmg_vertex_gv(h[k], p);
            }
        }
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, &bench_tol);
    nmg_face_bb(fu->f_p, &bench_tol);
    return fu;
}

void BM_nmg_triangulate_fu(benchmark::State &state)
{
    int holes_side = 10;
    int outer = (int)state.range(0) - 4 * holes_side * holes_side;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        struct faceuse *fu = big_face(s, outer, holes_side);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nmg_triangulate_fu(fu, nullptr, &bench_tol));
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_nmg_triangulate_fu)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The same face through the model entry (collinear edges fused and edge
 * breaks undone first). */
void BM_nmg_triangulate_model_holes(benchmark::State &state)
{
    int holes_side = 10;
    int outer = (int)state.range(0) - 4 * holes_side * holes_side;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        big_face(s, outer, holes_side);
        state.ResumeTiming();
        nmg_triangulate_model(m, nullptr, &bench_tol);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_nmg_triangulate_model_holes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

/* A torus of side x side planar quadrilaterals sharing their edges. */
struct model *torus_grid(int side)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> pool((size_t)side * side, nullptr);
    auto id = [&](int i, int j) { return (size_t)((i + side) % side) * side + (j + side) % side; };
    std::vector<struct faceuse *> fus;
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++) {
            struct vertex **vp[4] = { &pool[id(i, j)], &pool[id(i + 1, j)],
                                      &pool[id(i + 1, j + 1)], &pool[id(i, j + 1)] };
            fus.push_back(nmg_cmface(s, vp, 4));
        }
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++) {
            double u = 2 * M_PI * i / side, v = 2 * M_PI * j / side;
            point_t p = { (300 + 100 * std::cos(v)) * std::cos(u),
                          (300 + 100 * std::cos(v)) * std::sin(u), 100 * std::sin(v) };
            nmg_vertex_gv(pool[id(i, j)], p);
        }
    for (auto *fu : fus) {
        nmg_fu_planeeqn(fu, &bench_tol);
        nmg_face_bb(fu->f_p, &bench_tol);
    }
    return m;
}

/* Items processed are quadrilaterals; the goal is linear in them.  The
 * 10^6 case holds about 3 GB of topology. */
void BM_nmg_triangulate_model_grid(benchmark::State &state)
{
    int side = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = torus_grid(side);
        state.ResumeTiming();
        nmg_triangulate_model(m, nullptr, &bench_tol);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)side * side);
}
BENCHMARK(BM_nmg_triangulate_model_grid)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
