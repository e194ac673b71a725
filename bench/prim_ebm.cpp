// The extruded bitmap: nanoseconds per ray over random bitmaps of side 64
// to 4096 (the walk visits only the cells a ray crosses, so the time
// should grow with the side, not the area), and the building of the
// bordered grid from a binary object, per cell, the outline edges of
// checkerboards of side 64 to 512 collected and sorted into loops (linear
// in the edges, the loops being found by end point), and the whole
// tessellation of smaller checkerboards, where the model layer's merge of
// the coplanar cell faces into one base face dominates.
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "prim_bed.h"

#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/db5.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ebm.h"
#include "virer/primitives/ebm/ebm_edges.h"
#include "virer/primitives/ebm_ray.h"
#include "virer/wdb.h"
#include "kn/tol.h"
#include "voziva/nmg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

std::vector<uint8_t> random_cells(uint32_t side, double fill, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution b(fill);
    std::vector<uint8_t> c((size_t)side * side);
    for (auto &x : c)
        x = b(rng) ? 1 : 0;
    return c;
}

// A record of side x side cells and depth side / 8, its grid its own.
struct rt_ebm_internal *ebm_record(uint32_t side, const std::vector<uint8_t> &cells)
{
    struct rt_ebm_internal *eip =
        (struct rt_ebm_internal *)ku_calloc(1, sizeof(*eip), "rt_ebm_internal");
    eip->magic = RT_EBM_INTERNAL_MAGIC;
    strcpy(eip->name, "bench");
    eip->w = eip->n = side;
    eip->d = side / 8.0;
    memcpy(eip->mat, kn_mat_identity, sizeof(mat_t));
    eip->datasrc = RT_EBM_SRC_OBJECT;
    size_t row = (size_t)side + 4;
    eip->object_bitmap = (unsigned char *)ku_calloc(1, row * row, "ebm bitmap");
    for (uint32_t y = 0; y < side; y++)
        memcpy(eip->object_bitmap + (y + 2) * row + 2, &cells[(size_t)y * side], side);
    return eip;
}

void BM_ebm_shot(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    PrimSolid s(ID_EBM, ebm_record(side, random_cells(side, 0.5, side)));
    if (s.prep() != 0) {
        state.SkipWithError("preparation refused");
        return;
    }
    std::vector<struct xray> rays = box_rays(s.st);
    PrimShot shot;
    size_t i = 0, segs = 0;
    for (auto _ : state) {
        struct xray *rp = &rays[i++ & 4095];
        segs += (size_t)rt_ebm_shot(&s.st, rp, &shot.ap, &shot.seghead);
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["segs/ray"] = (double)segs / 2 / (double)state.iterations();
    state.counters["ns/ray/side"] =
        benchmark::Counter((double)state.iterations() * side,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("goal: ns/ray grows with the side, not the area");
}
BENCHMARK(BM_ebm_shot)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

// Loading from a uniform binary object: the object read and the bordered
// grid built, per cell.
void BM_ebm_grid_build(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    std::vector<uint8_t> cells = random_cells(side, 0.5, 11);
    struct db_i *dbip = db_open_inmem();
    struct ku_external body = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
    body.ext_buf = cells.data();
    body.ext_nbytes = cells.size();
    db5_export_object3(&obj, DB5_DLI_APPLICATION, "cells", 0, NULL, &body, DB5_MAJORTYPE_BINUNIF,
                       DB5_MINORTYPE_BINU_8BITINT_U, 0, 0);
    wdb_export_external(dbip->dbi_wdb, &obj, "cells", 0, DB5_MINORTYPE_BINU_8BITINT_U);
    struct rt_ebm_internal rec;
    memset(&rec, 0, sizeof(rec));
    rec.magic = RT_EBM_INTERNAL_MAGIC;
    strcpy(rec.name, "cells");
    rec.w = rec.n = side;
    rec.d = 1;
    rec.datasrc = RT_EBM_SRC_OBJECT;
    for (auto _ : state) {
        if (ebm_load_data_from_object(&rec, dbip) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(rec.object_bitmap);
        ebm_release_data(&rec);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)side * side);
    state.SetLabel("items: cells");
    wdb_close(dbip->dbi_wdb);
}
BENCHMARK(BM_ebm_grid_build)->Arg(64)->Arg(256)->Arg(1024);

struct rt_ebm_internal *checkerboard(uint32_t side)
{
    std::vector<uint8_t> cells((size_t)side * side);
    for (uint32_t y = 0; y < side; y++)
        for (uint32_t x = 0; x < side; x++)
            cells[(size_t)y * side + x] = (x + y) % 2 == 0;
    return ebm_record(side, cells);
}

// A checkerboard: every grid point inside carries four outline edges.
void BM_ebm_edges_checkerboard(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    struct rt_ebm_internal *eip = checkerboard(side);
    size_t edges = 0;
    for (auto _ : state) {
        struct ku_list head;
        struct ebm_edge *block;
        ku_list_init(&head);
        edges = ebm_collect_edges(&head, &block, eip);
        benchmark::DoNotOptimize(rt_ebm_sort_edges(&head));
        ku_free(block, "ebm edges");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)edges);
    state.SetLabel("items: outline edges; goal: linear in the edges");
    ebm_release_data(eip);
    ku_free(eip, "rt_ebm_internal");
}
BENCHMARK(BM_ebm_edges_checkerboard)->Arg(64)->Arg(128)->Arg(256)->Arg(512);

void BM_ebm_tess_checkerboard(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_EBM;
    in.idb_meth = &OBJ[ID_EBM];
    in.idb_ptr = checkerboard(side);
    struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (rt_ebm_tess(&r, m, &in, NULL, &tol) != 0)
            state.SkipWithError("tessellation failed");
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * (int64_t)side * (side + 1));
    state.SetLabel("items: outline edges");
    rt_db_free_internal(&in);
}
BENCHMARK(BM_ebm_tess_checkerboard)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
