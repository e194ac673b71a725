// The displacement map: nanoseconds and pyramid boxes clipped per ray on a
// 1024 x 1024 random terrain (random rays through its box, grazing rays
// skimming its highest samples, vertical rays); the pyramid's build time
// and memory at 1025^2 and 2049^2 samples (boxes of 24 bytes, children
// found by index: about 32 bytes a cell over all layers); and the
// tessellation's time and memory per 10^4 cells at 256^2 and 512^2.
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "terrain_rays.h"

#include "ku/external.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/dsp_ray.h"
#include "voziva/nmg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// A scratch directory holding a database file and the data files.
struct Scratch {
    // Stays empty, with dbip null, unless the directory could be made.
    std::string dir;
    struct db_i *dbip = nullptr;
    Scratch()
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/korvid-bench-dsp-XXXXXX";
        if (mkdtemp(tmpl)) {
            dir = tmpl;
            dbip = db_create((dir + "/t.g").c_str(), 5);
        }
    }
};

// Built on the first call and shared by every benchmark here, so a map file written by one run is
// found by the next within the process.
Scratch &scratch()
{
    static Scratch s;
    return s;
}

// A side x side map of random samples below hi, written and imported.
void import_map(struct rt_db_internal *in, uint32_t side, unsigned hi, uint64_t seed)
{
    // A fixed seed gives the same terrain on each run, which keeps timings comparable.
    std::mt19937_64 rng(seed);
    // The name carries side and hi but not the seed, so the seed counts only when the file is
    // first written. Each pair of side and hi used below goes with one seed.
    std::string name = "m" + std::to_string(side) + "_" + std::to_string(hi) + ".dat";
    std::string path = scratch().dir + "/" + name;
    // The library may call a benchmark function several times while it settles on an iteration
    // count; later calls reuse the file.
    if (access(path.c_str(), R_OK) != 0) {
        std::vector<uint8_t> bytes((size_t)side * side * 2);
        for (size_t i = 0; i < (size_t)side * side; i++) {
            // The remainder runs from 0 to hi inclusive. hi must fit in 16 bits, since two bytes
            // are kept per sample.
            unsigned v = (unsigned)(rng() % (hi + 1));
            // High byte first: 1000 is 0x03E8 and is stored as 03 E8.
            bytes[2 * i] = (uint8_t)(v >> 8);
            bytes[2 * i + 1] = (uint8_t)v;
        }
        FILE *fp = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
    // The name starts at byte 140, so the size of 141 plus its length leaves one zero byte after
    // it as the terminator.
    std::vector<uint8_t> body(141 + name.size(), 0);
    for (int s = 0; s < 4; s++) {
        // Both sizes go in most significant byte first: 1024 becomes 00 00 04 00, in bytes 0 to 3
        // and again in 4 to 7.
        body[s] = (uint8_t)(side >> (24 - 8 * s));
        body[4 + s] = (uint8_t)(side >> (24 - 8 * s));
    }
    // The matrix fills bytes 8 to 135, each double as its 64-bit pattern with the high byte first;
    // 1.0 begins 3F F0. Shifting the integer makes the result independent of the host's byte
    // order.
    for (int i = 0; i < 16; i++) {
        double d = kn_mat_identity[i];
        uint64_t u;
        memcpy(&u, &d, 8);
        for (int b = 0; b < 8; b++)
            body[8 + 8 * i + b] = (uint8_t)(u >> (56 - 8 * b));
    }
    body[138] = 'f';
    body[139] = 'a';
    memcpy(&body[140], name.data(), name.size());
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    // e only points into body, which must therefore outlive the import call.
    e.ext_buf = body.data();
    e.ext_nbytes = body.size();
    rt_db_internal_init(in);
    if (rt_dsp_import4_v5(in, &e, nullptr, scratch().dbip, nullptr) != 0)
        abort();
}

void BM_Shot(benchmark::State &state)
{
    const uint32_t side = 1024;
    const unsigned hi = 1000;
    struct rt_db_internal in;
    import_map(&in, side, hi, 1);
    PrimSolid s(ID_DSP, in.idb_ptr);
    // The record has gone to s, so in lets go of it and is not freed at the end, unlike in the two
    // benchmarks below.
    in.idb_ptr = nullptr;
    if (s.prep() != 0)
        abort();
    // Made after prep, because the rays are laid out from the prepared solid.
    std::vector<struct xray> rays = rays_of(s.st, (RayKind)state.range(0), side, hi);
    PrimShot shot;
    size_t i = 0;
    long boxes = 0, segs = 0;
    for (auto _ : state) {
        struct xray &r = rays[i++ % rays.size()];
        // Zeroed for each ray, so that boxes gains this ray's count alone.
        long v = 0;
        shot.ap.a_ray = r;
        // The return value counts two per segment, hence the halving.
        segs += dsp_shot_counted(&s.st, &shot.ap.a_ray, &shot.ap, &shot.seghead, &v) / 2;
        boxes += v;
        shot.recycle();
    }
    // A rate that is then inverted gives seconds per ray: 10^6 rays in 0.5 s come out as 5e-7,
    // printed as 500n.
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["boxes_per_ray"] = (double)boxes / (double)state.iterations();
    state.counters["segs_per_ray"] = (double)segs / (double)state.iterations();
    state.SetLabel(state.range(0) == kRandom    ? "random"
                   : state.range(0) == kGrazing ? "grazing"
                                                : "vertical");
}
BENCHMARK(BM_Shot)->Arg(kRandom)->Arg(kGrazing)->Arg(kVertical);

void BM_Pyramid(benchmark::State &state)
{
    const uint32_t side = (uint32_t)state.range(0);
    struct rt_db_internal in;
    import_map(&in, side, 4000, 2);
    // Borrowed from in, so it is valid only until in is freed at the end.
    const struct rt_dsp_internal *d = (const struct rt_dsp_internal *)in.idb_ptr;
    size_t bytes = 0;
    for (auto _ : state) {
        struct dsp_specific ds;
        unsigned lo, hi;
        // Each iteration starts from a zeroed structure, so no layer of the previous build is
        // carried over.
        memset(&ds, 0, sizeof(ds));
        // A plain structure copy: any pointers in it still refer to the data held by in.
        ds.dsp_copy = *d;
        // Cells lie between samples, so 1025 samples a side make 1024 cells.
        ds.cell_count_x = ds.cell_count_y = (int)side - 1;
        dsp_build_pyramid(&ds, &lo, &hi);
        // Restarted on each pass, so the figure reported is that of one build and not a sum. It
        // has to be taken before the pyramid is freed.
        bytes = 0;
        for (int L = 0; L < ds.layer_count; L++)
            bytes += (size_t)ds.layers[L].dim[0] * ds.layers[L].dim[1] * sizeof(struct dsp_bb);
        bytes += (size_t)ds.layer_count * sizeof(struct dsp_bb_layer);
        benchmark::DoNotOptimize(hi);
        dsp_free_pyramid(&ds);
    }
    double cells = (double)(side - 1) * (side - 1);
    state.counters["peak_bytes"] = (double)bytes;
    state.counters["bytes_per_cell"] = (double)bytes / cells;
    // A constant printed beside the measured value for comparison; nothing tests it.
    state.counters["goal_bytes_per_cell_below"] = 150;
    state.counters["ns_per_cell"] =
        benchmark::Counter((double)state.iterations() * cells,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rt_db_free_internal(&in);
}
BENCHMARK(BM_Pyramid)->Arg(1025)->Arg(2049)->Unit(benchmark::kMillisecond);

void BM_Tess(benchmark::State &state)
{
    const uint32_t side = (uint32_t)state.range(0);
    struct rt_db_internal in;
    import_map(&in, side, 300, 3);
    struct kg_tess_tol tt;
    memset(&tt, 0, sizeof(tt));
    tt.magic = KG_TESS_TOL_MAGIC;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    double peak = 0;
    for (auto _ : state) {
        // Bytes the C library's heap has in use before the model exists, the base for the
        // difference below.
        size_t before = mallinfo2().uordblks;
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        if (rt_dsp_tess(&r, m, &in, &tt, &tol) != 0)
            abort();
        // Read while the model is still alive; after nmg_km its memory would no longer show.
        size_t after = mallinfo2().uordblks;
        peak = (double)(after - before);
        nmg_km(m);
    }
    // Units of 10^4 cells: a side of 256 gives 255 * 255 / 10^4, about 6.5.
    double units = (double)(side - 1) * (side - 1) / 1e4;
    state.counters["bytes_per_1e4_cells"] = peak / units;
    state.counters["s_per_1e4_cells"] =
        benchmark::Counter((double)state.iterations() * units,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rt_db_free_internal(&in);
}
// The iteration count is fixed at two, so the library does no trial runs to choose one.
BENCHMARK(BM_Tess)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
