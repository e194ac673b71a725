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

using namespace kon;

namespace {

double bench_height(double x, double y)
{
    return 0.3 * std::sin(0.7 * x) * std::cos(0.4 * y);
}

// Face (i, j) a bicubic patch over [i, i+1] x [j, j+1]; neighbours share
// the edges between them.
ON_Brep *bench_sheet(int n)
{
    ON_Brep *b = new ON_Brep();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            b->NewVertex(ON_3dPoint(i, j, bench_height(i, j)), 0.0);
    auto vi = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 4, 4, 4, 4);
            for (int d = 0; d < 2; d++)
                for (int k = 0; k < 6; k++)
                    s->SetKnot(d, k, k < 3 ? 0.0 : 1.0);
            for (int a = 0; a < 4; a++)
                for (int c = 0; c < 4; c++) {
                    double x = i + a / 3.0, y = j + c / 3.0;
                    s->SetCV(a, c, ON_3dPoint(x, y, bench_height(x, y)));
                }
            b->AddSurface(s);
        }
    std::vector<int> h((size_t)(n * (n + 1))), v((size_t)(n * (n + 1)));
    for (int j = 0; j <= n; j++)
        for (int i = 0; i < n; i++) {
            int row = j < n ? j : n - 1;
            int c3i = b->AddEdgeCurve(b->m_S[row * n + i]->IsoCurve(0, j < n ? 0.0 : 1.0));
            h[(size_t)(j * n + i)] =
                b->NewEdge(b->m_V[vi(i, j)], b->m_V[vi(i + 1, j)], c3i, nullptr, 0.0).m_edge_index;
        }
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < n; j++) {
            int col = i < n ? i : n - 1;
            int c3i = b->AddEdgeCurve(b->m_S[j * n + col]->IsoCurve(1, i < n ? 0.0 : 1.0));
            v[(size_t)(i * n + j)] =
                b->NewEdge(b->m_V[vi(i, j)], b->m_V[vi(i, j + 1)], c3i, nullptr, 0.0).m_edge_index;
        }
    const ON_2dPoint uv[4] = { ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1),
                               ON_2dPoint(0, 1) };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int fi = b->NewFace(j * n + i).m_face_index;
            int li = b->NewLoop(ON_BrepLoop::outer, b->m_F[fi]).m_loop_index;
            int side_e[4] = { h[(size_t)(j * n + i)], v[(size_t)((i + 1) * n + j)],
                              h[(size_t)((j + 1) * n + i)], v[(size_t)(i * n + j)] };
            for (int k = 0; k < 4; k++) {
                int c2i = b->AddTrimCurve(new ON_LineCurve(uv[k], uv[(k + 1) % 4]));
                b->NewTrim(b->m_E[side_e[k]], k >= 2, b->m_L[li], c2i);
            }
        }
    b->SetTrimIsoFlags();
    return b;
}

const ON_Brep &bench_shared_sheet()
{
    static std::unique_ptr<ON_Brep> b(bench_sheet(100));
    return *b;
}

const std::vector<unsigned char> &bench_sheet_body()
{
    static std::vector<unsigned char> body = kontest::write_body(bench_shared_sheet());
    return body;
}

const std::vector<unsigned char> &bench_rhino_box()
{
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
        ONX_Model m;
        bool ok = kontest::read_model(body, m);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}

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
    if (bench_rhino_box().empty() || !kontest::read_model(bench_rhino_box(), m) ||
        !kontest::first_brep(m)) {
        state.SkipWithError("no body");
        return;
    }
    const ON_Brep &b = *kontest::first_brep(m);
    bench_write(state, b, kontest::write_body(b).size());
}
BENCHMARK(BM_WriteToolkitBoxBody)->Unit(benchmark::kMicrosecond);

} // namespace
