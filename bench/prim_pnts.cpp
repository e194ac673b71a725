// The point cloud row's storage: import and export of a cloud of 10^6
// points of the richest kind (colour, scale and normal: 80 bytes a point),
// as megabytes of body per second.  No goal is set for these figures.
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "virer/internal.h"
#include "virer/primitives/pnts.h"

namespace {

const uint32_t kPoints = 1000000;

// A kind-7 body of kPoints points, written by hand.
std::vector<uint8_t> make_body()
{
    // Ten big-endian doubles make the 80 bytes of a point, so the body is the header plus
    // 80,000,000 bytes. The vector starts zeroed, which leaves byte 8, written by no line below,
    // at 0.
    std::vector<uint8_t> b(RT_PNTS_HEADER_BYTES + (size_t)kPoints * 80);
    double scale = 0.5;
    ku_cv_htond(b.data(), &scale, 1);
    b[9] = 7;
    // The count is stored high byte first: 1,000,000 is 0x000F4240, giving bytes 00 0F 42 40.
    b[10] = (uint8_t)(kPoints >> 24);
    b[11] = (uint8_t)(kPoints >> 16);
    b[12] = (uint8_t)(kPoints >> 8);
    b[13] = (uint8_t)kPoints;
    for (uint32_t i = 0; i < kPoints; i++) {
        // The moduli vary the values from point to point; point 100 starts with 100, 3, 18.
        double v[10] = { (double)i, 1.0 * (i % 97), 2.0 * (i % 13), 0.25, 0.5, 0.75, 1.5, 0, 0, 1 };
        ku_cv_htond(&b[RT_PNTS_HEADER_BYTES + (size_t)i * 80], v, 10);
    }
    return b;
}

const std::vector<uint8_t> &body()
{
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops.
    static std::vector<uint8_t> b = make_body();
    return b;
}

void BM_pnts_import5_kind7(benchmark::State &state)
{
    const std::vector<uint8_t> &b = body();
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    // The vector keeps ownership of these bytes, so e must not go to ku_free_external.
    e.ext_buf = const_cast<uint8_t *>(b.data());
    e.ext_nbytes = b.size();
    for (auto _ : state) {
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        if (rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr) != 0)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(in.idb_ptr);
        // Releasing the imported cloud is kept out of the import time.
        state.PauseTiming();
        rt_db_free_internal(&in);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}

void BM_pnts_export5_kind7(benchmark::State &state)
{
    const std::vector<uint8_t> &b = body();
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = const_cast<uint8_t *>(b.data());
    e.ext_nbytes = b.size();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // One untimed import supplies the record that each pass exports.
    if (rt_pnts_import5(&in, &e, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("import failed");
        return;
    }
    for (auto _ : state) {
        struct ku_external out = KU_EXTERNAL_INIT_ZERO;
        rt_pnts_export5(&out, &in, 1.0, nullptr, nullptr);
        benchmark::DoNotOptimize(out.ext_buf);
        // Unlike the import's release, this one is inside the timed loop and counts towards the
        // export figure.
        ku_free_external(&out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
    rt_db_free_internal(&in);
}

} // namespace

BENCHMARK(BM_pnts_import5_kind7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pnts_export5_kind7)->Unit(benchmark::kMillisecond);
