/*
 * brep_mesh_tess.cpp: the B-rep row's tessellation slot end to end (the
 * mesher, then the triangle mesh's region): triangles per second and the
 * peak memory of one call, on a sphere, a torus and a box of 1,014 planar
 * faces, at the default tolerance (relative 0.01), at fine tolerances and
 * at a tiny absolute tolerance that the per-face point budget clamps.
 *
 * "triangles" is the count of the region's faces; "peak_heap_MiB" the
 * most C++ heap (the mesher's objects) held at once during one call,
 * counted by this program's operator new, above what was held before.
 * A run whose tessellation fails reports the failure instead of a rate.
 */
#include <malloc.h>
#include <math.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "../tests/nurbs/brep_test_support.h"
#include "../tests/brep_mesh/boundary_fixture.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "voziva/nmg.h"

namespace {

std::atomic<long long> g_live{ 0 }, g_peak{ 0 };

void note_alloc(void *p)
{
    long long now = g_live += (long long)malloc_usable_size(p);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

void *operator new(size_t n)
{
    void *p = malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    note_alloc(p);
    return p;
}

void operator delete(void *p) noexcept
{
    if (!p)
        return;
    g_live -= (long long)malloc_usable_size(p);
    free(p);
}

void operator delete(void *p, size_t) noexcept
{
    operator delete(p);
}

namespace {

using namespace kon;

using kbmtest::GRID_BOX;
using kbmtest::SPHERE;
using kbmtest::TORUS;

enum tolerance { DEFAULT_TOL, FINE_TOL, TINY_TOL };

struct kg_tess_tol ttol_of(int which)
{
    switch (which) {
    case FINE_TOL: return { KG_TESS_TOL_MAGIC, 1e-3, 1e-4, 5.0 * M_PI / 180.0 };
    case TINY_TOL: return { KG_TESS_TOL_MAGIC, 1e-7, 0.0, 0.0 };
    default: return { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    }
}

int region_faces(const struct nmgregion *r)
{
    int n = 0;
    for (const struct ku_list *s = r->s_hd.forw; s != &r->s_hd; s = s->forw) {
        const struct shell *sh = (const struct shell *)s;
        for (const struct ku_list *f = sh->fu_hd.forw; f != &sh->fu_hd; f = f->forw)
            n++;
    }
    return n / 2; /* both uses of each face */
}

void BM_BrepTess(benchmark::State &state)
{
    std::unique_ptr<ON_Brep> b(kbmtest::make_bench_shape((int)state.range(0)));
    struct kg_tess_tol ttol = ttol_of((int)state.range(1));
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int triangles = 0;
    double peak = 0;
    for (auto _ : state) {
        struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, b.get() };
        struct rt_db_internal ip;
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BREP;
        ip.idb_meth = &OBJ[ID_BREP];
        ip.idb_ptr = &rec;
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        long long before = g_live.load();
        g_peak = before;
        int rc = rt_brep_tess(&r, m, &ip, &ttol, &tol);
        peak = (double)(g_peak.load() - before) / (1024.0 * 1024.0);
        if (rc != 0) {
            nmg_km(m);
            state.SkipWithError("rt_brep_tess failed");
            break;
        }
        triangles = region_faces(r);
        nmg_km(m);
    }
    state.counters["triangles"] = triangles;
    state.counters["triangles_per_s"] =
        benchmark::Counter((double)triangles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_heap_MiB"] = peak;
}
BENCHMARK(BM_BrepTess)
    ->ArgsProduct({ { SPHERE, TORUS, GRID_BOX }, { DEFAULT_TOL, FINE_TOL, TINY_TOL } })
    ->ArgNames({ "shape", "tol" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
