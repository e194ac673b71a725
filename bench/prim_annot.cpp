/*
 * prim_annot.cpp: the annotation's drawing of 10^4 segments of every kind
 * (lines, arcs, circles, quadratic NURBS, cubic Bezier curves and
 * three-letter labels in turn), in vector-list commands a second, with
 * and without tolerances; and the version 5 storage of the same record.
 */
#include <math.h>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"
#include "virer/rtg.h"

namespace {

// Builds one annotation record in memory, then times drawing it and taking it through its external
// form and back. every_kind lays out the vertices first and then asks segment for each entry,
// which refers to those vertices by index only. The record lives on the heap and each benchmark
// gives it up through rt_db_free_internal. In the drawing loop every round starts with an empty
// list, and release both counts the commands and hands the chunks on.
const int kKinds = 6;

// The array is a heap copy the segment keeps as its control point table, since the braced list
// itself is gone once the calling statement ends.
int *ints(std::initializer_list<int> v)
{
    int *out = (int *)ku_malloc(sizeof(int) * v.size(), "bench ints");
    int i = 0;
    for (int x : v)
        out[i++] = x;
    return out;
}

/* Segment i of kind i % 6 over the four vertices from 4 (i / 6). */
void *segment(size_t i)
{
    int b = (int)(4 * (i / kKinds));
    // Six consecutive segments share one group of four vertices: for i = 13, b is 4 * 2 = 8 and
    // the kind is 1, so an arc runs from vertex 8 to vertex 10.
    switch (i % kKinds) {
    case 0: {
        struct line_seg *l = (struct line_seg *)ku_calloc(1, sizeof(*l), "bench line");
        l->magic = CURVE_LSEG_MAGIC;
        l->start = b;
        l->end = b + 1;
        return l;
    }
    case 1:
    case 2: {
        struct carc_seg *c = (struct carc_seg *)ku_calloc(1, sizeof(*c), "bench arc");
        c->magic = CURVE_CARC_MAGIC;
        c->start = b;
        c->end = b + 2;
        // Arc and circle share one structure, and the negative radius is what marks the circle.
        c->radius = i % kKinds == 1 ? 1.0 : -1.0;
        c->center_is_left = 1;
        return c;
    }
    case 3: {
        struct nurb_seg *n = (struct nurb_seg *)ku_calloc(1, sizeof(*n), "bench nurb");
        n->magic = CURVE_NURB_MAGIC;
        n->order = 3;
        n->k.k_size = 6;
        n->k.knots = (fastf_t *)ku_calloc(6, sizeof(fastf_t), "bench knots");
        // The first three knots stay 0 from ku_calloc, giving 0 0 0 1 1 1. Order 3 with 3 control
        // points needs exactly 3 + 3 = 6 knots.
        for (int k = 3; k < 6; k++)
            n->k.knots[k] = 1.0;
        n->c_size = 3;
        n->ctl_points = ints({ b, b + 1, b + 2 });
        return n;
    }
    case 4: {
        struct bezier_seg *z = (struct bezier_seg *)ku_calloc(1, sizeof(*z), "bench bezier");
        z->magic = CURVE_BEZIER_MAGIC;
        z->degree = 3;
        z->ctl_points = ints({ b, b + 1, b + 2, b + 3 });
        return z;
    }
    default: {
        struct txt_seg *t = (struct txt_seg *)ku_calloc(1, sizeof(*t), "bench txt");
        t->magic = ANN_TSEG_MAGIC;
        t->ref_pt = b;
        // Stays within 1 to 9. Labels fall on i = 5, 11, 17, 23, so the values run 6, 3, 9, 6 and
        // so on.
        t->rel_pos = 1 + (int)(i % 9);
        ku_vls_init(&t->label);
        ku_vls_strcpy(&t->label, "A1x");
        return t;
    }
    }
}

void every_kind(struct rt_db_internal *ip, size_t n)
{
    rt_db_internal_init(ip);
    struct rt_annot_internal *a =
        (struct rt_annot_internal *)ku_calloc(1, sizeof(*a), "bench annot");
    a->magic = RT_ANNOT_INTERNAL_MAGIC;
    // Rounds up so that a last, partly used group still has all its vertices: 10000 segments need
    // 1667 groups, or 6668 vertices.
    size_t groups = (n + kKinds - 1) / kKinds;
    a->vert_count = 4 * groups;
    a->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * a->vert_count, "bench verts");
    for (size_t g = 0; g < groups; g++) {
        // Groups stand in rows of 100, three units apart: group 250 starts at x = 150, y = 6.
        double x = (double)(g % 100) * 3, y = (double)(g / 100) * 3;
        const double q[4][2] = { { 0, 0 }, { 1, 1.5 }, { 2, 0 }, { 3, 1 } };
        for (int k = 0; k < 4; k++) {
            a->verts[4 * g + k][0] = x + q[k][0];
            a->verts[4 * g + k][1] = y + q[k][1];
        }
    }
    a->ant.count = n;
    a->ant.reverse = (int *)ku_calloc(n, sizeof(int), "bench rev");
    a->ant.segments = (void **)ku_malloc(sizeof(void *) * n, "bench segs");
    for (size_t i = 0; i < n; i++)
        a->ant.segments[i] = segment(i);
    ip->idb_major_type = 1;
    ip->idb_type = ID_ANNOT;
    ip->idb_meth = &OBJ[ID_ANNOT];
    ip->idb_ptr = a;
}

// Chunks move to the list from rt_vlfree instead of being freed. nused is read before the move,
// while the chunk still belongs to this drawing.
size_t release(struct ku_list *head)
{
    size_t cmds = 0;
    while (!ku_list_is_empty(head)) {
        struct ku_list *lp = head->forw;
        cmds += ((struct kn_vlist *)lp)->nused;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    return cmds;
}

void BM_PlotEveryKind(benchmark::State &state)
{
    struct rt_db_internal in;
    every_kind(&in, (size_t)state.range(0));
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, state.range(1) ? 0.01 : 0.0,
                                state.range(1) ? 0.001 : 0.0, state.range(1) ? 5.0 : 0.0 };
    size_t cmds = 0;
    for (auto _ : state) {
        struct ku_list head;
        ku_list_init(&head);
        rt_annot_plot(&head, &in, &ttol, nullptr, nullptr);
        cmds += release(&head);
    }
    // Items are commands summed over all rounds, not segments, so the same total divided by the
    // iterations gives the commands of one plot.
    state.SetItemsProcessed((int64_t)cmds);
    state.counters["segments"] = (double)state.range(0);
    state.counters["cmds/plot"] = (double)cmds / (double)state.iterations();
    rt_db_free_internal(&in);
}
BENCHMARK(BM_PlotEveryKind)
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->ArgNames({ "segments", "tolerances" })
    ->Unit(benchmark::kMillisecond);

void BM_Storage(benchmark::State &state)
{
    struct rt_db_internal in;
    every_kind(&in, (size_t)state.range(0));
    for (auto _ : state) {
        // Each round exports into a fresh buffer, which must last until the import has read it.
        // Both releases are inside the timed loop.
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        rt_annot_export5(&ext, &in, 1.0, nullptr, nullptr);
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        rt_annot_import5(&back, &ext, nullptr, nullptr, nullptr);
        rt_db_free_internal(&back);
        ku_free(ext.ext_buf, "bench ext");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rt_db_free_internal(&in);
}
BENCHMARK(BM_Storage)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
