// The triangle mesh's storage, text and measures on a large grid mesh:
// import and export of about 10^6 triangles in both stored forms (MB/s of
// body), the whole get text, volume and area (per face), and condensing a
// mesh with 10% unreferenced vertices.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>
#include <vector>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"

namespace {

// An n x n grid of vertices on a wavy sheet, 2 (n-1)^2 triangles; with
// spare, every tenth vertex is one no face uses.
struct Grid {
    std::vector<double> v;
    std::vector<int> f;
    // Works in two passes: the first makes the vertices and notes in idx which number each grid
    // point got, the second builds faces through idx. Spare vertices shift the numbering, so i * n
    // + j alone would not do as a vertex number.
    Grid(int n, bool spare)
    {
        std::vector<int> idx((size_t)n * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                // v.size() / 3 is the number the next vertex will get. When it ends in 9 the spare
                // takes it and the grid point moves on to the next number, so the tenth grid point
                // becomes vertex 10.
                if (spare && (v.size() / 3) % 10 == 9)
                    v.insert(v.end(), { -1.0, -1.0, -1.0 });
                idx[(size_t)i * n + j] = (int)(v.size() / 3);
                v.insert(v.end(), { (double)i, (double)j, sin(0.1 * i) * cos(0.07 * j) });
            }
        for (int i = 0; i + 1 < n; i++)
            for (int j = 0; j + 1 < n; j++) {
                int a = idx[(size_t)i * n + j], b = idx[(size_t)(i + 1) * n + j];
                int c = idx[(size_t)(i + 1) * n + j + 1], d = idx[(size_t)i * n + j + 1];
                // Splits the cell along its diagonal from a to c. Both triangles run
                // counter-clockwise seen from +z, which matches the RT_BOT_CCW that make_form
                // sets.
                f.insert(f.end(), { a, b, c, a, c, d });
            }
    }
};

// Gives the record tables of its own that can be freed with it, while the vector stays intact. The
// byte copy suits only plain types such as the int and double used here.
template <class T> T *copy_table(const std::vector<T> &t)
{
    T *c = (T *)ku_malloc(t.size() * sizeof(T), "bench table");
    memcpy(c, t.data(), t.size() * sizeof(T));
    return c;
}

// Fills in with a heap record holding copies of the grid's tables, so the caller must release it
// with rt_db_free_internal. Fields not set here are zero from ku_calloc.
void make_form(struct rt_db_internal *in, const Grid &g, unsigned char mode)
{
    rt_db_internal_init(in);
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "bench bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = mode;
    b->orientation = RT_BOT_CCW;
    b->num_vertices = g.v.size() / 3;
    b->vertices = copy_table(g.v);
    b->num_faces = g.f.size() / 3;
    b->faces = copy_table(g.f);
    in->idb_major_type = 1;
    in->idb_type = ID_BOT;
    in->idb_meth = &OBJ[ID_BOT];
    in->idb_ptr = b;
}

// Built on the first call and then shared by the benchmarks. They can't disturb each other through
// it, as each works on the copy from make_form.
const Grid &big()
{
    static Grid g(708, false); // 999,698 triangles
    return g;
}

void BM_bot_export(benchmark::State &state)
{
    const int version = (int)state.range(0);
    struct rt_db_internal in;
    make_form(&in, big(), RT_BOT_SOLID);
    size_t bytes = 0;
    for (auto _ : state) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        int r = version == 5 ? rt_bot_export5(&ext, &in, 1.0, nullptr, nullptr)
                             : rt_bot_export4(&ext, &in, 1.0, nullptr, nullptr);
        benchmark::DoNotOptimize(r);
        // Keeps the size of the last export only. The same mesh is written every round, so the
        // total is this size times the iterations.
        bytes = (size_t)ext.ext_nbytes;
        ku_free_external(&ext);
    }
    rt_db_free_internal(&in);
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}
BENCHMARK(BM_bot_export)->Arg(5)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_bot_import(benchmark::State &state)
{
    const int version = (int)state.range(0);
    struct rt_db_internal in;
    make_form(&in, big(), RT_BOT_SOLID);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    if (version == 5)
        rt_bot_export5(&ext, &in, 1.0, nullptr, nullptr);
    else
        rt_bot_export4(&ext, &in, 1.0, nullptr, nullptr);
    // The stored form is made once, outside the timing, and the loop needs nothing but ext, so the
    // source mesh can go before it starts.
    rt_db_free_internal(&in);
    for (auto _ : state) {
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        int r = version == 5 ? rt_bot_import5(&back, &ext, nullptr, nullptr, nullptr)
                             : rt_bot_import4(&back, &ext, nullptr, nullptr, nullptr);
        if (r != 0)
            state.SkipWithError("import failed");
        rt_db_free_internal(&back);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * ext.ext_nbytes));
    ku_free_external(&ext);
}
BENCHMARK(BM_bot_import)->Arg(5)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_bot_get_all(benchmark::State &state)
{
    // With n = 224 this makes 2 * 223 * 223 = 99,458 triangles, about a tenth of the shared grid.
    Grid g((int)state.range(0), false);
    struct rt_db_internal in;
    make_form(&in, g, RT_BOT_SOLID);
    struct ku_vls v = KU_VLS_INIT_ZERO;
    for (auto _ : state) {
        rt_bot_get(&v, &in, nullptr);
        benchmark::DoNotOptimize(ku_vls_addr(&v));
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * ku_vls_strlen(&v)));
    state.SetItemsProcessed((int64_t)(state.iterations() * (g.f.size() / 3)));
    ku_vls_free(&v);
    rt_db_free_internal(&in);
}
BENCHMARK(BM_bot_get_all)->Arg(224)->Unit(benchmark::kMillisecond);

