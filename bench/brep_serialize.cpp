/*
 * brep_serialize.cpp: the prepared-state stream of the 1,000-face B-rep
 * (the sphere r = 10 cut into 40 x 25 patch faces on one surface) against
 * building its trees: the build on one worker and on all, the stream
 * write and the stream read (the state rebuilt over the B-rep, as a cache
 * load does), with bytes per face and each time over the one-worker build.
 */
#include <stdint.h>
#include <string.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "../tests/virer/primitives/brep_ray_test_util.h"
#include "../tests/virer/primitives/brep_test_shapes.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep_ray.h"
#include "virer/rt_tree.h"

using namespace kon;

namespace {

const int kFacesU = 40, kFacesV = 25;

void bench_solid(struct soltab *st)
{
    memset(st, 0, sizeof(*st));
    st->l.magic = RT_SOLTAB_MAGIC;
}

/* The B-rep, and its stream written once. */
const ON_Brep &bench_brep()
{
    static ON_Brep *b = brepshape::patched_sphere(kFacesU, kFacesV);
    return *b;
}

/* The stream of the bench B-rep and, in *version, the version written. */
const struct ku_external &bench_stream(size_t *version)
{
    static struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    static size_t written = 0;
    if (!ext.ext_buf) {
        struct soltab st;
        bench_solid(&st);
        rt_brep_prep_solid(&st, ON_Brep::New(bench_brep()), 1, nullptr, nullptr, 0);
        BrepRecord rec(nullptr);
        written = SIZE_MAX;
        rt_brep_prep_serialize(&st, &rec.ip, &ext, &written);
        rt_brep_free(&st);
    }
    *version = written;
    return ext;
}

double g_build_one_ms = 0; /* the one-worker build, for the ratios */

void bench_ratio(benchmark::State &state, double seconds)
{
    if (g_build_one_ms > 0 && state.iterations() > 0)
        state.counters["x build(1)"] = seconds * 1e3 / (double)state.iterations() / g_build_one_ms;
}

/* Tree building; arg: workers (0: all). */
void BM_BuildTrees(benchmark::State &state)
{
    double secs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ON_Brep *b = ON_Brep::New(bench_brep());
        struct soltab st;
        bench_solid(&st);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        rt_brep_prep_solid(&st, b, 1, nullptr, nullptr, (size_t)state.range(0));
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        rt_brep_free(&st);
        state.ResumeTiming();
    }
    if (state.range(0) == 1 && state.iterations() > 0)
        g_build_one_ms = secs * 1e3 / (double)state.iterations();
    bench_ratio(state, secs);
    state.counters["workers"] = (double)(state.range(0) ? state.range(0) : (long)ku_avail_cpus());
}
BENCHMARK(BM_BuildTrees)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamWrite(benchmark::State &state)
{
    struct soltab st;
    bench_solid(&st);
    rt_brep_prep_solid(&st, ON_Brep::New(bench_brep()), 1, nullptr, nullptr, 0);
    BrepRecord rec(nullptr);
    size_t bytes = 0;
    double secs = 0;
    for (auto _ : state) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        size_t version = 1;
        auto t0 = std::chrono::steady_clock::now();
        if (rt_brep_prep_serialize(&st, &rec.ip, &ext, &version) != RT_BREP_STREAM_OK)
            state.SkipWithError("not written");
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bytes = (size_t)ext.ext_nbytes;
        ku_free_external(&ext);
    }
    rt_brep_free(&st);
    bench_ratio(state, secs);
    state.counters["bytes/face"] = (double)bytes / (kFacesU * kFacesV);
    state.counters["MB"] = (double)bytes / 1e6;
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamRead(benchmark::State &state)
{
    size_t written;
    const struct ku_external &stream = bench_stream(&written);
    struct ku_external view = stream;
    double secs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BrepRecord rec(ON_Brep::New(bench_brep()));
        struct soltab st;
        bench_solid(&st);
        size_t version = written;
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        if (rt_brep_prep_serialize(&st, &rec.ip, &view, &version) != RT_BREP_STREAM_OK)
            state.SkipWithError("refused");
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        rt_brep_free(&st);
        state.ResumeTiming();
    }
    bench_ratio(state, secs);
    state.counters["bytes/face"] = (double)stream.ext_nbytes / (kFacesU * kFacesV);
}
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
