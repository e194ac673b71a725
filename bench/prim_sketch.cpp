/*
 * prim_sketch.cpp: the sketch's storage and drawing on a closed polygon
 * of 10^5 line segments (version 5 import and export, wireframe), the
 * grid centroid of polygons of 64 and 10^4 segments (time, with its
 * passes as a counter), and building a polygon of 10^4 lines through
 * KORVID::Sketch, whose vertex lookup scans the table.
 */
#include <math.h>

#include <benchmark/benchmark.h>

#include "coreInterface/Sketch.h"
#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "virer/rtg.h"

namespace {

// Log hook that drops the text it is given; BM_Centroid installs it around its runs.
int discard(void *, const char *)
{
    return 0;
}

/* A regular n-gon of radius 1 as n lines, on ip. */
void polygon(struct rt_db_internal *ip, size_t n)
{
    // The record and its tables are heap blocks that pass to ip, so each caller ends with
    // rt_db_free_internal. n must be at least 1 and fit an int, since the line ends are stored as
    // int.
    rt_db_internal_init(ip);
    struct rt_sketch_internal *sp =
        (struct rt_sketch_internal *)ku_calloc(1, sizeof(*sp), "bench sketch");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    KN_VSET(sp->u_vec, 1, 0, 0);
    KN_VSET(sp->v_vec, 0, 1, 0);
    sp->vert_count = n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * n, "bench verts");
    sp->curve.count = n;
    // Zeroed flags mean that no segment is reversed: the curve runs from start to end of each
    // line.
    sp->curve.reverse = (int *)ku_calloc(n, sizeof(int), "bench rev");
    sp->curve.segment = (void **)ku_malloc(sizeof(void *) * n, "bench segs");
    for (size_t i = 0; i < n; i++) {
        double a = 2 * M_PI * (double)i / (double)n;
        sp->verts[i][0] = cos(a);
        sp->verts[i][1] = sin(a);
        struct line_seg *l = (struct line_seg *)ku_malloc(sizeof(*l), "bench line");
        l->magic = CURVE_LSEG_MAGIC;
        l->start = (int)i;
        // The modulo closes the polygon on vertex 0 itself rather than on a copy of it: with n =
        // 64 the last line runs from 63 to 0.
        l->end = (int)((i + 1) % n);
        sp->curve.segment[i] = l;
    }
    ip->idb_major_type = 1;
    ip->idb_type = ID_SKETCH;
    ip->idb_meth = &OBJ[ID_SKETCH];
    ip->idb_ptr = sp;
}

void BM_Export5(benchmark::State &state)
{
    struct rt_db_internal in;
    polygon(&in, (size_t)state.range(0));
    for (auto _ : state) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        rt_sketch_export5(&ext, &in, 1.0, nullptr, nullptr);
        benchmark::DoNotOptimize(ext.ext_buf);
        // The buffer is released in every pass, so the export time includes allocating and freeing
        // it.
        ku_free(ext.ext_buf, "bench ext");
    }
    // Items are segments, so the rate reads as segments per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rt_db_free_internal(&in);
}
BENCHMARK(BM_Export5)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Import5(benchmark::State &state)
{
    struct rt_db_internal in;
    polygon(&in, (size_t)state.range(0));
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // A single export makes the input. The record can go at once, because the passes read only
    // ext.
    rt_sketch_export5(&ext, &in, 1.0, nullptr, nullptr);
    rt_db_free_internal(&in);
    for (auto _ : state) {
        struct rt_db_internal back;
        // Each pass fills a fresh internal form and frees it within the timing, so the figure
        // covers the release of 10^5 separately allocated segments as well.
        rt_db_internal_init(&back);
        rt_sketch_import5(&back, &ext, nullptr, nullptr, nullptr);
        rt_db_free_internal(&back);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ku_free(ext.ext_buf, "bench ext");
}
BENCHMARK(BM_Import5)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Plot(benchmark::State &state)
{
    struct rt_db_internal in;
    polygon(&in, (size_t)state.range(0));
    // Absolute, relative and normal tolerances are all 0, so none of them sets a limit.
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0, 0 };
    for (auto _ : state) {
        struct ku_list head;
        ku_list_init(&head);
        rt_sketch_plot(&head, &in, &ttol, nullptr, nullptr);
        while (!ku_list_is_empty(&head)) {
            // The first link is read afresh each time because dequeuing changes head.forw. The
            // chunks must leave before head goes out of scope; on the shared free list they can
            // serve the next pass.
            struct ku_list *lp = head.forw;
            ku_list_dequeue(lp);
            ku_list_insert(rt_vlfree(), lp);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rt_db_free_internal(&in);
}
BENCHMARK(BM_Plot)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Centroid(benchmark::State &state)
{
    // Installed before the loop and removed with the same function and data pointer after it, so
    // that log output neither costs time nor mixes with the results.
    ku_log_add_hook(discard, nullptr);
    struct rt_db_internal in;
    polygon(&in, (size_t)state.range(0));
    int passes = 0;
    for (auto _ : state) {
        point_t c;
        // The counter reports the passes of the last iteration; the polygon does not change
        // between iterations.
        passes = rt_sketch_centroid_estimate((const struct rt_sketch_internal *)in.idb_ptr, c);
        benchmark::DoNotOptimize(c[0]);
    }
    state.counters["passes"] = passes;
    rt_db_free_internal(&in);
    ku_log_delete_hook(discard, nullptr);
}
BENCHMARK(BM_Centroid)->Arg(64)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WrapperBuild(benchmark::State &state)
{
    size_t n = (size_t)state.range(0);
    for (auto _ : state) {
        KORVID::Sketch s;
        for (size_t i = 0; i < n; i++) {
            // The end of line i and the start of line i + 1 are computed by the same expression
            // and agree to the bit. The last end is different: sin(2 pi) in doubles is about
            // -2.4e-16, not 0, so it meets the first start only to within rounding.
            double a = 2 * M_PI * (double)i / (double)n, b = 2 * M_PI * (double)(i + 1) / (double)n;
            KORVID::Sketch::Line *l = s.AppendLine();
            l->SetStartPoint(KORVID::Vector2D(cos(a), sin(a)));
            l->SetEndPoint(KORVID::Vector2D(cos(b), sin(b)));
            l->Destroy();
        }
        benchmark::DoNotOptimize(s.NumberOfSegments());
    }
    // Items are appended lines. With a vertex lookup that scans the table, the time of a build
    // grows faster than n, so this rate falls as n rises.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WrapperBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
