// The half-space row's ray slots: nanoseconds per ray for random rays
// aimed at a box round the plane's point nearest the origin (the solid's
// own box is infinite): first hit (shot and the first finite normal) and
// full (shot, then normal, curvature and surface parameters of the finite
// hit).
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/primitives/half.h"
#include "virer/primitives/half_ray.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// One solid and one set of rays, shared by the three benchmarks so that their figures refer to the
// same work.
struct Bench {
    PrimSolid *s;
    std::vector<struct xray> rays;

    Bench()
    {
        struct rt_half_internal *h =
            (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "bench half");
        h->magic = RT_HALF_INTERNAL_MAGIC;
        double n[3] = { 0.3, -0.5, 0.8 };
        // The normal must be of unit length for the fourth number of eqn to be a distance; here
        // the plane lies 250 from the origin.
        kn_vec_unitize(n);
        KN_VMOVE(h->eqn, n);
        h->eqn[3] = 250;
        s = new PrimSolid(ID_HALF, h);
        // Must run before the rays are made, since they are placed round st_center.
        s->prep();
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(-1000, 1000);
        std::normal_distribution<double> g(0, 1);
        // A power of two, so that the loops below can wrap their index with & 4095; change both
        // together.
        rays.resize(4096);
        for (struct xray &r : rays) {
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            // Three normal deviates scaled to unit length give directions spread evenly over the
            // sphere.
            double d[3] = { g(rng), g(rng), g(rng) };
            kn_vec_unitize(d);
            KN_VMOVE(r.r_dir, d);
            // The ray is aimed at a point within 1000 of the centre on each axis and starts 3500
            // back. The cube's corners are about 1732 from its centre and the start is at least
            // 1768 away, so it lies outside the cube.
            for (int k = 0; k < 3; k++)
                r.r_pt[k] = s->st.st_center[k] + u(rng) - 3500 * d[k];
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop.
Bench &bench()
{
    static Bench b;
    return b;
}

// The finite hit of the segment: the half-space has one at most.
struct hit *finite_hit(struct seg *sp)
{
    // When both ends are infinite this returns the outgoing one, so callers test the distance
    // again before using the hit.
    return isinf(sp->seg_in.hit_dist) ? &sp->seg_out : &sp->seg_in;
}

void BM_half_shot_first_hit(benchmark::State &state)
{
    Bench &b = bench();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        if (rt_hlf_shot(&b.s->st, rp, &shot.ap, &shot.seghead)) {
            struct hit *hp = finite_hit((struct seg *)shot.seghead.l.forw);
            if (!isinf(hp->hit_dist))
                rt_hlf_norm(hp, &b.s->st, rp);
            benchmark::DoNotOptimize(hp->hit_normal);
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_half_shot_full(benchmark::State &state)
{
    Bench &b = bench();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        if (rt_hlf_shot(&b.s->st, rp, &shot.ap, &shot.seghead)) {
            struct hit *hp = finite_hit((struct seg *)shot.seghead.l.forw);
            if (!isinf(hp->hit_dist)) {
                struct hit_curvature cv;
                struct hit_uv uv;
                // The normal is written into the hit first, and the same hit is then passed to the
                // curvature and surface parameter calls.
                rt_hlf_norm(hp, &b.s->st, rp);
                rt_hlf_curve(&cv, hp, &b.s->st);
                rt_hlf_uv(&shot.ap, &b.s->st, hp, &uv);
                benchmark::DoNotOptimize(cv);
                benchmark::DoNotOptimize(uv);
            }
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_half_vshot(benchmark::State &state)
{
    Bench &b = bench();
    const int n = 256;
    // All 256 entries point to the one solid; only the rays differ.
    std::vector<struct soltab *> stps(n, &b.s->st);
    std::vector<struct xray *> rps(n);
    // One segment per ray, held by value and used again on each pass, so there is no list to
    // recycle.
    std::vector<struct seg> segs(n);
    for (int i = 0; i < n; i++)
        rps[i] = &b.rays[i];
    for (auto _ : state) {
        rt_hlf_vshot(stps.data(), rps.data(), segs.data(), n, nullptr);
        benchmark::DoNotOptimize(segs.data());
    }
    // Each call handles n rays, so items are rays here as in the two benchmarks above.
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_half_shot_first_hit);
BENCHMARK(BM_half_shot_full);
BENCHMARK(BM_half_vshot);
