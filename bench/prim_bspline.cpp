// The B-spline solid: reading 10^4 stored surfaces (non-rational bicubic
// 4 x 4 patches and rational 5 x 9 sphere meshes) from a version 5 body
// and from version 4 records, the record freed each time; items are
// surfaces.  Each read checks every count against the body and every
// surface with the NURBS layer's check before it joins the record.  Also
// the conversion of one sphere mesh into a B-rep and its preparation.
#include <math.h>
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bspline.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

const int kSurfaces = 10000;

// nc is the number of doubles per point: 3 plain, or 4 with a weight. Each knot vector must be as
// long as its points plus its order: the sphere has 9 + 3 = 12 in u and 5 + 3 = 8 in v. pts holds
// rows * cols * nc doubles.
struct Mesh {
    int nc, uo, vo, rows, cols;
    std::vector<double> uk, vk, pts;
};

Mesh bicubic()
{
    Mesh m{ 3, 4, 4, 4, 4, { 0, 0, 0, 0, 1, 1, 1, 1 }, { 0, 0, 0, 0, 1, 1, 1, 1 }, {} };
    // The column index runs fastest, so the points lie row by row; sphere() keeps the same order.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            m.pts.insert(m.pts.end(), { (double)i, (double)j, 0.25 * i * j });
    return m;
}

// A nine-point rational quadratic circle swept along a five-point half circle from pole to pole.
// rho is 0 in the first and last row, so the nine points of each of those rows coincide at a pole.
Mesh sphere()
{
    const double q = sqrt(0.5);
    const double cx[9] = { 1, 1, 0, -1, -1, -1, 0, 1, 1 }, cy[9] = { 0, 1, 1, 1, 0, -1, -1, -1, 0 };
    const double cw[9] = { 1, q, 1, q, 1, q, 1, q, 1 };
    const double rho[5] = { 0, 1, 1, 1, 0 }, z[5] = { -1, -1, 0, 1, 1 }, pw[5] = { 1, q, 1, q, 1 };
    Mesh m{ 4,
            3,
            3,
            5,
            9,
            { 0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1 },
            { 0, 0, 0, .5, .5, 1, 1, 1 },
            {} };
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 9; i++) {
            // Weights multiply, and the coordinates are stored already multiplied by the weight.
            // For i = 1, j = 1, w is q * q = 0.5 and the stored point (0.5, 0.5, -0.5, 0.5) stands
            // for (1, 1, -1).
            double w = cw[i] * pw[j];
            m.pts.insert(m.pts.end(), { w * rho[j] * cx[i], w * rho[j] * cy[i], w * z[j], w });
        }
    return m;
}

// Shifts the highest byte out first, so the result doesn't depend on the host's byte order: 10000
// becomes 00 00 27 10.
void put_be32(std::vector<uint8_t> &b, int v)
{
    uint32_t u = (uint32_t)v;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(u >> s));
}

void put_doubles(std::vector<uint8_t> &b, const std::vector<double> &v)
{
    size_t at = b.size();
    // Grow first, then take the address: the resize may move the buffer.
    b.resize(at + 8 * v.size());
    ku_cv_htond(&b[at], v.data(), v.size());
}

std::vector<uint8_t> v5_body(const Mesh &m, int n)
{
    std::vector<uint8_t> b;
    // The surface count leads, then for each surface come seven integers, both knot vectors and
    // the points. A bicubic patch takes 28 + 8 * (8 + 8 + 48) = 540 bytes, so 10^4 of them make
    // 5,400,004.
    put_be32(b, n);
    for (int k = 0; k < n; k++) {
        for (int c : { m.nc, m.uo, m.vo, (int)m.uk.size(), (int)m.vk.size(), m.rows, m.cols })
            put_be32(b, c);
        put_doubles(b, m.uk);
        put_doubles(b, m.vk);
        put_doubles(b, m.pts);
    }
    return b;
}

/* The solid of n meshes through the row's own writer of the version. */
std::vector<uint8_t> stored(const Mesh &m, int version)
{
    std::vector<uint8_t> v5 = v5_body(m, kSurfaces);
    if (version == 5)
        return v5;
    struct ku_external e = KU_EXTERNAL_INIT_ZERO, out = KU_EXTERNAL_INIT_ZERO;
    // e only borrows the vector's memory and must not go to ku_free_external; out owns its buffer
    // and does.
    e.ext_buf = v5.data();
    e.ext_nbytes = v5.size();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_nurb_import5(&in, &e, nullptr, nullptr, nullptr);
    rt_nurb_export4(&out, &in, 1.0, nullptr, nullptr);
    rt_db_free_internal(&in);
    // Copied before out is freed.
    std::vector<uint8_t> v4(out.ext_buf, out.ext_buf + out.ext_nbytes);
    ku_free_external(&out);
    return v4;
}

int quiet(void *, const char *)
{
    return 0;
}

void BM_bspline_import(benchmark::State &state)
{
    int version = (int)state.range(0);
    Mesh m = state.range(1) ? sphere() : bicubic();
    ku_log_add_hook(quiet, nullptr);
    std::vector<uint8_t> body = stored(m, version);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = body.data();
    e.ext_nbytes = body.size();
    for (auto _ : state) {
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        int r = version == 5 ? rt_nurb_import5(&in, &e, nullptr, nullptr, nullptr)
                             : rt_nurb_import4(&in, &e, nullptr, nullptr, nullptr);
        if (r != 0) {
            // SkipWithError doesn't leave the loop by itself, hence the break; the hook is still
            // removed below.
            state.SkipWithError("import refused");
            break;
        }
        rt_db_free_internal(&in);
    }
    ku_log_delete_hook(quiet, nullptr);
    state.SetItemsProcessed(state.iterations() * kSurfaces);
    state.SetBytesProcessed(state.iterations() * (int64_t)body.size());
    state.SetLabel(state.range(1) ? "10^4 rational 5 x 9 meshes" : "10^4 bicubic 4 x 4 patches");
}
BENCHMARK(BM_bspline_import)
    ->ArgNames({ "version", "rational" })
    ->Args({ 5, 0 })
    ->Args({ 4, 0 })
    ->Args({ 5, 1 })
    ->Args({ 4, 1 })
    ->Unit(benchmark::kMillisecond);

void BM_bspline_prep_sphere(benchmark::State &state)
{
    ku_log_add_hook(quiet, nullptr);
    std::vector<uint8_t> body = v5_body(sphere(), 1);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = body.data();
    e.ext_nbytes = body.size();
    for (auto _ : state) {
        // Made anew in each pass with no record, which the import then fills in. The || runs prep
        // only after a successful import.
        PrimSolid s(ID_BSPLINE, nullptr);
        if (rt_nurb_import5(&s.in, &e, nullptr, nullptr, nullptr) != 0 || s.prep() != 0) {
            state.SkipWithError("sphere refused");
            break;
        }
    }
    ku_log_delete_hook(quiet, nullptr);
    state.SetLabel("conversion into a B-rep and its face trees");
}
BENCHMARK(BM_bspline_prep_sphere)->Unit(benchmark::kMillisecond);

} // namespace
