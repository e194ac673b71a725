// The metaball: nanoseconds per ray through its box and field evaluations
// per ray (the shot's time over one evaluation's) for 1, 10 and 100
// balls; marching cubes time, triangles and cubes per second at sides
// r/20, r/50 and r/100 for 1 and 10 balls, and for two merged balls at an
// absolute side of 0.05.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/log.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "../tests/virer/primitives/metaball_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// n blobs of strength 1 spread over a cube of side n^(1/3) + 1, so that
// neighbours merge.
std::vector<mbt::Pnt> blobs(int n)
{
    std::mt19937_64 rng(36);
    double side = cbrt((double)n);
    std::uniform_real_distribution<double> u(0, side);
    std::vector<mbt::Pnt> out;
    for (int i = 0; i < n; i++)
        out.push_back({ n == 1 ? 0 : u(rng), n == 1 ? 0 : u(rng), n == 1 ? 0 : u(rng), 1, 1 });
    return out;
}

void box_interval(struct xray *r, const struct soltab *st)
{
    double t0 = -INFINITY, t1 = INFINITY;
    for (int k = 0; k < 3; k++) {
        double a = (st->st_min[k] - r->r_pt[k]) / r->r_dir[k];
        double b = (st->st_max[k] - r->r_pt[k]) / r->r_dir[k];
        t0 = fmax(t0, fmin(a, b));
        t1 = fmin(t1, fmax(a, b));
    }
    r->r_min = t0;
    r->r_max = t1;
}

// Rays from outside aimed at random points of the box, box interval set.
std::vector<struct xray> box_rays(const struct soltab &st)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> rays(1024);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double d[3] = { g(rng), g(rng), g(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        for (int k = 0; k < 3; k++)
            r.r_pt[k] = st.st_min[k] + u(rng) * (st.st_max[k] - st.st_min[k]) - 50 * d[k];
        box_interval(&r, &st);
    }
    return rays;
}

double ns_per_eval(const struct rt_metaball_internal *mb)
{
    const int n = 20000;
    point_t p = { 0.1, 0.2, 0.3 };
    double sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
        p[0] += 1e-6;
        sum += rt_metaball_point_value(p, mb);
    }
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

void BM_metaball_shot(benchmark::State &state)
{
    int n = (int)state.range(0);
    PrimSolid s(ID_METABALL, mbt::record(2, 0.5, blobs(n)));
    s.prep();
    std::vector<struct xray> rays = box_rays(s.st);
    PrimShot shot;
    size_t i = 0;
    long segs = 0;
    for (auto _ : state) {
        struct xray &r = rays[i++ % rays.size()];
        shot.ap.a_ray = r;
        segs += (long)shot.shoot(s).size();
    }
    double per_eval = ns_per_eval((const struct rt_metaball_internal *)s.st.st_specific);
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_eval"] = per_eval;
    state.counters["segs_per_ray"] = (double)segs / (double)state.iterations();
    state.SetLabel("evals/ray = ns_per_ray / ns_per_eval");
}
BENCHMARK(BM_metaball_shot)->Arg(1)->Arg(10)->Arg(100);

// Keeps the triangle count of the tessellation's closing line.
int count_triangles(void *cd, const char *text)
{
    int n;
    if (sscanf(text, "metaball tessellate (%d triangles)", &n) == 1)
        *(double *)cd += n;
    return 0;
}

// One timed tessellation of the record (the record's and the model's
// making and freeing untimed): its triangles, from the closing line, or
// -1 when refused.
double tess_once(benchmark::State &state, struct rt_metaball_internal *rec,
                 const struct kg_tess_tol &tt)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_METABALL;
    in.idb_meth = &OBJ[ID_METABALL];
    in.idb_ptr = rec;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    double faces = 0;
    ku_log_add_hook(count_triangles, &faces);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    state.ResumeTiming();
    int ret = rt_metaball_tess(&r, m, &in, &tt, &tol);
    state.PauseTiming();
    ku_log_delete_hook(count_triangles, &faces);
    nmg_km(m);
    rt_db_free_internal(&in);
    return ret == 0 ? faces : -1;
}

// Marching cubes at side r / k for n balls (of the blob field, threshold
// 0.5, strength and blobbiness 1: radius sqrt(1 + ln 2) = 1.30).  The
// goal for one ball at r/100 is under 5 s; the time should grow with the
// cubes the surface crosses (about k^2), not with all cubes (k^3).
void BM_metaball_tess(benchmark::State &state)
{
    int n = (int)state.range(0), k = (int)state.range(1);
    struct kg_tess_tol tt;
    memset(&tt, 0, sizeof(tt));
    tt.magic = KG_TESS_TOL_MAGIC;
    tt.rel = 1.0 / (10.0 * k); // side = 10 r rel
    double faces = 0, cubes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double f = tess_once(state, mbt::record(2, 0.5, blobs(n)), tt);
        if (f < 0)
            state.SkipWithError("tessellation refused");
        faces += f;
        cubes += pow(ceil(2.0 * k), 3);
        state.ResumeTiming();
    }
    state.counters["triangles"] = faces / (double)state.iterations();
    state.counters["triangles_per_s"] = benchmark::Counter(faces, benchmark::Counter::kIsRate);
    state.counters["cubes_per_s"] = benchmark::Counter(cubes, benchmark::Counter::kIsRate);
    if (n == 1 && k == 100)
        state.SetLabel("goal: under 5 s");
}
BENCHMARK(BM_metaball_tess)
    ->Args({ 1, 20 })
    ->Args({ 1, 50 })
    ->Args({ 1, 100 })
    ->Args({ 10, 20 })
    ->Args({ 10, 50 })
    ->Args({ 10, 100 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Two isopotential balls of radius 2 whose centres are 2.5 apart, merged
// into one body, at the absolute side 0.05 (163 cubes a side).
void BM_metaball_tess_two(benchmark::State &state)
{
    struct kg_tess_tol tt;
    memset(&tt, 0, sizeof(tt));
    tt.magic = KG_TESS_TOL_MAGIC;
    tt.abs = 0.05;
    double faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double f =
            tess_once(state, mbt::record(1, 1, { { 0, 0, 0, 2, 0 }, { 2.5, 0, 0, 2, 0 } }), tt);
        if (f < 0)
            state.SkipWithError("tessellation refused");
        faces += f;
        state.ResumeTiming();
    }
    state.counters["triangles"] = faces / (double)state.iterations();
}
BENCHMARK(BM_metaball_tess_two)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
