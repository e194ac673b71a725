// The heart's ray slots: nanoseconds per ray through its box (the shot
// alone, and with both normals), the root finder's share of a shot, and
// the wireframe at relative tolerances 1e-2 and 1e-4.
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "kn/poly.h"
#include "ku/list.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hrt.h"
#include "virer/roots.h"
#include "virer/rtg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// Three benchmarks share little but the unit heart built here. The shot benchmark preps it, then
// cycles through rays made beforehand, so ray generation stays out of the timing. The root
// benchmark uses no heart or rays: it solves polynomials with random coefficients. The plot
// benchmark wraps the heart in a database record and draws it again and again, emptying the
// drawing list after each pass.
struct rt_hrt_internal unit_heart()
{
    struct rt_hrt_internal h;
    memset(&h, 0, sizeof(h));
    h.magic = RT_HRT_INTERNAL_MAGIC;
    KN_VSET(h.xdir, 1, 0, 0);
    KN_VSET(h.ydir, 0, 1, 0);
    KN_VSET(h.zdir, 0, 0, 1);
    h.d = 1;
    return h;
}

// Rays from outside aimed at random points of the box.
std::vector<struct xray> box_rays(const struct soltab &st)
{
    // A fixed seed gives the same rays on every run, so timings can be compared.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> rays(4096);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        // Three normal deviates scaled to unit length give directions spread evenly over the
        // sphere.
        double d[3] = { g(rng), g(rng), g(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        // The start lies 5 units back along the unit direction, so the ray passes through its
        // random box point at distance 5.
        for (int k = 0; k < 3; k++)
            r.r_pt[k] = st.st_min[k] + u(rng) * (st.st_max[k] - st.st_min[k]) - 5 * d[k];
    }
    return rays;
}

void BM_hrt_shot(benchmark::State &state)
{
    struct rt_hrt_internal h = unit_heart();
    PrimSolid s(ID_HRT, &h, sizeof(h));
    s.prep();
    std::vector<struct xray> rays = box_rays(s.st);
    PrimShot shot;
    size_t i = 0;
    const bool full = state.range(0) != 0;
    for (auto _ : state) {
        // The mask wraps the index and works only while box_rays returns exactly 4096 rays, a
        // power of two.
        struct xray *rp = &rays[i++ & 4095];
        // Misses skip the normals, so the full figure is an average over hits and misses.
        if (rt_hrt_shot(&s.st, rp, &shot.ap, &shot.seghead) && full) {
            struct seg *sp = (struct seg *)shot.seghead.l.forw;
            rt_hrt_norm(&sp->seg_in, &s.st, rp);
            rt_hrt_norm(&sp->seg_out, &s.st, rp);
            benchmark::DoNotOptimize(sp->seg_out.hit_normal);
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(full ? "shot and normals" : "shot");
}
BENCHMARK(BM_hrt_shot)->Arg(0)->Arg(1);

// The root finder alone on sextics of the same rays: its share of a shot.
void BM_hrt_roots_only(benchmark::State &state)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<kn_poly_t> polys(1024);
    for (kn_poly_t &p : polys) {
        p.magic = KN_POLY_MAGIC;
        p.degree = 6;
        for (int k = 0; k <= 6; k++)
            p.coef[k] = u(rng);
        // Replaces the random value, so coef[0] can never be zero or tiny.
        p.coef[0] = 1;
    }
    size_t i = 0;
    kn_complex_t roots[6];
    for (auto _ : state) {
        // The root finder gets a copy through a pointer, so nothing it writes there can change the
        // pool for later rounds.
        kn_poly_t p = polys[i++ & 1023];
        benchmark::DoNotOptimize(rt_poly_roots(&p, roots, "bench"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_hrt_roots_only);

void BM_hrt_plot(benchmark::State &state)
{
    struct rt_hrt_internal h = unit_heart();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_HRT;
    in.idb_meth = &OBJ[ID_HRT];
    // The record only borrows h from this stack frame, so it must not be released with
    // rt_db_free_internal.
    in.idb_ptr = &h;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, state.range(0) == 2 ? 1e-2 : 1e-4, 0 };
    struct ku_list head;
    ku_list_init(&head);
    for (auto _ : state) {
        rt_hrt_plot(&head, &in, &tt, nullptr, nullptr);
        // Runs inside the timed loop: the cells move to the rt_vlfree() list, and head is empty
        // again before the next plot.
        while (!ku_list_is_empty(&head)) {
            struct ku_list *lp = head.forw;
            ku_list_dequeue(lp);
            ku_list_insert(rt_vlfree(), lp);
        }
    }
    state.SetLabel(state.range(0) == 2 ? "relative 1e-2" : "relative 1e-4");
}
BENCHMARK(BM_hrt_plot)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
