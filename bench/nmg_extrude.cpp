/*
 * nmg_extrude.cpp: nmg_extrude_face of a face of about 10^4 vertices: an
 * outer circle of 5000 and 50 circular holes of 100.
 *
 * Items processed are the face's vertices, so the report reads as time
 * per swept edge; goal: linear (the translation flags vertices by index,
 * the glue fuses through its grid).
 */
#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#include "voziva/nmg_extrude.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"

namespace {

/* Gives the loop's vertices, in its order, the circle's points (clockwise
 * for a hole). */
void place_circle(struct loopuse *lu, double cx, double cy, double r, int n, int hole)
{
    int i = 0;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        double a = 2 * M_PI * i / n * (hole ? -1 : 1);
        point_t p = { cx + r * cos(a), cy + r * sin(a), 0 };
        nmg_vertex_gv(eu->vu_p->v_p, p);
        i++;
    }
}

struct faceuse *holed_disc(struct shell *s, int outer, int holes, int per_hole)
{
    std::vector<struct vertex *> v((size_t)outer, nullptr);
    std::vector<struct vertex **> vp;
    for (auto &x : v)
        vp.push_back(&x);
    struct faceuse *fu = nmg_cmface(s, vp.data(), outer);
    place_circle(NMG_LIST_FIRST(struct loopuse, &fu->lu_hd), 0, 0, 100, outer, 0);
    int side = (int)ceil(sqrt((double)holes));
    for (int h = 0; h < holes; h++) {
        std::vector<struct vertex *> hv((size_t)per_hole, nullptr);
        nmg_add_loop_to_face(s, fu, hv.data(), per_hole, OT_OPPOSITE);
        double cx = -50 + 100.0 * (h % side + 0.5) / side;
        double cy = -50 + 100.0 * (h / side + 0.5) / side;
        place_circle((struct loopuse *)fu->lu_hd.back, cx, cy, 30.0 / side, per_hole, 1);
    }
    nmg_calc_face_g(fu, nullptr);
    return fu;
}

void BM_nmg_extrude_face(benchmark::State &state)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int outer = (int)state.range(0), holes = 50, per_hole = (int)state.range(0) / 50;
    vect_t up = { 0, 0, 10 };
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        struct faceuse *fu = holed_disc(s, outer, holes, per_hole);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nmg_extrude_face(fu, up, nullptr, &tol));
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (outer + holes * per_hole));
}
BENCHMARK(BM_nmg_extrude_face)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
