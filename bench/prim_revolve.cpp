// The revolution row's shot: nanoseconds per ray for random rays aimed at
// the solid's bounding box, for a profile of 32 lines, of 8 arcs (the
// torus quartic per arc) and of 10^4 lines (the shot tests every
// element), each turned fully and by 1.5 pi; and heap allocations per ray
// counted at the platform heap (goal: 0 once the scratch has grown).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "virer/primitives/revolve.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"
#include "../tests/virer/primitives/revolve_test_util.h"

// Every allocation that reaches the platform heap, counted.
static std::atomic<long> bench_allocs(0);

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

extern "C" void *malloc(size_t n)
{
    bench_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t c, size_t n)
{
    bench_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(c, n);
}
extern "C" void *realloc(void *p, size_t n)
{
    bench_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

// The circle of centre (3, 0) and radius 1 as n counter-clockwise arcs.
rt_sketch_internal *arcs(int n)
{
    rt_sketch_internal *sp = sk::make({});
    sp->vert_count = (size_t)n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * n, "bench verts");
    for (int i = 0; i < n; i++) {
        sp->verts[i][0] = 3.0 + cos(2.0 * M_PI * i / n);
        sp->verts[i][1] = sin(2.0 * M_PI * i / n);
    }
    for (int i = 0; i < n; i++)
        sk::arc(sp, i, (i + 1) % n, 1.0, 1, 0);
    return sp;
}

std::vector<struct xray> make_rays(const PrimSolid &s, int n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> out(n);
    const fastf_t *mn = s.st.st_min, *mx = s.st.st_max;
    for (struct xray &r : out) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double p[3], d[3] = { g(rng), g(rng), g(rng) };
        for (int k = 0; k < 3; k++)
            p[k] = mn[k] + (mx[k] - mn[k]) * u(rng);
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        KN_VJOIN1(r.r_pt, p, -20.0, d);
    }
    return out;
}

void run(benchmark::State &state, rt_sketch_internal *sp, double ang)
{
    PrimSolid s(ID_REVOLVE, rev::make(sp, ang));
    s.prep();
    std::vector<struct xray> rays = make_rays(s, 1024, 7);
    PrimShot shot;
    long hits = 0;
    for (int warm = 0; warm < 1024; warm++) { /* the scratch grows here */
        s.row()->ft_shot(&s.st, &rays[warm], &shot.ap, &shot.seghead);
        shot.recycle();
    }
    long before = bench_allocs.load();
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &rays[i++ & 1023];
        int n = s.row()->ft_shot(&s.st, rp, &shot.ap, &shot.seghead);
        hits += n > 0;
        for (struct ku_list *lp = shot.seghead.l.forw; lp != &shot.seghead.l; lp = lp->forw) {
            struct seg *sg = (struct seg *)lp;
            s.norm(&sg->seg_in, rp);
            benchmark::DoNotOptimize(sg->seg_in.hit_normal);
        }
        shot.recycle();
    }
    long allocs = bench_allocs.load() - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/ray"] = (double)allocs / (double)state.iterations();
    state.counters["hit_share"] = (double)hits / (double)state.iterations();
    state.counters["elements"] = (double)sp->curve.count;
}

void BM_revolve_32_lines(benchmark::State &state)
{
    run(state, rev::polygon(32), state.range(0) ? 1.5 * M_PI : 2 * M_PI);
}
void BM_revolve_8_arcs(benchmark::State &state)
{
    run(state, arcs(8), state.range(0) ? 1.5 * M_PI : 2 * M_PI);
}
void BM_revolve_10k_lines(benchmark::State &state)
{
    run(state, rev::polygon(10000), state.range(0) ? 1.5 * M_PI : 2 * M_PI);
}

} // namespace

BENCHMARK(BM_revolve_32_lines)->Arg(0)->Arg(1);
BENCHMARK(BM_revolve_8_arcs)->Arg(0)->Arg(1);
BENCHMARK(BM_revolve_10k_lines)->Arg(0)->Arg(1);
