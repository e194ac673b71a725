/*
 * prim_plot.cpp: time per call and commands per second of the quadric
 * wireframes, fixed and view-dependent, at their default settings and at
 * the largest wireframe one call may append (about PRIM_PLOT_MAX_COMMANDS).
 * The list's chunks go back to the shared free list after every call, so
 * the loop allocates nothing once warm.
 */
#include <math.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/part.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

namespace {

/* One record of each shape, on an internal form of its row. */
struct Shape {
    struct rt_db_internal in;
    explicit Shape(int id)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = ku_calloc(1, OBJ[id].ft_internal_size, "bench plot record");
        *(uint32_t *)in.idb_ptr = OBJ[id].ft_internal_magic;
        fill(id);
    }
    ~Shape()
    {
        rt_db_free_internal(&in);
    }
    void fill(int id)
    {
        switch (id) {
        case ID_ELL:
        case ID_SPH: {
            struct rt_ell_internal *e = (struct rt_ell_internal *)in.idb_ptr;
            double r = id == ID_SPH ? 10 : 5;
            KN_VSET(e->a, 10, 0, 0);
            KN_VSET(e->b, 0, id == ID_SPH ? 10 : 7, 0);
            KN_VSET(e->c, 0, 0, r);
            break;
        }
        case ID_TOR: {
            struct rt_tor_internal *t = (struct rt_tor_internal *)in.idb_ptr;
            KN_VSET(t->h, 0, 0, 1);
            KN_VSET(t->a, 10, 0, 0);
            KN_VSET(t->b, 0, 10, 0);
            t->r_a = t->r_b = 10;
            t->r_h = 2;
            break;
        }
        case ID_TGC:
        case ID_REC: {
            struct rt_tgc_internal *t = (struct rt_tgc_internal *)in.idb_ptr;
            double top = id == ID_REC ? 4 : 2;
            KN_VSET(t->h, 0, 0, 10);
            KN_VSET(t->a, 4, 0, 0);
            KN_VSET(t->b, 0, 4, 0);
            KN_VSET(t->c, top, 0, 0);
            KN_VSET(t->d, 0, top, 0);
            break;
        }
        case ID_ETO: {
            struct rt_eto_internal *e = (struct rt_eto_internal *)in.idb_ptr;
            KN_VSET(e->n, 0, 0, 1);
            KN_VSET(e->c, 1.5, 0, 2.6);
            e->r = 10;
            e->rd = 2;
            break;
        }
        case ID_SUPERELL: {
            struct rt_superell_internal *s = (struct rt_superell_internal *)in.idb_ptr;
            KN_VSET(s->a, 10, 0, 0);
            KN_VSET(s->b, 0, 7, 0);
            KN_VSET(s->c, 0, 0, 5);
            s->n = 0.5;
            s->e = 1.5;
            break;
        }
        case ID_PARTICLE: {
            struct rt_part_internal *p = (struct rt_part_internal *)in.idb_ptr;
            KN_VSET(p->part_H, 0, 0, 10);
            p->part_vrad = 3;
            p->part_hrad = 1;
            p->part_type = PART_TYPE_CONE;
            break;
        }
        }
    }
};

/* Chunks of head back onto the shared free list; the number of commands. */
size_t plot_bench_release(struct ku_list *head)
{
    size_t n = 0;
    while (head->forw != head) {
        struct ku_list *l = head->forw;
        n += ((struct kn_vlist *)l)->nused;
        ku_list_dequeue(l);
        ku_list_append(rt_vlfree(), l);
    }
    return n;
}

void plot_bench_counters(benchmark::State &state, size_t commands)
{
    state.counters["commands"] = (double)commands;
    state.counters["commands_per_s"] = benchmark::Counter(
        (double)commands * (double)state.iterations(), benchmark::Counter::kIsRate);
}

/* range(0): row; range(1): 0 default tolerance, 1 the largest wireframe
 * (a normal angle raising the torus to 1020 x 1020 segments, an
 * absolute tolerance refining the elliptical torus finely). */
void BM_Plot(benchmark::State &state)
{
    int id = (int)state.range(0);
    Shape s(id);
    struct kg_tess_tol tt;
    memset(&tt, 0, sizeof(tt));
    tt.magic = KG_TESS_TOL_MAGIC;
    if (state.range(1)) {
        if (id == ID_TOR)
            tt.norm = M_PI / (1020 - 0.99 + 0.5);
        if (id == ID_ETO)
            tt.abs = 4e-5; /* about 600 points a section, 1100 sections */
    }
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    ku_list_init(&head);
    size_t commands = 0;
    for (auto _ : state) {
        if (OBJ[id].ft_plot(&head, &s.in, &tt, &tol, NULL) != 0)
            state.SkipWithError("plot refused");
        commands = plot_bench_release(&head);
    }
    plot_bench_counters(state, commands);
}
BENCHMARK(BM_Plot)
    ->ArgsProduct({ { ID_TOR, ID_TGC, ID_ELL, ID_REC, ID_SPH, ID_PARTICLE, ID_ETO, ID_SUPERELL },
                    { 0 } })
    ->ArgsProduct({ { ID_TOR, ID_ETO }, { 1 } })
    ->Unit(benchmark::kMicrosecond);

/* range(0): row; range(1): the point spacing in thousandths (1000: a
 * typical view of these 20-unit solids; the smallest ones sit near the
 * call's command limit). */
void BM_AdaptivePlot(benchmark::State &state)
{
    int id = (int)state.range(0);
    Shape s(id);
    struct ku_list head;
    ku_list_init(&head);
    struct view_info v;
    memset(&v, 0, sizeof(v));
    v.vhead = &head;
    v.tol = KN_TOL_INIT_DEFAULT;
    v.sample_spacing = state.range(1) / 1000.0;
    v.curve_gap = v.sample_spacing;
    size_t commands = 0;
    for (auto _ : state) {
        if (OBJ[id].ft_adaptive_plot(&head, &s.in, &v) != 0)
            state.SkipWithError("adaptive plot refused");
        commands = plot_bench_release(&head);
    }
    plot_bench_counters(state, commands);
}
BENCHMARK(BM_AdaptivePlot)
    ->ArgsProduct({ { ID_TOR, ID_TGC, ID_ELL, ID_REC, ID_SPH, ID_ETO }, { 1000 } })
    ->Args({ ID_TOR, 30 })
    ->Args({ ID_ELL, 25 })
    ->Args({ ID_TGC, 10 })
    ->Args({ ID_ETO, 30 })
    ->Unit(benchmark::kMicrosecond);

} // namespace
