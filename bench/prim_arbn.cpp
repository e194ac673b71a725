// The polyhedron bounded by planes: nanoseconds per ray through the plane
// cube and through 100 planes tangent to a sphere, and preparation time
// and tessellation time at 20, 100 and 300 tangent planes.  The corner and
// vertex searches test every triple of planes against every plane, so
// both grow with the fourth power of the plane count: the figures show by
// how much.
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/arbn_tess.h"
#include "voziva/nmg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// n planes tangent to the unit sphere, their normals spread by the golden
// angle; the cube for n = 0.
struct rt_arbn_internal *arbn_planes(int n)
{
    static const double cube[6][4] = { { 1, 0, 0, 1 },  { -1, 0, 0, 1 }, { 0, 1, 0, 1 },
                                       { 0, -1, 0, 1 }, { 0, 0, 1, 1 },  { 0, 0, -1, 1 } };
    struct rt_arbn_internal *a =
        (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "bench arbn");
    a->magic = RT_ARBN_INTERNAL_MAGIC;
    a->neqn = n ? n : 6;
    a->eqn = (plane_t *)ku_malloc(a->neqn * sizeof(plane_t), "arbn planes");
    for (size_t i = 0; i < a->neqn; i++) {
        if (!n) {
            memcpy(a->eqn[i], cube[i], sizeof(plane_t));
            continue;
        }
        double z = 1 - (2.0 * i + 1) / n, r = sqrt(1 - z * z), phi = 2.399963229728653 * i;
        a->eqn[i][0] = r * cos(phi);
        a->eqn[i][1] = r * sin(phi);
        a->eqn[i][2] = z;
        a->eqn[i][3] = 1;
    }
    return a;
}

std::vector<struct xray> rays_at_origin()
{
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g(0, 1);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    std::vector<struct xray> rays(4096);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double d[3] = { g(rng), g(rng), g(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        for (int k = 0; k < 3; k++)
            r.r_pt[k] = u(rng) - 5 * d[k];
    }
    return rays;
}

void BM_arbn_shot(benchmark::State &state)
{
    PrimSolid s(ID_ARBN, arbn_planes((int)state.range(0)));
    if (s.prep() != 0) {
        state.SkipWithError("preparation refused");
        return;
    }
    std::vector<struct xray> rays = rays_at_origin();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        struct xray *rp = &rays[i++ & 4095];
        if (rt_arbn_shot(&s.st, rp, &shot.ap, &shot.seghead)) {
            struct seg *sp = (struct seg *)shot.seghead.l.forw;
            rt_arbn_norm(&sp->seg_in, &s.st, rp);
            benchmark::DoNotOptimize(sp->seg_in.hit_normal);
        }
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "tangent planes" : "plane cube");
}
BENCHMARK(BM_arbn_shot)->Arg(0)->Arg(100);

void BM_arbn_prep(benchmark::State &state)
{
    for (auto _ : state) {
        PrimSolid s(ID_ARBN, arbn_planes((int)state.range(0)));
        benchmark::DoNotOptimize(s.prep());
    }
    state.SetLabel("corner search: every triple against every plane");
}
BENCHMARK(BM_arbn_prep)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_arbn_tess(benchmark::State &state)
{
    struct rt_arbn_internal *a = arbn_planes((int)state.range(0));
    /* a sphere of radius 100: edges well above the distance tolerance */
    for (size_t i = 0; i < a->neqn; i++)
        a->eqn[i][3] *= 100;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ARBN;
    in.idb_meth = &OBJ[ID_ARBN];
    in.idb_ptr = a;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        if (rt_arbn_tess(&r, m, &in, &tt, &tol) != 0)
            state.SkipWithError("tessellation refused");
        nmg_km(m);
    }
    rt_db_free_internal(&in);
    state.SetLabel("vertex search: every triple against every plane");
}
BENCHMARK(BM_arbn_tess)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
