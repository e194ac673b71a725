// Timings of the B-rep row's storage and of the evaluation routines its
// surface trees call per node: sub-domain boxes (plain and wrapped across
// the seam of the rational sphere), interior knots within one build and
// across builds, and the export / import round trip of a 1,000-face body.
#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/nurbs/brep_test_support.h"
#include "brep_beds.h"
#include "ku/external.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_sphere.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_eval.h"

using namespace kon;

namespace {

ON_NurbsSurface sphere_form()
{
    ON_NurbsSurface ns;
    ON_Sphere(ON_3dPoint(0, 0, 0), 10.0).GetNurbForm(ns);
    return ns;
}

void BM_SubdomainBox(benchmark::State &state)
{
    ON_NurbsSurface sph = sphere_form();
    bool wrapped = state.range(0) != 0;
    ON_Interval u = wrapped ? ON_Interval(5.8, 6.8) : ON_Interval(1.0, 2.0);
    ON_BoundingBox box;
    brep_eval_build_begin(); // as a surface tree's build does
    for (auto _ : state) {
        surface_subdomain_bbox(&sph, u, ON_Interval(-0.5, 0.5), box, false);
        benchmark::DoNotOptimize(box);
    }
    brep_eval_build_end();
    state.SetLabel(wrapped ? "across the seam (two pieces)" : "one piece");
}
BENCHMARK(BM_SubdomainBox)->Arg(0)->Arg(1);

void BM_InteriorKnot(benchmark::State &state)
{
    ON_NurbsSurface sph = sphere_form();
    bool one_build = state.range(0) != 0;
    double k = 0;
    if (one_build)
        brep_eval_build_begin();
    for (auto _ : state) {
        if (!one_build)
            brep_eval_build_begin();
        surface_interior_knot(&sph, 0, ON_Interval(0.5, 5.5), k);
        benchmark::DoNotOptimize(k);
        if (!one_build)
            brep_eval_build_end();
    }
    if (one_build)
        brep_eval_build_end();
    state.SetLabel(one_build ? "spans cached in one build" : "a build per call");
}
BENCHMARK(BM_InteriorKnot)->Arg(1)->Arg(0);

void BM_BodyRoundTrip(benchmark::State &state)
{
    ON_Brep *b = bench_brep::many_faces(13); // 1,014 faces
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_BREP;
    in.idb_meth = &OBJ[ID_BREP];
    in.idb_ptr = &rec;
    size_t bytes = 0;
    for (auto _ : state) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        KU_EXTERNAL_INIT(&ext);
        rt_brep_export5(&ext, &in, 1.0, nullptr, nullptr);
        bytes = (size_t)ext.ext_nbytes;
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        if (rt_brep_import5(&back, &ext, nullptr, nullptr, nullptr) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    state.counters["faces"] = b->m_F.Count();
    state.counters["body_bytes"] = (double)bytes;
    delete b;
}
BENCHMARK(BM_BodyRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