void BM_bot_volume(benchmark::State &state)
{
    struct rt_db_internal in;
    make_form(&in, big(), RT_BOT_SOLID);
    fastf_t vol = 0;
    for (auto _ : state) {
        rt_bot_volume(&vol, &in);
        benchmark::DoNotOptimize(vol);
    }
    rt_db_free_internal(&in);
    // The record is already freed at this point, so the face count comes from the shared grid it
    // was copied from.
    state.SetItemsProcessed((int64_t)(state.iterations() * (big().f.size() / 3)));
}
BENCHMARK(BM_bot_volume)->Unit(benchmark::kMillisecond);

void BM_bot_surf_area(benchmark::State &state)
{
    struct rt_db_internal in;
    make_form(&in, big(), RT_BOT_SOLID);
    fastf_t area = 0;
    for (auto _ : state) {
        rt_bot_surf_area(&area, &in);
        benchmark::DoNotOptimize(area);
    }
    rt_db_free_internal(&in);
    state.SetItemsProcessed((int64_t)(state.iterations() * (big().f.size() / 3)));
}
BENCHMARK(BM_bot_surf_area)->Unit(benchmark::kMillisecond);

void BM_bot_condense(benchmark::State &state)
{
    Grid g((int)state.range(0), true);
    long removed = 0;
    for (auto _ : state) {
        // Condensing changes the mesh in place, so each round needs a new one that still has its
        // spares. Building and freeing it happen with the clock stopped.
        state.PauseTiming();
        struct rt_db_internal in;
        make_form(&in, g, RT_BOT_SOLID);
        state.ResumeTiming();
        removed = rt_bot_condense((struct rt_bot_internal *)in.idb_ptr);
        state.PauseTiming();
        rt_db_free_internal(&in);
        state.ResumeTiming();
    }
    state.counters["removed"] = (double)removed;
    // The rate is per vertex, spares included: n = 224 gives 50,176 grid points and 5,575 spares,
    // 55,751 in all.
    state.SetItemsProcessed((int64_t)(state.iterations() * (g.v.size() / 3)));
}
BENCHMARK(BM_bot_condense)->Arg(224)->Arg(708)->Unit(benchmark::kMillisecond);

} // namespace
