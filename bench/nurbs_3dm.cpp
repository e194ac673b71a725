// Read and write rates (MB/s) of stored B-rep bodies: a sheet of 100 x 100
// bicubic faces sharing their edges (10,000 faces), and the box body the
// toolkit's npm package writes, which the oracle run leaves in the build
// tree (tests/nurbs/oracle/rh_box.3dm from the build directory, or the
// file KORVID_3DM_BOX names; skipped when absent).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/nurbs/archive_test_support.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs_sheet.h"

using namespace kon;

namespace {

const ON_Brep &bench_shared_sheet()
{
    // Built on the first call and kept for the process. The sheet benchmarks reach it, directly or
    // through bench_sheet_body(), before their timed loops start, so building it is not measured.
    static std::unique_ptr<ON_Brep> b(bench_sheet::sheet(100));
    return *b;
}

const std::vector<unsigned char> &bench_sheet_body()
{
    static std::vector<unsigned char> body = kontest::write_body(bench_shared_sheet());
    return body;
}

const std::vector<unsigned char> &bench_rhino_box()
{
    // Runs once per process. A file that cannot be opened yields no characters, so the body comes
    // out empty, which both callers take as the sign to skip.
    static std::vector<unsigned char> body = [] {
        const char *path = std::getenv("KORVID_3DM_BOX");
        std::ifstream in(path ? path : "tests/nurbs/oracle/rh_box.3dm", std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    }();
    return body;
}

void bench_read(benchmark::State &state, const std::vector<unsigned char> &body)
{
    if (body.empty()) {
        state.SkipWithError("no body");
        return;
    }
    for (auto _ : state) {
        // The model is made and destroyed within each iteration, so the rate covers teardown as
        // well as reading.
        ONX_Model m;
        bool ok = kontest::read_model(body, m);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}

// size must be the length of the body that b writes: the caller measures it beforehand, which
// keeps the measuring write out of the timed loop.
void bench_write(benchmark::State &state, const ON_Brep &b, size_t size)
{
    for (auto _ : state) {
        std::vector<unsigned char> body = kontest::write_body(b);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

void BM_ReadSheetBody(benchmark::State &state)
{
    bench_read(state, bench_sheet_body());
}
BENCHMARK(BM_ReadSheetBody)->Unit(benchmark::kMillisecond);

void BM_WriteSheetBody(benchmark::State &state)
{
    bench_write(state, bench_shared_sheet(), bench_sheet_body().size());
}
BENCHMARK(BM_WriteSheetBody)->Unit(benchmark::kMillisecond);

void BM_ReadToolkitBoxBody(benchmark::State &state)
{
    bench_read(state, bench_rhino_box());
}
BENCHMARK(BM_ReadToolkitBoxBody)->Unit(benchmark::kMicrosecond);

void BM_WriteToolkitBoxBody(benchmark::State &state)
{
    ONX_Model m;
    // The order matters: an empty body is never parsed, and first_brep() is asked only of a model
    // that was read.
    if (bench_rhino_box().empty() || !kontest::read_model(bench_rhino_box(), m) ||
        !kontest::first_brep(m)) {
        state.SkipWithError("no body");
        return;
    }
    const ON_Brep &b = *kontest::first_brep(m);
    // Counts the bytes of a body written from b, not those of the file it was read from, which
    // need not have the same length.
    bench_write(state, b, kontest::write_body(b).size());
}
BENCHMARK(BM_WriteToolkitBoxBody)->Unit(benchmark::kMicrosecond);

} // namespace
