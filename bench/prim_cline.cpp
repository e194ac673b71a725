// The line element row: nanoseconds per ray for a volume-mode and a
// plate-mode element, rays aimed at random points of the box from random
// directions (goal: a few dozen nanoseconds, no allocation after the first
// segments), and the tessellation at the library's default tolerance.
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/cline_ray.h"
#include "voziva/nmg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// Fields not set here stay zero from the memset. A thickness of 0 gives the volume mode, any other
// value used here the plate mode.
struct rt_cline_internal element(double thickness)
{
    struct rt_cline_internal c;
    memset(&c, 0, sizeof(c));
    c.magic = RT_CLINE_INTERNAL_MAGIC;
    KN_VSET(c.h, 30, 40, 100);
    c.radius = 10;
    c.thickness = thickness;
    return c;
}

void BM_ClineShot(benchmark::State &state)
{
    struct rt_cline_internal c = element(state.range(0) ? 2.0 : 0.0);
    PrimSolid s(ID_CLINE, &c, sizeof(c));
    s.prep();
    // The fixed seed repeats the sequence of draws in both modes and in every run.
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> rays;
    for (int i = 0; i < 1024; i++) {
        struct xray r;
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        // Three normal draws, once scaled to unit length, favour no direction.
        double p[3], d[3] = { g(rng), g(rng), g(rng) };
        for (int k = 0; k < 3; k++)
            p[k] = s.st.st_min[k] + (s.st.st_max[k] - s.st.st_min[k]) * u(rng);
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        // Backs off 200 from the target. The axis is about 112 long and the radius 10, so the ray
        // starts outside the element.
        KN_VJOIN1(r.r_pt, p, -200, d);
        rays.push_back(r);
    }
    PrimShot shot;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // A copy, because the shot takes a pointer to a ray it may change.
        struct xray r = rays[i++ % rays.size()];
        int n = s.row()->ft_shot(&s.st, &r, &shot.ap, &shot.seghead);
        // Counts rays that hit, not segments.
        hits += n > 0;
        shot.recycle();
    }
    state.counters["hit_share"] = (double)hits / (double)state.iterations();
}

void BM_ClineTess(benchmark::State &state)
{
    struct rt_cline_internal c = element(state.range(0) ? 2.0 : 0.0);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_CLINE;
    in.idb_meth = &OBJ[ID_CLINE];
    // Points at the local record, so in must not be passed to rt_db_free_internal.
    in.idb_ptr = &c;
    const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (auto _ : state) {
        // A new model per pass keeps earlier results from piling up; making and freeing it are
        // both timed.
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        benchmark::DoNotOptimize(rt_tess_cline(&r, m, &in, &ttol, &tol));
        nmg_km(m);
    }
}

} // namespace

BENCHMARK(BM_ClineShot)->Arg(0)->Arg(1);
BENCHMARK(BM_ClineTess)->Arg(0)->Arg(1);
